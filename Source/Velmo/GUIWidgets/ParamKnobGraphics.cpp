/*
 * Turns a param position and a pushable state into one frame of one film strip. A change of either
 * value runs Update through the same command; the drawer's redraw event then invalidates these
 * graphics. SetFramesCount has to come before SetImage, because it empties the catalog.
 */
#include "Velmo/GUIWidgets/ParamKnobGraphics.h"

#include "Velmo/DataModel/Controls/ParamViewer.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::DataModel::GUIWidgets
{

CParamKnobGraphics::CParamKnobGraphics(Controls::IParamViewer* viewer,
                                       Core::TIConstValue<PushableWidget::EStateValue>* state,
                                       Controls::IParamViewerConfig* config)
    : viewer(viewer), state(state), config(config)
{
    drawer.GetCatalog().SetCount(PushableWidget::kStateCount);
    if (viewer)
        if (Core::IEventProvider* positionChanged = viewer->GetPositionChangedEvent())
            positionChanged->AddListener(updateCommand);
    if (state)
        state->GetValueChangedEvent().AddListener(updateCommand);
    drawer.GetRedrawEvent().AddListener(redrawForwarder);
    Update();
}

CParamKnobGraphics::~CParamKnobGraphics()
{
    // The viewer and the state outlive these graphics, so commands left registered would be called
    // after their destruction.
    if (viewer)
        if (Core::IEventProvider* positionChanged = viewer->GetPositionChangedEvent())
            positionChanged->RemoveListener(updateCommand);
    if (state)
        state->GetValueChangedEvent().RemoveListener(updateCommand);
    drawer.GetRedrawEvent().RemoveListener(redrawForwarder);
}

void CParamKnobGraphics::SetFramesCount(int count)
{
    if (count < 1)
        count = 1;
    // Going through zero drops the old pictures; the second call makes empty slots for the states
    // again.
    drawer.GetCatalog().SetCount(0);
    drawer.GetCatalog().SetCount(PushableWidget::kStateCount);
    if (config)
        config->SetPositionsCount(count);
    framesCount = count;
    drawer.SetFrameCount(count);
    // Needed even if the new positions count has already triggered an update, as that one would
    // have used the old framesCount.
    Update();
}

void CParamKnobGraphics::SetStripOrientation(int orientation)
{
    drawer.SetVertical(orientation != 0);
}

void CParamKnobGraphics::SetImage(int index, Graphics::ISharedImageResource* image, int ownership,
                                  Graphics::ISharedImageResource* mouseMask)
{
    if (index < 0 || index >= PushableWidget::kStateCount)
        return;
    // The catalog owns what it holds; a borrowed picture is never handed to it.
    if (ownership != 1)
        return;
    drawer.GetCatalog().SetImage(index, image, mouseMask);
    Update();
    // The frame and image index may be the same as before, in which case the drawer asks for no
    // repaint although the picture is new.
    drawer.Invalidate();
}

void CParamKnobGraphics::SizeToImages()
{
    drawer.UpdateSize();
    // The base version is called because the override would push the size back into the drawer.
    C2DGraphicsBase::SetSize(drawer.GetSize());
}

void CParamKnobGraphics::SetSize(const Core::C2DSize& size)
{
    drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

void CParamKnobGraphics::Update()
{
    const double position = viewer ? viewer->GetPosition() : 0.0;
    // Rounds to the nearest frame: with 5 frames, position 0.5 gives 0.5 * 4 + 0.5 = 2.5, so frame
    // 2, and 1.0 gives 4.5, so frame 4. A position of 1.2 gives 5 and is clamped to 4.
    int frame = int(position * double(framesCount - 1) + 0.5);
    if (frame < 0)
        frame = 0;
    else if (frame > framesCount - 1)
        frame = framesCount - 1;
    drawer.SetFrame(frame);
    if (state)
    {
        // A state without its own picture shows the normal one: a knob whose skin gives only
        // "image" must not vanish (nor stop taking the mouse) while hovered or focused.
        int index = state->GetValue();
        if (!drawer.GetCatalog().GetImage(index))
            index = PushableWidget::kNormal;
        drawer.SetImageIndex(index);
    }
}

} // namespace Velmo::DataModel::GUIWidgets
