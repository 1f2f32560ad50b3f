#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/Collections/SkinCollectionItemFactory.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/CollectionItem.h"

namespace Velmo::CoreUtilities
{
class CMemMessageLog;
}

namespace Velmo::AppEngine
{

class IParsedTemplate;
class CSkinParserContext;
class CRunBudgetBatch;
struct SSkinRunBudget;

// One item of a collection in a skin's UI section: a sub-skin with a skin model of its own,
// whose objects are also entered in the owner's model under the item id.
class CSkinUICollectionItem : public virtual DataModel::ICollectionItem
{
public:
    CSkinUICollectionItem(ISkinUI& owner, const char* itemId);
    CSkinUICollectionItem(const CSkinUICollectionItem&) = delete;
    CSkinUICollectionItem& operator=(const CSkinUICollectionItem&) = delete;
    ~CSkinUICollectionItem() override;

    // Null once the item is disconnected.
    Runtime::IDynamicObject* GetObject(const char* name) override;
    // Ends a capture in progress, leaves the owner and takes the item's objects out of the
    // owner's model, then stops and destroys the item's skin data. Once only. The skin data
    // goes here, while the owner is still whole: an item deleted later, with the owner's
    // model, must not reach into the owner's parts already gone.
    void Disconnect() override;
    // Null once the item is disconnected.
    CGUISkinData* GetSkinData() { return skinData.get(); }
    // The cells the item's build entered into the owner's cell tree: taken out (and deleted)
    // when the item disconnects, before the widgets they lay out are deleted.
    void SetOwnerCells(std::vector<Layout::ILayoutCell*> cells) { ownerCells = std::move(cells); }
    // The owner's cells are gone (the owner is closing): nothing is taken out of them.
    void ForgetOwnerCells() { ownerCells.clear(); }
    // The item's last cell in the owner's tree; null when it entered none.
    Layout::ILayoutCell* GetLastOwnerCell() const { return ownerCells.empty() ? nullptr : ownerCells.back(); }

private:
    // Takes the item's names out of its owner's model.
    void RemoveOwnerNames();
    void RemoveOwnerCells();

    std::unique_ptr<CGUISkinData> skinData;
    ISkinUI& owner;
    bool disconnected = false;
    std::vector<Layout::ILayoutCell*> ownerCells;
    // Registered with the item's skin data, whose stop runs it before deleting widgets.
    Core::TCommand<CSkinUICollectionItem> removeOwnerCells;
};

// Builds the items of a COLLECTION or FOREACH of the UI section: each item replays the
// recorded content through a UI elements handler of its own, starting at the layout position
// where the previous item ended.
class CSkinUICollectionItemFactory : public virtual ISkinCollectionItemFactory
{
public:
    // Takes the content and the context (may be null) over.
    CSkinUICollectionItemFactory(ISkinUI* owner, IParsedTemplate* content,
                                 Graphics::IGraphicResourcesManager* resources,
                                 const CSkinUIElementsHandler::CHandlerState& initialState,
                                 CSkinParserContext* context);
    CSkinUICollectionItemFactory(const CSkinUICollectionItemFactory&) = delete;
    CSkinUICollectionItemFactory& operator=(const CSkinUICollectionItemFactory&) = delete;
    ~CSkinUICollectionItemFactory() override;

    int GetCount() const override { return static_cast<int>(slots.size()); }
    void BeginUpdate() override;
    void PrepareResize(int delta) override;
    bool CreateItem(int index, const char* itemId, const Containers::IConstNamedAttributes& variables) override;
    bool CreatePrototypeItem(int index, const char* itemId,
                             const Containers::IConstNamedAttributes& variables) override;
    DataModel::ICollectionItem* ReleaseItem(int index) override;
    DataModel::ICollectionItem* GetItem(int index) override;
    void FinishResize(int delta) override;
    void EndUpdate(bool update) override;
    ISkinModel* GetModel() override;
    // The owner's cells are about to go: items and batches no longer touch them.
    void DetachFromOwnerCells() override;

    bool IsBudgetSpent() const override;

    void SetCustomActionFactories(const ActionRegistry& registry);
    // The budget of the parse run that made the collection: the items built while that run
    // lasts count against it, as sub-skins do; those built later, one batch of them for one
    // change of the count, share one of a load's limits.
    void SetLoadBudget(std::weak_ptr<SSkinRunBudget> loadBudget);
    const CSkinUIElementsHandler::CHandlerState& GetStartState(int index) const
    {
        return startStates[static_cast<std::size_t>(index)];
    }

private:
    bool Build(int index, const char* itemId, const Containers::IConstNamedAttributes& variables, bool prototype);

    ISkinUI* owner;
    std::unique_ptr<IParsedTemplate> content;
    Graphics::IGraphicResourcesManager* resources;
    std::unique_ptr<CSkinParserContext> context;
    std::unique_ptr<CRunBudgetBatch> budget;
    // The cell of the owner's tree after which the first item's cells go (null: first). Items
    // made after the load insert their cells there, not at the end of the tree's group.
    Layout::ILayoutCell* anchorCell = nullptr;
    bool savedLayoutSwitch = false;
    // The skin's action factories, cloned for the items (owned here), and the list each
    // item's model factory imports.
    std::vector<std::unique_ptr<ICustomActionFactory>> ownedActions;
    ActionFactoryList actions;
    std::vector<CSkinUIElementsHandler::CHandlerState> startStates;
    std::vector<std::unique_ptr<CSkinUICollectionItem>> slots;
    // Per slot: the last cell of that item, or of the nearest earlier one with cells (else
    // the anchor), after which the next item's cells go.
    std::vector<Layout::ILayoutCell*> tailCells;
};

} // namespace Velmo::AppEngine
