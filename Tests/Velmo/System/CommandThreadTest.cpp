/*
 * Checks that a command thread runs its command once per start and that the ownership argument
 * decides who deletes the command. CountingCommand reports through pointers to the test's locals,
 * which outlive both the thread object and the command.
 */
#include "Velmo/System/CommandThread.h"

#include <gtest/gtest.h>

#include <atomic>

using Velmo::System::CCommandThread;
using Velmo::System::CThread;

namespace
{

struct CountingCommand : Velmo::Core::ICommand
{
    std::atomic<int>* runs;
    bool* destroyed;
    CountingCommand(std::atomic<int>* runs, bool* destroyed) : runs(runs), destroyed(destroyed) {}
    void Execute() override { ++*runs; }
    ~CountingCommand() override { *destroyed = true; }
};

} // namespace

TEST(CommandThread, RunsItsCommandOncePerStartAndIsJoined)
{
    std::atomic<int> runs{0};
    bool destroyed = false;
    {
        // The last argument starts the thread at once, so the first Wait needs no Start().
        CCommandThread thread(new CountingCommand(&runs, &destroyed), 1, true);
        EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
        EXPECT_EQ(runs, 1);
        thread.Start(0.5f);
        EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
        EXPECT_EQ(runs, 2);
        // The command survives between runs and goes only with the thread object.
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);
}

TEST(CommandThread, OwnershipDecidesWhetherTheCommandDiesWithTheThread)
{
    struct Case
    {
        int ownership;
        bool start;
        bool destroyed;
    };
    // An owned command is deleted even if the thread never started, as the first row shows.
    const Case cases[] = {{1, false, true}, {1, true, true}, {0, false, false}, {0, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ownership " << c.ownership << " start " << c.start);
        std::atomic<int> runs{0};
        bool destroyed = false;
        auto* command = new CountingCommand(&runs, &destroyed);
        {
            CCommandThread thread(command, c.ownership, c.start);
            if (c.start)
                EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
            else
                EXPECT_EQ(thread.Wait(0), CThread::WaitFailed);
        }
        EXPECT_EQ(runs, c.start ? 1 : 0);
        EXPECT_EQ(destroyed, c.destroyed);
        // With ownership 0 the command is still the test's to free.
        if (!destroyed)
            delete command;
    }
}
