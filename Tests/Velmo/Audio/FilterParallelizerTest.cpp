#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/MultiCoreFilterParallelizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ParallelizerTestSupport.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace FilterParallelizerTestLocal
{

namespace
{

using namespace ParallelizerTest;
// Declared here, so that a file batched with this one that has a block length of its own
// fails to build instead of hiding this one.
using ParallelizerTest::Block;

// Sums every branch output it is given into its outputs; records the sample count of each
// call (-1 for the block announcement) and the first input sample, which tells the branches
// apart.
class CRecordingSum : public CProbeFilter
{
public:
    CRecordingSum() : CProbeFilter(ProbeOptions{}) {}

    void Process(const CFilterProcessContext& context) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        counts.push_back(context.samplesCount);
        if (IsEmptyContext(context))
            return;
        firstSamples.push_back(context.inputs->GetAt(0)->GetSamples()[0]);
        AddStreams(*context.inputs, *context.outputs, context.samplesCount);
    }

    std::mutex mutex;
    std::vector<int> counts;
    std::vector<float> firstSamples;
};


class ParallelizerKinds : public ::testing::TestWithParam<Kind>
{
};

// Branch latencies are aligned to the slowest branch before the sum.
TEST_P(ParallelizerKinds, AlignsBranchLatenciesAndSums)
{
    struct Case
    {
        std::vector<int> latencies;
        std::vector<float> factors;
        int expectedLatency;
        float expectedPeak;
    };
    const Case cases[] = {
        {{0, 64}, {1.0f, 2.0f}, 64, 3.0f},
        {{0, 0}, {1.0f, 2.0f}, 0, 3.0f},
        {{10, 30, 20}, {1.0f, 2.0f, 4.0f}, 30, 7.0f},
        {{100}, {0.5f}, 100, 0.5f},
    };
    for (const Case& c : cases)
    {
        auto parallelizer = MakeParallelizer(GetParam());
        for (size_t b = 0; b < c.latencies.size(); ++b)
            AddProbe(*parallelizer, {.latency = c.latencies[b], .factor = c.factors[b]});
        InitAll(*parallelizer);
        EXPECT_EQ(parallelizer->GetLatency(), c.expectedLatency);

        Buffers in(2, Block), out(2, Block);
        in[0][0] = 1.0f;
        in[1][0] = 1.0f;
        CFilterProcessContext context = MakeContext(&in, &out, Block);
        parallelizer->Process(context);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < Block; ++k)
                ASSERT_FLOAT_EQ(out.At(ch, k), k == c.expectedLatency ? c.expectedPeak : 0.0f)
                    << "channel " << ch << " sample " << k << " latency " << c.expectedLatency;
    }
}

// A mono branch in a stereo parallelizer feeds both sum channels; the branch without
// latency is delayed across the block boundary.
TEST_P(ParallelizerKinds, MonoBranchFillsEverySumChannelAcrossBlocks)
{
    auto parallelizer = MakeParallelizer(GetParam());
    AddProbe(*parallelizer, {.inputs = 1, .outputs = 1, .factor = 1.0f});
    AddProbe(*parallelizer, {.latency = 300, .factor = 10.0f});
    InitAll(*parallelizer);
    ASSERT_EQ(parallelizer->GetLatency(), 300);

    Buffers in(2, Block), out(2, Block);
    in[0][5] = 1.0f;
    in[1][5] = 2.0f;
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    parallelizer->Process(context);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < Block; ++k)
            ASSERT_EQ(out.At(ch, k), 0.0f);

    Buffers silence(2, Block);
    CFilterProcessContext next = MakeContext(&silence, &out, Block);
    parallelizer->Process(next);
    const int at = 305 - Block;
    // Channel 0: mono 1 + stereo 10 x 1; channel 1: mono (input channel 0) 1 + 10 x 2.
    EXPECT_FLOAT_EQ(out.At(0, at), 11.0f);
    EXPECT_FLOAT_EQ(out.At(1, at), 21.0f);
    float total = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < Block; ++k)
            total += out.At(ch, k);
    EXPECT_FLOAT_EQ(total, 32.0f);
}

// Inactive branches are not summed, still take their property changes, and are reset when
// switched off.
TEST_P(ParallelizerKinds, ActiveBranchCount)
{
    struct Case
    {
        int count;
        int expectedActive;
        float expectedSum;
        std::vector<bool> reset;
    };
    const Case cases[] = {
        {2, 2, 3.0f, {false, false, true, true}},
        {0, 0, 0.0f, {true, true, true, true}},
        {-1, -1, 15.0f, {false, false, false, false}},
        {6, 4, 15.0f, {false, false, false, false}},
        {-2, -1, 15.0f, {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        auto parallelizer = MakeParallelizer(GetParam());
        std::vector<CProbeFilter*> probes;
        for (float factor : {1.0f, 2.0f, 4.0f, 8.0f})
            probes.push_back(AddProbe(*parallelizer, {.factor = factor}));
        InitAll(*parallelizer);
        for (CProbeFilter* probe : probes)
            probe->calls.clear();

        parallelizer->SetActiveBranchCount(c.count);
        EXPECT_EQ(parallelizer->GetActiveBranchCount(), c.expectedActive) << c.count;
        for (size_t b = 0; b < probes.size(); ++b)
        {
            const bool wasReset = std::find(probes[b]->calls.begin(), probes[b]->calls.end(), "reset") !=
                                  probes[b]->calls.end();
            EXPECT_EQ(wasReset, c.reset[b]) << "count " << c.count << " branch " << b;
        }

        // Every branch param moves to 3 in this block.
        CFilterPropertiesVariations variations;
        variations.Init(*parallelizer, 0);
        for (int p = 0; p < 4; ++p)
        {
            variations.GetEnd().GetParamValues().SetValue(p, 3.0);
            variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(p)->SetDirty();
        }
        Buffers in(2, Block, 1.0f), out(2, Block);
        CFilterProcessContext context = MakeContext(&in, &out, Block);
        context.variations = &variations;
        parallelizer->Process(context);
        EXPECT_FLOAT_EQ(out.At(0, 100), c.expectedSum) << c.count;
        EXPECT_FLOAT_EQ(out.At(1, 100), c.expectedSum) << c.count;
        // Switched-off branches take the changes through UpdateInputs.
        for (size_t b = c.expectedActive < 0 ? probes.size() : size_t(c.expectedActive); b < probes.size(); ++b)
        {
            ASSERT_FALSE(probes[b]->lastParams.empty()) << "count " << c.count << " branch " << b;
            EXPECT_DOUBLE_EQ(probes[b]->lastParams[0], 3.0) << "count " << c.count << " branch " << b;
        }
    }
}

// The summing filter sees one announcement per block, then each active branch in order.
TEST_P(ParallelizerKinds, SummingFilterSeesAnnouncementThenBranchesInOrder)
{
    auto parallelizer = MakeParallelizer(GetParam());
    for (float factor : {1.0f, 2.0f, 4.0f})
        AddProbe(*parallelizer, {.factor = factor});
    auto* sum = new CRecordingSum();
    parallelizer->AddSummingFilter(sum, true);
    EXPECT_EQ(parallelizer->GetSummingFilterIndex(), 3);
    InitAll(*parallelizer);
    parallelizer->SetActiveBranchCount(2);

    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    parallelizer->Process(context);
    parallelizer->Process(context);
    EXPECT_EQ(sum->counts, (std::vector<int>{-1, Block, Block, -1, Block, Block}));
    EXPECT_EQ(sum->firstSamples, (std::vector<float>{1.0f, 2.0f, 1.0f, 2.0f}));
    EXPECT_FLOAT_EQ(out.At(0, 10), 3.0f);
}

// In place (one vector for inputs and outputs, as a chain stage of equal width runs it): every
// branch reads the block's input, never a sum written before it ran.
TEST_P(ParallelizerKinds, InPlaceBranchesReadTheInputNotTheSum)
{
    auto parallelizer = MakeParallelizer(GetParam());
    for (float factor : {1.0f, 2.0f, 4.0f})
        AddProbe(*parallelizer, {.factor = factor});
    parallelizer->AddSummingFilter(new CRecordingSum(), true);
    InitAll(*parallelizer);

    Buffers io(2, Block);
    for (int block = 0; block < 3; ++block)
    {
        auto input = [&](int ch, int k) { return 0.25f * float((k + block) % 7) + float(ch); };
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < Block; ++k)
                io[ch][k] = input(ch, k);
        CFilterProcessContext context = MakeContext(&io, &io, Block);
        parallelizer->Process(context);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < Block; ++k)
                ASSERT_FLOAT_EQ(io.At(ch, k), 7.0f * input(ch, k))
                    << "block " << block << " channel " << ch << " sample " << k;
    }
}

// A fully bypassed branch leaves the sum; while it fades out it is still added.
TEST_P(ParallelizerKinds, BypassedBranchLeavesTheSumAfterItsFade)
{
    auto parallelizer = MakeParallelizer(GetParam());
    AddProbe(*parallelizer, {.factor = 1.0f});
    AddProbe(*parallelizer, {.factor = 2.0f});
    parallelizer->AddEnableParam("On", true, nullptr);
    InitAll(*parallelizer);

    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    parallelizer->Process(context);
    EXPECT_FLOAT_EQ(out.At(0, 10), 3.0f);

    parallelizer->GetItem(1).GetBypassManager()->SetBypass(true);
    parallelizer->Process(context);
    EXPECT_GT(out.At(0, 10), 1.0f); // fading out
    for (int block = 0; block < 40; ++block)
        parallelizer->Process(context);
    EXPECT_TRUE(parallelizer->GetItem(1).GetBypassManager()->IsFullyBypassed());
    EXPECT_FLOAT_EQ(out.At(0, 10), 1.0f);
    EXPECT_FLOAT_EQ(out.At(1, Block - 1), 1.0f);
}

// A summing filter declared to clear its outputs: they hold the sums alone, also when the
// first branch is bypassed and the summing filter clears a discarded output for it.
TEST_P(ParallelizerKinds, SummingFilterThatClearsLeavesOnlyTheSums)
{
    auto parallelizer = MakeParallelizer(GetParam());
    AddProbe(*parallelizer, {.factor = 1.0f});
    parallelizer->AddEnableParam("On", true, nullptr);
    AddProbe(*parallelizer, {.factor = 2.0f});
    parallelizer->AddSummingFilter(new CClearingSum(), true);
    parallelizer->SetSummingClearsOutputs(true);
    InitAll(*parallelizer);

    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    for (int block = 0; block < 3; ++block)
        parallelizer->Process(context);
    EXPECT_FLOAT_EQ(out.At(0, 10), 3.0f);

    parallelizer->GetItem(0).GetBypassManager()->SetBypass(true);
    for (int block = 0; block < 40; ++block)
        parallelizer->Process(context);
    ASSERT_TRUE(parallelizer->GetItem(0).GetBypassManager()->IsFullyBypassed());
    for (int ch = 0; ch < 2; ++ch)
        for (int k : {0, 10, Block - 1})
            EXPECT_FLOAT_EQ(out.At(ch, k), 2.0f) << "channel " << ch << " sample " << k;
}

// A summing filter that takes whole blocks gets each block in one call while every branch is
// audible; a branch left out of the sums sends the block the usual way. The sums are the same.
TEST_P(ParallelizerKinds, BlockSummingFilterTakesBlocksWhileEveryBranchIsAudible)
{
    auto parallelizer = MakeParallelizer(GetParam());
    AddProbe(*parallelizer, {.factor = 1.0f});
    parallelizer->AddEnableParam("On", true, nullptr);
    AddProbe(*parallelizer, {.factor = 2.0f});
    auto* sum = new CBlockSum();
    parallelizer->AddSummingFilter(sum, true);
    parallelizer->SetSummingClearsOutputs(true);
    InitAll(*parallelizer);

    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    // Only a parallelizer whose branches write buffers of their own sums straight into its
    // outputs, after every branch ran.
    const bool whole = GetParam() != Kind::Plain;
    for (int block = 0; block < 3; ++block)
        parallelizer->Process(context);
    EXPECT_EQ(sum->calls, whole ? "BBB" : "APPAPPAPP");
    EXPECT_FLOAT_EQ(out.At(0, 10), 3.0f);

    parallelizer->GetItem(0).GetBypassManager()->SetBypass(true);
    for (int block = 0; block < 40; ++block)
        parallelizer->Process(context);
    ASSERT_TRUE(parallelizer->GetItem(0).GetBypassManager()->IsFullyBypassed());
    sum->calls.clear();
    parallelizer->Process(context);
    EXPECT_EQ(sum->calls, "APP");
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_FLOAT_EQ(out.At(ch, Block - 1), 2.0f) << ch;

    parallelizer->GetItem(0).GetBypassManager()->SetBypass(false);
    for (int block = 0; block < 40; ++block)
        parallelizer->Process(context);
    sum->calls.clear();
    parallelizer->Process(context);
    EXPECT_EQ(sum->calls, whole ? "B" : "APP");
    EXPECT_FLOAT_EQ(out.At(1, 10), 3.0f);
}

// Silent input: nothing is produced once the branch tails have played out.
TEST_P(ParallelizerKinds, SilenceReportsDelayedOutputUntilItIsOut)
{
    auto parallelizer = MakeParallelizer(GetParam());
    AddProbe(*parallelizer, {.latency = 0, .factor = 1.0f});
    AddProbe(*parallelizer, {.latency = 64, .factor = 1.0f});
    InitAll(*parallelizer);

    Buffers in(2, Block), out(2, Block);
    in[0][Block - 1] = 1.0f;
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    parallelizer->Process(context);

    CFilterProcessContext silent = MakeContext(nullptr, &out, Block);
    EXPECT_TRUE(parallelizer->ProcessSilence(silent));
    // Both branches' impulses arrive 64 samples late, 63 samples into this block.
    EXPECT_FLOAT_EQ(out.At(0, 63), 2.0f);
    bool produced = true;
    for (int block = 0; block < 10 && produced; ++block)
        produced = parallelizer->ProcessSilence(silent);
    EXPECT_FALSE(produced);
    EXPECT_TRUE(out.IsSilent(0));
}


INSTANTIATE_TEST_SUITE_P(Parallelizer, ParallelizerKinds,
                         ::testing::Values(Kind::Plain, Kind::MultiCore, Kind::MultiCoreNoPool, Kind::MultiCoreFlagOff),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });

TEST(FilterParallelizer, TailSize)
{
    struct Case
    {
        std::vector<int> tails;
        int summingTail; // -2: no summing filter
        int expected;
    };
    const Case cases[] = {
        {{0, 0}, 500, 0},
        {{100, 50}, 500, 600},
        {{100, 50}, -2, 100},
        {{-1, 5}, -2, -1},
        {{100, 5}, -1, -1},
        {{}, 500, 0},
    };
    for (const Case& c : cases)
    {
        CFilterParallelizer parallelizer(4);
        for (int tail : c.tails)
            AddProbe(parallelizer, {.tail = tail});
        if (c.summingTail != -2)
            parallelizer.AddSummingFilter(new CProbeFilter({.tail = c.summingTail}), true);
        InitAll(parallelizer);
        EXPECT_EQ(parallelizer.GetTailSize(), c.expected);
    }
}

TEST(FilterParallelizer, WithoutBranchesOutputsSilence)
{
    CFilterParallelizer parallelizer(0);
    CProcessInfo stereo(2, 2);
    parallelizer.SetProcessInfo(stereo);
    InitAll(parallelizer);
    Buffers in(2, Block, 1.0f), out(2, Block, 5.0f);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    parallelizer.Process(context);
    EXPECT_TRUE(out.IsSilent(0));
    EXPECT_TRUE(out.IsSilent(1));
}

TEST(FilterParallelizer, CloneProcessesLikeTheOriginal)
{
    CFilterParallelizer parallelizer(2);
    AddProbe(parallelizer, {.latency = 8, .factor = 1.0f});
    AddProbe(parallelizer, {.factor = 3.0f});
    parallelizer.SetActiveBranchCount(1);
    std::unique_ptr<IFilter> clone(parallelizer.Clone());
    InitAll(parallelizer);
    InitAll(*clone);
    Buffers in(2, Block), a(2, Block), b(2, Block);
    in[0][0] = 1.0f;
    CFilterProcessContext first = MakeContext(&in, &a, Block);
    CFilterProcessContext second = MakeContext(&in, &b, Block);
    parallelizer.Process(first);
    clone->Process(second);
    EXPECT_TRUE(AreStreamsEqual(a, b));
    EXPECT_FLOAT_EQ(b.At(0, 8), 1.0f);
}

// Records the thread each run happens on and the order of runs.
class CThreadProbe : public CProbeFilter
{
public:
    explicit CThreadProbe(std::atomic<int>* sequence) : CProbeFilter(ProbeOptions{}), sequence(sequence) {}
    void Process(const CFilterProcessContext& context) override
    {
        thread = std::this_thread::get_id();
        order = sequence->fetch_add(1);
        CProbeFilter::Process(context);
    }
    std::atomic<int>* sequence;
    std::thread::id thread;
    int order = -1;
};

TEST(MultiCoreFilterParallelizer, SingleBranchRunsOnThePoolUnlessTheFlagIsCleared)
{
    std::atomic<int> sequence{0};
    CMultiCoreFilterParallelizer parallelizer(1, &ThreadedPool());
    auto* probe = new CThreadProbe(&sequence);
    parallelizer.AddFilter(probe, true);
    InitAll(parallelizer);
    Buffers in(2, Block), out(2, Block), reference(2, Block);
    for (int k = 0; k < Block; ++k)
        in[0][k] = float(k);
    CFilterProcessContext context = MakeContext(&in, &out, Block);

    // The calling thread may run a task no worker has picked yet, so a pool run shows in
    // the result, not in the thread.
    parallelizer.Process(context);
    CopyStreams(out, reference, Block);
    parallelizer.multiCore = false;
    parallelizer.Process(context);
    EXPECT_EQ(probe->thread, std::this_thread::get_id());
    EXPECT_TRUE(AreStreamsEqual(out, reference));
}

TEST(MultiCoreFilterParallelizer, PoolWithoutThreadsRunsBranchesOnTheCaller)
{
    std::atomic<int> sequence{0};
    CMultiCoreFilterParallelizer parallelizer(2, &EmptyPool());
    auto* first = new CThreadProbe(&sequence);
    auto* second = new CThreadProbe(&sequence);
    parallelizer.AddFilter(first, true);
    parallelizer.AddFilter(second, true);
    InitAll(parallelizer);
    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    parallelizer.Process(context);
    EXPECT_EQ(first->thread, std::this_thread::get_id());
    EXPECT_EQ(second->thread, std::this_thread::get_id());
    EXPECT_FLOAT_EQ(out.At(0, 0), 2.0f);

    CMultiCoreFilterParallelizer withoutPool(1, nullptr);
    withoutPool.AddFilter(new CProbeFilter(), true);
    InitAll(withoutPool);
    withoutPool.Process(context);
    EXPECT_FLOAT_EQ(out.At(1, 0), 1.0f);
}

// Two branches that may meet: the first waits a while for the second to start, and tells
// whether it did (only a block run on the pool lets them meet).
struct SMeeting
{
    std::atomic<int> started{0};
    std::atomic<bool> met{false};
};

class CMeetingProbe : public CProbeFilter
{
public:
    CMeetingProbe(SMeeting& meeting, bool waits) : CProbeFilter(ProbeOptions{}), meeting(meeting), waits(waits) {}
    void Process(const CFilterProcessContext& context) override
    {
        meeting.started.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (waits && meeting.started.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        if (waits && meeting.started.load() >= 2)
            meeting.met = true;
        CProbeFilter::Process(context);
    }
    SMeeting& meeting;
    bool waits;
};

// Blocks summed whole on one thread while the flag is cleared: setting it between blocks lets
// the next blocks run on the pool again.
TEST(MultiCoreFilterParallelizer, FlagSetAfterWholeBlocksOnOneThreadReachesThePool)
{
    SMeeting meeting;
    CMultiCoreFilterParallelizer parallelizer(2, &ThreadedPool());
    parallelizer.AddFilter(new CMeetingProbe(meeting, true), true);
    parallelizer.AddFilter(new CMeetingProbe(meeting, false), true);
    auto* sum = new CBlockSum();
    parallelizer.AddSummingFilter(sum, true);
    parallelizer.SetSummingClearsOutputs(true);
    parallelizer.multiCore = false;
    InitAll(parallelizer);
    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    for (int block = 0; block < 3; ++block)
    {
        meeting.started = 0;
        parallelizer.Process(context);
    }
    EXPECT_EQ(sum->calls, "BBB");
    EXPECT_FALSE(meeting.met);
    parallelizer.multiCore = true;
    // The chooser tries both ways within its first blocks.
    for (int block = 0; block < 16 && !meeting.met; ++block)
    {
        meeting.started = 0;
        parallelizer.Process(context);
        EXPECT_FLOAT_EQ(out.At(0, 0), 2.0f);
    }
    EXPECT_TRUE(meeting.met);
}

TEST(MultiCoreFilterParallelizer, DependenciesOrderBranchesAndCirclesAreRefused)
{
    std::atomic<int> sequence{0};
    CMultiCoreFilterParallelizer parallelizer(3, &ThreadedPool());
    std::vector<CThreadProbe*> probes;
    for (int b = 0; b < 3; ++b)
    {
        probes.push_back(new CThreadProbe(&sequence));
        parallelizer.AddFilter(probes.back(), true);
    }
    parallelizer.AddBranchDependency(0, 1); // before Init: no tasks yet, ignored
    InitAll(parallelizer);
    parallelizer.AddBranchDependency(2, 1);
    parallelizer.AddBranchDependency(1, 0);
    // Each of these would close a circle.
    parallelizer.AddBranchDependency(0, 2);
    parallelizer.AddBranchDependency(1, 1);
    parallelizer.AddBranchDependency(0, 1);
    parallelizer.AddBranchDependency(7, 1);

    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    for (int block = 0; block < 50; ++block)
    {
        sequence = 0;
        parallelizer.Process(context);
        ASSERT_EQ(probes[2]->order, 0);
        ASSERT_EQ(probes[1]->order, 1);
        ASSERT_EQ(probes[0]->order, 2);
        ASSERT_FLOAT_EQ(out.At(0, 0), 3.0f);
    }

    parallelizer.ClearBranchDependencies();
    parallelizer.AddBranchDependency(0, 2);
    sequence = 0;
    parallelizer.Process(context);
    EXPECT_LT(probes[0]->order, probes[2]->order);
}


// Eight branches on a threaded pool for thousands of blocks give, block by block, what the
// single-threaded parallelizer gives.
TEST(MultiCoreFilterParallelizer, EightBranchesMatchTheSingleThreadedSumOverManyBlocks)
{
    constexpr int Branches = 8;
    constexpr int Blocks = 3000;
    constexpr int Samples = 64;
    CWorkerThreadsPool pool(3, 1.0f);
    CMultiCoreFilterParallelizer multiCore(Branches, &pool);
    CFilterParallelizer reference(Branches);
    for (int b = 0; b < Branches; ++b)
    {
        const ProbeOptions options{.latency = b * 5, .factor = float(b + 1)};
        multiCore.AddFilter(new CProbeFilter(options), true);
        reference.AddFilter(new CProbeFilter(options), true);
    }
    CFilterInitConfig config;
    config.maxBlockSize = Samples;
    multiCore.Init(48000.0, config);
    reference.Init(48000.0, config);
    multiCore.AddBranchDependency(0, 7);

    Buffers in(2, Samples), a(2, Samples), b(2, Samples);
    for (int block = 0; block < Blocks; ++block)
    {
        for (int k = 0; k < Samples; ++k)
        {
            in[0][k] = float((block * Samples + k) % 97) * 0.01f;
            in[1][k] = -in[0][k];
        }
        if (block % 500 == 250)
        {
            multiCore.SetActiveBranchCount(Branches - 2);
            reference.SetActiveBranchCount(Branches - 2);
        }
        else if (block % 500 == 0)
        {
            multiCore.SetActiveBranchCount(-1);
            reference.SetActiveBranchCount(-1);
        }
        CFilterProcessContext first = MakeContext(&in, &a, Samples);
        CFilterProcessContext second = MakeContext(&in, &b, Samples);
        multiCore.Process(first);
        reference.Process(second);
        ASSERT_TRUE(AreStreamsEqual(a, b)) << "block " << block;
    }
}

// Without dependencies the chooser picks each block's way before the block: blocks it keeps on
// the calling thread take the whole-block way, blocks it hands to the pool the full one. Over
// the switches between them (its first tries, its later ones) and changes of the active count
// between blocks, every block gives what the single-threaded parallelizer gives.
TEST(MultiCoreFilterParallelizer, BlocksMatchTheSingleThreadedSumWhicheverWayTheChooserTakes)
{
    constexpr int Branches = 4;
    constexpr int Blocks = 2000;
    constexpr int Samples = 64;
    CMultiCoreFilterParallelizer multiCore(Branches, &ThreadedPool());
    CFilterParallelizer reference(Branches);
    for (CFilterParallelizer* parallelizer : {static_cast<CFilterParallelizer*>(&multiCore), &reference})
    {
        for (int b = 0; b < Branches; ++b)
            parallelizer->AddFilter(new CProbeFilter(ProbeOptions{.factor = float(b + 1)}), true);
        parallelizer->AddSummingFilter(new CBlockSum(), true);
        parallelizer->SetSummingClearsOutputs(true);
        InitAll(*parallelizer);
    }
    Buffers in(2, Samples), a(2, Samples), b(2, Samples);
    for (int block = 0; block < Blocks; ++block)
    {
        for (int k = 0; k < Samples; ++k)
        {
            in[0][k] = float((block * Samples + k) % 89) * 0.01f;
            in[1][k] = -in[0][k];
        }
        if (block % 300 == 150 || block % 300 == 7)
            for (CFilterParallelizer* parallelizer : {static_cast<CFilterParallelizer*>(&multiCore), &reference})
                parallelizer->SetActiveBranchCount(block % 300 == 7 ? -1 : 1 + block % 3);
        CFilterProcessContext first = MakeContext(&in, &a, Samples);
        CFilterProcessContext second = MakeContext(&in, &b, Samples);
        multiCore.Process(first);
        reference.Process(second);
        ASSERT_TRUE(AreStreamsEqual(a, b)) << "block " << block;
    }
}

} // namespace

// The way chooser fed fixed block times: parallel is taken only when it is clearly faster;
// otherwise it runs only in the occasional bursts that time it again.
TEST(MultiCoreFilterParallelizer, ChooserTakesParallelOnlyWhenClearlyFaster)
{
    struct Case
    {
        double parallelSeconds;
        double serialSeconds;
        bool parallelExpected;
    };
    const Case cases[] = {
        {12e-6, 10e-6, false}, // slower
        {10e-6, 10e-6, false}, // equal: the calling thread alone
        {9.8e-6, 10e-6, false}, // within the noise margin
        {5e-6, 10e-6, true},
    };
    for (const Case& c : cases)
    {
        CMultiCoreFilterParallelizer::CModeChooser chooser;
        constexpr int Blocks = 4000;
        constexpr int Settled = 100;
        int parallelBlocks = 0;
        for (int block = 0; block < Blocks; ++block)
        {
            const bool parallel = chooser.ChooseParallel();
            chooser.Record(parallel, parallel ? c.parallelSeconds : c.serialSeconds);
            if (block >= Settled && parallel)
                ++parallelBlocks;
        }
        const double share = double(parallelBlocks) / (Blocks - Settled);
        if (c.parallelExpected)
            EXPECT_GT(share, 0.98) << c.parallelSeconds << " against " << c.serialSeconds;
        else
            EXPECT_LT(share, 0.02) << c.parallelSeconds << " against " << c.serialSeconds;
    }
}

// On a machine where the pool never wins, trying it again now and then costs at most 1 % over
// staying on one thread, whatever the pool's cost; untimed blocks (as the parallelizer skips
// timing most blocks) do not change that.
TEST(MultiCoreFilterParallelizer, ChooserTriesCostAtMostOnePercent)
{
    const double serialSeconds = 10e-6;
    for (double parallelSeconds : {12e-6, 25e-6, 60e-6, 200e-6})
        for (bool sampled : {false, true})
        {
            CMultiCoreFilterParallelizer::CModeChooser chooser;
            constexpr int Blocks = 50000;
            double spent = 0.0;
            for (int block = 0; block < Blocks; ++block)
            {
                const bool timed = !sampled || chooser.WantsTime();
                const bool parallel = chooser.ChooseParallel();
                const double seconds = parallel ? parallelSeconds : serialSeconds;
                spent += seconds;
                chooser.Record(parallel, timed ? seconds : -1.0);
            }
            EXPECT_LE(spent / (Blocks * serialSeconds), 1.01) << parallelSeconds << (sampled ? " sampled" : "");
        }
}

} // namespace FilterParallelizerTestLocal
