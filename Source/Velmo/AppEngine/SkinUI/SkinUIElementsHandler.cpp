/*
 * Tracks where in the nested skin elements the build stands, and completes the build at the end.
 * Start handlers push cells, fonts, widgets and 3D objects, the matching End methods pop the
 * levels their element opened, and a closing widget level reports what was created in it to the
 * level around it. SetRootState comes before the first push. After the last element, FinishParsing
 * builds the model, runs the queued commands and, in a full build, switches layout on.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Layout/TableLayoutCell.h"

namespace Velmo::AppEngine
{

namespace
{

template <class T>
void PopIfAny(std::deque<T>& stack)
{
    if (!stack.empty())
        stack.pop_back();
}

} // namespace

void CSkinUIElementsHandler::LogInfo(const char* text) const
{
    if (messageLog != nullptr)
        messageLog->LogMessage(Core::IMessageLog::MessageInformation, text, 0);
}

// The bottom creation record goes too, so SetRootState has to be called again before widgets are
// pushed; otherwise the outermost PopWidgetEntry has no record to report to. Queued commands are
// destroyed without being run.
void CSkinUIElementsHandler::Reset()
{
    cells.clear();
    topLevelCells.clear();
    tables.clear();
    parents3D.clear();
    widgets.clear();
    creationRecords.clear();
    fonts.clear();
    fontEscapements.clear();
    textColors.clear();
    menuItems.clear();
    openLists.clear();
    postOpenCommands.clear();
    modelFactory.Reset();
}

void CSkinUIElementsHandler::SetPartialBuild(bool partial)
{
    partialBuild = partial;
    modelFactory.SetPartialBuild(partial);
}

bool CSkinUIElementsHandler::BeginSkinModel(const Containers::IConstNamedAttributes& attributes, bool nestedModel)
{
    return modelFactory.StartModel(attributes, nestedModel);
}

void CSkinUIElementsHandler::SetRootState(const CHandlerState& state)
{
    rootState = state;
    rootState.rootGroup = dynamic_cast<Layout::IGroupLayoutCell*>(rootState.rootCell);
    rootState.rootTableGroup = dynamic_cast<Layout::IGroupLayoutCell*>(rootState.rootTable);
    // This record lies below those of the widgets, giving the outermost widget somewhere to
    // report. It is added, not replaced, so a second call without Reset leaves two.
    creationRecords.push_back(rootState.creationRecord);
    current3D = rootState.current3D;
}

void CSkinUIElementsHandler::SetRootCell(Layout::ILayoutCell* cell)
{
    rootState.rootCell = cell;
    rootState.rootGroup = dynamic_cast<Layout::IGroupLayoutCell*>(cell);
}

CSkinUIElementsHandler::CHandlerState CSkinUIElementsHandler::SaveState() const
{
    CHandlerState state;
    state.rootCell = GetCurrentCell();
    state.rootGroup = dynamic_cast<Layout::IGroupLayoutCell*>(state.rootCell);
    state.rootTable = GetCurrentTable();
    state.rootTableGroup = dynamic_cast<Layout::IGroupLayoutCell*>(state.rootTable);
    const SWidgetEntry widget = GetCurrentWidgetEntry();
    state.window = widget.window;
    state.widget = widget.widget;
    state.lightWidget = widget.lightWidget;
    state.auxiliary = nullptr;
    state.creationRecord = GetCurrentCreationRecord();
    state.parent3D = parents3D.empty() ? rootState.parent3D : parents3D.back();
    state.current3D = current3D;
    // Given null, the receiving handler's GetCurrentOpenList falls through to its own default
    // list. This handler's default is not saved either, so a full build can store null too.
    state.openList = partialBuild ? nullptr : (openLists.empty() ? rootState.openList : openLists.back());
    const SFontEntry font = GetCurrentFont();
    state.font = font.font;
    state.fontSizeMode = font.sizeMode;
    state.fontEscapement = GetCurrentFontEscapement();
    state.textColor = GetCurrentTextColor();
    state.lightMode = rootState.lightMode;
    return state;
}

// With an element factor of 2, a current cell scaled 1.5 gives 3.0. The skin's scale is asked for
// when there is no cell, and 1.0 stands in when there is no skin either.
double CSkinUIElementsHandler::GetPixelScaleFactor() const
{
    if (const Layout::ILayoutCell* cell = GetCurrentCell())
        return pixelScaleFactor * cell->GetAbsoluteScaling();
    return pixelScaleFactor * (skinUI != nullptr ? skinUI->GetSkinScale() : 1.0);
}

void CSkinUIElementsHandler::AddPostOpenCommand(PostOpenCommand* command)
{
    if (command != nullptr)
        postOpenCommands.emplace_back(command);
}

void CSkinUIElementsHandler::AddFurtherRootCell(Layout::ILayoutCell* cell)
{
    if (cell != nullptr)
        furtherRootCells.push_back(cell);
}

// Stacks.

Layout::ILayoutCell* CSkinUIElementsHandler::GetCurrentCell() const
{
    return cells.empty() ? rootState.rootCell : cells.back();
}

Layout::CTableLayoutCell* CSkinUIElementsHandler::GetCurrentTable() const
{
    return tables.empty() ? rootState.rootTable : tables.back();
}

CSkinUIElementsHandler::SWidgetEntry CSkinUIElementsHandler::GetCurrentWidgetEntry() const
{
    if (!widgets.empty())
        return widgets.back();
    return {rootState.window, rootState.widget, rootState.lightWidget, rootState.auxiliary};
}

CSkinUIElementsHandler::SCreationRecord CSkinUIElementsHandler::GetCurrentCreationRecord() const
{
    return creationRecords.empty() ? rootState.creationRecord : creationRecords.back();
}

CSkinUIElementsHandler::SFontEntry CSkinUIElementsHandler::GetCurrentFont() const
{
    if (!fonts.empty())
        return fonts.back();
    return {rootState.font, rootState.fontSizeMode};
}

double CSkinUIElementsHandler::GetCurrentFontEscapement() const
{
    return fontEscapements.empty() ? rootState.fontEscapement : fontEscapements.back();
}

std::uint32_t CSkinUIElementsHandler::GetCurrentTextColor() const
{
    return textColors.empty() ? rootState.textColor : textColors.back();
}

ISkinWidgetOpenList* CSkinUIElementsHandler::GetCurrentOpenList()
{
    if (!openLists.empty())
        return openLists.back();
    if (rootState.openList != nullptr)
        return rootState.openList;
    return &defaultOpenList;
}

void CSkinUIElementsHandler::PushCell(Layout::ILayoutCell* cell, const SFontEntry& font, double escapement,
                                      std::uint32_t color)
{
    // A cell entered straight into the root state's group belongs to this handler's build
    // inside someone else's tree: its owner takes it out again before its widgets go.
    if (cells.empty() && cell != nullptr && cell != rootState.rootCell && cell->GetParent() != nullptr)
        topLevelCells.push_back(cell);
    // A null cell is pushed as well, which keeps the four stacks level for PopCellEntry;
    // GetCurrentCell then returns null rather than the root cell.
    cells.push_back(cell);
    fonts.push_back(font);
    fontEscapements.push_back(escapement);
    textColors.push_back(color);
}

void CSkinUIElementsHandler::PushWidgetEntry(const SWidgetEntry& entry)
{
    widgets.push_back(entry);
    // The new level starts with nothing created; just the fourth reference is inherited from the
    // level around it.
    creationRecords.push_back({nullptr, nullptr, nullptr, GetCurrentCreationRecord().fourth});
}

// The stack holds the previous current objects, not the new one. From root R, pushing A and B
// leaves R, A on the stack and B current, and two pops bring back A, then R.
void CSkinUIElementsHandler::Push3DParent(void* object)
{
    parents3D.push_back(current3D);
    current3D = object;
}

void CSkinUIElementsHandler::PopCellEntry()
{
    PopIfAny(fonts);
    PopIfAny(fontEscapements);
    PopIfAny(textColors);
    PopIfAny(cells);
}

// Closes a level and merges its result into the record around it. A native widget or window that
// differs from the outer level's counts as created by this element and becomes the last one there.
// If it is the same, the element shared it, and what was created inside is passed up instead:
// closing an element on shared widget N whose child made M records M.
void CSkinUIElementsHandler::PopWidgetEntry()
{
    if (widgets.empty())
        return;
    const SWidgetEntry w = widgets.back();
    widgets.pop_back();

    SCreationRecord d;
    if (!creationRecords.empty())
    {
        d = creationRecords.back();
        creationRecords.pop_back();
    }
    if (creationRecords.empty())
        return;

    const SWidgetEntry p = GetCurrentWidgetEntry();
    SCreationRecord t = creationRecords.back();
    if (w.widget != nullptr)
    {
        if (w.widget != p.widget)
            t.lastWidget = w.widget;
        else if (d.lastWidget != nullptr)
            t.lastWidget = d.lastWidget;
        if (w.lightWidget != nullptr)
        {
            if (w.lightWidget != p.lightWidget)
                t.lastLightWidget = w.lightWidget;
            // Elements on the same native widget share its tooltip, so a reference set inside is
            // handed back for the siblings that follow. Under the root state there is no entry to
            // write it to.
            if (!widgets.empty() && w.auxiliary != nullptr && p.widget == w.widget)
                widgets.back().auxiliary = w.auxiliary;
        }
    }
    if (w.window != nullptr)
    {
        if (w.window != p.window)
            t.lastWindow = w.window;
        else if (d.lastWindow != nullptr)
            t.lastWindow = d.lastWindow;
    }
    creationRecords.back() = t;
}

void CSkinUIElementsHandler::Pop3DParent()
{
    if (parents3D.empty())
        return;
    current3D = parents3D.back();
    parents3D.pop_back();
}

// End handlers.

bool CSkinUIElementsHandler::EndLayoutCell()
{
    PopCellEntry();
    return true;
}

bool CSkinUIElementsHandler::EndTable()
{
    PopIfAny(tables);
    PopCellEntry();
    return true;
}

// A row pushes no cell, so PopCellEntry would take the table's cell away here.
bool CSkinUIElementsHandler::EndTableRow()
{
    PopIfAny(fonts);
    PopIfAny(fontEscapements);
    PopIfAny(textColors);
    return true;
}

bool CSkinUIElementsHandler::EndWidget()
{
    PopWidgetEntry();
    PopCellEntry();
    return true;
}

bool CSkinUIElementsHandler::EndWindow()
{
    // A window element opens two levels: the window and its content.
    if (!partialBuild)
        PopIfAny(openLists);
    // The content level closes first, so its creations reach the window's record and then the
    // record outside the window.
    PopWidgetEntry();
    PopCellEntry();
    PopWidgetEntry();
    PopCellEntry();
    return true;
}

bool CSkinUIElementsHandler::EndTooltip()
{
    return true;
}

bool CSkinUIElementsHandler::EndPopupMenu()
{
    popupMenu = nullptr;
    return true;
}

bool CSkinUIElementsHandler::EndMenuItem()
{
    PopIfAny(menuItems);
    return true;
}

bool CSkinUIElementsHandler::EndView3D()
{
    Pop3DParent();
    PopWidgetEntry();
    PopCellEntry();
    return true;
}

bool CSkinUIElementsHandler::End3DObject()
{
    Pop3DParent();
    return true;
}

bool CSkinUIElementsHandler::EndCollection()
{
    ISkinCollectionItemFactory* items = TakeItemFactory();
    return items == nullptr || modelFactory.AttachCollectionItemFactory(items);
}

bool CSkinUIElementsHandler::EndForEach()
{
    ISkinCollectionItemFactory* items = TakeItemFactory();
    return items == nullptr || modelFactory.AttachForEachItemFactory(items);
}

// Completion.

bool CSkinUIElementsHandler::FinishParsing()
{
    currentWindowController = nullptr;
    // A failed build is remembered, not acted on: the steps below still run, and the failure comes
    // back in the return value.
    bool result = modelFactory.BuildModel();

    if (!partialBuild)
    {
        if (rootState.rootCell != nullptr)
            rootState.rootCell->UpdateVisibility();
        for (Layout::ILayoutCell* cell : furtherRootCells)
            cell->UpdateVisibility();
    }

    LogInfo("Executing Post Open Commands");
    // Every command runs, even after one failed.
    for (auto& command : postOpenCommands)
        result = command->Execute() && result;
    postOpenCommands.clear();

    if (!partialBuild)
    {
        if (rootState.rootCell != nullptr)
            rootState.rootCell->SetLayoutEnabled(rootLayoutEnabled, rootLayoutEnabled);
        // The root cell may be in this list too; it is skipped so that its own rootLayoutEnabled
        // setting is not overridden with true.
        for (Layout::ILayoutCell* cell : furtherRootCells)
            if (cell != rootState.rootCell)
                cell->SetLayoutEnabled(true, true);
        furtherRootCells.clear();
        // Popped before GetCurrentOpenList is read below, so completedOpenList becomes the list
        // under this one, or else the root state's or the default.
        PopIfAny(openLists);
    }

    LogInfo("Building widgets...");
    if (!partialBuild)
        completedOpenList = GetCurrentOpenList();
    return result;
}

} // namespace Velmo::AppEngine
