/*
 * Tests two functions of x: a curve that evaluates an audio block as the average of its channels,
 * and a proxy that forwards to a shared, reference-counted target. The block tests build a ramp
 * whose average reveals which sample index was used, so each expected value can be worked out by
 * hand. Both classes are also written to in-memory records and read back, directly or as typed
 * objects through the registry. Reads that fail must leave the current block or target in place,
 * and partial records may change only what they contain.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Support/PartialView.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataCurve.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionMTRefCountProxy.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

using Velmo::Audio::CAudioData;
using Velmo::Audio::CAudioDataCurve;
using Velmo::Audio::DSP::IAudioData;
using Velmo::Math::CConstantFunction;
using Velmo::Math::CFunctionMTRefCountProxy;
using Velmo::Math::IFunction;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::CTypeSerializer;
using Velmo::Serialization::TRuntimeDeSerializer;

namespace
{

// Channel 0 holds k at sample k, channel 1 holds 1000 + k: the average at k is 500 + k.
std::unique_ptr<CAudioData> MakeRamp(int samples, bool interleaved)
{
    auto block = std::make_unique<CAudioData>();
    block->sampleRate = 44100.0;
    block->SetLayout(uint64_t(samples), 2);
    if (interleaved)
    {
        // One buffer serves both channels: sample k of channel c sits at index c + 2 * k. For k =
        // 50, index 100 holds 50 and index 101 holds 1050, which average to 550.
        float* buffer = new float[size_t(samples) * 2];
        for (int k = 0; k < samples; ++k)
        {
            buffer[2 * k] = float(k);
            buffer[2 * k + 1] = 1000.0f + float(k);
        }
        for (int c = 0; c < 2; ++c)
        {
            Velmo::Audio::DSP::CAudioStream& channel = block->channels[c];
            channel.data = buffer;
            // Only channel 0 is marked as owner, because both channels point to the same
            // allocation and it must be released once.
            channel.owned = c == 0;
            channel.offset = c;
            channel.stride = 2;
            channel.length = samples;
        }
        return block;
    }
    for (int c = 0; c < 2; ++c)
    {
        Velmo::Audio::DSP::CAudioStream& channel = block->channels[c];
        // Here each channel has its own allocation and therefore owns it. Offset and stride keep
        // their defaults, so the planar case also covers those.
        channel.data = new float[size_t(samples)];
        channel.owned = true;
        channel.length = samples;
        for (int k = 0; k < samples; ++k)
            channel.data[k] = float(c * 1000 + k);
    }
    return block;
}

struct EvaluateCase
{
    // Position within the usable samples, where 0 is the start and 1 the end. Positions outside
    // that range give the nearest end sample.
    double x;
    // Number of samples to use from the start of the block; -1 means no limit, and a limit above
    // the block's length has no effect.
    int64_t limit;
    // Expected sample index.
    int index;
};

TEST(AudioDataCurveTest, EvaluatesTheChannelAverageAcrossTheBlock)
{
    // With 100 samples, 0.5 gives index 50 and 1.0 gives the last index, 99. A limit of 10 turns
    // those into 5 and 9. The 0.985 case expects exactly sample 98, so neighbouring samples are
    // not blended.
    const EvaluateCase cases[] = {
        {0.5, -1, 50}, {1.0, -1, 99},  {-1.0, -1, 0}, {0.0, -1, 0},  {0.985, -1, 98},
        {2.0, -1, 99}, {0.5, 10, 5},   {1.0, 10, 9},  {0.5, 1000, 50},
    };
    for (const bool interleaved : {false, true})
    {
        CAudioDataCurve curve;
        // release() gives the block up to the curve, so the test must not delete it. The samples
        // are small whole numbers that float holds exactly, which keeps the averages exact.
        curve.SetData(MakeRamp(100, interleaved).release());
        for (const EvaluateCase& c : cases)
        {
            curve.SetSamplesLimit(c.limit);
            EXPECT_DOUBLE_EQ(curve.Evaluate(c.x), 500.0 + c.index)
                << "x " << c.x << ", limit " << c.limit << (interleaved ? ", interleaved" : ", planar");
        }
    }
}

TEST(AudioDataCurveTest, EvaluatesToZeroWithoutSamples)
{
    CAudioDataCurve curve;
    EXPECT_EQ(curve.Evaluate(0.5), 0.0);
    curve.SetData(MakeRamp(100, false).release());
    // Zero is a real limit that leaves no samples, unlike -1.
    curve.SetSamplesLimit(0);
    EXPECT_EQ(curve.Evaluate(0.5), 0.0);
    // Lifts the limit again, so that the next zero result comes from the block without channels
    // and not from the limit.
    curve.SetSamplesLimit(-1);
    curve.SetData(new CAudioData());
    EXPECT_EQ(curve.Evaluate(0.5), 0.0) << "no channels";
}

TEST(AudioDataCurveTest, CopiesKeepTheLimitButNotAnOwnedBlock)
{
    CAudioDataCurve owner;
    owner.SetData(MakeRamp(100, false).release());
    owner.SetSamplesLimit(10);
    std::unique_ptr<IFunction> ownedCopy(owner.Clone());
    // The block has a single owner, so the clone starts without one instead of pointing at memory
    // the original will release.
    EXPECT_EQ(static_cast<CAudioDataCurve&>(*ownedCopy).GetData(), nullptr);
    EXPECT_EQ(static_cast<CAudioDataCurve&>(*ownedCopy).GetSamplesLimit(), 10);

}

TEST(AudioDataCurveTest, SerializesTheBlockAndReadsItBack)
{
    CAudioDataCurve empty;
    CMemDataObject nullRecord;
    ASSERT_TRUE(empty.Serialize(nullRecord));
    // The flag is the only entry, so an empty curve writes no sample rate or sample data.
    EXPECT_EQ(nullRecord.GetCount(), 1u);
    bool isNull = false;
    ASSERT_TRUE(nullRecord.ReadBool("isNull", &isNull));
    EXPECT_TRUE(isNull);

    CAudioDataCurve curve;
    // Uses the interleaved layout, so writing has to follow offset and stride. Reading the buffer
    // straight through would mix the two channels and change the averages compared below.
    curve.SetData(MakeRamp(100, true).release());
    CMemDataObject record;
    ASSERT_TRUE(curve.Serialize(record));

    // Through the registry, as a typed object.
    CMemDataObject typed;
    ASSERT_TRUE(CTypeSerializer(&curve).Serialize(typed));
    // The reader knows only the interface; the concrete class comes from the type stored in the
    // record. The created object is returned through this pointer, and the unique_ptr below takes
    // it over.
    IFunction* read = nullptr;
    TRuntimeDeSerializer<IFunction> reader(&read);
    ASSERT_TRUE(reader.DeSerialize(typed));
    std::unique_ptr<IFunction> readBack(read);
    ASSERT_NE(dynamic_cast<CAudioDataCurve*>(readBack.get()), nullptr);
    for (const double x : {0.0, 0.25, 0.5, 1.0})
        EXPECT_DOUBLE_EQ(readBack->Evaluate(x), curve.Evaluate(x)) << x;

    // A null record empties the curve.
    ASSERT_TRUE(readBack->DeSerialize(nullRecord));
    EXPECT_EQ(static_cast<CAudioDataCurve&>(*readBack).GetData(), nullptr);
}

TEST(AudioDataCurveTest, CorruptRecordIsRefusedAndTheBlockKept)
{
    CAudioDataCurve curve;
    curve.SetData(MakeRamp(100, false).release());
    CMemDataObject record;
    ASSERT_TRUE(curve.Serialize(record));
    // Claims 2^40 samples while the stored data covers 100. The cast comes before the shift
    // because 1 << 40 would not fit a 32-bit int.
    ASSERT_TRUE(record.WriteInt64("samplesCount", int64_t(1) << 40));

    CAudioDataCurve target;
    // A block of a different length makes the outcome visible: its last index is 19, so x = 1.0
    // gives 500 + 19 = 519, where the record's 100 samples would give 599.
    target.SetData(MakeRamp(20, false).release());
    const IAudioData* before = target.GetData();
    EXPECT_FALSE(target.DeSerialize(record));
    EXPECT_EQ(target.GetData(), before);
    EXPECT_DOUBLE_EQ(target.Evaluate(1.0), 519.0);

    CMemDataObject missingFlag;
    EXPECT_FALSE(target.DeSerialize(missingFlag)) << "a full record needs \"isNull\"";
    EXPECT_EQ(target.GetData(), before);
}

TEST(AudioDataCurveTest, PartialRecordChangesOnlyWhatItHolds)
{
    CAudioDataCurve curve;
    curve.SetData(MakeRamp(100, false).release());
    CMemDataObject values;
    ASSERT_TRUE(values.WriteDouble("sampleRate", 96000.0));
    // The view presents the record as partial, so absent entries mean "leave unchanged". The rate
    // becomes 96000 while the samples stay, and 0.5 still gives 550.
    ASSERT_TRUE(curve.DeSerialize(Velmo::Tests::CPartialView(values))) << "\"isNull\" may be missing";
    ASSERT_NE(curve.GetData(), nullptr);
    EXPECT_EQ(curve.GetData()->GetSampleRate(), 96000.0);
    EXPECT_DOUBLE_EQ(curve.Evaluate(0.5), 550.0);

    CAudioDataCurve empty;
    // Having no block to apply the rate to is not an error, and a partial record does not create
    // one.
    EXPECT_TRUE(empty.DeSerialize(Velmo::Tests::CPartialView(values)));
    EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(FunctionMTRefCountProxyTest, EvaluatesTheSharedTarget)
{
    EXPECT_EQ(CFunctionMTRefCountProxy().Evaluate(1.0), 0.0);
    CFunctionMTRefCountProxy proxy(new CConstantFunction(3.0));
    EXPECT_EQ(proxy.Evaluate(7.0), 3.0);
    std::unique_ptr<IFunction> clone(proxy.Clone());
    // Cloning a proxy shares the target and does not copy it, so both hold the same pointer.
    EXPECT_EQ(static_cast<CFunctionMTRefCountProxy&>(*clone).GetFunction(), proxy.GetFunction());
}

TEST(FunctionMTRefCountProxyTest, RoundTripsThroughTheRegistry)
{
    CFunctionMTRefCountProxy proxy(new CConstantFunction(2.5));
    CMemDataObject typed;
    ASSERT_TRUE(CTypeSerializer(&proxy).Serialize(typed));
    IFunction* read = nullptr;
    TRuntimeDeSerializer<IFunction> reader(&read);
    ASSERT_TRUE(reader.DeSerialize(typed));
    std::unique_ptr<IFunction> readBack(read);
    ASSERT_NE(dynamic_cast<CFunctionMTRefCountProxy*>(readBack.get()), nullptr);
    EXPECT_EQ(readBack->Evaluate(0.0), 2.5);
    // Reading builds a separate target: the value is equal, but nothing is shared with the proxy
    // that was written.
    EXPECT_NE(static_cast<CFunctionMTRefCountProxy&>(*readBack).GetFunction(), proxy.GetFunction());

    // Without a target: a null object, read back as no target.
    CFunctionMTRefCountProxy empty;
    CMemDataObject nullRecord;
    ASSERT_TRUE(empty.Serialize(nullRecord));
    ASSERT_TRUE(readBack->DeSerialize(nullRecord));
    EXPECT_EQ(static_cast<CFunctionMTRefCountProxy&>(*readBack).GetFunction(), nullptr);
}

TEST(FunctionMTRefCountProxyTest, ReadingNeverChangesATargetOtherProxiesShare)
{
    CFunctionMTRefCountProxy proxy(new CConstantFunction(1.0));
    // Copying shares the target, so from here on two proxies depend on the same function object.
    const CFunctionMTRefCountProxy sharer(proxy);
    CFunctionMTRefCountProxy source(new CConstantFunction(9.0));
    CMemDataObject record;
    ASSERT_TRUE(source.Serialize(record));

    // Equal classes would make it possible to read straight into the existing target, but that
    // would turn the sharer's 1.0 into 9.0 as well. The proxy has to move to a target of its own.
    ASSERT_TRUE(proxy.DeSerialize(record)) << "same stored class as the current target";
    EXPECT_EQ(proxy.Evaluate(0.0), 9.0);
    EXPECT_EQ(sharer.Evaluate(0.0), 1.0);
    EXPECT_NE(proxy.GetFunction(), sharer.GetFunction());
}

TEST(FunctionMTRefCountProxyTest, UnreadableValueKeepsTheTarget)
{
    CFunctionMTRefCountProxy proxy(new CConstantFunction(4.0));
    const IFunction* before = proxy.GetFunction();

    CMemDataObject missing;
    // An empty record is refused as a full one, but the same record is accepted through the
    // partial view, where a missing value means no change.
    EXPECT_FALSE(proxy.DeSerialize(missing));
    EXPECT_EQ(proxy.GetFunction(), before);
    EXPECT_TRUE(proxy.DeSerialize(Velmo::Tests::CPartialView(missing))) << "partial: nothing to change";
    EXPECT_EQ(proxy.GetFunction(), before);

    // Well formed apart from its type id, which the registry cannot resolve. The failure therefore
    // comes from creating the new target, and the old one, still giving 4.0, must survive it.
    CMemDataObject inner;
    ASSERT_TRUE(inner.WriteBool("isNull", false));
    ASSERT_TRUE(inner.WriteString("type", "{00000000-0000-0000-0000-00000000DEAD}"));
    CMemDataObject unknownType;
    ASSERT_TRUE(unknownType.WriteObject("value", inner));
    EXPECT_FALSE(proxy.DeSerialize(unknownType));
    EXPECT_EQ(proxy.GetFunction(), before);
    EXPECT_EQ(proxy.Evaluate(0.0), 4.0);
}

} // namespace
