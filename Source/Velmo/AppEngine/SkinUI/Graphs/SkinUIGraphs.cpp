/*
 * Turns the attributes of four skin elements into widgets that draw captured curves and surfaces.
 * The start handlers share one path: BeginElement gives the style, a new widget is bound to its
 * curve or surface, axis settings are applied, the drawer is filled from attribute tables and
 * single reads, some of its values are exposed as parameters, and AddLightWidget places the
 * widget. A table row joins an attribute's reading rule, its setter and, where wanted, its
 * exposure, so applying and exposing can walk the same table. Step results are gathered in a bool
 * instead of ending the handler, so a failed step still leaves a placed widget.
 */
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIGraphs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Elements/GraphicsValueTables.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIPaintCounts.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/CurveGraphics.h"
#include "Velmo/GUIWidgets/CurveOverTimeColorMap.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/GUIWidgets/GridGraphics.h"
#include "Velmo/GUIWidgets/SurfaceColorMap.h"
#include "Velmo/GUIWidgets/XYCurvesViewer.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/PNGDecoder.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CCurveViewer;
using DataModel::Controls::CSurfaceViewer;
namespace Tables = UIAttributeTables;
namespace Rules = UIAttributeTables::Rules;
using Tables::ERead;
using Tables::SAttributeValue;

// The smoothing of the line graphs: "anti_alias" (on unless false; exposed as id.anti_alias,
// "Off;On") and "anti_alias_mode", where exactly "fast" gives cairo's fast mode (4) and
// anything else the best (6).
template <class Drawer>
constexpr Tables::TAttribute<Drawer> kLineGraphAttributes[] = {
    {Rules::kAntiAlias,
     [](Drawer& drawer, const SAttributeValue& value) { drawer.SetAntiAlias(value.flag); },
     {.name = "anti_alias",
      .type = Tables::EParamType::kTwoState,
      .max = 1,
      .words = "Off;On",
      .expose = &Tables::ExposeThrough<Drawer, &Drawer::IsAntiAlias, &Drawer::SetAntiAlias>}},
    {{"anti_alias_mode", ERead::kEquals, 0, "fast"},
     [](Drawer& drawer, const SAttributeValue& value) { drawer.SetAntiAliasMode(value.flag ? 4 : 6); }},
};

// The colour maps' smoothing (their colours and orientation are the colour range's).
template <class Drawer>
constexpr Tables::TAttribute<Drawer> kColorMapAttributes[] = {
    {Rules::kAntiAlias, [](Drawer& drawer, const SAttributeValue& value) { drawer.SetAntiAlias(value.flag); }},
};

// The time axis of a colour map over time: its length (5 s) and whether it starts paused
// (exposed as id.paused, "running;paused").
template <class Drawer>
constexpr Tables::TAttribute<Drawer> kOverTimeAttributes[] = {
    {{"duration_ms", ERead::kInt, 5000},
     [](Drawer& drawer, const SAttributeValue& value) { drawer.SetDuration(value.integer); }},
    {{"paused", ERead::kOnWhenTrue},
     [](Drawer& drawer, const SAttributeValue& value) { drawer.SetPaused(value.flag); },
     {.name = "paused",
      .type = Tables::EParamType::kTwoState,
      .max = 1,
      .words = "running;paused",
      .expose = &Tables::ExposeThrough<Drawer, &Drawer::IsPaused, &Drawer::SetPaused>}},
};

using XYGraphics = DataModel::GUIWidgets::CXYCurvesGraphics;

// An XY graph's style, dots unless exactly "curve" (exposed as id.graph_style, "Dots;Curve"),
// and the points it draws: every one, so the count stays within what a paint may draw
// (exposed as id.positions_count).
constexpr Tables::TAttribute<XYGraphics> kXYGraphAttributes[] = {
    {{"graph_style", ERead::kEquals, 0, "curve"},
     [](XYGraphics& drawer, const SAttributeValue& value) {
         drawer.SetGraphStyle(value.flag ? XYGraphics::kCurve : XYGraphics::kDots);
     },
     {.name = "graph_style",
      .type = Tables::EParamType::kInteger,
      .max = 1,
      .words = "Dots;Curve",
      .expose = &Tables::ExposeThrough<XYGraphics, &XYGraphics::GetGraphStyle, &XYGraphics::SetGraphStyle>}},
    {Rules::kCurvePositionsCount,
     [](XYGraphics& drawer, const SAttributeValue& value) {
         // A negative count becomes 0 and one above the limit becomes the limit. This lambda
         // covers only the value read at load; later changes through id.positions_count go by way
         // of the row's expose function.
         drawer.SetPositionsCount(std::clamp(value.integer, 0, DataModel::kMaxExposedPositionsCount));
     },
     {.name = "positions_count",
      .type = Tables::EParamType::kInteger,
      .max = 2147483647.0,
      .rangeAttributes = true,
      .expose = &ExposePaintCountRow<XYGraphics, &XYGraphics::GetPositionsCount, &XYGraphics::SetPositionsCount>}},
};

// The rule holds no default colour because the default is the element's text colour, which is
// known only once the style has been read.
constexpr Tables::SAttributeRule kGraphColor{"color", ERead::kColor};
// Points per pixel (1), bounded; not a number reads as 1.
constexpr Tables::SAttributeRule kSampleRate{"sample_rate", ERead::kDouble, 1.0};
// ReadLineWidth also returns this default, unscaled, when the scaled width is not finite.
constexpr Tables::SAttributeRule kGraphLineWidth{"line_width", ERead::kDouble, 1.0};

// A line width of the element: the real (default 1) times the scale, not rounded.
double ReadLineWidth(const IConstNamedAttributes& attributes, double scale)
{
    const double width = Tables::ReadAttribute(attributes, kGraphLineWidth).real;
    const double scaled = width * scale;
    // The finite test has to come first, because std::clamp hands a NaN straight through. A width
    // of 1.5 at scale 2 gives 3.0, a width of -2 gives 0, and a NaN or infinite product gives
    // plain 1.0.
    return std::isfinite(scaled) ? std::clamp(scaled, 0.0, double(Graphics::kMaxPictureSide)) : kGraphLineWidth.fallback;
}

void SetMouseInput(GUI::ILightWidget& widget, const IConstNamedAttributes& attributes)
{
    // Graphs show; they take the mouse only when the skin asks for it.
    widget.SetMouseSensitive(Tables::ReadFlag(attributes, Rules::kMouseSensitiveWhenTrue));
}

// Takes the timer provider from the skin model under construction. The result is null when the
// factory has no model, and StartCurveOverTimeColorMap passes it on to the widget's constructor
// without a test.
System::ITimerProvider* GraphTimerProvider(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    return model != nullptr ? model->GetTimerProvider() : nullptr;
}

// The three axes of a surface's control from the prefix + "x_", "y_" and "z_" mapping
// attributes, no exposures.
bool ApplyXYZParamControlAttributes(CSkinUIElementsHandler& handler, CSurfaceViewer& viewer,
                                    const IConstNamedAttributes& attributes, const std::string& prefix)
{
    // The text behind c_str() belongs to a temporary string that dies at the end of the full
    // expression, so the prefix is valid only during the call. In the next two lines the call
    // stands left of the &&, so a failure on one axis does not keep the others from being set up.
    bool result = ApplyParamControlSettings(handler, viewer.GetXConfig(), attributes, (prefix + "x_").c_str(), 0);
    result = ApplyParamControlSettings(handler, viewer.GetYConfig(), attributes, (prefix + "y_").c_str(), 0) && result;
    return ApplyParamControlSettings(handler, viewer.GetZConfig(), attributes, (prefix + "z_").c_str(), 0) && result;
}

} // namespace

// Used by the curve graph and both colour maps. The XY graph does not call it, as its density is
// set by a count of points instead.
float ReadSampleRate(const IConstNamedAttributes& attributes)
{
    const double rate = Tables::ReadAttribute(attributes, kSampleRate).real;
    // NaN compares false with both bounds and would pass through std::clamp, so it is caught here.
    // Infinity needs no such care: it clamps to 4. A rate of 2.5 stays 2.5, 10 becomes 4 and -1
    // becomes 0.
    if (std::isnan(rate))
        return 1.0f;
    return static_cast<float>(std::clamp(rate, 0.0, double(kMaxGraphSampleRate)));
}

// The body lives in this source file, so a caller elsewhere sees only the declaration and depends
// on an explicit instantiation below.
template <class Drawer>
bool ExposeExtraPixels(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, Drawer& drawer)
{
    // The largest int is held exactly by a double, so the upper bound of the integer parameters
    // suffers no rounding.
    constexpr double kMax = std::numeric_limits<int>::max();
    // The default is the drawer's value at the moment of this call, which is why the handlers call
    // this function after ApplyGraphicsSize and the other drawer settings.
    DerivedParams::SFixed x{.suffix = "x_extra_pixels",
                            .type = DerivedParams::EParamType::kInteger,
                            .min = 0,
                            .max = kMax,
                            .defaultValue = drawer.GetXExtraPixels(),
                            .noAttributes = true};
    DerivedParams::SFixed y{.suffix = "y_extra_pixels",
                            .type = DerivedParams::EParamType::kInteger,
                            .min = 0,
                            .max = kMax,
                            .defaultValue = drawer.GetYExtraPixels(),
                            .noAttributes = true};
    CSkinModelFactory& factory = handler.GetModelFactory();
    // Both parameters name the same event, as the drawer has a single one for its extra pixels: a
    // change on either axis signals both. The second call stands before the && so that y is added
    // even when x failed.
    const bool result = DerivedParams::AddConstParam(factory, attributes, nullptr, x, drawer, &Drawer::GetXExtraPixels,
                                                     &drawer.GetExtraPixelsChangedEvent());
    return DerivedParams::AddConstParam(factory, attributes, nullptr, y, drawer, &Drawer::GetYExtraPixels,
                                        &drawer.GetExtraPixelsChangedEvent()) &&
           result;
}

// The grid handlers in SkinUIScales.cpp call the template with this drawer type. Drawers used in
// this file are instantiated by their calls here; a further type used only from another file needs
// its own line, or linking fails.
template bool ExposeExtraPixels(CSkinUIElementsHandler&, const IConstNamedAttributes&, DataModel::GUIWidgets::CGridGraphics&);

bool StartCurveGraph(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The style has to be read first: its text colour is the default line colour and its two
    // scales size the lines and the graph.
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    // Nothing in this handler deletes the widget; it is handed over by AddLightWidget in the last
    // statement. An early return in between would skip that step, which is why failures are only
    // noted in result.
    auto* graph = new DataModel::GUIWidgets::CGUICurveViewer();
    // The curve is bound by its id at link time, so no step of this handler may rely on the
    // curve's data.
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      graph->GetControl(), attributes, "");
    bool result = ApplyCurveViewAttributes(handler, graph->GetControl(), attributes, "");
    auto& drawer = graph->GetCurveGraphics();
    drawer.SetColor(Tables::ReadColor(attributes, kGraphColor, ColorFromRef(style.textColor)));
    drawer.SetPenStyle(UIAttributeTables::ReadDashStyle(attributes, Rules::kPenStyle));
    drawer.SetGraphStyle(Tables::ReadInt(attributes, GraphicsRules::kGraphStyle));
    using Drawer = std::remove_reference_t<decltype(drawer)>;
    Tables::ApplyAttributes(kLineGraphAttributes<Drawer>, attributes, drawer);
    drawer.SetSampleRate(ReadSampleRate(attributes));
    // Two scales are in play: the line width follows style.scale, while the graph's size follows
    // style.layoutScale.
    drawer.SetLineWidth(ReadLineWidth(attributes, style.scale));
    ApplyGraphicsSize(drawer, attributes, style.layoutScale);
    result = ExposeExtraPixels(handler, attributes, drawer) && result;
    // Exposing comes after applying, so the drawer already holds its loaded values when the
    // parameters are made. Of the table's two rows only anti_alias has an exposure;
    // anti_alias_mode is fixed at load.
    result = Tables::ExposeAttributes(handler, kLineGraphAttributes<Drawer>, attributes, drawer) && result;
    SetMouseInput(*graph, attributes);
    // AddLightWidget stands left of the && because short-circuiting on a false result would leave
    // the widget unplaced.
    return AddLightWidget(handler, graph, attributes, SCellOptions{true, true, true}, 1) && result;
}

// Draws one curve against another, so the widget has two curve controls, each with its own
// connection and view settings. The drawing settings after that are common to both.
bool StartXYCurvesGraph(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* graph = new DataModel::GUIWidgets::CXYCurvesViewer();
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      graph->GetXControl(), attributes, "x_");
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      graph->GetYControl(), attributes, "y_");
    // The prefixes differ by purpose: the curve ids are looked up with "x_" and "y_", the view
    // settings with "x_curve." and "y_curve.". Mixing them up would make a control miss its
    // attributes.
    bool result = ApplyCurveViewAttributes(handler, graph->GetXControl(), attributes, "x_curve.");
    result = ApplyCurveViewAttributes(handler, graph->GetYControl(), attributes, "y_curve.") && result;
    auto& drawer = graph->GetCurvesGraphics();
    drawer.SetColor(Tables::ReadColor(attributes, kGraphColor, ColorFromRef(style.textColor)));
    drawer.SetPenStyle(UIAttributeTables::ReadDashStyle(attributes, Rules::kPenStyle));
    // Two tables feed this drawer: the XY one for style and point count, then the smoothing rows
    // shared with CURVE_GRAPH. Both are exposed further down, so a row added to either needs no
    // change in this handler.
    Tables::ApplyAttributes(kXYGraphAttributes, attributes, drawer);
    Tables::ApplyAttributes(kLineGraphAttributes<XYGraphics>, attributes, drawer);
    drawer.SetLineWidth(ReadLineWidth(attributes, style.scale));
    ApplyGraphicsSize(drawer, attributes, style.layoutScale);
    result = ExposeExtraPixels(handler, attributes, drawer) && result;
    result = Tables::ExposeAttributes(handler, kLineGraphAttributes<XYGraphics>, attributes, drawer) && result;
    result = Tables::ExposeAttributes(handler, kXYGraphAttributes, attributes, drawer) && result;
    SetMouseInput(*graph, attributes);
    return AddLightWidget(handler, graph, attributes, SCellOptions{true, true, true}, 1) && result;
}

bool StartCurveOverTimeColorMap(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    // The provider may be null here, when there is no skin model. The other three graph widgets
    // are created without one.
    auto* map = new DataModel::GUIWidgets::CGUICurveOverTimeColorMap(GraphTimerProvider(handler));
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      map->GetControl(), attributes, "");
    // The names are shifted by one axis: the curve's x settings come from "y_" and its y settings
    // from "z_". Time is the remaining axis, and its length comes from duration_ms.
    bool result = ApplyParamControlAttributes(handler, map->GetControl().GetXConfig(), attributes, "y_", 0);
    result = ApplyParamControlAttributes(handler, map->GetControl().GetYConfig(), attributes, "z_", 0) && result;
    auto& drawer = map->GetDrawer();
    using Drawer = DataModel::GUIWidgets::CGUICurveOverTimeColorMapDrawer;
    Tables::ApplyAttributes(Tables::kColorRangeAttributes<Drawer>, attributes, drawer);
    Tables::ApplyAttributes(kColorMapAttributes<Drawer>, attributes, drawer);
    Tables::ApplyAttributes(kOverTimeAttributes<Drawer>, attributes, drawer);
    drawer.SetSampleRate(ReadSampleRate(attributes));
    ApplyGraphicsSize(drawer, attributes, style.layoutScale);
    result = ExposeExtraPixels(handler, attributes, drawer) && result;
    // Only the time table is exposed. Within it duration_ms has no exposure, so the length is
    // fixed at load while the paused state gets a parameter.
    result = Tables::ExposeAttributes(handler, kOverTimeAttributes<Drawer>, attributes, drawer) && result;
    SetMouseInput(*map, attributes);
    return AddLightWidget(handler, map, attributes, SCellOptions{true, true, true}, 1) && result;
}

bool StartSurfaceColormap2DPlot(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* map = new DataModel::GUIWidgets::CGUISurfaceColorMap();
    handler.ConnectByRef<CSurfaceViewer, DataModel::IConstCaptureSurface>(UIAttributeTables::Rules::kSurfaceId,
                                                                          map->GetControl(), attributes, "");
    // The empty prefix makes the axis prefixes plain "x_", "y_" and "z_". Here "x_" means the
    // surface's own x axis, unlike in the map over time.
    bool result = ApplyXYZParamControlAttributes(handler, map->GetControl(), attributes, "");
    auto& drawer = map->GetDrawer();
    using Drawer = std::remove_reference_t<decltype(drawer)>;
    // This is the same colour range table that the map over time and COLOR_SCALE use, so equal
    // attributes give a map and its scale equal colour settings.
    Tables::ApplyAttributes(Tables::kColorRangeAttributes<Drawer>, attributes, drawer);
    Tables::ApplyAttributes(kColorMapAttributes<Drawer>, attributes, drawer);
    drawer.SetSampleRate(ReadSampleRate(attributes));
    ApplyGraphicsSize(drawer, attributes, style.layoutScale);
    result = ExposeExtraPixels(handler, attributes, drawer) && result;
    SetMouseInput(*map, attributes);
    return AddLightWidget(handler, map, attributes, SCellOptions{true, true, true}, 1) && result;
}

// The names are the element names as written in a skin. A new graph element needs an entry here as
// well as its handler, or the handler is not tied to any name.
void RegisterGraphStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "CURVE_GRAPH", &StartCurveGraph);
    RegisterStartHandler(handler, "XY_CURVES_GRAPH", &StartXYCurvesGraph);
    RegisterStartHandler(handler, "CURVE_OVER_TIME_COLOR_MAP", &StartCurveOverTimeColorMap);
    RegisterStartHandler(handler, "SURFACE_COLORMAP_2DPLOT", &StartSurfaceColormap2DPlot);
}

} // namespace Velmo::AppEngine::SkinUI
