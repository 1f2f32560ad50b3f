/*
 * Turns a param's position and the widget's enabled state into one frame of one strip. Viewer and
 * state changes both run Update, which picks the frame and the strip together. The film strip does
 * the drawing, and its redraw requests are passed on as this graphics' own.
 */
#include "Velmo/GUIWidgets/GUIImageParamMeter.h"

#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamMeterGraphics::CGUIImageParamMeterGraphics(Controls::CBaseParamViewer* viewer,
                                                         CInactiveWidgetState* state)
    : viewer(viewer), state(state)
{
    filmStrip.GetCatalog().SetCount(2);
    filmStrip.SetFrameCount(frameCount);
    if (viewer)
        viewer->GetPositionChangedEvent()->AddListener(updateCommand);
    if (state)
        state->GetValueChangedEvent().AddListener(updateCommand);
    filmStrip.GetRedrawEvent().AddListener(redrawForwarder);
    Update();
}

CGUIImageParamMeterGraphics::~CGUIImageParamMeterGraphics()
{
    if (viewer)
        viewer->GetPositionChangedEvent()->RemoveListener(updateCommand);
    if (state)
        state->GetValueChangedEvent().RemoveListener(updateCommand);
    filmStrip.GetRedrawEvent().RemoveListener(redrawForwarder);
}

void CGUIImageParamMeterGraphics::SetFrameCount(int count)
{
    if (count < 1)
        count = 1;
    // Stored before the viewer gets its new count, so an Update raised by that change already uses
    // it.
    frameCount = count;
    filmStrip.SetFrameCount(count);
    if (filmStrip.GetCatalog().GetCount() < 2)
        filmStrip.GetCatalog().SetCount(2);
    if (viewer)
        viewer->SetPositionsCount(count);
    Update();
}

void CGUIImageParamMeterGraphics::SetImage(int strip, Graphics::ISharedImageResource* image)
{
    filmStrip.GetCatalog().SetImage(strip, image, nullptr);
    Update();
    filmStrip.Invalidate();
}

void CGUIImageParamMeterGraphics::SizeToImages()
{
    filmStrip.UpdateSize();
    // The base version is enough, since the strip has just sized itself.
    C2DGraphicsBase::SetSize(filmStrip.GetSize());
}

void CGUIImageParamMeterGraphics::SetSize(const Core::C2DSize& size)
{
    C2DGraphicsBase::SetSize(size);
    filmStrip.SetSize(size);
}

void CGUIImageParamMeterGraphics::Update()
{
    const double position = viewer ? viewer->GetPosition() : 0.0;
    // Rounds to the nearest frame: with 5 frames, position 0.6 gives 0.6 * 4 + 0.5 = 2.9, so frame
    // 2. The clamp below keeps positions outside 0 to 1 on the strip.
    int frame = int(position * double(frameCount - 1) + 0.5);
    frame = frame < 0 ? 0 : (frame > frameCount - 1 ? frameCount - 1 : frame);
    filmStrip.SetFrame(frame);
    filmStrip.SetImageIndex(state ? int(state->GetValue()) : int(InactiveWidget::kActive));
}

// The graphics read the viewer and state while being constructed, so both must stay declared
// before them.
CGUIImageParamMeter::CGUIImageParamMeter(Controls::IParamObject* param)
    : viewer(param), inactiveState(this), graphics(&viewer, &inactiveState)
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUIImageParamMeter::~CGUIImageParamMeter()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
