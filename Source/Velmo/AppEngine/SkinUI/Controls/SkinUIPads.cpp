/*
 * Builds pad elements whose axes are separate param controls, each steered by the attributes under
 * its own prefix. A start handler begins the element, creates a widget with no params, connects
 * the axes the attributes name, then applies mappings, settings and size, and hands the widget to
 * AddLightWidget last. The three-axis pads share SetupThreeAxisPad and differ in whether absent
 * axes are disabled and enabled flags are read. Failures are gathered into the returned bool
 * without stopping the build, so a pad with a bad attribute is still added.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIPads.h"

#include <algorithm>
#include <string>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIButtons.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/GUIImageParamJoystick.h"
#include "Velmo/GUIWidgets/GUIParamMouseCoordinates.h"
#include "Velmo/GUIWidgets/ParamScratchPad.h"
#include "Velmo/GUIWidgets/XYZoomSelector.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
namespace W = DataModel::GUIWidgets;

// The control is a reference into the widget that owns it, so an SAxis is only good while that
// widget exists. The start handlers use it as a local for that reason.
struct SAxis
{
    const char* prefix;
    CParamControl& control;
};

// Tests only that the attribute is present under the prefix. Whether the param it names can be
// found is not checked here.
bool HasAxis(const IConstNamedAttributes& attributes, const char* prefix)
{
    return ModelAttributes::ReadAttribute(attributes, ModelAttributes::Rules::kParamId, prefix).present;
}

// Expects an axis for which HasAxis is true. It returns nothing, so the outcome of the connection
// does not enter the start handler's result.
void ConnectAxis(CSkinUIElementsHandler& handler, const SAxis& axis, const IConstNamedAttributes& attributes)
{
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId, axis.control,
                                                                  attributes, axis.prefix);
}

// The warning of an element that names none of its axis params: it is still built.
void WarnUnconnected(CSkinUIElementsHandler& handler, const char* axes)
{
    // Both a missing parser and a missing element name end as an empty tag, because building a
    // std::string from a null pointer is undefined. The message then starts at the comma.
    CSkinParser* parser = handler.GetParser();
    const char* tag = parser != nullptr ? parser->GetCurrentElementName() : nullptr;
    handler.GetModelFactory().LogWarning(std::string(tag != nullptr ? tag : "") +
                                         ", not connected to any parameter (" + axes + ")");
}

// Position mapping, fine ratio and value exposures of each axis under its prefix.
bool SetupAxes(CSkinUIElementsHandler& handler, std::initializer_list<SAxis> axes,
               const IConstNamedAttributes& attributes)
{
    bool result = true;
    // The call stands left of `&&`, so the remaining axes are still set up after one has failed.
    // Axes without a param pass through here too, and get their mapping and exposures like the
    // others.
    for (const SAxis& axis : axes)
        result = ApplyDraggableParamControlAttributes(handler, axis.control, attributes, axis.prefix) && result;
    return result;
}

// What the three-axis pads share before their own settings: the axis bindings (absent axes
// disabled when `disableAbsent`, present ones reading their enabled flag when `enabledFlags`),
// the has-z flags, the mouse settings, the default keys, the warning and the axis mappings.
template <class TPad>
bool SetupThreeAxisPad(CSkinUIElementsHandler& handler, TPad& pad, const IConstNamedAttributes& attributes,
                       bool disableAbsent, bool enabledFlags)
{
    // The order x, y, z matters only to the indexed list at the end of this function, but the
    // prefixes must stay with their controls.
    const SAxis axes[] = {{"x_", pad.GetXControl()}, {"y_", pad.GetYControl()}, {"z_", pad.GetZControl()}};
    bool result = true;
    bool any = false;
    for (const SAxis& axis : axes)
    {
        // With only an x_ param named and `disableAbsent` set, x is connected while y and z are
        // disabled, and `any` becomes true, so no warning follows. Without `disableAbsent` the
        // absent axes keep the state the pad gave them.
        if (HasAxis(attributes, axis.prefix))
        {
            any = true;
            ConnectAxis(handler, axis, attributes);
            if (enabledFlags)
                result = handler.GetModelFactory().ProcessEnabledAttribute(axis.control, attributes, axis.prefix) &&
                         result;
        }
        else if (disableAbsent)
            axis.control.Enable(false);
    }
    // Mouse and keyboard each hold their own has-z flag, so both must be cleared together. This
    // happens whatever `disableAbsent` says; when z is named, the flags keep the pad's own values.
    if (!HasAxis(attributes, "z_"))
    {
        pad.GetMouseControl().hasZ = false;
        pad.GetKeyboardControl().hasZ = false;
    }
    W::CScratchPadMouseControl& mouse = pad.GetMouseControl();
    // No prefix is passed, so one set of mouse attributes serves the whole pad rather than one
    // axis.
    UIAttributeTables::ApplyAttributes(UIAttributeTables::kControlMouseAttributes<W::CScratchPadMouseControl>,
                                       attributes, mouse);
    // The prefix keeps the keyboard's flag apart from those of the axes, so the keys can be
    // switched without touching an axis. The call comes first in the expression so that an earlier
    // failure does not skip it.
    result = handler.GetModelFactory().ProcessEnabledAttribute(pad.GetKeyboardControl(), attributes, "default_keys_") &&
             result;
    // Only a warning: `result` stays as it is, and the pad goes on to be built.
    if (!any)
        WarnUnconnected(handler, "x, y or z");
    // The array is spelled out again because SetupAxes takes an initializer_list, to which an
    // array does not convert.
    return SetupAxes(handler, {axes[0], axes[1], axes[2]}, attributes) && result;
}

// Gives null when the factory has no skin model, and the pad's constructor then receives that
// null.
System::ITimerProvider* PadTimerProvider(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    return model != nullptr ? model->GetTimerProvider() : nullptr;
}

// A length inside the pad's pictures, never negative nor beyond a picture.
int PictureLength(int value, double scale)
{
    // The clamp follows the scaling, so the limits hold for the final length: a scaled -4 becomes
    // 0, and anything above kMaxPictureSide becomes kMaxPictureSide.
    return std::clamp(ScaleLength(value, scale), 0, Graphics::kMaxPictureSide);
}

// Shared by the five start handlers, so a change here affects how every pad in this group is
// placed.
constexpr SCellOptions kPadCell{true, true, true};

} // namespace

bool StartXYParamPad(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    // The two nulls are the axis params, which ConnectAxis supplies later. No step below returns
    // early, so the widget reaches AddLightWidget even when a mapping fails.
    auto* pad = new W::CGUIParamMouseCoordinates(nullptr, nullptr);
    const SAxis axes[] = {{"x_", pad->GetXControl()}, {"y_", pad->GetYControl()}};
    bool any = false;
    // Unlike the three-axis pads that ask for it, this one does not disable an axis without a
    // param and reads no enabled flags.
    for (const SAxis& axis : axes)
        if (HasAxis(attributes, axis.prefix))
        {
            any = true;
            ConnectAxis(handler, axis, attributes);
        }
    if (!any)
        WarnUnconnected(handler, "x or y");
    bool result = SetupAxes(handler, {axes[0], axes[1]}, attributes);
    ApplyGraphicsSize(*pad->GetGraphics(), attributes, style.layoutScale);
    // AddLightWidget is evaluated first; with the operands swapped, a failed mapping would leave
    // the new widget out of the layout.
    return AddLightWidget(handler, pad, attributes, kPadCell, 1) && result;
}

bool StartXYZParamClickPad(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* pad = new W::CGUIInvisibleParamPad(nullptr, nullptr, nullptr, PadTimerProvider(handler));
    // Absent axes are disabled here, and connected ones may be switched by their own enabled
    // attribute.
    bool result = SetupThreeAxisPad(handler, *pad, attributes, true, true);
    ApplyGraphicsSize(*pad->GetGraphics(), attributes, style.layoutScale);
    result = ExposePushedState(handler, pad->GetWidgetState(), attributes) && result;
    return AddLightWidget(handler, pad, attributes, kPadCell, 1) && result;
}

bool StartXYZParamScratchPad(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* pad = new W::CParamScratchPad(nullptr, nullptr, nullptr, PadTimerProvider(handler));
    // Both options are off: an absent axis is not disabled, and the axes' enabled attributes are
    // not read.
    bool result = SetupThreeAxisPad(handler, *pad, attributes, false, false);
    using Pad = W::CParamScratchPad;
    // Pointers to the getters and setters let one loop treat the three ranges alike, and the same
    // pointers serve the exposed params below.
    const struct
    {
        const char* prefix;
        int (Pad::*get)() const;
        void (Pad::*set)(int);
    } ranges[] = {{"x_", &Pad::GetPixelRangeX, &Pad::SetPixelRangeX},
                  {"y_", &Pad::GetPixelRangeY, &Pad::SetPixelRangeY},
                  {"z_", &Pad::GetPixelRangeZ, &Pad::SetPixelRangeZ}};
    const bool hasId = static_cast<bool>(UIAttributeTables::OpenElementExposure(handler, attributes));
    for (const auto& range : ranges)
    {
        // -1 means no range was given, and the pad then keeps its own. If the reads give 200, -1
        // and -1, only SetPixelRangeX is called.
        const int pixels =
            UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kPixelRange, range.prefix).integer;
        if (pixels != -1)
            (pad->*range.set)(ScaleLength(pixels, style.scale));
        // Placed after the setter, so an element without an id still gets its ranges and only the
        // exposure is skipped.
        if (!hasId)
            continue;
        // The default is read back from the pad, so it is the range now in effect, after scaling
        // or from the pad itself. The maximum is the largest 32-bit int, since the setter takes an
        // int.
        DerivedParams::SFixed fixed{.suffix = "pixel_range",
                                    .type = DerivedParams::EParamType::kInteger,
                                    .min = 0,
                                    .max = 2147483647.0,
                                    .defaultValue = static_cast<double>((pad->*range.get)()),
                                    .rangeAttributes = true};
        result = DerivedParams::AddParam(handler.GetModelFactory(), attributes, range.prefix, fixed, *pad, range.get,
                                         range.set, nullptr) &&
                 result;
    }
    result = ExposePushedState(handler, pad->GetWidgetState(), attributes) && result;
    ApplyGraphicsSize(*pad->GetGraphics(), attributes, style.layoutScale);
    return AddLightWidget(handler, pad, attributes, kPadCell, 1) && result;
}

bool StartXYZImageParamJoystick(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* joystick = new W::CGUIImageParamJoystick(nullptr, nullptr, nullptr, PadTimerProvider(handler));
    bool result = SetupThreeAxisPad(handler, *joystick, attributes, true, true);
    W::CImageJoystickGraphics& graphics = joystick->GetJoystickGraphics();
    LoadStateImageSet(handler, attributes, {"thumb_image"}, 5,
                      [&graphics](int state, Graphics::ISharedImageResource* picture,
                                  Graphics::ISharedImageResource* mouseMask) {
                          // The callback is handed the mask and has to dispose of it here;
                          // deleting a null mask does nothing.
                          delete mouseMask; // the thumb is hit by its picture
                          graphics.SetThumbImage(state, picture, 1);
                      });
    const UIAttributeTables::SPairValue margins = UIAttributeTables::ReadPair(attributes, UIAttributeTables::Rules::kMargins);
    graphics.SetHorizontalMargin(PictureLength(margins.horizontal.integer, style.layoutScale));
    graphics.SetVerticalMargin(PictureLength(margins.vertical.integer, style.layoutScale));
    // The thumb's size is taken as written (-1: the picture's own).
    static constexpr UIAttributeTables::SAttributeRule kThumbWidth{"thumb_width", UIAttributeTables::ERead::kInt, -1};
    static constexpr UIAttributeTables::SAttributeRule kThumbHeight{"thumb_height", UIAttributeTables::ERead::kInt, -1};
    // The lower bound is -1 rather than 0 so that the marker for the picture's own size survives:
    // -7 becomes -1, while 0 stays 0.
    auto thumbSide = [&attributes](const UIAttributeTables::SAttributeRule& rule) {
        return std::clamp(UIAttributeTables::ReadInt(attributes, rule), -1, Graphics::kMaxPictureSide);
    };
    graphics.SetThumbSize(thumbSide(kThumbWidth), thumbSide(kThumbHeight));
    ApplyGraphicsSize(graphics, attributes, style.layoutScale);
    result = ExposePushedState(handler, joystick->GetWidgetState(), attributes) && result;
    return AddLightWidget(handler, joystick, attributes, kPadCell, 1) && result;
}

bool StartXYZoomSelectPad(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* selector = new W::CGUIXYZoomSelector();
    // Prefixes that begin alike do not collide, because the attribute name follows the whole
    // prefix: "x_zoom" is the view zoom of the x_ control, while the x_zoom_ control reads its own
    // from "x_zoom_zoom".
    const SAxis axes[] = {{"x_", selector->GetXControl()},           {"y_", selector->GetYControl()},
                          {"x_zoom_", selector->GetXZoomControl()},   {"y_zoom_", selector->GetYZoomControl()},
                          {"x_offset_", selector->GetXOffsetControl()}, {"y_offset_", selector->GetYOffsetControl()}};
    // An axis left unnamed is neither disabled nor reported, so a selector with no params at all
    // is built without a warning.
    for (const SAxis& axis : axes)
        if (HasAxis(attributes, axis.prefix))
            ConnectAxis(handler, axis, attributes);
    // The selection rectangle: white unless given a colour.
    static constexpr UIAttributeTables::SAttributeRule kSelectionColor{"color", UIAttributeTables::ERead::kColor, 0xFFFFFF};
    selector->GetSelectorGraphics().GetRectangleDrawer().SetColor(
        UIAttributeTables::ReadAttribute(attributes, kSelectionColor).color);
    selector->GetMouseControl().SetResetModifierKey(
        UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kResetModifierKey) ? 3 : 0);
    // The six are set up whether connected or not, so the exposures of an unconnected axis are
    // offered as well.
    bool result = SetupAxes(handler, {axes[0], axes[1], axes[2], axes[3], axes[4], axes[5]}, attributes);
    ApplyGraphicsSize(*selector->GetGraphics(), attributes, style.layoutScale);
    return AddLightWidget(handler, selector, attributes, kPadCell, 1) && result;
}

void RegisterPadStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "XY_PARAM_PAD", &StartXYParamPad);
    RegisterStartHandler(handler, "XYZ_PARAM_CLICK_PAD", &StartXYZParamClickPad);
    RegisterStartHandler(handler, "XYZ_PARAM_SCRATCH_PAD", &StartXYZParamScratchPad);
    RegisterStartHandler(handler, "XYZ_IMAGE_PARAM_JOYSTICK", &StartXYZImageParamJoystick);
    RegisterStartHandler(handler, "XY_ZOOM_SELECT_PAD", &StartXYZoomSelectPad);
}

} // namespace Velmo::AppEngine::SkinUI
