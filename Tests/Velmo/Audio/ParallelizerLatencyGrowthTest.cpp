// A parallelizer whose branch latency grows while blocks run: rendered back to back (a host
// rendering faster than real time gives its background worker no time between blocks), the
// branches stay aligned within a bounded number of blocks; a growth within the room made at
// Init needs no worker and allocates nothing on the calling thread; a switched-off branch's
// latency counts; a change a branch does not announce applies from the block that sees it.

#include <gtest/gtest.h>

#include <memory>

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
        parallelizer->AddFilter(new CReportingProbe(1.0f), true);
        parallelizer->MapInputParams(nullptr, nullptr, nullptr);
        CFilterInitConfig config;
        config.maxBlockSize = BlockLength;
        parallelizer->Init(48000.0, config);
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

// Far past that room, rendered back to back: the block that sees it waits (bounded) for
// the lines the worker grows, so alignment is reached within a couple of blocks, not
// hundreds, and the block itself still allocates nothing.
TEST_P(ParallelizerLatencyGrowth, GrowthPastTheRoomRenderedBackToBackAlignsWithinFewBlocks)
{
    ImpulseAt(1, nullptr, true);
    late->Report(40000);
    int blocks = 0;
    int allocations = 0;
    for (; blocks < 400 && parallelizer->GetLatency() != 40000; ++blocks)
    {
        int made = 0;
        ImpulseAt(1, &made, true);
        allocations += made;
    }
    EXPECT_LE(blocks, 3) << "aligned only after " << blocks << " blocks";
    // The worker builds the rings; the block only waits for them and swaps them in.
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(ImpulseAt(40000 / BlockLength + 2), 40000);
}

// A branch switched off still counts for the latency, and its change is seen.
TEST_P(ParallelizerLatencyGrowth, ASwitchedOffBranchLatencyCounts)
{
    auto* off = new CReportingProbe(0.0f);
    parallelizer->AddFilter(off, true);
    parallelizer->MapInputParams(nullptr, nullptr, nullptr);
    CFilterInitConfig config;
    config.maxBlockSize = BlockLength;
    parallelizer->Init(48000.0, config);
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
