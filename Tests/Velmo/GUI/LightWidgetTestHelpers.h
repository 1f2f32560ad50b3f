/*
 * Test doubles for widget code that keep what they are told in public fields, so a test can set up
 * a case and read the outcome directly. The widget owns its graphics and connects it for its whole
 * life, while its controllers can be replaced through pointers. The input manager stores focus,
 * capture and hover as plain pointers and calls nothing on the widgets. Two small commands record
 * event arguments and count runs.
 */
#pragma once

#include "Velmo/Core/Color.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/DrawingHelpers.h"

#include "RecordingTargets.h"

#include <string>
#include <vector>

// A light widget over a plain coloured rectangle, and a host that records what the
// tree asks of it.
namespace Velmo::GUI::Testing
{

class CTestGraphics : public Graphics::C2DGraphicsBase
{
public:
    void Draw(Graphics::IDrawSurface& surface) override
    {
        ++draws;
        // Opacity is fixed at 1.0 here, so a value given to SetOpacity is recorded but does not
        // change the drawing.
        Graphics::SetSourceColor(surface, colour, 1.0);
        Graphics::FillRectangle(surface, Core::C2DRectangle(Core::C2DPoint(), GetSize()));
    }
    bool HitTest(const Core::C2DPoint&) const override { return hit; }
    bool SetOpacity(double opacity) override
    {
        lastOpacity = opacity;
        return acceptsOpacity;
    }
    bool IsTransparent() const override { return transparent; }

    Core::CColor colour{255, 0, 0};
    bool hit = true;
    bool acceptsOpacity = false;
    bool transparent = false;
    // Starts at -1 to tell "never called" from a recorded opacity of 0.
    double lastOpacity = -1;
    int draws = 0;
};

class CTestWidget : public CLightWidget
{
public:
    explicit CTestWidget(Core::C2DSize size = Core::C2DSize(10, 10), int* deaths = nullptr) : deaths(deaths)
    {
        graphics.SetSize(size);
        ConnectGraphics();
    }
    ~CTestWidget() override
    {
        // Must happen here: once this body ends, the graphics member is destroyed and GetGraphics
        // no longer dispatches to this class.
        DisconnectGraphics();
        if (deaths)
            ++*deaths;
    }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    IMouseTarget* GetMouseController() override
    {
        return mouseController ? mouseController : CLightWidget::GetMouseController();
    }
    IKeyboardTarget* GetKeyboardController() override
    {
        return keyboardController ? keyboardController : CLightWidget::GetKeyboardController();
    }
    using CLightWidget::UpdateState;

    CTestGraphics graphics;
    IMouseTarget* mouseController = nullptr;
    IKeyboardTarget* keyboardController = nullptr;
    // Not owned; when set, the counter must outlive the widget, whose destructor increments it.
    int* deaths;
};

class CTestInputManager : public IInputManager
{
public:
    ILightWidget* SetFocus(ILightWidget* widget) override
    {
        ILightWidget* previous = focused;
        focused = widget;
        return previous;
    }
    ILightWidget* GetFocus() override { return focused; }
    void UpdateAutoFocus() override { ++autoFocusUpdates; }
    ILightWidget* SetMouseCapture(ILightWidget* widget) override
    {
        ILightWidget* previous = capture;
        capture = widget;
        return previous;
    }
    ILightWidget* GetMouseCapture() override { return capture; }
    // A null widget gives false even when nothing holds the capture.
    bool HasMouseCapture(ILightWidget* widget) override { return widget && widget == capture; }
    // Keeps a net balance: two enables and one disable leave 1.
    void EnableDragSources(bool enable) override { dragSources += enable ? 1 : -1; }
    void RegisterDropType(const char*, bool add) override { dropTypes += add ? 1 : -1; }
    void ForgetWidget(ILightWidget* widget) override
    {
        // One widget may fill several roles, so each pointer is checked separately; none is left
        // dangling.
        if (focused == widget)
            focused = nullptr;
        if (capture == widget)
            capture = nullptr;
        if (hovered == widget)
            hovered = nullptr;
    }

    ILightWidget* focused = nullptr;
    ILightWidget* capture = nullptr;
    ILightWidget* hovered = nullptr;
    int autoFocusUpdates = 0;
    int dragSources = 0;
    int dropTypes = 0;
};

// Collects the rectangles an invalidated-area event reports.
class CAreaRecorder : public Core::TIArgCommand<const Core::C2DRectangle&>
{
public:
    void Execute(const Core::C2DRectangle& area) override { areas.push_back(area); }
    std::vector<Core::C2DRectangle> areas;
};

class CCounter : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

} // namespace Velmo::GUI::Testing
