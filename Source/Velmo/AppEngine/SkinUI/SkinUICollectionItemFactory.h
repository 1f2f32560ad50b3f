#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/Collections/SkinCollectionItemFactory.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"
#include "Velmo/DataModel/CollectionItem.h"

namespace Velmo::AppEngine
{

class IParsedTemplate;
class CSkinParserContext;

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

private:
    std::unique_ptr<CGUISkinData> skinData;
    ISkinUI& owner;
    bool disconnected = false;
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

    void SetCustomActionFactories(const ActionRegistry& registry);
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
    bool savedLayoutSwitch = false;
    std::vector<std::pair<std::string, std::unique_ptr<ICustomActionFactory>>> actions;
    std::vector<CSkinUIElementsHandler::CHandlerState> startStates;
    std::vector<std::unique_ptr<CSkinUICollectionItem>> slots;
};

} // namespace Velmo::AppEngine
