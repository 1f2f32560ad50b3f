/*
 * Builds displays that follow a param without changing it: one shows frames of a picture strip,
 * the other a track with a filled part and a thumb. Each start function opens the element, creates
 * the meter, queues the binding of its viewer, exposes the viewer's position through
 * ExposeMeterValue, loads the pictures, sizes the meter from them and passes it to AddLightWidget.
 * The binding takes effect when the link commands run, so the meter must still exist then. A step
 * that returns false lowers the final result without stopping the rest.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIMeters.h"

#include <algorithm>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIButtons.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/GUIImageParamLinearMeter.h"
#include "Velmo/GUIWidgets/GUIImageParamMeter.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamViewer;
namespace W = DataModel::GUIWidgets;

// A track margin in pixels, never negative nor beyond a picture.
int MarginOf(const IConstNamedAttributes& attributes, const UIAttributeTables::SAttributeRule& rule, double scale)
{
    return std::clamp(ScaleLength(UIAttributeTables::ReadInt(attributes, rule), scale), 0, Graphics::kMaxPictureSide);
}

// Only "mouse_sensitive" "true" lets a meter take the mouse.
void ApplyMeterMouse(GUI::ILightWidget& widget, const IConstNamedAttributes& attributes)
{
    // Without the flag nothing is called, so the widget keeps the setting it was created with.
    if (UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kMouseSensitiveWhenTrue))
        widget.SetMouseSensitive(true);
}

constexpr SCellOptions kMeterCell{false, true, true};

} // namespace

// Publishes the viewer's position as a real param between 0 and 1. The viewer's own attributes go
// first, and their result is kept aside so that the param is added even if they failed.
bool ExposeMeterValue(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseParamViewer& viewer,
                      const IConstNamedAttributes& attributes)
{
    const bool result = ApplyParamControlAttributes(handler, viewer, attributes, "", 0);
    // The default is the position at this moment, before the viewer is bound, since the link
    // command queued by the start function has not run yet.
    DerivedParams::SFixed value{.suffix = "value",
                                .type = DerivedParams::EParamType::kReal,
                                .min = 0,
                                .max = 1,
                                .defaultValue = viewer.GetPosition()};
    value.noAttributes = true;
    // The getter and the event belong together: one supplies the position, the other tells when to
    // read it again.
    return DerivedParams::AddConstParam(handler.GetModelFactory(), attributes, nullptr, value, viewer,
                                        &DataModel::Controls::CBaseParamViewer::GetPosition,
                                        viewer.GetPositionChangedEvent()) &&
           result;
}

// The style returned by BeginElement is not kept, as no length in this function is scaled.
bool StartImageParamMeter(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    BeginElement(handler, attributes, EElementKind::kWidget);
    auto* meter = new W::CGUIImageParamMeter();
    handler.ConnectByRef<CParamViewer, DataModel::IConstCaptureParam>(ModelAttributes::Rules::kParamId,
                                                                      meter->GetParamViewer(), attributes, "");
    W::CGUIImageParamMeterGraphics& graphics = meter->GetMeterGraphics();
    // Count and direction say how the strip is divided, so they are set before the pictures arrive
    // and before SizeToImages.
    graphics.SetFrameCount(FilmStripFrames(attributes));
    graphics.SetVerticalFrames(!UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kHorizontalStrip));
    bool result = ExposeMeterValue(handler, meter->GetParamViewer(), attributes);
    // The count of 2 limits loading to the normal (1) and disabled (0) pictures, so an
    // "image_hover" attribute is not read for a meter.
    LoadStateImageSet(handler, attributes, {"image"}, 2,
                      [&graphics](int state, Graphics::ISharedImageResource* picture,
                                  Graphics::ISharedImageResource* mouseMask) {
                          // The store owns both pointers, so without this the mask would leak.
                          // Deleting null does nothing when there was no mask.
                          delete mouseMask; // a meter's strip is hit as a whole
                          graphics.SetImage(state, picture);
                      });
    graphics.SizeToImages();
    ApplyMeterMouse(*meter, attributes);
    // The call stands first in the && so that the meter is placed even when an earlier step
    // failed.
    return AddLightWidget(handler, meter, attributes, kMeterCell, 1) && result;
}

bool StartImageParamLinearMeter(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* meter = new W::CGUIImageParamLinearMeter();
    handler.ConnectByRef<CParamViewer, DataModel::IConstCaptureParam>(ModelAttributes::Rules::kParamId,
                                                                      meter->GetParamViewer(), attributes, "");
    W::CGUIImageParamLinearMeterGraphics& graphics = meter->GetMeterGraphics();
    W::CMultiBitmapLinearDrawer& track = graphics.GetTrack();
    track.SetHorizontal(UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kHorizontal));
    bool result = ExposeMeterValue(handler, meter->GetParamViewer(), attributes);
    // The margins use the layout scale here, where the image slider uses style.scale.
    track.SetMarginBefore(MarginOf(attributes, UIAttributeTables::Rules::kMarginBefore, style.layoutScale));
    track.SetMarginAfter(MarginOf(attributes, UIAttributeTables::Rules::kMarginAfter, style.layoutScale));

    // Frames of the catalogs: 1 enabled, 0 disabled, as the state indices.
    auto into = [](Graphics::CImageCatalog& catalog) {
        // The inner lambda refers to the caller's catalog, not to the helper's parameter, so it
        // stays valid after the helper returns. The catalogs belong to the meter's graphics and
        // outlast each load.
        return [&catalog](int state, Graphics::ISharedImageResource* picture,
                          Graphics::ISharedImageResource* mouseMask) { catalog.SetImage(state, picture, mouseMask); };
    };
    LoadStateImageSet(handler, attributes, {"image"}, 2, into(track.GetUnfilledImages()));
    LoadStateImageSet(handler, attributes, {"image", "_selected"}, 2, into(track.GetFilledImages()));
    LoadStateImageSet(handler, attributes, {"thumb_image"}, 2, into(graphics.GetThumb().GetCatalog()));
    // Track and thumb take their sizes from the loaded pictures first, then the whole takes its
    // required size; the order has to hold.
    track.SizeToImages();
    graphics.GetThumb().FitSizeToImages();
    graphics.SetSize(graphics.GetRequiredSize());
    graphics.UpdateState();
    graphics.UpdatePosition();
    // Follows the natural size so that a size given in the attributes replaces it.
    ApplyGraphicsSize(graphics, attributes, style.layoutScale);
    ApplyMeterMouse(*meter, attributes);
    return AddLightWidget(handler, meter, attributes, kMeterCell, 1) && result;
}

void RegisterMeterStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "IMAGE_PARAM_METER", &StartImageParamMeter);
    RegisterStartHandler(handler, "IMAGE_PARAM_LINEAR_METER", &StartImageParamLinearMeter);
}

} // namespace Velmo::AppEngine::SkinUI
