/*
 * Runs small utility filters on short buffers and compares single samples, silence flags and event
 * counts with exact values. The processing tests build a filter, call Init, hand Process a context
 * that points at test-owned buffers, and then read the outputs. Audio outputs are often prefilled
 * with a marker such as 9.0 or 0.7, so a sample the filter leaves alone can be told from one it
 * writes. The last test needs no Init, since it reads only descriptors and clones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/IOBypassFilter.h"
#include "Velmo/Audio/DSP/Filters/MIDIThruFilter.h"
#include "Velmo/Audio/DSP/Filters/MSDecoder.h"
#include "Velmo/Audio/DSP/Filters/MSEncoder.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;

namespace
{
// Returns the raw bit pattern, because 0.0f == -0.0f is true and a plain comparison could not tell
// the two zeros apart.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST(UtilityEffects, MuteMarksFullOutputsSilentAndZeroesOnlyTheBlockOfLongerOnes)
{
    CMuteFilter mute(2);
    mute.Init(48000.0, EffectConfig());
    Buffers in(2, 8, 0.5f), full(2, 8, 0.7f), longer(2, 16, 0.7f);
    mute.Process(MakeContext(&in, &full, 8));
    EXPECT_TRUE(full.IsSilent(0) && full.IsSilent(1));
    mute.Process(MakeContext(nullptr, &longer, 8));
    // Only 8 of the 16 frames were processed, so the channels still hold 0.7 from frame 8 on and
    // must not be flagged silent. Frame 7 is the last one zeroed.
    EXPECT_FALSE(longer.IsSilent(0));
    EXPECT_EQ(longer.At(0, 7), 0.0f);
    EXPECT_EQ(longer.At(1, 8), 0.7f);
}

TEST(UtilityEffects, PhaseFlipInvertsSignsAndKeepsSilence)
{
    CPhaseFlipFilter flip(2);
    flip.Init(48000.0, EffectConfig());
    Buffers in(2, 4), out(2, 4, 9.0f);
    in.Fill(0, {0.5f, -0.25f, 0.0f, 1.0f});
    in.streams[1].SetSilent(true);
    flip.Process(MakeContext(&in, &out, 4));
    EXPECT_EQ(out.At(0, 0), -0.5f);
    EXPECT_EQ(out.At(0, 1), 0.25f);
    EXPECT_EQ(Bits(out.At(0, 2)), Bits(-0.0f)) << "a zero that is not flagged silent becomes -0";
    EXPECT_TRUE(out.IsSilent(1));
    // Without inputs nothing is touched.
    Buffers untouched(2, 4, 9.0f);
    flip.Process(MakeContext(nullptr, &untouched, 4));
    EXPECT_EQ(untouched.At(0, 0), 9.0f);
}

TEST(UtilityEffects, BypassFilterSpreadsMonoAndCopiesOtherLayouts)
{
    struct Case
    {
        int inputs, outputs;
        // One expected sample for each output. The check loop stops at outputs, so the second
        // number of the 2 in, 1 out row is not read.
        float expected[2];
    };
    const Case cases[] = {{1, 2, {0.25f, 0.25f}}, {2, 1, {0.25f, 9.0f}}, {2, 2, {0.25f, -0.5f}}};
    for (const Case& c : cases)
    {
        CIOBypassFilter bypass(c.inputs, c.outputs);
        bypass.Init(48000.0, EffectConfig());
        Buffers in(c.inputs, 4, 0.25f), out(2, 4, 9.0f);
        if (c.inputs > 1)
            in.Fill(1, {-0.5f, -0.5f, -0.5f, -0.5f});
        // The buffers start with two streams; cutting them to the case's output count makes the
        // context match the layout the filter was built for.
        out.streams.resize(size_t(c.outputs));
        bypass.Process(MakeContext(&in, &out, 4));
        for (int j = 0; j < c.outputs; ++j)
            EXPECT_EQ(out.At(j, 3), c.expected[j]) << c.inputs << "x" << c.outputs << " output " << j;
        EXPECT_EQ(bypass.GetProcessInfo().GetIOConfigurations().GetCount(), 0);
    }
}

TEST(UtilityEffects, MIDIThruForwardsUnlessBypassed)
{
    CMIDIThruFilter thru;
    thru.Init(48000.0, EffectConfig());
    EXPECT_TRUE(thru.HandlesBypass());
    Velmo::Audio::MIDI::CBufferMIDITarget input(8), output(8);
    Velmo::Audio::MIDI::CMIDIEvent event;
    input.ReceiveEvent(event);
    input.ReceiveEvent(event);
    CFilterProcessContext context = MakeContext(nullptr, nullptr, 16);
    context.midiInput = &input.GetEvents();
    context.midiOutput = &output;
    // Silent audio does not stop the forwarding: waiting MIDI makes the block processed.
    EXPECT_TRUE(thru.NeedsProcessing(context));
    thru.Process(context);
    EXPECT_EQ(output.GetEvents().GetCount(), 2);
    thru.SetBypass(true);
    thru.Process(context);
    // The output was not cleared between the two calls, so forwarding in bypass would have raised
    // the count from 2 to 4.
    EXPECT_EQ(output.GetEvents().GetCount(), 2);
    EXPECT_EQ(thru.GetProductInfo().GetCategory(), 2);
}

TEST(UtilityEffects, MidSideCodersRoundTrip)
{
    CMSEncoder encoder;
    CMSDecoder decoder;
    encoder.Init(48000.0, EffectConfig());
    decoder.Init(48000.0, EffectConfig());
    Buffers in(2, 3), mid(2, 3), out(2, 3);
    in.Fill(0, {1.0f, 0.25f, -0.5f});
    in.Fill(1, {0.0f, 0.75f, 0.5f});
    encoder.Process(MakeContext(&in, &mid, 3));
    // Inputs 1 and 0 give half their sum, 0.5, and half of second minus first, -0.5. The sample
    // values are exact in binary, so the round trip can be compared without a tolerance.
    EXPECT_EQ(mid.At(0, 0), 0.5f);
    EXPECT_EQ(mid.At(1, 0), -0.5f);
    decoder.Process(MakeContext(&mid, &out, 3));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(out.At(c, k), in.At(c, k)) << c << "," << k;
    // A mono context is skipped.
    Buffers mono(1, 3, 0.5f), untouched(2, 3, 9.0f);
    encoder.Process(MakeContext(&mono, &untouched, 3));
    EXPECT_EQ(untouched.At(0, 0), 9.0f);
}

TEST(UtilityEffects, DescriptorsNameEachEffect)
{
    CMuteFilter mute(2);
    CPhaseFlipFilter flip(2);
    CIOBypassFilter bypass(1, 2);
    CMIDIThruFilter thru;
    CMSEncoder encoder;
    CMSDecoder decoder;
    const struct
    {
        const IFilter* filter;
        const char* name;
        const char* version;
    } rows[] = {{&mute, "Mute", "1.0"},      {&flip, "Phase Flip", "1.0"},   {&bypass, "Bypass Filter", "1.0"},
                {&thru, "MIDI Thru", "1.0"}, {&encoder, "M/S Encoder", "1"}, {&decoder, "M/S Decoder", "1"}};
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.filter->GetProductInfo().GetName(), row.name);
        EXPECT_STREQ(row.filter->GetProductInfo().GetVersion(), row.version);
        EXPECT_EQ(row.filter->GetInputParamInfos().GetCount(), 0) << row.name;
        std::unique_ptr<IFilter> clone(row.filter->Clone());
        // Comparing addresses shows that a clone hands out the same descriptor object as its
        // source, not an equal copy. The caller owns the clone.
        EXPECT_EQ(&clone->GetProductInfo(), &row.filter->GetProductInfo());
    }
    EXPECT_EQ(mute.GetProcessInfo().GetIOConfigurations().GetCount(), 2);
    EXPECT_EQ(thru.GetProcessInfo().GetInputs().GetCount(), 0);
}
