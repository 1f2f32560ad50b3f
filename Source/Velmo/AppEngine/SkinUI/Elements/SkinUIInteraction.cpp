/*
 * Applies an element's cursor, visibility, focus, mouse, opacity and drag attributes to its
 * widget, then publishes the widget's input state and events under the element's id. The wrapper
 * classes listen to the widget, turn what they hear into stored state and events of their own, and
 * the model objects are built over those. A wrapper is made only when a name that needs it is
 * wanted; the model keeps it, and it lets go of its widget at the skin's disconnect.
 * ApplyInteractionAttributes runs the sequence with the help of SDerived and publishes nothing
 * further after the first failure.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIInteraction.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/ConstCaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ReadOnlyString.h"
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::AppEngine::SkinUI
{

// Wrappers.

CWidgetMouseButtonsState::CWidgetMouseButtonsState(GUI::IWidgetBase& widget) : widget(widget)
{
    // The button event sets the bits; the inside event is needed to clear them when the mouse
    // leaves. Detach has to remove the same two listeners.
    widget.GetMouseButtonEvent().AddListener(buttonListener);
    widget.GetMouseInsideEvent().AddListener(insideListener);
}

CWidgetMouseButtonsState::~CWidgetMouseButtonsState()
{
    // Covers a wrapper that was not detached earlier. The widget must still exist in that case,
    // since the listeners are removed from it.
    Detach();
}

void CWidgetMouseButtonsState::Detach()
{
    // Tests and clears the flag in one step, so a second call, such as the destructor's after a
    // disconnect, does not touch a widget that may be gone.
    if (!std::exchange(attached, false))
        return;
    widget.GetMouseButtonEvent().RemoveListener(buttonListener);
    widget.GetMouseInsideEvent().RemoveListener(insideListener);
}

void CWidgetMouseButtonsState::OnButton(const GUI::IMouseEvent& event)
{
    // One bit for each of the buttons 0, 1 and 2, with the values 1, 2 and 4: buttons 0 and 1 held
    // together give 3.
    const int now = (event.IsButtonDown(0) ? 1 : 0) | (event.IsButtonDown(1) ? 2 : 0) | (event.IsButtonDown(2) ? 4 : 0);
    // An event that leaves these three buttons as they were, such as one from a further button,
    // notifies nobody.
    if (now == bits)
        return;
    bits = now;
    changed.Notify();
}

void CWidgetMouseButtonsState::OnMouseInside()
{
    // Once the mouse is outside without capture, a release goes elsewhere and the bits would stay
    // set. While the widget has the capture it still gets the release, so the bits are kept.
    if (widget.IsMouseInside() || widget.HasMouseCapture() || bits == 0)
        return;
    bits = 0;
    changed.Notify();
}

// A scale of 0 or less is replaced by 1, so the stored scale is a positive number.
CWidgetMousePositionWrapper::CWidgetMousePositionWrapper(GUI::IWidgetBase& widget, double scale)
    : widget(widget), scale(scale > 0 ? scale : 1)
{
    widget.GetMouseMoveEvent().AddListener(listener);
}

CWidgetMousePositionWrapper::~CWidgetMousePositionWrapper()
{
    Detach();
}

void CWidgetMousePositionWrapper::Detach()
{
    if (std::exchange(attached, false))
        widget.GetMouseMoveEvent().RemoveListener(listener);
}

void CWidgetMousePositionWrapper::OnMove(const Core::C2DPoint& point)
{
    // Positions are compared as whole numbers, so a move within the same pixel raises no event.
    const int newX = static_cast<int>(point.x), newY = static_cast<int>(point.y);
    const bool xMoved = newX != x, yMoved = newY != y;
    // Both coordinates are stored before either event goes out, so a listener to x already finds
    // the matching y.
    x = newX;
    y = newY;
    if (xMoved)
        xChanged.Notify();
    if (yMoved)
        yChanged.Notify();
}

namespace
{

// The widget's top-left corner in screen pixels, through the native window that hosts it.
Core::C2DPoint WidgetScreenOrigin(GUI::IWidgetBase& widget)
{
    // A native widget and a light one offer their screen position through different interfaces, so
    // each is tried in turn. A widget that is neither gets a default point, which GetScreenX and
    // GetScreenY then add.
    if (auto* native = dynamic_cast<GUI::IWidget*>(&widget))
        return native->GetScreenPosition();
    if (auto* light = dynamic_cast<GUI::ILightWidget*>(&widget))
        return light->GetScreenPosition();
    return {};
}

} // namespace

double CWidgetMousePositionWrapper::GetScreenX() const
{
    // Worked out on each read from the last position in the widget and the widget's present
    // origin: 30 in a widget at screen x 200 gives 230. After Detach the widget may be gone, so
    // the position inside it is returned alone.
    return attached ? x + WidgetScreenOrigin(widget).x : x;
}

double CWidgetMousePositionWrapper::GetScreenY() const
{
    return attached ? y + WidgetScreenOrigin(widget).y : y;
}

CWidgetKeyEventsWrapper::CWidgetKeyEventsWrapper(GUI::IWidgetBase& widget, const char* handledKeys, bool down)
    : widget(widget), down(down)
{
    // Only the exact text "all" leaves the filter null. A missing attribute becomes an empty key
    // list, which is not the same as "all".
    if (handledKeys == nullptr || std::strcmp(handledKeys, "all") != 0)
        filter = std::make_unique<CKeysFilter>(handledKeys != nullptr ? handledKeys : "");
    // The filter has to be set up before this, because Source passes it to the widget.
    Source().AddListener(listener);
}

CWidgetKeyEventsWrapper::~CWidgetKeyEventsWrapper()
{
    Detach();
}

void CWidgetKeyEventsWrapper::Detach()
{
    // Source is asked again with the same filter pointer to find the provider the listener was
    // added to, so the filter must not be replaced while attached.
    if (std::exchange(attached, false))
        Source().RemoveListener(listener);
}

Core::TIArgEventProvider<const GUI::IKeyEvent&>& CWidgetKeyEventsWrapper::Source()
{
    return down ? widget.GetKeyDownEvent(filter.get()) : widget.GetKeyUpEvent(filter.get());
}

void CWidgetKeyEventsWrapper::OnKey(const GUI::IKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Text is taken only from events with code 0, the "character" entry of kKeyNames. A named key
    // such as Enter, code 1, therefore empties the characters.
    const char* text = code == 0 ? event.GetText() : nullptr;
    const std::string typed(text != nullptr ? text : "");
    const bool keyMoved = code != key, typedChanged = typed != characters;
    // Both values are stored before any event goes out, and the key event comes last, so its
    // listeners find the key and the characters up to date.
    key = code;
    characters = typed;
    // The change events compare with the previous key: typing "a" twice raises neither the second
    // time, yet still raises the key event.
    if (keyMoved)
        keyChanged.Notify();
    if (typedChanged)
        charactersChanged.Notify();
    // A held key can arrive as one event with a repeat count: a count of 3 raises the key event
    // three times, a count of 0 not at all.
    for (int i = 0; i < event.GetRepeatCount(); ++i)
        keyEvent.Notify();
}

CWidgetMouseWheelEventsWrapper::CWidgetMouseWheelEventsWrapper(GUI::IWidgetBase& widget) : widget(widget)
{
    widget.GetMouseWheelEvent().AddListener(listener);
}

CWidgetMouseWheelEventsWrapper::~CWidgetMouseWheelEventsWrapper()
{
    Detach();
}

void CWidgetMouseWheelEventsWrapper::Detach()
{
    if (std::exchange(attached, false))
        widget.GetMouseWheelEvent().RemoveListener(listener);
}

void CWidgetMouseWheelEventsWrapper::OnWheel(const GUI::IMouseWheelEvent& event)
{
    // The sign gives the direction and the size the number of events: 3 raises `up` three times,
    // -2 raises `down` twice, and 0 runs neither loop.
    const int steps = event.GetDelta();
    for (int i = 0; i < steps; ++i)
        up.Notify();
    for (int i = 0; i > steps; --i)
        down.Notify();
}

CWidgetMouseDoubleClickEventWrapper::CWidgetMouseDoubleClickEventWrapper(GUI::IWidgetBase& widget) : widget(widget)
{
    widget.GetMouseDoubleClickEvent().AddListener(listener);
}

CWidgetMouseDoubleClickEventWrapper::~CWidgetMouseDoubleClickEventWrapper()
{
    Detach();
}

void CWidgetMouseDoubleClickEventWrapper::Detach()
{
    // As in the other wrappers, the flag makes the removal happen once, whether the disconnect or
    // the destructor comes first.
    if (std::exchange(attached, false))
        widget.GetMouseDoubleClickEvent().RemoveListener(listener);
}

namespace
{

using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// The value texts of the key objects, codes 0 to 38.
constexpr const char* kKeyNames =
    "character;Enter;Space;Tab;Esc;Shift;Alt;Cmd;Ctrl;ArrowUp;ArrowDown;ArrowLeft;ArrowRight;PgUp;PgDn;Insert;"
    "Delete;Backspace;F1;F2;F3;F4;F5;F6;F7;F8;F9;F10;F11;F12;F13;F14;F15;F16;F17;F18;F19;F20;unknown";

// A read-only string over the characters of a key wrapper.
class CKeyCharactersText : public DataModel::Objects::CReadOnlyString
{
public:
    // Holds a reference only; the text stays in the key wrapper, which has to live as long as this
    // string is used.
    CKeyCharactersText(CWidgetKeyEventsWrapper& keys, const char* name) : CReadOnlyString(name), keys(keys) {}
    const char* GetValue() const override { return keys.GetCharacters(); }
    Core::IEventProvider& GetValueChangedEvent() override { return keys.GetCharactersChangedEvent(); }

private:
    CWidgetKeyEventsWrapper& keys;
};

} // namespace

// Registers one object at two places: the model keeps it alive for the params that point to it,
// and the ui's disconnect commands cut it off from its widget earlier.
void KeepShares(ISkinModel& model, ISkinUI* ui, Core::IDestroy* keep, Core::ICommand* detach)
{
    model.KeepObject(keep);
    if (ui != nullptr)
        ui->AddDisconnectCommand(detach);
}

namespace
{

// Gathers what every object of one element needs, so that the Add methods take only what differs.
// They return true for a name the skin does not want, so a refusal does not end the chain in
// ApplyInteractionAttributes. It holds references to the caller's arguments and must not outlive
// that call.
struct SDerived
{
    CSkinUIElementsHandler& handler;
    const Containers::IConstNamedAttributes& attributes;
    // The suffixes bring their own dot: "ok" and ".focus" make "ok.focus".
    std::string id;
    // Used without a test in the methods, so it must not be null; ApplyInteractionAttributes
    // returns before building this struct when there is no model.
    ISkinModel* model;
    GUI::IWidgetBase& widget;

    bool Accepted(const char* suffix) const
    {
        return handler.GetModelFactory().AcceptsId((id + suffix).c_str());
    }

    // The model owns the wrapper, but the skin's widgets go before the model's objects: it
    // stops following its widget when the skin disconnects.
    template <class T>
    T* Keep(T* object)
    {
        return KeepDetachable(*model, handler.GetSkinUI(), object);
    }

    // Descriptor of a derived param, read from the element's meta attributes when `meta`.
    bool Describe(CParamInfo& info, const char* suffix, int type, double min, double max, double value,
                  const char* meta)
    {
        // The full object name is the display name to begin with. All of these values are set
        // before the attributes are read, so the skin's own come on top.
        info.SetName((id + suffix).c_str());
        info.SetType(type);
        info.SetMin(min);
        info.SetMax(max);
        info.SetDefault(value);
        // With a null `meta` no attributes are read, the descriptor stays as set above, and the
        // call cannot fail.
        return meta == nullptr || handler.GetModelFactory().ReadDerivedInfoAttributes(info, attributes, meta);
    }

    template <class Owner, class GetT>
    bool AddConst(const char* suffix, Owner* owner, GetT (Owner::*getter)() const, Core::IEventProvider& changed,
                  int type, double min, double max, const char* meta)
    {
        if (!Accepted(suffix))
            return true;
        using Wrapper = DataModel::TConstCaptureValueWrapper<Owner, IConstParamInfo, CParamInfo, GetT,
                                                             DataModel::DefaultGetValueConverter<GetT, double, GetT>>;
        auto* wrapper = new Wrapper(owner, getter, &changed, nullptr);
        const bool described = Describe(wrapper->GetInfo(), suffix, type, min, max, 0, meta);
        // Registration stands before `described` so that it happens even when the attributes could
        // not be read; the failure still shows in the result.
        return model->AddConstParam((id + suffix).c_str(), wrapper, handler.GetModelFactory().GetObjectFilter(), 1) &&
               described;
    }

    template <class Owner, class GetT, class SetT>
    bool AddWritable(const char* suffix, Owner* owner, GetT (Owner::*getter)() const, void (Owner::*setter)(SetT),
                     Core::IEventProvider& changed, int type, double max, double value, const char* meta)
    {
        if (!Accepted(suffix))
            return true;
        using Wrapper = DataModel::TCaptureValueWrapper<Owner, IConstParamInfo, CParamInfo, GetT, SetT,
                                                        DataModel::DefaultGetValueConverter<GetT, double, SetT>>;
        auto* wrapper = new Wrapper(owner, getter, setter, &changed);
        // The minimum is fixed at 0 and the default is the caller's `value`, while AddConst takes
        // a minimum and uses 0 as the default.
        const bool described = Describe(wrapper->GetInfo(), suffix, type, 0, max, value, meta);
        return model->AddParam((id + suffix).c_str(), wrapper, handler.GetModelFactory().GetObjectFilter(), 1) &&
               described;
    }

    // A read-only text over the key wrapper's characters.
    bool AddCharacters(const char* suffix, CWidgetKeyEventsWrapper& keys)
    {
        if (!Accepted(suffix))
            return true;
        auto* text = new CKeyCharactersText(keys, (id + suffix).c_str());
        return model->AddConstString((id + suffix).c_str(), text, handler.GetModelFactory().GetObjectFilter(), 1);
    }

    // The event, characters and key objects of one key direction ("key_pressed" or
    // "key_released"); the wrapper is made for an accepted event only.
    bool AddKeyGroup(const char* name, bool down)
    {
        const std::string event = std::string(".") + name;
        // The whole group depends on the event: when "key_pressed" is refused, its characters and
        // key objects are not offered either.
        if (!Accepted(event.c_str()))
            return true;
        static constexpr UIAttributeTables::SAttributeRule kHandledKeys{"handled_keys",
                                                                        UIAttributeTables::ERead::kText};
        // This may be null, which the key wrapper's constructor accepts.
        const char* handled = UIAttributeTables::ReadText(attributes, kHandledKeys);
        // Keep is given the concrete type in both branches; the cast to the common base gives the
        // two results one type.
        CWidgetKeyEventsWrapper* keys =
            down ? static_cast<CWidgetKeyEventsWrapper*>(Keep(new CWidgetKeyDownEventsWrapper(widget, handled)))
                 : Keep(new CWidgetKeyUpEventsWrapper(widget, handled));
        if (!AddEvent(event.c_str(), keys->GetKeyEvent()))
            return false;
        if (!AddCharacters((event + ".characters").c_str(), *keys))
            return false;
        const std::string keySuffix = event + ".key";
        if (!Accepted(keySuffix.c_str()))
            return true;
        using Wrapper = DataModel::TConstCaptureValueWrapper<CWidgetKeyEventsWrapper, IConstParamInfo, CParamInfo, int,
                                                             DataModel::DefaultGetValueConverter<int, double, int>>;
        auto* wrapper = new Wrapper(keys, &CWidgetKeyEventsWrapper::GetKey, &keys->GetKeyChangedEvent(), nullptr);
        CParamInfo& info = wrapper->GetInfo();
        // The 39 names match the range 0 to 38 set below, so F1 is 18 and the last entry,
        // "unknown", is 38. A new name needs a wider range.
        info.SetValueToText(new DataModel::Objects::CEnumToText(kKeyNames, 0, false), 1);
        // The + 1 steps over the leading dot: the suffix ".key_pressed.key" reads its attributes
        // as "key_pressed.key".
        const bool described = Describe(info, keySuffix.c_str(), 1, 0, 38, 0, keySuffix.c_str() + 1);
        return model->AddConstParam((id + keySuffix).c_str(), wrapper, handler.GetModelFactory().GetObjectFilter(),
                                    1) &&
               described;
    }

    bool AddEvent(const char* suffix, Core::IEventProvider& event)
    {
        if (!Accepted(suffix))
            return true;
        // The model gets the address of an event that is part of a wrapper, so the wrapper has to
        // be kept as long as the event is published.
        return model->AddEvent((id + suffix).c_str(), &event, handler.GetModelFactory().GetObjectFilter(), 0);
    }
};

} // namespace

// The widget's own settings come first and the published objects after them, since the latter take
// their defaults from the widget. Settings already applied stay in place when a later step fails.
bool ApplyInteractionAttributes(CSkinUIElementsHandler& handler, GUI::IWidgetBase& widget,
                                const Containers::IConstNamedAttributes& attributes, bool mouseSensitiveByDefault,
                                Graphics::I2DGraphics* dragImage)
{
    // The widget keeps its own copy of the cursor.
    if (std::unique_ptr<GUI::ICursor> cursor = UIAttributeTables::LoadCursorAttribute(handler, attributes))
        widget.SetCursor(cursor.get());
    using UIAttributeTables::ERead;
    namespace Rules = UIAttributeTables::Rules;
    widget.Show(UIAttributeTables::ReadFlag(attributes, Rules::kVisible));
    // The focus settings change only where the skin sets them.
    static constexpr UIAttributeTables::SAttributeRule kAutoFocus{"auto_focus", ERead::kOnUnlessFalse};
    static constexpr UIAttributeTables::SAttributeRule kAcceptFocus{"accept_focus", ERead::kOnUnlessFalse};
    if (const auto autoFocus = UIAttributeTables::ReadAttribute(attributes, kAutoFocus); autoFocus.present)
        widget.SetAutoFocus(autoFocus.flag);
    if (const auto acceptFocus = UIAttributeTables::ReadAttribute(attributes, kAcceptFocus); acceptFocus.present)
        widget.SetAcceptFocus(acceptFocus.flag);
    // A drag source takes the mouse as the widgets that do by default.
    const bool sensitiveByDefault =
        mouseSensitiveByDefault || UIAttributeTables::ReadAttribute(attributes, DragDropRules::kDragSourceIds).present;
    widget.SetMouseSensitive(UIAttributeTables::ReadFlag(
        attributes, sensitiveByDefault ? Rules::kMouseSensitive : Rules::kMouseSensitiveWhenTrue));
    handler.GetModelFactory().ProcessEnabledAttribute(widget, attributes, nullptr);
    // A value outside the range is pulled in, so 1.5 becomes 1 and -0.2 becomes 0. When no value
    // is read the widget keeps its opacity.
    if (float value = 1; UIAttributeTables::ReadOpacity(attributes, Rules::kOpacity, value))
        widget.SetOpacity(std::clamp(value, 0.0f, 1.0f));
    bool result = ApplyDragSource(handler, &widget, attributes, dragImage);
    // The call stands left of && so that the drop target is set up even when the drag source
    // failed.
    result = ApplyDropTarget(handler, &widget, attributes) && result;

    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    ISkinModel* model = exposure.SkinModel();
    // An element without an exposure is no error: its attributes are applied by now, and the
    // result so far is returned.
    if (!exposure || !result || model == nullptr)
        return result;
    SDerived d{handler, attributes, exposure.id, model, widget};
    constexpr double kMax = DBL_MAX;

    // The widget holds this state and its event itself, so the param reads it directly and needs
    // no wrapper.
    result = d.AddConst(".mouse_over", &widget, &GUI::IWidgetBase::IsMouseInside, widget.GetMouseInsideEvent(), 0, 0,
                        1, nullptr);
    // One position wrapper serves the four position objects.
    if (result && (d.Accepted(".mouse_position.x") || d.Accepted(".mouse_position.y") ||
                   d.Accepted(".mouse_screen_position.x") || d.Accepted(".mouse_screen_position.y")))
    {
        // Made only when at least one of the four is wanted, since it listens to every mouse move.
        // AddConst tests each name again and leaves out the unwanted ones.
        auto* position = d.Keep(new CWidgetMousePositionWrapper(widget, handler.GetPixelScaleFactor()));
        // The screen objects share the change events of x and y, which come from mouse moves only:
        // a widget that moves under a resting mouse changes their value without an event.
        result = d.AddConst(".mouse_position.x", position, &CWidgetMousePositionWrapper::GetX,
                            position->GetXChangedEvent(), 2, -kMax, kMax, "mouse_position.x") &&
                 d.AddConst(".mouse_position.y", position, &CWidgetMousePositionWrapper::GetY,
                            position->GetYChangedEvent(), 2, -kMax, kMax, "mouse_position.y") &&
                 d.AddConst(".mouse_screen_position.x", position, &CWidgetMousePositionWrapper::GetScreenX,
                            position->GetXChangedEvent(), 2, -kMax, kMax, "mouse_screen_position.x") &&
                 d.AddConst(".mouse_screen_position.y", position, &CWidgetMousePositionWrapper::GetScreenY,
                            position->GetYChangedEvent(), 2, -kMax, kMax, "mouse_screen_position.y");
    }
    if (result && d.Accepted(".mouse_down"))
    {
        auto* buttons = d.Keep(new CWidgetMouseButtonsState(widget));
        result = d.AddConst(".mouse_down", buttons, &CWidgetMouseButtonsState::GetBits, buttons->GetChangedEvent(), 2, 0,
                            4, "mouse_down");
    }
    if (result && (d.Accepted(".mouse_wheel_up") || d.Accepted(".mouse_wheel_down")))
    {
        auto* wheel = d.Keep(new CWidgetMouseWheelEventsWrapper(widget));
        // Both directions come from one wrapper, so wanting either is enough to make it, and
        // AddEvent drops the other if it is unwanted.
        result = d.AddEvent(".mouse_wheel_up", wheel->GetUpEvent()) &&
                 d.AddEvent(".mouse_wheel_down", wheel->GetDownEvent());
    }
    if (result && d.Accepted(".mouse_double_clicked"))
    {
        auto* clicks = d.Keep(new CWidgetMouseDoubleClickEventWrapper(widget));
        result = d.AddEvent(".mouse_double_clicked", clicks->GetEvent());
    }
    // The flag picks the direction: true listens for keys going down, false for keys going up.
    if (result)
        result = d.AddKeyGroup("key_pressed", true);
    if (result)
        result = d.AddKeyGroup("key_released", false);
    // The owner type has to be spelled out: `widget` is an IWidgetBase while the member pointers
    // belong to IObject, and the compiler could not deduce one type from both.
    if (result)
        result = d.AddWritable<GUI::IObject, bool, bool>(".focus", &widget, &GUI::IObject::HasFocus,
                                                         &GUI::IObject::SetFocus, widget.GetFocusEvent(), 0, 1,
                                                         widget.HasFocus() ? 1 : 0, "focus");
    // The default is read from the widget after the opacity attribute was applied above, so it is
    // the clamped value from the skin where one was given.
    if (result)
        result = d.AddWritable<GUI::IObject, float, float>(".opacity", &widget, &GUI::IObject::GetOpacity,
                                                           &GUI::IObject::SetOpacity, widget.GetOpacityChangedEvent(),
                                                           2, 1, widget.GetOpacity(), "opacity");
    return result;
}

} // namespace Velmo::AppEngine::SkinUI
