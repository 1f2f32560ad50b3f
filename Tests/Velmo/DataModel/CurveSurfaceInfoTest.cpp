/*
 * Tests the descriptors of curves and surfaces: their axes, their default function, how they are
 * copied and when they notify. The default function is either given by the caller or made from the
 * default of the Y axis. A made one follows later changes of that axis and a given one does not,
 * so the tests change the Y default afterwards and evaluate again to tell them apart. The kind of
 * copy decides which of the two the target ends up with.
 */
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DescriptorTestSupport.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"

using namespace Velmo;
using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CFakeMetadata;
using Velmo::Tests::CNotificationCounter;
using Velmo::Tests::TagOf;

TEST(CurveInfo, DefaultFunctionIsAConstantAtTheYDefaultUntilOneIsGiven)
{
    CCurveInfo curve("curve", "");
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(3), 0);

    curve.GetYInfo().SetDefault(0.75);
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(3), 0.75);
    // Only the Y default feeds the function, so an X default of 9 must leave the result at 0.75.
    curve.GetXInfo().SetDefault(9);
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(3), 0.75);

    // From here on a function is given, and the Y default of 1 set next no longer shows: the
    // result stays -2.
    curve.SetDefaultFunction(Math::CConstantFunction(-2));
    curve.GetYInfo().SetDefault(1);
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(3), -2);

    const CParamInfo x(2, 0, 100, 10, "time");
    const CParamInfo y(2, -1, 1, 0.5, "level");
    // A null function means none is given, so the default comes from the 0.5 of the y argument.
    // Further down a given function of 4 wins over that same 0.5.
    const CCurveInfo built("built", "comment", x, y, nullptr);
    EXPECT_STREQ(built.GetXInfo().GetName(), "time");
    EXPECT_EQ(built.GetYInfo().GetMin(), -1);
    EXPECT_EQ(built.GetDefaultFunction().Evaluate(0), 0.5);
    const Math::CConstantFunction given(4);
    EXPECT_EQ(CCurveInfo("built", "comment", x, y, &given).GetDefaultFunction().Evaluate(0), 4);
}

TEST(CurveInfo, CopiesTakeTheDefaultAsGivenOrLeaveItFollowingTheAxis)
{
    const CCurveInfo source("source", "");

    // CopyFrom turns the source's made default into a given one.
    CCurveInfo copied;
    copied.CopyFrom(&source);
    // The source's default evaluated to 0 when it was copied and is now fixed, so a Y default of 5
    // has no effect.
    copied.GetYInfo().SetDefault(5);
    EXPECT_EQ(copied.GetDefaultFunction().Evaluate(0), 0);

    // The copy constructor copies only a given default.
    CCurveInfo constructed(source);
    // Here the copy has no given function and still follows its own axis, so the result becomes 5.
    constructed.GetYInfo().SetDefault(5);
    EXPECT_EQ(constructed.GetDefaultFunction().Evaluate(0), 5);
}

TEST(CurveInfo, AxisChangesAndCopiesNotifyTheCurve)
{
    int alive = 0;
    const CFakeMetadata metadata("meta", alive);
    CCurveInfo source("source", "from");
    source.GetXInfo().SetMax(10);
    source.TakeMetadata(&metadata, 0);
    const CParamInfo axis(1, 0, 4);

    struct Case
    {
        const char* action;
        std::function<void(CCurveInfo&)> apply;
        int notifications;
    };
    // An axis setter that changes nothing stays silent, but SetName notifies even though the curve
    // is already called "c". A whole copy counts once, although it brings in a name, an axis range
    // and metadata together.
    const Case cases[] = {
        {"axis setter", [](CCurveInfo& c) { c.GetYInfo().SetMax(2); }, 1},
        {"axis setter without change", [](CCurveInfo& c) { c.GetYInfo().SetMax(0); }, 0},
        {"SetXInfo", [&](CCurveInfo& c) { c.SetXInfo(&axis); }, 1},
        {"SetYInfo", [&](CCurveInfo& c) { c.SetYInfo(&axis); }, 1},
        {"SetDefaultFunction", [](CCurveInfo& c) { c.SetDefaultFunction(Math::CConstantFunction(1)); }, 1},
        {"SetName", [](CCurveInfo& c) { c.SetName("c"); }, 1},
        {"CopyFrom", [&](CCurveInfo& c) { c.CopyFrom(&source); }, 1},
        {"Set", [&](CCurveInfo& c) { c.Set(&source); }, 1},
        {"operator=", [&](CCurveInfo& c) { c = source; }, 1},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh curve, and the counter is attached after construction, so only
        // the applied action is counted.
        CCurveInfo curve("c", "");
        CNotificationCounter counter(curve.GetInfoChangedEvent());
        c.apply(curve);
        EXPECT_EQ(counter.count, c.notifications) << c.action;
    }

    CCurveInfo target;
    target.CopyFrom(&source);
    EXPECT_STREQ(target.GetName(), "source");
    EXPECT_EQ(target.GetXInfo().GetMax(), 10);
    EXPECT_EQ(TagOf(target.GetMetadata()), "meta");
    // The listener is registered again after a copy.
    CNotificationCounter counter(target.GetInfoChangedEvent());
    target.GetXInfo().SetMin(1);
    EXPECT_EQ(counter.count, 1);
}

TEST(CurveInfo, CopyOntoItselfKeepsEverything)
{
    // The long text makes it more likely to show if a copy onto itself let go of a string before
    // reading it.
    const std::string name(160, 'k');
    for (bool withGivenDefault : {false, true})
    {
        CCurveInfo curve(name.c_str(), "comment");
        curve.GetYInfo().SetDefault(0.25);
        curve.GetXInfo().SetUnit(name.c_str());
        if (withGivenDefault)
            curve.SetDefaultFunction(Math::CConstantFunction(0.25));
        const CCurveInfo& same = curve;
        curve.CopyFrom(&same);
        curve = same;
        // The argument refers to the curve's own function, so it has to be copied before the old
        // one is released.
        curve.SetDefaultFunction(curve.GetDefaultFunction());
        EXPECT_EQ(curve.GetName(), name);
        EXPECT_EQ(curve.GetXInfo().GetUnit(), name);
        EXPECT_EQ(curve.GetDefaultFunction().Evaluate(1), 0.25);
    }
}

TEST(SurfaceInfo, DefaultFollowsTheYAxisAndCopiesLikeCurves)
{
    CSurfaceInfo surface("surface", "");
    surface.GetYInfo().SetDefault(0.5);
    // The 9 on the Z axis is there to show that this axis has no say in the default, which stays
    // at the 0.5 of Y.
    surface.GetZInfo().SetDefault(9);
    EXPECT_EQ(surface.GetDefaultFunction().Evaluate(1, 2), 0.5);

    CNotificationCounter counter(surface.GetInfoChangedEvent());
    const CParamInfo axis(2, 0, 3);
    surface.SetZInfo(&axis);
    surface.GetXInfo().SetMax(7);
    EXPECT_EQ(counter.count, 2);

    // Built from the interface: the current default becomes a given one.
    CSurfaceInfo copy(static_cast<const IConstSurfaceInfo&>(surface));
    EXPECT_EQ(copy.GetZInfo().GetMax(), 3);
    EXPECT_EQ(copy.GetXInfo().GetMax(), 7);
    // The 0.5 was fixed when the copy was built, so this new Y default does not change the result.
    copy.GetYInfo().SetDefault(1);
    EXPECT_EQ(copy.GetDefaultFunction().Evaluate(0, 0), 0.5);

    CSurfaceInfo target;
    CNotificationCounter targetCounter(target.GetInfoChangedEvent());
    target.CopyFrom(&surface);
    target.CopyFrom(&target);
    target.SetDefaultFunction(Math::CConstantBinaryFunction(2));
    // One notification comes from each of the three calls, which means that a copy onto itself
    // notifies as well.
    EXPECT_EQ(targetCounter.count, 3);
    EXPECT_STREQ(target.GetName(), "surface");
    EXPECT_EQ(target.GetZInfo().GetMax(), 3);
    EXPECT_EQ(target.GetDefaultFunction().Evaluate(0, 0), 2);
}
