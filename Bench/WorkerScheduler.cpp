// Per-run overhead of the task scheduler for 8 trivial tasks: the cost that
// the mixer's parallel strips pay once per audio block. The direct loop over
// the same commands is the reference.
#include "Velmo/Core/Command.h"
#include "Velmo/System/WorkerTasksScheduler.h"
#include "Velmo/System/WorkerThreadsPool.h"

#include "AudioThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{

using namespace Velmo;

constexpr int TaskCount = 8;

class CTrivialTask : public Core::ICommand
{
public:
    void Execute() override { counter.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> counter{0};
};

void DirectCalls(benchmark::State& state)
{
    std::vector<std::unique_ptr<CTrivialTask>> tasks;
    for (int i = 0; i < TaskCount; ++i)
        tasks.push_back(std::make_unique<CTrivialTask>());
    for (auto _ : state)
    {
        for (auto& task : tasks)
            task->Execute();
    }
    state.SetItemsProcessed(state.iterations() * TaskCount);
}
BENCHMARK(DirectCalls);

// threads < 0: the shared pool (processor count - 1 workers at time-critical
// priority); otherwise a pool of that many workers. `audioThread`: the caller runs
// in the real-time class as a host's audio thread does (where allowed); time-critical
// workers there no longer preempt it.
void SchedulerRun(benchmark::State& state, int threads, bool chain, bool audioThread = false)
{
    std::unique_ptr<Bench::CAudioThreadPriority> priority;
    if (audioThread)
        priority = std::make_unique<Bench::CAudioThreadPriority>();
    std::unique_ptr<System::CWorkerThreadsPool> own;
    System::CWorkerThreadsPool* pool = System::CWorkerThreadsPool::GetSharedInstance();
    if (threads >= 0)
    {
        own = std::make_unique<System::CWorkerThreadsPool>(threads, 1.0f);
        pool = own.get();
    }
    std::vector<std::unique_ptr<CTrivialTask>> commands;
    {
        System::CWorkerTasksScheduler scheduler(pool);
        System::ScheduledWorkerTask* previous = nullptr;
        for (int i = 0; i < TaskCount; ++i)
        {
            commands.push_back(std::make_unique<CTrivialTask>());
            System::ScheduledWorkerTask* task = scheduler.AddTask(commands.back().get(), 0);
            if (chain && previous)
                scheduler.AddDependency(previous, task);
            previous = task;
        }
        int ranHere = 0;
        for (auto _ : state)
            ranHere += scheduler.Run();
        state.SetItemsProcessed(state.iterations() * TaskCount);
        state.counters["ranOnCaller"] =
            benchmark::Counter(static_cast<double>(ranHere), benchmark::Counter::kAvgIterations);
        state.counters["workers"] = pool->GetThreadCount();
    }
}

void IndependentSharedPool(benchmark::State& state) { SchedulerRun(state, -1, false); }
void IndependentNoWorkers(benchmark::State& state) { SchedulerRun(state, 0, false); }
void IndependentTwoWorkers(benchmark::State& state) { SchedulerRun(state, 2, false); }
void ChainSharedPool(benchmark::State& state) { SchedulerRun(state, -1, true); }
void IndependentSharedPoolAudioThread(benchmark::State& state) { SchedulerRun(state, -1, false, true); }
void ChainSharedPoolAudioThread(benchmark::State& state) { SchedulerRun(state, -1, true, true); }

BENCHMARK(IndependentSharedPool)->UseRealTime();
BENCHMARK(IndependentNoWorkers)->UseRealTime();
BENCHMARK(IndependentTwoWorkers)->UseRealTime();
BENCHMARK(ChainSharedPool)->UseRealTime();
BENCHMARK(IndependentSharedPoolAudioThread)->UseRealTime();
BENCHMARK(ChainSharedPoolAudioThread)->UseRealTime();

} // namespace
