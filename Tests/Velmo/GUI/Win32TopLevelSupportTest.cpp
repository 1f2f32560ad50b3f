// What top-level windows need of the window layer: class names (and the
// message-only parent's), the owner slot, the caption close command against
// CS_NOCLOSE classes, and WaitMessage waking on another thread's post.
#include "Platform/Win32/Win32.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace Velmo::Win32;
using Velmo::Tests::Recorder;

TEST(Win32TopLevelSupport, ClassNamesOwnersAndTheCloseCommand)
{
    WCHAR name[64] = {};
    EXPECT_EQ(GetClassNameW(HWND_MESSAGE, name, 64), 7);
    EXPECT_EQ(std::u16string(name), u"Message");
    EXPECT_EQ(GetClassNameW(HWND_MESSAGE, name, 4), 3);
    EXPECT_EQ(std::u16string(name), u"Mes");

    Recorder ownerRecorder, ownedRecorder;
    const HWND owner = Velmo::Tests::CreateRecordingWindow(&ownerRecorder, nullptr);
    const HWND owned = Velmo::Tests::CreateRecordingWindow(&ownedRecorder, nullptr);
    ASSERT_GT(GetClassNameW(owned, name, 64), 0);
    EXPECT_EQ(std::u16string(name), std::u16string(Velmo::Tests::kClassName));
    EXPECT_EQ(GetClassNameW(reinterpret_cast<HWND>(0x7FFF0001), name, 64), 0);

    SetWindowLongPtrW(owned, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
    EXPECT_EQ(GetWindowLongPtrW(owned, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(owner));
    SetWindowLongPtrW(owned, GWLP_HWNDPARENT, 0);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), nullptr);

    // A class with CS_NOCLOSE ignores the close command; others get WM_CLOSE.
    WNDCLASSEXW noClose{};
    noClose.cbSize = sizeof(noClose);
    noClose.style = CS_NOCLOSE;
    noClose.lpfnWndProc = &DefWindowProcW;
    noClose.lpszClassName = u"VelmoTestNoCloseClass";
    RegisterClassExW(&noClose);
    const HWND stubborn = CreateWindowExW(0, u"VelmoTestNoCloseClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                          nullptr, nullptr);
    ASSERT_NE(stubborn, nullptr);
    SendMessageW(stubborn, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(stubborn));
    SendMessageW(owned, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(ownedRecorder.Count(WM_CLOSE), 1);
    EXPECT_FALSE(IsWindow(owned));
    DestroyWindow(stubborn);
    DestroyWindow(owner);
    EXPECT_NE(GetSysColorBrush(COLOR_WINDOW), nullptr);
    EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), GetSysColorBrush(COLOR_BTNFACE));
}

TEST(Win32TopLevelSupport, WaitMessageReturnsWhenAnotherThreadPosts)
{
    Recorder recorder;
    const HWND window = Velmo::Tests::CreateRecordingWindow(&recorder);
    Velmo::Tests::PumpMessages();
    // The poster and the waiter meet many times: the wait must never miss a post.
    for (int round = 0; round < 200; ++round)
    {
        std::atomic<bool> waiting{false};
        std::thread poster([&] {
            Velmo::Tests::WaitUntil([&] { return waiting.load(); });
            PostMessageW(window, WM_USER + 5, static_cast<WPARAM>(round), 0);
        });
        waiting = true;
        EXPECT_TRUE(WaitMessage());
        poster.join();
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_USER + 5);
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(round));
    }
    // A message already waiting returns at once.
    PostMessageW(window, WM_USER + 6, 0, 0);
    EXPECT_TRUE(WaitMessage());
    Velmo::Tests::PumpMessages();
    DestroyWindow(window);
}
