#pragma once

// The drawer of the image buttons and switches: one picture per pushable state (disabled,
// normal, focused, mouse over, pushed). A state without a picture of its own shows the normal
// one. Repaints its whole area on every state change. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Value.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/Graphics/MultiImageDrawer.h"

namespace Velmo::GUI
{
class CLightWidget;
}

namespace Velmo::DataModel::GUIWidgets
{

class CPushableImageWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The state is borrowed and outlives the graphics.
    explicit CPushableImageWidgetGraphics(Core::TIConstValue<PushableWidget::EStateValue>* state);
    ~CPushableImageWidgetGraphics() override;

    // Takes the picture when ownership is 1; an index outside the five states, or a borrowed
    // picture, is ignored (the caller keeps it).
    void SetStateImage(int index, Graphics::ISharedImageResource* image, int ownership);
    // The largest picture's size.
    void UpdateSize();
    void Update();
    int GetImageIndex() const { return drawer.GetImageIndex(); }

    void Draw(Graphics::IDrawSurface& surface) override { drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) const override { return drawer.HitTest(point); }
    bool SetOpacity(double opacity) override { return drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return drawer.IsTransparent(); }
    void SetSize(const Core::C2DSize& size) override;

private:
    void OnDrawerRedraw(const Core::C2DRectangle&) { Invalidate(); }

    Core::TIConstValue<PushableWidget::EStateValue>* state;
    Graphics::CMultiImageDrawer drawer;
    Core::TCommand<CPushableImageWidgetGraphics> updateCommand{this, &CPushableImageWidgetGraphics::Update};
    Core::TArgCommand<CPushableImageWidgetGraphics, const Core::C2DRectangle&> redrawForwarder{
        this, &CPushableImageWidgetGraphics::OnDrawerRedraw};
};

// The pictures of a button's or a switch's pushed state, made from the widget's behaviour.
class CPushableImageDrawer : public CPushableImageWidgetGraphics
{
public:
    template <class Behaviour>
    CPushableImageDrawer(Behaviour& behaviour, GUI::CLightWidget&) : CPushableImageWidgetGraphics(&behaviour.GetWidgetState())
    {
    }
};

} // namespace Velmo::DataModel::GUIWidgets
