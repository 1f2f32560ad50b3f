/*
 * Checks how raw window messages become typed events, which keys a native control claims through
 * its dialog code, and how key events reach listeners through filters. The event tests build a
 * CWin32NativeEvent by hand with a null window, wrap it and compare the getters with what was
 * packed into wParam and lParam, so no message loop runs. Modifier state is not taken from the
 * message: it is injected through the input hooks and reset before and after. The last test sends
 * such key events through a CKeyEventsManager and counts what its listeners receive.
 */
#include "Velmo/GUI/KeyEventsManager.h"
#include "Velmo/GUI/NativeKeyboardTarget.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowHelpers.h"

#include "Platform/Win32/Win32Testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace GUIEventsTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;

namespace
{
// A key listener that counts the events it gets.
class CKeyCounter : public Core::TIArgCommand<const IKeyEvent&>
{
public:
    void Execute(const IKeyEvent& event) override
    {
        ++count;
        lastCode = event.GetKeyCode();
    }
    int count = 0;
    // WM_CHAR events report code 0, so -1 is what tells "no event yet" from a real code.
    int lastCode = -1;
};

// Passes only the given key codes.
class CCodeFilter : public IKeyEventFilter
{
public:
    explicit CCodeFilter(int code) : code(code) {}
    bool Filter(const IKeyEvent& event) override { return event.GetKeyCode() == code; }
    int code;
};
} // namespace

TEST(GUIEvents, WheelDeltasAreWholeNotchesTowardZero)
{
    // One notch is 120 and the division truncates toward zero: 119 and -119 both give 0, where
    // rounding down would turn -119 into -1.
    const int cases[][2] = {{120, 1}, {-120, -1}, {119, 0}, {60, 0}, {-240, -2}, {-119, 0}, {360, 3}};
    for (const auto& c : cases)
    {
        // The delta travels in the high word, so -120 is stored as 0xFF88 and has to be read back
        // as a signed 16-bit value.
        CWin32NativeEvent native(nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, c[0]), 0);
        EXPECT_EQ(CWin32MouseWheelEvent(native).GetDelta(), c[1]) << c[0];
    }
}

TEST(GUIEvents, MousePositionsAreSignedAndButtonsComeFromTheFlags)
{
    // The low word holds -5 as 0xFFFB; reading it unsigned would give x = 65531.
    CWin32NativeEvent native(nullptr, WM_MOUSEMOVE, MK_LBUTTON | MK_XBUTTON2, MAKELPARAM(-5, 7));
    CWin32MouseEvent mouse(native);
    EXPECT_EQ(mouse.GetPosition(), Core::C2DPoint(-5, 7));
    EXPECT_TRUE(mouse.IsButtonDown(0));
    EXPECT_FALSE(mouse.IsButtonDown(1));
    EXPECT_FALSE(mouse.IsButtonDown(2));
    // Index 3 answers for MK_XBUTTON2. An index that names no button, such as -1 below, gives
    // false.
    EXPECT_TRUE(mouse.IsButtonDown(3));
    EXPECT_FALSE(mouse.IsButtonDown(4));
    EXPECT_FALSE(mouse.IsButtonDown(-1));
    EXPECT_TRUE(mouse.IsAnyButtonDown());
    // The wrapper points at the native event it was given, so native has to outlive mouse.
    EXPECT_EQ(mouse.GetNativeEvent(), &native);

    // The Shift and Control flags share wParam with the button flags and must not count as
    // buttons.
    CWin32NativeEvent idle(nullptr, WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, 0);
    EXPECT_FALSE(CWin32MouseEvent(idle).IsAnyButtonDown());

    // Modifiers are read when asked.
    Testing::ResetInput();
    // The same mouse object is asked throughout, so its answers change with the key state and not
    // with the message.
    EXPECT_FALSE(mouse.IsModifierDown(1));
    Testing::PressKey(VK_SHIFT, true);
    EXPECT_TRUE(mouse.IsModifierDown(1));
    EXPECT_FALSE(mouse.IsModifierDown(2));
    EXPECT_FALSE(mouse.IsModifierDown(3));
    Testing::PressKey(VK_CONTROL, true);
    // Index 3 was false under Shift alone and turns true once Control joins it.
    EXPECT_TRUE(mouse.IsModifierDown(3));
    Testing::PressKey(VK_MENU, true);
    EXPECT_TRUE(mouse.IsModifierDown(0));
    // Alt must read as down from either source of key state. The switch is set back because it
    // lives outside this test's objects.
    SetAltFromAsyncKeyState(true);
    EXPECT_TRUE(mouse.IsModifierDown(0));
    SetAltFromAsyncKeyState(false);
    Testing::ResetInput();
    EXPECT_FALSE(mouse.IsModifierDown(0));
}

TEST(GUIEvents, KeyEventsGiveCodesCharactersAndText)
{
    struct Case
    {
        UINT message;
        WPARAM wParam;
        int code;
        char character;
        const char* text;
    };
    // Key messages give a code, character -1 and null text; WM_CHAR gives code 0 and both
    // character forms. GetCharacter keeps just the low byte, so 0x20AC becomes 0xAC, while GetText
    // returns the whole character as the UTF-8 bytes E2 82 AC.
    const Case cases[] = {
        {WM_KEYDOWN, VK_F13, 30, static_cast<char>(-1), nullptr},
        {WM_KEYDOWN, 'A', 38, static_cast<char>(-1), nullptr},
        {WM_KEYUP, VK_RETURN, 1, static_cast<char>(-1), nullptr},
        {WM_CHAR, 'x', 0, 'x', "x"},
        {WM_CHAR, 0xE9, 0, static_cast<char>(0xE9), "\xC3\xA9"},
        {WM_CHAR, 0x20AC, 0, static_cast<char>(0xAC), "\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
    {
        // The low word is the repeat count, 3; the scan code bits above it must be masked off or
        // the count would come out as 0x1E0003.
        CWin32NativeEvent native(nullptr, c.message, c.wParam, 3 | (0x1E << 16));
        CWin32KeyEvent key(native);
        EXPECT_EQ(key.GetKeyCode(), c.code) << c.wParam;
        EXPECT_EQ(key.GetCharacter(), c.character) << c.wParam;
        if (c.text)
            EXPECT_STREQ(key.GetText(), c.text);
        else
            EXPECT_EQ(key.GetText(), nullptr);
        EXPECT_EQ(key.GetRepeatCount(), 3);
    }
}

TEST(GUIEvents, SizeEnableHotKeyAndCreationValues)
{
    CWin32NativeEvent size(nullptr, WM_SIZE, 0, MAKELPARAM(300, 200));
    EXPECT_EQ(CWin32SizeEvent(size).GetSize(), Core::C2DSize(300, 200));
    CWin32NativeEvent enable(nullptr, WM_ENABLE, 1, 0);
    EXPECT_TRUE(CWin32EnableEvent(enable).IsEnabled());
    // Being nonzero is not enough: a wParam of 2 reads as disabled.
    CWin32NativeEvent disable(nullptr, WM_ENABLE, 2, 0);
    EXPECT_FALSE(CWin32EnableEvent(disable).IsEnabled());
    // WM_HOTKEY has the modifiers in the low word and the virtual key in the high word; 3 is
    // MOD_ALT with MOD_CONTROL.
    CWin32NativeEvent hotKey(nullptr, WM_HOTKEY, 0, MAKELPARAM(0x0003, VK_F1));
    EXPECT_EQ(CWin32HotKeyEvent(hotKey).GetVirtualKey(), VK_F1);
    EXPECT_EQ(CWin32HotKeyEvent(hotKey).GetModifiers(), 3);
    // The event's lParam is the address of this structure, so it must stay alive while the
    // rectangle is read.
    CREATESTRUCTW create{};
    create.x = -4;
    create.y = 5;
    create.cx = 60;
    create.cy = 70;
    CWin32NativeEvent open(nullptr, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
    const Core::C2DRectangle rect = CWin32OpenEvent(open).GetCreateRectangle();
    EXPECT_EQ(rect.x, -4);
    EXPECT_EQ(rect.height, 70);
    CWin32NativeEvent copy(open);
    copy.SetResult(-1);
    EXPECT_EQ(copy.GetResult(), -1);
    EXPECT_EQ(copy.GetLParam(), open.GetLParam());
}

TEST(GUIEvents, NativeKeyboardTargetFollowsTheDialogCodes)
{
    struct Case
    {
        LRESULT dialogCode;
        int keyCode;
        bool accepted;
    };
    // DLGC_WANTALLKEYS lets even Esc through. With DLGC_HASSETSEL, Enter and Esc are refused and
    // Tab needs DLGC_WANTTAB. Enter on a button needs one of the push button flags, while Space
    // does not. The last two rows set all the other low 16 bits to show that none of them admits
    // Esc or Shift.
    const Case cases[] = {
        {DLGC_WANTALLKEYS, kKeyEsc, true},
        {DLGC_HASSETSEL, kKeyEnter, false},
        {DLGC_HASSETSEL, kKeyEsc, false},
        {DLGC_HASSETSEL, kKeyTab, false},
        {DLGC_HASSETSEL | DLGC_WANTTAB, kKeyTab, true},
        {DLGC_HASSETSEL, kKeyUnknown, true},
        {DLGC_WANTCHARS, kKeyCharacter, true},
        {0, kKeyCharacter, false},
        {DLGC_DEFPUSHBUTTON, kKeyEnter, true},
        {DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, kKeyEnter, true},
        {DLGC_BUTTON, kKeyEnter, false},
        {DLGC_BUTTON, kKeySpace, true},
        {DLGC_RADIOBUTTON, kKeySpace, true},
        {DLGC_WANTTAB, kKeyTab, true},
        {DLGC_WANTARROWS, kKeyArrowLeft, true},
        {DLGC_WANTARROWS, kKeyPgUp, false},
        {0xFFFF & ~DLGC_WANTALLKEYS & ~DLGC_HASSETSEL, kKeyEsc, false},
        {0xFFFF & ~DLGC_WANTALLKEYS & ~DLGC_HASSETSEL, kKeyShift, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNativeKeyboardTarget::AcceptsKey(c.dialogCode, c.keyCode), c.accepted)
            << c.dialogCode << " " << c.keyCode;
}

TEST(GUIEvents, KeyEventsManagerRaisesTheProvidersWhoseFiltersAccept)
{
    CKeyEventsManager manager;
    CCodeFilter enterOnly(kKeyEnter);
    CKeyCounter enterListener;
    CKeyCounter allListener;
    // The filter's address identifies its provider, and a null filter stands for a provider that
    // takes every event.
    manager.GetKeyEvent(&enterOnly).AddListener(enterListener);
    manager.GetKeyEvent(nullptr).AddListener(allListener);

    CWin32NativeEvent enterNative(nullptr, WM_KEYDOWN, VK_RETURN, 1);
    CWin32NativeEvent spaceNative(nullptr, WM_KEYDOWN, VK_SPACE, 1);
    CWin32NativeEvent charNative(nullptr, WM_CHAR, 'q', 1);
    const CWin32KeyEvent enter(enterNative), space(spaceNative), character(charNative);
    manager.Notify(enter);
    manager.Notify(space);
    manager.Notify(character);
    EXPECT_EQ(enterListener.count, 1);
    EXPECT_EQ(allListener.count, 3);
    EXPECT_EQ(allListener.lastCode, kKeyCharacter);

    manager.GetKeyEvent(nullptr).RemoveListener(allListener);
    // The manager acts as a filter itself: it accepts an event while some provider with listeners
    // would, so Space has no taker once allListener is gone.
    EXPECT_TRUE(manager.Filter(enter));
    EXPECT_FALSE(manager.Filter(space));
    // The walk dropped the filter whose listeners have gone.
    EXPECT_EQ(manager.GetEntryCount(), 1);
    manager.GetKeyEvent(&enterOnly).RemoveListener(enterListener);
    EXPECT_FALSE(manager.Filter(enter));
    EXPECT_EQ(manager.GetEntryCount(), 0);
    // Asking again makes a fresh provider.
    CKeyCounter again;
    manager.GetKeyEvent(&enterOnly).AddListener(again);
    manager.Notify(enter);
    EXPECT_EQ(again.count, 1);
    EXPECT_EQ(enterListener.count, 1);
}

} // namespace GUIEventsTestLocal
