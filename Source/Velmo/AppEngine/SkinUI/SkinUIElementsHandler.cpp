#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

#include "Velmo/AppEngine/Parser/ParsedTemplate.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/SkinParserContext.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIDialogActions.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIButtons.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIKnobs.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIMeters.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIPads.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUISystemControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/CustomWidgetElements.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIGraphs.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIScales.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIScriptViews.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIFileSelectMenu.h"
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIMenus.h"
#include "Velmo/AppEngine/SkinUI/Texts/SkinUITextEditBox.h"
#include "Velmo/AppEngine/SkinUI/Texts/SkinUITextImage.h"
#include "Velmo/AppEngine/SkinUI/Texts/SkinUITooltips.h"
#include "Velmo/AppEngine/SkinUI/Windows/SkinUICollectionItemFactory.h"
#include "Velmo/AppEngine/SkinUI/Windows/SkinUIWindowElements.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Layout/TableLayoutCell.h"

namespace Velmo::AppEngine
{

namespace
{

using EndMember = bool (CSkinUIElementsHandler::*)();

struct SEndHandler
{
    const char* tag;
    EndMember member;
};

// The UI tags that close a level, in registration order, with their end handlers.
constexpr SEndHandler endHandlers[] = {
    {"COLUMN", &CSkinUIElementsHandler::EndLayoutCell},
    {"ROW", &CSkinUIElementsHandler::EndLayoutCell},
    {"CELL", &CSkinUIElementsHandler::EndLayoutCell},
    {"LAYER_STACK", &CSkinUIElementsHandler::EndLayoutCell},
    {"TABLE", &CSkinUIElementsHandler::EndTable},
    {"TABLE_ROW", &CSkinUIElementsHandler::EndTableRow},
    {"IMAGE_GROUP_BOX", &CSkinUIElementsHandler::EndWidget},
    {"WINDOW", &CSkinUIElementsHandler::EndWindow},
    {"WIDGET", &CSkinUIElementsHandler::EndWidget},
    {"CANVAS", &CSkinUIElementsHandler::EndWidget},
    {"VUIML_WINDOW", &CSkinUIElementsHandler::EndWindow},
    {"VUIML_WIDGET", &CSkinUIElementsHandler::EndWidget},
    {"TEXT", &CSkinUIElementsHandler::EndWidget},
    {"TEXT_FIELD", &CSkinUIElementsHandler::EndWidget},
    {"TEXT_EDIT_BOX", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_BUTTON", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_TOGGLE_SWITCH", &CSkinUIElementsHandler::EndWidget},
    {"INVISIBLE_PARAM_TOGGLE_SWITCH", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_SLIDER", &CSkinUIElementsHandler::EndWidget},
    {"INVISIBLE_PARAM_SLIDER", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_METER", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_LINEAR_METER", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_KNOB", &CSkinUIElementsHandler::EndWidget},
    {"INVISIBLE_PARAM_KNOB", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_PARAM_MENU_BUTTON", &CSkinUIElementsHandler::EndWidget},
    {"INVISIBLE_PARAM_MENU_BUTTON", &CSkinUIElementsHandler::EndWidget},
    {"XYZ_PARAM_SCRATCH_PAD", &CSkinUIElementsHandler::EndWidget},
    {"XYZ_IMAGE_PARAM_JOYSTICK", &CSkinUIElementsHandler::EndWidget},
    {"XYZ_PARAM_CLICK_PAD", &CSkinUIElementsHandler::EndWidget},
    {"XY_PARAM_PAD", &CSkinUIElementsHandler::EndWidget},
    {"XY_ZOOM_SELECT_PAD", &CSkinUIElementsHandler::EndWidget},
    {"PARAM_TEXT", &CSkinUIElementsHandler::EndWidget},
    {"PARAM_TEXT_EDIT_BOX", &CSkinUIElementsHandler::EndWidget},
    {"INVISIBLE_PARAM_BUTTON", &CSkinUIElementsHandler::EndWidget},
    {"PARAM_TEXT_CONTROL", &CSkinUIElementsHandler::EndWidget},
    {"PARAM_TOOLTIP", &CSkinUIElementsHandler::EndTooltip},
    {"TOOLTIP", &CSkinUIElementsHandler::EndTooltip},
    {"RULER", &CSkinUIElementsHandler::EndWidget},
    {"COLOR_SCALE", &CSkinUIElementsHandler::EndWidget},
    {"GRID", &CSkinUIElementsHandler::EndWidget},
    {"CURVE_GRAPH", &CSkinUIElementsHandler::EndWidget},
    {"XY_CURVES_GRAPH", &CSkinUIElementsHandler::EndWidget},
    {"CURVE_GRID", &CSkinUIElementsHandler::EndWidget},
    {"CURVE_XSCALE", &CSkinUIElementsHandler::EndWidget},
    {"CURVE_YSCALE", &CSkinUIElementsHandler::EndWidget},
    {"CURVE_OVER_TIME_COLOR_MAP", &CSkinUIElementsHandler::EndWidget},
    {"SURFACE_COLORMAP_2DPLOT", &CSkinUIElementsHandler::EndWidget},
    {"IMAGE_ACTION_BUTTON", &CSkinUIElementsHandler::EndWidget},
    {"INVISIBLE_ACTION_BUTTON", &CSkinUIElementsHandler::EndWidget},
    {"POPUP_MENU", &CSkinUIElementsHandler::EndPopupMenu},
    {"MENU_ITEM", &CSkinUIElementsHandler::EndMenuItem},
    {"FILE_SELECT_MENU", &CSkinUIElementsHandler::EndMenuItem},
    {"VIEW_3D", &CSkinUIElementsHandler::EndView3D},
    {"XY_CURVES_3D", &CSkinUIElementsHandler::End3DObject},
    {"COLOR_SURFACE_3D", &CSkinUIElementsHandler::End3DObject},
    {"GRID_3D", &CSkinUIElementsHandler::End3DObject},
    {"GL_OBJECT_3D", &CSkinUIElementsHandler::End3DObject},
    {"COLLECTION", &CSkinUIElementsHandler::EndCollection},
    {"FOREACH", &CSkinUIElementsHandler::EndForEach},
    {"SYSTEM_PARAM_CHECKBOX", &CSkinUIElementsHandler::EndWidget},
    {"SYSTEM_PARAM_DROPDOWN_LIST", &CSkinUIElementsHandler::EndWidget},
    {"SYSTEM_ACTION_BUTTON", &CSkinUIElementsHandler::EndWidget},
};

using PreParseMember = bool (CSkinUIElementsHandler::*)(const Containers::IConstNamedAttributes&);

struct SPreParseHandler
{
    const char* tag;
    PreParseMember member;
};

// The UI tags' pre-parse handlers, in registration order.
constexpr SPreParseHandler preParseHandlers[] = {
    {"VUIML_WIDGET", &CSkinUIElementsHandler::PreParseSubSkinWidget},
    {"VUIML_WINDOW", &CSkinUIElementsHandler::PreParseSubSkinWindow},
    {"IMAGE_GROUP_BOX", &CSkinUIElementsHandler::PreParseWidget},
    {"WINDOW", &CSkinUIElementsHandler::PreParseWidget},
    {"WIDGET", &CSkinUIElementsHandler::PreParseWidget},
    {"svg", &CSkinUIElementsHandler::PreParseWidget},
    {"IMAGE", &CSkinUIElementsHandler::PreParseWidget},
    {"CANVAS", &CSkinUIElementsHandler::PreParseCanvas},
    {"TEXT", &CSkinUIElementsHandler::PreParseStringWidget},
    {"TEXT_FIELD", &CSkinUIElementsHandler::PreParseStringWidget},
    {"TEXT_EDIT_BOX", &CSkinUIElementsHandler::PreParseStringWidget},
    {"TOOLTIP", &CSkinUIElementsHandler::PreParseStringWidget},
    {"IMAGE_PARAM_BUTTON", &CSkinUIElementsHandler::PreParseParamWidget},
    {"IMAGE_PARAM_TOGGLE_SWITCH", &CSkinUIElementsHandler::PreParseParamWidget},
    {"INVISIBLE_PARAM_TOGGLE_SWITCH", &CSkinUIElementsHandler::PreParseParamWidget},
    {"IMAGE_PARAM_SLIDER", &CSkinUIElementsHandler::PreParseParamWidget},
    {"INVISIBLE_PARAM_SLIDER", &CSkinUIElementsHandler::PreParseParamWidget},
    {"IMAGE_PARAM_METER", &CSkinUIElementsHandler::PreParseParamWidget},
    {"IMAGE_PARAM_LINEAR_METER", &CSkinUIElementsHandler::PreParseParamWidget},
    {"IMAGE_PARAM_KNOB", &CSkinUIElementsHandler::PreParseParamWidget},
    {"INVISIBLE_PARAM_KNOB", &CSkinUIElementsHandler::PreParseParamWidget},
    {"IMAGE_PARAM_MENU_BUTTON", &CSkinUIElementsHandler::PreParseParamMenuButton},
    {"INVISIBLE_PARAM_MENU_BUTTON", &CSkinUIElementsHandler::PreParseParamMenuButton},
    {"PARAM_TEXT", &CSkinUIElementsHandler::PreParseParamWidget},
    {"PARAM_TEXT_EDIT_BOX", &CSkinUIElementsHandler::PreParseParamWidget},
    {"INVISIBLE_PARAM_BUTTON", &CSkinUIElementsHandler::PreParseParamWidget},
    {"PARAM_TEXT_CONTROL", &CSkinUIElementsHandler::PreParseParamWidget},
    {"PARAM_TOOLTIP", &CSkinUIElementsHandler::PreParseParamWidget},
    {"SYSTEM_PARAM_CHECKBOX", &CSkinUIElementsHandler::PreParseParamWidget},
    {"SYSTEM_PARAM_DROPDOWN_LIST", &CSkinUIElementsHandler::PreParseParamWidget},
    {"XYZ_PARAM_SCRATCH_PAD", &CSkinUIElementsHandler::PreParseXYZParamWidget},
    {"XYZ_IMAGE_PARAM_JOYSTICK", &CSkinUIElementsHandler::PreParseXYZParamWidget},
    {"XYZ_PARAM_CLICK_PAD", &CSkinUIElementsHandler::PreParseXYZParamWidget},
    {"XY_PARAM_PAD", &CSkinUIElementsHandler::PreParseXYZParamWidget},
    {"XY_ZOOM_SELECT_PAD", &CSkinUIElementsHandler::PreParseZoomSelectPad},
    {"COLOR_SCALE", &CSkinUIElementsHandler::PreParseParamInfoViewer},
    {"RULER", &CSkinUIElementsHandler::PreParseParamInfoViewer},
    {"GRID", &CSkinUIElementsHandler::PreParseGrid},
    {"GRID_3D", &CSkinUIElementsHandler::PreParseGrid},
    {"CURVE_GRAPH", &CSkinUIElementsHandler::PreParseCurveViewer},
    {"XY_CURVES_GRAPH", &CSkinUIElementsHandler::PreParseXYCurvesViewer},
    {"CURVE_GRID", &CSkinUIElementsHandler::PreParseCurveViewer},
    {"CURVE_XSCALE", &CSkinUIElementsHandler::PreParseCurveViewer},
    {"CURVE_YSCALE", &CSkinUIElementsHandler::PreParseCurveViewer},
    {"CURVE_OVER_TIME_COLOR_MAP", &CSkinUIElementsHandler::PreParseCurveViewer},
    {"SURFACE_COLORMAP_2DPLOT", &CSkinUIElementsHandler::PreParseSurfaceViewer},
    {"COLOR_SURFACE_3D", &CSkinUIElementsHandler::PreParseSurfaceViewer},
    {"IMAGE_ACTION_BUTTON", &CSkinUIElementsHandler::PreParseActionButton},
    {"INVISIBLE_ACTION_BUTTON", &CSkinUIElementsHandler::PreParseActionButton},
    {"SYSTEM_ACTION_BUTTON", &CSkinUIElementsHandler::PreParseActionButton},
    {"MENU_ITEM", &CSkinUIElementsHandler::PreParseMenuItem},
    {"FILE_SELECT_MENU", &CSkinUIElementsHandler::PreParseFileSelectMenu},
    {"XY_CURVES_3D", &CSkinUIElementsHandler::PreParseXYCurvesViewer},
    {"VIEW_3D", &CSkinUIElementsHandler::PreParseView3D},
};

template <class T>
void PopIfAny(std::deque<T>& stack)
{
    if (!stack.empty())
        stack.pop_back();
}

ISkinModel* ModelOf(ISkinUI* ui)
{
    return ui != nullptr ? &ui->GetSkinModel() : nullptr;
}

} // namespace

CSkinUIElementsHandler::CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* skinParser, ISkinUI* ui,
                                               Graphics::IGraphicResourcesManager* resources, ISkinUI* parentUI)
    : parser(skinParser), messageLog(log), graphicResources(resources),
      modelFactory(log, skinParser, ModelOf(ui), nullptr), skinUI(ui), parentSkinUI(parentUI)
{
    // A collection item's objects join the model of the skin that holds the collection.
    if (parentSkinUI != nullptr)
        modelFactory.SetTargetModel(&parentSkinUI->GetSkinModel());
    modelFactory.SetGuiCapture(dynamic_cast<Core::ICapture*>(skinUI));
    GUIActions::RegisterGUIActionFactories(modelFactory);
    GUIActions::RegisterDialogActionFactories(modelFactory);
    Reset();
    RegisterUIElementHandlers();
}

CSkinUIElementsHandler::~CSkinUIElementsHandler()
{
    Reset();
}

void CSkinUIElementsHandler::LogInfo(const char* text) const
{
    if (messageLog != nullptr)
        messageLog->LogMessage(Core::IMessageLog::MessageInformation, text, 0);
}

void CSkinUIElementsHandler::RegisterPreParseHandlers()
{
    modelFactory.RegisterPreParseTagHandlers();
    if (parser == nullptr)
        return;
    for (const SPreParseHandler& handler : preParseHandlers)
        parser->RegisterStartElementHandler(handler.tag, this, handler.member);
    parser->RegisterStartElementHandler("GL_OBJECT_3D", this, &CSkinUIElementsHandler::PreParseRequires);
    SkinUI::RegisterCustomWidgetHandlers(*this, true);
}

void CSkinUIElementsHandler::RegisterUIElementHandlers()
{
    modelFactory.RegisterModelTagHandlers();
    if (parser == nullptr)
        return;
    for (const SEndHandler& handler : endHandlers)
        parser->RegisterEndElementHandler(handler.tag, this, handler.member);
    SkinUI::RegisterMenuStartHandlers(*this);
    SkinUI::RegisterFileSelectMenuHandlers(*this);
    SkinUI::RegisterKnobStartHandlers(*this);
    SkinUI::RegisterGraphStartHandlers(*this);
    SkinUI::RegisterScaleStartHandlers(*this);
    SkinUI::RegisterParamTextStartHandlers(*this);
    SkinUI::RegisterButtonStartHandlers(*this);
    SkinUI::RegisterMeterStartHandlers(*this);
    SkinUI::RegisterPadStartHandlers(*this);
    SkinUI::RegisterContainerStartHandlers(*this);
    SkinUI::RegisterTextImageStartHandlers(*this);
    SkinUI::RegisterWindowElementStartHandlers(*this);
    SkinUI::RegisterSystemControlStartHandlers(*this);
    SkinUI::RegisterScriptViewStartHandlers(*this);
    SkinUI::RegisterTextEditBoxStartHandler(*this);
    SkinUI::RegisterTooltipStartHandler(*this);
    parser->RegisterStartElementHandler("svg", this, &CSkinUIElementsHandler::StartSvg);
    parser->RegisterEndElementHandler("svg", this, &CSkinUIElementsHandler::EndSvg);
    SkinUI::RegisterCustomWidgetHandlers(*this, false);
}

bool CSkinUIElementsHandler::RegisterCustomWidgetFactory(const char* tagName, ICustomWidgetFactory* factory,
                                                         int ownership)
{
    std::shared_ptr<ICustomWidgetFactory> shared;
    if (ownership == 1)
        shared.reset(factory);
    else
        shared.reset(factory, [](ICustomWidgetFactory*) {});
    return RegisterCustomWidgetFactory(tagName, std::move(shared));
}

bool CSkinUIElementsHandler::RegisterCustomWidgetFactory(const char* tagName,
                                                         std::shared_ptr<ICustomWidgetFactory> factory)
{
    customWidgets.push_back(std::make_unique<CCustomWidgetFactoryEntry>(tagName, std::move(factory), *this));
    return true;
}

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
    state.openList = partialBuild ? nullptr : (openLists.empty() ? rootState.openList : openLists.back());
    const SFontEntry font = GetCurrentFont();
    state.font = font.font;
    state.fontSizeMode = font.sizeMode;
    state.fontEscapement = GetCurrentFontEscapement();
    state.textColor = GetCurrentTextColor();
    state.lightMode = rootState.lightMode;
    return state;
}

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
    cells.push_back(cell);
    fonts.push_back(font);
    fontEscapements.push_back(escapement);
    textColors.push_back(color);
}

void CSkinUIElementsHandler::PushWidgetEntry(const SWidgetEntry& entry)
{
    widgets.push_back(entry);
    creationRecords.push_back({nullptr, nullptr, nullptr, GetCurrentCreationRecord().fourth});
}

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
    return items;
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
        for (Layout::ILayoutCell* cell : furtherRootCells)
            if (cell != rootState.rootCell)
                cell->SetLayoutEnabled(true, true);
        furtherRootCells.clear();
        PopIfAny(openLists);
    }

    LogInfo("Building widgets...");
    if (!partialBuild)
        completedOpenList = GetCurrentOpenList();
    return result;
}

} // namespace Velmo::AppEngine
