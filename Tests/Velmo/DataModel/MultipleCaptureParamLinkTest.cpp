/*
 * Tests the link that folds the values of several source params into one number and writes it to
 * its target params. The fold is chosen by name or function pointer, and the result can be
 * normalized to ranges, reversed or filtered by a trigger range. The tests also follow capture
 * gestures, which the link repeats on the targets, through enabling, pausing, disconnecting and
 * destroying it. Most of them add the params first and then enable the link, which is when the
 * first result is written.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/CaseName.h"
#include "CaptureObjectTestSupport.h"
#include "LinkTestSupport.h"
#include "Velmo/DataModel/Objects/MultipleCaptureParamLink.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace MultipleCaptureParamLinkTestLocal
{

namespace
{

using Velmo::Core::TIConstValue;
using Velmo::Core::TValue;
using Velmo::DataModel::Objects::CMultipleCaptureParamLink;
using Velmo::DataModel::Objects::MuxFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CRangeParam;
using Strings = std::vector<std::string>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Two sources at 0.2 and 0.6 (range 0..1), two targets of range -1..1.
struct TwoByTwo
{
    CRangeParam source1{0, 1, 0.2};
    CRangeParam source2{0, 1, 0.6};
    // The target range reaches down to -1 so that it can hold the negated folds, such as -0.6 for
    // "-max".
    CRangeParam target1{-1, 1, 0};
    CRangeParam target2{-1, 1, 0};
    // The link is declared after the params it points to, so it is destroyed while they still
    // exist.
    CMultipleCaptureParamLink link;

    TwoByTwo()
    {
        link.AddSource(&source1);
        link.AddSource(&source2);
        link.AddTarget(&target1);
        link.AddTarget(&target2);
    }
};

struct MuxCase
{
    const char* name;
    double expected;
};

class MultipleCaptureParamLinkMuxTest : public testing::TestWithParam<MuxCase>
{
};

// Both targets are checked because the one fold result has to reach each of them.
TEST_P(MultipleCaptureParamLinkMuxTest, EnablingWritesTheFoldToEveryTarget)
{
    TwoByTwo fixture;
    const MuxFunction mux = CMultipleCaptureParamLink::FindMuxFunction(GetParam().name);
    ASSERT_NE(mux, nullptr);
    fixture.link.SetMuxFunction(mux);
    fixture.link.Enable(true);
    EXPECT_DOUBLE_EQ(fixture.target1.GetValue(), GetParam().expected);
    EXPECT_DOUBLE_EQ(fixture.target2.GetValue(), GetParam().expected);
}

// The sources are folded in the order 0.2, 0.6, so "<" and "<=" hold and give 1, while ">", ">="
// and "=" give 0. The mean is 0.8 / 2 = 0.4.
INSTANTIATE_TEST_SUITE_P(Cases, MultipleCaptureParamLinkMuxTest,
                         testing::Values(MuxCase{"max", 0.6}, MuxCase{"min", 0.2}, MuxCase{"mean", 0.4},
                                         MuxCase{"-max", -0.6}, MuxCase{"-min", -0.2}, MuxCase{"-mean", -0.4},
                                         MuxCase{"=", 0.0}, MuxCase{"<", 1.0}, MuxCase{"<=", 1.0},
                                         MuxCase{">", 0.0}, MuxCase{">=", 0.0}), Velmo::Tests::CaseName());

// Without a call to SetMuxFunction the larger source, 0.6, wins. Looking up an unknown or a null
// name gives null, so a caller has to check the result before using it.
TEST(MultipleCaptureParamLinkTest, NewLinkFoldsWithMaxAndUnknownNamesFindNothing)
{
    TwoByTwo fixture;
    fixture.link.Enable(true);
    EXPECT_DOUBLE_EQ(fixture.target1.GetValue(), 0.6);
    EXPECT_EQ(CMultipleCaptureParamLink::FindMuxFunction("avg"), nullptr);
    EXPECT_EQ(CMultipleCaptureParamLink::FindMuxFunction(nullptr), nullptr);
}

// The folds over plain lists, including values no param would hold.
class CListIterator : public Velmo::Containers::IConstIterator<TIConstValue<double>>
{
public:
    // The values are copied into value objects owned by the iterator, because a fold reads its
    // input through the TIConstValue interface.
    explicit CListIterator(const std::vector<double>& values) : m_values(values.size())
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            m_values[i].SetValue(values[i]);
    }
    bool IsAtEnd() const override { return m_index >= m_values.size(); }
    void Stop() override { m_index = m_values.size(); }
    void Begin() override { m_index = 0; }
    void Next() override { ++m_index; }
    // May be called only while IsAtEnd is false; there is no element to point to after the last
    // one or in an empty list.
    const TIConstValue<double>* Get() const override { return &m_values[m_index]; }

private:
    std::vector<TValue<double>> m_values;
    std::size_t m_index = 0;
};

// A comparison goes along the list in order: {1, 3, 2} fails "<" because 3 is not below 2, and a
// single value passes. NaN fails the ordering comparisons, yet "=" accepts {1, NaN}. An empty list
// gives 0 for max, min and mean, but {-3, -1, -2} gives -1, so the maximum does not start from 0.
TEST(MultipleCaptureParamLinkTest, FoldsOfEdgeLists)
{
    struct Case
    {
        const char* name;
        std::vector<double> values;
        double expected;
    } cases[] = {
        {"=", {1, 2, NaN}, 0.0},   {"=", {1, NaN}, 1.0},   {"=", {3, 3, 3}, 1.0},  {"<", {1, NaN}, 0.0},
        {"<=", {1, NaN}, 0.0},     {">", {NaN, 1}, 0.0},   {">=", {2, 2, 1}, 1.0}, {"<", {5}, 1.0},
        {"<", {1, 3, 2}, 0.0},     {"max", {}, 0.0},       {"min", {}, 0.0},       {"mean", {}, 0.0},
        {"max", {-3, -1, -2}, -1}, {"min", {4, 2, 3}, 2},  {"mean", {1, 2, 6}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CListIterator values(c.values);
        EXPECT_EQ(CMultipleCaptureParamLink::FindMuxFunction(c.name)(values), c.expected);
    }
}

// Each source counts by its position in its own range. The values 2.5 of 0..10 and 0 of 0..100 are
// at 0.25 and 0, with a mean of 0.125, which is 112.5 in 100..200. Reversed, the position is
// 0.875, which gives 187.5.
TEST(MultipleCaptureParamLinkTest, NormalizedFoldsPositions)
{
    struct Case
    {
        double value1, value2;
        bool reverse;
        double expected;
    } cases[] = {{5, 50, false, 150}, {5, 50, true, 150}, {2.5, 0, false, 112.5}, {2.5, 0, true, 187.5}};
    for (const Case& c : cases)
    {
        CRangeParam source1(0, 10, c.value1);
        CRangeParam source2(0, 100, c.value2);
        CRangeParam target(100, 200, 100);
        CMultipleCaptureParamLink link;
        link.AddSource(&source1);
        link.AddSource(&source2);
        link.AddTarget(&target);
        link.SetMuxFunction(&CMultipleCaptureParamLink::MuxMean);
        link.SetNormalized(true);
        link.SetReverse(c.reverse);
        link.Enable(true);
        EXPECT_DOUBLE_EQ(target.GetValue(), c.expected) << c.value1 << " " << c.value2 << " " << c.reverse;
    }
}

// Without normalizing, the reversal works on the value itself: 1 - 0.3 = 0.7, whatever the
// target's range of 0..10.
TEST(MultipleCaptureParamLinkTest, ReverseInValueModeGivesOneMinusTheFold)
{
    CRangeParam source(0, 1, 0.3);
    CRangeParam target(0, 10, 0);
    CMultipleCaptureParamLink link;
    link.AddSource(&source);
    link.AddTarget(&target);
    link.SetReverse(true);
    link.Enable(true);
    EXPECT_DOUBLE_EQ(target.GetValue(), 0.7);
}

// Both bounds belong to the range: 0.5 and 0.8 are passed on, while 0.4 and 0.9 leave the target
// at its last value.
TEST(MultipleCaptureParamLinkTest, TriggerRangeFiltersSourceChanges)
{
    CRangeParam source(0, 1, 0);
    CRangeParam target(0, 1, 0);
    CMultipleCaptureParamLink link;
    link.AddSource(&source);
    link.AddTarget(&target);
    link.SetUseTriggerMin(true);
    link.SetTriggerMin(0.5);
    link.SetUseTriggerMax(true);
    link.SetTriggerMax(0.8);
    link.Enable(true);

    source.SetValue(0.4);
    EXPECT_EQ(target.GetValue(), 0.0);
    source.SetValue(0.5);
    EXPECT_EQ(target.GetValue(), 0.5);
    source.SetValue(0.9);
    EXPECT_EQ(target.GetValue(), 0.5);
    source.SetValue(0.8);
    EXPECT_EQ(target.GetValue(), 0.8);
}

// After the last change the fold is max(0.1, 0.3) = 0.3. Writing that to the shared param would
// undo the change its user just made, so only the other target gets it.
TEST(MultipleCaptureParamLinkTest, ATargetThatIsAlsoASourceIsNotWrittenByItsOwnChange)
{
    CRangeParam shared(0, 1, 0.2);
    CRangeParam other(0, 1, 0.1);
    CRangeParam target(0, 1, 0);
    CMultipleCaptureParamLink link;
    link.AddSource(&shared);
    link.AddSource(&other);
    link.AddTarget(&shared);
    link.AddTarget(&target);
    link.Enable(true);
    EXPECT_EQ(shared.GetValue(), 0.2);
    EXPECT_EQ(target.GetValue(), 0.2);

    other.SetValue(0.3);
    EXPECT_EQ(shared.GetValue(), 0.3);
    EXPECT_EQ(target.GetValue(), 0.3);
    shared.SetValue(0.1);
    EXPECT_EQ(shared.GetValue(), 0.1) << "not written back by its own change";
    EXPECT_EQ(target.GetValue(), 0.3);
}

// The fold is 0.9 in both runs. A shared value of 0.2 lies below the trigger minimum and is
// overwritten with 0.9, while 0.6 lies within the range and stays.
TEST(MultipleCaptureParamLinkTest, WithATriggerBoundARecomputeWritesASharedTargetOnlyOutsideTheRange)
{
    for (const double sharedValue : {0.2, 0.6})
    {
        SCOPED_TRACE(sharedValue);
        CRangeParam shared(0, 1, sharedValue);
        CRangeParam other(0, 1, 0.9);
        CMultipleCaptureParamLink link;
        link.AddSource(&shared);
        link.AddSource(&other);
        link.AddTarget(&shared);
        link.SetUseTriggerMin(true);
        link.SetTriggerMin(0.5);
        link.Enable(true);
        EXPECT_EQ(shared.GetValue(), sharedValue < 0.5 ? 0.9 : sharedValue);
    }
}

// With triggerOnModify set, adding params to an enabled link writes nothing, and the target stays
// at 0 until a source changes. Then both modes agree on max(0.7, 0.6) = 0.7.
TEST(MultipleCaptureParamLinkTest, AddingRecomputesUnlessTriggeredOnModify)
{
    for (const bool triggerOnModify : {false, true})
    {
        SCOPED_TRACE(triggerOnModify);
        CRangeParam source1(0, 1, 0.2);
        CRangeParam source2(0, 1, 0.6);
        CRangeParam target(0, 1, 0);
        CMultipleCaptureParamLink link;
        link.triggerOnModify = triggerOnModify;
        link.AddSource(&source1);
        link.Enable(true);
        link.AddTarget(&target);
        EXPECT_EQ(target.GetValue(), triggerOnModify ? 0.0 : 0.2);
        link.AddSource(&source2);
        EXPECT_EQ(target.GetValue(), triggerOnModify ? 0.0 : 0.6);
        // Null pointers are ignored and not counted, so the counts stay at two sources and one
        // target.
        link.AddSource(nullptr);
        link.AddTarget(nullptr);
        EXPECT_EQ(link.GetSourceCount(), 2);
        EXPECT_EQ(link.GetTargetCount(), 1);
        source1.SetValue(0.7);
        EXPECT_EQ(target.GetValue(), 0.7);
    }
}

// The link does not count the open gestures: source1 is still capturing when the end from source2
// ends the capture on both targets.
TEST(MultipleCaptureParamLinkTest, CapturesAreRepeatedOnTheTargetsAndEndedByAnySource)
{
    TwoByTwo fixture;
    fixture.link.Enable(true);

    fixture.source1.BeginCapture();
    EXPECT_TRUE(fixture.target1.IsCapturing());
    EXPECT_TRUE(fixture.target2.IsCapturing());
    fixture.source2.BeginCapture();
    fixture.source2.EndCapture();
    EXPECT_FALSE(fixture.target1.IsCapturing()) << "one source's end ends the targets' gesture";
    EXPECT_FALSE(fixture.target2.IsCapturing());

    fixture.source2.BeginCapture();
    // Disabling must end the gesture it began on the targets, or they would stay in capture with
    // nobody left to end it.
    fixture.link.Enable(false);
    EXPECT_FALSE(fixture.target1.IsCapturing());
    EXPECT_FALSE(fixture.target2.IsCapturing());
    fixture.link.Enable(true);
    EXPECT_TRUE(fixture.target1.IsCapturing()) << "enabling during a gesture begins it on the targets";
}

// Nothing that happens during the pause is lost: on resuming, the link folds the current values to
// 0.9 and begins the capture that source1 started in the meantime.
TEST(MultipleCaptureParamLinkTest, PausedLinkIgnoresSourcesAndResumingReenables)
{
    TwoByTwo fixture;
    fixture.link.Enable(true);
    CEventLog log;
    // Listening starts after the first Enable, so the two entries come from pausing and resuming.
    log.Listen(fixture.link.GetEnableChangedEvent(), "enable");

    fixture.link.Pause(true);
    fixture.source2.SetValue(0.9);
    fixture.source1.BeginCapture();
    EXPECT_DOUBLE_EQ(fixture.target1.GetValue(), 0.6);
    EXPECT_FALSE(fixture.target1.IsCapturing());

    fixture.link.Pause(false);
    EXPECT_DOUBLE_EQ(fixture.target1.GetValue(), 0.9);
    EXPECT_TRUE(fixture.target1.IsCapturing());
    EXPECT_EQ(log.entries, Strings({"enable", "enable"}));
}

// The link stays enabled with empty lists. A later change of a former source no longer reaches the
// target, which keeps 0.6.
TEST(MultipleCaptureParamLinkTest, DisconnectEmptiesTheListsAndKeepsTheEnableState)
{
    TwoByTwo fixture;
    fixture.link.Enable(true);
    fixture.link.Disconnect();
    EXPECT_TRUE(fixture.link.IsEnabled());
    EXPECT_EQ(fixture.link.GetSourceCount(), 0);
    EXPECT_EQ(fixture.link.GetTargetCount(), 0);
    fixture.source2.SetValue(0.9);
    EXPECT_DOUBLE_EQ(fixture.target1.GetValue(), 0.6);
}

} // namespace

namespace
{

// Once the link has let go of its source, it can no longer hear the gesture end, so it has to end
// the target's capture itself in all three cases.
TEST(MultipleCaptureParamLinkTest, LettingGoOfTheSourcesDuringAGestureEndsTheTargetsCapture)
{
    enum class How { Disconnect, RemoveAllSources, Destroy };
    for (const How how : {How::Disconnect, How::RemoveAllSources, How::Destroy})
    {
        SCOPED_TRACE(static_cast<int>(how));
        CRangeParam source(0, 1, 0);
        CRangeParam target(0, 1, 0);
        // The link is on the heap so that one case can destroy it while the source and the target
        // live on.
        auto link = std::make_unique<CMultipleCaptureParamLink>();
        link->AddSource(&source);
        link->AddTarget(&target);
        link->Enable(true);
        source.BeginCapture();
        // Without this check the final expectation would also pass if the capture had never
        // reached the target.
        ASSERT_TRUE(target.IsCapturing());

        if (how == How::Disconnect)
            link->Disconnect();
        else if (how == How::RemoveAllSources)
            link->RemoveAllSources();
        else
            link.reset();
        EXPECT_FALSE(target.IsCapturing());
    }
}

} // namespace

} // namespace MultipleCaptureParamLinkTestLocal
