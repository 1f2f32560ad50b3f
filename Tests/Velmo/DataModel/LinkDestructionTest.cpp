// Objects destroyed while links, multiple-target links and connections still
// follow them. Run under the address sanitizer to see the faults these guard.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "LinkTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureObjectLinks.h"
#include "Velmo/DataModel/Objects/CaptureParamConnection.h"
#include "Velmo/DataModel/Objects/CaptureParamLink.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MultipleCaptureCurveLink.h"
#include "Velmo/DataModel/Objects/MultipleCaptureParamLink.h"
#include "Velmo/DataModel/Objects/MultipleCaptureStringLink.h"
#include "Velmo/Math/ConstantFunction.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CRangeParam;
using Strings = std::vector<std::string>;

// The event belongs to destruction alone, so a change of value must not raise it. The listener is
// declared after the param but outlives the object, which is destroyed by the explicit reset.
TEST(LinkDestructionTest, CaptureObjectAnnouncesItsDestructionOnce)
{
    auto param = std::make_unique<CRangeParam>(0, 1, 0);
    int notified = 0;
    Velmo::Tests::CFunctionCommand listener([&] { ++notified; });
    param->GetDestroyEvent().AddListener(listener);
    param->SetValue(1);
    EXPECT_EQ(notified, 0);
    param.reset();
    EXPECT_EQ(notified, 1);
}

// The source vanishes in the middle of a gesture that the link mirrors on the target. No
// EndCapture can come from it any more, so the link has to end the target's gesture itself. The
// target keeps the last value, and the link stays enabled with an empty source side.
TEST(LinkDestructionTest, ParamLinkLetsGoOfADestroyedSource)
{
    auto source = std::make_unique<CRangeParam>(0, 10, 2);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(source.get(), &target);
    link.Enable(true);
    source->BeginCapture();
    ASSERT_TRUE(target.IsCapturing());

    source.reset();
    EXPECT_EQ(link.GetSource(), nullptr);
    EXPECT_EQ(link.GetTarget(), &target);
    EXPECT_TRUE(link.IsEnabled());
    EXPECT_FALSE(target.IsCapturing()) << "the gesture of a vanished source is ended";
    EXPECT_EQ(target.GetValue(), 2.0);

    CRangeParam replacement(0, 10, 6);
    // The link is still enabled, so connecting a new source carries its value over at once,
    // without another Enable.
    link.Connect(&replacement);
    EXPECT_EQ(target.GetValue(), 6.0);
}

TEST(LinkDestructionTest, ParamLinkLetsGoOfADestroyedTarget)
{
    CRangeParam source(0, 10, 2);
    auto target = std::make_unique<CRangeParam>(0, 10, 0);
    CCaptureParamLink link(&source, target.get());
    link.Enable(true);
    source.BeginCapture();

    target.reset();
    EXPECT_EQ(link.GetTarget(), nullptr);
    // These calls have no checks of their own: the source still changes, ends its gesture and the
    // link is switched while the target is gone. Each must cope with the missing target instead of
    // using the old pointer.
    source.SetValue(3);
    source.EndCapture();
    link.SetReverse(true);
    link.Enable(false);
}

TEST(LinkDestructionTest, ThreadSafeParamsAreLetGoOfToo)
{
    auto source = std::make_unique<CMTCaptureParam>();
    auto target = std::make_unique<CMTCaptureParam>();
    // Both maxima are raised before any value is set, so that 4 and 5 do not exceed them.
    source->GetInfo().SetMax(10);
    target->GetInfo().SetMax(10);
    source->SetValue(4);
    CCaptureParamLink link(source.get(), target.get());
    link.Enable(true);
    EXPECT_EQ(target->GetValue(), 4.0);

    target.reset();
    EXPECT_EQ(link.GetTarget(), nullptr);
    source->SetValue(5);
    source.reset();
    EXPECT_EQ(link.GetSource(), nullptr);
}

// The single destruction has to clear both ends. Letting go of only one would leave a dangling
// pointer on the other.
TEST(LinkDestructionTest, LinkOfOneObjectToItselfSurvivesItsDestruction)
{
    auto object = std::make_unique<CCaptureString>("a");
    CCaptureStringLink link(object.get(), object.get());
    link.Enable(true);
    object.reset();
    EXPECT_EQ(link.GetSource(), nullptr);
    EXPECT_EQ(link.GetTarget(), nullptr);
}

TEST(LinkDestructionTest, LinkDestroyedFirstLeavesTheObjectsClean)
{
    CRangeParam source(0, 10, 2);
    CRangeParam target(0, 10, 0);
    {
        CCaptureParamLink link(&source, &target);
        link.Enable(true);
    }
    // The target keeps the 2 it got when the link was enabled. A listener left behind on the
    // source would be called here, after the link's destruction.
    source.SetValue(5);
    EXPECT_EQ(target.GetValue(), 2.0);
}

TEST(LinkDestructionTest, MultipleLinkDropsDestroyedSourcesAndTargets)
{
    auto source1 = std::make_unique<CRangeParam>(0, 1, 0.8);
    CRangeParam source2(0, 1, 0.3);
    auto target1 = std::make_unique<CRangeParam>(0, 1, 0);
    CRangeParam target2(0, 1, 0);
    CMultipleCaptureParamLink link;
    link.AddSource(source1.get());
    link.AddSource(&source2);
    // Source and target are each added a second time on purpose. Once they are destroyed, the
    // counts must drop to 1, so no duplicate entry may stay behind.
    link.AddSource(source1.get());
    link.AddTarget(target1.get());
    link.AddTarget(&target2);
    link.AddTarget(target1.get());
    link.Enable(true);
    EXPECT_DOUBLE_EQ(target2.GetValue(), 0.8);

    target1.reset();
    EXPECT_EQ(link.GetTargetCount(), 1);
    source1.reset();
    EXPECT_EQ(link.GetSourceCount(), 1);
    // The remaining pair still works: without the destroyed source and its 0.8, the target follows
    // the second source to 0.4.
    source2.SetValue(0.4);
    EXPECT_DOUBLE_EQ(target2.GetValue(), 0.4);
}

// The target's gesture must end even though another source remains, since that one is not
// capturing. The later BeginCapture shows that the link does not still count the destroyed source
// as the one in control.
TEST(LinkDestructionTest, MultipleLinkEndsTheGestureOfADestroyedCapturedSource)
{
    auto source = std::make_unique<CRangeParam>(0, 1, 0.5);
    CRangeParam other(0, 1, 0.1);
    CRangeParam target(0, 1, 0);
    CMultipleCaptureParamLink link;
    link.AddSource(source.get());
    link.AddSource(&other);
    link.AddTarget(&target);
    link.Enable(true);
    source->BeginCapture();
    ASSERT_TRUE(target.IsCapturing());

    source.reset();
    EXPECT_FALSE(target.IsCapturing());
    other.BeginCapture();
    EXPECT_TRUE(target.IsCapturing());
}

// One object stands in both lists, so its destruction has to remove it from both. The target joins
// the texts in the order of the sources, "a" and "b" giving "ab"; afterwards only the first source
// is left and "c" arrives alone.
TEST(LinkDestructionTest, MultipleLinkDropsAnObjectThatIsSourceAndTarget)
{
    auto shared = std::make_unique<CCaptureString>("b");
    CCaptureString a("a");
    CCaptureString target("");
    CMultipleCaptureStringLink link;
    link.AddSource(&a);
    link.AddSource(shared.get());
    link.AddTarget(shared.get());
    link.AddTarget(&target);
    link.Enable(true);
    EXPECT_STREQ(target.GetValue(), "ab");

    shared.reset();
    a.SetValue("c");
    EXPECT_STREQ(target.GetValue(), "c");

    // Watches are renewed for objects added after others went away.
    auto later = std::make_unique<CCaptureString>("d");
    // Adding a source to an enabled link updates the targets at once, giving "c" followed by "d".
    link.AddSource(later.get());
    EXPECT_STREQ(target.GetValue(), "cd");
    later.reset();
    EXPECT_EQ(link.GetSourceCount(), 1);
}

TEST(LinkDestructionTest, CurveMultipleLinkSurvivesItsCurvesGoing)
{
    auto source = std::make_unique<CCaptureCurve>(nullptr, 0);
    auto target = std::make_unique<CCaptureCurve>(nullptr, 0);
    CMultipleCaptureCurveLink link;
    link.AddSource(source.get());
    link.AddTarget(target.get());
    link.Enable(true);
    // The target goes first, so the new curve set on the source next finds nobody to receive it
    // and must not reach the destroyed object.
    target.reset();
    source->SetValue(Velmo::Math::CConstantFunction(1));
    source.reset();
    EXPECT_EQ(link.GetSourceCount(), 0);
    EXPECT_EQ(link.GetTargetCount(), 0);
}

TEST(LinkDestructionTest, ConnectionReleasesADestroyedParamWithoutCallingIntoIt)
{
    for (const bool destroyFirst : {true, false})
    {
        SCOPED_TRACE(destroyFirst);
        auto param1 = std::make_unique<CRangeParam>(0, 10, 3);
        auto param2 = std::make_unique<CRangeParam>(0, 10, 0);
        // The second param is the constructor's first argument, as the GetParam1 and GetParam2
        // checks below show.
        CCaptureParamConnection connection(param2.get(), param1.get());
        connection.Enable(true);
        // The survivor's gesture was mirrored on the param that goes away.
        CRangeParam& survivor = destroyFirst ? *param2 : *param1;
        // The gesture starts on the survivor, so the connection would normally pass its end on to
        // the other param. By then that param is destroyed and must no longer be called.
        survivor.BeginCapture();

        if (destroyFirst)
            param1.reset();
        else
            param2.reset();
        EXPECT_TRUE(connection.IsEnabled());
        EXPECT_EQ(destroyFirst ? connection.GetParam1() : connection.GetParam2(), nullptr);
        // The connection is still enabled and listening to the survivor, so a change, the end of
        // the gesture and the switching off all run with one side empty.
        survivor.SetValue(7);
        survivor.EndCapture();
        connection.Enable(false);
    }
}

// The opposite direction to the test above: the gesture began on the destroyed param. The survivor
// would stay captured for good unless the connection ended the mirrored gesture.
TEST(LinkDestructionTest, ConnectionEndsTheMirroredGestureOfADestroyedParam)
{
    auto param1 = std::make_unique<CRangeParam>(0, 10, 3);
    CRangeParam param2(0, 10, 0);
    CCaptureParamConnection connection(&param2, param1.get());
    connection.Enable(true);
    param1->BeginCapture();
    ASSERT_TRUE(param2.IsCapturing());

    param1.reset();
    EXPECT_FALSE(param2.IsCapturing());
}

} // namespace
