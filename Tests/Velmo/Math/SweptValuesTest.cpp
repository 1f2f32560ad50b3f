/*
 * CSweptValues records values against rising times in a ring of slots; Evaluate takes an offset
 * from the newest time, interpolates linearly between neighbours, holds the newest value for later
 * offsets and returns the default before the oldest kept point. Tests build histories through
 * History, which resets before adding, and compare evaluations over SampleOffsets when whole
 * curves must match. The later ones serialize a history, overwrite single keys and read it back,
 * separating harmless changes from layouts that must be refused.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CountingFunctions.h"
#include "Velmo/Math/SweptValues.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"

namespace {

using namespace Velmo::Math;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::IWriteDataStream;
using Velmo::Serialization::Testing::CPartialView;
using VelmoTests::CWriteWith;

// Differs from every other result expected in the interpolation table, so a fall back to the
// default cannot pass for an interpolated value.
constexpr double kDefault = 7.0;

// Points must come in rising time order. Reset keeps the default set before it. The check is
// EXPECT_TRUE because a fatal assertion needs a function returning void.
CSweptValues History(unsigned capacity, std::initializer_list<std::pair<double, double>> points)
{
    CSweptValues history;
    history.SetDefaultValue(kDefault);
    history.Reset(capacity);
    for (const auto& [time, value] : points)
        EXPECT_TRUE(history.AddPoint(time, value)) << time;
    return history;
}

std::vector<double> SampleOffsets()
{
    std::vector<double> offsets;
    // 0.125 is exact in binary, so the loop reaches 1 without drift and yields 57 offsets, from
    // before the oldest point of the histories used to after the newest.
    for (double x = -6.0; x <= 1.0; x += 0.125)
        offsets.push_back(x);
    return offsets;
}

TEST(SweptValuesTest, ResetRoundsTheCapacityUpToAPowerOfTwo)
{
    // At least two slots are made and at most 1 << 20; in between the request goes up to the next
    // power of two, as 5 to 8, while 8 stays 8.
    const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}, {UINT_MAX, 1 << 20}};
    for (const auto& [requested, capacity] : cases)
    {
        CSweptValues history;
        history.Reset(requested);
        EXPECT_EQ(capacity, history.GetCapacity()) << requested;
        EXPECT_EQ(0, history.GetPointsCount());
    }
}

TEST(SweptValuesTest, InterpolatesBetweenTheRecordedPoints)
{
    struct SCase
    {
        const char* name;
        std::function<CSweptValues()> make;
        double x;
        double expected;
    };
    auto none = [] { return History(4, {}); };
    auto one = [] { return History(4, {{10, 5}}); };
    auto two = [] { return History(4, {{10, 1}, {11, 3}}); };
    // Five points in four slots overwrite the one at time 0. The newest time is 4, so -3 is the
    // kept point at 1 and -0.5 is 3.5, halfway between 30 and 40.
    auto wrapped = [] { return History(4, {{0, 0}, {1, 10}, {2, 20}, {3, 30}, {4, 40}}); };
    // The average rate is one interval per second, while the first two intervals share a single
    // second. Offset -2.5 is time 0.5, between 0.1 and 1, giving 1 + 0.4 / 0.9.
    auto uneven = [] { return History(8, {{0, 0}, {0.1, 1}, {1, 2}, {3, 6}}); };
    const SCase cases[] = {
        {"no points, past", none, -1, kDefault},
        {"no points, now", none, 0, kDefault},
        {"one point, now", one, 0, 5},
        {"one point, past", one, -0.1, kDefault},
        {"midway", two, -0.5, 2},
        {"quarter", two, -0.25, 2.5},
        {"oldest point", two, -1, 1},
        {"before the oldest", two, -2, kDefault},
        {"future", two, 0.7, 3},
        {"wrapped, oldest kept point", wrapped, -3, 10},
        {"wrapped, overwritten time", wrapped, -3.5, kDefault},
        {"wrapped, newest segment", wrapped, -0.5, 35},
        {"uneven, long segment", uneven, -2.5, 1 + 0.4 / 0.9},
        {"uneven, short segment", uneven, -2.95, 0.5},
        {"uneven, last segment", uneven, -1, 4},
        {"NaN offset", two, std::nan(""), kDefault},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(c.expected, c.make().Evaluate(c.x), 1e-12) << c.name;
}

TEST(SweptValuesTest, AddPointNeedsALaterTimeAndACapacity)
{
    CSweptValues history = History(4, {{10, 1}, {11, 3}});
    // An equal time is refused as well as an earlier one, and the newest value stays 3.
    EXPECT_FALSE(history.AddPoint(11, 7));
    EXPECT_FALSE(history.AddPoint(10.5, 7));
    EXPECT_EQ(3.0, history.Evaluate(0));

    std::unique_ptr<IFunction> made(
        static_cast<IFunction*>(Velmo::Runtime::CreateObject(CSweptValues::ClassId, IFunction::InterfaceId)));
    auto& fresh = dynamic_cast<CSweptValues&>(*made);
    // Never reset, the object has no slots: it takes no points and gives 0.
    EXPECT_FALSE(fresh.AddPoint(1, 2));
    EXPECT_EQ(0.0, fresh.Evaluate(0));
}

TEST(SweptValuesTest, MeasuresThePointRateOverTheKeptPoints)
{
    EXPECT_EQ(1.0, History(4, {{0, 0}, {1, 0}, {2, 0}}).GetPointsPerSecond());
    // The rate counts intervals, not points. The point at 0 was overwritten, so one interval over
    // 10.5 - 10 gives 2.
    CSweptValues wrapped = History(2, {{0, 0}, {10, 0}, {10.5, 0}});
    EXPECT_EQ(2, wrapped.GetPointsCount());
    EXPECT_EQ(2.0, wrapped.GetPointsPerSecond());
}

TEST(SweptValuesTest, RoundTripEvaluatesIdentically)
{
    // Nine points in eight slots, so the layout read back has wrapped and its oldest point is not
    // in the first slot.
    CSweptValues original = History(8, {{0, 1}, {0.5, -2}, {1.25, 4}, {2, 8}, {3, 0}, {3.5, 1}, {4, 2}, {5, 3}, {6, -1}});
    original.SetDuration(4);
    CMemDataObject data;
    ASSERT_TRUE(original.Serialize(data));
    std::unique_ptr<IFunction> made(
        static_cast<IFunction*>(Velmo::Runtime::CreateObject(CSweptValues::ClassId, IFunction::InterfaceId)));
    ASSERT_TRUE(made->DeSerialize(data));
    for (double x : SampleOffsets())
        EXPECT_EQ(original.Evaluate(x), made->Evaluate(x)) << x;
    EXPECT_EQ(4.0, dynamic_cast<CSweptValues&>(*made).GetDuration());

    // A partial state holding one key changes only that key.
    CMemDataObject onlyDuration;
    ASSERT_TRUE(onlyDuration.WriteDouble("duration", 9));
    // Through the partial view absent keys leave the object's fields alone, whereas a plain read
    // fails when a key such as the mask is missing.
    EXPECT_TRUE(made->DeSerialize(CPartialView(onlyDuration)));
    EXPECT_EQ(9.0, dynamic_cast<CSweptValues&>(*made).GetDuration());
    for (double x : SampleOffsets())
        EXPECT_EQ(original.Evaluate(x), made->Evaluate(x)) << x;
}

// The stored rate only picks where the time search starts: any stored value, including
// ones whose product with the offset overflows an int, leaves the results unchanged.
TEST(SweptValuesTest, StoredPointRateNeverChangesTheResults)
{
    CSweptValues original = History(8, {{0, 1}, {0.5, -2}, {1.25, 4}, {2, 8}, {3, 0}});
    const double rates[] = {0.0, -3.0, 1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")};
    for (double rate : rates)
    {
        CMemDataObject data;
        ASSERT_TRUE(original.Serialize(data));
        ASSERT_TRUE(data.WriteDouble("pointsPerSecond", rate));
        CSweptValues read;
        EXPECT_TRUE(read.DeSerialize(data)) << rate;
        for (double x : SampleOffsets())
            EXPECT_EQ(original.Evaluate(x), read.Evaluate(x)) << rate << " at " << x;
    }
}

// Corrupt stored layouts: the read fails and leaves an empty object that evaluates to 0
// and refuses points until it is reset.
TEST(SweptValuesTest, InconsistentStoredLayoutsEmptyTheObject)
{
    // Writes a list whose stated count and number of items can differ, with the values 0, 1, 2 and
    // so on. Testing ok after each write keeps the loop writing even when an earlier item failed.
    auto doubles = [](const char* prefix, int count, int present) {
        return CWriteWith([prefix, count, present](IWriteDataStream& s) {
            bool ok = s.WriteInt((std::string(prefix) + "Count").c_str(), count);
            for (int i = 0; i < present; ++i)
                ok = s.WriteDouble((prefix + std::to_string(i)).c_str(), i) && ok;
            return ok;
        });
    };
    struct SCase
    {
        const char* name;
        std::function<void(CMemDataObject&)> corrupt;
    };
    const SCase cases[] = {
        {"mask 3 with two values", [&](CMemDataObject& d) { d.WriteObject("values", doubles("value", 2, 2)); }},
        {"capacity not a power of two",
         [&](CMemDataObject& d) {
             // Mask 2 matches three slots, and the stored index and point count fit too, so only
             // the power-of-two rule is broken: an index masked with 2 would never select slot 1.
             d.WriteObject("values", doubles("value", 3, 3));
             d.WriteObject("times", doubles("time", 3, 3));
             d.WriteInt("mask", 2);
         }},
        {"capacity of one",
         [&](CMemDataObject& d) {
             d.WriteObject("values", doubles("value", 1, 1));
             d.WriteObject("times", doubles("time", 1, 1));
             d.WriteInt("mask", 0);
         }},
        {"newest slot outside", [](CMemDataObject& d) { d.WriteInt("currentIndex", 4); }},
        {"negative newest slot", [](CMemDataObject& d) { d.WriteInt("currentIndex", -5); }},
        {"no newest slot with points", [](CMemDataObject& d) { d.WriteInt("currentIndex", -1); }},
        {"more points than slots", [](CMemDataObject& d) { d.WriteInt("pointsCount", 5); }},
        {"negative point count", [](CMemDataObject& d) { d.WriteInt("pointsCount", -1); }},
        {"negative value count", [&](CMemDataObject& d) { d.WriteObject("values", doubles("value", -1, 4)); }},
        {"value count beyond the cap", [&](CMemDataObject& d) { d.WriteObject("values", doubles("value", INT_MAX, 4)); }},
        {"value count beyond the items",
         [&](CMemDataObject& d) { d.WriteObject("values", doubles("value", 1 << 19, 4)); }},
        {"mask missing", [](CMemDataObject& d) { d.Remove("mask"); }},
    };
    // Four slots, three points, newest in slot 2, mask 3: each corruption is applied to this
    // layout.
    const CSweptValues original = History(4, {{1, 1}, {2, 2}, {3, 3}});

    // A count refused as corrupt fails even a partial read, which leaves the history as it was.
    for (int count : {-1, INT_MAX})
    {
        CMemDataObject data;
        ASSERT_TRUE(data.WriteObject("times", doubles("time", count, 4)));
        CSweptValues kept(original);
        EXPECT_FALSE(kept.DeSerialize(CPartialView(data))) << count;
        for (double x : SampleOffsets())
            EXPECT_EQ(original.Evaluate(x), kept.Evaluate(x)) << x;
    }

    for (const SCase& c : cases)
    {
        CMemDataObject data;
        ASSERT_TRUE(original.Serialize(data));
        c.corrupt(data);
        CSweptValues read;
        EXPECT_FALSE(read.DeSerialize(data)) << c.name;
        EXPECT_EQ(0, read.GetCapacity()) << c.name;
        EXPECT_EQ(0, read.GetPointsCount()) << c.name;
        // The result is 0 rather than the stored default 7, so the default is cleared along with
        // the points.
        EXPECT_EQ(0.0, read.Evaluate(0)) << c.name;
        EXPECT_EQ(0.0, read.Evaluate(-1)) << c.name;
        EXPECT_FALSE(read.AddPoint(10, 1)) << c.name;
        read.Reset(2);
        EXPECT_TRUE(read.AddPoint(10, 1)) << c.name;
    }
}

} // namespace
