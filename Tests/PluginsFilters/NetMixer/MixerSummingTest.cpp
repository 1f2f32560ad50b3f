#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "AudioBlock.h"
#include "Support/AllocationCounter.h"
#include "Support/Watchdog.h"
#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "PluginsFilters/NetMixer/MultiBusSummer.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/KeptStreamsTwin.h"

namespace
{
using namespace Velmo::Audio::DSP;
using PluginsFilters::CGainhallLatencyFilter;
using PluginsFilters::CMultiBusSummer;
using Velmo::Audio::IO::TCPIO::Testing::CAudioBlock;

constexpr int N = 16;

void InitFilter(IFilter& filter)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = 4096;
    filter.Init(48000.0, config);
}

// Each branch: two buffers of N samples, seen through a pointer view.
void MakeBranches(AudioStreamCollection* buffers, CStreamPointerView* views, int branches)
{
    for (int b = 0; b < branches; ++b)
    {
        buffers[b].Resize(2);
        views[b].Reserve(2);
        views[b].SetCount(2);
        for (int ch = 0; ch < 2; ++ch)
        {
            buffers[b][ch].SetSize(N);
            views[b].Set(ch, &buffers[b][ch]);
        }
    }
}

void SetParams(IFilter& filter, std::initializer_list<std::pair<int, double>> values)
{
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    properties.ClearDirtyFlags();
    for (auto [index, value] : values)
    {
        properties.paramValues.SetValue(index, value);
        properties.dirtyFlags[FilterObjectParams][index].SetDirty();
    }
    filter.UpdateInputs(properties);
}

// Runs one block through the summer: the announcement, then each input bus in turn; input i
// carries the constant (i + 1) * 10 + channel. Returns the first sample of each output.
std::vector<float> Sum(CMultiBusSummer& summer, int inputs, int outputChannels, int silentInput = -1)
{
    CAudioBlock out(outputChannels, N);
    CFilterProcessContext announcement;
    summer.Process(announcement);
    for (int i = 0; i < inputs; ++i)
    {
        CAudioBlock in(2, N);
        for (int c = 0; c < 2; ++c)
            std::fill(in.data[size_t(c)].begin(), in.data[size_t(c)].end(), float((i + 1) * 10 + c));
        CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        if (i == silentInput)
            summer.ProcessSilence(context);
        else
            summer.Process(context);
    }
    std::vector<float> first;
    for (int c = 0; c < outputChannels; ++c)
        first.push_back(out.views[c].IsSilent() ? 0.0f : out.data[size_t(c)][0]);
    return first;
}

TEST(MultiBusSummer, NamesAndDefaultsOfItsSwitchesAndGroups)
{
    CMultiBusSummer summer(2, 8, 2, 1, true);
    const auto& params = summer.GetInputParamInfos();
    ASSERT_EQ(params.GetCount(), 8 * 2 + 8);
    EXPECT_STREQ(params.GetAt(1)->GetName(), "IN0->OUT1");
    EXPECT_STREQ(params.GetAt(16)->GetName(), "IN0 Group");
    EXPECT_EQ(params.GetAt(1)->GetDefault(), 1.0);
    EXPECT_EQ(summer.GetProcessInfo().GetOutputs().GetCount(), 8);
    EXPECT_STREQ(summer.GetProductInfo().GetName(), "Multi-Out Busses Summing Box");
    CMultiBusSummer masterOnly(2, 2, 2, 0, false);
    EXPECT_EQ(masterOnly.GetInputParamInfos().GetAt(1)->GetDefault(), 0.0);
    EXPECT_EQ(masterOnly.GetInputParamInfos().GetAt(2)->GetDefault(), 1.0);
}

TEST(MultiBusSummer, GroupedInputLandsOnItsSubBus)
{
    CMultiBusSummer summer(2, 4, 2, 1, true);
    InitFilter(summer);
    // Input 3 (index 2) only to output 1, in group 1: channels (1+1)*2*1 + 2*1 = 6 and 7.
    SetParams(summer, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 0}, {8 + 2, 1}});
    const std::vector<float> out = Sum(summer, 4, 8);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0, 0, 0, 30, 31}));
}

TEST(MultiBusSummer, RoutesEveryInputAndSkipsMissingOutputBusses)
{
    CMultiBusSummer summer(2, 3, 2, 0, true);
    InitFilter(summer);
    SetParams(summer, {{1, 0}, {5, 0}}); // input 0 and input 2 to output 0 only
    EXPECT_EQ(Sum(summer, 3, 4), (std::vector<float>{10 + 20 + 30, 11 + 21 + 31, 20, 21}));
    // A second block starts again from silence.
    EXPECT_EQ(Sum(summer, 3, 4), (std::vector<float>{60, 63, 20, 21}));
    // A silent branch still counts as an input: the next one keeps its own routing.
    EXPECT_EQ(Sum(summer, 3, 4, 1), (std::vector<float>{40, 42, 0, 0}));
    // With only two output channels, output bus 1 is skipped.
    CMultiBusSummer narrow(2, 1, 2, 0, true);
    CFilterInitConfig config;
    config.outputsCount = 2;
    narrow.Init(48000.0, config);
    EXPECT_EQ(Sum(narrow, 1, 2), (std::vector<float>{10, 11}));
}

TEST(MultiBusSummer, UnroutedInputsLeaveOutputsSilent)
{
    CMultiBusSummer summer(2, 2, 2, 0, true);
    InitFilter(summer);
    SetParams(summer, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(Sum(summer, 2, 4), (std::vector<float>(4, 0.0f)));
}

// The block's first branch leaves exactly what adding it to cleared outputs leaves (a negative
// zero and subnormals become +0), whatever the outputs held; a second branch adds to that. An
// output that is also the branch's input reads as cleared, as it did when every output was
// cleared first.
TEST(MultiBusSummer, FirstBranchLeavesWhatAddingToSilenceLeaves)
{
    const float values[] = {-0.0f, 1e-41f, -1e-40f, 0.25f, -3.0f, 1e30f};
    CMultiBusSummer summer(2, 2, 2, 0, true);
    InitFilter(summer);
    SetParams(summer, {{1, 0}}); // input 0 to output 0 only, input 1 to both
    for (float value : values)
    {
        CAudioBlock first(2, N), second(2, N), out(4, N);
        for (auto& channel : out.data)
            std::fill(channel.begin(), channel.end(), 7.0f); // stale, not marked silent
        std::fill(first.data[0].begin(), first.data[0].end(), value);
        std::fill(first.data[1].begin(), first.data[1].end(), -value);
        std::fill(second.data[1].begin(), second.data[1].end(), 0.5f);
        second.streams.GetAt(0)->SetSilent(true);
        CFilterProcessContext announcement;
        summer.Process(announcement);
        CFilterProcessContext context;
        context.inputs = &first.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        summer.Process(context);
        for (int c = 0; c < 2; ++c)
        {
            const float v = c == 0 ? value : -value;
            const float expected = FlushToZeroByBits(v + 0.0f);
            EXPECT_FALSE(out.views[c].IsSilent());
            EXPECT_EQ(std::memcmp(&out.data[size_t(c)][N - 1], &expected, sizeof expected), 0) << value << " " << c;
        }
        for (int c = 2; c < 4; ++c)
            EXPECT_TRUE(out.views[c].IsSilent() && out.data[size_t(c)][0] == 0.0f) << value;
        context.inputs = &second.streams;
        summer.Process(context);
        EXPECT_EQ(out.data[1][0], FlushToZeroByBits(FlushToZeroByBits(-value + 0.0f) + 0.5f)) << value;
        EXPECT_EQ(out.data[3][0], 0.5f);
    }
    // One stream for input and output: it is cleared before anything is read from it.
    CAudioBlock shared(4, N);
    for (auto& channel : shared.data)
        std::fill(channel.begin(), channel.end(), 3.0f);
    CFilterProcessContext announcement;
    summer.Process(announcement);
    CFilterProcessContext context;
    context.inputs = &shared.streams;
    context.outputs = &shared.streams;
    context.samplesCount = N;
    summer.Process(context);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(shared.data[size_t(c)][0], 0.0f) << c;
}

// The first branch is set straight only while its samples lie apart: the same input and
// output positions that were apart for 16 samples overlap for 48, and the block then leaves
// what clearing the output (which clears the input's start) and adding leaves.
TEST(MultiBusSummer, FirstBranchSetsStraightOnlyWhileItsSamplesLieApart)
{
    CMultiBusSummer summer(1, 1, 1, 0, true);
    InitFilter(summer);
    std::vector<float> buffer(96);
    auto run = [&](int n)
    {
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = float(i + 1);
        CAudioStream in(buffer.data(), n, 32, 1, false), out(buffer.data(), n, 0, 1, false);
        CAudioStreams inputs(1, &in, false), outputs(1, &out, false);
        CFilterProcessContext announcement;
        summer.Process(announcement);
        CFilterProcessContext context;
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.samplesCount = n;
        summer.Process(context);
    };
    run(16);
    for (int k = 0; k < 16; ++k)
        ASSERT_EQ(buffer[size_t(k)], float(33 + k)) << k;
    run(48);
    for (int k = 0; k < 48; ++k)
        ASSERT_EQ(buffer[size_t(k)], k < 16 ? 0.0f : float(33 + k)) << k;
}

// A whole block taken in one call leaves what the announcement and one Process per branch
// leave, bit for bit (silence marks included), for routings, groups and silent channels, also
// right after the routing changed between blocks.
TEST(MultiBusSummer, WholeBlockSumsAsBranchByBranch)
{
    struct Case
    {
        std::vector<std::pair<int, double>> params; // 3 inputs x 2 outputs, then 3 groups
        int silent;                                 // input * 2 + channel marked silent, -1 none
    };
    const Case cases[] = {
        {{}, -1},
        {{{0, 0}, {3, 0}}, -1},        // input 0 only to output 1, input 1 only to output 0
        {{{6, 1}, {8, 1}}, 1},         // inputs 0 and 2 to the second group; input 0 right silent
        {{{0, 0}, {1, 0}}, 0},         // the first branch reaches nothing
        {{{2, 0}, {3, 0}, {7, 1}}, 4}, // input 1 unrouted, input 2 left silent
        {{}, 5},
    };
    const float values[] = {-0.0f, 1e-41f, 0.25f, -3.0f};
    // One pair of summers for every case: each case changes the routing between two blocks.
    CMultiBusSummer byBranch(2, 3, 2, 1, true), whole(2, 3, 2, 1, true);
    InitFilter(byBranch);
    InitFilter(whole);
    CAudioBlock outA(8, N), outB(8, N);
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        for (CMultiBusSummer* summer : {&byBranch, &whole})
        {
            // Every switch and group set (the others back at their defaults).
            CFilterProperties properties;
            properties.SetToDefaults(*summer);
            for (auto [index, value] : cases[c].params)
                properties.paramValues.SetValue(index, value);
            for (int k = 0; k < 9; ++k)
                properties.dirtyFlags[FilterObjectParams][k].SetDirty();
            summer->UpdateInputs(properties);
        }
        for (int block = 0; block < 2; ++block)
        {
            std::vector<std::unique_ptr<CAudioBlock>> inputs;
            Velmo::Containers::IVector<IAudioStream>* branches[3];
            for (int i = 0; i < 3; ++i)
            {
                inputs.push_back(std::make_unique<CAudioBlock>(2, N));
                for (int ch = 0; ch < 2; ++ch)
                    std::fill(inputs.back()->data[size_t(ch)].begin(), inputs.back()->data[size_t(ch)].end(),
                              values[size_t(i + ch + block) % std::size(values)] * float(i + 1));
                if (cases[c].silent >= 0 && cases[c].silent / 2 == i)
                    inputs.back()->streams.GetAt(cases[c].silent % 2)->SetSilent(true);
                branches[i] = &inputs.back()->streams;
            }
            byBranch.Process(CFilterProcessContext());
            for (int i = 0; i < 3; ++i)
            {
                CFilterProcessContext context;
                context.inputs = branches[i];
                context.outputs = &outA.streams;
                context.samplesCount = N;
                byBranch.Process(context);
            }
            whole.SumBlock(branches, 3, N, outB.streams, outB.streams.GetCount());
            for (int ch = 0; ch < 8; ++ch)
            {
                EXPECT_EQ(outA.views[ch].IsSilent(), outB.views[ch].IsSilent()) << c << " " << ch;
                EXPECT_EQ(std::memcmp(outA.data[size_t(ch)].data(), outB.data[size_t(ch)].data(), N * sizeof(float)), 0)
                    << "case " << c << " block " << block << " channel " << ch;
            }
        }
    }
}

// A summer that keeps its whole-block lists between blocks leaves what branch-by-branch sums
// leave, bit for bit, while between blocks a branch goes silent, the routing or a group
// changes, a branch view or an output moves to other samples, outputs come to share samples,
// or the block length changes, and the sums vector (one that counts its entries or one that
// does not) shows another stream or fewer streams. Branches are pointer views of stream buffers, as a
// parallelizer hands them on; two outputs share samples as a host's unused pair may.
TEST(MultiBusSummer, WholeBlockListsFollowChangesBetweenBlocks)
{
    for (const bool counted : {false, true})
    {
        SCOPED_TRACE(counted ? "sums counting their entries" : "plain sums");
        constexpr int Branches = 3;
        CMultiBusSummer byBranch(2, 3, 2, 1, true), whole(2, 3, 2, 1, true);
        InitFilter(byBranch);
        InitFilter(whole);
        AudioStreamCollection buffers[Branches];
        CDynamicAudioStream spare;
        spare.SetSize(N);
        CStreamPointerView views[Branches];
        MakeBranches(buffers, views, Branches);
        CAudioBlock outA(8, N), outB(8, N), movedA(8, N), movedB(8, N);
        for (CAudioBlock* out : {&outA, &outB})
            out->views[7].data = out->data[6].data();
        CStreamPointerView sumsA, sumsB;
        for (auto [view, out] : {std::pair{&sumsA, &outA}, std::pair{&sumsB, &outB}})
        {
            view->Reserve(8);
            view->SetCount(8);
            for (int ch = 0; ch < 8; ++ch)
                view->Set(ch, &out->views[ch]);
        }
        auto sumsOf = [&](CAudioBlock& out, CStreamPointerView& view) -> AudioStreamVector&
        {
            return counted ? static_cast<AudioStreamVector&>(view) : out.streams;
        };
        auto both = [&](auto change)
        {
            change(byBranch, outA, movedA, sumsA);
            change(whole, outB, movedB, sumsB);
        };
        // Switches and groups set so far (the others at their defaults).
        std::map<int, double> params;
        auto route = [&](int index, double value)
        {
            return [&params, index, value](CMultiBusSummer& summer, CAudioBlock&, CAudioBlock&, CStreamPointerView&)
            {
                params[index] = value;
                CFilterProperties properties;
                properties.SetToDefaults(summer);
                for (auto [k, v] : params)
                    properties.paramValues.SetValue(k, v);
                properties.dirtyFlags[FilterObjectParams][index].SetDirty();
                summer.UpdateInputs(properties);
            };
        };
        auto none = [](CMultiBusSummer&, CAudioBlock&, CAudioBlock&, CStreamPointerView&) {};
        struct Step
        {
            std::function<void(CMultiBusSummer&, CAudioBlock&, CAudioBlock&, CStreamPointerView&)> change;
            int n = N;
            int silent = -1; // branch * 2 + channel marked silent after it is written
            std::function<void()> shared = [] {};
        };
        const Step steps[] = {
            {none},
            {none},
            {none, N, 1},
            {none, N, 0},
            {route(6, 1)}, // the first branch to the second group, where outputs 6 and 7 share samples
            {none},
            {route(1, 0)}, // the first branch leaves the second bus
            {none, N, -1, [&] { views[1].Set(0, &spare); }},
            {none, N, -1, [&] { buffers[0][1].SetSize(4096), buffers[0][1].SetSize(N); }}, // other samples
            {[](CMultiBusSummer&, CAudioBlock& out, CAudioBlock& moved, CStreamPointerView&)
             { out.views[4].data = moved.data[4].data(); }},
            {[](CMultiBusSummer&, CAudioBlock&, CAudioBlock& moved, CStreamPointerView& sums)
             { sums.Set(5, &moved.views[5]); }},
            {none, N / 2},
            {none, N / 2, 3},
            {none},
            {[](CMultiBusSummer&, CAudioBlock& out, CAudioBlock&, CStreamPointerView&)
             { out.views[2].data = out.data[3].data(); }},
            {none},
            {none, N, 2},
            {route(6, 0)},
            {none, N, 0},
            {[&](CMultiBusSummer&, CAudioBlock& out, CAudioBlock&, CStreamPointerView& sums)
             { counted ? sums.SetCount(4) : void(out.streams.count = 4); }}, // the second bus left out
            {none},
            {[&](CMultiBusSummer&, CAudioBlock& out, CAudioBlock&, CStreamPointerView& sums)
             { counted ? sums.SetCount(8) : void(out.streams.count = 8); }},
            {none},
        };
        for (size_t s = 0; s < std::size(steps); ++s)
        {
            const Step& step = steps[s];
            both(step.change);
            step.shared();
            const float values[] = {-0.0f, 1e-41f, 0.25f, -3.0f, 7.5f};
            for (int b = 0; b < Branches; ++b)
                for (int ch = 0; ch < 2; ++ch)
                {
                    IAudioStream* stream = views[b].GetAt(ch);
                    float* samples = stream->GetSamplesForWrite();
                    for (int k = 0; k < N; ++k)
                        samples[k] = values[size_t(b + ch + k + int(s)) % std::size(values)] * float(b + 1);
                    if (step.silent == b * 2 + ch)
                        stream->SetSilent(true);
                }
            Velmo::Containers::IVector<IAudioStream>* branches[Branches] = {&views[0], &views[1], &views[2]};
            byBranch.Process(CFilterProcessContext());
            for (int b = 0; b < Branches; ++b)
            {
                CFilterProcessContext context;
                context.inputs = branches[b];
                context.outputs = &sumsOf(outA, sumsA);
                context.samplesCount = step.n;
                byBranch.Process(context);
            }
            AudioStreamVector& sums = sumsOf(outB, sumsB);
            whole.SumBlock(branches, Branches, step.n, sums, sums.GetCount());
            for (int ch = 0; ch < 8; ++ch)
            {
                EXPECT_EQ(outA.views[ch].IsSilent(), outB.views[ch].IsSilent()) << "step " << s << " channel " << ch;
                EXPECT_EQ(std::memcmp(outA.data[size_t(ch)].data(), outB.data[size_t(ch)].data(), N * sizeof(float)), 0)
                    << "step " << s << " channel " << ch;
                EXPECT_EQ(std::memcmp(movedA.data[size_t(ch)].data(), movedB.data[size_t(ch)].data(), N * sizeof(float)), 0)
                    << "step " << s << " moved channel " << ch;
            }
        }
    }
}

// The lists read outputs that are buffers of their own (as a chain's) without a call on them:
// an output that goes silent or sounds again, moves to other samples, changes its length or
// waits for a deferred zero-fill between blocks still gets what branch-by-branch sums leave.
TEST(MultiBusSummer, WholeBlockListsFollowBufferOutputs)
{
    constexpr int Branches = 2;
    CMultiBusSummer byBranch(2, Branches, 2, 0, true), whole(2, Branches, 2, 0, true);
    InitFilter(byBranch);
    InitFilter(whole);
    AudioStreamCollection buffers[Branches];
    CStreamPointerView views[Branches];
    MakeBranches(buffers, views, Branches);
    AudioStreamCollection sumsA, sumsB;
    for (AudioStreamCollection* sums : {&sumsA, &sumsB})
    {
        sums->Resize(4);
        for (int ch = 0; ch < 4; ++ch)
            (*sums)[ch].SetSize(N);
    }
    struct Step
    {
        std::function<void(CDynamicAudioStream&)> change = [](CDynamicAudioStream&) {};
        int output = 0; // the output changed, -1 every one
        unsigned silent = 0; // bit branch * 2 + channel: marked silent after it is written
        int n = N;
        int outputsCount = -2; // the summers initialised again with this output count first (-2: not)
    };
    auto none = [](CDynamicAudioStream&) {};
    auto moved = [](CDynamicAudioStream& s) { s.SetSize(4096), s.SetSize(N); };
    auto deferred = [](CDynamicAudioStream& s) { s.SetDeferredClear(true), s.SetSilent(true); };
    const Step steps[] = {
        {},
        {},
        {none, 0, 2}, // output 1 left silent
        {none, 0, 2}, // and kept so
        {}, // sounding again
        {moved, 2},
        {deferred, 3},
        {deferred, 3, 2},
        {[](CDynamicAudioStream& s) { s.SetSize(N + 1); }, 0},
        {[](CDynamicAudioStream& s) { s.SetSize(N / 2); }, -1, 0, N / 2}, // every output as long as the block
        {none, 0, 1, N / 2},
        {[](CDynamicAudioStream& s) { s.SetSize(N), s.SetSilent(true); }, 0, 5, N / 2}, // silent, longer
        {[](CDynamicAudioStream& s) { s.SetSize(N); }, -1},
        {},
        {none, 0, 0, N, 2}, // the second bus left out
        {},
    };
    for (size_t s = 0; s < std::size(steps); ++s)
    {
        const Step& step = steps[s];
        if (step.outputsCount > -2)
            for (CMultiBusSummer* summer : {&byBranch, &whole})
            {
                CFilterInitConfig config;
                config.maxBlockSize = 4096;
                config.outputsCount = step.outputsCount;
                summer->Init(48000.0, config);
            }
        for (int ch = 0; ch < 4; ++ch)
            if (step.output < 0 || ch == step.output)
            {
                step.change(sumsA[ch]);
                step.change(sumsB[ch]);
            }
        const float values[] = {-0.0f, 1e-41f, 0.25f, -3.0f, 7.5f};
        for (int b = 0; b < Branches; ++b)
            for (int ch = 0; ch < 2; ++ch)
            {
                float* samples = buffers[b][ch].GetSamplesForWrite();
                for (int k = 0; k < N; ++k)
                    samples[k] = values[size_t(b + ch + k + int(s)) % std::size(values)] * float(b + 1);
                if (step.silent >> (b * 2 + ch) & 1)
                    buffers[b][ch].SetSilent(true);
            }
        Velmo::Containers::IVector<IAudioStream>* branches[Branches] = {&views[0], &views[1]};
        byBranch.Process(CFilterProcessContext());
        for (int b = 0; b < Branches; ++b)
        {
            CFilterProcessContext context;
            context.inputs = branches[b];
            context.outputs = &sumsA;
            context.samplesCount = step.n;
            byBranch.Process(context);
        }
        whole.SumBlock(branches, Branches, step.n, sumsB, sumsB.GetCount());
        for (int ch = 0; ch < 4; ++ch)
        {
            EXPECT_EQ(sumsA[ch].IsSilent(), sumsB[ch].IsSilent()) << "step " << s << " channel " << ch;
            ASSERT_EQ(sumsA[ch].GetLength(), sumsB[ch].GetLength());
            EXPECT_EQ(std::memcmp(sumsA[ch].GetSamples(), sumsB[ch].GetSamples(),
                                  size_t(sumsA[ch].GetLength()) * sizeof(float)), 0)
                << "step " << s << " channel " << ch;
        }
    }
}

// One buffer (zero-filled only when next read) both set by the first branch and, as an
// output nothing reaches, silenced first: the lists still leave it holding the branch, as
// branch-by-branch sums do, block after block.
TEST(MultiBusSummer, WholeBlockListsSetABufferAlsoSilencedAsAnotherOutput)
{
    CMultiBusSummer byBranch(2, 1, 2, 0, false), whole(2, 1, 2, 0, false);
    InitFilter(byBranch);
    InitFilter(whole);
    AudioStreamCollection branch;
    branch.Resize(2);
    CStreamPointerView branchView;
    branchView.Reserve(2);
    branchView.SetCount(2);
    for (int ch = 0; ch < 2; ++ch)
    {
        branch[ch].SetSize(N);
        branchView.Set(ch, &branch[ch]);
    }
    // Outputs 0 and 1 (the bus the branch feeds), then 2 and 3 (unrouted): 2 is output 0's buffer.
    AudioStreamCollection buffersA, buffersB;
    CStreamPointerView sumsA, sumsB;
    for (auto [buffers, sums] : {std::pair{&buffersA, &sumsA}, std::pair{&buffersB, &sumsB}})
    {
        buffers->Resize(3);
        for (int ch = 0; ch < 3; ++ch)
        {
            (*buffers)[ch].SetSize(N);
            (*buffers)[ch].SetDeferredClear(true);
        }
        sums->Reserve(4);
        sums->SetCount(4);
        for (int ch = 0; ch < 4; ++ch)
            sums->Set(ch, &(*buffers)[ch == 2 ? 0 : ch == 3 ? 2 : ch]);
    }
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float* samples = branch[ch].GetSamplesForWrite();
            for (int k = 0; k < N; ++k)
                samples[k] = float(block + 1) * (ch ? -0.5f : 0.25f) + float(k);
        }
        Velmo::Containers::IVector<IAudioStream>* branches[1] = {&branchView};
        byBranch.Process(CFilterProcessContext());
        CFilterProcessContext context;
        context.inputs = &branchView;
        context.outputs = &sumsA;
        context.samplesCount = N;
        byBranch.Process(context);
        whole.SumBlock(branches, 1, N, sumsB, sumsB.GetCount());
        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_EQ(buffersA[ch].IsSilent(), buffersB[ch].IsSilent()) << "block " << block << " buffer " << ch;
            EXPECT_EQ(std::memcmp(buffersA[ch].GetSamples(), buffersB[ch].GetSamples(), N * sizeof(float)), 0)
                << "block " << block << " buffer " << ch;
        }
        EXPECT_FALSE(buffersB[0].IsSilent());
        EXPECT_EQ(buffersB[0].GetSamples()[1], float(block + 1) * 0.25f + 1.0f);
    }
}

// Runs `blocks` blocks of N samples through the filter: live channel 0 carries an impulse of
// 1 at sample `liveAt`, synced channel 2 an impulse of 2 at `syncedAt` (absolute positions).
// Returns output channel 0.
std::vector<float> RunLatency(CGainhallLatencyFilter& filter, int blocks, int liveAt, int syncedAt)
{
    std::vector<float> result;
    for (int b = 0; b < blocks; ++b)
    {
        CAudioBlock in(4, N), out(2, N);
        for (int i = 0; i < N; ++i)
        {
            in.data[0][size_t(i)] = b * N + i == liveAt ? 1.0f : 0.0f;
            in.data[2][size_t(i)] = b * N + i == syncedAt ? 2.0f : 0.0f;
        }
        CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        filter.Process(context);
        result.insert(result.end(), out.data[0].begin(), out.data[0].end());
    }
    return result;
}

TEST(LatencyFilter, ZeroDelayAddsLiveAndSyncedSampleAligned)
{
    CGainhallLatencyFilter filter(2, 2);
    InitFilter(filter);
    EXPECT_EQ(filter.GetDelayLinesCount(), 2);
    const std::vector<float> out = RunLatency(filter, 1, 3, 3);
    EXPECT_EQ(out[3], 3.0f);
}

TEST(LatencyFilter, SyncedBusComesOutDelayed)
{
    CGainhallLatencyFilter filter(2, 2);
    InitFilter(filter);
    filter.SetDelay(1500);
    filter.WaitForDelayLines();
    EXPECT_EQ(filter.GetDelayLineSize(), 2048);
    const std::vector<float> out = RunLatency(filter, 1600 / N, 0, 5);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_EQ(out[1505], 2.0f);
}

// Block b of a latency filter's two stereo busses: live channel 0 carries position + 1, the
// synced bus holds 0.5 at each impulse position and is flagged silent in blocks without one.
void FillLiveAndSynced(CAudioBlock& in, int b, const std::vector<int>& impulses)
{
    bool sound = false;
    for (int i = 0; i < N; ++i)
    {
        in.data[0][size_t(i)] = float(b * N + i + 1);
        for (int at : impulses)
            if (b * N + i == at)
            {
                in.data[2][size_t(i)] = 0.5f;
                sound = true;
            }
    }
    in.streams.GetAt(2)->SetSilent(!sound);
    in.streams.GetAt(3)->SetSilent(true);
}

// Blocks whose synced inputs are flagged silent: what the lines still hold comes out on time,
// a long silence lets the live bus pass straight through, and the next synced sound is
// delayed as before. Live channel 0 carries position + 1 throughout.
TEST(LatencyFilter, SilentSyncedBusKeepsItsDelay)
{
    CGainhallLatencyFilter filter(2, 2);
    InitFilter(filter);
    filter.SetDelay(1000);
    EXPECT_EQ(filter.GetDelayLineSize(), 1024);
    const std::vector<int> impulses = {5, 3000};
    std::vector<float> result;
    for (int b = 0; b < 4200 / N; ++b)
    {
        CAudioBlock in(4, N), out(2, N);
        FillLiveAndSynced(in, b, impulses);
        CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        filter.Process(context);
        result.insert(result.end(), out.data[0].begin(), out.data[0].end());
    }
    for (int t = 0; t < int(result.size()); ++t)
    {
        const float expected = float(t + 1) + (t == 1005 || t == 4000 ? 0.5f : 0.0f);
        ASSERT_EQ(result[size_t(t)], expected) << "at " << t;
    }
}

// Blocks whose outputs nobody reads leave the filter as processing them would: what the synced
// bus brought meanwhile comes out on time, also where a delay set later reaches back into
// them, and a silence long enough to pass the first bus straight through ends as it would.
// Live channel 0 carries position + 1; the synced bus is flagged silent in blocks without an
// impulse.
TEST(LatencyFilter, BlocksWhoseOutputsNobodyReadsLeaveItAsProcessingWould)
{
    struct Case
    {
        const char* what;
        int delay;
        int toldFrom, toldTo; // blocks the second filter is only told of
        int laterDelay;       // set on both at toldTo
        std::vector<int> impulses;
    };
    const Case cases[] = {
        {"a delayed impulse", 300, 0, 8, 300, {5}},
        {"history kept at delay 0, read by a later delay", 0, 0, 8, 200, {5, 60}},
        {"a long silence, then sound", 100, 4, 100, 100, {5, 1700}},
        {"sound, then a silence past the lines", 40, 2, 90, 40, {20, 1400}},
    };
    for (const Case& c : cases)
    {
        CGainhallLatencyFilter processed(2, 2), told(2, 2);
        for (CGainhallLatencyFilter* filter : {&processed, &told})
        {
            InitFilter(*filter);
            filter->SetDelay(c.delay);
        }
        int compared = 0;
        for (int b = 0; b < 120; ++b)
        {
            if (b == c.toldTo)
                for (CGainhallLatencyFilter* filter : {&processed, &told})
                    filter->SetDelay(c.laterDelay);
            CAudioBlock in(4, N), a(2, N), t(2, N);
            FillLiveAndSynced(in, b, c.impulses);
            CFilterProcessContext context;
            context.inputs = &in.streams;
            context.samplesCount = N;
            context.outputs = &a.streams;
            processed.Process(context);
            context.outputs = &t.streams;
            if (b >= c.toldFrom && b < c.toldTo)
            {
                told.SkipUnreadBlock(context);
                continue;
            }
            told.Process(context);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < N; ++i, ++compared)
                    ASSERT_EQ(t.data[size_t(ch)][size_t(i)], a.data[size_t(ch)][size_t(i)])
                        << c.what << ": channel " << ch << " at " << b * N + i;
        }
        EXPECT_GT(compared, 0) << c.what;
    }
}

TEST(LatencyFilter, DelayChangesWithinTheLineKeepItsContents)
{
    CGainhallLatencyFilter filter(2, 2);
    InitFilter(filter);
    filter.SetDelay(300);
    RunLatency(filter, 2, -1, 10); // synced impulse written at 10
    filter.SetDelay(700);          // same 1024 line: no clearing, the read jumps back
    EXPECT_EQ(filter.GetDelayLineSize(), 1024);
    std::vector<float> later = RunLatency(filter, 700 / N + 1, -1, -1);
    EXPECT_EQ(later[size_t(710 - 2 * N)], 2.0f);
    // Growing beyond the line clears it: a delayed bus silent until refilled.
    filter.SetDelay(1100);
    filter.WaitForDelayLines();
    EXPECT_EQ(filter.GetDelayLineSize(), 2048);
}

// A delay beyond the lines, set from the block as the mixer does, allocates nothing there:
// larger lines are built in the background and swapped in, and until then the delay applied is
// the longest the lines hold, the live bus passing untouched.
TEST(LatencyFilter, GrowingDelayNeverAllocatesOnTheBlock)
{
    CGainhallLatencyFilter filter(2, 2);
    InitFilter(filter);
    CAudioBlock in(4, N), out(2, N);
    in.data[0][0] = 1.0f;
    CFilterProcessContext context;
    context.inputs = &in.streams;
    context.outputs = &out.streams;
    context.samplesCount = N;
    constexpr int Long = 1 << 18;
#if VELMO_ALLOCATION_HOOK
    {
        Velmo::Tests::CAllocationCounter counter;
        filter.SetDelay(Long);
        filter.Process(context);
        EXPECT_EQ(counter.Count(), 0);
    }
#else
    filter.SetDelay(Long);
    filter.Process(context);
#endif
    EXPECT_LE(filter.GetAppliedDelay(), 1023);
    EXPECT_EQ(out.data[0][0], 1.0f);
    filter.WaitForDelayLines();
    EXPECT_EQ(filter.GetDelayLineSize(), 2 * Long);
    EXPECT_EQ(filter.GetAppliedDelay(), Long);
    // Back to a short delay: the long lines stay, nothing is rebuilt.
    filter.SetDelay(10);
    EXPECT_EQ(filter.GetDelayLineSize(), 2 * Long);
}

// The block and the background builder meet: delays jump up and down every block while
// longer lines are built and swapped in; every block's output stays finite and bounded.
TEST(LatencyFilter, DelayJumpsWhileLinesGrowStayConsistent)
{
    for (int round = 0; round < 8; ++round)
    {
        CGainhallLatencyFilter filter(2, 2);
        InitFilter(filter);
        CAudioBlock in(4, N), out(2, N);
        in.Ramp(1);
        CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        uint32_t state = 12345u + uint32_t(round);
        for (int b = 0; b < 400; ++b)
        {
            state = state * 1664525u + 1013904223u;
            filter.SetDelay(int(state >> 16) % 40000);
            filter.Process(context);
            ASSERT_LE(filter.GetAppliedDelay(), filter.GetDelayLineSize() - 1);
            for (int c = 0; c < 2; ++c)
                for (float sample : out.data[size_t(c)])
                    ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) < 10000.0f);
        }
        {
            // A request lost between the builder and the block would leave this wait for good.
            const Velmo::Tests::CWatchdog watchdog("waiting for the delay lines after the jumps");
            filter.WaitForDelayLines();
        }
        EXPECT_GE(filter.GetDelayLineSize(), filter.GetDelay() + 1);
    }
}

// Block-wise processing agrees with the frame rule at delays around the chunk and line sizes,
// with blocks that are not multiples of either.
TEST(LatencyFilter, DelayedImpulsesLandWhereTheFrameRuleSays)
{
    for (int delay : {0, 1, 255, 256, 257, 700, 1023})
    {
        CGainhallLatencyFilter filter(2, 2);
        InitFilter(filter);
        filter.SetDelay(delay);
        constexpr int Block = 300;
        const int syncedAt = 37, liveAt = 5;
        std::vector<float> left, right;
        for (int b = 0; b < 8; ++b)
        {
            CAudioBlock in(4, Block), out(2, Block);
            for (int i = 0; i < Block; ++i)
            {
                in.data[0][size_t(i)] = b * Block + i == liveAt ? 1.0f : 0.0f;
                in.data[3][size_t(i)] = b * Block + i == syncedAt ? 2.0f : 0.0f;
            }
            CFilterProcessContext context;
            context.inputs = &in.streams;
            context.outputs = &out.streams;
            context.samplesCount = Block;
            filter.Process(context);
            left.insert(left.end(), out.data[0].begin(), out.data[0].end());
            right.insert(right.end(), out.data[1].begin(), out.data[1].end());
        }
        for (size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_EQ(left[k], k == size_t(liveAt) ? 1.0f : 0.0f) << "delay " << delay << " sample " << k;
            ASSERT_EQ(right[k], k == size_t(syncedAt + delay) ? 2.0f : 0.0f) << "delay " << delay << " sample " << k;
        }
    }
}

// With two groups of busses side by side, "Bus" picks the group that is read: its live bus
// straight, its synced bus delayed; one past the last group, or a hostile choice, gives
// silence, and the other group is never read.
TEST(LatencyFilter, ChosenGroupIsReadWhereItLies)
{
    const struct
    {
        double bus;
        float live, synced;
    } cases[] = {{0, 1.0f, 2.0f}, {1, 3.0f, 4.0f}, {2, 0.0f, 0.0f}, {-7, 0.0f, 0.0f}, {1e12, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        CGainhallLatencyFilter filter(2, 2, 2);
        InitFilter(filter);
        EXPECT_EQ(filter.GetDelayLinesCount(), 2);
        SetParams(filter, {{0, c.bus}});
        filter.SetDelay(3);
        CAudioBlock in(8, N), out(2, N);
        for (int group = 0; group < 2; ++group)
        {
            in.data[size_t(4 * group)][0] = float(2 * group + 1);     // live left
            in.data[size_t(4 * group + 2)][0] = float(2 * group + 2); // synced left
        }
        CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        filter.Process(context);
        for (int i = 0; i < N; ++i)
        {
            const float expected = i == 0 ? c.live : (i == 3 ? c.synced : 0.0f);
            ASSERT_EQ(out.data[0][size_t(i)], expected) << "bus " << c.bus << " sample " << i;
            ASSERT_EQ(out.data[1][size_t(i)], 0.0f) << "bus " << c.bus << " sample " << i;
        }
    }
}

// One filter through a run of blocks whose choice of group, made between blocks, and whose
// count of input channels change: every block reads the group chosen for it, and a group that
// lies beyond the block's inputs gives silence.
TEST(LatencyFilter, ChoicesAndInputCountsChangedBetweenBlocksTakeEffectAtOnce)
{
    CGainhallLatencyFilter filter(2, 2, 2);
    InitFilter(filter);
    const struct
    {
        double bus;
        int inputs;
        float left;
    } steps[] = {{0, 8, 1.0f}, {1, 8, 3.0f}, {2, 8, 0.0f}, {0, 8, 1.0f}, {1, 4, 0.0f},
                 {1, 8, 3.0f}, {0, 4, 1.0f}, {1, 8, 3.0f}, {0, 8, 1.0f}};
    int block = 0;
    for (const auto& step : steps)
    {
        SetParams(filter, {{0, step.bus}});
        CAudioBlock in(step.inputs, N), out(2, N);
        for (int group = 0; 4 * group < step.inputs; ++group)
            std::fill(in.data[size_t(4 * group)].begin(), in.data[size_t(4 * group)].end(), float(2 * group + 1));
        CFilterProcessContext context;
        context.inputs = &in.streams;
        context.outputs = &out.streams;
        context.samplesCount = N;
        filter.Process(context);
        for (int i = 0; i < N; ++i)
        {
            ASSERT_EQ(out.views[0].IsSilent() ? 0.0f : out.data[0][size_t(i)], step.left) << "block " << block;
            ASSERT_EQ(out.views[1].IsSilent() ? 0.0f : out.data[1][size_t(i)], 0.0f) << "block " << block;
        }
        ++block;
    }
}

TEST(LatencyFilter, HostileDelaysAreClampedAndOneBusCopiesItsInput)
{
    CGainhallLatencyFilter filter(2, 2);
    InitFilter(filter);
    filter.SetDelay(-5);
    EXPECT_EQ(filter.GetDelay(), 0);
    filter.SetDelay(INT32_MAX);
    EXPECT_EQ(filter.GetDelay(), CGainhallLatencyFilter::MaxDelay);
    CGainhallLatencyFilter single(2, 1);
    InitFilter(single);
    EXPECT_EQ(single.GetDelayLinesCount(), 0);
    CAudioBlock in(2, N), out(2, N);
    in.Ramp(1);
    CFilterProcessContext context;
    context.inputs = &in.streams;
    context.outputs = &out.streams;
    context.samplesCount = N;
    single.Process(context);
    EXPECT_EQ(out.data, in.data);
}

// A filter fed the same vectors block after block keeps the streams it found in them: every
// change made between blocks reaches the very next block, as it does for one fed fresh vectors,
// whether the synced busses are quiet (the live bus passed) or sound (the lines run).
TEST(LatencyFilter, KeptStreamsFollowEveryChangeBetweenBlocks)
{
    using FilterTest::CKeptStreamsTwin;
    const auto quiet = [](CKeptStreamsTwin& t)
    {
        for (int c : {2, 3, 6, 7, 8})
            t.MarkInputSilent(c);
    };
    struct Step
    {
        const char* name;
        double bus; // -1: unchanged
        int blocks;
        std::function<void(CKeptStreamsTwin&)> change;
    };
    const Step steps[] = {
        {"first blocks", 0, 80, quiet},
        {"other group", 1, 1, quiet},
        {"input entry", -1, 1, [&](CKeptStreamsTwin& t) { t.UseSpare(0, 4); quiet(t); }},
        {"moved samples", -1, 1, [&](CKeptStreamsTwin& t) { t.MoveInput(5); quiet(t); }},
        {"silent live input", -1, 1, [&](CKeptStreamsTwin& t) { quiet(t); t.MarkInputSilent(5); }},
        {"output entry", -1, 1, [&](CKeptStreamsTwin& t) { t.UseSpare(1, 1); quiet(t); }},
        // The synced group beyond the count sounds: only the count says it is not read.
        {"fewer inputs", -1, 1, [](CKeptStreamsTwin& t) { t.SetCount(0, 6); t.MarkInputSilent(8); }},
        {"more inputs", -1, 1, [&](CKeptStreamsTwin& t) { t.SetCount(0, 8); quiet(t); }},
        {"synced sounding", 0, 3, [](CKeptStreamsTwin&) {}},
        {"quiet again", -1, 80, quiet},
        {"back to the other group", 1, 1, quiet},
        {"group beyond", 2, 1, quiet},
    };
    // Inputs that are views into buffers, then inputs with buffers of their own; the spares
    // mix the kinds.
    for (const bool owningInputs : {false, true})
    {
        CGainhallLatencyFilter kept(2, 2, 2), plain(2, 2, 2);
        InitFilter(kept);
        InitFilter(plain);
        kept.SetDelay(5);
        plain.SetDelay(5);
        CKeptStreamsTwin twin(8, 2, N, owningInputs);
        float base = 0.0f;
        for (const Step& step : steps)
        {
            if (step.bus >= 0)
            {
                SetParams(kept, {{0, step.bus}});
                SetParams(plain, {{0, step.bus}});
            }
            for (int b = 0; b < step.blocks; ++b)
            {
                base += 1000.0f;
                twin.Fill(base);
                step.change(twin);
                twin.Process(kept, plain, std::string(owningInputs ? "owning inputs, " : "") + step.name);
            }
        }
        InitFilter(kept);
        InitFilter(plain);
        twin.Fill(base + 1000.0f);
        quiet(twin);
        twin.Process(kept, plain, "after Init");
    }
}

} // namespace
