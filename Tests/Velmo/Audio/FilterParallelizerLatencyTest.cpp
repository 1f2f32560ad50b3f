#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "ParallelizerTestSupport.h"
#include "Support/AllocationCounter.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace FilterParallelizerLatencyTestLocal
{

namespace
{

using namespace ParallelizerTest;
// Declared here, so that a file batched with this one that has a block length of its own
// fails to build instead of hiding this one.
using ParallelizerTest::Block;

class ParallelizerLatency : public ::testing::TestWithParam<Kind>
{
};

// Notes where channel 0 of block `block`'s output is not silent: the first such sample of the
// run goes to peakAt; another one fails.
void NotePeak(Buffers& out, int block, int& peakAt)
{
    for (int k = 0; k < Block; ++k)
        if (out.At(0, k) != 0.0f)
        {
            EXPECT_EQ(peakAt, -1) << "a second peak at " << block * Block + k;
            peakAt = block * Block + k;
        }
}

// A probe whose reported latency is 100 x its parameter. It only reports it: with factor 0 it
// contributes nothing, so the sum shows how far the other branches are delayed.
class CLatencyByParam : public CProbeFilter
{
public:
    CLatencyByParam() : CProbeFilter(ProbeOptions{.factor = 0.0f}) {}

protected:
    void OnInputParamsChanged(const Velmo::Containers::IConstValueVector<double>& values) override
    {
        if (values.GetCount() > 0)
            SetLatency(int(values.GetValue(0) * 100.0));
    }
};

// A branch latency announced between blocks (0 -> 1000, past the rings sized at Init) still
// aligns every branch, and the parallelizer reports it.
TEST_P(ParallelizerLatency, AlignsToBranchLatencyThatGrowsPastTheRing)
{
    auto parallelizer = MakeParallelizer(GetParam());
    parallelizer->AddFilter(new CLatencyByParam, true);
    parallelizer->MapInputParams(nullptr, nullptr, nullptr);
    AddProbe(*parallelizer, {.latency = 0, .factor = 1.0f, .params = 0});
    InitAll(*parallelizer);
    ASSERT_EQ(parallelizer->GetLatency(), 0);

    CFilterProperties properties;
    properties.Resize(*parallelizer);
    properties.GetParamValues().SetValue(0, 10.0);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    parallelizer->UpdateInputs(properties);
    EXPECT_EQ(parallelizer->GetLatency(), 1000);

    Buffers in(2, Block), silence(2, Block), out(2, Block);
    in[0][0] = 1.0f;
    in[1][0] = 1.0f;
    int peakAt = -1;
    for (int block = 0; block < 5; ++block)
    {
        CFilterProcessContext context = MakeContext(block == 0 ? &in : &silence, &out, Block);
        parallelizer->Process(context);
        NotePeak(out, block, peakAt);
        if (peakAt >= block * Block)
        {
            EXPECT_FLOAT_EQ(out.At(1, peakAt - block * Block), 1.0f);
        }
    }
    EXPECT_EQ(peakAt, 1000);
    EXPECT_EQ(parallelizer->GetLatency(), 1000);
}

// A branch latency that grows past the rings without an announcement (no UpdateInputs, so
// nothing may allocate): until the background worker has grown the rings the parallelizer
// reports the latency it applies; it then swaps them in at a block start, reports the branch's
// whole latency and aligns the other branch to it. No block allocates on the calling thread.
TEST_P(ParallelizerLatency, GrowsItsRingsOffTheAudioThreadForALatencyThatOutgrowsThem)
{
    auto parallelizer = MakeParallelizer(GetParam());
    auto* late = new CScalingProbe(0.0f);
    parallelizer->AddFilter(late, true);
    parallelizer->AddFilter(new CScalingProbe(1.0f), true);
    parallelizer->MapInputParams(nullptr, nullptr, nullptr);
    InitAll(*parallelizer);
    Buffers in(2, Block), silence(2, Block), out(2, Block);
    CFilterProcessContext quiet = MakeContext(&silence, &out, Block);
    parallelizer->Process(quiet);

    late->SetLatency(1000);
    int blocks = 0;
    int allocations = 0;
    for (; blocks < 2000 && parallelizer->GetLatency() != 1000; ++blocks)
    {
#if VELMO_ALLOCATION_HOOK
        Velmo::Tests::CAllocationCounter counter;
        parallelizer->Process(quiet);
        allocations += counter.Count();
#else
        parallelizer->Process(quiet);
#endif
        EXPECT_LE(parallelizer->GetLatency(), 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(parallelizer->GetLatency(), 1000) << "rings not grown after " << blocks << " blocks";
    EXPECT_EQ(allocations, 0);

    in[0][0] = 1.0f;
    int peakAt = -1;
    for (int block = 0; block < 6; ++block)
    {
        CFilterProcessContext context = MakeContext(block == 0 ? &in : &silence, &out, Block);
        parallelizer->Process(context);
        NotePeak(out, block, peakAt);
        EXPECT_EQ(parallelizer->GetLatency(), 1000);
    }
    EXPECT_EQ(peakAt, 1000);
}

// A branch that reports its own latency (a built-in effect) takes a new one between two
// blocks by itself, not through a parameter update. The parallelizer counts it before the
// next block, also while the branch is switched off (every branch's latency counts), and that
// very block is aligned to it: an impulse through the other branch comes out at the new
// latency. A chain holding the parallelizer learns it after that block.
TEST_P(ParallelizerLatency, BranchLatencySetBetweenBlocksCountsAtOnceAndAlignsTheNextBlock)
{
    const struct
    {
        const char* name;
        int activeBranches;
        int latency;
    } cases[] = {
        {"switched on", -1, 300},
        {"switched on, less", -1, 40},
        {"switched off", 1, 300},
        {"switched off, less", 1, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* parallelizer = MakeParallelizer(GetParam()).release();
        parallelizer->AddFilter(new CScalingProbe(1.0f), true);
        auto* late = new CScalingProbe(0.0f);
        parallelizer->AddFilter(late, true);
        parallelizer->MapInputParams(nullptr, nullptr, nullptr);
        late->SetLatency(100);
        CFilterChain chain(1);
        chain.AddFilter(parallelizer, true);
        chain.MapInputParams(nullptr, nullptr, nullptr);
        chain.SetProcessInfo(CProcessInfo(2, 2));
        InitAll(chain);
        parallelizer->SetActiveBranchCount(c.activeBranches);
        Buffers in(2, Block), silence(2, Block), out(2, Block);
        CFilterProcessContext quiet = MakeContext(&silence, &out, Block);
        for (int block = 0; block < 3; ++block)
            chain.Process(quiet);
        ASSERT_EQ(parallelizer->GetLatency(), 100);
        ASSERT_EQ(chain.GetLatency(), 100);

        late->SetLatency(c.latency);
        EXPECT_EQ(parallelizer->GetLatency(), c.latency) << "before the next block";
        in[0][0] = 1.0f;
        int peakAt = -1;
        const int blocks = c.latency / Block + 2;
        for (int block = 0; block < blocks; ++block)
        {
            chain.Process(MakeContext(block == 0 ? &in : &silence, &out, Block));
            EXPECT_EQ(chain.GetLatency(), c.latency) << "after block " << block;
            NotePeak(out, block, peakAt);
        }
        EXPECT_EQ(peakAt, c.latency);
        EXPECT_EQ(parallelizer->GetLatency(), c.latency);
    }
}

// A chain branch whose stage takes a new latency between blocks (announced): the branch's
// own latency is read again, so the chain is not delayed and the other branch is delayed by
// all of it.
TEST_P(ParallelizerLatency, ChainBranchLatencyChangeReachesTheBranchDelays)
{
    auto parallelizer = MakeParallelizer(GetParam());
    auto* chain = new CFilterChain(1);
    chain->AddFilter(new CLatencyByParam, true);
    chain->MapInputParams(nullptr, nullptr, nullptr);
    chain->SetProcessInfo(CProcessInfo(2, 2));
    parallelizer->AddFilter(chain, true);
    parallelizer->MapInputParams(nullptr, nullptr, nullptr);
    AddProbe(*parallelizer, {.latency = 0, .factor = 1.0f, .params = 0});
    InitAll(*parallelizer);
    Buffers silence(2, Block), out(2, Block);
    CFilterProcessContext quiet = MakeContext(&silence, &out, Block);
    parallelizer->Process(quiet);

    for (const double value : {2.0, 0.5, 0.0})
    {
        CFilterProperties properties;
        properties.Resize(*parallelizer);
        properties.GetParamValues().SetValue(0, value);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
        parallelizer->UpdateInputs(properties);
        parallelizer->Process(quiet);
        const int latency = int(value * 100.0);
        EXPECT_EQ(parallelizer->GetLatency(), latency) << value;
        EXPECT_EQ(parallelizer->GetBranchCommand(0)->latencyDelay.GetDelay(0), 0) << value;
        EXPECT_EQ(parallelizer->GetBranchCommand(1)->latencyDelay.GetDelay(0), latency) << value;
    }
}

// A chain branch left at rest over quiet blocks still follows what changes between two blocks:
// the other branch's latency (its delay), the block length and the inputs' count. Each change
// is followed by an impulse, which must come out where the full path puts it.
TEST_P(ParallelizerLatency, ChainBranchAtRestFollowsChangesBetweenBlocks)
{
    auto parallelizer = MakeParallelizer(GetParam());
    auto* chain = new CFilterChain(1);
    chain->AddFilter(new CProbeFilter(ProbeOptions{.params = 0}), true);
    chain->MapInputParams(nullptr, nullptr, nullptr);
    chain->SetProcessInfo(CProcessInfo(2, 2));
    parallelizer->AddFilter(chain, true);
    parallelizer->AddFilter(new CLatencyByParam, true);
    parallelizer->MapInputParams(nullptr, nullptr, nullptr);
    InitAll(*parallelizer);

    // The same input vector every block, as a host's or an enclosing chain's.
    Buffers in(2, Block), out(2, Block);
    auto setLatency = [&](double value)
    {
        CFilterProperties properties;
        properties.Resize(*parallelizer);
        properties.GetParamValues().SetValue(0, value);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
        parallelizer->UpdateInputs(properties);
    };
    auto run = [&](int n, bool impulse)
    {
        for (CDynamicAudioStream& stream : in.streams)
        {
            SilenceStream(stream, Block);
            if (impulse)
                stream.GetSamplesForWrite()[0] = 1.0f;
        }
        CFilterProcessContext context = MakeContext(&in, &out, n);
        parallelizer->Process(context);
    };
    // Quiet blocks, then one impulse on every input channel: where it comes out on `channel`.
    auto impulseAt = [&](int n, int channel)
    {
        for (int block = 0; block < 3; ++block)
            run(n, false);
        int peakAt = -1;
        for (int block = 0; block < 4 && peakAt < 0; ++block)
        {
            run(n, block == 0);
            for (int k = 0; k < n && peakAt < 0; ++k)
                if (out.At(channel, k) != 0.0f)
                    peakAt = block * n + k;
        }
        return peakAt;
    };

    EXPECT_EQ(impulseAt(Block, 0), 0);
    setLatency(1.5);
    EXPECT_EQ(impulseAt(Block, 0), 150) << "the other branch's latency";
    EXPECT_EQ(impulseAt(100, 0), 150) << "a shorter block";
    setLatency(0.0);
    EXPECT_EQ(impulseAt(100, 0), 0) << "the latency gone";
    // One input channel left in the same vector: the chain's second input is silent.
    in.streams.resize(1);
    EXPECT_EQ(impulseAt(100, 0), 0);
    EXPECT_EQ(impulseAt(100, 1), -1) << "one input channel";
    EXPECT_EQ(impulseAt(Block, 0), 0) << "a longer block";
    // The branch's own buffers follow the block length (a summing filter reads them whole).
    EXPECT_EQ(parallelizer->GetBranchCommand(0)->GetOutputView().GetAt(0)->GetLength(), Block);
}

// A chain branch at rest behind a bypass switch: switching it between two blocks changes
// that very block (instant switches). Bypassed, the branch puts out silence and leaves the sum;
// on again, it halves the input.
TEST_P(ParallelizerLatency, BypassSwitchReachesAChainBranchAtRest)
{
    auto parallelizer = MakeParallelizer(GetParam());
    auto* chain = new CFilterChain(1);
    chain->AddFilter(new CProbeFilter(ProbeOptions{.factor = 0.5f, .params = 0}), true);
    chain->MapInputParams(nullptr, nullptr, nullptr);
    chain->SetProcessInfo(CProcessInfo(2, 2));
    parallelizer->AddFilter(chain, true);
    parallelizer->MapInputParams(nullptr, nullptr, nullptr);
    parallelizer->AddEnableParam("On", true, nullptr);
    InitAll(*parallelizer);
    CFilterBypassManager* manager = parallelizer->GetItem(0).GetBypassManager();
    ASSERT_NE(manager, nullptr);
    manager->SetFadeTime(0.0);

    Buffers in(2, Block, 1.0f), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    int block = 0;
    for (const bool bypassed : {false, false, false, true, true, false, false})
    {
        manager->SetBypass(bypassed);
        parallelizer->Process(context);
        EXPECT_FLOAT_EQ(out.At(0, 10), bypassed ? 0.0f : 0.5f) << "block " << block;
        IAudioStream* branchOutput = parallelizer->GetBranchCommand(0)->GetOutputView().GetAt(0);
        EXPECT_FLOAT_EQ(branchOutput->GetSamples()[10], bypassed ? 0.0f : 0.5f) << "block " << block;
        ++block;
    }
}

// A parallelizer that sums whole blocks straight into its outputs runs blocks like the last
// one without deciding again. Changes between two such blocks reach the very next one, as on a
// parallelizer that decides every block: a branch latency announced and read back before the
// block, the active count, a bypassed branch, the block length, other outputs, the multi-core
// flag.
TEST(FilterParallelizer, WholeBlocksFollowChangesBetweenBlocks)
{
    for (const Kind kind : {Kind::MultiCoreFlagOff, Kind::MultiCoreNoPool})
    {
        SCOPED_TRACE(KindName(kind));
        std::unique_ptr<CFilterParallelizer> parallelizers[] = {MakeParallelizer(Kind::Plain), MakeParallelizer(kind)};
        for (auto& parallelizer : parallelizers)
        {
            parallelizer->AddFilter(new CLatencyByParam, true);
            parallelizer->MapInputParams(nullptr, nullptr, nullptr);
            // Chain branches, which rest between blocks like these.
            for (const float factor : {1.0f, -2.0f})
            {
                auto* chain = new CFilterChain(1);
                chain->AddFilter(new CProbeFilter(ProbeOptions{.factor = factor, .params = 0}), true);
                chain->MapInputParams(nullptr, nullptr, nullptr);
                chain->SetProcessInfo(CProcessInfo(2, 2));
                parallelizer->AddFilter(chain, true);
                parallelizer->MapInputParams(nullptr, nullptr, nullptr);
                if (factor > 0.0f)
                    parallelizer->AddEnableParam("On", true, nullptr);
            }
            parallelizer->AddSummingFilter(new CBlockSum(), true);
            parallelizer->SetSummingClearsOutputs(true);
            InitAll(*parallelizer);
            parallelizer->GetItem(1).GetBypassManager()->SetFadeTime(0.0);
        }
        auto* sum = dynamic_cast<CBlockSum*>(parallelizers[1]->GetFilter(3));
        ASSERT_NE(sum, nullptr);
        auto setLatency = [&](double value)
        {
            for (auto& parallelizer : parallelizers)
            {
                CFilterProperties properties;
                properties.SetToDefaults(*parallelizer);
                properties.ClearDirtyFlags();
                properties.GetParamValues().SetValue(0, value);
                properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
                parallelizer->UpdateInputs(properties);
                // Read back between blocks, as an enclosing chain does.
                EXPECT_EQ(parallelizer->GetLatency(), int(value * 100.0));
            }
        };
        auto each = [&](auto change)
        {
            for (auto& parallelizer : parallelizers)
                change(*parallelizer);
        };
        Buffers in(2, Block), outs[2][2] = {{Buffers(2, Block), Buffers(2, Block)}, {Buffers(2, Block), Buffers(2, Block)}};
        int which = 0;
        struct Step
        {
            std::function<void()> change;
            int n = Block;
        };
        const Step steps[] = {
            {[] {}},
            {[] {}},
            {[] {}, 100},
            {[] {}, 100},
            {[] {}},
            {[&] { setLatency(0.5); }},
            {[] {}},
            {[&] { each([](CFilterParallelizer& p) { p.SetActiveBranchCount(2); }); }},
            {[&] { each([](CFilterParallelizer& p) { p.SetActiveBranchCount(-1); }); }},
            {[&] { each([](CFilterParallelizer& p) { p.GetItem(1).GetBypassManager()->SetBypass(true); }); }},
            {[&] { each([](CFilterParallelizer& p) { p.GetItem(1).GetBypassManager()->SetBypass(false); }); }},
            {[&] { in.streams.resize(1); }},
            {[] {}},
            {[&] { in.streams.resize(2), in.streams[1].SetSize(Block); }},
            {[&] { which = 1; }},
            {[&] { setLatency(0.0); }},
            {[&]
             {
                 if (auto* multiCore = dynamic_cast<CMultiCoreFilterParallelizer*>(parallelizers[1].get()))
                     multiCore->multiCore = true;
             }},
            {[] {}},
        };
        int sample = 0;
        for (size_t s = 0; s < std::size(steps); ++s)
        {
            steps[s].change();
            const int n = steps[s].n;
            for (int ch = 0; ch < in.GetCount(); ++ch)
                for (int k = 0; k < n; ++k)
                    in[ch][k] = float((sample + k) * (ch + 3) % 17) - 8.0f;
            sample += n;
            for (int p = 0; p < 2; ++p)
            {
                CFilterProcessContext context = MakeContext(&in, &outs[p][which], n);
                parallelizers[p]->Process(context);
            }
            // The branch buffers follow the block length (a summing filter reads them whole).
            EXPECT_EQ(parallelizers[1]->GetBranchCommand(2)->GetOutputView().GetAt(0)->GetLength(), n) << "step " << s;
            for (int ch = 0; ch < outs[0][which].GetCount(); ++ch)
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(outs[0][which].At(ch, k), outs[1][which].At(ch, k))
                        << "step " << s << " channel " << ch << " sample " << k;
        }
        // The blocks were summed whole whenever every branch was audible.
        EXPECT_NE(sum->calls.find("BBB"), std::string::npos) << sum->calls;
    }
}

INSTANTIATE_TEST_SUITE_P(Parallelizer, ParallelizerLatency,
                         ::testing::Values(Kind::Plain, Kind::MultiCore, Kind::MultiCoreNoPool, Kind::MultiCoreFlagOff),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });

} // namespace

} // namespace FilterParallelizerLatencyTestLocal
