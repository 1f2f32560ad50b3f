/*
 * Checks three lookup-table functions behind the IFunction interface: the plain one, a circular
 * one that shifts and wraps sample positions, and a deprecated one that shifts the argument
 * itself. The circular tests store a table and four integers in an in-memory record and read it
 * into the function, so their evaluation checks rest on DeSerialize working. State is inspected
 * the opposite way, by serializing and then reading a key or comparing the Describe text. The
 * closing typed tests tie eleven classes to their ids and compare clones and reloaded copies with
 * the original.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/CircularLUTFunction.h"
#include "Velmo/Math/DeprecatedCircularLUTFunction.h"
#include "Velmo/Math/LUTFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LUTFunctionTestLocal
{

namespace {

using namespace Velmo::Math;
using namespace Velmo::Core;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::CTypeSerializer;
using Velmo::Serialization::TLookupTableSerializer;
using Velmo::Serialization::TRuntimeDeSerializer;
using Velmo::Serialization::Testing::CPartialView;
using Velmo::Serialization::Testing::Describe;

using FloatNearest = TLookupTable<float, TNearestInterpolator<float, float>>;
using FloatLinear = TLookupTable<float, TLinearInterpolator<float, float>>;
using FloatSpline = TLookupTable<float, TConstrainedSplineInterpolator<float, float>>;
using DoubleNearest = TLookupTable<double, TNearestInterpolator<double, double>>;
using DoubleLinear = TLookupTable<double, TLinearInterpolator<double, double>>;
using DoubleSpline = TLookupTable<double, TConstrainedSplineInterpolator<double, double>>;

// The table starts empty, with a null fill function, and SetValues then brings the count and the
// samples. It also writes the guard entries beyond the ends, so the tests need not fill them.
template <class Table>
Table MakeTable(const std::vector<typename Table::ValueType>& samples, typename Table::ValueType min,
                typename Table::ValueType max)
{
    Table table(0, nullptr, min, max);
    table.SetValues(samples.data(), int(samples.size()));
    return table;
}

// A circular record: the table's function record and the four integers given.
template <class Table>
void WriteCircularRecord(CMemDataObject& record, const Table& table, std::optional<std::int32_t> offset,
                         std::optional<std::int32_t> currentIndex, std::optional<std::int32_t> count,
                         std::optional<std::int32_t> limit)
{
    record.WriteObject("function", TLUTFunction<Table>(table));
    // An integer given as nullopt leaves its key out of the record, which is not the same as
    // storing a 0.
    if (offset)
        record.WriteInt("offset", *offset);
    if (currentIndex)
        record.WriteInt("currentIndex", *currentIndex);
    if (count)
        record.WriteInt("count", *count);
    if (limit)
        record.WriteInt("limit", *limit);
}

// The integers reach the function through a record, the way stored data does. The count comes from
// the table because a record whose count differs from its table is refused.
template <class Table>
TCircularLUTFunction<Table> MakeCircular(const std::vector<typename Table::ValueType>& samples,
                                         typename Table::ValueType min, typename Table::ValueType max, int offset,
                                         int currentIndex, int limit)
{
    const Table table = MakeTable<Table>(samples, min, max);
    CMemDataObject record;
    WriteCircularRecord(record, table, offset, currentIndex, table.GetCount(), limit);
    TCircularLUTFunction<Table> circular;
    EXPECT_TRUE(circular.DeSerialize(record));
    return circular;
}

// Reads one integer of the function's state by serializing it. The value starts at -999, which no
// test expects, so a missing key cannot pass for a stored 0.
std::int32_t StoredInt(const IFunction& f, const char* name)
{
    CMemDataObject record;
    f.Serialize(record);
    std::int32_t value = -999;
    EXPECT_TRUE(record.ReadInt(name, &value)) << name;
    return value;
}

// ---- Circular functions ---------------------------------------------------------------

template <class Table>
class CircularLUTFunctionTest : public ::testing::Test
{
};
using CircularTables = ::testing::Types<FloatNearest, FloatLinear, FloatSpline, DoubleSpline>;
TYPED_TEST_SUITE(CircularLUTFunctionTest, CircularTables);

// With no offset and the whole circle valid the function reads as the plain one, except
// that max (position N - 1) is the first sample again.
TYPED_TEST(CircularLUTFunctionTest, WithoutOffsetReadsAsThePlainFunctionBelowMax)
{
    const std::vector<typename TypeParam::ValueType> samples = {2, 7, 1, 8, 3};
    const TLUTFunction<TypeParam> plain(MakeTable<TypeParam>(samples, 0, 4));
    const TCircularLUTFunction<TypeParam> circular = MakeCircular<TypeParam>(samples, 0, 4, 0, 0, 0);
    EXPECT_EQ(5, circular.GetCount());
    // The step 1/64 is exact in binary, so x adds up without rounding and equal values can be
    // demanded. The loop stops short of 4, where the two functions part: the plain one gives 3,
    // the circular one 2.
    for (double x = -1; x < 4; x += 1.0 / 64)
        EXPECT_EQ(plain.Evaluate(x), circular.Evaluate(x)) << x;
    EXPECT_EQ(2.0, circular.Evaluate(4));
    EXPECT_EQ(2.0, circular.Evaluate(9));
    EXPECT_EQ(2.0, circular.Evaluate(std::nan("")));
}

// An empty circle (as a factory makes it) evaluates to 0; one sample is held everywhere.
TYPED_TEST(CircularLUTFunctionTest, EmptyAndSingleSampleCircles)
{
    const TCircularLUTFunction<TypeParam> empty;
    EXPECT_EQ(0, empty.GetCount());
    for (double x : {-1.0, 0.0, 1.0, std::nan("")})
        EXPECT_EQ(0.0, empty.Evaluate(x));
    // With one sample N - 1 is 0, so there is no circle to go round and no length to divide by.
    const TCircularLUTFunction<TypeParam> single = MakeCircular<TypeParam>({6}, 0, 1, 0, 0, 0);
    for (double x : {-1.0, 0.0, 0.5, 1.0})
        EXPECT_EQ(6.0, single.Evaluate(x));
}

TEST(CircularLUTFunctionCases, OffsetShiftsAndWrapsThePosition)
{
    // The circle is N - 1 = 4 positions long, not 5, so position 4 is the same place as 0.
    // Argument 1.5 gives position 3.5 and 45; 2 gives position 4 and reads 10, not 50; 2.5 gives
    // 4.5, wrapped to 0.5, and 15.
    const auto circular = MakeCircular<FloatLinear>({10, 20, 30, 40, 50}, 0, 4, 2, 0, 0);
    const struct
    {
        double x, expected;
    } cases[] = {{0, 30}, {1.5, 45}, {2, 10}, {2.5, 15}, {3, 20}, {4, 30}, {-3, 30}, {8, 30}};
    // Arguments outside 0 to 4 are clamped before the shift. -3 counts as 0 and ends at position
    // 2, which reads 30; taken round the circle it would reach -1, that is 3, and read 40.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, circular.Evaluate(c.x)) << c.x;
}

// Outside the span from currentIndex to limit (going round) the function holds sample
// currentIndex; inside it interpolates.
TEST(CircularLUTFunctionCases, ValidSpanHoldsTheStartSample)
{
    const std::vector<float> samples = {10, 20, 30, 40, 50, 60};
    // The start index belongs to the span and the limit does not: with 1 to 3, 2.99 interpolates
    // to 39.9 while 3 falls back to 20. With 3 to 1 the span runs over the end, so 4.5 gives 55
    // and 0.5 gives 15, but 2.5 holds 40; argument 5 wraps to position 0, which is inside, and
    // gives 10. Equal indexes make the whole circle valid.
    const struct
    {
        int currentIndex, limit;
        double x, expected;
    } cases[] = {
        {1, 3, 1, 20},   {1, 3, 2.5, 35}, {1, 3, 2.99, 39.9}, {1, 3, 0, 20},  {1, 3, 0.5, 20},
        {1, 3, 3, 20},   {1, 3, 4.5, 20}, {3, 1, 3, 40},      {3, 1, 4.5, 55}, {3, 1, 0.5, 15},
        {3, 1, 1, 40},   {3, 1, 2.5, 40}, {3, 1, 5, 10},      {2, 2, 1.5, 25},
    };
    for (const auto& c : cases)
    {
        const auto circular = MakeCircular<FloatLinear>(samples, 0, 5, 0, c.currentIndex, c.limit);
        EXPECT_NEAR(c.expected, circular.Evaluate(c.x), 1e-4) << c.currentIndex << "-" << c.limit << " at " << c.x;
    }

    // A spline table holds the sample as stored, past its leading guard.
    const auto spline = MakeCircular<DoubleSpline>({10, 20, 30, 40, 50, 60}, 0, 5, 0, 1, 3);
    // A spline table stores an extra entry in front of its samples, so storage read at index 1
    // would give 10; the held value must be 20.
    EXPECT_EQ(20.0, spline.Evaluate(0));
    EXPECT_EQ(20.0, spline.Evaluate(4));
    EXPECT_EQ(30.0, spline.Evaluate(2));
}

TEST(CircularLUTFunctionCases, SetCountMovesAnIndexOutsideTheCountBackToZero)
{
    auto circular = MakeCircular<DoubleSpline>({1, 2, 3, 4, 5}, 0, 4, 1, 3, 4);
    circular.SetCount(4);
    EXPECT_EQ(3, StoredInt(circular, "currentIndex"));
    circular.SetCount(3);
    EXPECT_EQ(3, circular.GetCount());
    EXPECT_EQ(3, circular.GetFunction().GetTable().GetCount());
    EXPECT_EQ(0, StoredInt(circular, "currentIndex"));
    // A shrink leaves the offset and the limit as they were. The limit 4 now lies beyond the three
    // samples, and evaluation has to cope with that, which the loop below checks.
    EXPECT_EQ(1, StoredInt(circular, "offset"));
    EXPECT_EQ(4, StoredInt(circular, "limit"));
    EXPECT_EQ(3, StoredInt(circular, "count"));
    for (double x = -1; x <= 5; x += 0.25)
        EXPECT_TRUE(std::isfinite(circular.Evaluate(x))) << x;

    // An offset that a shrink leaves beyond the table reads the last sample.
    auto shifted = MakeCircular<FloatNearest>({1, 2, 3, 4, 5}, 0, 4, 4, 0, 0);
    // With two samples the circle is 1 long, and offset 4 puts argument 0 at position 4. One turn
    // back gives 3, still past the end, so the last sample 2 is read; a full modulo would land on
    // position 0 and read 1.
    shifted.SetCount(2);
    EXPECT_EQ(4, StoredInt(shifted, "offset"));
    EXPECT_EQ(2.0, shifted.Evaluate(0));
    shifted.SetCount(0);
    EXPECT_EQ(0.0, shifted.Evaluate(0));
}

TEST(CircularLUTFunctionCases, RecordWithoutLimit)
{
    const FloatLinear table = MakeTable<FloatLinear>({1, 2, 3, 4}, 0, 3);
    CMemDataObject record;
    WriteCircularRecord(record, table, 1, 2, 4, std::nullopt);

    TCircularLUTFunction<FloatLinear> strict;
    EXPECT_FALSE(strict.DeSerialize(record));
    // A strict read reports the missing key yet keeps what it did read. A false result therefore
    // does not by itself mean an unchanged object, as it does for the corrupt records further
    // down.
    EXPECT_EQ(4, strict.GetCount());
    EXPECT_EQ(1, StoredInt(strict, "offset"));
    EXPECT_EQ(2, StoredInt(strict, "currentIndex"));
    EXPECT_EQ(0, StoredInt(strict, "limit"));
    // Argument 0 plus offset 1 is position 1. The valid span runs from 2 round to 0 and leaves
    // position 1 out, so sample 2, with the value 3, is held.
    EXPECT_EQ(3.0, strict.Evaluate(0));

    TCircularLUTFunction<FloatLinear> partial;
    EXPECT_TRUE(partial.DeSerialize(CPartialView(record)));
    EXPECT_EQ(Describe(strict), Describe(partial));
}

// Records whose integers disagree with the table, or whose table is refused, are refused
// whole: the function keeps its table and its integers.
TEST(CircularLUTFunctionCases, CorruptRecordsAreRefused)
{
    const FloatSpline table = MakeTable<FloatSpline>({1, 2, 3, 4, 5}, 0, 4);
    // Each row spoils one integer and leaves the others acceptable for a table of five samples, so
    // a refusal can be put down to that one.
    const struct
    {
        const char* what;
        std::int32_t offset, currentIndex, count, limit;
    } cases[] = {
        {"count differs from the table's", 0, 0, 4, 0}, {"count beyond the table", 0, 0, 6, 0},
        {"offset past the last sample", 5, 0, 5, 0},    {"negative offset", -1, 0, 5, 0},
        {"index past the last sample", 0, 5, 5, 0},     {"negative index", 0, -2, 5, 0},
        {"limit past the count", 0, 0, 5, 6},           {"negative limit", 0, 1, 5, -1},
    };
    for (const auto& c : cases)
    {
        auto circular = MakeCircular<FloatSpline>({9, 8, 7}, 0, 2, 1, 2, 1);
        const std::string before = Describe(circular);
        CMemDataObject record;
        WriteCircularRecord(record, table, c.offset, c.currentIndex, c.count, c.limit);
        EXPECT_FALSE(circular.DeSerialize(record)) << c.what;
        EXPECT_FALSE(circular.DeSerialize(CPartialView(record))) << c.what;
        EXPECT_EQ(before, Describe(circular)) << c.what;
    }

    // A table record that is refused inside a partial stream fails the read.
    auto circular = MakeCircular<FloatSpline>({9, 8, 7}, 0, 2, 1, 2, 1);
    const std::string before = Describe(circular);
    CMemDataObject tableRecord;
    // A table may not grow to a count for which its record brings no values. A partial stream
    // forgives missing keys, so the failure has to come up from the nested table.
    tableRecord.WriteInt("valuesCount", 100000);
    CMemDataObject functionRecord;
    functionRecord.WriteObject("table", Velmo::Serialization::CMemDataObjectWriter(&tableRecord));
    CMemDataObject record;
    record.WriteObject("function", Velmo::Serialization::CMemDataObjectWriter(&functionRecord));
    EXPECT_FALSE(circular.DeSerialize(CPartialView(record)));
    EXPECT_EQ(before, Describe(circular));
}

// ---- Deprecated circular function -------------------------------------------------------

using Deprecated = TDeprecatedCircularLUTFunction<FloatSpline>;

TEST(DeprecatedCircularLUTFunctionTest, ShiftsAndWrapsTheArgumentOnce)
{
    const FloatSpline table = MakeTable<FloatSpline>({0, 4, 1, 3, 2}, 0, 1);
    CMemDataObject record;
    record.WriteObject("table", TLookupTableSerializer<FloatSpline>(table));
    record.WriteFloat("offsetValue", 0.25f);
    Deprecated f;
    ASSERT_TRUE(f.DeSerialize(record));

    // The offset is in argument units here. A sum above max is reduced by the range once and then
    // clamped: 0.9 becomes 1.15 and reads at 0.15, while 3.0 becomes 3.25, then 2.25, and reads at
    // 1. The sum -0.25 is clamped to 0. The sum 0.75 + 0.25 equals max and is not wrapped, unlike
    // in the circular function.
    const struct
    {
        double x;
        float readAt;
    } cases[] = {{0.9, 0.9f + 0.25f - 1.0f}, {-0.5, 0.0f}, {0.5, 0.75f}, {0.75, 1.0f}, {3.0, 1.0f}, {0.0, 0.25f}};
    for (const auto& c : cases)
        EXPECT_NEAR(double(table.Evaluate(c.readAt)), f.Evaluate(c.x), 1e-6) << c.x;
}

TEST(DeprecatedCircularLUTFunctionTest, MissingOffsetFailsAndKeepsTheOffset)
{
    const FloatSpline table = MakeTable<FloatSpline>({0, 4, 1}, 0, 1);
    CMemDataObject full;
    full.WriteObject("table", TLookupTableSerializer<FloatSpline>(table));
    full.WriteFloat("offsetValue", 0.5f);
    Deprecated f;
    ASSERT_TRUE(f.DeSerialize(full));

    CMemDataObject tableOnly;
    const FloatSpline other = MakeTable<FloatSpline>({7, 8, 9}, 0, 1);
    tableOnly.WriteObject("table", TLookupTableSerializer<FloatSpline>(other));
    // The offset is required even on a partial stream, but the new table is taken over all the
    // same. With the old offset 0.5, argument 0 reads it at 0.5 and gives 8, and argument 0.5
    // reads it at 1 and gives 9.
    EXPECT_FALSE(f.DeSerialize(tableOnly));
    EXPECT_FALSE(f.DeSerialize(CPartialView(tableOnly)));
    EXPECT_EQ(8.0, f.Evaluate(0));
    EXPECT_EQ(9.0, f.Evaluate(0.5));
}

// ---- Stored keys --------------------------------------------------------------------------

TEST(LUTFunctionRecordTest, StoredKeys)
{
    const char* const table = "Object table={Bytes values=0000803f00000040;Float32 max=0x1p+0;Float32 min=0x0p+0;"
                              "Int32 valuesCount=2}";
    EXPECT_EQ(table, Describe(TLUTFunction<FloatNearest>(MakeTable<FloatNearest>({1, 2}, 0, 1))));
    // x + 1 over 0 to 1 samples as 1 and 2, the values given by hand above, so one table text
    // serves three classes. Their tables have different guards, which shows that guards are not
    // stored.
    EXPECT_EQ(std::string("Float32 offsetValue=0x0p+0;") + table, Describe(Deprecated(2, [](float x) { return x + 1; }, 0, 1)));
    EXPECT_EQ(std::string("Int32 count=2;Int32 currentIndex=0;Int32 limit=0;Int32 offset=0;Object function={") + table +
                  "}",
              Describe(TCircularLUTFunction<FloatLinear>(2, [](float x) { return x + 1; }, 0, 1)));
    EXPECT_EQ("Object table={Bytes values=000000000000f03f;Float64 max=0x1p+1;Float64 min=0x1p+0;Int32 valuesCount=1}",
              Describe(TLUTFunction<DoubleLinear>(1, [](double x) { return x; }, 1, 2)));
}

// ---- Factories, clones and the typed form ----------------------------------------------

template <class T>
T Shape(T x)
{
    // Two different arguments give the same value only when they add up to 1/3. The nine points of
    // MakeFilled are multiples of 0.5, so their samples all differ and a misplaced one shows.
    return T(3) * x * x - x + T(1) / T(3);
}

// Gives a made object its non-default state: a filled table and, for the circular kinds,
// their offsets.
template <class C>
std::unique_ptr<C> MakeFilled()
{
    using T = typename C::ValueType;
    auto object = std::make_unique<C>(9, &Shape<T>, T(-1), T(3));
    if constexpr (std::is_same_v<C, TCircularLUTFunction<typename C::TableType>>)
    {
        CMemDataObject record;
        // Start index 6 with limit 2 makes a span that runs over the end of the table, so a copy
        // that loses one of the integers evaluates differently.
        WriteCircularRecord(record, object->GetFunction().GetTable(), 2, 6, 9, 2);
        EXPECT_TRUE(object->DeSerialize(record));
    }
    if constexpr (std::is_same_v<C, Deprecated>)
    {
        CMemDataObject record;
        record.WriteObject("table", TLookupTableSerializer<FloatSpline>(object->GetTable()));
        record.WriteFloat("offsetValue", 0.5f);
        EXPECT_TRUE(object->DeSerialize(record));
    }
    return object;
}

template <class C>
class LUTFunctionClassTest : public ::testing::Test
{
};
using Classes = ::testing::Types<
    TLUTFunction<FloatNearest>, TLUTFunction<FloatLinear>, TLUTFunction<FloatSpline>, TLUTFunction<DoubleNearest>,
    TLUTFunction<DoubleLinear>, TLUTFunction<DoubleSpline>, TCircularLUTFunction<FloatNearest>,
    TCircularLUTFunction<FloatLinear>, TCircularLUTFunction<FloatSpline>, TCircularLUTFunction<DoubleSpline>, Deprecated>;
TYPED_TEST_SUITE(LUTFunctionClassTest, Classes);

// There is no general definition, so a class added to Classes without an id of its own fails to
// link. The ids are compared as text, so the case of the letters counts.
template <class C>
const char* ExpectedId();
template <> const char* ExpectedId<TLUTFunction<FloatNearest>>() { return "{231C870E-FE12-41c6-8C0D-922CA68AD4F4}"; }
template <> const char* ExpectedId<TLUTFunction<FloatLinear>>() { return "{1AB22102-22F5-45b9-BDAF-54B85C61968F}"; }
template <> const char* ExpectedId<TLUTFunction<FloatSpline>>() { return "{CBE364D9-829B-4dd4-91B0-69DE39D28923}"; }
template <> const char* ExpectedId<TLUTFunction<DoubleNearest>>() { return "{D568469B-FBD0-41d4-AAF7-B66CA0F5B62A}"; }
template <> const char* ExpectedId<TLUTFunction<DoubleLinear>>() { return "{0DC93898-2AE9-4dea-B435-A1E7D2862B8E}"; }
template <> const char* ExpectedId<TLUTFunction<DoubleSpline>>() { return "{629B2D7F-DC01-4b8f-807A-404F3C396155}"; }
template <> const char* ExpectedId<TCircularLUTFunction<FloatNearest>>() { return "{C33C6CF6-09E7-47A3-BDEA-D6859969022E}"; }
template <> const char* ExpectedId<TCircularLUTFunction<FloatLinear>>() { return "{1591F27D-516A-4D26-806D-BCAF5444EE31}"; }
template <> const char* ExpectedId<TCircularLUTFunction<FloatSpline>>() { return "{AAC13163-0B6E-4a60-A1BE-257878A0B336}"; }
template <> const char* ExpectedId<TCircularLUTFunction<DoubleSpline>>() { return "{F659F5AF-E3E2-455d-82B7-F07A47473B31}"; }
template <> const char* ExpectedId<Deprecated>() { return "{C2D27847-1FD3-461e-9E92-922EAE3D07E2}"; }

// Goes 1 beyond each end of the range -1 to 3 that MakeFilled uses, so clamped reads are compared
// too. The step 1/32 is exact, so x reaches 4 and gives 6 * 32 + 1 = 193 values.
std::vector<double> Sample(const IFunction& f)
{
    std::vector<double> values;
    for (double x = -2; x <= 4; x += 1.0 / 32)
        values.push_back(f.Evaluate(x));
    return values;
}

TYPED_TEST(LUTFunctionClassTest, RegisteredUnderItsClassIdForIFunctionOnly)
{
    const char* id = ExpectedId<TypeParam>();
    EXPECT_TRUE((Velmo::Runtime::TStaticFactory<TypeParam, IFunction>::registered));
    EXPECT_TRUE(Velmo::Runtime::IsRegistered(id, IFunction::InterfaceId));

    const std::unique_ptr<IFunction> made(
        static_cast<IFunction*>(Velmo::Runtime::CreateObject(id, IFunction::InterfaceId)));
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, dynamic_cast<TypeParam*>(made.get()));
    EXPECT_STREQ(id, made->GetTypeId());
    for (double x : {-1.0, 0.0, 0.5, 2.0})
        EXPECT_EQ(0.0, made->Evaluate(x));

    Velmo::Runtime::IObjectFactory* factory = Velmo::Runtime::TObjectFactory<TypeParam, IFunction>::GetFactory();
    EXPECT_EQ(nullptr, factory->CreateObject(id, IBinaryFunction::InterfaceId));
    // The other id must be a registered one that differs from the tested one. Null then means that
    // this factory refuses a foreign id, not that the id is unknown.
    const char* other = std::string(id) == ExpectedId<Deprecated>() ? ExpectedId<TLUTFunction<FloatSpline>>()
                                                                     : ExpectedId<Deprecated>();
    EXPECT_EQ(nullptr, factory->CreateObject(other, IFunction::InterfaceId));
    EXPECT_EQ(nullptr, Velmo::Runtime::CreateObject(id, IBinaryFunction::InterfaceId));
}

// A clone, and a copy stored in the typed form and created back through the registry,
// evaluate exactly as the original everywhere.
TYPED_TEST(LUTFunctionClassTest, ClonesAndTypedFormRoundTripsEvaluateIdentically)
{
    const std::unique_ptr<TypeParam> original = MakeFilled<TypeParam>();
    const std::vector<double> expected = Sample(*original);

    const std::unique_ptr<IFunction> clone(original->Clone());
    ASSERT_NE(nullptr, dynamic_cast<TypeParam*>(clone.get()));
    EXPECT_EQ(expected, Sample(*clone));

    CMemDataObject stored;
    ASSERT_TRUE(CTypeSerializer(clone.get()).Serialize(stored));
    // The reader is told the interface but not the class; which class to create has to come from
    // the stored record.
    IFunction* loaded = nullptr;
    TRuntimeDeSerializer<IFunction> reader(&loaded);
    ASSERT_TRUE(reader.DeSerialize(stored));
    const std::unique_ptr<IFunction> owned(loaded);
    ASSERT_NE(nullptr, dynamic_cast<TypeParam*>(loaded));
    EXPECT_STREQ(ExpectedId<TypeParam>(), loaded->GetTypeId());
    EXPECT_EQ(expected, Sample(*loaded));
    // Equal evaluation could miss state that does not affect the sampled points, so the records
    // are compared as text too.
    EXPECT_EQ(Describe(*original), Describe(*loaded));
}

} // namespace

} // namespace LUTFunctionTestLocal
