#include "Velmo/AppEngine/SkinUI/Windows/SkinUICollectionItemFactory.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "Velmo/AppEngine/Loading/SkinLoadReport.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/Parser/ParsedTemplate.h"
#include "Velmo/AppEngine/Parser/RunBudgetBatch.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/SkinParserContext.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/LightWidgetLayoutCell.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngine
{

namespace
{

// A capture that never ends is not waited for beyond this many ends.
constexpr int MaxCaptureEnds = 1024;

// The last light widget child of `parent` that `cell` lays out, at any depth; null when none.
// A widget's cell lays out that widget alone among `parent`'s children.
GUI::ILightWidget* LastWidgetIn(Layout::ILayoutCell& cell, GUI::ILightWidget& parent)
{
    if (auto* widgetCell = dynamic_cast<GUI::CObjectLayoutCell*>(&cell))
    {
        auto* lightCell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(widgetCell);
        GUI::ILightWidget* widget = lightCell != nullptr ? lightCell->GetWidget() : nullptr;
        return widget != nullptr && widget->GetParent() == &parent ? widget : nullptr;
    }
    if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(&cell))
    {
        const std::vector<Layout::ILayoutCell*> children = group->GetChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (GUI::ILightWidget* widget = LastWidgetIn(**child, parent))
                return widget;
    }
    return nullptr;
}

// The last light widget child of `parent` laid out by the cells of `group` up to `after`
// (included; null: none of them), then by those before the group in the groups around it,
// up to the cell of a widget; null when there is none. The cells are in the order the skin
// made them, items and the items of collections inside them included, and live as long as
// what they lay out: the widgets an item makes follow this one.
GUI::ILightWidget* LastWidgetBefore(Layout::IGroupLayoutCell* group, Layout::ILayoutCell* after,
                                    GUI::ILightWidget& parent)
{
    while (group != nullptr)
    {
        const std::vector<Layout::ILayoutCell*> children = group->GetChildren();
        auto end = std::find(children.begin(), children.end(), after);
        end = end == children.end() ? children.begin() : std::next(end);
        for (auto child = end; child != children.begin();)
            if (GUI::ILightWidget* widget = LastWidgetIn(**--child, parent))
                return widget;
        if (dynamic_cast<GUI::CObjectLayoutCell*>(group) != nullptr)
            return nullptr;
        after = group;
        group = dynamic_cast<Layout::IGroupLayoutCell*>(after->GetParent());
    }
    return nullptr;
}

} // namespace

CSkinUICollectionItem::CSkinUICollectionItem(ISkinUI& ownerUI, const char* itemId)
    : skinData(std::make_unique<CGUISkinData>(ownerUI.GetSkinModel().GetTimerProvider(),
                                              ownerUI.GetSkinModel().GetThreadInvoker(), &ownerUI,
                                              ownerUI.GetSkinModel().GetPropertyInitializer(), nullptr)),
      owner(ownerUI),
      removeOwnerCells(this, &CSkinUICollectionItem::RemoveOwnerCells)
{
    skinData->GetSkinModel().SetId(itemId != nullptr ? itemId : "");
    // The item's objects and script engine count against the skin that shows it.
    skinData->GetSkinModel().ShareMemoryBudget(&owner.GetSkinModel().GetMemoryBudget());
    owner.AttachCaptureSource(*skinData);
    // However the item's skin stops (its owner stopping it, or this item going), its cells
    // leave the owner's tree before its widgets are deleted.
    skinData->AddRegisteredObject(&removeOwnerCells);
}

CSkinUICollectionItem::~CSkinUICollectionItem()
{
    CSkinUICollectionItem::Disconnect();
}

Runtime::IDynamicObject* CSkinUICollectionItem::GetObject(const char* name)
{
    if (!skinData)
        return nullptr;
    ISkinModel& model = skinData->GetSkinModel();
    const std::string id = model.GetId() != nullptr ? model.GetId() : "";
    const std::string bare = name != nullptr ? name : "";
    return model.GetObjectsDictionary().Find((id.empty() ? bare : id + "." + bare).c_str());
}

void CSkinUICollectionItem::Disconnect()
{
    if (disconnected)
        return;
    disconnected = true;
    if (!skinData)
        return;
    for (int ends = 0; skinData->IsCapturing() && ends < MaxCaptureEnds; ++ends)
        skinData->EndCapture();
    owner.RemoveCaptureSource(*skinData);
    RemoveOwnerCells();
    skinData->Disconnect();
    skinData.reset();
}

void CSkinUICollectionItem::RemoveOwnerNames()
{
    if (!skinData)
        return;
    ISkinModel& ownerModel = owner.GetSkinModel();
    Runtime::IDynamicObjectsDictionary& own = skinData->GetSkinModel().GetObjectsDictionary();
    for (const std::string& name : NamesOf(own))
        if (ownerModel.GetObjectsDictionary().Find(name.c_str()) == own.Find(name.c_str()))
            ownerModel.RemoveObject(name.c_str());
}

void CSkinUICollectionItem::RemoveOwnerCells()
{
    // The item's names leave its owner's model first, while what their objects stand for is
    // whole: taking a name out reads its object's events, and an object may be a view of one
    // of the item's cells or widgets.
    RemoveOwnerNames();
    // Collections inside this item lay their items' cells among this item's: those items
    // leave first (disconnecting the item's model lets them go), while the cells are whole.
    if (skinData && !ownerCells.empty())
        skinData->GetSkinModel().Disconnect();
    // Latest first: a later cell may have been entered after an earlier one.
    for (auto cell = ownerCells.rbegin(); cell != ownerCells.rend(); ++cell)
        if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>((*cell)->GetParent()))
            group->RemoveChild(*cell, true);
    ownerCells.clear();
}

CSkinUICollectionItemFactory::CSkinUICollectionItemFactory(ISkinUI* ownerUI, IParsedTemplate* recorded,
                                                           Graphics::IGraphicResourcesManager* graphicResources,
                                                           const CSkinUIElementsHandler::CHandlerState& initialState,
                                                           CSkinParserContext* parserContext)
    : owner(ownerUI),
      content(recorded),
      resources(graphicResources),
      context(parserContext),
      budget(std::make_unique<CRunBudgetBatch>())
{
    startStates.push_back(initialState);
    if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(initialState.rootCell))
        anchorCell = group->GetInsertPosition();
}

CSkinUICollectionItemFactory::~CSkinUICollectionItemFactory() = default;

void CSkinUICollectionItemFactory::SetCustomActionFactories(const ActionRegistry& registry)
{
    for (const auto& [name, entry] : registry)
        if (entry && entry->GetFactory() != nullptr)
        {
            ownedActions.emplace_back(entry->GetFactory()->Clone());
            actions.emplace_back(name, ownedActions.back().get());
        }
}

void CSkinUICollectionItemFactory::SetLoadBudget(std::weak_ptr<SSkinRunBudget> loadBudget)
{
    budget->SetLoadBudget(std::move(loadBudget));
}

bool CSkinUICollectionItemFactory::IsBudgetSpent() const
{
    return budget->IsSpent();
}

void CSkinUICollectionItemFactory::BeginUpdate()
{
    budget->Begin(owner != nullptr ? &owner->GetSkinModel().GetMemoryBudget() : nullptr);
    if (!startStates.empty() && startStates.front().rootCell != nullptr)
    {
        savedLayoutSwitch = startStates.front().rootCell->IsLayoutEnabled();
        startStates.front().rootCell->SetLayoutEnabled(false, false);
    }
}

void CSkinUICollectionItemFactory::EndUpdate(bool update)
{
    if (!startStates.empty() && startStates.front().rootCell != nullptr)
        startStates.front().rootCell->SetLayoutEnabled(savedLayoutSwitch, update);
    budget->End();
}

void CSkinUICollectionItemFactory::PrepareResize(int delta)
{
    if (delta < 1)
        return;
    startStates.resize(startStates.size() + static_cast<std::size_t>(delta));
    slots.resize(slots.size() + static_cast<std::size_t>(delta));
    tailCells.resize(slots.size(), nullptr);
}

void CSkinUICollectionItemFactory::FinishResize(int delta)
{
    if (delta >= 0)
        return;
    const auto dropped = static_cast<std::size_t>(-static_cast<long>(delta));
    if (startStates.size() >= dropped)
        startStates.resize(startStates.size() - dropped);
    if (slots.size() >= dropped)
        slots.resize(slots.size() - dropped);
    tailCells.resize(slots.size());
}

bool CSkinUICollectionItemFactory::CreateItem(int index, const char* itemId,
                                              const Containers::IConstNamedAttributes& variables)
{
    return Build(index, itemId, variables, false);
}

bool CSkinUICollectionItemFactory::CreatePrototypeItem(int index, const char* itemId,
                                                       const Containers::IConstNamedAttributes& variables)
{
    return Build(index, itemId, variables, true);
}

DataModel::ICollectionItem* CSkinUICollectionItemFactory::ReleaseItem(int index)
{
    return index >= 0 && index < GetCount() ? slots[static_cast<std::size_t>(index)].release() : nullptr;
}

DataModel::ICollectionItem* CSkinUICollectionItemFactory::GetItem(int index)
{
    return index >= 0 && index < GetCount() ? slots[static_cast<std::size_t>(index)].get() : nullptr;
}

void CSkinUICollectionItemFactory::DetachFromOwnerCells()
{
    for (auto& slot : slots)
        if (slot)
            slot->ForgetOwnerCells();
    tailCells.assign(tailCells.size(), nullptr);
    anchorCell = nullptr;
    for (auto& state : startStates)
    {
        state.rootCell = nullptr;
        state.rootGroup = nullptr;
        state.rootTable = nullptr;
        state.rootTableGroup = nullptr;
    }
}

ISkinModel* CSkinUICollectionItemFactory::GetModel()
{
    return owner != nullptr ? &owner->GetSkinModel() : nullptr;
}

bool CSkinUICollectionItemFactory::Build(int index, const char* itemId,
                                         const Containers::IConstNamedAttributes& variables, bool prototype)
{
    if (owner == nullptr || !content || index < 0 || index >= GetCount() ||
        static_cast<std::size_t>(index) >= startStates.size())
        return false;
    // The item's cells follow those of the nearest earlier item that has any.
    const auto at = static_cast<std::size_t>(index);
    Layout::ILayoutCell* after = index > 0 && at - 1 < tailCells.size() ? tailCells[at - 1] : anchorCell;
    if (auto* group = dynamic_cast<Layout::IGroupLayoutCell*>(startStates[at].rootCell))
    {
        group->SetInsertPosition(after);
        // The item's widgets follow the last one laid out before its cells: the previous
        // item's own last widget may be followed by those of collections inside it.
        if (GUI::ILightWidget* parentWidget = startStates[at].lightWidget)
            startStates[at].creationRecord.lastLightWidget = LastWidgetBefore(group, after, *parentWidget);
    }
    auto item = std::make_unique<CSkinUICollectionItem>(*owner, itemId);
    // What the item's widgets do when the skin opens (a pop-up menu takes its parent, a
    // native widget is made) goes in the item's own list, nested in the owner's list where
    // the collection is: it runs with the owner's, or at once when that is open, and leaves
    // the owner's list with the item.
    ISkinWidgetOpenList* ownerList = startStates[at].openList;
    if (ownerList == nullptr)
        if (auto* ownerData = dynamic_cast<CGUISkinData*>(owner))
            ownerList = &ownerData->GetWidgetOpenList();
    CSkinUIElementsHandler::CHandlerState itemState = startStates[at];
    itemState.openList = &item->GetSkinData()->GetWidgetOpenList();
    CoreUtilities::CMemMessageLog log;
    CSkinParser parser(&log);
    parser.JoinRunBudget(budget->ForNextRun());
    if (context)
        parser.RestoreContext(*context);
    bool result = true;
    const bool ran = parser.RunReplay([&] {
        CSkinUIElementsHandler handler(&log, &parser, item->GetSkinData(), resources, owner);
        CSkinModelFactory& model = handler.GetModelFactory();
        model.ImportActionFactories(actions);
        handler.SetRootState(itemState);
        // The cell is laid out once, when the whole batch of items is built.
        handler.SetRootLayoutEnabled(false);
        handler.SetPartialBuild(prototype);
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
        if (names)
            for (names->Begin(); !names->IsAtEnd(); names->Next())
                if (const char* name = names->GetValue())
                {
                    parser.SetVariable(name, variables.GetValue(name));
                    model.SetVariable(name, variables.GetValue(name));
                }
        Containers::CNamedAttributes modelAttributes;
        result = handler.BeginSkinModel(modelAttributes, prototype);
        std::unique_ptr<IParsedTemplateInstance> instance(content->CreateInstance(variables, parser));
        if (instance)
            instance->Resume();
        result = handler.FinishParsing() && result;
        item->SetOwnerCells(handler.GetTopLevelCells());
        if (at < tailCells.size())
            tailCells[at] = item->GetLastOwnerCell() != nullptr ? item->GetLastOwnerCell() : after;
        item->GetSkinData()->SetRunning(true);
        if (!prototype && ownerList != nullptr)
            item->GetSkinData()->SetParentOpenList(ownerList);
        if (at + 1 < startStates.size())
        {
            startStates[at + 1] = handler.SaveState();
            startStates[at + 1].openList = startStates[at].openList;
        }
    });
    if (!ran)
    {
        // Refused for a spent budget or runs nested too deep: the batch builds no more, and
        // the next item of a later one starts where this one would have.
        budget->RunRefused();
        if (at < tailCells.size())
            tailCells[at] = after;
        if (at + 1 < startStates.size())
            startStates[at + 1] = startStates[at];
        result = false;
    }
    const unsigned errors = log.CountMessagesOfType(Core::IMessageLog::MessageError);
    const unsigned warnings = log.CountMessagesOfType(Core::IMessageLog::MessageWarning);
    // Items are built long after the load that made the collection, too: the report is logged
    // and shown on its own, with warnings and without information lines.
    if (errors > 0 || (prototype && warnings > 0))
    {
        for (const auto& entry : log.GetEntries())
            if (entry.type == Core::IMessageLog::MessageError || entry.type == Core::IMessageLog::MessageWarning)
                CoreUtilities::LogDiagnostic(entry.type, "%s", entry.text.GetCString());
        ReportToWindow(log, nullptr, true, false, nullptr);
    }
    slots[static_cast<std::size_t>(index)] = std::move(item);
    return result && errors == 0;
}

// The handler's end of a COLLECTION or FOREACH: the recorded content becomes an item factory.
ISkinCollectionItemFactory* CSkinUIElementsHandler::TakeItemFactory()
{
    if (parser == nullptr)
        return nullptr;
    std::unique_ptr<IParsedTemplate> content(parser->EndRecordingContent(nullptr));
    // An element without content has no items to build.
    auto* recorded = dynamic_cast<CTemplateNode*>(content.get());
    if (!content || (recorded != nullptr && recorded->GetChildren().empty()))
        return nullptr;
    auto* items = new CSkinUICollectionItemFactory(parentSkinUI != nullptr ? parentSkinUI : skinUI,
                                                   content.release(), graphicResources, SaveState(),
                                                   parser->CreateContext(modelFactory.GetImportMask()));
    items->SetCustomActionFactories(modelFactory.GetActionFactories());
    items->SetLoadBudget(parser->GetRunBudget());
    return items;
}

} // namespace Velmo::AppEngine
