// The handler's members that meet the element families: its construction and destruction,
// the registration of the UI tags' handlers with the parser, and the host's custom widget
// tags, whose entries the handler owns. They live apart from the handler's other members so
// that the handler's unit includes no family: each family's header is included here alone,
// and each family includes the handler's header.

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIDialogActions.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIButtons.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIKnobs.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIMeters.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIPads.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUISystemControls.h"
#include "Velmo/AppEngine/SkinUI/Controls/CustomWidgetElements.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIGraphs.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIScales.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIScriptViews.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIFileSelectMenu.h"
#include "Velmo/AppEngine/SkinUI/Menus/SkinUIMenus.h"
#include "Velmo/AppEngine/SkinUI/Texts/SkinUITextEditBox.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"
#include "Velmo/AppEngine/SkinUI/Texts/SkinUITooltips.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIWindowElements.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Core/Capture.h"

namespace Velmo::AppEngine
{

namespace
{

using EndMember = bool (CSkinUIElementsHandler::*)();

// Ties a closing tag to the handler member that runs for it. The member takes no arguments, so it
// isn't told which tag closed: EndWidget serves both IMAGE and GRID and has to work from the state
// that the handler built up when the element started.
struct SEndHandler
{
    // Compared with the document's tag by the parser, so the spelling matters: most names here are
    // in capitals, but "svg" is not. The rows use string literals, whose storage lasts for the
    // whole run, so the pointer never dangles.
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

// The same pairing for the pre-parse, except that these members run at an element's start and
// receive its attributes. A tag needs a row only if the pre-parse has something to do for it:
// TABLE and ROW have end handlers but no row in this table.
struct SPreParseHandler
{
    // A tag that also closes a level has a second row in endHandlers, so a renamed tag has to
    // change in both tables and in its family's start registration.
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

} // namespace

// Sets up the model factory first, then the handler's own state, and registers with the parser
// last, so that no handler is registered on a half-built object. Both ui and skinParser may be
// null: CSkinUIFactory passes a null ui when it has no provider, and without a parser the
// registration methods do only the model factory's part. CSkinUIFactory also passes false for
// registerHandlers, because its RunPass empties the parser and registers a fresh set for each
// pass.
CSkinUIElementsHandler::CSkinUIElementsHandler(Core::IMessageLog* log, CSkinParser* skinParser, ISkinUI* ui,
                                               Graphics::IGraphicResourcesManager* resources, ISkinUI* parentUI,
                                               bool registerHandlers)
    : parser(skinParser), messageLog(log), graphicResources(resources),
      // The model tags' handlers are registered with the UI tags' (RegisterUIElementHandlers), by
      // this constructor or by each pass: registered here too, they were made to be replaced.
      modelFactory(log, skinParser, ModelOf(ui), nullptr, false), skinUI(ui), parentSkinUI(parentUI)
{
    // A collection item's objects join the model of the skin that holds the collection.
    if (parentSkinUI != nullptr)
        modelFactory.SetTargetModel(&parentSkinUI->GetSkinModel());
    // The capture is an optional second interface of the skin UI, reached by a cast across
    // interfaces. The cast gives null both for a null skinUI and for one that doesn't implement
    // ICapture, so the factory may be handed null here.
    modelFactory.SetGuiCapture(dynamic_cast<Core::ICapture*>(skinUI));
    // The two action registrations are done once per handler. Neither registration method below
    // repeats them, whereas the tag handlers are registered again at every pass.
    GUIActions::RegisterGUIActionFactories(modelFactory);
    GUIActions::RegisterDialogActionFactories(modelFactory);
    // Runs after the model factory is set up and before any handler can be called. CSkinUIFactory
    // calls Reset again once it has set the root state, and the destructor calls it too, so it
    // must work on a handler that has parsed nothing.
    Reset();
    // This registers the main pass's handlers. The pre-parse ones are registered only by an
    // explicit call to RegisterPreParseHandlers.
    if (registerHandlers)
        RegisterUIElementHandlers();
}

// Registers what the first pass over a document needs. It removes nothing itself: RunPass calls
// the parser's ResetHandlers beforehand, so that main-pass handlers don't build elements during
// the pre-parse. The parser receives this as a plain pointer, so the handler must outlive any
// parse that uses these registrations.
void CSkinUIElementsHandler::RegisterPreParseHandlers()
{
    // Placed before the null test, so the model factory is asked to register its tags even when
    // this handler has no parser.
    modelFactory.RegisterPreParseTagHandlers();
    if (parser == nullptr)
        return;
    // For example, the row for GRID makes the parser call PreParseGrid with the attributes of each
    // GRID element it opens; GRID_3D shares that member.
    for (const SPreParseHandler& handler : preParseHandlers)
        parser->RegisterStartElementHandler(handler.tag, this, handler.member);
    // This tag is registered by hand and has no row in preParseHandlers, though its end handler is
    // in endHandlers. Look here as well when searching for a tag's pre-parse handler.
    parser->RegisterStartElementHandler("GL_OBJECT_3D", this, &CSkinUIElementsHandler::PreParseRequires);
    // The flag selects the pass: true here for the pre-parse, false in RegisterUIElementHandlers
    // for the main pass.
    SkinUI::RegisterCustomWidgetHandlers(*this, true);
}

// Registers what the main pass needs to build the elements. End handlers come from one table
// because they are members of this class, while most start handlers come from the element
// families. A new tag that closes a level therefore needs a row in endHandlers as well as a start
// handler in its family. The root tag "SKIN" is not among them: CSkinUIFactory registers it for
// itself.
void CSkinUIElementsHandler::RegisterUIElementHandlers()
{
    // The model factory was constructed with its own registration switched off, so the model tags
    // get their main-pass handlers through this call.
    modelFactory.RegisterModelTagHandlers();
    if (parser == nullptr)
        return;
    // For example, the end of a ROW calls EndLayoutCell, as do COLUMN, CELL and LAYER_STACK. An
    // element that pushed a level at its start relies on this call to close it before its parent's
    // end arrives.
    for (const SEndHandler& handler : endHandlers)
        parser->RegisterEndElementHandler(handler.tag, this, handler.member);
    // From here each family registers the start handlers of its own tags on the handler it is
    // given. These calls come after the null test, so a family is reached only when there is a
    // parser.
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
    // Both ends of "svg" are members of this class, so they are registered here side by side and
    // not through a family or endHandlers. Its pre-parse handler does have a row in
    // preParseHandlers.
    parser->RegisterStartElementHandler("svg", this, &CSkinUIElementsHandler::StartSvg);
    parser->RegisterEndElementHandler("svg", this, &CSkinUIElementsHandler::EndSvg);
    SkinUI::RegisterCustomWidgetHandlers(*this, false);
}

// The form for callers that hold a plain pointer. An ownership of 1 hands the factory over, to be
// deleted with its last shared reference; any other value, such as 0 or 2, leaves it with the
// caller, who must then keep it alive as long as this handler's entry can use it.
bool CSkinUIElementsHandler::RegisterCustomWidgetFactory(const char* tagName, ICustomWidgetFactory* factory,
                                                         int ownership)
{
    // Both cases end in the same pointer type, so the entry needn't know who owns the factory. The
    // borrowed case gets a deleter that does nothing, and dropping the last reference then leaves
    // the caller's object untouched.
    std::shared_ptr<ICustomWidgetFactory> shared;
    if (ownership == 1)
        shared.reset(factory);
    else
        shared.reset(factory, [](ICustomWidgetFactory*) {});
    // The shared_ptr argument selects the other overload, so both forms add their entry in one
    // place.
    return RegisterCustomWidgetFactory(tagName, std::move(shared));
}

// Adds an entry for the tag and shares ownership of the factory. Entries are appended without a
// lookup, so registering the same tag twice keeps two entries, in call order.
bool CSkinUIElementsHandler::RegisterCustomWidgetFactory(const char* tagName,
                                                         std::shared_ptr<ICustomWidgetFactory> factory)
{
    // Each entry is allocated on its own, so its address stays the same when the vector grows. It
    // receives a reference to this handler, which owns it and so outlives it.
    customWidgets.push_back(std::make_unique<CCustomWidgetFactoryEntry>(tagName, std::move(factory), *this));
    // No path returns false; a failed allocation would leave as an exception.
    return true;
}

// Here, where the custom widget entries it destroys are complete.
CSkinUIElementsHandler::~CSkinUIElementsHandler()
{
    // Runs in the destructor's body, while modelFactory and customWidgets still exist; they are
    // destroyed only after it returns.
    Reset();
}

} // namespace Velmo::AppEngine
