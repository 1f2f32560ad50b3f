#pragma once

// The interaction attributes every widget element passes through (cursor, visibility, focus,
// mouse sensitivity, enabled state, opacity, drag and drop) and the input-derived model
// objects under the element's id. The wrappers that follow the widget's input live in the
// skin model. GUI thread only.

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::Graphics
{
class I2DGraphics;
}
namespace Velmo::AppEngine
{
class CSkinUIElementsHandler;
}

namespace Velmo::AppEngine::SkinUI
{

// Bits of the buttons held over the widget (1 left, 2 right, 4 middle); back to 0 when the
// pointer leaves without holding the capture.
class CWidgetMouseButtonsState
{
public:
    explicit CWidgetMouseButtonsState(GUI::IWidgetBase& widget);
    ~CWidgetMouseButtonsState();
    CWidgetMouseButtonsState(const CWidgetMouseButtonsState&) = delete;
    CWidgetMouseButtonsState& operator=(const CWidgetMouseButtonsState&) = delete;
    double GetBits() const { return bits; }
    Core::IEventProvider& GetChangedEvent() { return changed; }

private:
    void OnButton(const GUI::IMouseEvent& event);
    void OnMouseInside();

    GUI::IWidgetBase& widget;
    Core::CEventProvider changed;
    Core::TArgCommand<CWidgetMouseButtonsState, const GUI::IMouseEvent&> buttonListener{
        this, &CWidgetMouseButtonsState::OnButton};
    Core::TCommand<CWidgetMouseButtonsState> insideListener{this, &CWidgetMouseButtonsState::OnMouseInside};
    int bits = 0;
};

// The last pointer position over the widget, in skin units and in screen pixels.
class CWidgetMousePositionWrapper
{
public:
    CWidgetMousePositionWrapper(GUI::IWidgetBase& widget, double scale);
    ~CWidgetMousePositionWrapper();
    CWidgetMousePositionWrapper(const CWidgetMousePositionWrapper&) = delete;
    CWidgetMousePositionWrapper& operator=(const CWidgetMousePositionWrapper&) = delete;
    double GetX() const { return x / scale; }
    double GetY() const { return y / scale; }
    double GetScreenX() const;
    double GetScreenY() const;
    Core::IEventProvider& GetXChangedEvent() { return xChanged; }
    Core::IEventProvider& GetYChangedEvent() { return yChanged; }

private:
    void OnMove(const Core::C2DPoint& point);

    GUI::IWidgetBase& widget;
    double scale;
    Core::CEventProvider xChanged, yChanged;
    Core::TArgCommand<CWidgetMousePositionWrapper, const Core::C2DPoint&> listener{this,
                                                                                   &CWidgetMousePositionWrapper::OnMove};
    int x = 0, y = 0;
};

// One event per wheel notch, up or down.
class CWidgetMouseWheelEventsWrapper
{
public:
    explicit CWidgetMouseWheelEventsWrapper(GUI::IWidgetBase& widget);
    ~CWidgetMouseWheelEventsWrapper();
    CWidgetMouseWheelEventsWrapper(const CWidgetMouseWheelEventsWrapper&) = delete;
    CWidgetMouseWheelEventsWrapper& operator=(const CWidgetMouseWheelEventsWrapper&) = delete;
    Core::CEventProvider& GetUpEvent() { return up; }
    Core::CEventProvider& GetDownEvent() { return down; }

private:
    void OnWheel(const GUI::IMouseWheelEvent& event);

    GUI::IWidgetBase& widget;
    Core::CEventProvider up, down;
    Core::TArgCommand<CWidgetMouseWheelEventsWrapper, const GUI::IMouseWheelEvent&> listener{
        this, &CWidgetMouseWheelEventsWrapper::OnWheel};
};

class CWidgetMouseDoubleClickEventWrapper
{
public:
    explicit CWidgetMouseDoubleClickEventWrapper(GUI::IWidgetBase& widget);
    ~CWidgetMouseDoubleClickEventWrapper();
    CWidgetMouseDoubleClickEventWrapper(const CWidgetMouseDoubleClickEventWrapper&) = delete;
    CWidgetMouseDoubleClickEventWrapper& operator=(const CWidgetMouseDoubleClickEventWrapper&) = delete;
    Core::CEventProvider& GetEvent() { return clicked; }

private:
    void OnDoubleClick(const GUI::IMouseEvent&) { clicked.Notify(); }

    GUI::IWidgetBase& widget;
    Core::CEventProvider clicked;
    Core::TArgCommand<CWidgetMouseDoubleClickEventWrapper, const GUI::IMouseEvent&> listener{
        this, &CWidgetMouseDoubleClickEventWrapper::OnDoubleClick};
};

// The common interaction step of a widget element; true when nothing failed.
// `mouseSensitiveByDefault`: the element's widget takes the mouse unless told otherwise.
bool ApplyInteractionAttributes(CSkinUIElementsHandler& handler, GUI::IWidgetBase& widget,
                                const Containers::IConstNamedAttributes& attributes, bool mouseSensitiveByDefault,
                                Graphics::I2DGraphics* dragImage);

} // namespace Velmo::AppEngine::SkinUI
