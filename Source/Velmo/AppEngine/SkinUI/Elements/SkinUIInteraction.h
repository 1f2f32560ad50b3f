#pragma once

// The interaction attributes every widget element passes through (cursor, visibility, focus,
// mouse sensitivity, enabled state, opacity, drag and drop) and the input-derived model
// objects under the element's id. The wrappers that follow the widget's input live in the
// skin model. GUI thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Destroy.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/KeyEventFilter.h"

#include <memory>
#include <string>

namespace Velmo::Graphics
{
class I2DGraphics;
}
namespace Velmo::AppEngine
{
class ISkinModel;
class ISkinUI;
}

namespace Velmo::AppEngine::SkinUI
{

// An object that follows a widget for the skin model (its params read it), shared by the
// model and the skin's disconnect list: the disconnect (run, or released with the widgets)
// detaches it from the widget, and whichever of the two lets go last frees it, so the model
// and the widgets may go in either order.
template <class T>
class TSharedDetach : public Core::ICommand
{
public:
    explicit TSharedDetach(std::shared_ptr<T> object) : object(std::move(object)) {}
    TSharedDetach(const TSharedDetach&) = delete;
    TSharedDetach& operator=(const TSharedDetach&) = delete;
    ~TSharedDetach() override { Execute(); }
    void Execute() override
    {
        if (object)
            object->Detach();
    }

private:
    std::shared_ptr<T> object;
};

// The model's share of such an object.
template <class T>
class TSharedKeep : public virtual Core::IDestroy
{
public:
    explicit TSharedKeep(std::shared_ptr<T> object) : object(std::move(object)) {}

private:
    std::shared_ptr<T> object;
};

// Hands `keep` to the model and `detach` (null without a skin UI) to the skin's disconnect.
void KeepShares(ISkinModel& model, ISkinUI* ui, Core::IDestroy* keep, Core::ICommand* detach);

// Hands `object` to the model and to the skin's disconnect (when there is a skin UI).
template <class T>
T* KeepDetachable(ISkinModel& model, ISkinUI* ui, T* object)
{
    std::shared_ptr<T> shared(object);
    KeepShares(model, ui, new TSharedKeep<T>(shared), ui != nullptr ? new TSharedDetach<T>(shared) : nullptr);
    return object;
}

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
    // Stops following the widget (the skin disconnects before its widgets go).
    void Detach();

private:
    void OnButton(const GUI::IMouseEvent& event);
    void OnMouseInside();

    GUI::IWidgetBase& widget;
    Core::CEventProvider changed;
    Core::TArgCommand<CWidgetMouseButtonsState, const GUI::IMouseEvent&> buttonListener{
        this, &CWidgetMouseButtonsState::OnButton};
    Core::TCommand<CWidgetMouseButtonsState> insideListener{this, &CWidgetMouseButtonsState::OnMouseInside};
    int bits = 0;
    bool attached = true;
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
    // Stops following the widget (the skin disconnects before its widgets go).
    void Detach();

private:
    void OnMove(const Core::C2DPoint& point);

    GUI::IWidgetBase& widget;
    bool attached = true;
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
    // Stops following the widget (the skin disconnects before its widgets go).
    void Detach();

private:
    void OnWheel(const GUI::IMouseWheelEvent& event);

    GUI::IWidgetBase& widget;
    bool attached = true;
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
    // Stops following the widget (the skin disconnects before its widgets go).
    void Detach();

private:
    void OnDoubleClick(const GUI::IMouseEvent&) { clicked.Notify(); }

    GUI::IWidgetBase& widget;
    bool attached = true;
    Core::CEventProvider clicked;
    Core::TArgCommand<CWidgetMouseDoubleClickEventWrapper, const GUI::IMouseEvent&> listener{
        this, &CWidgetMouseDoubleClickEventWrapper::OnDoubleClick};
};

// The last key that passed the element's "handled_keys" filter ("all": every key; none or
// an empty list: no key), its characters, and one event per repeat. Base of the key-down and
// key-up wrappers.
class CWidgetKeyEventsWrapper
{
public:
    // Passes the events whose key name is one of the filter text's ';'-separated names.
    class CKeysFilter : public GUI::IKeyEventFilter
    {
    public:
        explicit CKeysFilter(std::string text) : names(std::move(text)) {}
        bool Filter(const GUI::IKeyEvent& event) override { return names.Accepts(event); }

    private:
        UIAttributeTables::CKeysFilter names;
    };

    virtual ~CWidgetKeyEventsWrapper();
    CWidgetKeyEventsWrapper(const CWidgetKeyEventsWrapper&) = delete;
    CWidgetKeyEventsWrapper& operator=(const CWidgetKeyEventsWrapper&) = delete;
    const char* GetCharacters() const { return characters.c_str(); }
    // Key code (0 a character ... 38 unknown).
    int GetKey() const { return key; }
    Core::CEventProvider& GetKeyEvent() { return keyEvent; }
    Core::IEventProvider& GetKeyChangedEvent() { return keyChanged; }
    Core::IEventProvider& GetCharactersChangedEvent() { return charactersChanged; }
    // Stops following the widget (the skin disconnects before its widgets go).
    void Detach();

protected:
    CWidgetKeyEventsWrapper(GUI::IWidgetBase& widget, const char* handledKeys, bool down);

private:
    Core::TIArgEventProvider<const GUI::IKeyEvent&>& Source();
    void OnKey(const GUI::IKeyEvent& event);

    Core::CEventProvider keyEvent, keyChanged, charactersChanged;
    Core::TArgCommand<CWidgetKeyEventsWrapper, const GUI::IKeyEvent&> listener{this, &CWidgetKeyEventsWrapper::OnKey};
    std::string characters;
    int key = 38;
    GUI::IWidgetBase& widget;
    std::unique_ptr<CKeysFilter> filter;
    bool down;
    bool attached = true;
};

class CWidgetKeyDownEventsWrapper : public CWidgetKeyEventsWrapper
{
public:
    CWidgetKeyDownEventsWrapper(GUI::IWidgetBase& widget, const char* handledKeys)
        : CWidgetKeyEventsWrapper(widget, handledKeys, true)
    {
    }
};

class CWidgetKeyUpEventsWrapper : public CWidgetKeyEventsWrapper
{
public:
    CWidgetKeyUpEventsWrapper(GUI::IWidgetBase& widget, const char* handledKeys)
        : CWidgetKeyEventsWrapper(widget, handledKeys, false)
    {
    }
};

// The common interaction step of a widget element; true when nothing failed.
// `mouseSensitiveByDefault`: the element's widget takes the mouse unless told otherwise.
bool ApplyInteractionAttributes(CSkinUIElementsHandler& handler, GUI::IWidgetBase& widget,
                                const Containers::IConstNamedAttributes& attributes, bool mouseSensitiveByDefault,
                                Graphics::I2DGraphics* dragImage);

} // namespace Velmo::AppEngine::SkinUI
