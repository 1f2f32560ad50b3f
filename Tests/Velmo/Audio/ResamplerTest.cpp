/*
 * Checks a multichannel sample rate converter for its reported latency, the frames each block
 * yields, the limits of the streams it reads and writes, and agreement between its stream, pointer
 * and strided inputs. Blocks pass through Process at a given ratio, and the results are held
 * against plain arithmetic or against libsamplerate called directly. A converter keeps filter
 * history from call to call, so sequences that are compared run on separate instances and get the
 * same blocks in the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/Resampler.h"

#include <samplerate.h>

using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::CAudioStreams;
using Velmo::Audio::DSP::CResampler;

namespace
{

// Contiguous channel streams over caller buffers.
class CChannels
{
public:
    // The buffers must keep their size after this, because each view below holds a raw pointer
    // from data() that a reallocation would leave dangling.
    CChannels(int channels, int length) : buffers(size_t(channels), std::vector<float>(size_t(length), 0.0f))
    {
        // The array comes from new[] and no delete[] follows in this class: the true passed along
        // with it hands it to the CAudioStreams, where the stack arrays further down pass false.
        views = new CAudioStream[size_t(channels)];
        for (int c = 0; c < channels; ++c)
        {
            views[c].data = buffers[size_t(c)].data();
            views[c].length = length;
        }
        streams = std::make_unique<CAudioStreams>(channels, views, true);
    }
    CAudioStreams& Streams() { return *streams; }
    std::vector<float>& Buffer(int c) { return buffers[size_t(c)]; }

private:
    std::vector<std::vector<float>> buffers;
    CAudioStream* views;
    // Declared after the buffers, so it is destroyed before them and the views do not outlive
    // their samples.
    std::unique_ptr<CAudioStreams> streams;
};

struct RateCase
{
    double from;
    double to;
};

} // namespace

// Latency, and the stream's length over many blocks: after the measured delay the output
// keeps pace with the input at the ratio.
TEST(Resampler, LatencyAndLengthAt44100And48000)
{
    const RateCase rates[] = {{44100.0, 48000.0}, {48000.0, 44100.0}};
    for (const RateCase& rate : rates)
        for (int quality : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << rate.from << " -> " << rate.to << " quality " << quality);
            // About 1.0884 upward and 0.91875 downward, so a block of 64 frames makes 69.66 or
            // 58.8 output frames and the count must vary from block to block.
            const double ratio = rate.to / rate.from;
            CResampler resampler(2, quality);
            const double latency = resampler.GetLatency(ratio);
            EXPECT_GT(latency, 0.0);
            EXPECT_LT(latency, 2048.0);

            constexpr int Block = 64;
            constexpr int Blocks = 2000;
            CChannels input(2, Block), output(2, 128);
            int64_t produced = 0;
            double phase = 0.0;
            for (int b = 0; b < Blocks; ++b)
            {
                for (int k = 0; k < Block; ++k, phase += 0.05)
                    input.Buffer(0)[size_t(k)] = input.Buffer(1)[size_t(k)] = float(0.5 * std::sin(phase));
                const int generated = resampler.Process(input.Streams(), output.Streams(), Block, ratio);
                ASSERT_GE(generated, 0);
                ASSERT_LE(generated, int(std::ceil(Block * ratio)));
                produced += generated;
            }
            // 128000 input frames should give about 139320 frames upward and 117600 downward. The
            // margin of two blocks' output, 140 or 118 frames, covers what the filter still holds
            // back, while an error of one frame in each block would add up to 2000 and fail.
            const double expected = Blocks * Block * ratio;
            EXPECT_NEAR(double(produced), expected, 2 * std::ceil(Block * ratio));
        }
}

// The measured latency is the delay that a signal really gets: an impulse comes out
// `latency` output samples after its place at the new rate.
TEST(Resampler, MeasuredLatencyIsTheDelayOfAnImpulse)
{
    for (double ratio : {48000.0 / 44100.0, 44100.0 / 48000.0})
    {
        double previous = 0.0;
        for (int quality : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << " quality " << quality);
            CResampler resampler(1, quality);
            const double latency = resampler.GetLatency(ratio);
            EXPECT_GT(latency, previous); // better quality, longer filter
            previous = latency;

            constexpr int Block = 64;
            // Block 20 puts the impulse at input frame 1280, which is output position 1393.2 at
            // the higher rate and 1176 at the lower. The 39 blocks that follow give the filter
            // time to let it out.
            constexpr int ImpulseBlock = 20;
            CChannels input(1, Block), output(1, 2 * Block);
            std::vector<float> all;
            for (int b = 0; b < 60; ++b)
            {
                std::fill(input.Buffer(0).begin(), input.Buffer(0).end(), 0.0f);
                input.Buffer(0)[0] = b == ImpulseBlock ? 1.0f : 0.0f;
                const int n = resampler.Process(input.Streams(), output.Streams(), Block, ratio);
                // Only the first n frames belong to this block; the rest of the buffer is left
                // from before. Joined end to end, they make an index into `all` an absolute output
                // position.
                all.insert(all.end(), output.Buffer(0).begin(), output.Buffer(0).begin() + n);
            }
            // The filter's response to a lone impulse is highest at its centre, so the place of
            // the largest sample is the delay. One frame of margin is needed because 1393.2 plus
            // the latency need not fall on a whole frame.
            const auto peak = std::max_element(all.begin(), all.end()) - all.begin();
            EXPECT_NEAR(double(peak), ImpulseBlock * Block * ratio + latency, 1.0);
        }
    }
}

// GetQuality returns the number given, even 5, so the fallback to medium shows only in the
// latency. A ratio of 0 gives a latency of -1, whereas a converter without channels reports 0 and
// produces no frames through either Process overload.
TEST(Resampler, QualitiesAndEmptyResampler)
{
    EXPECT_EQ(CResampler(1, 5).GetQuality(), 5);
    EXPECT_EQ(CResampler(1, 0).GetQuality(), 0);
    const double ratio = 48000.0 / 44100.0;
    // 1 and every value outside 0..2 are the medium converter; 0 and 2 are others.
    EXPECT_EQ(CResampler(1, 5).GetLatency(ratio), CResampler(1, 1).GetLatency(ratio));
    EXPECT_NE(CResampler(1, 0).GetLatency(ratio), CResampler(1, 1).GetLatency(ratio));
    EXPECT_NE(CResampler(1, 2).GetLatency(ratio), CResampler(1, 1).GetLatency(ratio));
    EXPECT_EQ(CResampler(1, 1).GetLatency(0.0), -1.0);

    CResampler none(0, 1);
    EXPECT_EQ(none.GetLatency(ratio), 0.0);
    CChannels input(1, 64), output(1, 128);
    EXPECT_EQ(none.Process(input.Streams(), output.Streams(), 64, ratio), 0);
    const float* in[1] = {input.Buffer(0).data()};
    float* out[1] = {output.Buffer(0).data()};
    EXPECT_EQ(none.Process(in, out, 64, 128, ratio), 0);
}

// Over streams it asks ceil(inputFrames x ratio) frames: once the converter runs, some blocks
// fill exactly that many.
TEST(Resampler, StreamsAskTheRoundedUpOutputLength)
{
    // 64 x 1.01 is 64.64, which rounds up to 65; the other products are whole: 96, 128 and 32.
    const struct
    {
        double ratio;
        int asked;
    } cases[] = {{1.5, 96}, {1.01, 65}, {2.0, 128}, {0.5, 32}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.ratio);
        CResampler resampler(1, 0);
        CChannels input(1, 64), output(1, 300);
        // The maximum over the blocks is what counts: while the filter fills up a block yields
        // less, and at 1.01 the long-run mean is 64.64, so not every block can give 65.
        int largest = 0;
        for (int b = 0; b < 200; ++b)
            largest = std::max(largest, resampler.Process(input.Streams(), output.Streams(), 64, test.ratio));
        EXPECT_EQ(largest, test.asked);
    }
}

// Outputs shorter than the block's output, and inputs shorter than the frames given, are
// neither written nor read past their length.
TEST(Resampler, StreamsAreNotWrittenPastTheirLength)
{
    constexpr float Guard = 12345.0f;
    CResampler resampler(2, 1);
    CChannels input(2, 64), output(2, 20);
    std::vector<float> outBuffers[2] = {std::vector<float>(40, Guard), std::vector<float>(40, Guard)};
    std::vector<float> inBuffers[2] = {std::vector<float>(16, 0.25f), std::vector<float>(16, 0.25f)};
    CAudioStream* outs = new CAudioStream[2];
    CAudioStream* ins = new CAudioStream[2];
    for (int c = 0; c < 2; ++c)
    {
        outs[c].data = outBuffers[c].data();
        outs[c].length = 10;
        ins[c].data = inBuffers[c].data();
        // 16 frames lie behind this view, yet Process is told 64; the output side asks for 64 x
        // 1.5 = 96 frames and has room for 10, so both lengths have to cut the call short.
        ins[c].length = 16;
    }
    CAudioStreams outputs(2, outs, true), inputs(2, ins, true);
    for (int b = 0; b < 50; ++b)
    {
        const int generated = resampler.Process(inputs, outputs, 64, 1.5);
        ASSERT_LE(generated, 10);
        for (int c = 0; c < 2; ++c)
            for (size_t k = 10; k < outBuffers[c].size(); ++k)
                ASSERT_EQ(outBuffers[c][k], Guard) << "channel " << c << " sample " << k;
    }
}

// Feeds two converters the same blocks, one through streams and one through raw pointers, and
// expects identical samples. The stream overload returns the frames produced; the pointer one
// returns 64 here although its output has room for only ceil(58.8) = 59, so that is the input
// count.
TEST(Resampler, PointerAndStreamProcessingAgree)
{
    const double ratio = 44100.0 / 48000.0;
    CResampler byStreams(2, 1), byPointers(2, 1);
    CChannels input(2, 64), a(2, 64), b(2, 64);
    for (int block = 0; block < 30; ++block)
    {
        for (int k = 0; k < 64; ++k)
        {
            input.Buffer(0)[size_t(k)] = float(std::sin(0.1 * (block * 64 + k)));
            input.Buffer(1)[size_t(k)] = float(std::cos(0.07 * (block * 64 + k)));
        }
        const int generated = byStreams.Process(input.Streams(), a.Streams(), 64, ratio);
        const float* in[2] = {input.Buffer(0).data(), input.Buffer(1).data()};
        float* out[2] = {b.Buffer(0).data(), b.Buffer(1).data()};
        EXPECT_EQ(byPointers.Process(in, out, 64, int(std::ceil(64 * ratio)), ratio), 64);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(std::equal(a.Buffer(c).begin(), a.Buffer(c).begin() + generated, b.Buffer(c).begin()));
    }
}

// The multichannel conversion gives what one mono libsamplerate converter per channel gives
// (within float rounding), block by block, at every quality, up and down, for block sizes
// below and above the internal chunk, including the lengths of every block.
TEST(Resampler, MultichannelConversionMatchesPerChannelConverters)
{
    const int blockSizes[] = {64, 1, 3000, 257, 1024, 2048, 100};
    for (double ratio : {48000.0 / 44100.0, 44100.0 / 48000.0, 4.0, 0.25})
        for (int quality : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << " quality " << quality);
            constexpr int Channels = 3;
            CResampler resampler(Channels, quality);
            const int type = quality == 0 ? SRC_SINC_FASTEST : quality == 2 ? SRC_SINC_BEST_QUALITY : SRC_SINC_MEDIUM_QUALITY;
            SRC_STATE* mono[Channels];
            for (auto*& converter : mono)
            {
                int error = 0;
                converter = src_new(type, 1, &error);
                ASSERT_NE(converter, nullptr);
            }
            double phase = 0.0;
            float largestError = 0.0f;
            for (int round = 0; round < 3; ++round)
                for (int block : blockSizes)
                {
                    // Both sides get the same room, as the frames produced depend on it: 1 for one
                    // frame at 0.25, 12000 for 3000 frames at 4.0.
                    const int room = int(std::ceil(block * ratio));
                    CChannels input(Channels, block), output(Channels, room), reference(Channels, room);
                    // Channel c runs at c + 1 times the base frequency and the third carries an
                    // offset of 0.1, so samples that end up in the wrong channel raise the error.
                    for (int k = 0; k < block; ++k, phase += 0.01)
                        for (int c = 0; c < Channels; ++c)
                            input.Buffer(c)[size_t(k)] = float(0.5 * std::sin(phase * (c + 1)) + (c == 2 ? 0.1 : 0.0));
                    const int generated = resampler.Process(input.Streams(), output.Streams(), block, ratio);
                    for (int c = 0; c < Channels; ++c)
                    {
                        // Zero initialisation leaves end_of_input at 0, so libsamplerate treats
                        // the block as part of a longer stream and keeps its history for the next
                        // call.
                        SRC_DATA data{};
                        data.data_in = input.Buffer(c).data();
                        data.data_out = reference.Buffer(c).data();
                        data.input_frames = block;
                        data.output_frames = room;
                        data.src_ratio = ratio;
                        ASSERT_EQ(src_process(mono[c], &data), 0);
                        ASSERT_EQ(generated, int(data.output_frames_gen)) << "block " << block << " channel " << c;
                        for (int k = 0; k < generated; ++k)
                            largestError = std::max(largestError, std::fabs(output.Buffer(c)[size_t(k)] -
                                                                            reference.Buffer(c)[size_t(k)]));
                    }
                }
            EXPECT_LT(largestError, 1e-5f);
            for (auto* converter : mono)
                src_delete(converter);
        }
}

// Inputs lying interleaved in one buffer (read where they are) and inputs of another stride
// (copied) convert bit for bit as contiguous ones do, block after block, with the ratio
// changing between blocks and blocks longer than the internal chunk.
TEST(Resampler, InterleavedAndStridedInputsMatchContiguousOnes)
{
    constexpr int Channels = 2;
    const int blockSizes[] = {256, 64, 3000, 1, 1024, 257};
    // All three see the same blocks and ratios in the same order; a call left out for one would
    // shift its filter history against the others.
    CResampler contiguous(Channels, 0), interleaved(Channels, 0), strided(Channels, 0);
    double phase = 0.0;
    int index = 0;
    for (int round = 0; round < 2; ++round)
        for (int block : blockSizes)
        {
            // The ratios cycle through 0.9994, 0.9997, 1.0, 1.0003 and 1.0006. Five ratios against
            // six block sizes mean that a size meets another ratio in the second round: 256 gets
            // 0.9994 first and 0.9997 then.
            const double ratio = 1.0 + 0.0003 * ((index++ % 5) - 2);
            const int room = int(std::ceil(block * ratio));
            CChannels input(Channels, block), a(Channels, room), b(Channels, room), c3(Channels, room);
            // The same samples interleaved by two (as the library wants them) and by three.
            std::vector<float> two(size_t(block) * 2), three(size_t(block) * 3, 9.0f);
            for (int k = 0; k < block; ++k, phase += 0.013)
                for (int c = 0; c < Channels; ++c)
                {
                    const float value = float(0.5 * std::sin(phase * (c + 1)));
                    input.Buffer(c)[size_t(k)] = value;
                    two[size_t(k) * 2 + size_t(c)] = value;
                    // The third slot of every frame keeps its 9.0, so reading with the wrong
                    // stride or offset brings in a value no channel has.
                    three[size_t(k) * 3 + size_t(c)] = value;
                }
            CAudioStream twoViews[Channels], threeViews[Channels];
            for (int c = 0; c < Channels; ++c)
            {
                twoViews[c] = CAudioStream(two.data(), block, c, 2, false);
                threeViews[c] = CAudioStream(three.data(), block, c, 3, false);
            }
            CAudioStreams twoStreams(Channels, twoViews, false), threeStreams(Channels, threeViews, false);
            const int expected = contiguous.Process(input.Streams(), a.Streams(), block, ratio);
            ASSERT_EQ(interleaved.Process(twoStreams, b.Streams(), block, ratio), expected);
            ASSERT_EQ(strided.Process(threeStreams, c3.Streams(), block, ratio), expected);
            for (int c = 0; c < Channels; ++c)
            {
                EXPECT_TRUE(std::equal(a.Buffer(c).begin(), a.Buffer(c).begin() + expected, b.Buffer(c).begin()))
                    << "interleaved, block " << block << " channel " << c;
                EXPECT_TRUE(std::equal(a.Buffer(c).begin(), a.Buffer(c).begin() + expected, c3.Buffer(c).begin()))
                    << "strided, block " << block << " channel " << c;
            }
        }
}
