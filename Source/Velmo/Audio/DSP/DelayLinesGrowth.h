#pragma once

// Grows a parallelizer's branch delay lines away from the audio thread. A branch whose
// latency outgrows the lines inside processing cannot have them resized there: the audio
// thread asks for a capacity, a background worker builds cleared lines of that size, and the
// audio thread swaps them in at the start of a later block. The worker frees the lines that
// were swapped out.
//
// Threads: Request, IsReady, TakePrepared and Retire on the audio thread (no allocation, no
// lock; a request is one atomic exchange and a task signal); Reset and the destructor outside
// processing, where they wait for a worker run in progress. Not copyable.

#include <atomic>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/WorkerTask.h"

namespace Velmo::Audio::DSP
{

class CDelayLinesGrowth
{
public:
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
    };
    // Worker: builds the requested lines, or frees the retired ones.
    void Run();

    std::atomic<int> state{Idle};
    std::atomic<int> requestedCapacity{0};
    std::vector<CAudioDelayLines> prepared;
    int channels = 0;
    Core::TCommand<CDelayLinesGrowth> command{this, &CDelayLinesGrowth::Run};
    std::unique_ptr<System::IPoolWorkerTask> task;
};

} // namespace Velmo::Audio::DSP
