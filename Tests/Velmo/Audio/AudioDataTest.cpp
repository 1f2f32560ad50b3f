/*
 * Tests audio blocks at the level of buffers and channel views: their stored form, copying and
 * sample rate conversion. Helpers build the same recognizable samples either as one buffer per
 * channel or as one interleaved buffer, and read them back through offset and stride, so results
 * can be compared whatever the layout. The serialization tests write a block, inspect or damage
 * the record, and read it again; a refused read must give null. The copy and resampling tests then
 * check who owns the samples, which layout results and that channels keep their places.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Support/PartialView.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataResampling.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Serialization/MemDataObject.h"

using Velmo::Audio::CAudioData;
using Velmo::Audio::ReadAudioData;
using Velmo::Audio::ResampleAudioData;
using Velmo::Audio::WriteAudioData;
using Velmo::Audio::DSP::CAudioStream;
using Velmo::Audio::DSP::IAudioData;
using Velmo::Audio::DSP::IAudioStream;
using Velmo::Serialization::CMemDataObject;
using Velmo::Tests::CPartialView;

namespace
{

// Sample value of channel c at frame k, distinct for every (c, k).
float Value(int c, int k) { return float(c + 1) * 1000.0f + float(k) * 0.5f; }

// Points a default view at a buffer (assigning a CAudioStream would copy an owned buffer).
void SetView(CAudioStream& view, float* data, int length, int offset, int stride, bool owned)
{
    // The fields are set one by one so that the view refers to the given buffer itself. At most
    // one view of a shared buffer may be given ownership.
    view.data = data;
    view.length = length;
    view.offset = offset;
    view.stride = stride;
    view.owned = owned;
}

// One buffer per channel.
std::unique_ptr<CAudioData> MakePlanar(int channels, int samples, double rate = 48000.0)
{
    auto block = std::make_unique<CAudioData>();
    block->sampleRate = rate;
    block->SetLayout(uint64_t(samples), channels);
    for (int c = 0; c < channels; ++c)
    {
        CAudioStream& channel = block->channels[c];
        // A block without samples still gets a buffer of one float, while the length stays 0. This
        // gives the zero-length case a real allocation to work with.
        channel.data = new float[size_t(std::max(samples, 1))];
        channel.owned = true;
        channel.length = samples;
        for (int k = 0; k < samples; ++k)
            channel.data[k] = Value(c, k);
    }
    return block;
}

// One interleaved buffer owned by channel 0.
std::unique_ptr<CAudioData> MakeInterleaved(int channels, int samples, double rate = 44100.0)
{
    auto block = std::make_unique<CAudioData>();
    block->sampleRate = rate;
    block->SetLayout(uint64_t(samples), channels);
    // Frames follow one another, with the channels side by side in each. For two channels, frame 3
    // of channel 1 sits at index 3 x 2 + 1 = 7 and holds 2001.5.
    float* buffer = new float[size_t(channels) * samples];
    for (int k = 0; k < samples; ++k)
        for (int c = 0; c < channels; ++c)
            buffer[k * channels + c] = Value(c, k);
    // Each view starts at its channel number and steps by the channel count. Channel 0 alone is
    // the owner, because a second owner would free the same buffer again.
    for (int c = 0; c < channels; ++c)
        SetView(block->channels[c], buffer, samples, c, channels, c == 0);
    return block;
}

std::vector<float> Samples(const IAudioData& data, int channel)
{
    // The cast gives access to the non-const streams, and the samples are only read through them.
    // No offset is added below, so this relies on GetSamples pointing at the channel's first
    // sample.
    auto& streams = const_cast<IAudioData&>(data).GetStreams();
    IAudioStream* stream = streams.GetAt(channel);
    // A negative length is raised to 0 before the conversion, since as a size_t it would become a
    // huge size.
    std::vector<float> values(size_t(std::max(stream->GetLength(), 0)));
    const float* samples = stream->GetSamples();
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = samples[k * stream->GetStride()];
    return values;
}

void ExpectSameAudio(const IAudioData& expected, const IAudioData& actual)
{
    // These checks are fatal because the loop indexes both blocks with one channel number. A
    // failure leaves this helper but does not stop the test that called it.
    ASSERT_EQ(expected.GetSampleRate(), actual.GetSampleRate());
    ASSERT_EQ(expected.GetSamplesCount(), actual.GetSamplesCount());
    ASSERT_EQ(expected.GetStreams().GetCount(), actual.GetStreams().GetCount());
    for (int c = 0; c < expected.GetStreams().GetCount(); ++c)
    {
        // The silent mark is compared apart from the samples, because a channel of zeros without
        // the mark would otherwise look the same.
        EXPECT_EQ(expected.GetStreams().GetAt(c)->IsSilent(), actual.GetStreams().GetAt(c)->IsSilent()) << c;
        EXPECT_EQ(Samples(expected, c), Samples(actual, c)) << c;
    }
}

// One block shape with the record entries that must and must not appear. The lists name the
// telling entries, not the whole record, and the block is built by a function when its case runs.
struct LayoutCase
{
    const char* name;
    std::function<std::unique_ptr<CAudioData>()> make;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

} // namespace

TEST(AudioData, SerializedLayoutsAndRoundTrips)
{
    // The cases show how the layout decides the entries. Contiguous mono and interleaved blocks
    // share a single "samples" entry, separate buffers get one entry per channel, and silence is
    // stored as marks in place of samples.
    const LayoutCase cases[] = {
        {"no channels", [] { return MakePlanar(0, 10); },
         {"channelsCount", "samplesCount", "sampleRate", "interleaved"},
         {"silent", "samples", "audioChannel0Increment"}},
        {"stereo without samples", [] { return MakePlanar(2, 0); },
         {"audioChannel0Silent", "audioChannel0Increment", "audioChannel0Samples", "audioChannel1Samples"},
         {"silent", "samples", "audioChannel0Offset"}},
        {"mono contiguous", [] { return MakePlanar(1, 100); },
         {"silent", "samples", "audioChannel0Offset", "audioChannel0Increment"},
         {"interleavedDataLength", "audioChannel0Samples"}},
        {"stereo interleaved", [] { return MakeInterleaved(2, 100); },
         {"samples", "audioChannel1Offset", "audioChannel1Increment"},
         {"audioChannel0Samples", "audioChannel1Samples"}},
        {"stereo planar, one silent",
         [] {
             // With one channel silent, its mark replaces its samples, while the other channel is
             // still written in full.
             auto block = MakePlanar(2, 100);
             block->channels[1].SetSilent(true);
             return block;
         },
         {"audioChannel0Samples", "audioChannel1Silent"},
         {"samples", "silent", "audioChannel1Samples", "audioChannel0Offset"}},
        {"silent interleaved",
         [] {
             // When the whole interleaved block is silent, the samples are left out and the buffer
             // length is stored, so that the reader can rebuild a buffer of the same size.
             auto block = MakeInterleaved(3, 50);
             for (int c = 0; c < 3; ++c)
                 block->channels[c].SetSilent(true);
             return block;
         },
         {"silent", "interleavedDataLength", "audioChannel2Offset"},
         {"samples", "audioChannel0Samples"}},
        {"strided planar channel",
         [] {
             auto block = MakePlanar(2, 8);
             block->SetLayout(8, 2);
             for (int c = 0; c < 2; ++c)
             {
                 // Two channels in separate buffers, each a stride-2 view (every other float).
                 float* buffer = new float[16];
                 // The whole buffer is filled, but the view has length 8 and stride 2 and so
                 // covers indices 0, 2, up to 14. A writer that ignored the stride would store the
                 // odd positions too.
                 for (int k = 0; k < 16; ++k)
                     buffer[k] = Value(c, k);
                 SetView(block->channels[c], buffer, 8, 0, 2, true);
             }
             return block;
         },
         {"audioChannel0Samples", "audioChannel1Samples"},
         {"samples"}},
    };
    for (const LayoutCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::unique_ptr<CAudioData> block = test.make();
        CMemDataObject stream;
        ASSERT_TRUE(WriteAudioData(stream, block.get()));
        for (const char* key : test.present)
            EXPECT_TRUE(stream.HasValue(key)) << key;
        for (const char* key : test.absent)
            EXPECT_FALSE(stream.HasValue(key)) << key;

        // No defaults are passed, so everything needed to rebuild the block has to come from the
        // record.
        const std::unique_ptr<CAudioData> back = ReadAudioData(stream, nullptr);
        ASSERT_NE(back, nullptr);
        // Without samples just the two counts are compared. The rest of the loop body is skipped,
        // including the second write.
        if (block->samplesCount == 0)
        {
            EXPECT_EQ(back->GetSamplesCount(), 0);
            EXPECT_EQ(back->GetStreams().GetCount(), block->GetStreams().GetCount());
            continue;
        }
        ExpectSameAudio(*block, *back);

        // Its own form writes back identically.
        CMemDataObject again;
        // Writing the result again shows that reading kept the layout: a block read back in
        // another form could produce a different number of entries.
        ASSERT_TRUE(WriteAudioData(again, back.get()));
        EXPECT_EQ(again.GetCount(), stream.GetCount());
    }
}

TEST(AudioData, ExactKeysOfAnEmptyBlockAndValuesOfAMonoBlock)
{
    CMemDataObject empty;
    ASSERT_TRUE(WriteAudioData(empty, MakePlanar(0, 0).get()));
    // The four entries are the channel count, the samples count, the rate and the interleaved
    // flag, which are written even for a block with nothing in it.
    EXPECT_EQ(empty.GetCount(), 4u);
    // Starts as true, the opposite of the expected value, so a read that stored nothing would be
    // noticed.
    bool interleaved = true;
    ASSERT_TRUE(empty.ReadBool("interleaved", &interleaved));
    EXPECT_FALSE(interleaved);

    CMemDataObject mono;
    ASSERT_TRUE(WriteAudioData(mono, MakePlanar(1, 3, 22050.0).get()));
    // The offset starts at -1 and the increment at 0 because the expected values are 0 and 1.
    // Variables left untouched by a read would therefore fail the checks.
    int32_t channels = 0, offset = -1, increment = 0;
    int64_t samples = 0;
    double rate = 0;
    ASSERT_TRUE(mono.ReadInt("channelsCount", &channels));
    ASSERT_TRUE(mono.ReadInt64("samplesCount", &samples));
    ASSERT_TRUE(mono.ReadDouble("sampleRate", &rate));
    ASSERT_TRUE(mono.ReadInt("audioChannel0Offset", &offset));
    ASSERT_TRUE(mono.ReadInt("audioChannel0Increment", &increment));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(rate, 22050.0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(increment, 1);
    float values[3] = {};
    // The size works in both directions: it passes in the capacity of the array and comes back as
    // the number of bytes copied, here three floats or 12 bytes.
    uint64_t size = sizeof(values);
    ASSERT_TRUE(mono.CopyBinary("samples", values, &size));
    EXPECT_EQ(size, sizeof(values));
    EXPECT_THAT(values, testing::ElementsAre(Value(0, 0), Value(0, 1), Value(0, 2)));
}

// The serializable face: nothing to write without a block; a refused read leaves no block.
TEST(AudioData, SerializerWritesItsBlockAndReadsANewOne)
{
    CMemDataObject stream;
    EXPECT_FALSE(Velmo::Audio::CAudioDataSerializer().Serialize(stream));
    // The serializer gets a plain pointer while the unique_ptr keeps the block, so writing takes
    // no ownership.
    const auto block = MakePlanar(2, 4, 44100.0);
    ASSERT_TRUE(Velmo::Audio::CAudioDataSerializer(block.get()).Serialize(stream));

    // The same reader is used for a good read and then a refused one, so the second read starts
    // with a block already held.
    Velmo::Audio::CAudioDataSerializer reader;
    ASSERT_TRUE(reader.DeSerialize(stream));
    ASSERT_NE(reader.Get(), nullptr);
    EXPECT_EQ(reader.Get()->GetSamplesCount(), 4);
    EXPECT_EQ(reader.Get()->GetSampleRate(), 44100.0);
    // Without its channel count the record is refused. The block from the earlier read must be
    // gone as well, so a caller cannot take old data for new.
    stream.Remove("channelsCount");
    EXPECT_FALSE(reader.DeSerialize(stream));
    EXPECT_EQ(reader.Get(), nullptr);
    EXPECT_EQ(reader.Release(), nullptr);
}

TEST(AudioData, SilentChannelsReadBackAsZerosWithTheirMark)
{
    auto block = MakeInterleaved(2, 20);
    // Both channels have to be silent for the whole buffer to be left out of the record.
    block->channels[0].SetSilent(true);
    block->channels[1].SetSilent(true);
    CMemDataObject stream;
    ASSERT_TRUE(WriteAudioData(stream, block.get()));
    int64_t length = 0;
    ASSERT_TRUE(stream.ReadInt64("interleavedDataLength", &length));
    // The length counts floats over all channels: 2 channels x 20 frames = 40.
    EXPECT_EQ(length, 40);

    // Even a corrupt record that marks a channel silent over non-zero samples reads as zeros.
    auto loud = MakeInterleaved(2, 20);
    CMemDataObject marked;
    ASSERT_TRUE(WriteAudioData(marked, loud.get()));
    // The samples of channel 1 stay in the record, so the mark and the stored data now contradict
    // each other. The mark wins.
    ASSERT_TRUE(marked.WriteBool("audioChannel1Silent", true));
    const auto back = ReadAudioData(marked, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->channels[1].IsSilent());
    // Both channels share one buffer, so the zeros must follow the stride of channel 1. Clearing a
    // contiguous range would damage channel 0, which is compared next.
    EXPECT_EQ(Samples(*back, 1), std::vector<float>(20, 0.0f));
    EXPECT_EQ(Samples(*back, 0), Samples(*loud, 0));
}

// Corrupt or hostile records: each must give null, without reading or writing outside a
// buffer (the sanitizer builds check the latter).
TEST(AudioData, CorruptRecordsAreRefused)
{
    using Edit = std::function<void(CMemDataObject&)>;
    // The flag chooses the valid record to start from, interleaved or planar, and the edit then
    // spoils it.
    struct Case
    {
        const char* name;
        bool interleaved;
        Edit edit;
    };
    // Three floats are fewer than the 8 a planar channel needs and the 16 an interleaved buffer
    // needs in the cases below.
    const float few[3] = {1, 2, 3};
    // The interleaved records hold 2 x 8 = 16 floats, and offset + 7 x increment must stay below
    // 16. Offset 2 with increment 2 ends at 16, one past the end, and increment 3 from offset 0
    // ends at 21. Offsets and increments are therefore checked together, not just one at a time.
    const Case cases[] = {
        {"no channel count", false, [](CMemDataObject& s) { s.Remove("channelsCount"); }},
        {"no samples count", true, [](CMemDataObject& s) { s.Remove("samplesCount"); }},
        {"no sample rate", true, [](CMemDataObject& s) { s.Remove("sampleRate"); }},
        {"samples count of another type", true, [](CMemDataObject& s) { s.WriteString("samplesCount", "8"); }},
        {"negative channel count", false, [](CMemDataObject& s) { s.WriteInt("channelsCount", -1); }},
        {"huge channel count", false, [](CMemDataObject& s) { s.WriteInt("channelsCount", 1 << 30); }},
        {"negative samples count", false, [](CMemDataObject& s) { s.WriteInt64("samplesCount", -5); }},
        {"samples count beyond a stream", false,
         [](CMemDataObject& s) { s.WriteInt64("samplesCount", int64_t(1) << 40); }},
        {"NaN sample rate", false,
         [](CMemDataObject& s) { s.WriteDouble("sampleRate", std::numeric_limits<double>::quiet_NaN()); }},
        {"negative sample rate", false, [](CMemDataObject& s) { s.WriteDouble("sampleRate", -44100.0); }},
        {"no interleaved flag", false, [](CMemDataObject& s) { s.Remove("interleaved"); }},
        {"no channel increment", false, [](CMemDataObject& s) { s.Remove("audioChannel1Increment"); }},
        {"planar: no channel samples", false, [](CMemDataObject& s) { s.Remove("audioChannel1Samples"); }},
        {"planar: samples count above the samples present", false,
         [](CMemDataObject& s) { s.WriteInt64("samplesCount", 9); }},
        {"planar: channel samples too long", false,
         [](CMemDataObject& s) {
             // Nine floats where the counts call for eight. Too much data is refused like too
             // little, so the stored size has to match the channel exactly.
             std::vector<float> many(9, 1.0f);
             s.WriteBinary("audioChannel0Samples", many.data(), many.size() * sizeof(float));
         }},
        {"planar: channel samples too short", false,
         [&](CMemDataObject& s) { s.WriteBinary("audioChannel0Samples", few, sizeof(few)); }},
        {"planar: zero increment", false, [](CMemDataObject& s) { s.WriteInt("audioChannel0Increment", 0); }},
        {"planar: negative increment", false, [](CMemDataObject& s) { s.WriteInt("audioChannel0Increment", -1); }},
        {"planar: increment beyond the size limit", false,
         [](CMemDataObject& s) { s.WriteInt("audioChannel0Increment", 1 << 30); }},
        {"interleaved: no samples", true, [](CMemDataObject& s) { s.Remove("samples"); }},
        {"interleaved: no channel offset", true, [](CMemDataObject& s) { s.Remove("audioChannel1Offset"); }},
        {"interleaved: samples count above the samples present", true,
         [](CMemDataObject& s) { s.WriteInt64("samplesCount", 9); }},
        {"interleaved: samples shorter than the channels", true,
         [&](CMemDataObject& s) { s.WriteBinary("samples", few, sizeof(few)); }},
        {"interleaved: offset past the buffer", true, [](CMemDataObject& s) { s.WriteInt("audioChannel1Offset", 16); }},
        {"interleaved: offset near the end", true, [](CMemDataObject& s) { s.WriteInt("audioChannel1Offset", 2); }},
        {"interleaved: negative offset", true, [](CMemDataObject& s) { s.WriteInt("audioChannel0Offset", -1); }},
        {"interleaved: increment past the buffer", true,
         [](CMemDataObject& s) { s.WriteInt("audioChannel0Increment", 3); }},
        {"interleaved: huge increment", true,
         [](CMemDataObject& s) { s.WriteInt("audioChannel0Increment", 0x7FFFFFFF); }},
        {"interleaved: negative increment", true, [](CMemDataObject& s) { s.WriteInt("audioChannel1Increment", -2); }},
        {"interleaved: zero increment", true, [](CMemDataObject& s) { s.WriteInt("audioChannel0Increment", 0); }},
        {"silent: no length", true,
         [](CMemDataObject& s) {
             // For a silent block the stored length takes the place of the samples, so without it
             // the size of the buffer is unknown.
             s.WriteBool("silent", true);
             s.Remove("interleavedDataLength");
         }},
        {"silent: length too short", true,
         [](CMemDataObject& s) {
             s.WriteBool("silent", true);
             // One float less than the 16 that the two channels cover, so the last sample of
             // channel 1 would lie outside.
             s.WriteInt64("interleavedDataLength", 15);
         }},
        {"silent: negative length", true,
         [](CMemDataObject& s) {
             s.WriteBool("silent", true);
             s.WriteInt64("interleavedDataLength", -16);
         }},
        {"silent: length beyond the size limit", true,
         [](CMemDataObject& s) {
             // A silent record needs no sample data to back its length, so the size limit has to
             // stop this request before a buffer is allocated.
             s.WriteBool("silent", true);
             s.WriteInt64("interleavedDataLength", int64_t(1) << 40);
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CMemDataObject stream;
        // The temporary block lives until the end of the full expression, so the raw pointer stays
        // valid during the write.
        ASSERT_TRUE(WriteAudioData(stream, (test.interleaved ? MakeInterleaved(2, 8) : MakePlanar(2, 8)).get()));
        // The record must be readable before the edit. Otherwise the null expected afterwards
        // could have another cause.
        ASSERT_NE(ReadAudioData(stream, nullptr), nullptr);
        test.edit(stream);
        EXPECT_EQ(ReadAudioData(stream, nullptr), nullptr);
    }
}

TEST(AudioData, InterleavedSamplesShorterThanOneFloatAreReadPerChannel)
{
    auto block = MakePlanar(2, 4);
    CMemDataObject stream;
    ASSERT_TRUE(WriteAudioData(stream, block.get()));
    // Three bytes cannot hold a single float. The per-channel entries of the planar block are
    // still in the record, and the reader has to fall back to them although the flag says
    // interleaved.
    const char odd[3] = {1, 2, 3};
    ASSERT_TRUE(stream.WriteBool("interleaved", true));
    ASSERT_TRUE(stream.WriteBinary("samples", odd, sizeof(odd)));
    const auto back = ReadAudioData(stream, nullptr);
    ASSERT_NE(back, nullptr);
    ExpectSameAudio(*block, *back);
}

TEST(AudioData, PartialReadTakesMissingValuesFromTheDefaults)
{
    // The defaults supply the layout, the counts and the samples, while the record below carries a
    // rate alone.
    const auto defaults = MakeInterleaved(2, 16);
    CMemDataObject only;
    ASSERT_TRUE(only.WriteDouble("sampleRate", 96000.0));
    // The rate in the record replaces the default and nothing is resampled: the 16 frames keep
    // their values and are labeled 96000.
    const auto back = ReadAudioData(CPartialView(only), defaults.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetSampleRate(), 96000.0);
    EXPECT_EQ(back->GetSamplesCount(), 16);
    EXPECT_EQ(Samples(*back, 0), Samples(*defaults, 0));
    EXPECT_EQ(Samples(*back, 1), Samples(*defaults, 1));

    // Without defaults, or from a complete stream, the same values are not enough.
    EXPECT_EQ(ReadAudioData(CPartialView(only), nullptr), nullptr);
    // The same record without the partial view claims to be complete, so the defaults must not
    // fill its gaps.
    EXPECT_EQ(ReadAudioData(only, defaults.get()), nullptr);

    // More samples than the defaults' interleaved buffer holds: refused, not read past it.
    CMemDataObject longer;
    // 1000 frames of 2 channels would need 2000 floats, while the defaults' buffer holds 2 x 16 =
    // 32.
    ASSERT_TRUE(longer.WriteInt64("samplesCount", 1000));
    EXPECT_EQ(ReadAudioData(CPartialView(longer), defaults.get()), nullptr);

    // Planar defaults shorter than the new count: their samples are copied, the rest is zeros.
    const auto planar = MakePlanar(1, 4);
    // The record gives the new count and the layout, and the single channel comes from the
    // defaults. Of the 6 frames, 4 are copied and the last 2 are zero.
    CMemDataObject planarValues;
    ASSERT_TRUE(planarValues.WriteInt64("samplesCount", 6));
    ASSERT_TRUE(planarValues.WriteBool("interleaved", false));
    const auto grown = ReadAudioData(CPartialView(planarValues), planar.get());
    ASSERT_NE(grown, nullptr);
    EXPECT_THAT(Samples(*grown, 0), testing::ElementsAre(Value(0, 0), Value(0, 1), Value(0, 2), Value(0, 3), 0, 0));
}

TEST(AudioData, CopiesOwnTheirSamples)
{
    for (bool interleaved : {false, true})
    {
        SCOPED_TRACE(interleaved ? "interleaved" : "planar");
        auto source = interleaved ? MakeInterleaved(3, 32) : MakePlanar(3, 32);
        // Taken as a separate vector, since the source is destroyed before the comparison.
        const std::vector<float> expected = Samples(*source, 2);
        auto copy = std::make_unique<CAudioData>(*source);
        // The source is still alive here, so shared memory would be found directly and not just
        // through a later read of freed samples.
        for (int c = 0; c < 3; ++c)
            EXPECT_FALSE(Velmo::Audio::DSP::StreamsOverlap(source->channels[c], copy->channels[c]));
        // The copy constructor keeps the layout: an interleaved source gives one interleaved
        // buffer again, and a planar source gives none.
        EXPECT_EQ(Velmo::Audio::DSP::GetInterleavedBuffer(copy->GetStreams()) != nullptr, interleaved);
        source.reset();
        EXPECT_EQ(Samples(*copy, 2), expected);

        // Copying again, after the first source is gone, still works.
        CAudioData second(*copy);
        EXPECT_EQ(Samples(second, 2), expected);
    }
}

TEST(AudioData, CopyFromAnyBlockIsContiguous)
{
    const auto source = MakeInterleaved(2, 10);
    source->channels[1].SetSilent(true);
    // The cast selects the constructor that takes an IAudioData instead of the copy constructor.
    // That path gives every channel its own contiguous buffer, even though this source is
    // interleaved.
    const CAudioData copy(static_cast<const IAudioData&>(*source));
    ASSERT_EQ(copy.GetStreams().GetCount(), 2);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(copy.channels[c].stride, 1);
        EXPECT_EQ(copy.channels[c].length, 10);
        EXPECT_TRUE(copy.channels[c].owned);
        EXPECT_EQ(Samples(copy, c), Samples(*source, c));
    }
    // The mark travels with the copy, so the channel does not come out as ordinary audio.
    EXPECT_TRUE(copy.channels[1].IsSilent());
}

TEST(AudioDataResampling, LengthsAndRefusals)
{
    // One second of mono audio, so the expected number of frames equals the target rate.
    const auto block = MakePlanar(1, 48000, 48000.0);
    // 48000 x 44100 / 48000 + 0.5 frames; the best converter generates all of them (the
    // others stop one frame short, by the library's rounding).
    const auto down = ResampleAudioData(*block, 44100.0, 2);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->GetSamplesCount(), 44100);
    EXPECT_EQ(down->GetSampleRate(), 44100.0);
    // The conversion returns a new block, and the source keeps its length and samples: frame 100
    // still holds 1050.
    EXPECT_EQ(block->GetSamplesCount(), 48000);
    EXPECT_EQ(block->channels[0].data[100], Value(0, 100));

    // The refusals cover a target rate of zero, a source rate of zero, a block without channels
    // and a target that is not a number. Each gives null, so callers have to check the result.
    EXPECT_EQ(ResampleAudioData(*block, 0.0, 1), nullptr);
    EXPECT_EQ(ResampleAudioData(*MakePlanar(1, 100, 0.0), 44100.0, 1), nullptr);
    EXPECT_EQ(ResampleAudioData(*MakePlanar(0, 100), 44100.0, 1), nullptr);
    EXPECT_EQ(ResampleAudioData(*block, std::numeric_limits<double>::quiet_NaN(), 1), nullptr);
    // Beyond the converter's ratio range.
    EXPECT_EQ(ResampleAudioData(*block, 48000.0 * 1000, 1), nullptr);
}

namespace
{

std::unique_ptr<CAudioData> MakeSines(int channels, int samples, double rate, bool interleaved)
{
    // The helpers provide the layout and ownership, and their sample values are then overwritten
    // with smooth waves, which suit a comparison of conversions better than steep ramps.
    auto block = interleaved ? MakeInterleaved(channels, samples, rate) : MakePlanar(channels, samples, rate);
    for (int c = 0; c < channels; ++c)
    {
        CAudioStream& channel = block->channels[c];
        // Writing through offset and stride lets one loop serve both layouts. The frequency grows
        // with the channel number, so exchanged channels would be noticed.
        for (int k = 0; k < samples; ++k)
            channel.data[channel.offset + k * channel.stride] = float(0.5 * std::sin(0.01 * (c + 1) * k));
    }
    return block;
}

} // namespace

TEST(AudioDataResampling, InterleavedAndPerChannelConversionsAgree)
{
    // Both blocks carry the same waves, so the layout is the one difference between the two
    // conversions: 4410 x 48000 / 44100 = 4800 frames for each.
    const auto planar = MakeSines(2, 4410, 44100.0, false);
    const auto interleaved = MakeSines(2, 4410, 44100.0, true);
    for (int quality : {0, 1, 2})
    {
        SCOPED_TRACE(quality);
        const auto a = ResampleAudioData(*planar, 48000.0, quality);
        const auto b = ResampleAudioData(*interleaved, 48000.0, quality);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetSamplesCount(), 4800);
        EXPECT_EQ(b->GetSamplesCount(), 4800);
        // The interleaved source gives an interleaved result: channel 1 starts at index 1 and
        // steps by 2.
        EXPECT_EQ(b->channels[1].offset, 1);
        EXPECT_EQ(b->channels[1].stride, 2);
        for (int c = 0; c < 2; ++c)
        {
            // The samples are compared with a small tolerance, because the two routes need not
            // round in the same way.
            const std::vector<float> x = Samples(*a, c), y = Samples(*b, c);
            for (size_t k = 0; k < x.size(); ++k)
                ASSERT_NEAR(x[k], y[k], 1e-5) << "channel " << c << " frame " << k;
        }
    }
    // Any quality outside 0..2 is the medium converter.
    const auto medium = ResampleAudioData(*planar, 48000.0, 1);
    const auto seven = ResampleAudioData(*planar, 48000.0, 7);
    EXPECT_EQ(Samples(*medium, 0), Samples(*seven, 0));
    // Shows that quality 0 gives other samples than the medium converter, so the equality above is
    // not true of just any two qualities.
    EXPECT_NE(Samples(*medium, 0), Samples(*ResampleAudioData(*planar, 48000.0, 0), 0));
}

TEST(AudioDataResampling, ChannelsStayInPlaceForAnyLayout)
{
    // Interleaved with the channels in reverse order of their offsets, and a strided view.
    auto swapped = MakeSines(2, 2000, 48000.0, true);
    // The buffer stays as it is, but channel 0 now reads the second float of each frame and
    // channel 1 the first. A conversion that took the channel number for the offset would exchange
    // the two waves.
    std::swap(swapped->channels[0].offset, swapped->channels[1].offset);
    // A contiguous copy in channel order serves as the reference, since it has no offsets left to
    // confuse.
    const auto reference = std::make_unique<CAudioData>(static_cast<const IAudioData&>(*swapped));
    const auto expected = ResampleAudioData(*reference, 44100.0, 0);
    const auto actual = ResampleAudioData(*swapped, 44100.0, 0);
    ASSERT_NE(actual, nullptr);
    // Exact equality is expected here, unlike the tolerance used for interleaved blocks in the
    // previous test.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(Samples(*expected, c), Samples(*actual, c)) << c;
}
