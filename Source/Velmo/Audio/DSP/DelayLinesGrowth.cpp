#include "Velmo/Audio/DSP/DelayLinesGrowth.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Velmo/System/ProcessingBlockScope.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::DSP
{

namespace
{

// Lines hold at least this much (a mixer holds about a hundred of them, every one zeroed when
// made: they are sized to the latency reached, not for growth far ahead of it).
constexpr int MinimumCapacity = 512;

} // namespace

int CDelayLinesGrowth::RoomyCapacity(int latency)
{
    return int(std::min<int64_t>(std::max<int64_t>(MinimumCapacity, int64_t(latency) * 3 / 2), INT_MAX / 2));
}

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

void CDelayLinesGrowth::LatencySet(int latency)
{
    if (latency <= capacity.load(std::memory_order_relaxed) || !task)
        return;
    const int wanted = RoomyCapacity(latency);
    if (Audio::Plugin::CProcessingBlockScope::IsActive())
    {
        Request(wanted);
        return;
    }
    int expected = Idle;
    if (!state.compare_exchange_strong(expected, Preparing, std::memory_order_acq_rel))
        return; // lines on their way already: a block start asks again if they fall short
    for (CAudioDelayLines& lines : prepared)
        lines.Init(wanted, channels);
    state.store(Ready, std::memory_order_release);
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
