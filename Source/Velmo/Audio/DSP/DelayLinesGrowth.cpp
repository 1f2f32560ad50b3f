#include "Velmo/Audio/DSP/DelayLinesGrowth.h"

#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::DSP
{

CDelayLinesGrowth::CDelayLinesGrowth() = default;

CDelayLinesGrowth::~CDelayLinesGrowth()
{
    // Waits for a run in progress before the lines it touches go.
    task.reset();
}

void CDelayLinesGrowth::Reset(int linesCount, int channelsCount)
{
    task.reset();
    prepared.clear();
    prepared.resize(size_t(std::max(linesCount, 0)));
    channels = std::max(channelsCount, 0);
    state.store(Idle, std::memory_order_relaxed);
    task.reset(System::CWorkerThreadsPool::GetBackgroundInstance()->CreateTask(&command, 0));
}

bool CDelayLinesGrowth::Request(int capacity)
{
    if (!task || capacity <= 0)
        return false;
    int expected = Idle;
    requestedCapacity.store(capacity, std::memory_order_relaxed);
    if (!state.compare_exchange_strong(expected, Requested, std::memory_order_acq_rel))
        return false;
    task->Signal();
    return true;
}

void CDelayLinesGrowth::Retire()
{
    int expected = Ready;
    if (state.compare_exchange_strong(expected, Retiring, std::memory_order_acq_rel))
        task->Signal();
}

void CDelayLinesGrowth::Run()
{
    switch (state.load(std::memory_order_acquire))
    {
    case Requested:
    {
        const int capacity = requestedCapacity.load(std::memory_order_relaxed);
        for (CAudioDelayLines& lines : prepared)
            lines.Init(capacity, channels);
        state.store(Ready, std::memory_order_release);
        break;
    }
    case Retiring:
        for (CAudioDelayLines& lines : prepared)
            lines = CAudioDelayLines();
        state.store(Idle, std::memory_order_release);
        break;
    default:
        break;
    }
}

} // namespace Velmo::Audio::DSP
