/*
 * Turns the attributes of a knob or slider element into a live widget. A start function opens the
 * element with BeginElement, creates the widget, queues the binding of its param control by id,
 * applies the attributes, settles the size and hands the widget to AddLightWidget. The binding
 * itself happens later, when the model factory runs its link commands, so the steps here work on a
 * control that is not bound yet. The invisible elements share SetupControl, while the image ones
 * run their own sequence and take their size from the pictures they load. A step that returns
 * false lowers the final result but does not stop the steps after it.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIKnobs.h"

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamLinearSlider.h"
#include "Velmo/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/ImageCatalog.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedImageResource.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
using DataModel::GUIWidgets::CParamKnobMouseControl;
namespace Tables = UIAttributeTables;
namespace Rules = UIAttributeTables::Rules;

// "fine_edit_dialog_enabled" false turns the dialog off for the mouse and, when given, the keys.
void ApplyFineEditAttribute(CParamKnobMouseControl& mouse, DataModel::GUIWidgets::CParamKnobKeyboardControl* keys,
                            const IConstNamedAttributes& attributes)
{
    // A true flag changes nothing rather than switching the dialog on, so a control whose
    // fineEditEnabled is already false stays that way.
    if (Tables::ReadFlag(attributes, Rules::kFineEditDialog))
        return;
    mouse.fineEditEnabled = false;
    if (keys != nullptr)
        keys->fineEditEnabled = false;
}

// A given "pixel_range" sets the control's drag range.
template <class TWidget>
void ApplyPixelRange(TWidget& widget, const IConstNamedAttributes& attributes, double scale)
{
    // -1 stands for no range given and keeps the one the widget already has. Other values, 0
    // included, are scaled and passed on. The last range set wins, so where sizing also sets a
    // range this has to run after it.
    const int pixelRange = Tables::ReadInt(attributes, Rules::kPixelRange);
    if (pixelRange != -1)
        widget.SetPixelRange(ScaleLength(pixelRange, scale));
}

// The provider comes from the skin model; without a model the widget's constructor receives null.
System::ITimerProvider* TimerProvider(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    return model != nullptr ? model->GetTimerProvider() : nullptr;
}

// The settings shared by the controls of both elements, in the order they are applied:
// param binding, fine ratio and value exposures, default keys, pixel range, mouse settings,
// drag orientation.
template <class TWidget>
bool SetupControl(CSkinUIElementsHandler& handler, TWidget& widget, const IConstNamedAttributes& attributes,
                  double scale)
{
    // Queues the binding instead of making it: the link command keeps a reference to this control,
    // so the widget must still exist when the commands run. An element without the param id
    // attribute stays unbound, and that does not affect the result.
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  widget.GetParamControl(), attributes, "");
    bool result = ApplyDraggableParamControlAttributes(handler, widget.GetParamControl(), attributes, "");
    // The call stands to the left of && so that the keys are set up even when the exposures
    // failed; the other way round, a false result would skip it.
    result = handler.GetModelFactory().ProcessEnabledAttribute(widget.GetKeyboardControl(), attributes,
                                                               "default_keys_") &&
             result;
    ApplyPixelRange(widget, attributes, scale);
    // Passing the keyboard control lets a single false "fine_edit_dialog_enabled" turn the dialog
    // off for both inputs.
    ApplyMouseControlAttributes(widget.GetMouseControl(), &widget.GetKeyboardControl(), attributes);
    widget.GetMouseControl().SetHorizontal(Tables::ReadFlag(attributes, Rules::kHorizontal));
    return result;
}

// The states of a state image set with the suffix of each, in the order they are read.
struct SStateImage
{
    // Index under which the widget or catalog stores the picture. It is not the reading order: the
    // hover entry is read third and stored as 3, the focus entry fourth and stored as 2.
    int state;
    const char* suffix; // null for the normal image
};
constexpr SStateImage kKnobStates[] = {
    {1, nullptr}, {0, "_disabled"}, {3, "_hover"}, {2, "_focus"}, {4, "_pushed"}};
// Sliders read no pushed image.
constexpr SStateImage kSliderStates[] = {{1, nullptr}, {0, "_disabled"}, {3, "_hover"}, {2, "_focus"}};

// Loads the images of a state set named by `base` (and `extra`, such as "_selected"); `store`
// takes each picture found with its mouse mask, and a state whose image is not found stays
// unset.
template <std::size_t N, class Store>
void LoadStateImages(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, const char* base,
                     const char* extra, const SStateImage (&states)[N], Store store)
{
    for (const SStateImage& entry : states)
    {
        // Built afresh for each state so that no suffix carries over. With base "image", extra
        // "_selected" and the hover entry the parts are "image", "_selected", "_hover", and the
        // picture goes to the store as state 3.
        std::vector<const char*> parts{base};
        if (extra != nullptr)
            parts.push_back(extra);
        if (entry.suffix != nullptr)
            parts.push_back(entry.suffix);
        // Both pointers are local to one pass, so a mask that came without a picture is freed at
        // the end of it and nothing is left over for the next state.
        std::unique_ptr<Graphics::ISharedImageResource> image, mouseMask;
        LoadImageAttribute(handler, attributes, parts, image, mouseMask);
        if (image != nullptr)
            store(entry.state, std::move(image), std::move(mouseMask));
    }
}

// The same into a catalog, which owns what it holds.
template <std::size_t N>
void LoadCatalogImages(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes, const char* base,
                       const char* extra, const SStateImage (&states)[N], Graphics::CImageCatalog& catalog)
{
    // The lambda holds the catalog by reference, which is enough because the store is called only
    // while LoadStateImages runs.
    LoadStateImages(handler, attributes, base, extra, states,
                    [&catalog](int state, std::unique_ptr<Graphics::ISharedImageResource> image,
                               std::unique_ptr<Graphics::ISharedImageResource> mouseMask) {
                        // release() hands over the raw pointers, so the locals no longer delete
                        // what the catalog now holds. A missing mask arrives as null.
                        catalog.SetImage(state, image.release(), mouseMask.release());
                    });
}

// Gives the handler back the element scale it had when the element began.
struct SScaleRestore
{
    // Reads the factor at construction, so an instance has to be declared before BeginElement;
    // declared after it, it would save the element's own scale and restore that.
    explicit SScaleRestore(CSkinUIElementsHandler& handler) : handler(handler), factor(handler.GetElementScaleFactor())
    {
    }
    // Runs after the returned expression has been evaluated, so AddLightWidget still works at the
    // element's scale.
    ~SScaleRestore() { handler.SetPixelScaleFactor(factor); }
    CSkinUIElementsHandler& handler;
    double factor;
};

// A pixel length of the slider's geometry within a picture's side (the thumb's course is
// computed from sums of them).
int TrackLength(const IConstNamedAttributes& attributes, const Tables::SAttributeRule& rule, double scale)
{
    // The limits apply to the scaled value: a scaled length of -5 becomes 0, an oversized one
    // becomes kMaxPictureSide.
    return std::clamp(ScaleLength(Tables::ReadInt(attributes, rule), scale), 0, Graphics::kMaxPictureSide);
}

// A centre of the element, or -1 (the middle of the image) when not given.
// A slider's anchors in pixels before scaling (-1: none).
constexpr Tables::SAttributeRule kTrackHCenter{"h_center", Tables::ERead::kInt, -1};
constexpr Tables::SAttributeRule kTrackVCenter{"v_center", Tables::ERead::kInt, -1};
constexpr Tables::SAttributeRule kThumbHCenter{"thumb_h_center", Tables::ERead::kInt, -1};
constexpr Tables::SAttributeRule kThumbVCenter{"thumb_v_center", Tables::ERead::kInt, -1};

// Keeps -1 away from the scaling and the clamp, which would turn it into 0 and lose the meaning
// "middle". Other values that are negative after scaling, such as -5, do end up as 0.
int CentreAttribute(const IConstNamedAttributes& attributes, const Tables::SAttributeRule& rule, double scale)
{
    const int value = Tables::ReadInt(attributes, rule);
    return value == -1 ? -1 : std::clamp(ScaleLength(value, scale), 0, Graphics::kMaxPictureSide);
}

} // namespace

// The fine edit flag is handled apart from the table because it may also reach the keyboard
// control, while the table is applied to the mouse control alone. A caller that has already dealt
// with the keys passes null.
void ApplyMouseControlAttributes(DataModel::GUIWidgets::CParamKnobMouseControl& mouse,
                                 DataModel::GUIWidgets::CParamKnobKeyboardControl* keys,
                                 const IConstNamedAttributes& attributes)
{
    ApplyFineEditAttribute(mouse, keys, attributes);
    Tables::ApplyAttributes(Tables::kControlMouseAttributes<CParamKnobMouseControl>, attributes, mouse);
}

// There is no picture to take a size from, so the size comes from the attributes at the layout
// scale, while the pixel range inside SetupControl uses style.scale. The two factors are separate
// fields and must not be swapped.
bool StartInvisibleParamKnob(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    // No step below returns early, so the widget made here reaches AddLightWidget even after a
    // failure. An early return added in between would drop the pointer.
    auto* knob = new DataModel::GUIWidgets::CGUIInvisibleParamKnob(nullptr, TimerProvider(handler));
    bool result = SetupControl(handler, *knob, attributes, style.scale);
    ApplyGraphicsSize(*knob->GetGraphics(), attributes, style.layoutScale);
    result = ExposePushedState(handler, knob->GetWidgetState(), attributes) && result;
    knob->SetMouseSensitive(Tables::ReadFlag(attributes, Rules::kMouseSensitive));
    // Placement is evaluated first, so the widget is added whatever the earlier steps gave.
    return AddLightWidget(handler, knob, attributes, SCellOptions{true, true, true}, 1) && result;
}

bool StartInvisibleParamSlider(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* slider = new DataModel::GUIWidgets::CGUIInvisibleParamLinearSlider(nullptr, TimerProvider(handler));
    // SetupControl already applies "pixel_range", but the sizing that follows replaces it, hence
    // the second call below.
    bool result = SetupControl(handler, *slider, attributes, style.scale);
    ApplyGraphicsSize(*slider->GetGraphics(), attributes, style.layoutScale);
    // The size just set gave the drag range; a given "pixel_range" wins over it.
    ApplyPixelRange(*slider, attributes, style.scale);
    result = ExposePushedState(handler, slider->GetPushableState(), attributes) && result;
    slider->SetMouseSensitive(Tables::ReadFlag(attributes, Rules::kMouseSensitive));
    return AddLightWidget(handler, slider, attributes, SCellOptions{true, true, true}, 1) && result;
}

// Does not go through SetupControl: the orientation is set on the knob itself, and the frame count
// goes in before the exposures. An "images_count" of 0 or less becomes 1, and the upper limit is
// the one the image slider uses for its positions.
bool StartImageParamKnob(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // As IMAGE: the element's scaling is the pixel scale its pictures load at, and its cell
    // takes the knob's size back in skin units. The siblings keep the scale they had.
    const SScaleRestore restore(handler);
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kLayout);
    auto* knob = new DataModel::GUIWidgets::CGUIImageParamKnob(nullptr, TimerProvider(handler));
    // Covers the mouse and the keys together; ApplyMouseControlAttributes further down gets null
    // for the keys and so repeats the mouse part alone.
    ApplyFineEditAttribute(knob->GetMouseControl(), &knob->GetKeyboardControl(), attributes);
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  knob->GetParamControl(), attributes, "");
    // Every frame is a position of the param: a hostile count must not make the strip endless.
    knob->GetKnobGraphics().SetFramesCount(
        std::clamp(Tables::ReadInt(attributes, Rules::kImagesCount), 1, DataModel::kMaxExposedPositionsCount));
    bool result = ApplyDraggableParamControlAttributes(handler, knob->GetParamControl(), attributes, "");
    result = handler.GetModelFactory().ProcessEnabledAttribute(knob->GetKeyboardControl(), attributes,
                                                               "default_keys_") &&
             result;
    ApplyPixelRange(*knob, attributes, style.scale);
    ApplyMouseControlAttributes(knob->GetMouseControl(), nullptr, attributes);
    knob->SetHorizontal(Tables::ReadFlag(attributes, Rules::kHorizontal));
    // The flag becomes an orientation number: 0 for a horizontal strip, 1 otherwise.
    knob->GetKnobGraphics().SetStripOrientation(Tables::ReadFlag(attributes, Rules::kHorizontalStrip) ? 0 : 1);
    // Reads all five states, pushed included, unlike the slider. The frame count and strip
    // orientation are already set when the first picture arrives.
    LoadStateImages(handler, attributes, "image", nullptr, kKnobStates,
                    [knob](int state, std::unique_ptr<Graphics::ISharedImageResource> image,
                           std::unique_ptr<Graphics::ISharedImageResource> mouseMask) {
                        knob->GetKnobGraphics().SetImage(state, image.release(), 1, mouseMask.release());
                    });
    // Must follow the loading, since the size is taken from the pictures; no size attributes are
    // applied to the graphics here.
    knob->GetKnobGraphics().SizeToImages();
    result = ExposePushedState(handler, knob->GetWidgetState(), attributes) && result;
    knob->SetMouseSensitive(Tables::ReadFlag(attributes, Rules::kMouseSensitive));
    return AddLightWidget(handler, knob, attributes, SCellOptions{false, true, true}, 1) && result;
}

// Works in three stages: control settings, then margins, anchors and pictures, then sizing. The
// last stage relies on what the earlier ones stored, so a picture loaded after it would not count
// towards the size.
bool StartImageParamSlider(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SScaleRestore restore(handler);
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kLayout);
    auto* slider = new DataModel::GUIWidgets::CSkinLinearParamSlider(nullptr, TimerProvider(handler));
    auto& mouse = slider->GetMouseControl();
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  slider->GetParamControl(), attributes, "");
    // The lower limit is -1, not 0, so -1 passes through unchanged and -7 becomes -1.
    slider->GetParamControl().SetPositionsCount(
        std::clamp(Tables::ReadInt(attributes, Rules::kPositionsCount), -1, DataModel::kMaxExposedPositionsCount));
    slider->SetHorizontal(Tables::ReadFlag(attributes, Rules::kHorizontal));
    ApplyMouseControlAttributes(mouse, &slider->GetKeyboardControl(), attributes);
    bool result = handler.GetModelFactory().ProcessEnabledAttribute(slider->GetKeyboardControl(), attributes,
                                                                    "default_keys_");
    result = ApplyDraggableParamControlAttributes(handler, slider->GetParamControl(), attributes, "") && result;

    auto& graphics = slider->GetSliderGraphics();
    auto& track = graphics.GetTrack();
    track.SetMarginBefore(TrackLength(attributes, Rules::kMarginBefore, style.scale));
    track.SetMarginAfter(TrackLength(attributes, Rules::kMarginAfter, style.scale));
    // The coordinates are read separately, so one may be given while the other stays -1: with
    // "h_center" alone, the vertical anchor keeps the middle.
    graphics.SetTrackAnchor(Core::C2DPoint(CentreAttribute(attributes, kTrackHCenter, style.scale),
                                           CentreAttribute(attributes, kTrackVCenter, style.scale)));
    graphics.SetThumbAnchor(Core::C2DPoint(CentreAttribute(attributes, kThumbHCenter, style.scale),
                                           CentreAttribute(attributes, kThumbVCenter, style.scale)));
    LoadCatalogImages(handler, attributes, "image", nullptr, kSliderStates, track.GetUnfilledImages());
    // The filled part shares the base "image" and differs by "_selected", so its disabled picture
    // is named by "image", "_selected", "_disabled". One that is missing leaves that state unset
    // in this catalog without touching the unfilled one.
    LoadCatalogImages(handler, attributes, "image", "_selected", kSliderStates, track.GetFilledImages());
    LoadCatalogImages(handler, attributes, "thumb_image", nullptr, kSliderStates, graphics.GetThumb().GetCatalog());
    track.SizeToImages();
    graphics.GetThumb().FitSizeToImages();
    const Core::C2DSize natural = graphics.GetRequiredSize();
    // Each side is capped on its own: a natural size of kMaxPictureSide + 10 by 40 becomes
    // kMaxPictureSide by 40.
    graphics.SetSize(Core::C2DSize(std::min(natural.width, Graphics::kMaxPictureSide),
                                   std::min(natural.height, Graphics::kMaxPictureSide)));
    // Comes after the natural size so that size attributes have the last word. Unlike the
    // invisible elements, it uses style.scale here.
    ApplyGraphicsSize(graphics, attributes, style.scale);
    // State and position are refreshed after the last size change, so they are worked out with the
    // final geometry.
    graphics.UpdateState();
    graphics.UpdatePosition();
    // The track's size gave the drag range; a given "pixel_range" wins over it.
    ApplyPixelRange(*slider, attributes, style.scale);
    result = ExposePushedState(handler, slider->GetPushableState(), attributes) && result;
    slider->SetMouseSensitive(Tables::ReadFlag(attributes, Rules::kMouseSensitive));
    return AddLightWidget(handler, slider, attributes, SCellOptions{false, true, true}, 1) && result;
}

// The names are what skins write, so changing one breaks the skins that use it. The four functions
// have the same signature, so a swapped pair would still compile.
void RegisterKnobStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "IMAGE_PARAM_KNOB", &StartImageParamKnob);
    RegisterStartHandler(handler, "IMAGE_PARAM_SLIDER", &StartImageParamSlider);
    RegisterStartHandler(handler, "INVISIBLE_PARAM_KNOB", &StartInvisibleParamKnob);
    RegisterStartHandler(handler, "INVISIBLE_PARAM_SLIDER", &StartInvisibleParamSlider);
}

} // namespace Velmo::AppEngine::SkinUI
