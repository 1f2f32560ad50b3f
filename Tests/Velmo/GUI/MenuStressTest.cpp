// Several GUI threads use the process-wide menu table and item-data registry at once: each
// builds and tears down its own menus, chooses items, and closes windows whose system menus
// grey Close, while threads that end take their windows' system menus with them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Win32/Menus.h"
#include "Velmo/GUI/PopupMenu.h"
#include "Win32TestHelpers.h"

namespace Velmo::GUI
{
namespace
{
using namespace Win32;

TEST(MenuStress, GuiThreadsShareTheMenuTable)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&failures] {
            for (int round = 0; round < kRounds; ++round)
            {
                CPopupMenu menu;
                CMenu sub("Sub");
                sub.AddTextItem("Leaf", nullptr);
                menu.AddTextItem("A", "S");
                menu.AddSubMenu(&sub, 0);
                if (CMenuBase::HandleMenuCommand(0, reinterpret_cast<LPARAM>(sub.GetNativeHandle())) != 0)
                    ++failures;
                menu.Clear(true);

                const HWND window = Tests::CreateRecordingWindow(nullptr, nullptr, WS_SYSMENU);
                const HMENU system = GetSystemMenu(window, FALSE);
                EnableMenuItem(system, static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
                SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                if (!IsWindow(window))
                    ++failures;
                // Every other window is left for the thread's end to destroy.
                if (round % 2 == 0)
                    DestroyWindow(window);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
} // namespace
} // namespace Velmo::GUI
