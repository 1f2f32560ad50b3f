/*
 * Checks that audio property values load, convert, save, clone, compare and serialize as the data
 * model expects. The fixture writes a short WAV file to a temporary folder, and the file tests
 * read it through the loaders, directly or from a names registry. The remaining tests build blocks
 * in memory and pass them through records, either written by the value itself or wrapped with a
 * type name so that the reader can create the right class. Many checks compare block pointers
 * rather than contents, because they ask whether a block is shared, converted or left alone. A
 * block handed to a property value as a raw pointer is not deleted by the tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Support/PartialView.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataCurve.h"
#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/AudioFilePropertyLoaders.h"
#include "Velmo/Audio/DSPAudioDataPropertyValue.h"
#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/Math/FunctionMTRefCountProxy.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

using Velmo::Audio::AudioDataEquals;
using Velmo::Audio::AudioDataInterfaceId;
using Velmo::Audio::CAudioData;
using Velmo::Audio::CAudioDataPropertyValue;
using Velmo::Audio::CAudioFilePropertyLoader;
using Velmo::Audio::CAudioFilePropertyLoaderNoResample;
using Velmo::Audio::CAudioFilePropertySaver;
using Velmo::Audio::CDSPAudioDataPropertyValue;
using Velmo::Audio::DSP::IAudioData;
using Velmo::Audio::DSP::ISampleRate;
using Velmo::DataModel::Objects::CEmptyDynamicPropertyValue;
using Velmo::DataModel::Objects::CNamedObjectsFactoryAggregate;
using Velmo::DataModel::Objects::IDynamicPropertyValue;
using Velmo::DataModel::Objects::IDynamicPropertyValueLoader;
using Velmo::DataModel::Objects::IDynamicPropertyValueSaver;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::CTypeSerializer;
using Velmo::Serialization::TRuntimeDeSerializer;

namespace
{

// A planar block whose samples depend on `seed`.
CAudioData* MakeBlock(double rate, int samples, int channels, float seed = 0.0f)
{
    // The caller receives a raw pointer and must wrap it or hand it to an owner. The ramp restarts
    // after 500 frames and drops by 0.25 per channel: with seed 0, frame 501 of channel 1 holds
    // 0.001 - 0.25 = -0.249.
    auto* block = new CAudioData();
    block->sampleRate = rate;
    block->SetLayout(uint64_t(samples), channels);
    for (int c = 0; c < channels; ++c)
    {
        Velmo::Audio::DSP::CAudioStream& channel = block->channels[c];
        // Each channel gets a separate buffer and is marked as its owner, so no buffer is shared
        // between channels.
        channel.data = new float[size_t(samples)];
        channel.owned = true;
        channel.length = samples;
        for (int k = 0; k < samples; ++k)
            channel.data[k] = seed + 0.001f * float(k % 500) - 0.25f * float(c);
    }
    return block;
}

const IAudioData* ExposedData(const IDynamicPropertyValue& value)
{
    // GetInterface hands back an untyped pointer, so the cast must name the type that belongs to
    // the requested id. A null answer passes through, and tests use it to recognize a value
    // without data.
    return static_cast<const IAudioData*>(value.GetInterface(AudioDataInterfaceId));
}

std::unique_ptr<IDynamicPropertyValue> ReadTyped(const CMemDataObject& typed, bool* ok)
{
    // The pointer starts as null so that a refused read can be told from a created value. The
    // reader stores its result through the address, and the unique_ptr at the end takes over
    // whatever was stored.
    IDynamicPropertyValue* read = nullptr;
    TRuntimeDeSerializer<IDynamicPropertyValue> reader(&read);
    *ok = reader.DeSerialize(typed);
    return std::unique_ptr<IDynamicPropertyValue>(read);
}

class AudioDataPropertyValueFileTest : public ::testing::Test
{
protected:
    // Writes 4410 frames at 44100 Hz, a tenth of a second in stereo. The fatal assertion matters
    // here: when it fails in SetUp, the test body does not run against a missing file.
    void SetUp() override
    {
        const std::unique_ptr<CAudioData> block(MakeBlock(44100.0, 4410, 2));
        path = folder / "tone.wav";
        ASSERT_TRUE(Velmo::Audio::SaveAudioDataToWav(path.c_str(), *block));
    }

    // The files of a test live under this folder, so it has to exist for as long as paths built
    // from it are used.
    Velmo::Tests::CTemporaryFolder folder;
    std::string path;
};

TEST_F(AudioDataPropertyValueFileTest, FollowsTheProcessingRateAndSavesTheLoadedData)
{
    // Uses the loader that switches automatic resampling on. Until a rate is set, the value
    // exposes the data at the file's own 44100 Hz.
    CAudioFilePropertyLoader loader;
    std::unique_ptr<IDynamicPropertyValue> value(loader.Load(path.c_str()));
    ASSERT_NE(value, nullptr);
    auto& audio = dynamic_cast<CAudioDataPropertyValue&>(*value);
    EXPECT_TRUE(audio.GetAutoResample());
    EXPECT_EQ(ExposedData(*value)->GetSampleRate(), 44100.0);

    auto* rate = static_cast<ISampleRate*>(value->GetInterface(ISampleRate::InterfaceId));
    ASSERT_NE(rate, nullptr);
    // Setting a rate is what makes the value expose a converted block: 4410 x 48000 / 44100 = 4800
    // frames. The check below allows two frames of difference for rounding in the converter.
    rate->SetSampleRate(48000.0);
    EXPECT_EQ(rate->GetSampleRate(), 48000.0);
    const IAudioData* converted = ExposedData(*value);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetSampleRate(), 48000.0);
    EXPECT_NEAR(double(converted->GetSamplesCount()), 4800.0, 2.0);
    // The conversion goes to a block of its own, so the loaded data stays available for saving and
    // for later rate changes.
    EXPECT_NE(converted, audio.GetLoadedData());

    // The same rate again keeps the converted block.
    rate->SetSampleRate(48000.0);
    // The pointer is compared, not the samples: an equal but newly converted block would fail
    // here.
    EXPECT_EQ(ExposedData(*value), converted);

    // Serialized while the exposed rate is 48000, so a record that took the exposed block would
    // show the wrong rate.
    CMemDataObject record;
    ASSERT_TRUE(value->Serialize(record));
    double savedRate = 0.0;
    ASSERT_TRUE(record.ReadDouble("sampleRate", &savedRate));
    EXPECT_EQ(savedRate, 44100.0) << "the loaded data is saved, never the converted data";

    // Clones share the blocks and outlive the original.
    std::unique_ptr<IDynamicPropertyValue> clone(value->Clone());
    EXPECT_EQ(ExposedData(*clone), converted);
    // The original goes away first, so the read that follows works on a block that the clone alone
    // must keep alive.
    value.reset();
    EXPECT_EQ(ExposedData(*clone)->GetSampleRate(), 48000.0);

    auto* cloneRate = static_cast<ISampleRate*>(clone->GetInterface(ISampleRate::InterfaceId));
    ASSERT_NE(cloneRate, nullptr);
    // Going back to the rate of the file needs no conversion, so the clone exposes the loaded
    // block itself. Equal pointers also show that no second conversion from 48000 took place.
    cloneRate->SetSampleRate(44100.0);
    EXPECT_EQ(ExposedData(*clone), dynamic_cast<CAudioDataPropertyValue&>(*clone).GetLoadedData());
}

TEST_F(AudioDataPropertyValueFileTest, WithoutAutoResampleNoSampleRateIsOffered)
{
    CAudioFilePropertyLoaderNoResample loader;
    std::unique_ptr<IDynamicPropertyValue> value(loader.Load(path.c_str()));
    ASSERT_NE(value, nullptr);
    // Code that asks for the rate interface gets null here and so has no way to set a processing
    // rate through it. The audio data itself is still offered.
    EXPECT_EQ(value->GetInterface(ISampleRate::InterfaceId), nullptr);
    EXPECT_NE(ExposedData(*value), nullptr);
    // The class id answers with the value itself, while the id of the general property interface
    // is not answered, although the object implements that interface.
    EXPECT_EQ(value->GetInterface(CAudioDataPropertyValue::ClassId), value.get());
    EXPECT_EQ(value->GetInterface(IDynamicPropertyValue::InterfaceId), nullptr);

    // Without autoResample the target rate follows newly set data.
    auto& audio = dynamic_cast<CAudioDataPropertyValue&>(*value);
    // The value takes over the new block. Its rate of 22050 differs from the file's 44100, so a
    // target rate left over from the old data would show up in the next check.
    audio.SetAudioData(MakeBlock(22050.0, 100, 1));
    EXPECT_EQ(audio.GetSampleRate(), 22050.0);
    EXPECT_EQ(ExposedData(*value), audio.GetLoadedData());
}

TEST_F(AudioDataPropertyValueFileTest, ValuesCompareByTheirData)
{
    // Two separate loads give two separate blocks, so equality here has to come from the contents.
    CAudioFilePropertyLoader loader;
    std::unique_ptr<IDynamicPropertyValue> first(loader.Load(path.c_str()));
    std::unique_ptr<IDynamicPropertyValue> second(loader.Load(path.c_str()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->IsEqual(*second));

    // An empty value differs from a filled one in both directions, which also covers comparison
    // with a null block on either side. Two empty values are equal.
    const CAudioDataPropertyValue empty;
    EXPECT_FALSE(first->IsEqual(empty));
    EXPECT_FALSE(empty.IsEqual(*first));
    EXPECT_TRUE(empty.IsEqual(CAudioDataPropertyValue()));
    EXPECT_FALSE(empty.IsEqual(CEmptyDynamicPropertyValue())) << "another class";

    // Rate, length and channel count match the file, so the seed of 0.5 leaves the samples as the
    // one difference.
    const CAudioDataPropertyValue other(MakeBlock(44100.0, 4410, 2, 0.5f));
    EXPECT_FALSE(first->IsEqual(other));
}

TEST_F(AudioDataPropertyValueFileTest, SaverWritesTheExposedData)
{
    CAudioFilePropertyLoader loader;
    std::unique_ptr<IDynamicPropertyValue> value(loader.Load(path.c_str()));
    ASSERT_NE(value, nullptr);
    // The comparison starts from data that has already been read from a file, so rounding in the
    // first save is part of both sides. What is checked is that another save and load changes
    // nothing more.
    const std::string copy = folder / "copy.wav";
    CAudioFilePropertySaver saver;
    ASSERT_TRUE(saver.Save(*value, copy.c_str()));
    std::unique_ptr<IDynamicPropertyValue> reloaded(loader.Load(copy.c_str()));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->IsEqual(*value));

    // Neither a value of another class nor an audio value without a block gives the saver anything
    // to write, and both are reported as failure.
    EXPECT_FALSE(saver.Save(CEmptyDynamicPropertyValue(), (folder / "none.wav").c_str()));
    EXPECT_FALSE(saver.Save(CAudioDataPropertyValue(), (folder / "none.wav").c_str()));
}

TEST_F(AudioDataPropertyValueFileTest, RegisteredLoadersAnswerTheirNamesOnly)
{
    // The order counts as well as the names, because the listing below is compared as a whole
    // vector.
    const char* const names[] = {"wav_file_loader", "flac_file_loader", "mp3_file_loader", "aiff_file_loader",
                                 "aif_file_loader"};
    for (const bool resample : {true, false})
    {
        // A new registry for each pass keeps the names of one registration out of the listing of
        // the other.
        CNamedObjectsFactoryAggregate registry;
        Velmo::Audio::RegisterAudioFileLoaders(registry, resample);

        std::vector<std::string> listed;
        std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> iterator(
            registry.CreateNamesIterator());
        // Begin has to come before the first IsAtEnd. The names are copied into strings, so the
        // comparison does not depend on the iterator's pointers.
        for (iterator->Begin(); !iterator->IsAtEnd(); iterator->Next())
            listed.emplace_back(iterator->GetValue());
        EXPECT_EQ(listed, std::vector<std::string>(std::begin(names), std::end(names)));

        for (const char* name : names)
        {
            // The untyped result stands for the interface that was requested, so it is cast to
            // exactly that interface. The registry also takes it back under the same id in
            // DestroyObject.
            void* object = registry.CreateObject(name, IDynamicPropertyValueLoader::InterfaceId, nullptr);
            ASSERT_NE(object, nullptr) << name;
            auto* loader = static_cast<IDynamicPropertyValueLoader*>(object);
            // The names are the same in both passes, so the concrete class is what tells whether
            // the resample argument was followed.
            if (resample)
                EXPECT_NE(dynamic_cast<CAudioFilePropertyLoader*>(loader), nullptr) << name;
            else
                EXPECT_NE(dynamic_cast<CAudioFilePropertyLoaderNoResample*>(loader), nullptr) << name;
            EXPECT_TRUE(registry.DestroyObject(object, IDynamicPropertyValueLoader::InterfaceId));

            // A known name is not enough: asking for it as a saver gives null, just as an unknown
            // name does.
            EXPECT_EQ(registry.CreateObject(name, IDynamicPropertyValueSaver::InterfaceId, nullptr), nullptr)
                << name;
        }
        EXPECT_EQ(registry.CreateObject("ogg_file_loader", IDynamicPropertyValueLoader::InterfaceId, nullptr),
                  nullptr);

        // A loader from the registry loads files, and a missing file gives no value.
        auto* loader = static_cast<IDynamicPropertyValueLoader*>(
            registry.CreateObject("wav_file_loader", IDynamicPropertyValueLoader::InterfaceId, nullptr));
        ASSERT_NE(loader, nullptr);
        std::unique_ptr<IDynamicPropertyValue> value(loader->Load(path.c_str()));
        ASSERT_NE(value, nullptr);
        // The choice made at registration has to reach the loaded value, not just the class of the
        // loader.
        EXPECT_EQ(dynamic_cast<CAudioDataPropertyValue&>(*value).GetAutoResample(), resample);
        EXPECT_EQ(loader->Load((folder / "missing.wav").c_str()), nullptr);
        registry.DestroyObject(loader, IDynamicPropertyValueLoader::InterfaceId);
    }
}

TEST(AudioDataPropertyValueTest, RoundTripsThroughTheRegistry)
{
    for (const bool autoResample : {true, false})
    {
        // Both flag values are tried, so a reader that falls back to a fixed default fails in one
        // of the passes.
        const CAudioDataPropertyValue value(MakeBlock(44100.0, 300, 2), autoResample);
        CMemDataObject typed;
        // CTypeSerializer records the type next to the content. That is why ReadTyped can create
        // the value without being told its class.
        ASSERT_TRUE(CTypeSerializer(&value).Serialize(typed));
        bool ok = false;
        const auto read = ReadTyped(typed, &ok);
        ASSERT_TRUE(ok);
        const auto* audio = dynamic_cast<const CAudioDataPropertyValue*>(read.get());
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetAutoResample(), autoResample);
        EXPECT_TRUE(read->IsEqual(value));
    }

    // The flag is false here while a default-created value has it on, so reading back false shows
    // that it is stored even when there is no block.
    const CAudioDataPropertyValue empty(nullptr, false);
    CMemDataObject typed;
    ASSERT_TRUE(CTypeSerializer(&empty).Serialize(typed));
    bool ok = false;
    const auto read = ReadTyped(typed, &ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ExposedData(*read), nullptr);
    EXPECT_FALSE(dynamic_cast<const CAudioDataPropertyValue&>(*read).GetAutoResample());
}

TEST(AudioDataPropertyValueTest, CorruptRecordIsRefusedAndChangesNothing)
{
    // The source has automatic resampling off and the targets below have it on, so a flag taken
    // over from a refused record would be noticed.
    const CAudioDataPropertyValue source(MakeBlock(44100.0, 300, 2), false);
    CMemDataObject record;
    ASSERT_TRUE(source.Serialize(record));

    using Edit = void (*)(CMemDataObject&);
    // Each edit damages one entry of an otherwise valid record: a count far above the 300 stored
    // frames, two impossible channel counts, and a channel without its samples.
    const std::pair<const char*, Edit> corruptions[] = {
        {"samples count past the data", [](CMemDataObject& r) { r.WriteInt64("samplesCount", int64_t(1) << 40); }},
        {"channel count past the cap", [](CMemDataObject& r) { r.WriteInt("channelsCount", 1 << 20); }},
        {"negative channel count", [](CMemDataObject& r) { r.WriteInt("channelsCount", -3); }},
        {"missing samples", [](CMemDataObject& r) { r.Remove("audioChannel0Samples"); }},
    };
    for (const auto& [name, edit] : corruptions)
    {
        // Every case edits its own copy, so damage from one case does not carry over to the next.
        CMemDataObject corrupt(record);
        edit(corrupt);
        CAudioDataPropertyValue target(MakeBlock(48000.0, 50, 1), true);
        // Keeping the pointer lets the test prove that the old block is still in place after the
        // refusal, not merely one with equal contents.
        const IAudioData* before = target.GetAudioData();
        EXPECT_FALSE(target.DeSerialize(corrupt)) << name;
        EXPECT_EQ(target.GetAudioData(), before) << name;
        EXPECT_TRUE(target.GetAutoResample()) << name;

        // Through the registry the record gives no value at all.
        CMemDataObject typed;
        // The wrapper is written by hand because the serializer would write valid content. Its
        // entries say that a value exists, name its class and hold the damaged record.
        ASSERT_TRUE(typed.WriteBool("isNull", false));
        ASSERT_TRUE(typed.WriteString("type", CAudioDataPropertyValue::ClassId));
        ASSERT_TRUE(typed.WriteObject("content", corrupt));
        // Starts as true, so that the false expected below must come from the reader.
        bool ok = true;
        EXPECT_EQ(ReadTyped(typed, &ok), nullptr) << name;
        EXPECT_FALSE(ok) << name;
    }
}

TEST(AudioDataPropertyValueTest, PartialRecordStartsFromTheLoadedData)
{
    CAudioDataPropertyValue value(MakeBlock(44100.0, 300, 2), true);
    ASSERT_NE(value.GetInterface(ISampleRate::InterfaceId), nullptr);
    // Moves the target rate away from the data's own 44100, so the later check can see it return.
    value.SetSampleRate(48000.0);
    CMemDataObject values;
    ASSERT_TRUE(values.WriteBool("autoResample", false));
    // The view marks the record as partial: what it lacks is taken from the current value. Here
    // only the flag changes, and the samples and their rate are kept.
    ASSERT_TRUE(value.DeSerialize(Velmo::Tests::CPartialView(values)));
    EXPECT_FALSE(value.GetAutoResample());
    EXPECT_EQ(value.GetInterface(ISampleRate::InterfaceId), nullptr);
    ASSERT_NE(value.GetLoadedData(), nullptr);
    const std::unique_ptr<CAudioData> original(MakeBlock(44100.0, 300, 2));
    EXPECT_TRUE(AudioDataEquals(*value.GetLoadedData(), *original));
    // With autoResample now off the value takes the data's own rate again.
    EXPECT_EQ(value.GetSampleRate(), 44100.0);
    EXPECT_EQ(value.GetAudioData(), value.GetLoadedData());

    // An explicit null is different from a missing entry. It drops the block even in a partial
    // record, where a missing one would keep the current data.
    CMemDataObject nullRecord;
    ASSERT_TRUE(nullRecord.WriteBool("isNull", true));
    ASSERT_TRUE(value.DeSerialize(Velmo::Tests::CPartialView(nullRecord)));
    EXPECT_EQ(value.GetAudioData(), nullptr);
    EXPECT_EQ(value.GetLoadedData(), nullptr);
}

TEST(DSPAudioDataPropertyValueTest, WritesItsBlockAndClonesIntoAModelValue)
{
    CDSPAudioDataPropertyValue value;
    {
        // The block lives only in this scope. The value's channels must therefore hold their own
        // samples afterwards, which the stream assignment provides by copying owned buffers.
        const std::unique_ptr<CAudioData> block(MakeBlock(48000.0, 200, 2));
        value.GetData().sampleRate = block->sampleRate;
        value.GetData().SetLayout(block->samplesCount, 2);
        for (int c = 0; c < 2; ++c)
            value.GetData().channels[c] = block->channels[c];
    }
    // The value exposes its internal block directly, without a copy, and offers no rate interface.
    EXPECT_EQ(ExposedData(value), &value.GetData());
    EXPECT_EQ(value.GetInterface(CDSPAudioDataPropertyValue::ClassId), &value);
    EXPECT_EQ(value.GetInterface(ISampleRate::InterfaceId), nullptr);

    CMemDataObject record;
    ASSERT_TRUE(value.Serialize(record));
    // The record holds the plain audio entries without the two property flags, so ReadAudioData
    // can read it on its own.
    EXPECT_FALSE(record.HasValue("isNull"));
    EXPECT_FALSE(record.HasValue("autoResample"));
    const std::unique_ptr<CAudioData> written = Velmo::Audio::ReadAudioData(record, nullptr);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(AudioDataEquals(*written, value.GetData()));
    EXPECT_FALSE(value.DeSerialize(record)) << "write-only";

    // Cloning changes the class: the copy is a CAudioDataPropertyValue with automatic resampling
    // on and a block of its own.
    std::unique_ptr<IDynamicPropertyValue> clone(value.Clone());
    const auto* model = dynamic_cast<const CAudioDataPropertyValue*>(clone.get());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->GetAutoResample());
    EXPECT_NE(model->GetAudioData(), &value.GetData());
    // Equality holds across the two classes because the data is compared. The checks below then
    // vary one thing at a time: no block, another class, other samples, another rate.
    EXPECT_TRUE(value.IsEqual(*clone));
    EXPECT_TRUE(clone->IsEqual(CAudioDataPropertyValue(new CAudioData(value.GetData()))));

    EXPECT_FALSE(value.IsEqual(CAudioDataPropertyValue()));
    EXPECT_FALSE(value.IsEqual(CEmptyDynamicPropertyValue()));
    EXPECT_FALSE(value.IsEqual(CAudioDataPropertyValue(MakeBlock(48000.0, 200, 2, 1.0f))));
    EXPECT_FALSE(value.IsEqual(CAudioDataPropertyValue(MakeBlock(44100.0, 200, 2)))) << "another rate";
}

TEST(AudioDataPropertyValueTest, EveryClassIsCreatedByItsClassId)
{
    using Velmo::Runtime::CreateObject;
    // Pairs a class with the interface it must be registered under, since creation asks for both
    // ids.
    struct Registration
    {
        const char* classId;
        const char* interfaceId;
    };
    const Registration registrations[] = {
        {Velmo::Audio::CAudioDataCurve::ClassId, Velmo::Math::IFunction::InterfaceId},
        {Velmo::Math::CFunctionMTRefCountProxy::ClassId, Velmo::Math::IFunction::InterfaceId},
        {CAudioDataPropertyValue::ClassId, IDynamicPropertyValue::InterfaceId},
        {CDSPAudioDataPropertyValue::ClassId, IDynamicPropertyValue::InterfaceId},
        {CAudioFilePropertyLoader::ClassId, IDynamicPropertyValueLoader::InterfaceId},
        {CAudioFilePropertyLoaderNoResample::ClassId, IDynamicPropertyValueLoader::InterfaceId},
        {CAudioFilePropertySaver::ClassId, IDynamicPropertyValueSaver::InterfaceId},
    };
    for (const Registration& r : registrations)
        EXPECT_TRUE(Velmo::Runtime::IsRegistered(r.classId, r.interfaceId)) << r.classId;

    // The object comes back as an untyped pointer for the requested interface, and the unique_ptr
    // takes ownership of it. Created this way, the value has no block and has automatic resampling
    // on.
    std::unique_ptr<IDynamicPropertyValue> value(static_cast<IDynamicPropertyValue*>(
        CreateObject(CAudioDataPropertyValue::ClassId, IDynamicPropertyValue::InterfaceId)));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(ExposedData(*value), nullptr);
    EXPECT_TRUE(dynamic_cast<CAudioDataPropertyValue&>(*value).GetAutoResample());
}

} // namespace
