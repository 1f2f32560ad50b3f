// Menus of the window layer: handles and their lifetime, item states, the per-window system
// menu and its Close item against the caption close command.
#include "Platform/Win32/Menus.h"

#include <gtest/gtest.h>

#include "Win32TestHelpers.h"

namespace Velmo::Tests
{
namespace
{
TEST(Win32Menus, DestroyMenuTakesAttachedSubMenusAndStaleHandlesFail)
{
    const HMENU menu = CreateMenu();
    ASSERT_NE(menu, nullptr);
    // A window handle or a made-up value is no menu.
    Recorder recorder;
    const HWND window = CreateRecordingWindow(&recorder);
    for (HMENU foreign : {reinterpret_cast<HMENU>(window), reinterpret_cast<HMENU>(uintptr_t{0x1234}), HMENU{}})
    {
        SetLastError(0);
        EXPECT_EQ(EnableMenuItem(foreign, 0, MF_BYPOSITION | MF_GRAYED), -1);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
        EXPECT_FALSE(DestroyMenu(foreign));
    }
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    DestroyWindow(window);
}

TEST(Win32Menus, EnableMenuItemGivesThePreviousStateByCommandAndByPosition)
{
    Recorder recorder;
    const HWND window = CreateRecordingWindow(&recorder, nullptr, WS_SYSMENU);
    const HMENU system = GetSystemMenu(window, FALSE);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(GetSystemMenu(window, FALSE), system);

    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_DISABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED), MF_DISABLED);
    EXPECT_EQ(EnableMenuItem(system, 0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(system, 0, MF_BYPOSITION | MF_ENABLED), MF_GRAYED);
    // No such item: a command nobody has, a position past the end.
    EXPECT_EQ(EnableMenuItem(system, 0x4321, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(EnableMenuItem(system, 99, MF_BYPOSITION | MF_GRAYED), -1);
    DestroyWindow(window);
    // The window took its system menu with it.
    EXPECT_EQ(EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_GRAYED), -1);
    EXPECT_EQ(GetSystemMenu(window, FALSE), nullptr);
}

TEST(Win32Menus, AGreyedCloseInTheSystemMenuRefusesTheCloseCommandUntilReverted)
{
    Recorder recorder;
    HWND window = CreateRecordingWindow(&recorder, nullptr, WS_SYSMENU);
    const HMENU system = GetSystemMenu(window, FALSE);
    for (UINT flags : {MF_GRAYED, MF_DISABLED})
    {
        EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | flags);
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(IsWindow(window)) << flags;
        EXPECT_EQ(recorder.Count(WM_CLOSE), 0);
    }
    // Re-enabled: the command closes again.
    EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED);
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));

    // Reverting drops the window's copy: a fresh one has Close enabled.
    window = CreateRecordingWindow(&recorder, nullptr, WS_SYSMENU);
    const HMENU greyed = GetSystemMenu(window, FALSE);
    EnableMenuItem(greyed, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(GetSystemMenu(window, TRUE), nullptr);
    EXPECT_EQ(EnableMenuItem(greyed, static_cast<UINT>(SC_CLOSE), MF_GRAYED), -1);
    const HMENU fresh = GetSystemMenu(window, FALSE);
    EXPECT_NE(fresh, greyed);
    EXPECT_EQ(EnableMenuItem(fresh, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_ENABLED), MF_ENABLED);
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
}
} // namespace
} // namespace Velmo::Tests
