#pragma once

// A graphics that forwards to another one which can be replaced while it is shown (a skin's
// background and content): the wrapped graphics' redraws and size changes come out as this
// wrapper's own. Without a wrapped graphics it draws nothing, hits nothing and has size 0.
// UI thread only.

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/2DGraphics.h"

namespace Velmo::AppEngine
{

class GraphicsWrapper : public virtual Graphics::I2DGraphics
{
public:
    // The wrapped graphics is borrowed.
    explicit GraphicsWrapper(Graphics::I2DGraphics* wrapped = nullptr);
    ~GraphicsWrapper() override;
    GraphicsWrapper(const GraphicsWrapper&) = delete;
    GraphicsWrapper& operator=(const GraphicsWrapper&) = delete;

    // Wraps another graphics and hands back the previous one (the caller disposes of it);
    // the whole area of the larger of the two is redrawn.
    Graphics::I2DGraphics* SetGraphics(Graphics::I2DGraphics* wrapped);
    Graphics::I2DGraphics* GetWrapped() const { return wrapped; }

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChangedEvent; }
    void SetSize(const Core::C2DSize& size) override;
    Core::TIArgEventProvider<const Core::C2DRectangle&>& GetRedrawEvent() override { return redrawEvent; }
    bool IsTransparent() const override;
    void ExcludeFromClip(Graphics::IDrawSurface& surface, const Core::C2DPoint& position,
                         const Core::C2DRectangle& clip) override;
    void SetScaleFactor(double factor) override;

private:
    void OnRedraw(const Core::C2DRectangle& area) { redrawEvent.Notify(area); }
    void OnSizeChanged() { sizeChangedEvent.Notify(); }
    void Attach(bool attach);

    Graphics::I2DGraphics* wrapped;
    Core::TArgEventProvider<const Core::C2DRectangle&> redrawEvent;
    Core::CEventProvider sizeChangedEvent;
    Core::TArgCommand<GraphicsWrapper, const Core::C2DRectangle&> redrawCommand{this, &GraphicsWrapper::OnRedraw};
    Core::TCommand<GraphicsWrapper> sizeCommand{this, &GraphicsWrapper::OnSizeChanged};
};

} // namespace Velmo::AppEngine
