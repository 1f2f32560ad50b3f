// Where the keyboard's messages go: to the window that has the focus when the thread takes them,
// after the input queued before them has been handled. Keys typed right after a click that
// moves the focus, opens a modal window or a pop-up menu reach what the click made; keys left
// for a window that went reach the new focus or are counted as dropped.
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Menus.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Velmo::Win32;
using namespace Velmo::Tests;

namespace
{
std::u16string TextOf(HWND hwnd)
{
    WCHAR buffer[64] = {};
    GetWindowTextW(hwnd, buffer, 64);
    return buffer;
}

void Tap(int key)
{
    Testing::PressKey(key, true);
    Testing::PressKey(key, false);
}

// A visible top-level window with two edit fields, the first one with the focus, and a
// recording "opener" whose click runs what a row asks for.
class Win32KeyTarget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::ResetInput();
        ASSERT_TRUE(RegisterSystemControlClasses());
        top = CreateRecordingWindow(&topRecorder, nullptr, WS_VISIBLE, RECT{0, 0, 400, 100});
        first = MakeField(10);
        second = MakeField(140);
        opener = CreateRecordingWindow(&openerRecorder, top, WS_CHILD | WS_VISIBLE, RECT{270, 10, 390, 40});
        ASSERT_NE(opener, nullptr);
        SetFocus(first);
        PumpMessages();
    }
    void TearDown() override
    {
        if (IsWindow(top))
            DestroyWindow(top);
        PumpMessages();
        Testing::ResetInput();
    }
    HWND MakeField(int x)
    {
        return CreateWindowExW(0, kEditClassName, u"", WS_CHILD | WS_VISIBLE, x, 10, 120, 22, top, nullptr, nullptr,
                               nullptr);
    }
    // A click at the centre of a window, injected without running the thread.
    static void Click(HWND hwnd)
    {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        Testing::MoveMouse((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        Testing::PressMouseButton(0, true);
        Testing::PressMouseButton(0, false);
    }

    Recorder topRecorder;
    Recorder openerRecorder;
    HWND top = nullptr;
    HWND first = nullptr;
    HWND second = nullptr;
    HWND opener = nullptr;
};

// "ab" and Return typed at once after the click, before the thread ran: they reach what the
// click gave the keyboard to, never the field that had it.
TEST_F(Win32KeyTarget, KeysTypedRightAfterAClickReachWhatTheClickGaveTheKeyboard)
{
    enum class Opens
    {
        Nothing,     // a click on the second field, which takes the focus
        ModalWindow, // the opener runs a modal window whose field takes the focus
        Menu,        // the opener tracks a pop-up menu: "Alpha" (1), "Beta" (2)
    };
    const struct
    {
        const char* name;
        Opens opens;
    } rows[] = {{"field", Opens::Nothing}, {"modal window", Opens::ModalWindow}, {"menu", Opens::Menu}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetWindowTextW(first, u"");
        SetWindowTextW(second, u"");
        SetFocus(first);
        PumpMessages();
        std::u16string modalText;
        bool modalEnded = false;
        UINT chosen = 0;
        openerRecorder.handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
            if (message != WM_LBUTTONUP)
                return false;
            if (row.opens == Opens::ModalWindow)
            {
                Recorder dialogRecorder;
                HWND dialog = CreateRecordingWindow(&dialogRecorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{50, 50, 250, 90});
                HWND field = CreateWindowExW(0, kEditClassName, u"", WS_CHILD | WS_VISIBLE, 5, 5, 150, 22, dialog,
                                             nullptr, nullptr, nullptr);
                EnableWindow(top, FALSE);
                SetFocus(field);
                // Its loop ends at the Return its field is given.
                PumpUntil([&] {
                    MSG msg;
                    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    {
                        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && msg.hwnd == field)
                            modalEnded = true;
                        TranslateMessage(&msg);
                        DispatchMessageW(&msg);
                    }
                    return modalEnded;
                });
                modalText = TextOf(field);
                EnableWindow(top, TRUE);
                DestroyWindow(dialog);
            }
            else if (row.opens == Opens::Menu)
            {
                HMENU menu = CreatePopupMenu();
                for (UINT id : {1u, 2u})
                {
                    MENUITEMINFOW item{};
                    item.cbSize = sizeof(item);
                    item.fMask = MIIM_ID | MIIM_STRING;
                    item.wID = id;
                    item.dwTypeData = const_cast<WCHAR*>(id == 1 ? u"Alpha" : u"Beta");
                    InsertMenuItemW(menu, id - 1, TRUE, &item);
                }
                Testing::SetModalAnswerer([](const ModalRequest&) {
                    ModalAnswer wait;
                    wait.action = ModalAnswer::Action::Wait;
                    return wait;
                });
                chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 50, 0, opener, nullptr));
                Testing::SetModalAnswerer(nullptr);
                DestroyMenu(menu);
            }
            return true;
        };
        Click(row.opens == Opens::Nothing ? second : opener);
        Tap('A');
        Tap('B');
        Tap(VK_RETURN);
        PumpTranslating();
        openerRecorder.handler = nullptr;

        EXPECT_EQ(TextOf(first), u"") << "keys reached the field that had the keyboard before the click";
        EXPECT_EQ(TextOf(second), row.opens == Opens::Nothing ? u"ab" : u"");
        if (row.opens == Opens::ModalWindow)
        {
            EXPECT_TRUE(modalEnded);
            EXPECT_EQ(modalText, u"ab");
        }
        if (row.opens == Opens::Menu)
        {
            EXPECT_EQ(chosen, 2u) << "'a' finds Alpha, 'b' Beta, Return chooses";
        }
        EXPECT_EQ(Testing::GetDroppedKeyCount(), 0);
    }
}

// Keys waiting for a field that goes before the thread takes them: the window with the focus
// then takes them, else the active window; with neither they are dropped and counted.
TEST_F(Win32KeyTarget, KeysForAWindowThatWentReachTheNewFocusOrAreCounted)
{
    const struct
    {
        const char* name;
        bool focusAnother;  // the second field takes the focus as the first goes
        bool topGoesToo;    // nothing is left to take them
        int dropped;
    } rows[] = {{"new focus", true, false, 0}, {"active window", false, false, 0}, {"nobody", false, true, 4}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(IsWindow(top)) << "only the last row takes the window away";
        if (!IsWindow(first))
            first = MakeField(10);
        SetWindowTextW(second, u"");
        Testing::ResetInput();
        SetActiveWindow(top);
        SetFocus(first);
        PumpMessages();
        topRecorder.messages.clear();
        Tap('A');
        Tap('B');
        DestroyWindow(first);
        if (row.focusAnother)
            SetFocus(second);
        if (row.topGoesToo)
            DestroyWindow(top);
        PumpTranslating();
        if (!row.topGoesToo)
        {
            EXPECT_EQ(TextOf(second), row.focusAnother ? u"ab" : u"");
            EXPECT_EQ(topRecorder.Count(WM_KEYDOWN), row.focusAnother ? 0 : 2);
        }
        EXPECT_EQ(Testing::GetDroppedKeyCount(), row.dropped);
    }
}

// The focus moves to a window of another thread while keys wait in this thread's queue: that
// thread takes them, in order.
TEST_F(Win32KeyTarget, KeysFollowTheFocusToAnotherThreadsWindow)
{
    Recorder otherRecorder;
    std::atomic<HWND> other{nullptr};
    std::atomic<bool> stop{false};
    std::thread thread([&] {
        HWND window = CreateRecordingWindow(&otherRecorder, nullptr, WS_VISIBLE, RECT{500, 0, 600, 100});
        other = window;
        PumpUntil([&] { return stop.load(); });
        DestroyWindow(window);
        PumpMessages();
    });
    ASSERT_TRUE(WaitUntil([&] { return other.load() != nullptr; }));
    Tap('A');
    Tap('B');
    SetFocus(other);
    PumpTranslating();
    EXPECT_TRUE(WaitUntil([&] { return otherRecorder.Count(WM_KEYUP) == 2; }));
    stop = true;
    thread.join();
    std::vector<WPARAM> downs;
    for (const Received& received : otherRecorder.messages)
        if (received.message == WM_KEYDOWN)
            downs.push_back(received.wParam);
    EXPECT_EQ(downs, (std::vector<WPARAM>{'A', 'B'}));
    EXPECT_EQ(TextOf(first), u"");
    EXPECT_EQ(Testing::GetDroppedKeyCount(), 0);
}

// A typist on another thread (the display's) while this thread moves the focus between the two
// fields after every key it takes: each key reaches the field that had the focus when it was
// taken, so the fields take turns, and no key is lost or reordered.
TEST_F(Win32KeyTarget, KeysFromAnotherThreadFollowTheFocusAsEachIsTaken)
{
    constexpr int Keys = 400;
    std::atomic<int> typed{0};
    std::thread typist([&] {
        for (int i = 0; i < Keys; ++i)
        {
            Testing::TypeCharacter(char16_t(u'a' + i % 2));
            typed = i + 1;
            if (i % 16 == 0)
                std::this_thread::yield();
        }
    });
    std::u16string firstText, secondText;
    int taken = 0, misdirected = 0;
    // Only the characters are taken: each one is judged before the focus moves.
    const bool done = WaitUntil([&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE))
        {
            (msg.hwnd == first ? firstText : secondText).push_back(char16_t(msg.wParam));
            misdirected += msg.hwnd != (taken % 2 == 0 ? first : second) ? 1 : 0;
            ++taken;
            SetFocus(taken % 2 == 0 ? first : second);
        }
        return taken == Keys;
    });
    typist.join();
    EXPECT_TRUE(done) << taken << " of " << typed.load() << " keys taken";
    EXPECT_EQ(misdirected, 0);
    // Key i was an 'a' for even i: the first field took every even key, the second every odd.
    EXPECT_EQ(firstText, std::u16string(Keys / 2, u'a'));
    EXPECT_EQ(secondText, std::u16string(Keys / 2, u'b'));
    EXPECT_EQ(Testing::GetDroppedKeyCount(), 0);
}
} // namespace
