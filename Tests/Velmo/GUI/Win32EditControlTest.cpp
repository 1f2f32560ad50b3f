// The window layer's single-line edit field: what keys, characters and clicks make of its text,
// selection and caret; its scrolling, limit and notifications; the pixels of its caret and
// selection; and the class background that windows without a paint of their own are erased with.
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmo::Win32;
using Velmo::Tests::Recorder;

namespace
{
constexpr int kEditId = 7;

// A visible top-level window holding one edit field that has the keyboard; the parent counts
// the field's EN_CHANGE notifications.
class Win32EditControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RegisterSystemControlClasses());
        parent.handler = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
            if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == edit && HIWORD(wParam) == EN_CHANGE)
                ++changes;
            return false;
        };
        top = Velmo::Tests::CreateRecordingWindow(&parent, nullptr, WS_VISIBLE, RECT{0, 0, 300, 60});
        edit = CreateWindowExW(0, kEditClassName, u"", WS_CHILD | WS_VISIBLE, 10, 10, 120, 22, top,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        SetFocus(edit);
        Velmo::Tests::PumpMessages();
    }
    void TearDown() override
    {
        DestroyWindow(top);
        Velmo::Tests::PumpMessages();
        Testing::ResetInput();
    }

    std::u16string Text()
    {
        std::u16string text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        return text;
    }
    DWORD SelectionStart()
    {
        DWORD start = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        return start;
    }
    DWORD SelectionEnd()
    {
        DWORD end = 0;
        SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
        return end;
    }
    int Caret() { return static_cast<int>(SendMessageW(edit, EM_GETCARETINDEX, 0, 0)); }
    // Keys pressed with the modifiers held; a value below zero types the unit -value.
    void Play(const std::vector<int>& keys, const std::vector<int>& modifiers = {})
    {
        for (int modifier : modifiers)
            Testing::PressKey(modifier, true);
        for (int key : keys)
        {
            if (key < 0)
                Testing::TypeCharacter(static_cast<char16_t>(-key));
            else
            {
                Testing::PressKey(key, true);
                Testing::PressKey(key, false);
            }
            Velmo::Tests::PumpMessages();
        }
        for (int modifier : modifiers)
            Testing::PressKey(modifier, false);
        Velmo::Tests::PumpMessages();
    }
    void ClickAt(int x)
    {
        SendMessageW(edit, WM_LBUTTONDOWN, 0, MAKELPARAM(x, 10));
        SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
    }

    Recorder parent;
    HWND top = nullptr;
    HWND edit = nullptr;
    int changes = 0;
};

// Typed characters (negative) and keys with the modifiers held through the whole step.
struct SStep
{
    std::vector<int> keys;
    std::vector<int> modifiers = {};
};

struct SCase
{
    const char* name;
    const char16_t* initial; // set from outside: the caret at its end
    std::vector<SStep> steps;
    const char16_t* text;
    DWORD start, end;
    int caret;
    int changes;
};

TEST_F(Win32EditControl, KeysEditAtTheCaretWithASelection)
{
    const int shift = VK_SHIFT, ctrl = VK_CONTROL;
    const SCase cases[] = {
        {"typing goes in at the caret", u"abc", {{{VK_HOME, -'X'}}, {{VK_END, -'Y'}}}, u"XabcY", 5, 5, 5, 2},
        {"Backspace and Delete beside the caret", u"abcd", {{{VK_LEFT, VK_LEFT, -0x08, VK_DELETE}}}, u"ad", 1, 1, 1, 2},
        {"nothing to remove at the ends", u"ab", {{{-0x08, -0x08, -0x08, VK_DELETE}}}, u"", 0, 0, 0, 2},
        {"Shift selects toward Home", u"abc", {{{VK_LEFT}}, {{VK_HOME}, {shift}}}, u"abc", 0, 2, 0, 0},
        {"Shift selects toward End", u"abc", {{{VK_HOME}}, {{VK_END}, {shift}}}, u"abc", 0, 3, 3, 0},
        {"typing replaces the selection", u"abc", {{{VK_LEFT, VK_LEFT}, {shift}}, {{-'Z'}}}, u"aZ", 2, 2, 2, 1},
        {"Delete removes the selection", u"abc", {{{VK_HOME}}, {{VK_RIGHT}, {shift}}, {{VK_DELETE}}}, u"bc", 0, 0, 0, 1},
        {"Ctrl+A and typing replace all", u"abc", {{{'A'}, {ctrl}}, {{-'q'}}}, u"q", 1, 1, 1, 1},
        {"Ctrl+A and Backspace empty the field", u"abc", {{{'A'}, {ctrl}}, {{-0x08}}}, u"", 0, 0, 0, 1},
        {"Right leaves a selection at its end", u"abc", {{{'A'}, {ctrl}}, {{VK_RIGHT}}}, u"abc", 3, 3, 3, 0},
        {"Left leaves a selection at its start", u"abc", {{{'A'}, {ctrl}}, {{VK_LEFT}}}, u"abc", 0, 0, 0, 0},
        {"Return, Escape, Tab and Ctrl letters type nothing", u"ab", {{{-'\r', -0x1B, -'\t', -0x01, -0x7F}}}, u"ab", 2, 2, 2, 0},
        {"a surrogate pair is one character", u"a\U0001F600b", {{{VK_LEFT, VK_LEFT}}, {{VK_RIGHT}, {shift}}, {{VK_DELETE}}},
         u"ab", 1, 1, 1, 1},
        {"Backspace takes a whole pair", u"a\U0001F600", {{{-0x08}}}, u"a", 1, 1, 1, 1},
        {"cut and paste through the clipboard", u"abc",
         {{{VK_HOME}, {shift}}, {{'X'}, {ctrl}}, {{'V', 'V'}, {ctrl}}, {{VK_HOME, VK_RIGHT}}, {{VK_RIGHT}, {shift}},
          {{'C'}, {ctrl}}, {{VK_END}}, {{'V'}, {ctrl}}},
         u"abcabcb", 7, 7, 7, 4},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetWindowTextW(edit, u"");
        SetWindowTextW(edit, c.initial);
        ASSERT_EQ(SelectionStart(), std::u16string(c.initial).size());
        changes = 0;
        for (const SStep& step : c.steps)
            Play(step.keys, step.modifiers);
        EXPECT_EQ(Text(), std::u16string(c.text));
        EXPECT_EQ(SelectionStart(), c.start);
        EXPECT_EQ(SelectionEnd(), c.end);
        EXPECT_EQ(Caret(), c.caret);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(Win32EditControl, MessagesSetTheSelectionReplaceItAndKeepToTheLimit)
{
    SetWindowTextW(edit, u"hello");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(SelectionStart(), 0u);
    EXPECT_EQ(SelectionEnd(), 5u);
    // The anchor stays where it was set; the caret goes where the second end says.
    SendMessageW(edit, EM_SETSEL, 4, 1);
    EXPECT_EQ(SelectionStart(), 1u);
    EXPECT_EQ(SelectionEnd(), 4u);
    EXPECT_EQ(Caret(), 1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"\r\nEL\tL"));
    EXPECT_EQ(Text(), u"hELLo");
    EXPECT_EQ(Caret(), 4);
    // The same text set again leaves the selection; a new one puts the caret at its end.
    SendMessageW(edit, EM_SETSEL, 0, 2);
    SetWindowTextW(edit, u"hELLo");
    EXPECT_EQ(SelectionEnd(), 2u);
    SetWindowTextW(edit, u"new");
    EXPECT_EQ(SelectionStart(), 3u);
    // Typing and pasting stop at the limit.
    SendMessageW(edit, EM_SETLIMITTEXT, 5, 0);
    Play({-'1', -'2', -'3'});
    EXPECT_EQ(Text(), u"new12");
    SendMessageW(edit, EM_SETSEL, 0, 1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"ABCDEF"));
    EXPECT_EQ(Text(), u"Aew12"); // one unit of room once the selection goes
    // A read-only field moves its caret but keeps its text.
    SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) | ES_READONLY);
    Play({VK_HOME, -'x', VK_DELETE});
    EXPECT_EQ(SelectionStart(), 0u);
    EXPECT_EQ(Text(), u"Aew12");
}

// A text wider than the field scrolls so that the caret stays in view: a click near the
// right edge lands near the end of the text while the caret is there, near its start after
// Home.
TEST_F(Win32EditControl, ALongTextScrollsToKeepTheCaretInView)
{
    std::u16string text;
    for (int i = 0; i < 8; ++i)
        text += u"0123456789";
    SetWindowTextW(edit, text.c_str());
    ClickAt(110);
    EXPECT_GT(Caret(), 60);
    Play({VK_HOME});
    ClickAt(110);
    EXPECT_LT(Caret(), 30);
    EXPECT_GT(Caret(), 5);
    // A click, and a drag with the button held, select.
    ClickAt(5);
    EXPECT_EQ(Caret(), 0);
    SendMessageW(edit, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 10));
    SendMessageW(edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 10));
    SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(60, 10));
    EXPECT_EQ(SelectionStart(), 0u);
    EXPECT_GT(SelectionEnd(), 3u);
}

// The caret and the selection show while the field has the keyboard, and go with it.
TEST_F(Win32EditControl, CaretAndSelectionShowOnlyWithTheKeyboard)
{
    SetWindowTextW(edit, u"wide text");
    const auto pixels = [&] {
        UpdateWindow(top);
        UpdateWindow(edit);
        int width = 0;
        return Testing::ReadWindowPixels(edit, &width);
    };
    const auto blue = [](const std::vector<uint32_t>& shown) {
        int count = 0;
        for (uint32_t pixel : shown)
            count += (pixel & 0xFFFFFF) == 0x0078D7;
        return count;
    };
    SendMessageW(edit, EM_SETSEL, 0, -1);
    const std::vector<uint32_t> selected = pixels();
    EXPECT_GT(blue(selected), 100);
    SendMessageW(edit, EM_SETSEL, 2, 2);
    const std::vector<uint32_t> caret = pixels();
    EXPECT_EQ(blue(caret), 0);
    SetFocus(top);
    const std::vector<uint32_t> unfocused = pixels();
    EXPECT_NE(caret, unfocused);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    EXPECT_EQ(blue(pixels()), 0);
}

// A window whose procedure leaves erasing to the system gets its class's background brush,
// given as a brush or as a system colour index + 1; without one it is left alone.
TEST_F(Win32EditControl, DefaultErasingPaintsTheClassBackground)
{
    struct SBackground
    {
        const char16_t* name;
        HBRUSH brush;
        uint32_t expected;
    } backgrounds[] = {
        {u"VelmoEraseBrushClass", GetSysColorBrush(COLOR_BTNFACE), 0xF0F0F0},
        {u"VelmoEraseIndexClass", reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)), 0xFFFFFF},
        {u"VelmoEraseNoneClass", nullptr, 0x000000},
    };
    for (const SBackground& background : backgrounds)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = background.name;
        windowClass.hbrBackground = background.brush;
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        HWND window = CreateWindowExW(0, background.name, u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                                      nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        UpdateWindow(window);
        int width = 0;
        const std::vector<uint32_t> shown = Testing::ReadWindowPixels(window, &width);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[shown.size() / 2] & 0xFFFFFF, background.expected) << width;
        DestroyWindow(window);
        UnregisterClassW(background.name, nullptr);
    }
}
} // namespace
