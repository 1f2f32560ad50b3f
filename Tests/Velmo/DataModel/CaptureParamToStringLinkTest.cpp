/*
 * Checks a link that writes a param's formatted value into a capture string. Changes to the
 * param's descriptor or to the text template rewrite the string even while the link is disabled,
 * whereas value changes need it enabled and not paused. Setting triggerOnModify leaves value
 * changes as the sole cause of a write. The last tests destroy param, string and link in turn.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DescriptorTestSupport.h"
#include "LinkTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureParamToStringLink.h"
#include "Velmo/DataModel/Objects/CaptureString.h"

using namespace Velmo;
using namespace Velmo::DataModel::Objects;
using Tests::CRangeParam;

namespace
{

class CaptureParamToStringLinkTest : public ::testing::Test
{
protected:
    CaptureParamToStringLinkTest()
    {
        param.GetInfo().SetName("Gain");
        param.GetInfo().SetUnit("dB");
    }

    // Copying into a std::string makes the comparisons go by content, not by pointer.
    std::string Text() const { return target.GetValue(); }

    CRangeParam param{0, 10, 2.5};
    CCaptureString target{"untouched"};
};

// The constructor writes once although the link starts disabled. The change to 4 is not lost:
// Enable(true) writes the param's current value.
TEST_F(CaptureParamToStringLinkTest, WritesAtOnceThenValuesOnlyWhenEnabled)
{
    CCaptureParamToStringLink link(&param, &target);
    EXPECT_FALSE(link.IsEnabled());
    EXPECT_EQ(Text(), "2.50 dB");

    param.SetValue(4);
    EXPECT_EQ(Text(), "2.50 dB");
    link.Enable(true);
    EXPECT_EQ(Text(), "4.00 dB");
    param.SetValue(5);
    EXPECT_EQ(Text(), "5.00 dB");

    link.Pause(true);
    param.SetValue(6);
    EXPECT_EQ(Text(), "5.00 dB");
}

TEST_F(CaptureParamToStringLinkTest, DescriptorAndTemplateChangesAreWrittenWhileDisabled)
{
    CCaptureParamToStringLink link(&param, &target);
    // Not written by itself; the unit change below formats the current value, so 3 and Hz appear
    // together.
    param.SetValue(3);
    param.GetInfo().SetUnit("Hz");
    EXPECT_EQ(Text(), "3.00 Hz");

    link.GetDataToText().SetFormat("{name}={value}");
    EXPECT_EQ(Text(), "Gain=3.0");
    link.GetDataToText().GetValueToText().SetValueFormat(".3");
    EXPECT_EQ(Text(), "Gain=3.000");
}

TEST_F(CaptureParamToStringLinkTest, TriggerOnModifyWritesOnlyFromValueNotifications)
{
    CCaptureParamToStringLink link;
    // Must be set before the ends are attached, as attaching them would otherwise write the text;
    // hence the link is built without ends.
    link.triggerOnModify = true;
    link.SetTarget(&target);
    link.Connect(&param);
    EXPECT_EQ(Text(), "untouched");

    param.GetInfo().SetUnit("Hz");
    link.GetDataToText().SetFormat("{value}");
    EXPECT_EQ(Text(), "untouched");

    link.Enable(true);
    EXPECT_EQ(Text(), "untouched");
    param.SetValue(7);
    EXPECT_EQ(Text(), "7.0");
}

// Connecting writes the new param's text at once, with no trailing blank while no unit is set.
// Connect(nullptr) leaves the last text in place.
TEST_F(CaptureParamToStringLinkTest, ReconnectingMovesTheDescriptorListener)
{
    CRangeParam other(0, 1, 0.25);
    CCaptureParamToStringLink link(&param, &target);
    link.Connect(&other);
    EXPECT_EQ(Text(), "0.25");

    param.GetInfo().SetUnit("Hz");
    EXPECT_EQ(Text(), "0.25");
    other.GetInfo().SetUnit("s");
    EXPECT_EQ(Text(), "0.25 s");

    link.Connect(nullptr);
    other.GetInfo().SetUnit("ms");
    EXPECT_EQ(Text(), "0.25 s");
}

// Each order of destruction; run under the sanitizers to see stale pointers.
TEST(CaptureParamToStringLinkDestructionTest, SourceDestroyedFirst)
{
    CCaptureString target("");
    auto param = std::make_unique<CRangeParam>(0, 1, 0.5);
    CCaptureParamToStringLink link(param.get(), &target);
    link.Enable(true);
    param.reset();
    EXPECT_EQ(link.GetSource(), nullptr);
    link.GetDataToText().SetFormat("{value}");
    link.Enable(false);
    link.Enable(true);
}

TEST(CaptureParamToStringLinkDestructionTest, TargetDestroyedFirst)
{
    CRangeParam param(0, 1, 0.5);
    auto target = std::make_unique<CCaptureString>("");
    CCaptureParamToStringLink link(&param, target.get());
    link.Enable(true);
    target.reset();
    EXPECT_EQ(link.GetTarget(), nullptr);
    // Value, descriptor and template changes would each lead to a write; with the target gone they
    // must do nothing.
    param.SetValue(0.75);
    param.GetInfo().SetUnit("dB");
    link.GetDataToText().SetFormat("{value}");
}

TEST(CaptureParamToStringLinkDestructionTest, LinkDestroyedFirstLeavesTheParam)
{
    CRangeParam param(0, 1, 0.5);
    CCaptureString target("");
    auto link = std::make_unique<CCaptureParamToStringLink>(&param, &target);
    link->Enable(true);
    link.reset();
    param.SetValue(0.75);
    param.GetInfo().SetUnit("dB");
    EXPECT_STREQ(target.GetValue(), "0.50");
}

} // namespace
