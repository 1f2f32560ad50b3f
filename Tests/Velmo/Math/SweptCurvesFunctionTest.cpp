/*
 * A CSweptCurvesFunction keeps one-variable curves stamped with rising times; Evaluate(x, y) takes
 * x as an offset from the newest time, evaluates the neighbouring curves at y and interpolates
 * between them, or uses the default function before the oldest. Reset must give it slots before
 * AddPoint works. The tests check values, then use counts of live objects to see that curves are
 * cloned, overwritten, restored and released, and finally feed altered stored data to the reader.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CountingFunctions.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/SweptCurvesFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace SweptCurvesFunctionTestLocal
{

namespace {

using namespace Velmo::Math;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::CTypeSerializer;
using Velmo::Serialization::IWriteDataStream;
using VelmoTests::CCountingFunction;
using VelmoTests::CLiveCountGuard;
using VelmoTests::CWriteWith;

// The factory result is cast first to the interface that was asked for and only then to the class.
// The object has no slots until Reset or DeSerialize gives it some.
std::unique_ptr<CSweptCurvesFunction> Made()
{
    auto* made = static_cast<IBinaryFunction*>(
        Velmo::Runtime::CreateObject(CSweptCurvesFunction::ClassId, IBinaryFunction::InterfaceId));
    return std::unique_ptr<CSweptCurvesFunction>(dynamic_cast<CSweptCurvesFunction*>(made));
}

TEST(SweptCurvesFunctionTest, InterpolatesBetweenCurvesAtY)
{
    CSweptCurvesFunction history;
    history.SetDefaultFunction(CConstantFunction(-1));
    history.Reset(4);
    EXPECT_EQ(-1.0, history.Evaluate(0, 5));
    const CCountingFunction f(2, 0), g(4, 1);
    ASSERT_TRUE(history.AddPoint(10, f));
    EXPECT_EQ(10.0, history.Evaluate(0, 5));
    EXPECT_EQ(-1.0, history.Evaluate(-0.5, 5));
    ASSERT_TRUE(history.AddPoint(11, g));
    EXPECT_FALSE(history.AddPoint(11, f));
    for (double y : {-2.0, 0.0, 3.0})
    {
        // f is 2y and g is 4y + 1, so halfway at y = 3 gives (6 + 13) / 2 = 9.5. After the newest
        // time g holds on, and -1.5 lies before the oldest point at -1.
        EXPECT_DOUBLE_EQ((f.Evaluate(y) + g.Evaluate(y)) / 2, history.Evaluate(-0.5, y)) << y;
        EXPECT_EQ(g.Evaluate(y), history.Evaluate(0.25, y)) << y;
        EXPECT_EQ(-1.0, history.Evaluate(-1.5, y)) << y;
    }
    EXPECT_FALSE(Made()->AddPoint(1, f));
}

TEST(SweptCurvesFunctionTest, OwnsClonesOfItsCurves)
{
    CLiveCountGuard guard;
    const CCountingFunction curve(3);
    {
        CSweptCurvesFunction history;
        history.Reset(2);
        for (double time : {1.0, 2.0, 3.0, 4.0})
            ASSERT_TRUE(history.AddPoint(time, curve));
        EXPECT_EQ(3, guard.Made()); // the curve and the two kept clones
        std::unique_ptr<IBinaryFunction> clone(history.Clone());
        EXPECT_EQ(5, guard.Made());
        EXPECT_EQ(history.Evaluate(-0.5, 2), clone->Evaluate(-0.5, 2));
        clone.reset();
        history.SetDefaultFunction(curve);
        EXPECT_EQ(4, guard.Made());
        history.Reset(2);
        // Reset drops the kept curves but not the default, which then answers for the empty
        // history: 3 * 2 = 6.
        EXPECT_EQ(2, guard.Made());
        EXPECT_EQ(6.0, history.Evaluate(0, 2));
    }
    EXPECT_EQ(1, guard.Made());
}

TEST(SweptCurvesFunctionTest, RoundTripKeepsCurvesOfTheSameClassInPlace)
{
    CLiveCountGuard guard;
    CSweptCurvesFunction original;
    original.SetDefaultFunction(CCountingFunction(0, 9));
    original.Reset(4);
    // Six points in four slots leave those at times 1 to 2.5, so the stored ring has wrapped. For
    // x = -0.75 and y = 2 the time is 1.75, halfway between 3 * 2 - 3 and 4 * 2 - 4, which gives
    // 3.5.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(original.AddPoint(i * 0.5, CCountingFunction(i, -i)));
    CMemDataObject data;
    ASSERT_TRUE(original.Serialize(data));

    auto read = Made();
    ASSERT_TRUE(read->DeSerialize(data));
    for (double x : {-3.0, -1.6, -1.0, -0.75, -0.2, 0.0, 1.0})
        for (double y : {-1.0, 2.0})
            EXPECT_EQ(original.Evaluate(x, y), read->Evaluate(x, y)) << x << ", " << y;

    // Reading again updates the same objects rather than making new ones.
    const int made = guard.Made();
    ASSERT_TRUE(read->DeSerialize(data));
    EXPECT_EQ(made, guard.Made());
    read.reset();
    // Four curves and the default belong to the object read back.
    EXPECT_EQ(made - 5, guard.Made());
}

// Stored nulls where objects are expected: a null default becomes the constant 0 and a null
// curve inside the counted window evaluates as the default instead of being dereferenced.
TEST(SweptCurvesFunctionTest, StoredNullsNeverLeaveANullToEvaluate)
{
    CLiveCountGuard guard;
    CSweptCurvesFunction original;
    original.Reset(2);
    ASSERT_TRUE(original.AddPoint(1, CCountingFunction(2)));
    ASSERT_TRUE(original.AddPoint(2, CCountingFunction(4)));
    CMemDataObject data;
    ASSERT_TRUE(original.Serialize(data));
    const CCountingFunction kept(3);
    // Replaces only the stored curves; times and indexes stay, so the null takes the older slot
    // and kept the newest.
    ASSERT_TRUE(data.WriteObject("values", CWriteWith([&](IWriteDataStream& s) {
                                     return s.WriteInt("valueCount", 2) && s.WriteObject("value0", CTypeSerializer(nullptr)) &&
                                            s.WriteObject("value1", CTypeSerializer(&static_cast<const IFunction&>(kept)));
                                 })));
    ASSERT_TRUE(data.WriteObject("defaultValue", CTypeSerializer(nullptr)));

    auto read = Made();
    // The read reports failure yet leaves a usable history.
    EXPECT_FALSE(read->DeSerialize(data));
    EXPECT_EQ(0.0, read->GetDefaultFunction().Evaluate(5));
    EXPECT_EQ(6.0, read->Evaluate(0, 2));
    EXPECT_EQ(3.0, read->Evaluate(-0.5, 2)); // halfway between the default (0) and 3 * 2
    read.reset();
    // What remains is kept and the two curves of the original.
    EXPECT_EQ(3, guard.Made());
}

TEST(SweptCurvesFunctionTest, RejectedLayoutDestroysTheCurvesAndTheDefault)
{
    CLiveCountGuard guard;
    CSweptCurvesFunction original;
    original.SetDefaultFunction(CCountingFunction(1, 1));
    original.Reset(4);
    ASSERT_TRUE(original.AddPoint(1, CCountingFunction(2)));
    CMemDataObject data;
    ASSERT_TRUE(original.Serialize(data));
    // Four slots need the mask 3, so 7 contradicts the stored arrays.
    ASSERT_TRUE(data.WriteInt("mask", 7));

    auto read = Made();
    EXPECT_FALSE(read->DeSerialize(data));
    EXPECT_EQ(0, read->GetCapacity());
    // The default is dropped too: the stored one would give 4 + 1 = 5.
    EXPECT_EQ(0.0, read->Evaluate(0, 4));
    EXPECT_FALSE(read->AddPoint(5, CCountingFunction(1)));
    EXPECT_EQ(2, guard.Made()); // only the original's objects

    // With the mask right again, the absent times alone are enough to refuse the data.
    data.Remove("times");
    ASSERT_TRUE(data.WriteInt("mask", 3));
    EXPECT_FALSE(read->DeSerialize(data));
    EXPECT_EQ(0, read->GetCapacity());
    EXPECT_EQ(2, guard.Made());
}

} // namespace

} // namespace SweptCurvesFunctionTestLocal
