#include "Velmo/Audio/DSP/MultiCoreFilterParallelizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Velmo::Audio::DSP
{

void CMultiCoreFilterParallelizer::CBranchRunner::Execute()
{
    if (CFilterProcessCommand* command = owner.GetBranchCommand(index))
        command->Execute();
}

CMultiCoreFilterParallelizer::CMultiCoreFilterParallelizer(int reservedItems, System::CWorkerThreadsPool* pool)
    : CFilterParallelizer(reservedItems), pool(pool),
      scheduler(std::make_unique<System::CWorkerTasksScheduler>(pool))
{
}

CMultiCoreFilterParallelizer::CMultiCoreFilterParallelizer(const CMultiCoreFilterParallelizer& source)
    : IFilter(), CFilterParallelizer(source), multiCore(source.multiCore), pool(source.pool),
      scheduler(std::make_unique<System::CWorkerTasksScheduler>(source.pool))
{
}

CMultiCoreFilterParallelizer::~CMultiCoreFilterParallelizer()
{
    // Tasks go before the commands and runners they call.
    scheduler.reset();
}

IFilter* CMultiCoreFilterParallelizer::Clone() const
{
    return new CMultiCoreFilterParallelizer(*this);
}

CFilterParallelizer::CFilterProcessCommand* CMultiCoreFilterParallelizer::CreateBranchCommand(int itemIndex)
{
    CBranchRecord& record = *records[size_t(itemIndex)];
    return new CFilterProcessCommand(GetItem(itemIndex), record.variations, record.streams);
}

void CMultiCoreFilterParallelizer::Init(double sampleRate, const CFilterInitConfig& config)
{
    // Records only grow: items are never removed, and tasks keep pointing at their runners.
    while (int(records.size()) < GetItemsCount())
        records.push_back(std::make_unique<CBranchRecord>());
    CFilterParallelizer::Init(sampleRate, config);
    // New block size, new branch work: measure again.
    mode = CModeChooser();
    for (int k = 0; k < GetItemsCount(); ++k)
    {
        if (!IsBranch(k) || !GetBranchCommand(k))
            continue;
        CBranchRecord& record = *records[size_t(k)];
        if (!record.task)
        {
            record.runner = std::make_unique<CBranchRunner>(*this, k);
            record.task = scheduler->AddTask(record.runner.get(), 0);
        }
        if (const IFilter* filter = GetFilter(k))
            record.variations.Init(*filter, config.rampOrders);
        record.streams.Resize(workStreams.GetCount());
        for (int i = 0; i < workStreams.GetCount(); ++i)
            record.streams[i].SetSize(workStreams[i].GetLength());
    }
    ReserveDependencies();
}

void CMultiCoreFilterParallelizer::ReserveDependencies()
{
    // Orderings change between blocks on the audio thread (when the owner's routing changes):
    // room for every possible one is made here, so that setting them allocates nothing.
    std::vector<System::ScheduledWorkerTask*> tasks;
    for (const auto& record : records)
        if (record && record->task)
            tasks.push_back(record->task);
    dependencies.reserve(tasks.size() * tasks.size());
    if (tasks.size() < 2)
        return;
    const auto kept = dependencies;
    scheduler->ClearDependencies();
    for (auto* before : tasks)
        for (auto* after : tasks)
            if (before != after)
                scheduler->AddDependency(before, after);
    scheduler->ClearDependencies();
    for (const auto& [first, second] : kept)
        scheduler->AddDependency(records[size_t(first)]->task, records[size_t(second)]->task);
}

bool CMultiCoreFilterParallelizer::DependsOn(int to, int from) const
{
    if (to == from)
        return true;
    for (const auto& [before, after] : dependencies)
        if (after == to && DependsOn(before, from))
            return true;
    return false;
}

void CMultiCoreFilterParallelizer::AddBranchDependency(int first, int second)
{
    const int count = int(records.size());
    if (first < 0 || second < 0 || first >= count || second >= count)
        return;
    CBranchRecord& before = *records[size_t(first)];
    CBranchRecord& after = *records[size_t(second)];
    if (!before.task || !after.task)
        return;
    // first -> second closes a circle when first already waits for second; those tasks
    // would never start and the calling thread would wait for ever.
    if (DependsOn(first, second))
        return;
    dependencies.emplace_back(first, second);
    scheduler->AddDependency(before.task, after.task);
}

void CMultiCoreFilterParallelizer::ClearBranchDependencies()
{
    dependencies.clear();
    scheduler->ClearDependencies();
}

void CMultiCoreFilterParallelizer::Process(const CFilterProcessContext& context)
{
    // Without the chooser no way is chosen, timed or recorded; the block is handed on last, so
    // that this call keeps no frame of its own.
    if (!UsesChooser())
    {
        timedBlock = false;
        wayChosen = false;
        RunProcessInSequence(context);
        return;
    }
    ProcessChoosing(context);
}

void CMultiCoreFilterParallelizer::ProcessChoosing(const CFilterProcessContext& context)
{
    timedBlock = mode.WantsTime();
    const auto start = timedBlock ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    // The way is chosen before the block: one that stays on this thread then runs as a block
    // without the chooser would (whole-block steady way included), so that choosing costs no
    // more than staying here.
    parallelBlock = mode.ChooseParallel() || !dependencies.empty();
    wayChosen = true;
    chosenAhead = true;
    if (parallelBlock)
        CFilterParallelizer::Process(context);
    else
        RunProcessInSequence(context);
    chosenAhead = false;
    RecordBlock(start);
}

bool CMultiCoreFilterParallelizer::ProcessSilence(const CFilterProcessContext& context)
{
    timedBlock = UsesChooser() && mode.WantsTime();
    const auto start = timedBlock ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    wayChosen = false;
    const bool produced = CFilterParallelizer::ProcessSilence(context);
    RecordBlock(start);
    return produced;
}

void CMultiCoreFilterParallelizer::RecordBlock(std::chrono::steady_clock::time_point start)
{
    // The whole block counts, sums included: where the branch outputs lie in the caches
    // afterwards is part of what each way costs.
    if (wayChosen)
        mode.Record(parallelBlock, timedBlock ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                                              : -1.0);
    wayChosen = false;
}

bool CMultiCoreFilterParallelizer::RunBranchesInParallel()
{
    // Without pool threads nobody but the calling thread could run the tasks.
    if (!UsesChooser())
        return false;
    // Dependencies order branches only through the scheduler.
    if (!chosenAhead)
    {
        parallelBlock = mode.ChooseParallel() || !dependencies.empty();
        wayChosen = true;
    }
    // Run here, each branch is summed right after it ran, while its output is in the cache.
    if (!parallelBlock)
        return false;
    scheduler->Run();
    // A branch whose task is missing runs on this thread, in index order, so that every
    // branch runs once.
    for (int k = 0; k < int(records.size()) && k < GetItemsCount(); ++k)
        if (IsBranch(k) && !records[size_t(k)]->task)
            if (CFilterProcessCommand* command = GetBranchCommand(k))
                command->Execute();
    return true;
}

bool CMultiCoreFilterParallelizer::CModeChooser::WantsTime() const
{
    return burstLeft > 0 || parallel.count < Warmup || serial.count < Warmup || blocks + 1 >= nextRetry ||
           (blocks + 1) % SampleEvery == 0;
}

bool CMultiCoreFilterParallelizer::CModeChooser::CanAffordTry() const
{
    const double gap = std::fabs(parallel.Estimate() - serial.Estimate());
    return triesCost + (Burst - 1) * gap <= ExplorationBudget * totalSeconds;
}

bool CMultiCoreFilterParallelizer::CModeChooser::ChooseParallel()
{
    ++blocks;
    // Until both ways have been timed a few times, try each in turn; then take the faster one
    // and time the other again now and then, as the branch work and the machine's load change.
    if (burstLeft == 0)
    {
        if (parallel.count < Warmup || serial.count < Warmup)
            StartBurst(parallel.count <= serial.count, false);
        else
        {
            const bool faster = ParallelWins(parallel.Estimate(), serial.Estimate());
            if (blocks < nextRetry)
            {
                burstPosition = -1;
                return faster;
            }
            if (!CanAffordTry())
            {
                // Not yet: the next chance comes after another interval.
                nextRetry = blocks + retryInterval;
                burstPosition = -1;
                return faster;
            }
            StartBurst(!faster, true);
        }
    }
    --burstLeft;
    ++burstPosition;
    return burstParallel;
}

void CMultiCoreFilterParallelizer::CModeChooser::StartBurst(bool parallelWay, bool explore)
{
    burstParallel = parallelWay;
    burstLeft = Burst;
    burstPosition = -1;
    exploring = explore;
    burstSeconds = 0.0;
}

void CMultiCoreFilterParallelizer::CModeChooser::Record(bool parallelRun, double seconds)
{
    const bool inBurst = burstPosition >= 0;
    if (seconds < 0.0)
    {
        // An untimed block outside tries: it counts as one of the faster way's.
        const double faster = std::min(parallel.Estimate(), serial.Estimate());
        totalSeconds += faster;
        return;
    }
    totalSeconds += seconds;
    if (exploring && inBurst)
    {
        const double faster = std::min(parallel.Estimate(), serial.Estimate());
        triesCost += std::max(seconds - faster, 0.0);
    }
    if (inBurst && burstPosition == 0)
        return;
    (parallelRun ? parallel : serial).Add(seconds);
    if (!inBurst)
        return;
    burstSeconds += seconds;
    if (burstLeft > 0 || !exploring)
        return;
    // A way that keeps losing is tried less and less often, so that trying it costs next to
    // nothing; one that wins is watched closely again.
    const double mean = burstSeconds / (Burst - 1);
    const bool lost = parallelRun ? !ParallelWins(mean, serial.Estimate()) : ParallelWins(parallel.Estimate(), mean);
    retryInterval = lost ? std::min(retryInterval * 2, MaxRetryInterval) : MinRetryInterval;
    nextRetry = blocks + retryInterval;
    exploring = false;
}

void CMultiCoreFilterParallelizer::CModeChooser::CTimes::Add(double seconds)
{
    last[size_t(count % Window)] = seconds;
    ++count;
    // The median of the recent blocks: one late wake-up or preemption does not decide.
    std::array<double, Window> sorted = last;
    const int filled = int(std::min<int64_t>(count, Window));
    for (int i = 1; i < filled; ++i)
        for (int j = i; j > 0 && sorted[size_t(j)] < sorted[size_t(j - 1)]; --j)
            std::swap(sorted[size_t(j)], sorted[size_t(j - 1)]);
    estimate = sorted[size_t(filled / 2)];
}

} // namespace Velmo::Audio::DSP
