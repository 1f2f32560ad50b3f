// Message boxes and dialogs on several GUI threads at once: the dialog, control and local
// memory tables are shared by every thread.
#include "Velmo/GUI/CustomMessageBox.h"

#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using namespace Velmo::Win32;
using namespace Velmo::GUI::Dialogs;

TEST(MessageBoxStressTest, BoxesOnSeveralThreadsGetTheirOwnAnswers)
{
    // Each box ticks its check box, then presses the button its thread's number names.
    Testing::SetModalAnswerer([](const ModalRequest& request) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Choose;
        answer.choice = IsDlgButtonChecked(request.window, kBoxCheckBoxId) == BST_CHECKED
                            ? 23 + (request.text.back() - '0')
                            : kBoxCheckBoxId;
        return answer;
    });
    constexpr int kThreads = 4;
    constexpr int kBoxes = 25;
    std::atomic<int> wrong{0};
    std::atomic<size_t> leftInLocalMemory{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            MessageBoxParams params;
            std::snprintf(params.customButtons, sizeof params.customButtons, "A\nB\nC\nD");
            const char text[] = {'N', 'o', '.', static_cast<char>('0' + t), '\0'};
            for (int i = 0; i < kBoxes; ++i)
            {
                const int result = ShowCustomMessageBox(nullptr, text, "Stress", kBoxDontShowAgain, &params);
                if (result != (0x04000000 | (23 + t)))
                    ++wrong;
            }
        });
    // Local memory is taken and given back meanwhile on this thread.
    for (int i = 0; i < 2000; ++i)
    {
        HLOCAL block = LocalAlloc(LMEM_MOVEABLE, 64);
        const void* memory = LocalLock(block);
        if (LocalBytesFrom(static_cast<const char*>(memory) + 10) != 54)
            ++leftInLocalMemory;
        LocalFree(block);
    }
    for (std::thread& thread : threads)
        thread.join();
    Testing::SetModalAnswerer(nullptr);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(leftInLocalMemory.load(), 0u);
}
// System boxes on several threads at once, each answered through its own keys: the keyboard
// focus is one for every thread, so each answer's Return must press the button of its own box.
TEST(MessageBoxStressTest, SystemBoxesOnSeveralThreadsPressTheirOwnButtons)
{
    // The thread's number ends the text; even threads retry, odd ones ignore (Abort is the default).
    Testing::SetModalAnswerer([](const ModalRequest& request) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Choose;
        answer.choice = (request.text.back() - '0') % 2 == 0 ? IDRETRY : IDIGNORE;
        return answer;
    });
    constexpr int kThreads = 4;
    constexpr int kBoxes = 100;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            const char text[] = {'N', 'o', '.', static_cast<char>('0' + t), '\0'};
            for (int i = 0; i < kBoxes; ++i)
                if (MessageBoxUtf8(nullptr, text, "Stress", MB_ABORTRETRYIGNORE) != (t % 2 == 0 ? IDRETRY : IDIGNORE))
                    ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    Testing::SetModalAnswerer(nullptr);
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace
