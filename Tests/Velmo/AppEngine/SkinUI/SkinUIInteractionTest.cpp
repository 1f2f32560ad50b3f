#include "Velmo/AppEngine/SkinUI/Elements/SkinUIInteraction.h"

#include <gtest/gtest.h>

#include "../../GUI/Win32TestHelpers.h"
#include "Platform/Win32/Win32Testing.h"
#include "SkinUIProbeSkin.h"
#include "Support/FunctionCommand.h"
#include "Velmo/GUIWidgets/BitmapLightWidget.h"
#include "Velmo/GUI/KeyboardTarget.h"
#include "Velmo/GUI/Widget.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Win32;

// A concrete widget with no behaviour of its own. The test creates its window straight from a
// native handle, since the parent there is a plain window and not an IWidget.
struct CInputWidget : GUI::CWidget
{
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), false, true, 0);
    }
};

TEST(SkinUIInteraction, AttributesAndInputDerivedObjects)
{
    // Starts from a known mouse and button state, whatever ran before; the same call at the end
    // leaves none behind.
    Testing::ResetInput();
    Tests::Recorder recorder;
    HWND top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, {0, 0, 200, 100});
    CInputWidget widget;
    ASSERT_TRUE(widget.CreateChildWindow(top, false, true, 0));
    SetWindowPos(widget.GetNativeHandle(), nullptr, 10, 10, 100, 50, SWP_NOZORDER | SWP_SHOWWINDOW);

    Tests::SProbeSkin f;
    // Positions within the widget are reported in skin units. With factor 2 the point (20, 10)
    // below is read as (10, 5).
    f.handler.SetPixelScaleFactor(2);
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<PROBE id='w' opacity='50%' visible='true'/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
                           return AppEngine::SkinUI::ApplyInteractionAttributes(h, widget, attributes, false, nullptr);
                       }))
        << f.Messages(0);
    EXPECT_FLOAT_EQ(widget.GetOpacity(), 0.5f);
    EXPECT_FALSE(widget.IsMouseSensitive()); // no flag, no drag source, no attribute
    auto value = [&](const char* id) {
        auto* param = f.Find<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
        return param != nullptr ? param->GetValue() : -1.0;
    };
    EXPECT_DOUBLE_EQ(value("w.opacity"), 0.5);
    auto* opacity = f.Find<DataModel::ICaptureParam>("w.opacity", DataModel::InterfaceIds::CaptureParam);
    ASSERT_NE(opacity, nullptr);
    // The param is also writable: a value set through the model has to reach the widget.
    opacity->SetValue(0.25);
    EXPECT_FLOAT_EQ(widget.GetOpacity(), 0.25f);

    // The load left the widget insensitive to the mouse, so this has to be switched on before
    // input is sent.
    widget.SetMouseSensitive(true);
    int wheelDown = 0;
    Tests::CFunctionCommand countDown([&] { ++wheelDown; });
    auto* down = f.Find<Core::IEventProvider>("w.mouse_wheel_down", DataModel::InterfaceIds::EventProvider);
    ASSERT_NE(down, nullptr);
    down->AddListener(countDown);
    Testing::MoveMouse(30, 20); // (20, 10) in the widget
    Tests::PumpMessages();
    EXPECT_DOUBLE_EQ(value("w.mouse_position.x"), 10);
    EXPECT_DOUBLE_EQ(value("w.mouse_position.y"), 5);
    // Screen positions are in screen pixels, not divided by the scale.
    EXPECT_DOUBLE_EQ(value("w.mouse_screen_position.x"), 20 + widget.GetScreenPosition().x);
    EXPECT_DOUBLE_EQ(value("w.mouse_screen_position.y"), 10 + widget.GetScreenPosition().y);
    Testing::PressMouseButton(0, true);
    Testing::PressMouseButton(1, true);
    Tests::PumpMessages();
    // With buttons 0 and 1 held together the param reads 3, one value that covers both.
    EXPECT_DOUBLE_EQ(value("w.mouse_down"), 3);
    Testing::PressMouseButton(0, false);
    Testing::PressMouseButton(1, false);
    Tests::PumpMessages();
    EXPECT_DOUBLE_EQ(value("w.mouse_down"), 0);
    // Windows sends wheel messages to the window with the focus, so the widget needs it first.
    SetFocus(widget.GetNativeHandle());
    // One wheel notch is 120 and a negative turn goes down, so -240 makes two notches and the
    // event fires twice.
    Testing::TurnMouseWheel(-240);
    Tests::PumpMessages();
    EXPECT_EQ(wheelDown, 2);
    // countDown is destroyed before the skin, as it was declared later, so it is detached here.
    down->RemoveListener(countDown);
    Testing::ResetInput();
    // Destroying the parent takes the widget's window with it, while the widget and the recorder
    // still exist to receive the messages.
    DestroyWindow(top);
}

// A key event with fixed answers. The text pointer is stored and not copied, so it has to outlive
// the event; the test passes string literals.
struct SKeyStroke : GUI::IKeyEvent
{
    SKeyStroke(int code, const char* text, int repeats) : code(code), text(text), repeats(repeats) {}
    GUI::INativeEvent* GetNativeEvent() const override { return nullptr; }
    int GetKeyCode() const override { return code; }
    // A key without text reports -1 as its character.
    char GetCharacter() const override { return text != nullptr ? text[0] : char(-1); }
    const char* GetText() const override { return text; }
    bool IsModifierDown(int) const override { return false; }
    int GetRepeatCount() const override { return repeats; }
    int code;
    const char* text;
    int repeats;
};

TEST(SkinUIInteraction, KeyObjectsFollowTheHandledKeys)
{
    GUI::LightWidgets::CBitmapLightWidget keyed, unfiltered;
    Tests::SProbeSkin f;
    int probes = 0;
    // The list mixes a key name, a single character, an unknown name and empty entries. The load
    // has to accept them all, and the check at the end expects no error message for them.
    ASSERT_TRUE(f.Load("<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/></MODEL>"
                       "<PROBE id='k' handled_keys='Enter;a;Bogus;;'/><PROBE id='n'/></SKIN>",
                       [&](AppEngine::CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
                           // Elements are handled in document order, so the counter gives the
                           // first PROBE the filtered widget and the second one the other.
                           return AppEngine::SkinUI::ApplyInteractionAttributes(h, probes++ == 0 ? keyed : unfiltered,
                                                                                attributes, false, nullptr);
                       }))
        << f.Messages(0);
    auto key = [&](const char* id) {
        auto* param = f.Find<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
        return param != nullptr ? param->GetValue() : -1.0;
    };
    // A missing object must look different from an empty text, because "" is the expected value
    // before the first key.
    auto characters = [&](const char* id) {
        auto* text = f.Find<DataModel::IConstCaptureString>(id, DataModel::InterfaceIds::ConstCaptureString);
        return std::string(text != nullptr && text->GetValue() != nullptr ? text->GetValue() : "<none>");
    };
    std::map<std::string, int> fired;
    std::vector<std::unique_ptr<Tests::CFunctionCommand>> counters;
    for (const char* id : {"k.key_pressed", "k.key_released", "n.key_pressed", "n.key_released"})
    {
        auto* event = f.Find<Core::IEventProvider>(id, DataModel::InterfaceIds::EventProvider);
        ASSERT_NE(event, nullptr) << id;
        // The event provider refers to the command by address, so each one is allocated separately
        // and stays in place when the vector grows. The id is captured by value because the loop
        // variable changes.
        counters.push_back(std::make_unique<Tests::CFunctionCommand>([&fired, id] { ++fired[id]; }));
        event->AddListener(*counters.back());
    }
    EXPECT_DOUBLE_EQ(key("k.key_pressed.key"), 38); // unknown until the first key
    EXPECT_EQ(characters("k.key_released.characters"), "");

    // A row holds the stroke first, then the values and the event count expected after it. Values
    // carry over between rows: "b" is not listed, so key 0 and "a" remain from the row before,
    // with no event.
    struct SStroke
    {
        int code;
        const char* text;
        int repeats;
        double key;
        const char* characters;
        int pressed;
    } strokes[] = {
        {1, nullptr, 3, 1, "", 3},  // Enter held: one event per repeat
        {0, "a", 1, 0, "a", 1},     // a listed character
        {0, "b", 1, 0, "a", 0},     // not listed: the objects keep their values
        {2, nullptr, 1, 0, "a", 0}, // Space, not listed
        {1, nullptr, 0, 1, "", 0},  // no repeat: the values change, no event
    };
    GUI::ILightWidget* widgets[] = {&keyed, &unfiltered};
    for (const SStroke& s : strokes)
    {
        // Counts apply to one stroke. Reading an absent entry of the map below creates it with 0,
        // so a silent event needs no special case.
        fired.clear();
        SKeyStroke event(s.code, s.text, s.repeats);
        for (GUI::ILightWidget* widget : widgets)
        {
            // The same event is sent as key down and key up, so pressed and released are expected
            // to agree in count and characters.
            widget->GetKeyboardTarget()->OnKeyDown(event);
            widget->GetKeyboardTarget()->OnKeyUp(event);
        }
        EXPECT_EQ(fired["k.key_pressed"], s.pressed) << s.code;
        EXPECT_EQ(fired["k.key_released"], s.pressed) << s.code;
        EXPECT_EQ(fired["n.key_pressed"] + fired["n.key_released"], 0) << s.code; // no handled_keys: nothing
        EXPECT_DOUBLE_EQ(key("k.key_pressed.key"), s.key) << s.code;
        EXPECT_EQ(characters("k.key_pressed.characters"), s.characters) << s.code;
        EXPECT_EQ(characters("k.key_released.characters"), s.characters) << s.code;
    }
    // The objects of the element without handled_keys exist but still have their initial value
    // after all strokes.
    EXPECT_DOUBLE_EQ(key("n.key_released.key"), 38);
    auto* info =
        f.Find<DataModel::IConstCaptureParam>("k.key_released.key", DataModel::InterfaceIds::ConstCaptureParam);
    ASSERT_NE(info, nullptr);
    // The last stroke left key 1, whose text is "Enter". The returned array belongs to the caller.
    char* text = info->GetValueAsText();
    EXPECT_STREQ(text, "Enter");
    delete[] text;
    EXPECT_EQ(f.Messages(0), "");
}

} // namespace
