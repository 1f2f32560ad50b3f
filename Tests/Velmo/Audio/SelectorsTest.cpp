/*
 * Checks two routing filters, one that picks an input for each output and one that picks a whole
 * bus, both of which copy samples or leave silence. Inputs hold constants or ramps that tell where
 * a sample came from, and outputs are often prefilled with a value that no route gives, so an
 * unwritten one is noticed. Parameters select the sources, and Process then copies them along with
 * their silence marks. The last test runs pairs of filters over many blocks, since a filter may
 * hold on to the streams it found earlier and must notice when they change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EffectTestSupport.h"
#include "KeptStreamsTwin.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/Filters/BusSelector.h"
#include "Velmo/Audio/DSP/Filters/ChannelsSelector.h"

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;

namespace
{
// Four inputs holding 1, 2, 3 and 4.
Buffers NumberedInputs(int channels, int n)
{
    Buffers in(channels, n);
    for (int c = 0; c < channels; ++c)
        std::fill_n(in[c], n, float(c + 1));
    return in;
}

CChannelsSelector::Create FourToTwo()
{
    CChannelsSelector::Create create;
    create.inputsCount = 4;
    create.outputsCount = 2;
    // Puts "Channels" in front as parameter 0, so the input choices start at 1. Where the flag is
    // left alone, as in the in-place test, the list starts with Input 0.
    create.channelsParameter = true;
    return create;
}
} // namespace

TEST(ChannelsSelector, DescribesItsParametersPerInstance)
{
    CChannelsSelector selector(FourToTwo());
    const ParamInfos& params = selector.GetInputParamInfos();
    ASSERT_EQ(params.GetCount(), 3);
    EXPECT_STREQ(params.GetAt(0)->GetName(), "Channels");
    EXPECT_EQ(ValueText(*params.GetAt(0), 1.0), "Mono");
    EXPECT_EQ(ValueText(*params.GetAt(0), 2.0), "Stereo");
    EXPECT_STREQ(params.GetAt(1)->GetName(), "Input 0");
    EXPECT_STREQ(params.GetAt(2)->GetName(), "Input 1");
    // -1 selects nothing and 3 is the last of the four inputs. The texts count from one, so the
    // value 2 reads "Channel 3"; the default of Input 1 is the channel of its own number.
    EXPECT_EQ(params.GetAt(2)->GetMin(), -1.0);
    EXPECT_EQ(params.GetAt(2)->GetMax(), 3.0);
    EXPECT_EQ(params.GetAt(2)->GetDefault(), 1.0);
    EXPECT_EQ(ValueText(*params.GetAt(1), -1.0), "None");
    EXPECT_EQ(ValueText(*params.GetAt(1), 2.0), "Channel 3");
    EXPECT_TRUE(selector.HandlesBypass());
    EXPECT_STREQ(selector.GetProductInfo().GetName(), "Channels selector");

    // A second instance with three outputs shows that the parameter texts follow its own counts: 3
    // has no word and reads as a number.
    CChannelsSelector::Create three = FourToTwo();
    three.outputsCount = 3;
    CChannelsSelector wide(three);
    EXPECT_EQ(ValueText(*wide.GetInputParamInfos().GetAt(0), 3.0), "3");
}

TEST(ChannelsSelector, RoutesSelectionsAndRepeatsThemInMono)
{
    struct Case
    {
        std::vector<double> params; // Channels, Input 0, Input 1
        float left, right;          // expected values; 0 = silence
    };
    // Input i holds i + 1, so a selection of 2 gives 3.0. With one channel, Input 0 feeds both
    // outputs and Input 1 is ignored. Fractions are rounded, 1.5 to input 2 and -0.5 to none, and
    // 7 lies past the last input and gives silence.
    const Case cases[] = {
        {{2, 2, 3}, 3.0f, 4.0f},
        {{1, 2, 3}, 3.0f, 3.0f},
        {{2, 2, -1}, 3.0f, 0.0f},
        {{2, 1.5, 0}, 3.0f, 1.0f},
        {{2, -0.5, 0}, 0.0f, 1.0f},
        {{2, 7, 0}, 0.0f, 1.0f},
        // A "Channels" value the descriptor cannot produce is clamped, never divides by 0.
        {{0, 2, 3}, 3.0f, 3.0f},
        {{9, 2, 3}, 3.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        CChannelsSelector selector(FourToTwo());
        selector.Init(48000.0, EffectConfig());
        SetParams(selector, c.params);
        Buffers in = NumberedInputs(4, 8);
        Buffers out(2, 8, 9.0f);
        selector.Process(MakeContext(&in, &out, 8));
        EXPECT_EQ(out.At(0, 7), c.left) << c.params[0] << " " << c.params[1] << " " << c.params[2];
        EXPECT_EQ(out.At(1, 7), c.right) << c.params[0] << " " << c.params[1] << " " << c.params[2];
        EXPECT_EQ(out.IsSilent(1), c.right == 0.0f);
    }
    // A selected input marked silent leaves its output marked silent and cleared, whatever the
    // output held; the other output is copied.
    CChannelsSelector selector(FourToTwo());
    selector.Init(48000.0, EffectConfig());
    SetParams(selector, {2, 2, 3});
    Buffers in = NumberedInputs(4, 8);
    // The samples behind this stream still hold 3.0, so the zeros expected below prove that the
    // mark counts and not the content.
    in.GetAt(2)->SetSilent(true);
    Buffers out(2, 8, 9.0f);
    selector.Process(MakeContext(&in, &out, 8));
    EXPECT_TRUE(out.IsSilent(0));
    EXPECT_EQ(out.At(0, 7), 0.0f);
    EXPECT_FALSE(out.IsSilent(1));
    EXPECT_EQ(out.At(1, 7), 4.0f);
}

TEST(ChannelsSelector, WorksInPlaceAndIgnoresSelectionsBeforeInit)
{
    CChannelsSelector::Create create;
    create.inputsCount = 2;
    create.outputsCount = 2;
    CChannelsSelector selector(create);
    SetParams(selector, {1, 0}); // before Init: every source becomes -1 until the push at Init
    EXPECT_EQ(selector.GetSource(0), -1);
    selector.Init(48000.0, EffectConfig());
    EXPECT_EQ(selector.GetSource(0), 0);
    SetParams(selector, {1, 0}); // swap
    // The same buffers serve as input and output. Copied one after the other without care, output
    // 0 would overwrite the 1.0 that output 1 still needs, and both would end as 2.0.
    Buffers io = NumberedInputs(2, 8);
    selector.Process(MakeContext(&io, &io, 8));
    EXPECT_EQ(io.At(0, 3), 2.0f);
    EXPECT_EQ(io.At(1, 3), 1.0f);
}

TEST(BusSelector, CopiesTheChosenBusOrSilence)
{
    CBusSelector::Create create;
    create.bussesCount = 2;
    create.channelsPerBus = 2;
    // Two busses exist, so 0 gives 1 and 2, 1 gives 3 and 4, and 2, the parameter's maximum,
    // selects nothing; 3 lies beyond the maximum and must be silent too.
    for (int bus = 0; bus <= 3; ++bus)
    {
        CBusSelector selector(create);
        selector.Init(48000.0, EffectConfig());
        SetParams(selector, {double(bus)});
        Buffers in = NumberedInputs(4, 8);
        Buffers out(2, 8, 9.0f);
        selector.Process(MakeContext(&in, &out, 8));
        const float expected = bus < 2 ? float(2 * bus + 1) : 0.0f;
        EXPECT_EQ(out.At(0, 0), expected) << bus;
        EXPECT_EQ(out.At(1, 0), bus < 2 ? expected + 1.0f : 0.0f) << bus;
        EXPECT_EQ(out.IsSilent(0), bus >= 2);
    }
    CBusSelector selector(create);
    EXPECT_EQ(selector.GetInputParamInfos().GetAt(0)->GetMax(), 2.0);
    EXPECT_EQ(selector.GetProcessInfo().GetInputs().GetCount(), 4);
    EXPECT_TRUE(selector.HandlesBypass());
    // A hostile bus value stays out of range rather than wrapping into it.
    selector.Init(48000.0, EffectConfig());
    // Twice this value, for two channels per bus, does not fit an int.
    SetParams(selector, {2147483647.0});
    Buffers in = NumberedInputs(4, 8);
    Buffers out(2, 8, 9.0f);
    selector.Process(MakeContext(&in, &out, 8));
    EXPECT_TRUE(out.IsSilent(0));
}

// Whatever the layouts, the chosen bus lands as a stream copy would leave it: samples, what
// lies beyond the block, and silence marks.
TEST(BusSelector, CopiesAsAStreamCopyForEveryLayout)
{
    using Velmo::Audio::DSP::CAudioStream;
    using Velmo::Audio::DSP::CAudioStreams;
    constexpr int N = 8;
    // Stride 0 repeats the first sample, a short input ends after 5 of the 8 frames, and `shared`
    // puts the output view on the input's own samples.
    const struct
    {
        const char* name;
        int inLength, inStride, outLength;
        bool silent, shared;
    } cases[] = {{"plain", N, 1, N, false, false},         {"silent input", N, 1, N, true, false},
                 {"long output", N, 1, N + 4, false, false}, {"short input", N - 3, 1, N, false, false},
                 {"strided input", N, 2, N, false, false},  {"constant input", N, 0, N, false, false},
                 {"silent and short", N - 3, 1, N, true, false}, {"same samples", N, 1, N, false, true}};
    CBusSelector::Create create;
    create.bussesCount = 1;
    create.channelsPerBus = 2;
    for (const auto& c : cases)
    {
        // [0] through the selector, [1] through a stream copy.
        std::vector<float> in[2][2], out[2][2];
        CAudioStream* inViews[2];
        CAudioStream* outViews[2];
        for (int run = 0; run < 2; ++run)
        {
            inViews[run] = new CAudioStream[2];
            outViews[run] = new CAudioStream[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                // 16 samples are enough for stride 2, whose eighth frame is element 14, and for
                // the longest output of 12.
                in[run][ch].resize(2 * N);
                // Every sample differs, from 100 for channel 0 and from 200 for channel 1, so a
                // wrong position shows in the value.
                for (int k = 0; k < 2 * N; ++k)
                    in[run][ch][size_t(k)] = float(100 * (ch + 1) + k);
                out[run][ch].assign(2 * N, 9.0f);
                inViews[run][ch] = CAudioStream(in[run][ch].data(), c.inLength, 0, c.inStride, false);
                inViews[run][ch].silent = c.silent;
                outViews[run][ch] = c.shared ? CAudioStream(in[run][ch].data(), c.inLength, 0, c.inStride, false)
                                             : CAudioStream(out[run][ch].data(), c.outLength, 0, 1, false);
            }
        }
        CAudioStreams selectorIn(2, inViews[0], true), selectorOut(2, outViews[0], true);
        CAudioStreams copyIn(2, inViews[1], true), copyOut(2, outViews[1], true);
        CBusSelector selector(create);
        selector.Init(48000.0, EffectConfig());
        selector.Process(MakeContext(&selectorIn, &selectorOut, N));
        for (int ch = 0; ch < 2; ++ch)
        {
            Velmo::Audio::DSP::CopyStream(*copyIn.GetAt(ch), *copyOut.GetAt(ch), N);
            EXPECT_EQ(out[0][ch], out[1][ch]) << c.name << " channel " << ch;
            // With shared samples the out vectors stay at 9.0 in both runs, so only this
            // comparison sees what was written there.
            EXPECT_EQ(in[0][ch], in[1][ch]) << c.name << " channel " << ch;
            EXPECT_EQ(selectorOut.GetAt(ch)->IsSilent(), copyOut.GetAt(ch)->IsSilent()) << c.name << " channel " << ch;
        }
    }
}

// A selector fed the same vectors block after block keeps the streams it found in them: every
// change made between blocks reaches the very next block, as it does for one fed fresh vectors.
TEST(Selectors, KeptStreamsFollowEveryChangeBetweenBlocks)
{
    CBusSelector::Create twoBusses;
    twoBusses.bussesCount = 2;
    twoBusses.channelsPerBus = 2;
    // One block's worth of change. The steps run in order on the same filters, and each starts
    // from the parameters and entries the earlier ones left, so moving one alters what the later
    // ones test.
    struct Step
    {
        const char* name;
        std::vector<double> channels, bus; // the selectors' parameters (empty: unchanged)
        std::function<void(CKeptStreamsTwin&)> change;
    };
    const auto none = [](CKeptStreamsTwin&) {};
    const Step steps[] = {
        {"first block", {2, 2, 3}, {0}, none},
        {"same block again", {}, {}, none},
        {"selection", {2, 0, 1}, {1}, none},
        {"mono", {1, 3, 0}, {}, none},
        {"input entry", {}, {}, [](CKeptStreamsTwin& t) { t.UseSpare(0, 3); }},
        {"moved samples", {}, {0}, [](CKeptStreamsTwin& t) { t.MoveInput(0); t.MoveInput(4); }},
        {"silent input", {2, 3, 0}, {1}, [](CKeptStreamsTwin& t) { t.MarkInputSilent(4); t.MarkInputSilent(0); }},
        {"sounding again", {}, {}, none},
        // Each output selects the other, in place: the outputs swap.
        {"in place", {2, 0, 1}, {0}, [](CKeptStreamsTwin& t) { t.UseOutputAsInput(0, 1); t.UseOutputAsInput(1, 0); }},
        {"in place again", {}, {}, none},
        // The same selection over the inputs' own streams, whose samples then move onto the
        // other outputs: the outputs swap, in place without a change of entries.
        {"own inputs, apart", {2, 0, 1}, {0}, [](CKeptStreamsTwin& t) { t.UseOwnInput(0); t.UseOwnInput(1); }},
        {"own inputs moved onto the outputs", {}, {}, [](CKeptStreamsTwin& t) { t.MoveInputOnto(0, 1); t.MoveInputOnto(1, 0); }},
        {"own inputs again", {2, 3, 0}, {1}, [](CKeptStreamsTwin& t) { t.UseOwnInput(0); t.UseOwnInput(1); }},
        {"output entry", {}, {}, [](CKeptStreamsTwin& t) { t.UseSpare(1, 0); }},
        {"fewer inputs", {}, {}, [](CKeptStreamsTwin& t) { t.SetCount(0, 3); }},
        {"no selection", {2, -1, 1}, {2}, none},
        {"more inputs", {2, 3, 0}, {1}, [](CKeptStreamsTwin& t) { t.SetCount(0, 4); }},
    };
    // Inputs that are views into buffers, then inputs with buffers of their own; the spares
    // mix the kinds.
    for (const bool owningInputs : {false, true})
    {
        // Both filters of a pair get the same parameters. The kept one sees the same vectors
        // throughout, and the plain one gives the result to compare with.
        CChannelsSelector keptChannels(FourToTwo()), plainChannels(FourToTwo());
        CBusSelector keptBus(twoBusses), plainBus(twoBusses);
        IFilter* all[] = {&keptChannels, &plainChannels, &keptBus, &plainBus};
        for (IFilter* filter : all)
            filter->Init(48000.0, EffectConfig());
        CKeptStreamsTwin channels(4, 2, 16, owningInputs), busses(4, 2, 16, owningInputs);
        float base = 0.0f;
        for (const Step& step : steps)
        {
            // A new base for each step keeps samples left over from the previous block from
            // passing as the current ones.
            base += 1000.0f;
            channels.Fill(base);
            busses.Fill(base);
            if (!step.channels.empty())
            {
                SetParams(keptChannels, step.channels);
                SetParams(plainChannels, step.channels);
            }
            if (!step.bus.empty())
            {
                SetParams(keptBus, step.bus);
                SetParams(plainBus, step.bus);
            }
            // Applied before Process, so that the change falls between two blocks. It runs once
            // for each twin, because each has its own streams.
            step.change(channels);
            step.change(busses);
            channels.Process(keptChannels, plainChannels, std::string(owningInputs ? "owning inputs, " : "") + "channels selector, " + step.name);
            busses.Process(keptBus, plainBus, std::string(owningInputs ? "owning inputs, " : "") + "bus selector, " + step.name);
        }
        // A new Init looks the streams up again.
        for (IFilter* filter : all)
            filter->Init(48000.0, EffectConfig());
        // No step changes the streams here, so only the new Init lies between this block and the
        // last one, apart from fresh samples.
        channels.Fill(base + 1000.0f);
        busses.Fill(base + 1000.0f);
        channels.Process(keptChannels, plainChannels, "channels selector after Init");
        busses.Process(keptBus, plainBus, "bus selector after Init");
    }
}
