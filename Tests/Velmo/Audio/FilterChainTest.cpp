/*
 * Runs filter chains built from recording stages and checks how they route streams, add up latency
 * and tails, handle silence and leave out stages that would change nothing. Most tests follow one
 * path: stages are added, the chain is given its channel counts and initialised, blocks are
 * processed, then the recorded stream pointers, block counters and output samples are compared.
 * Each stage multiplies by its own factor or writes a mark, so an output sample tells which stages
 * ran. The later tests bring a chain to a steady state over several blocks, change one thing
 * between two blocks and check that the next block sees it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

using namespace FilterTest;

namespace
{
// Serves as the configured maximum block size, the length of the test buffers and the usual sample
// count of a block, so the intermediate streams are exactly as long as the blocks that use them.
constexpr int Block = 64;

// Turns the symmetric option off so that a stage can have different input and output counts, which
// the widening and narrowing cases depend on.
ProbeOptions Stage(int inputs, int outputs, float factor = 1.0f)
{
    ProbeOptions options;
    options.inputs = inputs;
    options.outputs = outputs;
    options.symmetric = false;
    options.factor = factor;
    return options;
}

// A probe that records the streams it was handed on each block and can instead write
// `mark + c` into every output stream c it is given.
class CRecordingStage : public CProbeFilter
{
public:
    // A mark of zero selects the ordinary probe behaviour, so a stage cannot be told to write
    // zeros through its mark.
    explicit CRecordingStage(const ProbeOptions& options, float mark = 0.0f) : CProbeFilter(options), mark(mark) {}
    // The copy takes over the counters and the recorded pointers as well, so a cloned chain's
    // stages start from the source's counts and not from zero.
    IFilter* Clone() const override { return new CRecordingStage(*this); }

    // Borrowed pointers to the streams of the last block that ran, compared by address after it. A
    // stage that is left out of a block keeps the list of the block before.
    std::vector<IAudioStream*> inputs;
    std::vector<IAudioStream*> outputs;
    float mark;
    // Tells whether the last processed block handed this stage parameter changes. It is written on
    // each processed block, so it describes that block alone.
    bool sawVariations = false;

protected:
    // Records what the chain handed over before doing any work, then either lets the probe process
    // the block or writes the marks itself.
    void ProcessBlock(const CFilterProcessContext& context) override
    {
        // Clearing first keeps the lists to a single block; otherwise the size and equality checks
        // would see the streams of earlier blocks too.
        inputs.clear();
        outputs.clear();
        sawVariations = context.variations != nullptr;
        // Inputs may be null, as in a silent block, and then the list stays empty. The outputs are
        // guarded in the same way below.
        for (int c = 0; context.inputs && c < context.inputs->GetCount(); ++c)
            inputs.push_back(context.inputs->GetAt(c));
        for (int c = 0; context.outputs && c < context.outputs->GetCount(); ++c)
            outputs.push_back(context.outputs->GetAt(c));
        if (mark == 0.0f)
        {
            CProbeFilter::ProcessBlock(context);
            return;
        }
        // The probe's own ProcessBlock counts its blocks, but this path does not call it, so the
        // count has to be kept here for processedBlocks to mean the same for both kinds of stage.
        ++processedBlocks;
        // With a mark of 10 and four outputs the streams get 10, 11, 12 and 13, so a sample
        // identifies both the stage and the channel it came from.
        for (int c = 0; c < int(outputs.size()); ++c)
            std::fill_n(outputs[c]->GetSamplesForWrite(), context.samplesCount, mark + float(c));
    }
};

// The maximum block size decides how long the chain's intermediate streams are; one test passes -1
// here to get the chain's fallback length.
CFilterInitConfig Config(int maxBlockSize = Block)
{
    CFilterInitConfig config;
    config.maxBlockSize = maxBlockSize;
    config.rampOrders = 1;
    return config;
}

// A chain of the given stages; chain channel counts of -1 leave the I/O automatic.
std::unique_ptr<CFilterChain> MakeChain(int inputs, int outputs, const std::vector<ProbeOptions>& stages)
{
    // The stages are created with new and handed over with the flag true, which gives the chain
    // their ownership; nothing here deletes them.
    auto chain = std::make_unique<CFilterChain>(int(stages.size()));
    for (const ProbeOptions& options : stages)
        chain->AddFilter(new CRecordingStage(options), true);
    // A negative input count skips the call altogether, so the output count is ignored in that
    // case as well.
    if (inputs >= 0)
        chain->SetProcessInfo(CProcessInfo(inputs, outputs));
    return chain;
}

// The stage at this index has to be a CRecordingStage or a class derived from it, because the cast
// result is dereferenced unchecked. The reference lasts as long as the chain keeps the filter.
CRecordingStage& StageOf(CFilterChain& chain, int index)
{
    return *dynamic_cast<CRecordingStage*>(chain.GetFilter(index));
}

// Builds the list of addresses a stage should have recorded. Comparing it with the recorded list
// proves that the stage worked on these very streams in this order, which equal samples alone
// would not show.
std::vector<IAudioStream*> StreamsOf(Buffers& buffers, int first, int count)
{
    std::vector<IAudioStream*> streams;
    for (int c = first; c < first + count; ++c)
        streams.push_back(&buffers.streams[c]);
    return streams;
}
} // namespace

// The widest channel count found in the chain or in a stage sets the maximum, and the channels
// that the chain's own streams cannot carry get intermediate streams of one block's length.
TEST(FilterChain, InitSizesTheIntermediateChannels)
{
    struct Case
    {
        const char* what;
        int inputs;
        int outputs;
        std::vector<ProbeOptions> stages;
        int maxChannels;
        int intermediates;
    };
    // Where the chain's I/O is given, the intermediate count is the maximum less the smaller of
    // the chain's inputs and outputs. Mono in and stereo out has a maximum of 2 and a smaller side
    // of 1, which leaves 1; a stage reading 6 channels in a stereo chain leaves 6 - 2 = 4.
    const Case cases[] = {
        {"stereo", 2, 2, {Stage(2, 2)}, 2, 0},
        {"second stage widens to 4", 2, 2, {Stage(2, 2), Stage(2, 4)}, 4, 2},
        {"stage reads 6 inputs", 2, 2, {Stage(6, 2)}, 6, 4},
        {"mono in, stereo out", 1, 2, {Stage(1, 2), Stage(2, 2)}, 2, 1},
        {"stereo in, mono out", 2, 1, {Stage(2, 1)}, 2, 1},
        {"chain wider than stages", 4, 4, {Stage(2, 2)}, 4, 0},
        {"no stages", 2, 2, {}, 2, 0},
        {"no channels", 0, 0, {}, 0, 0},
        {"automatic I/O widens the chain", -1, -1, {Stage(2, 2), Stage(2, 6)}, 6, 4},
    };
    for (const Case& c : cases)
    {
        auto chain = MakeChain(c.inputs, c.outputs, c.stages);
        chain->Init(48000, Config());
        EXPECT_EQ(chain->GetMaxChannelsCount(), c.maxChannels) << c.what;
        // Has to stop the test on a mismatch, since the loop below indexes the streams up to the
        // expected count.
        ASSERT_EQ(chain->GetIntermediateStreamsCount(), c.intermediates) << c.what;
        for (int j = 0; j < c.intermediates; ++j)
            EXPECT_EQ(chain->GetIntermediateStream(j).GetLength(), Block) << c.what;
    }

    auto chain = MakeChain(2, 2, {Stage(2, 3)});
    // A maximum block size of -1 gives no usable length, and the stream is then expected to have
    // 256 samples. The stage's third output is what makes one intermediate stream necessary here.
    chain->Init(48000, Config(-1));
    ASSERT_EQ(chain->GetIntermediateStreamsCount(), 1);
    EXPECT_EQ(chain->GetIntermediateStream(0).GetLength(), 256);
}

// Follows the pointers through three stages: the first goes from the inputs to the outputs, and
// the others read and write the outputs, so no extra buffer is involved.
TEST(FilterChain, FirstStageReadsTheInputsAndLaterStagesWorkInPlace)
{
    auto chain = MakeChain(2, 2, {Stage(2, 2, 2.0f), Stage(2, 2, 3.0f), Stage(2, 2, 0.5f)});
    chain->Init(48000, Config());
    // The outputs start at 9, a value no stage can produce from these inputs, so a channel that
    // was not written would show.
    Buffers in(2, Block, 1.0f), out(2, Block, 9.0f);
    in.Fill(1, std::vector<float>(Block, 4.0f));
    chain->Process(MakeContext(&in, &out, Block));

    EXPECT_EQ(StageOf(*chain, 0).inputs, StreamsOf(in, 0, 2));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(StageOf(*chain, s).outputs, StreamsOf(out, 0, 2)) << s;
    // Reading the output streams is what working in place means here: each later stage takes what
    // the one before it left there.
    EXPECT_EQ(StageOf(*chain, 1).inputs, StreamsOf(out, 0, 2));
    EXPECT_EQ(StageOf(*chain, 2).inputs, StreamsOf(out, 0, 2));
    // Channel 0 carries 1 * 2 * 3 * 0.5 = 3 and channel 1 carries 4 * 2 * 3 * 0.5 = 12.
    EXPECT_EQ(out.At(0, 0), 3.0f);
    EXPECT_EQ(out.At(1, Block - 1), 12.0f);
    // The caller's input has to survive the block, which is why the chain may work in place on the
    // outputs but not on the inputs.
    EXPECT_EQ(in.At(0, 0), 1.0f);

    // A single stage reads the inputs and writes the outputs directly.
    auto single = MakeChain(2, 2, {Stage(2, 2, 2.0f)});
    single->Init(48000, Config());
    single->Process(MakeContext(&in, &out, Block));
    EXPECT_EQ(StageOf(*single, 0).inputs, StreamsOf(in, 0, 2));
    EXPECT_EQ(StageOf(*single, 0).outputs, StreamsOf(out, 0, 2));
    EXPECT_EQ(out.At(1, 5), 8.0f);
}

// A parallelizer hands a branch chain the same pointer view every block; the chain keeps its
// mapping of it only while the view's entries and count stay.
TEST(FilterChain, OutputsGivenInAPointerViewAreMappedAgainWhenTheViewChanges)
{
    // The first stage passes its input on and the second doubles it, so the second stage's
    // recorded outputs show which streams the chain currently has mapped.
    auto chain = MakeChain(2, 2, {Stage(2, 2), Stage(2, 2, 2.0f)});
    chain->Init(48000, Config());
    Buffers in(2, Block, 1.0f), a(2, Block, 0.0f), b(2, Block, 0.0f);
    CStreamPointerView view;
    view.Reserve(2);
    view.SetCount(2);
    view.Set(0, &a.streams[0]);
    view.Set(1, &a.streams[1]);
    // The generation is the view's change counter. Setting an entry to the pointer it already
    // holds, or the count to its present value, must leave it alone, or a caller that refills its
    // view for every block would force a new mapping each time.
    const uint64_t mapped = view.GetGeneration();
    view.Set(1, &a.streams[1]);
    view.SetCount(2);
    EXPECT_EQ(view.GetGeneration(), mapped) << "same entries and count";

    chain->Process(MakeContext(&in, &view, Block));
    // The second block with an unchanged view may use the mapping made for the first one and has
    // to end up on the same streams.
    chain->Process(MakeContext(&in, &view, Block));
    EXPECT_EQ(StageOf(*chain, 1).outputs, StreamsOf(a, 0, 2));

    // Replacing one entry is enough to move the generation. The other entry still points into the
    // first buffers, so the expected mapping mixes the two.
    view.Set(0, &b.streams[0]);
    EXPECT_NE(view.GetGeneration(), mapped);
    chain->Process(MakeContext(&in, &view, Block));
    EXPECT_EQ(StageOf(*chain, 1).outputs, (std::vector<IAudioStream*>{&b.streams[0], &a.streams[1]}));
    EXPECT_EQ(b.At(0, 0), 2.0f);

    // Going back to a pointer used earlier is a change like any other, and the next block must not
    // write to the second buffers any more.
    view.Set(0, &a.streams[0]);
    chain->Process(MakeContext(&in, &view, Block));
    EXPECT_EQ(StageOf(*chain, 1).outputs, StreamsOf(a, 0, 2));

    // Lowering the count changes no entry, yet it changes which channels exist, so it has to move
    // the generation too.
    const uint64_t before = view.GetGeneration();
    view.SetCount(1);
    EXPECT_NE(view.GetGeneration(), before) << "count";

    // A new view in place of the old one is never taken for it.
    CStreamPointerView other;
    other.Reserve(2);
    // Generations must differ between views as well; a new view may lie at the address of an old
    // one, and then the number is all that tells them apart.
    EXPECT_NE(other.GetGeneration(), view.GetGeneration());
}

// A stage in the middle widens to four channels while the chain has two, so channels 2 and 3 must
// travel to the next stage through the chain's own streams.
TEST(FilterChain, ChannelsBeyondTheChainLiveInIntermediateStreams)
{
    auto chain = std::make_unique<CFilterChain>(3);
    chain->AddFilter(new CRecordingStage(Stage(2, 2, 2.0f)), true);
    // The mark of 10 makes this stage write 10 to 13, so the values in the extra channels can be
    // told from anything the first stage produced.
    chain->AddFilter(new CRecordingStage(Stage(2, 4), 10.0f), true);
    chain->AddFilter(new CRecordingStage(Stage(4, 2)), true);
    chain->SetProcessInfo(CProcessInfo(2, 2));
    chain->Init(48000, Config());
    ASSERT_EQ(chain->GetMaxChannelsCount(), 4);
    ASSERT_EQ(chain->GetIntermediateStreamsCount(), 2);
    Buffers in(2, Block, 1.0f), out(2, Block);
    chain->Process(MakeContext(&in, &out, Block));

    const CRecordingStage& widening = StageOf(*chain, 1);
    ASSERT_EQ(widening.outputs.size(), 4u);
    // Channel 2 is the first one beyond the chain's two outputs and so falls on intermediate
    // stream 0; channel 3 falls on stream 1. The reading stage below must be given the same two.
    EXPECT_EQ(widening.outputs[2], &chain->GetIntermediateStream(0));
    EXPECT_EQ(widening.outputs[3], &chain->GetIntermediateStream(1));
    const CRecordingStage& reading = StageOf(*chain, 2);
    ASSERT_EQ(reading.inputs.size(), 4u);
    EXPECT_EQ(reading.inputs[2], &chain->GetIntermediateStream(0));
    EXPECT_EQ(reading.inputs[3], &chain->GetIntermediateStream(1));
    // The value is the mark plus the channel, 10 + 2 = 12 here and 10 + 3 = 13 in the next stream.
    EXPECT_EQ(chain->GetIntermediateStream(0).samples.data[0], 12.0f);
    EXPECT_EQ(chain->GetIntermediateStream(1).samples.data[Block - 1], 13.0f);
    // The last stage has factor 1 and two outputs, so channels 0 and 1 of the marked block arrive
    // unchanged.
    EXPECT_EQ(out.At(0, 0), 10.0f);
    EXPECT_EQ(out.At(1, 0), 11.0f);
}

// The first stage reads the inputs and writes elsewhere, so a channel it does not produce reaches
// the outputs only if the chain copies it there.
TEST(FilterChain, ChannelsAStageDoesNotProducePassThrough)
{
    struct Case
    {
        const char* what;
        ProbeOptions stage;
        float left;
        float right;
    };
    // Inputs: left 1, right 4; the stage doubles what it produces.
    const Case cases[] = {
        {"2 in, 2 out", Stage(2, 2, 2.0f), 2.0f, 8.0f},
        {"2 in, 1 out", Stage(2, 1, 2.0f), 2.0f, 4.0f},
        {"1 in, 1 out", Stage(1, 1, 2.0f), 2.0f, 4.0f},
        {"2 in, no outputs", Stage(2, 0, 2.0f), 1.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        // Each row runs with the stage alone and again with a plain stage after it, because the
        // copy must be in place both at the chain's end and when a later stage reads the channel.
        for (int stagesCount : {1, 2})
        {
            std::vector<ProbeOptions> stages(size_t(stagesCount - 1), Stage(2, 2));
            // The stage under test goes to the front, where input and output streams differ and a
            // copy is needed.
            stages.insert(stages.begin(), c.stage);
            auto chain = MakeChain(2, 2, stages);
            chain->Init(48000, Config());
            // Starting from 9 exposes a missing copy. With two inputs and one output the expected
            // pair is 2, which is 1 doubled, and 4, which is the copied right input.
            Buffers in(2, Block, 1.0f), out(2, Block, 9.0f);
            in.Fill(1, std::vector<float>(Block, 4.0f));
            chain->Process(MakeContext(&in, &out, Block));
            EXPECT_EQ(out.At(0, 7), c.left) << c.what << ", " << stagesCount << " stages";
            EXPECT_EQ(out.At(1, 7), c.right) << c.what << ", " << stagesCount << " stages";
        }
    }
}

// Checks the chain's sums over its stages. Latencies add up, and so do the tails of stages that
// have outputs, since a later stage goes on processing what an earlier one still emits.
TEST(FilterChain, LatencyAddsUpAndTailsFollowTheStagesWithOutputs)
{
    // The inputs are fixed at two channels; a spec with zero outputs stands for a stage that
    // passes no signal to the stages after it.
    struct StageSpec
    {
        int latency;
        int tail;
        int outputs;
    };
    struct Case
    {
        const char* what;
        std::vector<StageSpec> stages;
        int latency;
        int tail;
    };
    // A tail of -1 means endless and makes the whole chain endless. A stage without outputs adds
    // nothing to the stages after it, but its own tail still has to fit: with tails 0, 1000 and 50
    // and no outputs in the middle the result is 1000, while 10, 20 and 50 give 10 + 50 = 60.
    const Case cases[] = {
        {"no stages", {}, 0, 0},
        {"two stages", {{3, 100, 2}, {5, 50, 2}}, 8, 150},
        {"endless tail", {{0, 100, 2}, {0, -1, 2}, {0, 10, 2}}, 0, -1},
        {"middle stage without outputs", {{0, 0, 2}, {0, 1000, 0}, {0, 50, 2}}, 0, 1000},
        {"stage without outputs does not delay", {{0, 10, 2}, {0, 20, 0}, {0, 50, 2}}, 0, 60},
        {"largest tail first", {{2, 500, 2}, {0, 0, 2}}, 2, 500},
    };
    for (const Case& c : cases)
    {
        std::vector<ProbeOptions> stages;
        for (const StageSpec& spec : c.stages)
        {
            ProbeOptions options = Stage(2, spec.outputs);
            options.latency = spec.latency;
            options.tail = spec.tail;
            stages.push_back(options);
        }
        auto chain = MakeChain(2, 2, stages);
        chain->Init(48000, Config());
        EXPECT_EQ(chain->GetLatency(), c.latency) << c.what;
        EXPECT_EQ(chain->GetTailSize(), c.tail) << c.what;
    }
}

// The chain's latency is a stored sum, so a change inside a stage becomes visible at fixed points,
// after a block or after an input update, and not at the moment it is made.
TEST(FilterChain, LatencyIsRefreshedAfterEachBlockAndInputUpdate)
{
    ProbeOptions options = Stage(2, 2);
    options.latency = 4;
    auto chain = MakeChain(2, 2, {options, options});
    chain->MapAllObjects(nullptr, nullptr);
    chain->Init(48000, Config());
    EXPECT_EQ(chain->GetLatency(), 8);
    StageOf(*chain, 1).SetLatency(10);
    // Still 4 + 4, because nothing has made the chain ask its stages again since Init.
    EXPECT_EQ(chain->GetLatency(), 8);
    Buffers in(2, Block), out(2, Block);
    chain->Process(MakeContext(&in, &out, Block));
    // After the block the sum is 4 + 10 = 14.
    EXPECT_EQ(chain->GetLatency(), 14);

    StageOf(*chain, 0).SetLatency(0);
    CFilterProperties changes;
    changes.SetToDefaults(*chain);
    // The input update alone, without another block, has to bring the sum to 0 + 10 = 10.
    chain->UpdateInputs(changes);
    EXPECT_EQ(chain->GetLatency(), 10);
}

TEST(FilterChain, EveryStageGetsTheChainsMIDI)
{
    auto chain = MakeChain(2, 2, {Stage(2, 2), Stage(2, 2)});
    chain->Init(48000, Config());
    Velmo::Audio::MIDI::CBufferMIDITarget input(8), output(8);
    input.ReceiveEvent(Velmo::Audio::MIDI::CMIDIEvent());
    Buffers in(2, Block), out(2, Block);
    CFilterProcessContext context = MakeContext(&in, &out, Block);
    context.midiInput = &input.GetEvents();
    context.midiOutput = &output;
    chain->Process(context);
    // One event goes in and each of the two stages answers with one of its own, so two events in
    // the shared target show that both stages were given it.
    EXPECT_EQ(output.GetEvents().GetCount(), 2);
}

// No stage holds a tail or makes sound by itself, so the chain can clear the outputs without
// running anything, but a parameter change that comes with the block must not be lost.
TEST(FilterChain, SilenceThatNeedsNoProcessingOnlyAppliesChanges)
{
    auto chain = MakeChain(2, 2, {Stage(2, 2), Stage(2, 2)});
    // Called once after both stages were added, this maps the objects of the last one, so the
    // chain's parameter 0 is the second stage's, as the check of lastParams below confirms.
    chain->MapAllObjects(nullptr, nullptr);
    chain->Init(48000, Config());
    CFilterPropertiesVariations variations;
    variations.Init(*chain, 1);
    // A change consists of the new value and its dirty flag; both are set in the variation's end
    // state.
    variations.GetEnd().GetParamValues().SetValue(0, 3.0);
    variations.GetEnd().GetDirtyFlags(0).GetAt(0)->SetDirty();
    Buffers out(2, Block, 5.0f);
    CFilterProcessContext context = MakeContext(nullptr, &out, Block);
    context.variations = &variations;

    // The result false tells the caller that the outputs hold silence. They started at 5, so the
    // chain must have cleared them itself.
    EXPECT_FALSE(chain->ProcessSilence(context));
    EXPECT_TRUE(out.IsSilent(0));
    EXPECT_TRUE(out.IsSilent(1));
    const CRecordingStage& stage = StageOf(*chain, 1);
    EXPECT_EQ(stage.processedBlocks, 0);
    // The stage was neither run nor told of skipped samples; the parameter change is all that
    // reached it.
    EXPECT_EQ(stage.skipped, 0);
    ASSERT_FALSE(stage.lastParams.empty());
    EXPECT_EQ(stage.lastParams[0], 3.0);
}

// Shows where processing starts in a silent block: stages before the first one with something to
// play are skipped, and the stages after it must treat its output as real audio.
TEST(FilterChain, SilenceRunsTheStagesAfterTheFirstThatProducesOutput)
{
    ProbeOptions delaying = Stage(2, 2, 1.0f);
    delaying.latency = 8;
    auto chain = MakeChain(2, 2, {Stage(2, 2, 2.0f), delaying, Stage(2, 2, 3.0f)});
    chain->Init(48000, Config());
    Buffers in(2, Block, 1.0f), out(2, Block);
    // This block leaves the last 8 samples, each 1 * 2 = 2, in the second stage's delay line,
    // which is the tail played below.
    chain->Process(MakeContext(&in, &out, Block));
    EXPECT_TRUE(chain->NeedsProcessing(MakeContext(nullptr, &out, Block)));

    // The first stage has no tail: it skips; the second plays its tail; the third processes
    // that tail as audio.
    EXPECT_TRUE(chain->ProcessSilence(MakeContext(nullptr, &out, Block)));
    // The count is in samples, so skipping one whole block adds 64.
    EXPECT_EQ(StageOf(*chain, 0).skipped, Block);
    EXPECT_TRUE(StageOf(*chain, 1).ProcessingSilence());
    // One run comes from the sounding block and one from the silent block just processed.
    EXPECT_EQ(StageOf(*chain, 2).processedBlocks, 2);
    EXPECT_FALSE(StageOf(*chain, 2).ProcessingSilence());
    EXPECT_EQ(StageOf(*chain, 2).inputs, StreamsOf(out, 0, 2));
    // The delayed 2 times the third stage's 3 gives 6 for the 8 samples of the delay, samples 0 to
    // 7; sample 8 is past the tail and must be zero.
    EXPECT_EQ(out.At(0, 0), 6.0f);
    EXPECT_EQ(out.At(1, 7), 6.0f);
    EXPECT_EQ(out.At(0, 8), 0.0f);

    // Once the tail has played out nothing is processed any more.
    EXPECT_FALSE(chain->ProcessSilence(MakeContext(nullptr, &out, Block)));
    // The count stays at 2, so this second silent block did not run the third stage.
    EXPECT_EQ(StageOf(*chain, 2).processedBlocks, 2);
    EXPECT_TRUE(out.IsSilent(0));
    EXPECT_FALSE(chain->NeedsProcessing(MakeContext(nullptr, &out, Block)));
}

// The generator sounds without input but fills one channel of two. The other channel must be
// cleared, or the next stage would read the 7 left in the output buffer as if it were signal.
TEST(FilterChain, SilenceOnTheFirstStageSilencesChannelsItDoesNotProduce)
{
    ProbeOptions generator = Stage(2, 1, 1.0f);
    generator.producesOutput = true;
    auto chain = MakeChain(2, 2, {generator, Stage(2, 2)});
    chain->Init(48000, Config());
    Buffers out(2, Block, 7.0f);
    EXPECT_TRUE(chain->ProcessSilence(MakeContext(nullptr, &out, Block)));
    EXPECT_EQ(StageOf(*chain, 1).processedBlocks, 1);
    EXPECT_EQ(out.At(1, 0), 0.0f);
    EXPECT_EQ(out.At(1, Block - 1), 0.0f);
}

// The copy is processed without an Init of its own, so it has to carry the prepared state, such as
// its channel maximum, over from the source.
TEST(FilterChain, ACloneProcessesLikeTheSource)
{
    auto chain = MakeChain(2, 2, {Stage(2, 2, 2.0f), Stage(2, 4, 3.0f)});
    chain->Init(48000, Config());
    std::unique_ptr<IFilter> clone(chain->Clone());
    // Destroying the source first makes sure that the copy does not lean on the source's stages or
    // streams.
    chain.reset();
    auto& copy = dynamic_cast<CFilterChain&>(*clone);
    EXPECT_EQ(copy.GetMaxChannelsCount(), 4);
    Buffers in(2, Block, 1.0f), out(2, Block);
    copy.Process(MakeContext(&in, &out, Block));
    // Both stages of the copy ran: 1 * 2 * 3 = 6.
    EXPECT_EQ(out.At(0, 3), 6.0f);
    EXPECT_EQ(out.At(1, 3), 6.0f);
}

// The stage still holds a tail, but with no outputs there is nowhere to play it, so the block is
// left unprocessed and just its parameter change is applied.
TEST(FilterChain, SilenceWithoutOutputsAppliesChangesAndProducesNothing)
{
    ProbeOptions delaying = Stage(2, 2);
    delaying.latency = 8;
    auto chain = MakeChain(2, 2, {delaying});
    chain->MapAllObjects(nullptr, nullptr);
    chain->Init(48000, Config());
    Buffers in(2, Block, 1.0f), out(2, Block);
    chain->Process(MakeContext(&in, &out, Block));
    CFilterPropertiesVariations variations;
    variations.Init(*chain, 1);
    variations.GetEnd().GetParamValues().SetValue(0, -2.0);
    variations.GetEnd().GetDirtyFlags(0).GetAt(0)->SetDirty();
    CFilterProcessContext context = MakeContext(nullptr, nullptr, Block);
    context.variations = &variations;
    // Asked with outputs, the same chain does want processing. This rules out that the result
    // below comes from a tail that had already ended.
    ASSERT_TRUE(chain->NeedsProcessing(MakeContext(nullptr, &out, Block)));

    EXPECT_FALSE(chain->ProcessSilence(context));
    const CRecordingStage& stage = StageOf(*chain, 0);
    // The one block counted is the sounding one from the setup.
    EXPECT_EQ(stage.processedBlocks, 1);
    ASSERT_FALSE(stage.lastParams.empty());
    EXPECT_EQ(stage.lastParams[0], -2.0);
}

namespace
{
// A stage that reports its in-place blocks idle while `idle` is set (and then would not have
// changed anything: it passes its input on unchanged).
class CIdleStage : public CRecordingStage
{
public:
    explicit CIdleStage(const ProbeOptions& options) : CRecordingStage(options) {}
    // The count in asked is copied too, which the test with copied chains takes into account.
    IFilter* Clone() const override { return new CIdleStage(*this); }
    // Counts each question, which lets a test tell a stage that was asked and found idle from one
    // that the chain left out without asking.
    bool IsIdleFor(const CFilterProcessContext&) const override
    {
        ++asked;
        return idle;
    }
    // True promises that the answer to IsIdleFor can change only when something reaches the stage,
    // which allows the chain to stop asking.
    bool IdleFollowsInputs() const override { return follows; }
    // The same promise, except that a change of the block's analysis request may change the answer
    // as well.
    bool IdleFollowsRequest() const override { return request; }
    bool idle = true;
    bool follows = false;
    bool request = false;
    // Mutable because the question is a const method that still has to count.
    mutable int asked = 0;
};
} // namespace

// A stage may be left out when it reports itself idle, works in place and has no change in the
// block. The first stage is not in place, since it moves the signal from the inputs to the
// outputs.
TEST(FilterChain, IdleStagesAfterTheFirstAreLeftOutOfBlocksWithoutChanges)
{
    struct Case
    {
        const char* what;
        ProbeOptions second;
        bool idle;
        bool change; // a parameter change for the second stage in the block
        bool skipped;
    };
    // A stage with two inputs and one output runs even though it reports idle, whereas one without
    // outputs can be left out because it has no output for a later stage to read.
    const Case cases[] = {
        {"idle, in place", Stage(2, 2), true, false, true},
        {"not idle", Stage(2, 2), false, false, false},
        {"idle with a change", Stage(2, 2), true, true, false},
        {"idle but narrower out than in", Stage(2, 1), true, false, false},
        {"idle, no outputs", Stage(2, 0), true, false, true},
    };
    for (const Case& c : cases)
    {
        auto chain = std::make_unique<CFilterChain>(3);
        for (const ProbeOptions& options : {Stage(2, 2, 2.0f), c.second, Stage(2, 2, 3.0f)})
        {
            // Mapping after each added stage gives the chain one parameter per stage, so parameter
            // 1 belongs to the second stage; the count of three is asserted before it is used.
            chain->AddFilter(new CIdleStage(options), true);
            chain->MapAllObjects(nullptr, nullptr);
        }
        chain->SetProcessInfo(CProcessInfo(2, 2));
        ASSERT_EQ(chain->GetInputParamInfos().GetCount(), 3);
        chain->Init(48000, Config());
        Buffers in(2, Block, 1.0f), out(2, Block);
        in.Fill(1, std::vector<float>(Block, 4.0f));
        CFilterPropertiesVariations variations;
        variations.Init(*chain, 1);
        variations.GetEnd().GetParamValues().SetValue(1, 2.0);
        variations.GetEnd().GetDirtyFlags(0).GetAt(1)->SetDirty();
        CFilterProcessContext context = MakeContext(&in, &out, Block);
        context.variations = c.change ? &variations : nullptr;
        auto& second = dynamic_cast<CIdleStage&>(*chain->GetFilter(1));
        second.idle = c.idle;
        // These stages are idle by default. Left that way the last one would be dropped too, and
        // the output would be 2 instead of 6.
        dynamic_cast<CIdleStage&>(*chain->GetFilter(2)).idle = false;
        // A value far from zero makes it visible that the block set the counter back, whether the
        // stage ran or not.
        second.SamplesSinceInput() = 1000;

        chain->Process(context);
        // The first stage also reports idle and still has to run, because it is what brings the
        // signal into the outputs.
        EXPECT_EQ(dynamic_cast<CIdleStage&>(*chain->GetFilter(0)).processedBlocks, 1) << c.what;
        EXPECT_EQ(second.processedBlocks, c.skipped ? 0 : 1) << c.what;
        EXPECT_EQ(dynamic_cast<CIdleStage&>(*chain->GetFilter(2)).processedBlocks, 1) << c.what;
        // A left-out block still counts as processed audio.
        EXPECT_EQ(second.SamplesSinceInput(), 0) << c.what;
        EXPECT_TRUE(second.HasProcessedAudio()) << c.what;
        // The second stage has factor 1, so running it or leaving it out gives the same 1 * 2 * 3
        // = 6.
        EXPECT_EQ(out.At(0, 9), 6.0f) << c.what;
    }
}

// Inputs 2 and 3 are not among the chain's outputs nor written by the first stage, so the chain
// has to copy them to its intermediate streams for the second stage to find them.
TEST(FilterChain, ChannelsTheFirstStageDoesNotProduceReachALaterStageThatReadsThem)
{
    // The first stage narrows 4 inputs to 2; the next one reads all 4.
    auto chain = MakeChain(4, 2, {Stage(4, 2, 2.0f), Stage(4, 2)});
    chain->Init(48000, Config());
    ASSERT_EQ(chain->GetIntermediateStreamsCount(), 2);
    Buffers in(4, Block, 1.0f), out(2, Block);
    in.Fill(3, std::vector<float>(Block, 4.0f));
    chain->Process(MakeContext(&in, &out, Block));
    EXPECT_EQ(StageOf(*chain, 1).inputs[2], &chain->GetIntermediateStream(0));
    EXPECT_EQ(chain->GetIntermediateStream(0).samples.data[0], 1.0f);
    // Input channel 3 was filled with 4 and arrives unscaled, which shows that it went past the
    // first stage and not through its factor of 2.
    EXPECT_EQ(chain->GetIntermediateStream(1).samples.data[Block - 1], 4.0f);
    EXPECT_EQ(out.At(0, 3), 2.0f);
}

// Channels a later stage reads beyond the chain's own: silent at every block's start unless
// the first stage writes them, whatever a stage after the reader left in them a block before.
TEST(FilterChain, ChannelsReadBeyondTheChainAreSilentOrWhatTheFirstStageWrote)
{
    // Records the first sample of input channels 2 and 3, then runs as a probe.
    class CReadingStage : public CRecordingStage
    {
    public:
        using CRecordingStage::CRecordingStage;
        IFilter* Clone() const override { return new CReadingStage(*this); }
        // Grows by two samples per block and is not cleared, so after two blocks it holds channels
        // 2 and 3 of the first block followed by those of the second.
        std::vector<float> read;

    protected:
        void ProcessBlock(const CFilterProcessContext& context) override
        {
            // Needs a stage with at least four inputs, as the indices are fixed.
            for (int c = 2; c < 4; ++c)
                read.push_back(context.inputs->GetAt(c)->GetSamples()[0]);
            CRecordingStage::ProcessBlock(context);
        }
    };
    struct Case
    {
        const char* what;
        int firstOutputs;
        float firstMark;
        std::vector<float> read;
    };
    // The last stage leaves 5 + 2 = 7 and 5 + 3 = 8 in the extra channels at the end of each
    // block. The reader must not meet them in the second block: it sees zeros, or the first
    // stage's 3 + 2 = 5 and 3 + 3 = 6.
    const Case cases[] = {
        {"first stage writes two", 2, 0.0f, {0, 0, 0, 0}},
        {"first stage writes all four", 4, 3.0f, {5, 6, 5, 6}},
    };
    for (const Case& c : cases)
    {
        auto chain = std::make_unique<CFilterChain>(3);
        chain->AddFilter(new CRecordingStage(Stage(2, c.firstOutputs), c.firstMark), true);
        auto* reader = new CReadingStage(Stage(4, 2));
        chain->AddFilter(reader, true);
        chain->AddFilter(new CRecordingStage(Stage(2, 4), 5.0f), true);
        chain->SetProcessInfo(CProcessInfo(2, 2));
        chain->Init(48000, Config());
        Buffers in(2, Block, 1.0f), out(2, Block);
        // Two blocks are needed, because leftovers of the last stage can first show up in the
        // second one.
        for (int block = 0; block < 2; ++block)
            chain->Process(MakeContext(&in, &out, Block));
        EXPECT_EQ(reader->read, c.read) << c.what;
        EXPECT_EQ(out.At(1, 0), 6.0f) << c.what;
    }
}

// The chain asks such a stage once, drops it and goes by its promise from then on. The test breaks
// the promise on purpose, by clearing idle, and counts the questions to see which events make the
// chain look again.
TEST(FilterChain, AStageWhoseIdlenessFollowsItsInputsIsAskedAgainOnlyOnceReached)
{
    // Each row: what reaches the idle second stage (a factor-5 pass-through once it runs)
    // after two idle blocks; `follows` says whether its idleness follows its inputs.
    enum Reach
    {
        Nothing,
        InputUpdate,
        Variation,
        Reset,
        Request // the block asks for analysis
    };
    struct Case
    {
        const char* what;
        bool follows;
        Reach reach;
        int askedAfterThreeBlocks;
        int processed;
        bool request = false; // its idleness follows its inputs and the analysis request
    };
    // A stage that makes no promise is asked in each of the three blocks, and the third finds it
    // not idle. With a promise the count is 1 until something reaches the stage; a change carried
    // by the block runs it without a question, so that row stays at 1 and still processes.
    const Case cases[] = {
        {"follows, nothing reaches it", true, Nothing, 1, 0},
        {"follows, an input update", true, InputUpdate, 2, 1},
        {"follows, a change in the block", true, Variation, 1, 1},
        {"follows, reset", true, Reset, 2, 1},
        {"follows, the request is not looked at", true, Request, 1, 0},
        {"does not follow: asked every block", false, Nothing, 3, 1},
        {"follows with the request, nothing reaches it", false, Nothing, 1, 0, true},
        {"follows with the request, which changes", false, Request, 2, 1, true},
        {"follows with the request, an input update", false, InputUpdate, 2, 1, true},
    };
    for (const Case& c : cases)
    {
        auto chain = std::make_unique<CFilterChain>(3);
        for (const ProbeOptions& options : {Stage(2, 2, 2.0f), Stage(2, 2, 5.0f), Stage(2, 2, 3.0f)})
        {
            chain->AddFilter(new CIdleStage(options), true);
            chain->MapAllObjects(nullptr, nullptr);
        }
        chain->SetProcessInfo(CProcessInfo(2, 2));
        auto& second = dynamic_cast<CIdleStage&>(*chain->GetFilter(1));
        second.follows = c.follows;
        second.request = c.request;
        dynamic_cast<CIdleStage&>(*chain->GetFilter(2)).idle = false;
        chain->Init(48000, Config());
        Buffers in(2, Block, 1.0f), out(2, Block);
        CFilterPropertiesVariations variations;
        variations.Init(*chain, 1);
        variations.GetEnd().GetParamValues().SetValue(1, 2.0);
        variations.GetEnd().GetDirtyFlags(0).GetAt(1)->SetDirty();

        for (int block = 0; block < 2; ++block)
            chain->Process(MakeContext(&in, &out, Block));
        // The output is 1 * 2 * 3 = 6, so the second stage's factor of 5 was left out.
        EXPECT_EQ(out.At(0, 5), 6.0f) << c.what;
        // Not idle any more: only what reaches it makes the chain see that.
        second.idle = false;
        CFilterProcessContext context = MakeContext(&in, &out, Block);
        if (c.reach == InputUpdate)
        {
            // Covers the whole chain and not this stage alone, so the update reaches the stage by
            // way of the chain.
            CFilterProperties update;
            update.SetToDefaults(*chain);
            chain->UpdateInputs(update);
        }
        else if (c.reach == Reset)
            second.ResetDSP();
        else if (c.reach == Variation)
            context.variations = &variations;
        else if (c.reach == Request)
            context.analysisRequested = 1;
        chain->Process(context);
        EXPECT_EQ(second.asked, c.askedAfterThreeBlocks) << c.what;
        EXPECT_EQ(second.processedBlocks, c.processed) << c.what;
        // Once the second stage runs, its factor joins in: 1 * 2 * 5 * 3 = 30.
        EXPECT_EQ(out.At(0, 5), c.processed ? 30.0f : 6.0f) << c.what;
        // Whether the stage ran or was left out, the block counts as input it has received.
        EXPECT_EQ(second.SamplesSinceInput(), 0) << c.what;
    }
}

// Once blocks leave a dropped stage out without looking at it stage by stage, whatever reaches
// it between blocks is seen by the next block: a call on the filter itself made on another
// thread, one through the chain, or a block with changes. Also a dropped stage of a copy of
// the chain, and a chain processed after its copy was destroyed.
TEST(FilterChain, ADroppedStageLeftOutForManyBlocksSeesWhatReachesItBetweenThem)
{
    // The first three events are calls on the filter itself, which the chain does not pass on; the
    // others come through the chain or with the block.
    enum Reach
    {
        Nothing,
        FilterUpdate,
        FilterReset,
        FilterBypass,
        ChainUpdate,
        Variation,
        Request
    };
    struct Case
    {
        const char* what;
        Reach reach;
        bool processed;
    };
    const Case cases[] = {
        {"nothing reaches it", Nothing, false},
        {"its own input update, on another thread", FilterUpdate, true},
        {"its own reset, on another thread", FilterReset, true},
        {"its own bypass switch, on another thread", FilterBypass, true},
        {"an input update of the chain", ChainUpdate, true},
        {"a block with changes", Variation, true},
        {"a block asking for analysis", Request, true},
    };
    for (const bool copied : {false, true})
        for (const Case& c : cases)
        {
            auto source = std::make_unique<CFilterChain>(3);
            for (const ProbeOptions& options : {Stage(2, 2, 2.0f), Stage(2, 2, 5.0f), Stage(2, 2, 3.0f)})
            {
                source->AddFilter(new CIdleStage(options), true);
                source->MapAllObjects(nullptr, nullptr);
            }
            source->SetProcessInfo(CProcessInfo(2, 2));
            // Makes the stage follow its inputs and the analysis request, so a block asking for
            // analysis is among the events that must bring the chain back to it.
            dynamic_cast<CIdleStage&>(*source->GetFilter(1)).request = true;
            dynamic_cast<CIdleStage&>(*source->GetFilter(2)).idle = false;
            source->Init(48000, Config());
            Buffers in(2, Block, 1.0f), out(2, Block);
            // The first of these blocks asks the stage and the later ones leave it out without a
            // question, which is the state the change below has to break.
            for (int block = 0; block < 4; ++block)
                source->Process(MakeContext(&in, &out, Block));
            std::unique_ptr<CFilterChain> chain = std::move(source);
            if (copied)
            {
                // The copy runs on its own while the source's filters are gone.
                chain.reset(dynamic_cast<CFilterChain*>(chain->Clone()));
                // The clone is made before reset destroys the source, and it then gets its own
                // Init and its own four blocks to drop the stage again.
                chain->Init(48000, Config());
                for (int block = 0; block < 4; ++block)
                    chain->Process(MakeContext(&in, &out, Block));
            }
            auto& second = dynamic_cast<CIdleStage&>(*chain->GetFilter(1));
            // Asked once by each chain (the copy starts from the source's count).
            const int asked = second.asked;
            // The source asked once. A copy starts with that 1 in its stage and asks once more
            // itself, hence 2.
            ASSERT_EQ(asked, copied ? 2 : 1) << c.what;
            ASSERT_EQ(out.At(0, 5), 6.0f) << c.what;
            second.idle = false;
            CFilterProcessContext context = MakeContext(&in, &out, Block);
            CFilterPropertiesVariations variations;
            variations.Init(*chain, 1);
            variations.GetEnd().GetParamValues().SetValue(1, 2.0);
            variations.GetEnd().GetDirtyFlags(0).GetAt(1)->SetDirty();
            CFilterProperties update;
            // Sized for the stage alone and not for the chain, since it is given directly to the
            // filter.
            update.SetToDefaults(second);
            if (c.reach == FilterUpdate || c.reach == FilterReset || c.reach == FilterBypass)
                std::thread(
                    [&]
                    {
                        // Each of these calls has to be noticed even if it alters nothing; the
                        // bypass switch, for example, is set to off on a stage that was not
                        // bypassed. The thread is joined before the next block, so the change is
                        // complete by then.
                        if (c.reach == FilterUpdate)
                            second.UpdateInputs(update);
                        else if (c.reach == FilterReset)
                            second.ResetDSP();
                        else
                            second.SetBypass(false);
                    })
                    .join();
            else if (c.reach == ChainUpdate)
            {
                CFilterProperties chainUpdate;
                chainUpdate.SetToDefaults(*chain);
                chain->UpdateInputs(chainUpdate);
            }
            else if (c.reach == Variation)
                context.variations = &variations;
            else if (c.reach == Request)
                context.analysisRequested = 1;
            chain->Process(context);
            // A block with changes for the stage runs it without asking.
            EXPECT_EQ(second.asked - asked, c.processed && c.reach != Variation ? 1 : 0)
                << c.what << (copied ? ", copy" : "");
            EXPECT_EQ(second.processedBlocks, c.processed ? 1 : 0) << c.what << (copied ? ", copy" : "");
            EXPECT_EQ(out.At(0, 5), c.processed ? 30.0f : 6.0f) << c.what << (copied ? ", copy" : "");
        }
}

// A stage dropped in an empty block still records the first sounding block left out after it.
TEST(FilterChain, AStageDroppedInAnEmptyBlockCountsTheNextSoundingOne)
{
    // The chain is built for one stage and the second is added afterwards, so the size given to
    // its constructor is not a limit.
    auto chain = MakeChain(2, 2, {Stage(2, 2, 2.0f)});
    auto* idle = new CIdleStage(Stage(2, 2, 5.0f));
    idle->follows = true;
    chain->AddFilter(idle, true);
    chain->Init(48000, Config());
    Buffers in(2, Block, 1.0f), out(2, Block);
    // A block of zero samples is enough to ask the stage and drop it, but it contains no audio and
    // must not set the processed flag.
    chain->Process(MakeContext(&in, &out, 0));
    EXPECT_FALSE(idle->HasProcessedAudio());
    for (int block = 0; block < 2; ++block)
    {
        // The stage is already dropped when the first real samples arrive, so the chain must mark
        // it as having seen audio without asking or running it.
        chain->Process(MakeContext(&in, &out, Block));
        EXPECT_TRUE(idle->HasProcessedAudio()) << block;
    }
    EXPECT_EQ(idle->asked, 1);
    EXPECT_EQ(idle->processedBlocks, 0);
}

TEST(FilterChain, ABypassedStageAtRestIsLeftOutUntilItsSwitchMoves)
{
    // The middle stage is a mute behind its switch, off: bypassed at rest in place it passes
    // its input on and later blocks leave it out; switched on it fades the output out.
    auto chain = std::make_unique<CFilterChain>(3);
    chain->AddFilter(new CRecordingStage(Stage(2, 2, 2.0f)), true);
    chain->AddFilter(new Velmo::Audio::DSP::Filters::CMuteFilter(2), true);
    // Puts the switch on the filter added last, the mute, and returns the index of the chain
    // parameter that controls it.
    const int mute = chain->AddEnableParam("Mute", false, nullptr);
    chain->AddFilter(new CRecordingStage(Stage(2, 2, 3.0f)), true);
    chain->SetProcessInfo(CProcessInfo(2, 2));
    chain->Init(48000, Config());
    Buffers in(2, Block, 1.0f), out(2, Block);
    // Returns the last sample of channel 1 after the given number of blocks, the point of the
    // block where a fade has gone furthest.
    auto run = [&](int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            chain->Process(MakeContext(&in, &out, Block));
        return out.At(1, Block - 1);
    };
    // Sends one parameter change through the chain, as a host would: the value is stored, then
    // marked dirty.
    auto set = [&](double value)
    {
        CFilterProperties inputs;
        inputs.Resize(*chain);
        inputs.paramValues.SetValue(mute, value);
        inputs.dirtyFlags[FilterObjectParams][mute].SetDirty();
        chain->UpdateInputs(inputs);
    };
    set(0.0);
    // The bypassed mute passes its input on, so the output is 1 * 2 * 3 = 6.
    EXPECT_EQ(run(3), 6.0f);
    set(1.0);
    // After a single block the fade has begun but the output need not be silent yet, so the check
    // asks for less than 6 and no exact value.
    EXPECT_LT(run(1), 6.0f) << "fading";
    // Thirty blocks are 30 * 64 = 1920 samples, or 40 ms at 48 kHz, long enough for the fade to
    // end in exact silence.
    EXPECT_EQ(run(30), 0.0f);
    set(0.0);
    EXPECT_EQ(run(30), 6.0f);
    // A few more blocks after the fade let the mute be left out again, which must not change the
    // output.
    EXPECT_EQ(run(3), 6.0f);
}

namespace
{
// An idle stage whose silence may change nothing (a bypass manager holding it bypassed at
// rest then leaves it out).
class CRestingStage : public CIdleStage
{
public:
    explicit CRestingStage(const ProbeOptions& options) : CIdleStage(options) {}
    IFilter* Clone() const override { return new CRestingStage(*this); }
    bool IsIdleOnSilence() const override { return silenceIdle; }
    // Cleared by a test to make the filter need its silence again. It is a plain field, so the
    // test has to follow it with a call on the filter for the chain to take notice.
    bool silenceIdle = true;
};
} // namespace

// Blocks leave a stage bypassed at rest out without looking at its manager or filter; a change
// made directly on either, on another thread between blocks, reaches the next block. Also in a
// copy of the chain.
TEST(FilterChain, AStageBypassedAtRestSeesChangesMadeOnItBetweenBlocks)
{
    enum Reach
    {
        Nothing,
        SwitchedOn,
        FilterChanged,
        KeepTail
    };
    struct Case
    {
        const char* what;
        Reach reach;
        float output; // after the change and 30 blocks
        // Observed through the stage's count of skipped samples, which rises when its manager
        // hands it silence.
        bool filterRuns; // the filter takes the block after the change (its silence)
    };
    // Switching the manager on brings the factor of 5 into the output, 1 * 2 * 5 * 3 = 30, but
    // gives the filter sound and not silence. The other two changes leave it bypassed at 6 and
    // make it take its silence again.
    const Case cases[] = {
        {"nothing reaches it", Nothing, 6.0f, false},
        {"its manager switched on", SwitchedOn, 30.0f, false},
        {"its filter's state changed", FilterChanged, 6.0f, true},
        {"its manager told to keep the tail", KeepTail, 6.0f, true},
    };
    for (const bool copied : {false, true})
        for (const Case& c : cases)
        {
            auto source = std::make_unique<CFilterChain>(3);
            source->AddFilter(new CRecordingStage(Stage(2, 2, 2.0f)), true);
            auto* resting = new CRestingStage(Stage(2, 2, 5.0f));
            // Without this the stage could be left out for being idle, and the test would not show
            // that it is left out for being bypassed at rest.
            resting->idle = false;
            source->AddFilter(resting, true);
            const int enable = source->AddEnableParam("On", false, nullptr);
            source->AddFilter(new CRecordingStage(Stage(2, 2, 3.0f)), true);
            source->SetProcessInfo(CProcessInfo(2, 2));
            source->Init(48000, Config());
            CFilterProperties off;
            off.Resize(*source);
            off.paramValues.SetValue(enable, 0.0);
            off.dirtyFlags[FilterObjectParams][enable].SetDirty();
            // Switched off before any audio has passed. The exact 6 after four blocks shows that
            // no part of a fade is left by then.
            source->UpdateInputs(off);
            Buffers in(2, Block, 1.0f), out(2, Block);
            auto run = [&](CFilterChain& chain, int blocks)
            {
                for (int b = 0; b < blocks; ++b)
                    chain.Process(MakeContext(&in, &out, Block));
                return out.At(1, Block - 1);
            };
            ASSERT_EQ(run(*source, 4), 6.0f) << c.what;
            std::unique_ptr<CFilterChain> chain = std::move(source);
            if (copied)
            {
                chain.reset(dynamic_cast<CFilterChain*>(chain->Clone()));
                chain->Init(48000, Config());
                // The copy has been initialised again, so the switch is set to off once more
                // before it is brought to rest.
                chain->UpdateInputs(off);
                ASSERT_EQ(run(*chain, 4), 6.0f) << c.what;
            }
            auto& stage = dynamic_cast<CRestingStage&>(*chain->GetFilter(1));
            CFilterBypassManager& manager = *chain->GetItem(1).GetBypassManager();
            // Taken before the change, because the stage may already have been handed silence
            // while it settled.
            const int skipped = stage.skipped;
            std::thread(
                [&]
                {
                    if (c.reach == SwitchedOn)
                        manager.SetBypass(false);
                    else if (c.reach == FilterChanged)
                    {
                        // The order matters: the field is changed first and ResetDSP then
                        // announces it, so whoever looks again finds the new answer.
                        stage.silenceIdle = false;
                        stage.ResetDSP();
                    }
                    else if (c.reach == KeepTail)
                        manager.SetKeepTail(true);
                })
                .join();
            // Runs just the block after the change, which is the one that has to notice it; the
            // thirty blocks below then let a fade finish.
            run(*chain, 1);
            EXPECT_EQ(stage.skipped > skipped, c.filterRuns) << c.what << (copied ? ", copy" : "");
            EXPECT_EQ(run(*chain, 30), c.output) << c.what << (copied ? ", copy" : "");
        }
}

// A block after one that read its inputs as given into outputs that count their changes goes
// straight to the stages only while nothing they were prepared for changed: each row changes
// one thing between two such blocks, the second must see it.
TEST(FilterChain, ABlockLikeTheLastSteadyOneSeesWhatChangedSince)
{
    // Each value stands for one thing a prepared block depends on: the output streams, the length,
    // the input count, the stages, the parameter changes and the chain's layout.
    enum Change
    {
        Nothing,
        OtherOutputs,
        ShorterBlock,
        AfterShorterSilence,
        FewerInputs,
        StageAdded,
        Changes,
        InitAgain
    };
    struct Case
    {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"nothing", Nothing},
        {"other outputs", OtherOutputs},
        {"a shorter block", ShorterBlock},
        {"a block after a shorter silent one", AfterShorterSilence},
        {"fewer inputs", FewerInputs},
        {"a stage added", StageAdded},
        {"a block with changes", Changes},
        {"the chain inited again with one output", InitAgain},
    };
    for (const Case& c : cases)
    {
        // The first stage writes 1 + channel, the second doubles it in place.
        auto chain = std::make_unique<CFilterChain>(3);
        // Writing 1 and 2 regardless of the inputs gives 2 and 4 after the second stage in nearly
        // all rows, so what changes is read from the recorded streams more than from the samples.
        chain->AddFilter(new CRecordingStage(Stage(2, 2), 1.0f), true);
        chain->MapAllObjects(nullptr, nullptr);
        chain->AddFilter(new CRecordingStage(Stage(2, 2, 2.0f)), true);
        chain->MapAllObjects(nullptr, nullptr);
        chain->SetProcessInfo(CProcessInfo(2, 2));
        chain->Init(48000, Config());
        Buffers in(2, Block, 1.0f), a(2, Block), b(2, Block);
        // Inputs and outputs in views that count their changes.
        CStreamPointerView inputs;
        inputs.Reserve(2);
        inputs.SetCount(2);
        for (int ch = 0; ch < 2; ++ch)
            inputs.Set(ch, &in.streams[ch]);
        CStreamPointerView views[2];
        for (int v = 0; v < 2; ++v)
        {
            views[v].Reserve(2);
            views[v].SetCount(2);
            for (int ch = 0; ch < 2; ++ch)
                views[v].Set(ch, &(v == 0 ? a : b).streams[ch]);
        }
        // Several blocks with the same views and length bring the chain to the state in which it
        // may reuse what it prepared.
        for (int block = 0; block < 3; ++block)
            chain->Process(MakeContext(&inputs, &views[0], Block));
        ASSERT_EQ(a.At(1, Block - 1), 4.0f) << c.what;

        CFilterProcessContext context = MakeContext(&inputs, &views[0], Block);
        CFilterPropertiesVariations variations;
        variations.Init(*chain, 1);
        // Parameter 1 belongs to the second stage, as each stage was mapped right after it was
        // added; the first stage must therefore see no variations.
        variations.GetEnd().GetParamValues().SetValue(1, 3.0);
        variations.GetEnd().GetDirtyFlags(0).GetAt(1)->SetDirty();
        // Picks the buffers in which the last block is expected to appear.
        Buffers& out = c.change == OtherOutputs ? b : a;
        // Stays owned here unless the row adds it to the chain, which releases it. The reference
        // below is valid either way until the end of the row.
        auto added = std::make_unique<CRecordingStage>(Stage(2, 2, 5.0f));
        const CRecordingStage& third = *added;
        if (c.change == OtherOutputs)
            context.outputs = &views[1];
        else if (c.change == ShorterBlock)
            context.samplesCount = Block / 2;
        else if (c.change == AfterShorterSilence)
            chain->ProcessSilence(MakeContext(nullptr, &views[0], Block / 2));
        else if (c.change == FewerInputs)
            inputs.SetCount(1);
        else if (c.change == StageAdded)
            chain->AddFilter(added.release(), true);
        else if (c.change == Changes)
            context.variations = &variations;
        else if (c.change == InitAgain)
        {
            // One output fewer than before: the stages still write two channels, so the second has
            // to move into an intermediate stream.
            chain->SetProcessInfo(CProcessInfo(2, 1));
            chain->Init(48000, Config());
        }
        // Both buffers are cleared after the steady blocks, so the values checked below can come
        // from the last block alone.
        for (Buffers* buffers : {&a, &b})
            for (int ch = 0; ch < 2; ++ch)
                std::fill_n((*buffers)[ch], Block, 0.0f);
        chain->Process(context);

        const CRecordingStage& first = StageOf(*chain, 0);
        const CRecordingStage& second = StageOf(*chain, 1);
        EXPECT_EQ(out.At(0, 0), 2.0f) << c.what;
        // With one output the second channel lives in the chain.
        EXPECT_EQ(out.At(1, context.samplesCount - 1), c.change == InitAgain ? 0.0f : 4.0f) << c.what;
        if (c.change == StageAdded)
        {
            // The recorded streams show that the new stage took part in the next block although
            // the chain was not initialised again.
            EXPECT_EQ(third.outputs.size(), 2u) << c.what;
        }
        EXPECT_FALSE(first.sawVariations) << c.what;
        EXPECT_EQ(second.sawVariations, c.change == Changes) << c.what;
        // With fewer inputs the stage is still handed two streams, the second being one of the
        // chain's and not the caller's, as the address checks below show.
        EXPECT_EQ(first.inputs.size(), 2u) << c.what;
        EXPECT_EQ(first.inputs[0], &in.streams[0]) << c.what;
        EXPECT_EQ(first.inputs[1] == &in.streams[1], c.change != FewerInputs) << c.what;
        ASSERT_EQ(second.outputs.size(), 2u) << c.what;
        EXPECT_EQ(second.outputs[0], &out.streams[0]) << c.what;
        EXPECT_EQ(second.outputs[1] == &out.streams[1], c.change != InitAgain) << c.what;
    }
}

namespace
{
// An idle stage whose idleness also changes from outside: `generation` is its outside
// generation, `counter` (when given) the counter it offers for it. `movesAlone` makes the
// generation move by itself at that call, its counter still (a change racing the chain).
class COutsideStage : public CIdleStage
{
public:
    // The counter may be null, which stands for a stage that offers none. It is borrowed, so it
    // has to outlive the stage.
    COutsideStage(const ProbeOptions& options, const std::atomic<uint64_t>* counter) : CIdleStage(options)
    {
        follows = true;
        outsideIdleChanges = true;
        SetOutsideIdleCounter(counter);
    }
    uint64_t GetOutsideIdleGeneration() const override
    {
        // The number of the call is compared before the value is returned, so on call number
        // movesAlone the caller already gets the moved generation. Zero turns this off, as the
        // first call counts as 1.
        if (++calls == movesAlone)
            generation.fetch_add(1);
        return generation.load();
    }
    // Atomic because the test moves it from another thread, and mutable because the const getter
    // may move it too.
    mutable std::atomic<uint64_t> generation{0};
    mutable int calls = 0;
    int movesAlone = 0;
};
} // namespace

// Dropped stages whose filters change from outside are watched through the counters they
// offer (two at most; a third stage, or one without a counter, is looked at itself): a change
// made on another thread between blocks, or one racing the chain while it stops looking at the
// stage, reaches the next block. Two stages may offer one counter.
TEST(FilterChain, ADroppedStageChangingFromOutsideIsAskedAgainAfterItsChange)
{
    enum Change
    {
        Nothing,
        Outside,    // generation and counter moved on another thread
        MovesAlone, // generation moved while the chain took the counter's value
    };
    struct Case
    {
        const char* what;
        int stage; // 1..4
        Change change;
        bool sharedCounter = false; // stages 1 and 2 offer one counter
    };
    // Stages 1 to 3 offer counters and stage 4 does not, so the rows reach the two watched
    // counters, the stage beyond them, and the one with nothing to watch. In the racing rows a
    // chain that went by the counter alone would miss the change.
    const Case cases[] = {
        {"nothing changes", 1, Nothing},
        {"first counted stage", 1, Outside},
        {"second counted stage", 2, Outside},
        {"third counted stage, listed", 3, Outside},
        {"stage without a counter", 4, Outside},
        {"first counted stage, racing", 1, MovesAlone},
        {"second counted stage, racing", 2, MovesAlone},
        {"shared counter, first", 1, Outside, true},
        {"shared counter, second", 2, Outside, true},
        {"shared counter, second racing", 2, MovesAlone, true},
        {"shared counter, third counted stage", 3, Outside, true},
    };
    for (const Case& c : cases)
    {
        // Declared before the chain and so destroyed after it, since the stages hold pointers into
        // this array.
        std::atomic<uint64_t> counters[3] = {0, 0, 0};
        auto chain = std::make_unique<CFilterChain>(6);
        chain->AddFilter(new CRecordingStage(Stage(2, 2, 2.0f)), true);
        std::vector<COutsideStage*> stages;
        for (int s = 1; s <= 4; ++s)
        {
            // Stage 4 gets no counter. In the shared rows stage 2 uses the first one, which leaves
            // the second unused; otherwise stage s uses number s - 1.
            const std::atomic<uint64_t>* counter =
                s == 4 ? nullptr : &counters[c.sharedCounter && s == 2 ? 0 : s - 1];
            stages.push_back(new COutsideStage(Stage(2, 2, 5.0f), counter));
            chain->AddFilter(stages.back(), true);
        }
        chain->AddFilter(new CRecordingStage(Stage(2, 2, 3.0f)), true);
        chain->SetProcessInfo(CProcessInfo(2, 2));
        COutsideStage& changed = *stages[size_t(c.stage - 1)];
        if (c.change == MovesAlone)
            changed.movesAlone = 4; // the chain's fourth look: when it stops looking
        chain->Init(48000, Config());
        Buffers in(2, Block, 1.0f), out(2, Block);
        // Four blocks take the chain from asking the stages to no longer looking at them one by
        // one.
        for (int block = 0; block < 4; ++block)
            chain->Process(MakeContext(&in, &out, Block));
        if (c.change == Outside)
            std::thread(
                [&]
                {
                    // The generation moves before the counter, so whoever sees the counter move
                    // finds the new generation already in place.
                    changed.generation.fetch_add(1);
                    if (c.stage != 4)
                        counters[c.sharedCounter && c.stage == 2 ? 0 : c.stage - 1].fetch_add(1);
                })
                .join();
        for (int block = 0; block < 4; ++block)
            chain->Process(MakeContext(&in, &out, Block));
        // A second question goes to the changed stage alone. With a shared counter the other stage
        // may be looked at again, but its generation has not moved, so it must not be asked.
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(stages[size_t(s - 1)]->asked, c.change != Nothing && s == c.stage ? 2 : 1)
                << c.what << ", stage " << s;
        // The stage asked again still reports idle, so none of the factors of 5 appears and the
        // output is 1 * 2 * 3 = 6.
        EXPECT_EQ(out.At(0, 5), 6.0f) << c.what;
    }
}

namespace
{
// A first stage that writes 10 * (its processed blocks) + c into output c, and counts the
// blocks it was only told of.
class CUnreadFirstStage : public CRecordingStage, public IUnreadOutputsStage
{
public:
    explicit CUnreadFirstStage(const ProbeOptions& options) : CRecordingStage(options) {}
    IFilter* Clone() const override { return new CUnreadFirstStage(*this); }
    // Receives the blocks the chain does not run this stage for, so told and processedBlocks
    // together account for the blocks it was given.
    void SkipUnreadBlock(const CFilterProcessContext&) override { ++told; }
    int told = 0;

protected:
    void ProcessBlock(const CFilterProcessContext& context) override
    {
        // Counted before writing, so the first block writes 10 and 11 and the sixth 60 and 61. A
        // sample found later tells which block it was written in.
        ++processedBlocks;
        for (int c = 0; c < context.outputs->GetCount(); ++c)
            std::fill_n(context.outputs->GetAt(c)->GetSamplesForWrite(), context.samplesCount,
                        float(10 * processedBlocks + c));
    }
};

// A stage that writes 100 + c into every output c without reading its inputs.
class COverwritingStage : public CRecordingStage, public IOverwritingStage
{
public:
    explicit COverwritingStage(const ProbeOptions& options) : CRecordingStage(options, 100.0f) {}
    IFilter* Clone() const override { return new COverwritingStage(*this); }
    // A promise to the chain that earlier content of these outputs is not needed; the mark of 100
    // makes ProcessBlock keep it.
    bool OverwritesOutputs() const override { return true; }
};
} // namespace

// A first stage whose outputs only dropped stages and then a stage overwriting them would see
// is only told of the block; a dropped stage coming back between blocks reads the first
// stage's block at once, and a channel the overwriting stage leaves alone, or one behind a
// bypass manager, keeps the first stage running.
TEST(FilterChain, AFirstStageWhoseOutputsNothingReadsIsOnlyToldOfTheBlock)
{
    struct Case
    {
        const char* what;
        int overwritten; // channels the overwriting stage writes
        bool switchable; // the overwriting stage has a bypass manager
        bool told;       // the first stage is told of steady blocks
        bool betweenRuns = false; // the stage between is never idle
    };
    // The first stage can be spared in the first row alone. In the others something may still need
    // its samples: channel 1 past a one-channel stage, the dry signal behind a switch, or a stage
    // in between that runs.
    const Case cases[] = {
        {"every channel overwritten", 2, false, true},
        {"a channel read past the overwriting stage", 1, false, false},
        {"overwriting stage behind a switch", 2, true, false},
        {"a stage between that runs", 2, false, false, true},
    };
    for (const Case& c : cases)
    {
        auto chain = std::make_unique<CFilterChain>(4);
        auto* first = new CUnreadFirstStage(Stage(2, 2));
        chain->AddFilter(first, true);
        auto* dropped = new CIdleStage(Stage(2, 2, 5.0f));
        // Needed for the chain to drop the stage and stop asking it, which in turn leaves the
        // first stage's outputs without a reader.
        dropped->follows = true;
        dropped->idle = !c.betweenRuns;
        chain->AddFilter(dropped, true);
        chain->AddFilter(new COverwritingStage(Stage(c.overwritten, c.overwritten)), true);
        if (c.switchable)
            chain->AddEnableParam("On", true, nullptr);
        chain->AddFilter(new CRecordingStage(Stage(2, 2, 3.0f)), true);
        chain->SetProcessInfo(CProcessInfo(2, 2));
        chain->Init(48000, Config());
        Buffers in(2, Block, 1.0f), out(2, Block);
        for (int block = 0; block < 6; ++block)
            chain->Process(MakeContext(&in, &out, Block));
        // A block is either processed or told of, not both and not neither, so the two counts must
        // add up to the six blocks.
        EXPECT_EQ(first->processedBlocks + first->told, 6) << c.what;
        EXPECT_EQ(first->told > 0, c.told) << c.what;
        // The overwriting stage's 100 times the last stage's 3. Channel 1 gives 101 * 3 = 303 when
        // it is overwritten too; otherwise it comes from the first stage, where six processed
        // blocks give 3 * 61 = 183.
        EXPECT_EQ(out.At(0, 5), 300.0f) << c.what;
        EXPECT_EQ(out.At(1, 5), c.overwritten == 2 ? 303.0f : 3.0f * float(10 * first->processedBlocks + 1))
            << c.what;

        // The dropped stage runs again from the next block: it reads that block's first
        // stage.
        dropped->idle = false;
        // The reset is what makes the chain ask the stage again; clearing idle alone would go
        // unnoticed.
        dropped->ResetDSP();
        const int processed = first->processedBlocks;
        chain->Process(MakeContext(&in, &out, Block));
        // The first stage must run in this very block and not from the next one on, or the
        // returning stage would read outputs that hold no current signal.
        EXPECT_EQ(first->processedBlocks, processed + 1) << c.what;
        // The stage that was never idle has its six earlier blocks plus this one; the dropped
        // stage has this one alone.
        EXPECT_EQ(dropped->processedBlocks, c.betweenRuns ? 7 : 1) << c.what;
    }
}
