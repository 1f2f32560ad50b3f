/*
 * Turns the attributes of six skin elements into widgets that draw grid lines, axis labels and
 * colour scales. GRID, RULER and COLOR_SCALE take their axes from parameter information, while
 * CURVE_GRID, CURVE_XSCALE and CURVE_YSCALE take them from a captured curve. A handler first calls
 * BeginElement for the style, then connects and configures a new widget, and passes it to Attach
 * for mouse input and placement. The two curve scales share one helper and differ only in widget
 * class, margin rule and alignment rule. Failures are collected in a bool while the handler
 * carries on, so the widget is attached even when a step failed.
 */
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIScales.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/AttributeUse.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Graphs/SkinUIGraphs.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIPaintCounts.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/ColorScaleGraphics.h"
#include "Velmo/GUIWidgets/CurveGridRulers.h"
#include "Velmo/GUIWidgets/GridGraphics.h"
#include "Velmo/GUIWidgets/RulerGraphics.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/TextDrawer.h"
#include "Velmo/Graphics/TextFormat.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CCurveViewer;
using DataModel::Controls::CParamViewerConfig;
using DataModel::GUIWidgets::CGridGraphics;

namespace Tables = UIAttributeTables;
namespace Rules = UIAttributeTables::Rules;
using Tables::ERead;
using Tables::SAttributeValue;

// A line width (a real, the rule's default when not a number) times the scale, within the
// largest picture side.
double ScaledWidth(const IConstNamedAttributes& attributes, const Tables::SAttributeRule& rule, double scale)
{
    // A width of 2 at scale 1.5 gives 3, and a negative width gives 0. When the product is not
    // finite the rule's default is scaled too, so a default of 1 gives 1.5 here, whereas
    // ReadLineWidth of the graphs returns its default unscaled.
    const double scaled = Tables::ReadAttribute(attributes, rule).real * scale;
    return std::isfinite(scaled) ? std::clamp(scaled, 0.0, double(Graphics::kMaxPictureSide)) : rule.fallback * scale;
}

// Subdivision lines between two main lines (none unless given); every one is drawn, so the
// count stays bounded. A grid exposes them as id.x_subdiv_count and id.y_subdiv_count.
constexpr Tables::TAttribute<CGridGraphics> kSubdivAttributes[] = {
    {{"x_subdiv_count", ERead::kInt, 0},
     [](CGridGraphics& drawer, const SAttributeValue& value) {
         // Negative counts become 0, which means no subdivision lines, and larger counts stop at
         // the limit. The lambda sees only the value from the skin; changes through the exposed
         // parameter take the row's expose function.
         drawer.SetXSubdivCount(std::clamp(value.integer, 0, DataModel::kMaxExposedPositionsCount));
     },
     {.name = "x_subdiv_count",
      .type = Tables::EParamType::kInteger,
      .max = 2147483647.0,
      .rangeAttributes = true,
      .expose = &ExposePaintCountRow<CGridGraphics, &CGridGraphics::GetXSubdivCount, &CGridGraphics::SetXSubdivCount>}},
    {{"y_subdiv_count", ERead::kInt, 0},
     [](CGridGraphics& drawer, const SAttributeValue& value) {
         // Same bounds as for x, but read separately: giving only x_subdiv_count leaves this count
         // at 0.
         drawer.SetYSubdivCount(std::clamp(value.integer, 0, DataModel::kMaxExposedPositionsCount));
     },
     {.name = "y_subdiv_count",
      .type = Tables::EParamType::kInteger,
      .max = 2147483647.0,
      .rangeAttributes = true,
      .expose = &ExposePaintCountRow<CGridGraphics, &CGridGraphics::GetYSubdivCount, &CGridGraphics::SetYSubdivCount>}},
};

// The colours and width of the scales' lines; the colours' defaults come from the style or
// from one another, so they are read with their default at load time.
constexpr Tables::SAttributeRule kLineColor{"color", ERead::kColor};
// The default passed at the read differs by element: GRID gives the main line colour, CURVE_GRID
// the text colour.
constexpr Tables::SAttributeRule kOriginColor{"origin_color", ERead::kColor};
// Both grids pass the main line colour as the default, so subdivisions follow "color" until they
// are given their own.
constexpr Tables::SAttributeRule kSubdivColor{"subdiv_color", ERead::kColor};
constexpr Tables::SAttributeRule kLineWidth{"line_width", ERead::kDouble, 1.0};
// The origin and subdivision lines' widths default to the main line's (at load time).
constexpr Tables::SAttributeRule kOriginLineWidth{"origin_line_width", ERead::kDouble};
// The real default is put in by WithFallback in StartGrid. It must be the unscaled main width,
// because ScaledWidth applies the scale afterwards.
constexpr Tables::SAttributeRule kSubdivLineWidth{"subdiv_line_width", ERead::kDouble};
// A grid draws the lines of each axis it is given a param info for.
constexpr Tables::SAttributeRule kXParamInfoId{"x_param_info_id", ERead::kText};
// StartGrid reads these two rules only to learn whether the attribute is present. The connection
// itself looks the id up again through Rules::kParamInfoId with the "x_" or "y_" prefix.
constexpr Tables::SAttributeRule kYParamInfoId{"y_param_info_id", ERead::kText};
// A curve scale's label margin along its axis (a whole number, 0 when not given); unlike a
// RULER's, it does not default to "margin".
constexpr Tables::SAttributeRule kCurveScaleHMargin{"h_margin", ERead::kInt, 0};
// Read as a whole number and passed to the ruler without scaling, in contrast to RULER's margins.
constexpr Tables::SAttributeRule kCurveScaleVMargin{"v_margin", ERead::kInt, 0};

// Labels centred along the axis only when its alignment is exactly "center".
bool Centred(const IConstNamedAttributes& attributes, const Tables::SAttributeRule& align)
{
    // An absent attribute gives a null pointer, which must be tested before the std::string is
    // built, as building one from null is undefined. The comparison is exact, so "Center" does not
    // centre the labels.
    const char* text = Tables::ReadText(attributes, align);
    return text != nullptr && std::string(text) == "center";
}

// The prefix picks the attribute set: "x_" or "y_" for the two axes of a grid, and empty for RULER
// and COLOR_SCALE, which have one axis. The const interface makes the connection read-only.
void ConnectParamInfo(CSkinUIElementsHandler& handler, CParamViewerConfig& config,
                      const IConstNamedAttributes& attributes, const char* prefix)
{
    handler.ConnectByRef<CParamViewerConfig, DataModel::Objects::IConstParamInfo>(
        UIAttributeTables::Rules::kParamInfoId, config, attributes, prefix);
}

// The common hand-over of the widgets built here. Only RULER passes false for autoSize; the others
// pass true.
bool Attach(CSkinUIElementsHandler& handler, GUI::ILightWidget* widget, const IConstNamedAttributes& attributes,
            bool autoSize)
{
    widget->SetMouseSensitive(UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kMouseSensitiveWhenTrue));
    return AddLightWidget(handler, widget, attributes, SCellOptions{autoSize, true, true}, 1);
}

// The label settings the curve scales share: text format, colour, margin as read, centring
// and the current font.
bool ApplyCurveScaleAttributes(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CGUICurveRuler& ruler,
                               const IConstNamedAttributes& attributes, const SElementStyle& style,
                               const Tables::SAttributeRule& margin, const Tables::SAttributeRule& align)
{
    // The helper works on a ruler that its caller has just allocated, and the call to Attach at
    // its end is what places it. All paths must therefore reach that last line.
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      ruler.GetControl(), attributes, "");
    // CURVE_GRAPH and CURVE_GRID call this with the same empty prefix, so a scale given the same
    // view attributes as its graph gets the same axis settings and its labels match the curve.
    bool result = ApplyCurveViewAttributes(handler, ruler.GetControl(), attributes, "");
    auto& graphics = ruler.GetRulerGraphics();
    result = ApplyParamTextFormatAttributes(handler, graphics.GetLabelTextViewer().GetFormatter(), attributes) && result;
    // The "color" attribute means the label text here, though the same rule gives the line colour
    // in the grids. Without it the labels take the element's text colour.
    graphics.SetTextColor(Tables::ReadColor(attributes, kLineColor, ColorFromRef(style.textColor)));
    // The value goes in as read: a margin of 6 stays 6 at scale 2, where RULER would first pass it
    // through ScaleLength.
    graphics.SetMargin(Tables::ReadInt(attributes, margin));
    graphics.SetCentred(Centred(attributes, align));
    // The font pointer may be null, and then the ruler keeps the font it was created with.
    if (style.font.font != nullptr)
        graphics.SetFont(*style.font.font);
    ApplyGraphicsSize(graphics, attributes, style.layoutScale);
    return Attach(handler, &ruler, attributes, true) && result;
}

} // namespace

// Each axis of the grid is optional and independent: it is connected, configured and shown only
// when the skin names its parameter information.
bool StartGrid(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* grid = new DataModel::GUIWidgets::CGUIGrid();
    CGridGraphics& drawer = grid->GetGridGraphics();
    bool result = true;
    const bool hasX = Tables::ReadAttribute(attributes, kXParamInfoId).present;
    const bool hasY = Tables::ReadAttribute(attributes, kYParamInfoId).present;
    if (hasX)
    {
        ConnectParamInfo(handler, grid->GetXConfig(), attributes, "x_");
        result = ApplyParamControlSettings(handler, grid->GetXConfig(), attributes, "x_", 0) && result;
    }
    // Called with false as well as true, so the lines of an unconnected axis are switched off
    // whatever the drawer starts with.
    drawer.SetShowXLines(hasX);
    if (hasY)
    {
        ConnectParamInfo(handler, grid->GetYConfig(), attributes, "y_");
        result = ApplyParamControlSettings(handler, grid->GetYConfig(), attributes, "y_", 0) && result;
    }
    drawer.SetShowYLines(hasY);
    // A grid without any axis is not an error: the result stays true and the widget is still
    // placed, with both sets of lines switched off. Only a warning tells the skin's author.
    if (!hasX && !hasY)
    {
        // The parser may be null, in which case the warning uses the fixed name "GRID" instead of
        // the current element's name.
        const CSkinParser* parser = handler.GetParser();
        handler.GetModelFactory().LogWarning(std::string(parser != nullptr ? parser->GetCurrentElementName() : "GRID") +
                                             ", not connected to any parameter information (x or y)");
    }
    // The origin and subdivision lines take the main colour unless given theirs.
    const Core::CColor color = Tables::ReadColor(attributes, kLineColor, ColorFromRef(style.textColor));
    // Kept unscaled because it becomes the default of the origin and subdivision widths, which are
    // scaled on their own. With line_width 2 and scale 1.5 the main line is 3 wide and an origin
    // line without its own width is 2 * 1.5 = 3; a default already scaled would give 4.5.
    const double lineWidth = Tables::ReadAttribute(attributes, kLineWidth).real;
    drawer.SetColor(color);
    drawer.SetPenStyle(Tables::ReadDashStyle(attributes, Rules::kPenStyle));
    drawer.SetLineWidth(ScaledWidth(attributes, kLineWidth, style.scale));
    drawer.SetOriginColor(Tables::ReadColor(attributes, kOriginColor, color));
    drawer.SetOriginPenStyle(Tables::ReadDashStyle(attributes, Rules::kOriginPenStyle));
    drawer.SetOriginLineWidth(ScaledWidth(attributes, Tables::WithFallback(kOriginLineWidth, lineWidth), style.scale));
    drawer.SetSubdivColor(Tables::ReadColor(attributes, kSubdivColor, color));
    drawer.SetSubdivPenStyle(Tables::ReadDashStyle(attributes, Rules::kSubdivPenStyle));
    drawer.SetSubdivLineWidth(ScaledWidth(attributes, Tables::WithFallback(kSubdivLineWidth, lineWidth), style.scale));
    Tables::ApplyAttributes(kSubdivAttributes, attributes, drawer);
    ApplyGraphicsSize(drawer, attributes, style.layoutScale);
    // Runs once the drawer has been configured, as the exposed parameters take the drawer's
    // current extra pixels as their defaults.
    result = ExposeExtraPixels(handler, attributes, drawer) && result;
    result = Tables::ExposeAttributes(handler, kSubdivAttributes, attributes, drawer) && result;
    return Attach(handler, grid, attributes, true) && result;
}

// The axes come from the connected curve, so there is no choice of axes as in GRID: no show flags
// are set and no warning is needed. Nor does this handler set line widths, only colours, pen
// styles and subdivision counts.
bool StartCurveGrid(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* grid = new DataModel::GUIWidgets::CGUICurveGridViewer();
    handler.ConnectByRef<CCurveViewer, DataModel::IConstCaptureCurve>(UIAttributeTables::Rules::kCurveId,
                                                                      grid->GetControl(), attributes, "");
    bool result = ApplyCurveViewAttributes(handler, grid->GetControl(), attributes, "");
    CGridGraphics& drawer = grid->GetGridGraphics();
    const Core::CColor textColor = ColorFromRef(style.textColor);
    // Unlike the grid's, the origin line takes the text colour unless given its own.
    const Core::CColor color = Tables::ReadColor(attributes, kLineColor, textColor);
    // With only "color" given, the main and subdivision lines take it while the origin line keeps
    // the text colour. With no colour given at all, the three are alike.
    drawer.SetOriginColor(Tables::ReadColor(attributes, kOriginColor, textColor));
    drawer.SetOriginPenStyle(Tables::ReadDashStyle(attributes, Rules::kOriginPenStyle));
    drawer.SetColor(color);
    drawer.SetPenStyle(Tables::ReadDashStyle(attributes, Rules::kPenStyle));
    drawer.SetSubdivColor(Tables::ReadColor(attributes, kSubdivColor, color));
    drawer.SetSubdivPenStyle(Tables::ReadDashStyle(attributes, Rules::kSubdivPenStyle));
    // Applied but not exposed: the subdivision counts of a curve grid get no parameters, unlike
    // those of GRID.
    Tables::ApplyAttributes(kSubdivAttributes, attributes, drawer);
    ApplyGraphicsSize(drawer, attributes, style.layoutScale);
    result = ExposeExtraPixels(handler, attributes, drawer) && result;
    return Attach(handler, grid, attributes, true) && result;
}

// The order matters more here than in the other handlers. The text drawer's attributes come first,
// then the alignment defaults that adjust its format, then the font, then the height fitted to the
// text, and the exposure of the font comes last.
bool StartRuler(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* ruler = new DataModel::GUIWidgets::CGUIRuler();
    auto& graphics = ruler->GetRulerGraphics();
    ConnectParamInfo(handler, ruler->GetConfig(), attributes, "");
    bool result = ApplyParamControlAttributes(handler, ruler->GetConfig(), attributes, "", 0);
    ApplyParamTextFormatAttributes(handler, graphics.GetLabelTextViewer().GetFormatter(), attributes);
    // The labels' font is exposed once, over the ruler (which relays it and redraws); the
    // text drawer's own exposures would take the same names.
    CAttributeOverlay drawerAttributes(attributes);
    // The id is removed from the overlay only. The original attributes keep it, and the font
    // exposure at the end needs it.
    drawerAttributes.Remove("id");
    Graphics::CTextDrawer& labels = graphics.GetLabelDrawer();
    result = ApplyTextDrawerAttributes(handler, labels, drawerAttributes, style) && result;
    graphics.SetTextColor(Tables::ReadColor(attributes, kLineColor, ColorFromRef(style.textColor)));
    // The orientation decides four later choices: the default alignment, which margin counts,
    // which alignment centres the labels, and whether the height is fitted.
    const bool vertical = UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kVertical);
    graphics.SetOrientation(vertical ? 1 : 0);
    // Read back after ApplyTextDrawerAttributes and written again below, so that only one
    // alignment field changes and the rest of the format from the skin is kept.
    Graphics::TextFormat format = labels.GetTextFormat();
    // Only the alignment across the ruler gets a default: top for a horizontal ruler, right for a
    // vertical one. An alignment given in the skin wins, which is why presence is tested and not
    // the value.
    if (!vertical && !Tables::ReadAttribute(attributes, Rules::kTextVAlign).present)
        format.verticalAlignment = Graphics::TextFormat::kAlignTop;
    if (vertical && !Tables::ReadAttribute(attributes, Rules::kTextHAlign).present)
        format.horizontalAlignment = Graphics::TextFormat::kAlignRight;
    labels.SetTextFormat(format);
    const UIAttributeTables::SPairValue margins = UIAttributeTables::ReadPair(attributes, UIAttributeTables::Rules::kMargins);
    // The margin that counts is the one along the ruler. With a horizontal margin of 4 and a
    // vertical one of 10, a vertical ruler takes 10 and scales it.
    graphics.SetMargin(ScaleLength((vertical ? margins.vertical : margins.horizontal).integer, style.scale));
    // Centring looks at the alignment along the ruler, the opposite one to that defaulted above. A
    // horizontal ruler with neither attribute is thus top aligned and not centred.
    graphics.SetCentred(Centred(attributes, vertical ? Rules::kTextVAlign : Rules::kTextHAlign));
    if (style.font.font != nullptr)
        graphics.SetFont(*style.font.font);
    // The fit depends on the text, so it has to follow the format and the font. ApplyGraphicsSize
    // comes after it, so a size set there has the last word.
    if (!vertical)
        graphics.FitHeightToText();
    ApplyGraphicsSize(graphics, attributes, style.layoutScale);
    result = Attach(handler, ruler, attributes, false) && result;
    // The graphics object is part of the ruler, which has already been handed over by Attach, so
    // this step relies on the ruler still being alive. ExposeFont stands left of the && and runs
    // even if an earlier step failed.
    return ExposeFont(handler, style.scale, Tables::OpenElementExposure(handler, attributes).id, attributes, graphics) &&
           result;
}

// Shows the colours of one parameter's range. The result can be const, as a single step before
// Attach reports failure.
bool StartColorScale(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* scale = new DataModel::GUIWidgets::CGUIColorScaleViewer();
    ConnectParamInfo(handler, scale->GetConfig(), attributes, "");
    const bool result = ApplyParamControlAttributes(handler, scale->GetConfig(), attributes, "", 0);
    auto& graphics = scale->GetScaleGraphics();
    // The colour maps read this same table, so copying their colour attributes to the scale gives
    // both the same colour settings.
    UIAttributeTables::ApplyAttributes(
        UIAttributeTables::kColorRangeAttributes<std::remove_reference_t<decltype(graphics)>>, attributes, graphics);
    ApplyGraphicsSize(graphics, attributes, style.layoutScale);
    return Attach(handler, scale, attributes, true) && result;
}

// The new ruler is passed by reference, and the helper hands its address to Attach, so this
// function must not delete it. The labels run along x, hence the horizontal margin and alignment
// rules.
bool StartCurveXScale(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    return ApplyCurveScaleAttributes(handler, *new DataModel::GUIWidgets::CGUIXCurveRuler(), attributes, style,
                                     kCurveScaleHMargin, Rules::kTextHAlign);
}

// The counterpart for the y axis. The margin and alignment rules have to be switched together,
// since both describe the direction along the scale.
bool StartCurveYScale(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    return ApplyCurveScaleAttributes(handler, *new DataModel::GUIWidgets::CGUIYCurveRuler(), attributes, style,
                                     kCurveScaleVMargin, Rules::kTextVAlign);
}

// Ties the six element names to their handlers. CURVE_XSCALE and CURVE_YSCALE stay separate
// entries because the axis is chosen by the element's name and not by an attribute, as it is for
// RULER.
void RegisterScaleStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "GRID", &StartGrid);
    RegisterStartHandler(handler, "CURVE_GRID", &StartCurveGrid);
    RegisterStartHandler(handler, "RULER", &StartRuler);
    RegisterStartHandler(handler, "COLOR_SCALE", &StartColorScale);
    RegisterStartHandler(handler, "CURVE_XSCALE", &StartCurveXScale);
    RegisterStartHandler(handler, "CURVE_YSCALE", &StartCurveYScale);
}

} // namespace Velmo::AppEngine::SkinUI
