#pragma once

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphics.h"

namespace Velmo::AppEngine
{

// Lets a skin widget exchange its background graphics without reconnecting its listeners:
// every call goes to the inner graphics, whose redraw and size-changed notifications come
// out of the wrapper's own events. Without inner graphics it draws nothing and reads as
// transparent. The inner graphics is not owned: SetGraphics hands the previous one back.
// GUI thread; not copyable.
class GraphicsWrapper : public virtual Graphics::I2DGraphics
{
public:
    GraphicsWrapper();
    GraphicsWrapper(const GraphicsWrapper&) = delete;
    GraphicsWrapper& operator=(const GraphicsWrapper&) = delete;
    ~GraphicsWrapper() override;

    // Returns the previous inner graphics, which the caller deletes.
    Graphics::I2DGraphics* SetGraphics(Graphics::I2DGraphics* graphics);
    Graphics::I2DGraphics* GetGraphics() const { return inner; }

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

    Graphics::I2DGraphics* inner = nullptr;
    Core::TArgCommand<GraphicsWrapper, const Core::C2DRectangle&> redrawCommand;
    Core::TCommand<GraphicsWrapper> sizeCommand;
    Core::TArgEventProvider<const Core::C2DRectangle&> redrawEvent;
    Core::CEventProvider sizeChangedEvent;
};

// The mouse target of a skin widget: every event goes to the widget's own target, and a
// right click (or a left click with Control held) runs the right-click command, else the
// default right-click command, else nothing. Both commands are held with their ownership.
class CSkinWidgetMouseTarget : public GUI::CMouseTarget
{
public:
    explicit CSkinWidgetMouseTarget(GUI::IMouseTarget* next) : CMouseTarget(next) {}
    ~CSkinWidgetMouseTarget() override;
    CSkinWidgetMouseTarget(const CSkinWidgetMouseTarget&) = delete;
    CSkinWidgetMouseTarget& operator=(const CSkinWidgetMouseTarget&) = delete;

    // Ownership 1 hands the command over; the previous one is released as it was held.
    void SetRightClickCommand(Core::ICommand* command, int ownership);
    void SetDefaultRightClickCommand(Core::ICommand* command, int ownership);
    Core::ICommand* GetRightClickCommand() const { return rightClick; }
    Core::ICommand* GetDefaultRightClickCommand() const { return defaultRightClick; }

    void OnRButtonClick(const GUI::IMouseEvent& event) override;
    void OnLButtonClick(const GUI::IMouseEvent& event) override;

private:
    static void Replace(Core::ICommand*& held, int& heldOwnership, Core::ICommand* command, int ownership);
    Core::ICommand* rightClick = nullptr;
    int rightClickOwnership = 0;
    Core::ICommand* defaultRightClick = nullptr;
    int defaultOwnership = 0;
};

// The root light widget of a skin widget, which carries the skin's widget tree: its
// background is the graphics wrapper (the skin's graphics go inside it) and its mouse target
// the skin widget's, which passes every event on to the light widget's own input target.
// GUI thread; not copyable.
class CInternalSkinLightWidget : public GUI::CLightWidget
{
public:
    CInternalSkinLightWidget();
    ~CInternalSkinLightWidget() override;

    GraphicsWrapper& GetGraphicsWrapper() { return graphics; }
    CSkinWidgetMouseTarget& GetSkinMouseTarget() { return mouseTarget; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseTarget; }

private:
    // Declared in this order: the mouse target goes first, then the wrapper.
    GraphicsWrapper graphics;
    CSkinWidgetMouseTarget mouseTarget;
};

} // namespace Velmo::AppEngine
