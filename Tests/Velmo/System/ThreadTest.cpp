/*
 * Checks how CThread starts, prioritizes, identifies, waits for and lets go of threads. The thread
 * entries report into structs on the test's stack, and BlockingEntry holds its thread at a known
 * point: started tells that it runs, release lets it end. A CThread object does not wait for its
 * thread when destroyed, so a test must see the entry finish, through Wait, WaitForThreadId or the
 * finished flag, before its struct goes away.
 */
#include "Velmo/System/Event.h"
#include "Velmo/System/ProcessorCount.h"
#include "Velmo/System/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using Velmo::System::CEvent;
using Velmo::System::CThread;

namespace
{

// An entry that reports where it ran, then blocks until released.
struct BlockingEntry
{
    CEvent release{false};
    CEvent started{false};
    std::atomic<int> runs{0};
    // Set as the entry's last step, so a wait that returns while this is false came back too
    // early.
    std::atomic<bool> finished{false};
    std::atomic<bool> sawItselfCurrent{false};
    // Optional; null skips the check of the current thread.
    CThread* thread = nullptr;

    // The results are stored before started is set, so a test that has waited for started may read
    // them while the thread is still blocked.
    static bool Run(void* user)
    {
        auto* self = static_cast<BlockingEntry*>(user);
        if (self->thread)
            self->sawItselfCurrent = self->thread->IsCurrentThread();
        self->runs++;
        self->started.Set();
        self->release.Wait(-1);
        self->finished = true;
        return true;
    }
};

struct PriorityCase
{
    float priority;
    int level;
};

} // namespace

TEST(ThreadPriority, ScaleMapsToSevenLevels)
{
    // The cases fit six equal bands, the whole part of priority times 6: 0.1666 gives 0.9996 and
    // level 0, 0.1667 gives 1.0002 and level 1, 0.5 gives 3. Only 1.0 and above reach the seventh
    // level; negative values and NaN mean the default.
    const PriorityCase cases[] = {
        {0.0f, CThread::PriorityIdle},
        {0.1666f, CThread::PriorityIdle},
        {0.1667f, CThread::PriorityLowest},
        {0.3f, CThread::PriorityLowest},
        {0.34f, CThread::PriorityBelowNormal},
        {0.5f, CThread::PriorityNormal},
        {0.7f, CThread::PriorityAboveNormal},
        {0.99f, CThread::PriorityHighest},
        {0.99999f, CThread::PriorityHighest},
        {1.0f, CThread::PriorityTimeCritical},
        {7.0f, CThread::PriorityTimeCritical},
        {std::numeric_limits<float>::infinity(), CThread::PriorityTimeCritical},
        {-1.0f, CThread::PriorityDefault},
        {-0.0001f, CThread::PriorityDefault},
        {std::nanf(""), CThread::PriorityDefault},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.priority);
        EXPECT_EQ(CThread::PriorityToLevel(c.priority), c.level);
    }
}

TEST(ThreadPriority, StartKeepsRequestedLevelEvenWhenSystemRefuses)
{
    const float priorities[] = {-1.0f, 0.0f, 0.5f, 1.0f};
    for (float priority : priorities)
    {
        BlockingEntry entry;
        CThread thread(&BlockingEntry::Run, &entry, false);
        thread.Start(priority);
        entry.release.Set();
        EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
        EXPECT_EQ(entry.runs, 1);
        // The level reported is the one asked for, not what the system granted, since a process
        // without privileges may be refused the higher ones.
        EXPECT_EQ(thread.GetPriorityLevel(), CThread::PriorityToLevel(priority));
    }
}

// What a thread found of its own scheduling.
struct SchedulingProbe
{
    // The starting values are ones that no thread can report (nice ends at 19), so a probe that
    // never ran cannot pass.
    int policy = -1;
    int realtimePriority = -1;
    int nice = 99;

    static bool Run(void* user)
    {
        auto* self = static_cast<SchedulingProbe*>(user);
        sched_param param{};
        pthread_getschedparam(pthread_self(), &self->policy, &param);
        self->realtimePriority = param.sched_priority;
        // Linux keeps a nice value for each thread, so asking with the thread id reads this
        // thread's own and not the main thread's.
        self->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        return true;
    }
};

// Whether this process may put a thread in the real-time FIFO class (privilege or
// RLIMIT_RTPRIO), found out on a throw-away thread.
bool MayUseRealtime()
{
    bool allowed = false;
    std::thread probe([&] {
        sched_param param{};
        // The lowest FIFO priority, so that even the smallest RLIMIT_RTPRIO allowance counts as
        // permission.
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    probe.join();
    return allowed;
}

TEST(ThreadPriority, TimeCriticalGetsRealtimeClassWhereAllowedElseBestNice)
{
    SchedulingProbe probe;
    CThread thread(&SchedulingProbe::Run, &probe, false);
    thread.Start(1.0f);
    // The probe's fields are plain ints; they may be read only once the thread has ended.
    ASSERT_EQ(thread.Wait(-1), CThread::WaitEnded);
    if (MayUseRealtime())
    {
        EXPECT_EQ(probe.policy, SCHED_FIFO);
        // Modest: well below the audio servers' and the kernel's own threads.
        EXPECT_GE(probe.realtimePriority, 1);
        EXPECT_LE(probe.realtimePriority, 10);
        struct rlimit limit{};
        // The limit binds only a process that is not root and has a finite limit.
        if (geteuid() != 0 && getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        {
            EXPECT_LE(rlim_t(probe.realtimePriority), limit.rlim_cur);
        }
    }
    else
    {
        EXPECT_EQ(probe.policy, SCHED_OTHER);
        struct rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_NICE, &limit), 0);
        // RLIMIT_NICE allows nice values down to 20 minus the limit: 30 allows -10, and 40 or more
        // allows -20. A limit of 0 gives 20, which the min below turns into 0, the unchanged nice
        // value.
        const int best = limit.rlim_cur == RLIM_INFINITY ? -20 : std::max(-20, 20 - int(limit.rlim_cur));
        EXPECT_EQ(probe.nice, std::min(best, 0));
    }
}

TEST(Thread, NeverStartedThreadIsNobodysAndCannotBeWaitedFor)
{
    BlockingEntry entry;
    CThread thread(&BlockingEntry::Run, &entry, false);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_FALSE(thread.IsCurrentThread());
    // Starts as true, so the check below passes only if the other thread really wrote false.
    bool currentElsewhere = true;
    std::thread other([&] { currentElsewhere = thread.IsCurrentThread(); });
    other.join();
    EXPECT_FALSE(currentElsewhere);
    EXPECT_EQ(thread.Wait(0), CThread::WaitFailed);
    EXPECT_EQ(thread.Wait(-1), CThread::WaitFailed);
    EXPECT_EQ(entry.runs, 0);
}

TEST(Thread, RunsEntryKnowsItselfAndWaitTimesOutUntilItEnds)
{
    BlockingEntry entry;
    CThread thread(&BlockingEntry::Run, &entry, false);
    // Must be set before Start, because the entry reads the pointer as soon as it runs.
    entry.thread = &thread;
    thread.Start(-1.0f);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_FALSE(thread.IsCurrentThread());
    ASSERT_TRUE(entry.started.Wait(10000));
    EXPECT_TRUE(entry.sawItselfCurrent);

    // The entry is blocked on release, so both the poll and the short wait must run out.
    EXPECT_EQ(thread.Wait(0), CThread::WaitTimeout);
    EXPECT_EQ(thread.Wait(20), CThread::WaitTimeout);

    entry.release.Set();
    EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
    EXPECT_TRUE(entry.finished);
    // An ended thread stays waitable: asking again gives the same answer.
    EXPECT_EQ(thread.Wait(0), CThread::WaitEnded);
}

TEST(Thread, StartedByConstructorAndRestartedWithNewId)
{
    BlockingEntry entry;
    // Set once for both runs: the event has to stay set after a wait, or the restarted entry would
    // block.
    entry.release.Set();
    CThread thread(&BlockingEntry::Run, &entry, true);
    const uint32_t firstId = thread.GetThreadId();
    EXPECT_NE(firstId, 0u);
    EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);

    // The same object starts a second thread, which gets an id of its own.
    thread.Start(0.5f);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), firstId);
    EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
    EXPECT_EQ(entry.runs, 2);
}

TEST(Thread, NullEntryStillRunsAndEnds)
{
    // Without an entry there is nothing to run, yet the thread must still count as started and
    // ended.
    CThread thread(nullptr, nullptr, true);
    EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
}

TEST(Thread, WaitingForItselfWithoutLimitFailsInsteadOfHanging)
{
    struct Self
    {
        CThread* thread = nullptr;
        CEvent ready{false};
        uint32_t unlimited = 1;
        uint32_t limited = 1;
        static bool Run(void* user)
        {
            auto* self = static_cast<Self*>(user);
            // The constructor starts the thread before its address can be stored in self, so the
            // entry waits until the pointer is filled in.
            self->ready.Wait(-1);
            // A thread waiting for its own end without a limit would never return, so this fails
            // at once; the limited wait below simply runs out.
            self->unlimited = self->thread->Wait(-1);
            self->limited = self->thread->Wait(1);
            CThread::WaitForThreadId(self->thread->GetThreadId()); // returns at once
            return false;
        }
    } self;
    CThread thread(&Self::Run, &self, true);
    self.thread = &thread;
    self.ready.Set();
    EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);
    EXPECT_EQ(self.unlimited, CThread::WaitFailed);
    EXPECT_EQ(self.limited, CThread::WaitTimeout);
}

TEST(Thread, WaitForThreadIdReturnsOnlyAfterTheEntryReturned)
{
    BlockingEntry entry;
    CThread thread(&BlockingEntry::Run, &entry, true);
    const uint32_t id = thread.GetThreadId();
    ASSERT_TRUE(entry.started.Wait(10000));

    std::atomic<bool> finishedWhenWaitReturned{false};
    // The waiter may begin before or after release is set; in both orders it must see the entry
    // finished.
    std::thread waiter([&] {
        CThread::WaitForThreadId(id);
        finishedWhenWaitReturned = entry.finished.load();
    });
    entry.release.Set();
    waiter.join();
    EXPECT_TRUE(finishedWhenWaitReturned);
    EXPECT_EQ(thread.Wait(-1), CThread::WaitEnded);

    // Ended and unknown ids return at once.
    CThread::WaitForThreadId(id);
    CThread::WaitForThreadId(0);
    // The caller's own id must not make it wait for itself.
    CThread::WaitForThreadId(CThread::GetCurrentThreadId());
}

TEST(Thread, DestroyingTheObjectNeitherStopsNorWaitsForTheThread)
{
    BlockingEntry entry;
    // Kept outside the block, since after the object is gone the id is the only way left to wait
    // for the thread.
    uint32_t id = 0;
    {
        CThread thread(&BlockingEntry::Run, &entry, true);
        id = thread.GetThreadId();
        ASSERT_TRUE(entry.started.Wait(10000));
    }
    EXPECT_FALSE(entry.finished);
    entry.release.Set();
    CThread::WaitForThreadId(id);
    EXPECT_TRUE(entry.finished);
}

TEST(Thread, TerminateForgetsARunningThreadWithoutKillingIt)
{
    BlockingEntry entry;
    CThread thread(&BlockingEntry::Run, &entry, true);
    const uint32_t id = thread.GetThreadId();
    ASSERT_TRUE(entry.started.Wait(10000));

    // The entry is still blocked, so Terminate gives up on it: the object drops its id and can no
    // longer wait, but the thread lives on.
    thread.Terminate();
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.Wait(-1), CThread::WaitFailed);
    EXPECT_FALSE(entry.finished);

    // The thread runs on to the end of its entry; its id still tracks it.
    entry.release.Set();
    // Also keeps the entry, which lives on this stack, in place until the thread is done with it.
    CThread::WaitForThreadId(id);
    EXPECT_TRUE(entry.finished);
}

TEST(Thread, TerminateReapsAThreadThatEndsInTime)
{
    BlockingEntry entry;
    entry.release.Set();
    CThread thread(&BlockingEntry::Run, &entry, true);
    // Its entry has returned before the call: on a busy machine a thread may not even start
    // within the grace, and this one's entry lives on this stack.
    ASSERT_TRUE(entry.started.Wait(10000));
    // The flag is the entry's last step before it returns, so Terminate finds a thread that is as
    // good as over.
    while (!entry.finished)
        std::this_thread::yield();
    thread.Terminate();
    thread.Terminate(); // nothing left to do
    // WaitFailed and not WaitEnded: after Terminate the object no longer stands for any thread.
    EXPECT_EQ(thread.Wait(0), CThread::WaitFailed);
}

TEST(Thread, CurrentThreadIdsAreDistinctAndStable)
{
    const uint32_t mine = CThread::GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(CThread::GetCurrentThreadId(), mine);
    uint32_t other = 0;
    // Threads not started through CThread get an id as well, different from the caller's.
    std::thread t([&] { other = CThread::GetCurrentThreadId(); });
    t.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(ProcessorCount, AtLeastOne)
{
    EXPECT_GE(Velmo::System::GetProcessorCount(), 1);
}
