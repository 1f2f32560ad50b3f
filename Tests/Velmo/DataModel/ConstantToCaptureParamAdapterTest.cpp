/*
 * Tests an adapter that presents a math constant as a capture parameter, together with the cloning
 * and streaming of constants. A probe constant computes its value from a variable of the test and
 * counts its destructions, which shows whether reads reach the constant and who deletes it. An
 * ownership argument of 0 leaves the constant with the caller, while 1 hands it over.
 */
#include <memory>

#include <gtest/gtest.h>

#include "Velmo/DataModel/Objects/ConstantToCaptureParamAdapter.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::Objects::CConstantToCaptureParamAdapter;
using Math::CConstant;

// A constant computed from outside state, counting its destruction.
class CProbeConstant : public Math::CConstant
{
public:
    // Both arguments are kept as references, so the variables must outlive the probe and its
    // clones. A clone shares the same counter, and its destruction is counted too.
    CProbeConstant(const double& input, int& destroyed) : input(input), destroyed(destroyed) {}
    ~CProbeConstant() override { ++destroyed; }
    double GetValue() const override { return input * 2; }
    Math::IConstant* Clone() const override { return new CProbeConstant(input, destroyed); }

private:
    const double& input;
    int& destroyed;
};

TEST(ConstantToCaptureParamAdapterTest, BareAdapterReadsZeroWithAContinuousDescriptor)
{
    CConstantToCaptureParamAdapter adapter;
    EXPECT_EQ(adapter.GetValue(), 0.0);
    EXPECT_FALSE(adapter.IsCapturing());
    EXPECT_EQ(adapter.GetInfo().GetType(), 2);
    EXPECT_STREQ(adapter.GetInfo().GetName(), "");
    // Wrapping one side in std::string makes this a comparison of text and not of addresses.
    EXPECT_EQ(adapter.GetConstant().GetTypeId(), std::string(CConstant::ClassId));
}

TEST(ConstantToCaptureParamAdapterTest, ReadsFollowTheConstantWithoutNotification)
{
    double input = 1.5;
    int destroyed = 0;
    CProbeConstant constant(input, destroyed);
    CConstantToCaptureParamAdapter adapter(&constant, 0);
    int notified = 0;
    struct CCounter
    {
        int* count;
        void Count() { ++*count; }
    } counter{&notified};
    Core::TCommand<CCounter> onChange(&counter, &CCounter::Count);
    adapter.GetValueChangedEvent().AddListener(onChange);

    EXPECT_EQ(adapter.GetValue(), 3.0);
    // The adapter is not told of this change. The next read gives -4 * 2 = -8 because it asks the
    // constant again, and the listener hears nothing.
    input = -4;
    EXPECT_EQ(adapter.GetValue(), -8.0);
    EXPECT_EQ(notified, 0);

    adapter.GetInfo().SetMin(-10);
    adapter.GetInfo().SetMax(10);
    adapter.GetInfo().SetUnit("dB");
    char* text = adapter.GetValueAsText();
    EXPECT_STREQ(text, "-8.00 dB");
    // The text is handed over to the caller, who must free it with the array form of delete.
    delete[] text;
    // The command is declared after the adapter and is destroyed before it, so it has to be taken
    // off the event first.
    adapter.GetValueChangedEvent().RemoveListener(onChange);
}

TEST(ConstantToCaptureParamAdapterTest, OwnershipDecidesWhoDestroysTheConstant)
{
    double input = 0;
    int destroyed = 0;
    CProbeConstant borrowed(input, destroyed);
    // The borrowed probe lives on the stack, so an adapter that deleted it would be an error. Its
    // own destruction comes after the last check and does not disturb the counts.
    std::make_unique<CConstantToCaptureParamAdapter>(&borrowed, 0).reset();
    EXPECT_EQ(destroyed, 0);
    std::make_unique<CConstantToCaptureParamAdapter>(new CProbeConstant(input, destroyed), 1).reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(ConstantToCaptureParamAdapterTest, CopiedOwnershipHoldsADistinctClone)
{
    Core::TOwnershipWithClone<const Math::IConstant> original(new CConstant(2.5), 1);
    // An owner deletes what it holds, so two owners of one pointer would delete it twice. The copy
    // must therefore hold another object with the same value.
    Core::TOwnershipWithClone<const Math::IConstant> copy(original);
    ASSERT_NE(copy.object, nullptr);
    EXPECT_NE(copy.object, original.object);
    EXPECT_EQ(copy.ownership, 1);
    EXPECT_EQ(copy.object->GetValue(), 2.5);
}

TEST(ConstantToCaptureParamAdapterTest, ConstantReadsItsValueFromStreams)
{
    Serialization::CMemDataObject empty;
    Serialization::CMemDataObject stored;
    stored.WriteDouble("value", 7.25);

    struct Case
    {
        const Serialization::IReadDataStream& stream;
        bool partial;
        double expected;
        bool result;
    };
    // A stored value replaces the initial 3.0. A partial view without the value succeeds and keeps
    // 3.0, while a full stream without it fails and leaves 0.0.
    const Case cases[] = {{stored, false, 7.25, true}, {empty, true, 3.0, true}, {empty, false, 0.0, false}};
    for (const Case& c : cases)
    {
        CConstant constant(3.0);
        const Serialization::Testing::CPartialView partialView(c.stream);
        const bool result = c.partial ? constant.DeSerialize(partialView) : constant.DeSerialize(c.stream);
        EXPECT_EQ(result, c.result) << c.expected;
        EXPECT_EQ(constant.GetValue(), c.expected);
    }

    Serialization::CMemDataObject written;
    ASSERT_TRUE(CConstant(-1.5).Serialize(written));
    CConstant read;
    ASSERT_TRUE(read.DeSerialize(written));
    EXPECT_EQ(read.GetValue(), -1.5);
}

TEST(ConstantToCaptureParamAdapterTest, DestructionIsAnnounced)
{
    int notified = 0;
    struct CCounter
    {
        int* count;
        void Count() { ++*count; }
    } counter{&notified};
    Core::TCommand<CCounter> onDestroyed(&counter, &CCounter::Count);
    auto adapter = std::make_unique<CConstantToCaptureParamAdapter>();
    adapter->GetDestroyEvent().AddListener(onDestroyed);
    adapter.reset();
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace Velmo::Tests
