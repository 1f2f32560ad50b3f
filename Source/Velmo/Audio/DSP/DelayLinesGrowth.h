#pragma once

// Grows a parallelizer's branch delay lines away from the audio thread, which only swaps in
// lines made ready for it at a block's start and never waits for them. A branch latency set
// outside processing past the lines' capacity has its lines built by the setting thread at
// once (the watcher of the branch's set latency), so they are ready before the next block; one
// set or first seen inside processing is asked of a background worker, and a later block
// swaps the lines in once they are ready. The worker frees the lines that were swapped out.
//
// Threads: Request, IsReady, TakePrepared, Retire and NoteCapacity on the audio thread (no
// allocation, no lock; a request is one atomic exchange and a task signal); LatencySet on the
// thread that sets a watched latency; Reset and the destructor outside processing, with no
// latency being set, where they wait for a worker run in progress. Not copyable.

#include <atomic>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/WorkerTask.h"

namespace Velmo::Audio::DSP
{

class CDelayLinesGrowth : public ILatencyWatcher
{
public:
    // The capacity of lines made for `latency`: at least a minimum, and half as much again,
    // so that a latency growing within that room applies at once with no lines to build.
    static int RoomyCapacity(int latency);

    CDelayLinesGrowth();
    CDelayLinesGrowth(const CDelayLinesGrowth&) = delete;
    CDelayLinesGrowth& operator=(const CDelayLinesGrowth&) = delete;
    ~CDelayLinesGrowth();

    // Outside processing: drops any request or prepared lines and sets what to build from now
    // on: `linesCount` sets of `channelsCount` channels.
    void Reset(int linesCount, int channelsCount);

    // Audio thread: asks for lines holding at least `capacity` samples; false while an earlier
    // request is still being served or its lines wait to be taken.
    bool Request(int capacity);
    // Audio thread: the capacity of the lines in use, which a latency set must exceed to have
    // lines built.
    void NoteCapacity(int value) { capacity.store(value, std::memory_order_relaxed); }
    // Any thread: a branch latency was set. Past the capacity in use, lines are asked of the
    // worker inside processing (on the audio thread or a pool thread running a branch), and
    // built on the calling thread otherwise.
    void LatencySet(int latency) override;

    // Audio thread: lines of the last request are ready to be swapped in.
    bool IsReady() const { return state.load(std::memory_order_acquire) == Ready; }
    // Audio thread, while IsReady: the prepared set for line set `index` (swap with it).
    CAudioDelayLines& TakePrepared(int index) { return prepared[size_t(index)]; }
    // Audio thread, after swapping: hands the swapped-out lines to the worker to free.
    void Retire();

private:
    enum State
    {
        Idle,
        Requested,
        Ready,
        Retiring,
        // Built by a thread setting a latency; the worker leaves them alone.
        Preparing,
    };
    // Worker: builds the requested lines, or frees the retired ones.
    void Run();

    std::atomic<int> state{Idle};
    std::atomic<int> requestedCapacity{0};
    std::atomic<int> capacity{0};
    std::vector<CAudioDelayLines> prepared;
    int channels = 0;
    Core::TCommand<CDelayLinesGrowth> command{this, &CDelayLinesGrowth::Run};
    std::unique_ptr<System::IPoolWorkerTask> task;
};

} // namespace Velmo::Audio::DSP
