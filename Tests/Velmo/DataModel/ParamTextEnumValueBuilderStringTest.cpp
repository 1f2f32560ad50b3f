/*
 * Checks CParamTextEnumValueBuilderString, which turns a list such as "Off;On" into names for a
 * parameter's whole values. Setting a list installs a converter in the parameter's descriptor and
 * moves its maximum to the value of the last name. An empty list brings back the fallback
 * converter if one was given. The builder and the parameter refer to each other, so the later
 * tests cover disconnecting and both orders of destruction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DescriptorTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ParamTextEnumValueBuilderString.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ParamTextEnumValueBuilderStringTestLocal
{

using namespace Velmo;
using namespace Velmo::DataModel::Objects;

namespace
{

std::string TextOf(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    std::unique_ptr<char[]> owned(text);
    return owned.get();
}

// The minimum decides which value gets the first name; the maximum is only a starting point that a
// list is expected to overwrite.
CCaptureParam& WithRange(CCaptureParam& param, double min, double max)
{
    param.GetInfo().SetType(1);
    param.GetInfo().SetMax(max);
    param.GetInfo().SetMin(min);
    return param;
}

// Its "units" text can't be mistaken for a name from a list. The tests hand the object over to the
// builder and never delete it themselves.
IParamValueToText* MakeFallback()
{
    return new CParamValueToText("%.1f", false, "{value} units");
}

TEST(ParamTextEnumValueBuilderStringTest, NamesStartAtTheRoundedMinimum)
{
    struct Case
    {
        double min;
        const char* list;
        double expectedMax;
        double firstValue;
        const char* lastName;
    };
    // The maximum is the rounded minimum plus the number of names less one: 2.5 rounds to 3, and
    // three names end at 5. Halves round away from zero, so -2.5 starts at -3. An empty entry
    // keeps its place, which puts the "C" of "A;;C" at 2.
    const Case cases[] = {
        {0, "Off;On", 1, 0, "On"},
        {-1.4, "A;B;C", 1, -1, "C"},
        {2.5, "A;B;C", 5, 3, "C"},
        {-2.5, "A;B", -2, -3, "B"},
        {0, "Solo", 0, 0, "Solo"},
        {0, "A;;C", 2, 0, "C"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        CCaptureParam param;
        WithRange(param, c.min, 100);
        CParamTextEnumValueBuilderString builder(param.GetInfo(), nullptr);
        builder.SetValue(c.list);
        EXPECT_EQ(param.GetInfo().GetMax(), c.expectedMax);
        EXPECT_EQ(TextOf(param.GetInfo(), c.expectedMax), c.lastName);
        // One step outside the names on either side must give the out-of-bounds text.
        EXPECT_EQ(TextOf(param.GetInfo(), c.firstValue - 1), "Out Of Bounds");
        EXPECT_EQ(TextOf(param.GetInfo(), c.expectedMax + 1), "Out Of Bounds");
    }
}

TEST(ParamTextEnumValueBuilderStringTest, OffOnReadsAndParsesNames)
{
    CCaptureParam param;
    WithRange(param, 0, 5);
    CParamTextEnumValueBuilderString builder(param.GetInfo(), nullptr);
    builder.SetValueFromText("Off;On");
    EXPECT_STREQ(builder.GetValue(), "Off;On");
    EXPECT_EQ(param.GetInfo().GetMax(), 1);
    param.SetValue(1);
    std::unique_ptr<char[]> text(param.GetValueAsText());
    EXPECT_STREQ(text.get(), "On");

    double value = -1;
    // Names are matched without regard to case until SetCaseSensitive is turned on.
    EXPECT_TRUE(param.GetInfo().GetValueToText()->TextToValue("off", &value));
    EXPECT_EQ(value, 0);
    // The switch must reach the param at once, so the converter is fetched again from the
    // descriptor for each check.
    builder.SetCaseSensitive(true);
    EXPECT_FALSE(param.GetInfo().GetValueToText()->TextToValue("off", &value));
    EXPECT_TRUE(param.GetInfo().GetValueToText()->TextToValue("On", &value));
    EXPECT_EQ(value, 1);
}

TEST(ParamTextEnumValueBuilderStringTest, ListenersSeeTheRebuiltParam)
{
    CCaptureParam param;
    WithRange(param, 0, 9);
    CParamTextEnumValueBuilderString builder(param.GetInfo(), nullptr);
    std::vector<double> maxSeen;
    // Records the maximum at the moment of the event, which shows that the descriptor is updated
    // before listeners are called.
    Tests::CFunctionCommand listener([&] { maxSeen.push_back(param.GetInfo().GetMax()); });
    builder.GetValueChangedEvent().AddListener(listener);
    builder.SetValue("A;B;C");
    builder.SetValue("A;B;C");
    builder.SetValue("A;B");
    // The listener is destroyed before the builder, so it has to be removed first.
    builder.GetValueChangedEvent().RemoveListener(listener);
    // Two entries for three calls: repeating the same list sends no event.
    EXPECT_EQ(maxSeen, (std::vector<double>{2, 1}));
}

TEST(ParamTextEnumValueBuilderStringTest, EmptyListUsesTheFallbackAndKeepsTheRange)
{
    CCaptureParam param;
    WithRange(param, 0, 9);
    auto* fallback = MakeFallback();
    CParamTextEnumValueBuilderString builder(param.GetInfo(), fallback);
    // The fallback is installed as the object itself, not as a clone.
    EXPECT_EQ(param.GetInfo().GetValueToText(), fallback);

    builder.SetValue("A;B");
    EXPECT_EQ(param.GetInfo().GetMax(), 1);
    builder.SetValue("");
    // The same object is back in use, so it must have survived while the names were installed.
    EXPECT_EQ(param.GetInfo().GetValueToText(), fallback);
    // The maximum stays at the 1 left by "A;B"; the original 9 is not restored.
    EXPECT_EQ(param.GetInfo().GetMax(), 1);
    EXPECT_EQ(TextOf(param.GetInfo(), 1), "1.0 units");
}

TEST(ParamTextEnumValueBuilderStringTest, EmptyListWithoutFallbackHasNoNames)
{
    CCaptureParam param;
    WithRange(param, 1.6, 9);
    CParamTextEnumValueBuilderString builder(param.GetInfo(), nullptr);
    builder.SetValue("A;B");
    builder.SetValue("");
    // 1.6 rounds to 2, so "A;B" reached 3. Without a fallback the empty list moves the maximum
    // back to 2, yet not even 2 has a name.
    EXPECT_EQ(param.GetInfo().GetMax(), 2);
    EXPECT_EQ(TextOf(param.GetInfo(), 2), "Out Of Bounds");
}

TEST(ParamTextEnumValueBuilderStringTest, MinimumChangeMovesNamesButNotMaximum)
{
    CCaptureParam param;
    WithRange(param, 0, 9);
    CParamTextEnumValueBuilderString builder(param.GetInfo(), nullptr);
    builder.SetValue("A;B;C");
    EXPECT_EQ(param.GetInfo().GetMax(), 2);

    // A new minimum shifts the names to 1, 2 and 3 straight away, but the maximum is recalculated
    // only when a list is set: 1 + 4 - 1 = 4 below.
    param.GetInfo().SetMin(1);
    EXPECT_EQ(TextOf(param.GetInfo(), 1), "A");
    EXPECT_EQ(TextOf(param.GetInfo(), 3), "C");
    EXPECT_EQ(param.GetInfo().GetMax(), 2);

    builder.SetValue("A;B;C;D");
    EXPECT_EQ(param.GetInfo().GetMax(), 4);
}

TEST(ParamTextEnumValueBuilderStringTest, OutOfBoundsTextRebuilds)
{
    CCaptureParam param;
    WithRange(param, 0, 9);
    CParamTextEnumValueBuilderString builder(param.GetInfo(), MakeFallback());
    builder.SetValue("Off;On");
    // The text is part of the installed converter, so changing it must renew that converter
    // without losing the names.
    builder.SetOutOfBoundsText("--");
    EXPECT_EQ(TextOf(param.GetInfo(), 4), "--");
    EXPECT_EQ(TextOf(param.GetInfo(), 1), "On");
}

TEST(ParamTextEnumValueBuilderStringTest, DisconnectedWritesLeaveTheParamAlone)
{
    CCaptureParam param;
    WithRange(param, 0, 9);
    CParamTextEnumValueBuilderString builder(param.GetInfo(), nullptr);
    builder.SetValue("Off;On");
    builder.Disconnect();
    // A repeated call must do no harm.
    builder.Disconnect();
    Tests::CNotificationCounter infoChanges(param.GetInfo().GetInfoChangedEvent());
    // The builder still stores the new list, while the param keeps the names, maximum and
    // out-of-bounds text from before the disconnect.
    builder.SetValue("A;B;C;D");
    builder.SetOutOfBoundsText("--");
    EXPECT_STREQ(builder.GetValue(), "A;B;C;D");
    EXPECT_EQ(infoChanges.count, 0);
    EXPECT_EQ(param.GetInfo().GetMax(), 1);
    EXPECT_EQ(TextOf(param.GetInfo(), 1), "On");
    EXPECT_EQ(TextOf(param.GetInfo(), 3), "Out Of Bounds");
}

// Each order of destruction; run under the sanitizers to see stale pointers.
TEST(ParamTextEnumValueBuilderStringDestructionTest, BuilderDestroyedFirstLeavesTheNames)
{
    // The first list leaves the names installed when the builder dies, the empty one leaves the
    // fallback.
    for (const char* list : {"Off;On", ""})
    {
        CCaptureParam param;
        WithRange(param, 0, 9);
        auto builder = std::make_unique<CParamTextEnumValueBuilderString>(param.GetInfo(), MakeFallback(), &param);
        builder->SetValue("Off;On");
        builder->SetValue(list);
        const std::string before = TextOf(param.GetInfo(), 1);
        builder.reset();
        EXPECT_EQ(TextOf(param.GetInfo(), 1), before);
        // Changing the minimum notifies the descriptor's listeners, so a builder that had not
        // removed itself would be called after its destruction.
        param.GetInfo().SetMin(-1);
        // Cloning makes the converter read its own data once more, which must not depend on the
        // builder.
        std::unique_ptr<IParamValueToText> copy(param.GetInfo().GetValueToText()->Clone());
    }
}

TEST(ParamTextEnumValueBuilderStringDestructionTest, ParamDestroyedFirstDisconnectsTheBuilder)
{
    auto param = std::make_unique<CCaptureParam>();
    WithRange(*param, 0, 9);
    CParamTextEnumValueBuilderString builder(param->GetInfo(), MakeFallback(), param.get());
    builder.SetValue("Off;On");
    // From here on the descriptor is gone, and the calls below must work on the builder's own
    // state alone.
    param.reset();
    builder.SetValue("A;B;C");
    builder.SetOutOfBoundsText("--");
    builder.Disconnect();
    EXPECT_STREQ(builder.GetValue(), "A;B;C");
}

} // namespace

} // namespace ParamTextEnumValueBuilderStringTestLocal
