#pragma once

// A parallelizer that runs the branches of a block concurrently as tasks on a worker pool
// and sums them on the calling thread once all have finished. Each branch writes into
// buffers and scratch variations of its own. Branch filters must not share mutable state
// unless a branch dependency orders them.
//
// The calling thread never waits for something that cannot happen: without pool threads the
// branches run on the calling thread, the calling thread runs every branch task no worker
// has picked up yet, and a dependency that would close a cycle is refused.
//
// Threads: Init, SetActiveBranchCount, the multi-core flag and the dependencies change
// between blocks only, on the thread that processes the parallelizer.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/System/WorkerTasksScheduler.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::DSP
{

class CMultiCoreFilterParallelizer : public CFilterParallelizer
{
public:
    // `pool`: where the branches run; null runs them on the calling thread.
    CMultiCoreFilterParallelizer(int reservedItems, System::CWorkerThreadsPool* pool);
    CMultiCoreFilterParallelizer(const CMultiCoreFilterParallelizer& source);
    CMultiCoreFilterParallelizer& operator=(const CMultiCoreFilterParallelizer&) = delete;
    ~CMultiCoreFilterParallelizer() override;

    IFilter* Clone() const override;
    void Init(double sampleRate, const CFilterInitConfig& config) override;

    // From the next block on, branch `second` starts only after branch `first` finished.
    // Ignored for unknown branches, branches without a task (before Init) and dependencies
    // that would make branches wait for each other in a circle.
    void AddBranchDependency(int first, int second);
    void ClearBranchDependencies();

    System::CWorkerThreadsPool* GetPool() const { return pool; }

    void Process(const CFilterProcessContext& context) override;
    bool ProcessSilence(const CFilterProcessContext& context) override;

    // While false, the branches run on the calling thread in index order.
    bool multiCore = true;

    // Decides per block whether the branches run on the pool or on the calling thread, from
    // the measured time of both ways: a block whose branch work is too small to gain from the
    // pool (wake-up and hand-over cost more than the work shared) runs on the calling thread.
    // The output is the same either way. Parallel is taken only when it measured clearly
    // faster: at equal speed the calling thread alone does the work and a core stays free.
    // Public so that its decisions can be checked with given times.
    //
    // Trying the slower way costs time: a new try starts only while all tries so far, with
    // the one to come, have cost less than ExplorationBudget of the time of every block, so
    // that on a machine where the pool never wins the parallelizer stays within that share of
    // running on one thread. The calling thread's clock misses part of a try's cost (the
    // worker's wake-up and its spin after the block, which on a shared core delay the next
    // blocks), about as much again: the budget is kept at a fifth of the 1 % allowed. Outside
    // tries only every SampleEvery-th block is timed.
    class CModeChooser
    {
    public:
        bool ChooseParallel();
        void Record(bool parallelRun, double seconds);
        // Whether the coming block's time is wanted (the caller may skip timing it otherwise).
        bool WantsTime() const;

        static constexpr double ExplorationBudget = 0.002;
        static constexpr int SampleEvery = 8;

        // Parallel must take less than this share of the serial time to be chosen.
        static constexpr double ParallelMargin = 0.95;
        static bool ParallelWins(double parallelSeconds, double serialSeconds)
        {
            return parallelSeconds < ParallelMargin * serialSeconds;
        }

    private:
        static constexpr int Window = 8;
        static constexpr int Warmup = 3;
        // A way is tried for a few blocks in a row, and the first of them is not counted: it
        // pays for the switch (workers asleep after serial blocks, caches of the other way).
        static constexpr int Burst = 4;
        static constexpr int MinRetryInterval = 32;
        static constexpr int MaxRetryInterval = 2048;

        // Seconds of the last blocks run one way, and their median, kept up to date as blocks
        // are added so that choosing costs no sorting.
        struct CTimes
        {
            double Estimate() const { return estimate; }
            void Add(double seconds);
            std::array<double, Window> last{};
            int64_t count = 0;
            double estimate = 0.0;
        };

        void StartBurst(bool parallelWay, bool explore);
        // Whether a try of the slower way fits in the budget now.
        bool CanAffordTry() const;

        CTimes parallel, serial;
        // Seconds of every timed block, scaled for the untimed ones, and what the tries cost
        // beyond the faster way.
        double totalSeconds = 0.0;
        double triesCost = 0.0;
        int64_t blocks = 0;
        int64_t nextRetry = 0;
        int retryInterval = MinRetryInterval;
        // Blocks of the current burst still to run, and the position of the current block in it
        // (-1 outside bursts).
        int burstLeft = 0;
        int burstPosition = -1;
        bool burstParallel = false;
        // The current burst times the way that is not the faster one.
        bool exploring = false;
        double burstSeconds = 0.0;
    };

protected:
    CFilterProcessCommand* CreateBranchCommand(int itemIndex) override;
    bool RunBranchesInParallel() override;
    bool MayRunBranchesInParallel() const override { return UsesChooser() && !(chosenAhead && !parallelBlock); }

private:
    // Runs the branch's current command; the scheduler's task holds this, not the command,
    // so a rebuilt command never leaves the task pointing at a deleted one.
    class CBranchRunner : public virtual Core::ICommand
    {
    public:
        CBranchRunner(CMultiCoreFilterParallelizer& owner, int index) : owner(owner), index(index) {}
        void Execute() override;

    private:
        CMultiCoreFilterParallelizer& owner;
        int index;
    };

    struct CBranchRecord
    {
        AudioStreamCollection streams;
        CFilterPropertiesVariations variations;
        std::unique_ptr<CBranchRunner> runner;
        System::ScheduledWorkerTask* task = nullptr; // owned by the scheduler
    };

    // Whether blocks choose their way (multi-core on, and a pool with threads).
    bool UsesChooser() const { return multiCore && pool && pool->GetThreadCount() >= 1; }
    // Makes room for every branch ordering (Init only).
    void ReserveDependencies();
    // Whether `to` already waits, directly or not, for `from`.
    bool DependsOn(int to, int from) const;
    // Process when the chooser is used (a call of its own, out of the way of the usual block).
    [[gnu::noinline]] void ProcessChoosing(const CFilterProcessContext& context);
    // Hands the time of a block since `start` to the chooser when the block chose a way.
    void RecordBlock(std::chrono::steady_clock::time_point start);

    System::CWorkerThreadsPool* pool;
    std::unique_ptr<System::CWorkerTasksScheduler> scheduler;
    std::vector<std::unique_ptr<CBranchRecord>> records;
    std::vector<std::pair<int, int>> dependencies;
    CModeChooser mode;
    // Set by the block's choice: whether it was made, and which way the block runs.
    bool wayChosen = false;
    bool parallelBlock = false;
    // The way was chosen before the block started (Process), not by its branches' run.
    bool chosenAhead = false;
    bool timedBlock = false;
};

} // namespace Velmo::Audio::DSP
