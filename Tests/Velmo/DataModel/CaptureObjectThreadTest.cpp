/*
 * Two threads store into separate objects built over one lock, while listeners on both objects
 * check that no two of them run at once. Each listener raises a shared counter on entry and lowers
 * it on exit, so a nonzero count on entry means that another listener is still running. The main
 * thread reads the tallies after joining both threads.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/MTEventProvider.h"

namespace
{

using Velmo::DataModel::TCaptureObject;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using Velmo::Tests::CFunctionCommand;
using SharedParam = TCaptureObject<IConstParamInfo, CParamInfo, Velmo::System::CMTEventProvider>;

// Two objects sharing one lock, stored into from two threads: every store
// with all its listeners runs as one block, never interleaved with the other
// thread's.
TEST(CaptureObjectThreadTest, StoresIntoObjectsSharingALockNeverInterleave)
{
    constexpr int StoresPerThread = 2000;
    Velmo::System::CCriticalSection lock;
    SharedParam first(&lock);
    SharedParam second(&lock);

    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> changes{0};
    auto enter = [&] {
        // fetch_add returns the count before the addition: 0 for a listener that runs alone, 1
        // when another is still inside.
        if (inside.fetch_add(1) != 0)
            ++overlaps;
    };
    auto leave = [&] { inside.fetch_sub(1); };
    auto changed = [&] {
        enter();
        ++changes;
        // Yielding while inside lets the other thread run, so that stores not kept apart by the
        // lock would show up as overlaps.
        std::this_thread::yield();
        leave();
    };
    CFunctionCommand firstChanged(changed);
    CFunctionCommand secondChanged(changed);
    CFunctionCommand firstSet([&] { enter(); leave(); });
    CFunctionCommand secondSet([&] { enter(); leave(); });
    first.GetValueChangedEvent().AddListener(firstChanged);
    second.GetValueChangedEvent().AddListener(secondChanged);
    first.GetSetEvent().AddListener(firstSet);
    second.GetSetEvent().AddListener(secondSet);

    auto run = [&](SharedParam& param) {
        for (int i = 1; i <= StoresPerThread; ++i)
        {
            param.SetRawValue(-i);
            param.SetValue(i);
        }
    };
    std::thread a(run, std::ref(first));
    std::thread b(run, std::ref(second));
    a.join();
    b.join();

    EXPECT_EQ(overlaps.load(), 0);
    // Each pass stores -i and then i, so both stores change the value: 2 objects * 2 stores * 2000
    // passes = 8000 changes.
    EXPECT_EQ(changes.load(), 4 * StoresPerThread);
    EXPECT_EQ(first.GetValue(), StoresPerThread);
    EXPECT_EQ(second.GetValue(), StoresPerThread);

    first.GetValueChangedEvent().RemoveListener(firstChanged);
    second.GetValueChangedEvent().RemoveListener(secondChanged);
    first.GetSetEvent().RemoveListener(firstSet);
    second.GetSetEvent().RemoveListener(secondSet);
}

} // namespace
