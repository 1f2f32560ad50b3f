// Waiting for a thread's messages with a time limit, on the real clock: what ends the wait
// (a posted message, a due timer, the limit) and what does not (a message sent from another
// thread, which is served while the wait goes on). Key messages translated with the modifiers
// of their time.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Velmo::Win32;

namespace
{
using Clock = std::chrono::steady_clock;

DWORD WaitForInput(DWORD milliseconds)
{
    return MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}
} // namespace

TEST(Win32MessageWait, EndsAtTheLimitOrForAPostedMessageOrADueTimer)
{
    Velmo::Tests::PumpMessages();
    // Nothing comes: the limit ends it, not earlier.
    const auto start = Clock::now();
    EXPECT_EQ(WaitForInput(30), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));

    // A message posted from another thread ends a wait without a limit.
    const DWORD self = GetCurrentThreadId();
    std::thread poster([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostThreadMessageW(self, WM_USER + 5, 0, 0);
    });
    EXPECT_EQ(WaitForInput(INFINITE), WAIT_OBJECT_0);
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);

    // A timer falling due ends it too; the tick is there to take, and a wait without input
    // leaves it there.
    Velmo::Tests::Recorder recorder;
    HWND window = Velmo::Tests::CreateRecordingWindow(&recorder);
    ASSERT_NE(SetTimer(window, 3, 25, nullptr), 0u);
    EXPECT_EQ(WaitForInput(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForInput(0), WAIT_OBJECT_0);
    ASSERT_TRUE(PeekMessageW(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    KillTimer(window, 3);
    DestroyWindow(window);
    Velmo::Tests::PumpMessages();

    // Only the form without handles is there.
    HANDLE handle = nullptr;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST(Win32MessageWait, MessagesSentFromAnotherThreadAreServedWhileItWaits)
{
    Velmo::Tests::Recorder recorder;
    HWND window = Velmo::Tests::CreateRecordingWindow(&recorder);
    Velmo::Tests::PumpMessages();
    std::atomic<LRESULT> answer{-1};
    recorder.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_USER + 1)
            return false;
        result = 42;
        return true;
    };
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answer = SendMessageW(window, WM_USER + 1, 0, 0);
    });
    // The sent message is answered during the wait, which still ends at its limit.
    EXPECT_EQ(WaitForInput(300), WAIT_TIMEOUT);
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(recorder.Count(WM_USER + 1), 1);
    DestroyWindow(window);
    Velmo::Tests::PumpMessages();
}

// Shift pressed, a letter pressed and released, Shift released, all before the thread takes
// any of it (a fast typist, a busy GUI thread): the letter is still a capital.
TEST(Win32MessageWait, AKeyIsTranslatedWithTheModifiersOfItsTime)
{
    Velmo::Tests::Recorder recorder;
    HWND window = Velmo::Tests::CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    SetFocus(window);
    Velmo::Tests::PumpMessages();
    for (const auto& [key, down] : std::vector<std::pair<int, bool>>{{VK_SHIFT, true}, {'S', true}, {'S', false},
                                                                      {VK_SHIFT, false}, {'S', true}, {'S', false}})
        DisplayBridge::PressKey(key, down);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::vector<WPARAM> characters;
    for (const Velmo::Tests::Received& received : recorder.messages)
        if (received.message == WM_CHAR)
            characters.push_back(received.wParam);
    EXPECT_EQ(characters, (std::vector<WPARAM>{'S', 's'}));
    DestroyWindow(window);
    Velmo::Tests::PumpMessages();
}

// The same fast Shift+Right read by a control as it handles the key: GetKeyState and
// GetKeyboardState answer as the keys the thread has taken left them, the sided Shift too.
TEST(Win32MessageWait, KeyStateIsAsTheThreadsKeyMessagesLeftIt)
{
    Velmo::Tests::Recorder recorder;
    HWND window = Velmo::Tests::CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    SetFocus(window);
    Velmo::Tests::PumpMessages();
    for (const auto& [key, down] : std::vector<std::pair<int, bool>>{{VK_SHIFT, true}, {VK_RIGHT, true}, {VK_RIGHT, false},
                                                                      {VK_SHIFT, false}, {VK_RIGHT, true}, {VK_RIGHT, false}})
        DisplayBridge::PressKey(key, down);
    EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0) << "the keyboard itself has Shift up";
    std::vector<std::vector<bool>> seen; // Shift, left Shift, keyboard Shift at each Right
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_RIGHT)
        {
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            seen.push_back({GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_LSHIFT) < 0, (keys[VK_SHIFT] & 0x80) != 0});
        }
    EXPECT_EQ(seen, (std::vector<std::vector<bool>>{{true, true, true}, {false, false, false}}));
    DestroyWindow(window);
    Velmo::Tests::PumpMessages();
}

// Letters arrive as keys that translation turns into characters, other printable characters
// as characters: typed fast, before the thread takes any of them, they keep their order.
TEST(Win32MessageWait, TranslatedAndTypedCharactersKeepTheirOrder)
{
    Velmo::Tests::Recorder recorder;
    HWND window = Velmo::Tests::CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
    SetFocus(window);
    Velmo::Tests::PumpMessages();
    DisplayBridge::PressKey('G', true);
    DisplayBridge::PressKey('G', false);
    DisplayBridge::TypeCharacter(u'-');
    DisplayBridge::PressKey('N', true);
    DisplayBridge::TypeCharacter(u'/');
    DisplayBridge::PressKey('N', false);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::u16string characters;
    for (const Velmo::Tests::Received& received : recorder.messages)
        if (received.message == WM_CHAR)
            characters += char16_t(received.wParam);
    EXPECT_EQ(characters, u"g-n/");
    DestroyWindow(window);
    Velmo::Tests::PumpMessages();
}
