#pragma once

// The skins' joystick: a thumb image over a rectangular travel area, its horizontal place the
// x param (left 0, right 1) and its vertical place the y param (bottom 0, top 1). The thumb is
// dragged by itself with the scratch pad's controls; the drag ranges equal the travel area, so
// the thumb stays under the pointer. Only the thumb takes presses. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ParamScratchPad.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/ImageCatalog.h"

namespace Velmo::DataModel::GUIWidgets
{

class CImageJoystickGraphics : public Graphics::C2DGraphicsBase
{
public:
    // All borrowed; they outlive the graphics.
    CImageJoystickGraphics(Core::TIConstValue<PushableWidget::EStateValue>* state, Controls::CParamControl* x,
                           Controls::CParamControl* y);
    ~CImageJoystickGraphics() override;

    // The catalog owns the image when ownership is 1 (else the entry stays as it was).
    void SetThumbImage(int state, Graphics::ISharedImageResource* image, int ownership);
    void SetHorizontalMargin(int margin);
    void SetVerticalMargin(int margin);
    int GetHorizontalMargin() const { return horizontalMargin; }
    int GetVerticalMargin() const { return verticalMargin; }
    // -1 keeps the normal image's width or height.
    void SetThumbSize(int width, int height) { thumbSetting = Core::C2DSize(width, height); }
    Core::C2DSize GetThumbSize() const;
    // The thumb's top-left corner for the current positions.
    Core::C2DPoint GetThumbPosition() const;
    // Raised when a margin changes.
    Core::IEventProvider& GetGeometryEvent() { return geometryEvent; }

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return true; }

private:
    void OnPositionChanged();
    void OnStateChanged() { Invalidate(); }
    // A state without a picture of its own shows the normal one: a joystick whose skin gives
    // only "thumb_image" must not vanish (nor stop taking the mouse) while hovered or focused.
    int StateIndex() const
    {
        const int index = state ? int(state->GetValue()) : int(PushableWidget::kNormal);
        return thumbImages.GetImage(index) ? index : int(PushableWidget::kNormal);
    }
    void Redraw(const Core::C2DRectangle& area);

    Core::C2DPoint thumbPlace;
    Graphics::CDynamicImageCatalog thumbImages;
    Core::TIConstValue<PushableWidget::EStateValue>* state;
    Controls::CParamControl* x;
    Controls::CParamControl* y;
    int horizontalMargin = 0;
    int verticalMargin = 0;
    Core::TCommand<CImageJoystickGraphics> positionCommand{this, &CImageJoystickGraphics::OnPositionChanged};
    Core::TCommand<CImageJoystickGraphics> stateCommand{this, &CImageJoystickGraphics::OnStateChanged};
    Core::CEventProvider geometryEvent;
    Core::C2DSize thumbSetting{0, 0};
};

// The joystick's thumb over the pad's x and y controls and pushed state.
class CJoystickDrawer : public CImageJoystickGraphics
{
public:
    template <class Behaviour>
    CJoystickDrawer(Behaviour& behaviour, GUI::CLightWidget&)
        : CImageJoystickGraphics(&behaviour.GetWidgetState(), &behaviour.GetXControl(), &behaviour.GetYControl())
    {
    }
};

class CGUIImageParamJoystick : public TParamPad<CScratchPadMouseControl, CJoystickDrawer>
{
public:
    CGUIImageParamJoystick(Controls::IWritableParamObject* xParam, Controls::IWritableParamObject* yParam,
                           Controls::IWritableParamObject* zParam, System::ITimerProvider* timerProvider);
    ~CGUIImageParamJoystick() override;

    // The travel area becomes the x and y drag ranges.
    void OnGraphicsGeometryChanged();
    CImageJoystickGraphics& GetJoystickGraphics() { return drawer; }

private:
    Core::TCommand<CGUIImageParamJoystick> geometryCommand{this, &CGUIImageParamJoystick::OnGraphicsGeometryChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
