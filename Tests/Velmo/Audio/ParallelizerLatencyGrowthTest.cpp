// A parallelizer whose branch latency grows while blocks run: a growth within the room made at
// Init needs no new rings and allocates nothing on the calling thread; one set outside
// processing past the rings has them built by the setting thread, so the next block aligns;
// one set inside a block is asked of the worker and aligns once its rings are ready, no block
// waiting for them; a thread changing a branch latency while blocks run meets the audio
// thread cleanly; a switched-off branch's latency counts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "FilterTestSupport.h"
#include "ParallelizerTestSupport.h"
#include "Support/AllocationCounter.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/MultiCoreFilterParallelizer.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace ParallelizerLatencyGrowthTests
{

using namespace Velmo::Audio::DSP;
using FilterTest::Buffers;
using FilterTest::CProbeFilter;
using FilterTest::MakeContext;
using FilterTest::ProbeOptions;

constexpr int BlockLength = 256;

// Scales its input without delaying it, whatever latency it reports, and allocates nothing.
// Like a hosted plug-in, it does not announce its latency changes: the parallelizer asks.
class CReportingProbe : public ParallelizerTest::CScalingProbe
{
public:
    using CScalingProbe::CScalingProbe;
    void Report(int latency) { SetLatency(latency); }
    bool AnnouncesLatencyChanges() const override { return false; }
};

// Sets the latency it was asked for inside its next block (on the thread running the branch).
class CReportingInBlockProbe : public CReportingProbe
{
public:
    using CReportingProbe::CReportingProbe;
    void ProcessBlock(const CFilterProcessContext& context) override
    {
        if (const int wanted = pending.exchange(-1); wanted >= 0)
            Report(wanted);
        CReportingProbe::ProcessBlock(context);
    }
    std::atomic<int> pending{-1};
};

Velmo::System::CWorkerThreadsPool& Pool()
{
    static Velmo::System::CWorkerThreadsPool pool(2, 1.0f);
    return pool;
}

struct SKind
{
    const char* name;
    bool multiCore;
};

class ParallelizerLatencyGrowth : public ::testing::TestWithParam<SKind>
{
protected:
    // Branch 0 reports the latency (and adds nothing), branch 1 passes its input: the sum
    // shows how far branch 1 is delayed.
    void SetUp() override
    {
        if (GetParam().multiCore)
            parallelizer = std::make_unique<CMultiCoreFilterParallelizer>(4, &Pool());
        else
            parallelizer = std::make_unique<CFilterParallelizer>(4);
        late = new CReportingProbe(0.0f);
        parallelizer->AddFilter(late, true);
        AddBranch(new CReportingProbe(1.0f));
    }

    // Adds a branch and initialises the parallelizer again.
    template <class Probe>
    Probe* AddBranch(Probe* probe)
    {
        parallelizer->AddFilter(probe, true);
        parallelizer->MapInputParams(nullptr, nullptr, nullptr);
        CFilterInitConfig config;
        config.maxBlockSize = BlockLength;
        parallelizer->Init(48000.0, config);
        return probe;
    }

    // Quiet blocks with a pause between them, as in real time, until the parallelizer reports
    // `latency` (the bound only stops a hang); the allocations the blocks made.
    int RunUntilLatency(int latency)
    {
        int allocations = 0;
        for (int block = 0; block < 20000 && parallelizer->GetLatency() != latency; ++block)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            int made = 0;
            ImpulseAt(1, &made, true);
            allocations += made;
        }
        return allocations;
    }

    // Blocks back to back, an impulse in the first (unless `quiet`): where the impulse comes
    // out (-1: not within `blocks` blocks), and the allocations the blocks made on this thread.
    int ImpulseAt(int blocks, int* allocations = nullptr, bool quiet = false)
    {
        Buffers in(2, BlockLength), silence(2, BlockLength), out(2, BlockLength);
        in[0][0] = quiet ? 0.0f : 1.0f;
        int at = -1;
        int counted = 0;
        for (int block = 0; block < blocks; ++block)
        {
            CFilterProcessContext context = MakeContext(block == 0 ? &in : &silence, &out, BlockLength);
#if VELMO_ALLOCATION_HOOK
            Velmo::Tests::CAllocationCounter counter;
            parallelizer->Process(context);
            counted += counter.Count();
#else
            parallelizer->Process(context);
#endif
            for (int k = 0; k < BlockLength; ++k)
                if (out.At(0, k) != 0.0f && at < 0)
                    at = block * BlockLength + k;
        }
        if (allocations)
            *allocations = counted;
        return at;
    }

    std::unique_ptr<CFilterParallelizer> parallelizer;
    CReportingProbe* late = nullptr;
};

// Within the room made at Init: applied from the very block that sees it, with nothing
// allocated on the calling thread.
TEST_P(ParallelizerLatencyGrowth, GrowthWithinTheInitialRoomAppliesAtOnceWithoutAllocating)
{
    ImpulseAt(1, nullptr, true);
    late->Report(400);
    int allocations = -1;
    EXPECT_EQ(ImpulseAt(4, &allocations), 400);
    EXPECT_EQ(parallelizer->GetLatency(), 400);
    EXPECT_EQ(allocations, 0);
}

// Far past that room, set outside processing (here by another thread): the setting thread
// builds the rings, so the very next block swaps them in and aligns, allocating nothing.
TEST_P(ParallelizerLatencyGrowth, GrowthSetOutsideProcessingAlignsAtTheNextBlock)
{
    ImpulseAt(1, nullptr, true);
    std::thread([this] { late->Report(40000); }).join();
    int allocations = -1;
    EXPECT_EQ(ImpulseAt(40000 / BlockLength + 2, &allocations), 40000);
    EXPECT_EQ(parallelizer->GetLatency(), 40000);
    EXPECT_EQ(allocations, 0);
}

// Set by the branch inside a block: that block runs at the latency the rings apply (nothing
// waits for the worker) and a later block, once the worker has built the rings, aligns.
TEST_P(ParallelizerLatencyGrowth, GrowthSetInsideABlockAlignsOnceTheRingsAreReady)
{
    auto* inBlock = AddBranch(new CReportingInBlockProbe(0.0f));
    ImpulseAt(1, nullptr, true);
    const int before = parallelizer->GetLatency();
    inBlock->pending = 40000;
    int allocations = -1;
    ImpulseAt(1, &allocations, true);
    EXPECT_EQ(allocations, 0);
    EXPECT_LT(parallelizer->GetLatency(), 40000);
    EXPECT_GE(parallelizer->GetLatency(), before);
    EXPECT_EQ(RunUntilLatency(40000), 0);
    ASSERT_EQ(parallelizer->GetLatency(), 40000);
    EXPECT_EQ(ImpulseAt(40000 / BlockLength + 2), 40000);
}

// A thread keeps moving a branch latency across the rings' capacity while blocks run: the
// blocks neither crash nor lose the latency; once it stops, the branches align to the last
// value set.
TEST_P(ParallelizerLatencyGrowth, LatencyChangedWhileBlocksRunEndsAligned)
{
    ImpulseAt(1, nullptr, true);
    std::atomic<bool> stop{false};
    std::thread setter(
        [&]
        {
            for (int round = 0; !stop.load(); ++round)
            {
                late->Report(300 + (round * 977) % 6000);
                std::this_thread::yield();
            }
            late->Report(7000);
        });
    for (int block = 0; block < 400; ++block)
        ImpulseAt(1, nullptr, block % 2 == 1);
    stop = true;
    setter.join();
    RunUntilLatency(7000);
    ASSERT_EQ(parallelizer->GetLatency(), 7000);
    // The impulses of the blocks above drain first.
    ImpulseAt(7000 / BlockLength + 2, nullptr, true);
    EXPECT_EQ(ImpulseAt(7000 / BlockLength + 2), 7000);
}

// A branch switched off still counts for the latency, and its change is seen.
TEST_P(ParallelizerLatencyGrowth, ASwitchedOffBranchLatencyCounts)
{
    auto* off = AddBranch(new CReportingProbe(0.0f));
    parallelizer->SetActiveBranchCount(2);
    ImpulseAt(1, nullptr, true);
    off->Report(400);
    EXPECT_EQ(ImpulseAt(4), 400);
    EXPECT_EQ(parallelizer->GetLatency(), 400);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParallelizerLatencyGrowth,
                         ::testing::Values(SKind{"Plain", false}, SKind{"MultiCore", true}),
                         [](const ::testing::TestParamInfo<SKind>& info) { return std::string(info.param.name); });

} // namespace ParallelizerLatencyGrowthTests
