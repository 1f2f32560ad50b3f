/*
 * Checks a table of samples under three interpolation rules, nearest, linear and constrained
 * spline, in float and double, and then the record it is stored in. An argument maps to the
 * position (x - min) * (N - 1) / (max - min), and the rule reads around it from storage that holds
 * the samples plus guard entries. SetValues and the filling constructor write those guards, while
 * SetCount leaves them alone. The record tests tell strict streams, where a missing key fails the
 * read, from partial ones, where the old value stays, and expect a corrupt record to leave the
 * table as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Velmo/Math/LookupTable.h"
#include "Velmo/Math/LookupTableSerializer.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LookupTableTestLocal
{

namespace {

using namespace Velmo::Core;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::TLookupTableDeSerializer;
using Velmo::Serialization::TLookupTableSerializer;
using Velmo::Serialization::Testing::CPartialView;

using FloatNearest = TLookupTable<float, TNearestInterpolator<float, float>>;
using FloatLinear = TLookupTable<float, TLinearInterpolator<float, float>>;
using FloatSpline = TLookupTable<float, TConstrainedSplineInterpolator<float, float>>;
using DoubleNearest = TLookupTable<double, TNearestInterpolator<double, double>>;
using DoubleLinear = TLookupTable<double, TLinearInterpolator<double, double>>;
using DoubleSpline = TLookupTable<double, TConstrainedSplineInterpolator<double, double>>;

template <class Table>
Table MakeTable(const std::vector<typename Table::ValueType>& samples, typename Table::ValueType min,
                typename Table::ValueType max)
{
    Table table(0, nullptr, min, max);
    table.SetValues(samples.data(), int(samples.size()));
    return table;
}

// Goes through GetSample, which leaves the guards out; the first stored entry of a spline table is
// a guard, not a sample.
template <class Table>
std::vector<typename Table::ValueType> Samples(const Table& table)
{
    std::vector<typename Table::ValueType> samples;
    for (int i = 0; i < table.GetCount(); ++i)
        samples.push_back(table.GetSample(i));
    return samples;
}

template <class Table>
class LookupTableTest : public ::testing::Test
{
};

using TableTypes = ::testing::Types<FloatNearest, FloatLinear, FloatSpline, DoubleNearest, DoubleLinear, DoubleSpline>;
TYPED_TEST_SUITE(LookupTableTest, TableTypes);

// Every rule returns the samples themselves at the sample points, the end samples outside
// the range and the first sample for NaN.
TYPED_TEST(LookupTableTest, SamplesEndsAndNaN)
{
    using T = typename TypeParam::ValueType;
    // Five samples over 10 to 18 lie 2 apart, so x = 14 is position (14 - 10) * 4 / 8 = 2 and
    // gives the sample 2. These numbers are exact in float, which allows an equal comparison.
    const std::vector<T> samples = {1, 3, 2, 5, 4};
    const TypeParam table = MakeTable<TypeParam>(samples, 10, 18);
    ASSERT_EQ(5, table.GetCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(samples[i], table.Evaluate(T(10 + 2 * i))) << "sample " << i;
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();
    EXPECT_EQ(1, table.Evaluate(9));
    EXPECT_EQ(1, table.Evaluate(-inf));
    // NaN compares false with everything, so plain tests for too low and too high would let it
    // through to the index calculation.
    EXPECT_EQ(1, table.Evaluate(nan));
    EXPECT_EQ(4, table.Evaluate(19));
    EXPECT_EQ(4, table.Evaluate(inf));
}

TYPED_TEST(LookupTableTest, EqualEndsGiveTheFirstSample)
{
    using T = typename TypeParam::ValueType;
    // With min equal to max the scale would divide by a range of 0, so every argument has to end
    // at the first sample, 7.
    const TypeParam table = MakeTable<TypeParam>({7, 3, 5}, 2, 2);
    for (T x : {T(-1), T(2), T(3), std::numeric_limits<T>::quiet_NaN()})
        EXPECT_EQ(7, table.Evaluate(x)) << x;
}

// An empty table (as a factory makes it, or after SetValues of nothing) has no sample.
TYPED_TEST(LookupTableTest, EmptyTableEvaluatesToZero)
{
    using T = typename TypeParam::ValueType;
    TypeParam made;
    EXPECT_EQ(0, made.GetCount());
    TypeParam emptied = MakeTable<TypeParam>({4, 5}, 0, 1);
    emptied.SetValues(nullptr, 0);
    for (const TypeParam* table : {&made, &emptied})
        for (T x : {T(-1), T(0), T(0.5), T(1), std::numeric_limits<T>::quiet_NaN()})
        {
            EXPECT_EQ(0, table->Evaluate(x));
            EXPECT_EQ(0, table->EvaluateAtPosition(x));
        }
    // The emptied table still has storage for its guards, and they must not go on repeating the
    // old samples 4 and 5.
    for (int i = 0; i < TypeParam::GuardCount; ++i)
        EXPECT_EQ(0, emptied.GetData()[i]);
}

// The argument max maps to N - 1 give or take rounding; whatever the rounding, the read
// stays inside the storage (ends and guards hold 1 and 9, anything else would be read
// outside it). Exactly at N - 1 the last sample comes out unchanged.
TYPED_TEST(LookupTableTest, ArgumentMaxReadsInsideTheStorageForAnyRange)
{
    using T = typename TypeParam::ValueType;
    for (int count : {2, 3, 7, 100, 2049})
        for (T min : {T(-3.3), T(0.001), T(0.1), T(17)})
            for (T width : {T(0.7), T(0.999), T(1e-3), T(22000)})
            {
                std::vector<T> samples(size_t(count), T(1));
                samples.back() = T(9);
                const TypeParam table = MakeTable<TypeParam>(samples, min, min + width);
                // The argument repeats the sum passed as max, so both round to the same value. Its
                // position can still come out slightly above N - 1, where a rule that reads the
                // next entry would leave the storage without a clamp or a guard.
                const T v = table.Evaluate(min + width);
                EXPECT_TRUE(v >= T(1) && v <= T(9)) << v << " at " << count << " " << min << " " << width;
            }
    const TypeParam exact = MakeTable<TypeParam>({1, 2, 3}, 0, 2);
    EXPECT_EQ(3, exact.Evaluate(2));
    EXPECT_EQ(3, exact.EvaluateAtPosition(T(2.001)));
    EXPECT_EQ(3, exact.EvaluateAtPosition(std::numeric_limits<T>::infinity()));
    EXPECT_EQ(1, exact.EvaluateAtPosition(T(-0.5)));
}

// Fill samples f at the N points and at the ends for the guards, once per stored entry.
TYPED_TEST(LookupTableTest, FillSamplesOncePerStoredEntry)
{
    using T = typename TypeParam::ValueType;
    // A lambda without captures can still use a static variable, so it can pass as a plain
    // function pointer. The list outlives a run of the test, hence the clear.
    static std::vector<T> calls;
    calls.clear();
    const TypeParam table(5, [](T x) {
        calls.push_back(x);
        return x * x;
    }, 2, 10);
    ASSERT_EQ(size_t(5 + TypeParam::GuardCount), calls.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(T(2 + 2 * i) * T(2 + 2 * i), table.GetSample(i));
    EXPECT_EQ(T(100), table.Evaluate(10));
    EXPECT_EQ(T(4), table.Evaluate(2));

    calls.clear();
    // One sample leaves N - 1 = 0 as the divisor of the step, and 0 / 0 would hand NaN to the
    // function. The sample is taken at min instead: 3 + 1 = 4.
    const TypeParam single(1, [](T x) {
        calls.push_back(x);
        return x + 1;
    }, 3, 8);
    EXPECT_EQ(4, single.GetSample(0));
    for (T x : calls)
        EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(4, single.Evaluate(5));
}

// A growth keeps the entries that fit and zeroes the new ones; the guards are left to
// Fill and SetValues.
TYPED_TEST(LookupTableTest, SetCountKeepsContentsAndZeroesGrowth)
{
    TypeParam table = MakeTable<TypeParam>({1, 2, 3}, 0, 2);
    const int oldSize = 3 + TypeParam::GuardCount;
    // Contents are kept by storage entry, not by sample. A spline table stores 1, 2, 3 as 1 1 2 3
    // 3 3; after growth to 6 its old end guards count as samples, which then read 1, 2, 3, 3, 3,
    // 0. New samples and guards need a SetValues after growing.
    std::vector<typename TypeParam::ValueType> before(table.GetData(), table.GetData() + oldSize);
    table.SetCount(6);
    EXPECT_EQ(6, table.GetCount());
    for (int i = 0; i < oldSize; ++i)
        EXPECT_EQ(before[i], table.GetData()[i]) << i;
    for (int i = oldSize; i < 6 + TypeParam::GuardCount; ++i)
        EXPECT_EQ(0, table.GetData()[i]) << i;
    // The scale follows the new count at once: 5 intervals over a range of 2.
    EXPECT_DOUBLE_EQ(5.0 / 2.0, table.GetScale());

    table.SetCount(2);
    EXPECT_EQ(1, table.GetSample(0));
    EXPECT_EQ(2, table.GetSample(1));
    // A negative count is taken as 0.
    table.SetCount(-4);
    EXPECT_EQ(0, table.GetCount());
    EXPECT_EQ(0, table.Evaluate(1));
}

TYPED_TEST(LookupTableTest, CopiesOwnTheirSamples)
{
    TypeParam original = MakeTable<TypeParam>({1, 2, 3}, 0, 2);
    const TypeParam copy(original);
    TypeParam assigned;
    assigned = original;
    // Changing the original after both copies are made shows whether they share storage with it:
    // shared samples would give 7 where 2 and 3 are expected.
    original.SetValues(std::vector<typename TypeParam::ValueType>{7, 7, 7}.data(), 3);
    // The cast gives both pointers the same type, which the braced list needs to deduce its
    // element type.
    for (const TypeParam* table : {&copy, const_cast<const TypeParam*>(&assigned)})
    {
        EXPECT_EQ(3, table->GetCount());
        EXPECT_EQ(2, table->Evaluate(1));
        EXPECT_EQ(3, table->Evaluate(2));
        EXPECT_EQ(original.GetScale(), table->GetScale());
    }
}

// The guards repeat the end samples where each rule needs them.
TEST(LookupTableGuardsTest, SetValuesRepeatsTheEndSamples)
{
    // Linear interpolation reads samples k and k + 1, so at the last position it needs one entry
    // more. The spline also needs a neighbour on either side for its slopes, k - 1 to k + 2, hence
    // one entry in front and two behind.
    const FloatLinear linear = MakeTable<FloatLinear>({4, 5, 6}, 0, 1);
    EXPECT_EQ(std::vector<float>({4, 5, 6, 6}), std::vector<float>(linear.GetData(), linear.GetData() + 4));
    const DoubleSpline spline = MakeTable<DoubleSpline>({4, 5, 6}, 0, 1);
    EXPECT_EQ(std::vector<double>({4, 4, 5, 6, 6, 6}), std::vector<double>(spline.GetData(), spline.GetData() + 6));
    const FloatNearest nearest = MakeTable<FloatNearest>({4, 5, 6}, 0, 1);
    EXPECT_EQ(std::vector<float>({4, 5, 6}), std::vector<float>(nearest.GetData(), nearest.GetData() + 3));
}

TEST(LookupTableRulesTest, NearestRoundsHalvesUpward)
{
    const DoubleNearest table = MakeTable<DoubleNearest>({10, 20, 30, 40}, 0, 3);
    // The halves tell rounding up from rounding to even: 2.5 goes to index 3 and gives 40, where
    // rounding to even would pick index 2 and 30. Likewise 0.5 gives 20, not 10.
    const struct
    {
        double x, expected;
    } cases[] = {{0.49, 10}, {0.5, 20}, {1.5, 30}, {2.5, 40}, {2.49, 30}, {3, 40}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, table.Evaluate(c.x)) << c.x;
}

TEST(LookupTableRulesTest, LinearInterpolatesBetweenNeighbours)
{
    // The scale is 3 / 6 = 0.5. Argument 3.5 gives position 1.25 and 20 * 0.75 + 0 * 0.25 = 15;
    // 6.5 gives position 2.75 and 0 * 0.25 + 40 * 0.75 = 30.
    const DoubleLinear table = MakeTable<DoubleLinear>({10, 20, 0, 40}, 1, 7);
    const struct
    {
        double x, expected;
    } cases[] = {{1, 10}, {2, 15}, {3.5, 15}, {5, 0}, {6.5, 30}, {7, 40}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, table.Evaluate(c.x)) << c.x;
}

// Samples 0, 1, 2, 3: the inner slopes are 1, the end slopes 0.
TEST(LookupTableRulesTest, SplineKernelValues)
{
    const DoubleSpline table = MakeTable<DoubleSpline>({0, 1, 2, 3}, 0, 3);
    EXPECT_DOUBLE_EQ(1.5, table.Evaluate(1.5));
    // Halfway through an interval of length 1, a cubic with end slopes a and b gives the mean of
    // the samples plus (a - b) / 8. From 0 to 1 that is 0.5 + (0 - 1) / 8 = 0.375, and from 2 to 3
    // it is 2.5 + (1 - 0) / 8 = 2.625. In the middle interval the slopes are equal and the mean
    // 1.5 stays.
    EXPECT_DOUBLE_EQ(0.375, table.Evaluate(0.5));
    EXPECT_DOUBLE_EQ(2.625, table.Evaluate(2.5));
    const FloatSpline single = MakeTable<FloatSpline>({0, 1, 2, 3}, 0, 3);
    EXPECT_NEAR(1.5f, single.Evaluate(1.5f), 1e-6f);
    EXPECT_NEAR(0.375f, single.Evaluate(0.5f), 1e-6f);
}

// The constrained spline stays between the neighbouring samples on any data, is flat at
// local extremes and at both ends.
TEST(LookupTableRulesTest, SplineNeverOvershoots)
{
    // The sets hold a smooth rise, repeated turns, flat stretches beside jumps, and neighbouring
    // steps that differ by a factor of about a million.
    const std::vector<std::vector<double>> data = {
        {0, 1, 4, 9, 16, 25}, {0, 3, 1, 4, 1, 5, 9, 2, 6}, {5, 5, 5, 0, 0, 10, -10}, {-1e-3, 1e6, 1e6 + 1, 0}};
    for (const std::vector<double>& samples : data)
    {
        const int n = int(samples.size());
        const DoubleSpline table = MakeTable<DoubleSpline>(samples, 0, n - 1);
        for (int k = 0; k + 1 < n; ++k)
        {
            const double lo = std::min(samples[k], samples[k + 1]);
            const double hi = std::max(samples[k], samples[k + 1]);
            for (int step = 0; step <= 64; ++step)
            {
                const double v = table.Evaluate(k + step / 64.0);
                // The slack is relative to the bound, so where the bound is 0 none is allowed.
                EXPECT_GE(v, lo - 1e-9 * std::fabs(lo)) << "interval " << k << " step " << step;
                EXPECT_LE(v, hi + 1e-9 * std::fabs(hi)) << "interval " << k << " step " << step;
            }
        }
    }

    const double e = 1e-3;
    const DoubleSpline peak = MakeTable<DoubleSpline>({0, 2, 0}, 0, 2);
    EXPECT_LE(peak.Evaluate(1 - e), 2.0);
    // With slope 0 at both ends of a rise of 2, the curve at distance e from the peak is lower by
    // about 3 * 2 * e * e = 6e-6, within 1e-5. A straight line would already be 2e-3 lower.
    EXPECT_NEAR(2.0, peak.Evaluate(1 - e), 1e-5);
    EXPECT_NEAR(2.0, peak.Evaluate(1 + e), 1e-5);
    const DoubleSpline rising = MakeTable<DoubleSpline>({1, 2, 4}, 0, 2);
    EXPECT_NEAR(1.0, rising.Evaluate(e), 1e-5);
    EXPECT_NEAR(4.0, rising.Evaluate(2 - e), 1e-5);
    // The middle sample is no extreme, so the curve has to keep rising through it: more than 1e-3
    // over a step of 1e-3 means a slope above 1.
    EXPECT_GT(rising.Evaluate(1 + e) - 2.0, 1e-3);
}

// ---- Stored record ----------------------------------------------------------------------

TYPED_TEST(LookupTableTest, RecordRoundTripRestoresTheTable)
{
    using T = typename TypeParam::ValueType;
    const TypeParam original = MakeTable<TypeParam>({T(0.1), T(-2.5), T(3e7), T(4), T(1) / T(3)}, T(-0.3), T(7.7));
    CMemDataObject record;
    ASSERT_TRUE(TLookupTableSerializer<TypeParam>(original).Serialize(record));
    EXPECT_EQ(4u, record.GetCount());

    T min = 0;
    EXPECT_TRUE(Velmo::Serialization::Detail::ReadTableNumber(record, "min", min));
    EXPECT_EQ(T(-0.3), min);
    std::uint64_t size = 0;
    ASSERT_TRUE(record.CopyBinary("values", nullptr, &size));
    // The block holds the five samples alone. The guards are built anew on reading, which the
    // memcmp over the whole storage below checks.
    EXPECT_EQ(5 * sizeof(T), size);

    TypeParam read = MakeTable<TypeParam>({9, 9}, 1, 2);
    ASSERT_TRUE(TLookupTableDeSerializer<TypeParam>(read).DeSerialize(record));
    EXPECT_EQ(5, read.GetCount());
    EXPECT_EQ(original.GetMin(), read.GetMin());
    EXPECT_EQ(original.GetMax(), read.GetMax());
    EXPECT_EQ(original.GetScale(), read.GetScale());
    const int storageSize = 5 + TypeParam::GuardCount;
    EXPECT_EQ(0, std::memcmp(original.GetData(), read.GetData(), storageSize * sizeof(T)));

    const TypeParam empty;
    CMemDataObject emptyRecord;
    ASSERT_TRUE(TLookupTableSerializer<TypeParam>(empty).Serialize(emptyRecord));
    ASSERT_TRUE(TLookupTableDeSerializer<TypeParam>(read).DeSerialize(emptyRecord));
    EXPECT_EQ(0, read.GetCount());
    EXPECT_EQ(0, read.Evaluate(1));
}

// Writes a record with the parts given; values are written as the table's type.
template <class T>
void WriteRecord(CMemDataObject& record, std::optional<T> min, std::optional<T> max, std::optional<std::int32_t> count,
                 std::optional<std::vector<T>> values)
{
    if (min)
        Velmo::Serialization::Detail::WriteTableNumber(record, "min", *min);
    if (max)
        Velmo::Serialization::Detail::WriteTableNumber(record, "max", *max);
    if (count)
        record.WriteInt("valuesCount", *count);
    if (values)
        record.WriteBinary("values", values->data(), values->size() * sizeof(T));
}

TEST(LookupTableRecordTest, MissingValuesOnStrictAndPartialStreams)
{
    const std::vector<double> three = {1, 2, 3};
    DoubleLinear base = MakeTable<DoubleLinear>(three, 4, 6);

    {
        // No count on a strict stream: the table is emptied and the read fails.
        DoubleLinear table = base;
        CMemDataObject record;
        WriteRecord<double>(record, 1.0, 2.0, std::nullopt, std::nullopt);
        EXPECT_FALSE(TLookupTableDeSerializer<DoubleLinear>(table).DeSerialize(record));
        EXPECT_EQ(0, table.GetCount());
        EXPECT_EQ(1.0, table.GetMin());
        EXPECT_EQ(2.0, table.GetMax());
    }
    {
        // The same on a partial stream keeps the count and the samples.
        DoubleLinear table = base;
        CMemDataObject record;
        WriteRecord<double>(record, 1.0, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_TRUE(TLookupTableDeSerializer<DoubleLinear>(table).DeSerialize(CPartialView(record)));
        EXPECT_EQ(three, Samples(table));
        EXPECT_EQ(1.0, table.GetMin());
        EXPECT_EQ(6.0, table.GetMax());
        // The kept samples now cover 1 to 6, so 3.5 is position 2.5 * 2 / 5 = 1, which is the
        // sample 2.
        EXPECT_DOUBLE_EQ(2.0, table.Evaluate(3.5));
    }
    {
        // Missing ends on a strict stream become 0; the samples are still read.
        DoubleLinear table = base;
        CMemDataObject record;
        WriteRecord<double>(record, std::nullopt, 8.0, 2, std::vector<double>{5, 6});
        EXPECT_FALSE(TLookupTableDeSerializer<DoubleLinear>(table).DeSerialize(record));
        EXPECT_EQ(0.0, table.GetMin());
        EXPECT_EQ(8.0, table.GetMax());
        EXPECT_EQ(std::vector<double>({5, 6}), Samples(table));
        // Over 0 to 8, argument 4 is position 4 * 1 / 8 = 0.5, halfway between 5 and 6.
        EXPECT_EQ(5.5, table.Evaluate(4));
    }
    {
        // A count that shrinks the table without samples keeps the first ones.
        DoubleLinear table = base;
        CMemDataObject record;
        WriteRecord<double>(record, 4.0, 6.0, 2, std::nullopt);
        EXPECT_TRUE(TLookupTableDeSerializer<DoubleLinear>(table).DeSerialize(CPartialView(record)));
        EXPECT_EQ(std::vector<double>({1, 2}), Samples(table));
    }
    {
        // The ends are stored with the table's own type: a float record is no double record.
        DoubleLinear table = base;
        CMemDataObject record;
        WriteRecord<float>(record, 1.0f, 2.0f, 3, std::vector<float>{1, 2, 3});
        EXPECT_FALSE(TLookupTableDeSerializer<DoubleLinear>(table).DeSerialize(record));
    }
}

// Records that would break the table or allocate more than the stream holds are refused
// whole: the read fails and the table keeps everything it had.
TEST(LookupTableRecordTest, CorruptRecordsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> two = {1, 2};
    // Finite ends are not enough. The difference of -3e38 and 3e38 overflows float, and 1e-45f
    // becomes the smallest positive float, so dividing the 1999 intervals by it overflows as well.
    // A count of 1 << 30 floats would take 4 GiB and has to be refused for want of values to fill
    // it. In the row with four values and no count, the kept count is 3, so the block does not
    // fit.
    const struct
    {
        const char* what;
        std::optional<float> min, max;
        std::optional<std::int32_t> count;
        std::optional<std::vector<float>> values;
        bool partial;
    } cases[] = {
        {"negative count", 0.f, 1.f, -1, std::vector<float>{}, false},
        {"huge count without values", 0.f, 1.f, 1 << 30, std::nullopt, false},
        {"count above the cap", 0.f, 1.f, (1 << 24) + 1, std::nullopt, true},
        {"count grows without values", 0.f, 1.f, 1000, std::nullopt, true},
        {"short values", 0.f, 1.f, 3, two, false},
        {"long values", 0.f, 1.f, 1, two, false},
        {"values without count, strict", 0.f, 1.f, std::nullopt, two, false},
        {"values not matching the kept count", 0.f, 1.f, std::nullopt, std::vector<float>{1, 2, 3, 4}, true},
        {"NaN min", nan, 1.f, 2, two, false},
        {"infinite max", 0.f, inf, 2, two, false},
        {"range too wide", -3e38f, 3e38f, 2, two, false},
        {"range too narrow", 0.f, 1e-45f, 2000, std::vector<float>(2000, 1.f), false},
    };
    for (const auto& c : cases)
    {
        FloatSpline table = MakeTable<FloatSpline>({3, 4, 5}, -1, 1);
        // Six entries are the three samples and three guards, so a refused read that changed a
        // guard would show too.
        const std::vector<float> before(table.GetData(), table.GetData() + 6);
        CMemDataObject record;
        WriteRecord<float>(record, c.min, c.max, c.count, c.values);
        TLookupTableDeSerializer<FloatSpline> reader(table);
        EXPECT_FALSE(c.partial ? reader.DeSerialize(CPartialView(record)) : reader.DeSerialize(record)) << c.what;
        EXPECT_EQ(3, table.GetCount()) << c.what;
        EXPECT_EQ(-1.f, table.GetMin()) << c.what;
        EXPECT_EQ(1.f, table.GetMax()) << c.what;
        EXPECT_EQ(before, std::vector<float>(table.GetData(), table.GetData() + 6)) << c.what;
        EXPECT_EQ(4.f, table.Evaluate(0)) << c.what;
    }

    // A block whose size is not a whole number of samples.
    DoubleNearest table = MakeTable<DoubleNearest>({3, 4}, 0, 1);
    CMemDataObject record;
    WriteRecord<double>(record, 0.0, 1.0, 1, std::nullopt);
    // Five bytes are no multiple of the 8 bytes of a double, so no count could match this block.
    record.WriteBinary("values", "12345", 5);
    EXPECT_FALSE(TLookupTableDeSerializer<DoubleNearest>(table).DeSerialize(record));
    EXPECT_EQ(std::vector<double>({3, 4}), Samples(table));
}

} // namespace

} // namespace LookupTableTestLocal
