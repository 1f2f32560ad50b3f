/*
 * Calls the factory's attribute readers directly with attribute sets built in code, without any
 * model text. The state readers set enable, reverse and refresh time on an object and, when there
 * is an id and the required names let it in, also add a param "<id>.<attribute>" to the model that
 * reads and writes that state. The other readers fill descriptors and value formats.
 * SAttributesFixture ties the log, parser, model and factory together, and the log is compared as
 * one string so that an unexpected line fails a test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/DataModel/Reverse.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;
using AppEngine::CSkinModelFactory;

// The least an object needs for the three state readers: CEnable brings the enable state, while
// refresh time and reverse are plain fields that the tests read directly. SetReverse stores its
// value without firing reverseChanged.
class CTestObject : public Core::CEnable, public virtual Core::IRefreshTime, public virtual DataModel::IReverse
{
public:
    void SetRefreshTime(int milliseconds) override { period = milliseconds; }
    int GetRefreshTime() const override { return period; }
    void SetReverse(bool value) override { reverse = value; }
    bool IsReverse() const override { return reverse; }
    Core::IEventProvider& GetReverseChangedEvent() override { return reverseChanged; }

    // The state readers fall back to this value, so 50 is both the result when no usable refresh
    // time is given and the default of the derived param.
    int period = 50;
    bool reverse = false;
    Core::CEventProvider reverseChanged;
};

// Joins the entries in order, each with a letter for its type: an error followed by a warning
// gives "E:first | W:second". An empty result means that nothing at all was logged.
std::string AttributeLog(const CoreUtilities::CMemMessageLog& log)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
        text += std::string(text.empty() ? "" : " | ") + (entry.type == 0 ? "E:" : entry.type == 1 ? "W:" : "I:") +
                entry.text.GetCString();
    return text;
}

// The order of the members matters. The factory takes pointers to the log, the parser and the
// model, so it is built after them and destroyed before them.
struct SAttributesFixture
{
    CTestObject object; // owns events the model's derived objects listen to: goes last
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinModel model{nullptr, nullptr};
    CSkinModelFactory factory{&log, &parser, &model, nullptr};

    Containers::CNamedAttributes Attributes(const std::vector<std::pair<const char*, const char*>>& pairs)
    {
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : pairs)
            attributes.SetValue(name, value);
        return attributes;
    }
    // Gives null both for an id that is not in the model and for an object that is not a writable
    // param.
    DataModel::ICaptureParam* Param(const char* id)
    {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                      : nullptr;
    }
};

// Enable, reverse and refresh states set from attributes; "*" lets every derived object in.
struct SStateCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> attributes;
    bool enabled;
    bool reverse;
    int period;
};

class CommonStateAttributes : public testing::TestWithParam<SStateCase>
{
};

// The attributes have no id, so the readers touch the object alone and add no param. All three get
// the same set and pick their own attribute from it.
TEST_P(CommonStateAttributes, SetTheObjectsState)
{
    const SStateCase& c = GetParam();
    SAttributesFixture f;
    const auto attributes = f.Attributes(c.attributes);
    EXPECT_TRUE(f.factory.ProcessEnabledAttribute(f.object, attributes, nullptr));
    EXPECT_TRUE(f.factory.ProcessReverseAttribute(f.object, attributes, nullptr));
    EXPECT_TRUE(f.factory.ProcessRefreshTimeAttribute(f.object, attributes, nullptr));
    EXPECT_EQ(f.object.IsEnabled(), c.enabled);
    EXPECT_EQ(f.object.reverse, c.reverse);
    EXPECT_EQ(f.object.period, c.period);
    // Holds for the row with unusable words too: they are passed over without a message.
    EXPECT_EQ(AttributeLog(f.log), "");
}

// A word that is not understood leaves the state as it was: "no" does not disable, "yes" does not
// reverse and "abc" keeps the period of 50. Only 0, 1, false and true are shown to switch a state.
const SStateCase stateCases[] = {
    {"Defaults", {}, true, false, 50},
    {"ZeroAndOne", {{"enabled", "0"}, {"reverse", "1"}, {"refresh_time_ms", "20"}}, false, true, 20},
    {"FalseAndTrue", {{"enabled", "false"}, {"reverse", "true"}}, false, true, 50},
    {"OtherWordsKeepTheDefaultSide", {{"enabled", "no"}, {"reverse", "yes"}, {"refresh_time_ms", "abc"}}, true, false,
     50},
};

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, CommonStateAttributes, testing::ValuesIn(stateCases),
                         [](const testing::TestParamInfo<SStateCase>& info) { return std::string(info.param.name); });

// Each derived param starts with the object's state after the attributes were applied, and writing
// the param changes the object.
TEST(CommonAttributes, DerivedParamsFollowAndDriveTheObject)
{
    SAttributesFixture f;
    // Has to come before the readers run, as they ask this filter at the moment they would add a
    // param.
    f.model.GetRequiredNames().Expose("*");
    const auto attributes = f.Attributes({{"id", "lfo"},
                                          {"x_enabled", "0"},
                                          {"x_enabled.name", "Run"},
                                          {"refresh_time_ms", "20"},
                                          {"refresh_time_ms.max", "500"},
                                          {"reverse", "1"}});
    // The prefix is part of both names: "x_" reads the attribute "x_enabled" and makes the param
    // "lfo.x_enabled". Attributes that continue the name after a dot, like "x_enabled.name", go
    // into the param's descriptor.
    EXPECT_TRUE(f.factory.ProcessEnabledAttribute(f.object, attributes, "x_"));
    EXPECT_TRUE(f.factory.ProcessRefreshTimeAttribute(f.object, attributes, nullptr));
    EXPECT_TRUE(f.factory.ProcessReverseAttribute(f.object, attributes, nullptr));

    DataModel::ICaptureParam* enabled = f.Param("lfo.x_enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_STREQ(enabled->GetInfo().GetName(), "Run");
    EXPECT_EQ(enabled->GetInfo().GetType(), 0);
    EXPECT_EQ(enabled->GetValue(), 0);
    // The param writes through to the object and then reads the new state back from it.
    enabled->SetValue(1);
    EXPECT_TRUE(f.object.IsEnabled());
    EXPECT_EQ(enabled->GetValue(), 1);

    DataModel::ICaptureParam* period = f.Param("lfo.refresh_time_ms");
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->GetInfo().GetDefault(), 50); // the period before the attribute
    // The maximum comes from refresh_time_ms.max and leaves room for the 75 written below.
    EXPECT_EQ(period->GetInfo().GetMax(), 500);
    EXPECT_STREQ(period->GetInfo().GetUnit(), "ms");
    EXPECT_EQ(period->GetInfo().GetType(), 1);
    EXPECT_EQ(period->GetValue(), 20);
    period->SetValue(75);
    EXPECT_EQ(f.object.period, 75);

    DataModel::ICaptureParam* reverse = f.Param("lfo.reverse");
    ASSERT_NE(reverse, nullptr);
    EXPECT_EQ(reverse->GetValue(), 1);
    reverse->SetValue(0);
    EXPECT_FALSE(f.object.reverse);
    EXPECT_EQ(AttributeLog(f.log), "");
}

// Two ways to get no param: the first call has no id to build a name from, and in the second the
// name "lfo.reverse" is not among the exposed ones.
TEST(CommonAttributes, NoDerivedParamsWithoutIdOrWhenTheFilterRefuses)
{
    SAttributesFixture f;
    f.model.GetRequiredNames().Expose("lfo.enabled");
    EXPECT_TRUE(f.factory.ProcessEnabledAttribute(f.object, f.Attributes({{"enabled", "0"}}), nullptr));
    EXPECT_TRUE(f.factory.ProcessReverseAttribute(f.object, f.Attributes({{"id", "lfo"}}), nullptr));
    // The attribute still takes effect on the object when no param is made for it.
    EXPECT_FALSE(f.object.IsEnabled());
    EXPECT_EQ(f.model.GetObjects().Find("lfo.reverse"), nullptr);
    // This is the name a missing id would give if it were simply joined with the attribute.
    EXPECT_EQ(f.model.GetObjects().Find(".enabled"), nullptr);
    // Exposing a name only permits an object. It does not create one.
    EXPECT_EQ(f.model.GetObjects().Find("lfo.enabled"), nullptr);
}

// Attributes for one descriptor with the expected return value, whether the descriptor gets a
// metadata object, and the whole log in the form AttributeLog gives it.
struct SInfoCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> attributes;
    bool ok;
    bool metadata;
    const char* log;
};

class CommonInfoAttributes : public testing::TestWithParam<SInfoCase>
{
};

// The readers get the prefix "p_", so the rows spell their attributes with it.
TEST_P(CommonInfoAttributes, FillTheDescriptor)
{
    const SInfoCase& c = GetParam();
    SAttributesFixture f;
    DataModel::Objects::CParamInfo info;
    EXPECT_EQ(f.factory.ReadObjectInfoAttributes(info, f.Attributes(c.attributes), "p_"), c.ok);
    EXPECT_EQ(info.GetMetadata() != nullptr, c.metadata);
    EXPECT_EQ(AttributeLog(f.log), c.log);
}

// Metadata appears only where a row needs it: "never" locks nothing and adds none, while "always"
// and even the unknown "maybe" do. In the last row each file pattern asks for its own loader,
// *.wav for p_wav_file_loader and *.* for p_ANY_file_loader. The first failure does not end the
// reading, so both are logged before the call returns false.
const SInfoCase infoCases[] = {
    {"NameAndComment", {{"p_name", "Gain"}, {"p_comment", "c"}, {"name", "ignored"}}, true, false, ""},
    {"LockedNever", {{"p_locked", "never"}}, true, false, ""},
    {"LockedAlways", {{"p_locked", "always"}}, true, true, ""},
    {"LockedOther", {{"p_locked", "maybe"}}, true, true, ""},
    {"EmptyLockContext", {{"p_lock_context", ""}}, true, true, ""},
    {"EmptyPersistenceContext", {{"p_persistence_context", ""}}, true, false, ""},
    {"FileLoadersMissingAndInvalid",
     {{"p_load_file_types", "*.wav;*.*"}, {"p_ANY_file_loader", "nope"}},
     false,
     false,
     "E:missing p_wav_file_loader attribute | E:nope: invalid file loader type"},
};

INSTANTIATE_TEST_SUITE_P(Values, CommonInfoAttributes, testing::ValuesIn(infoCases),
                         [](const testing::TestParamInfo<SInfoCase>& info) { return std::string(info.param.name); });

TEST(CommonAttributes, ValueFormatAndStringDefaults)
{
    SAttributesFixture f;
    DataModel::Objects::CParamValueToText text("%.3f", false, nullptr);
    EXPECT_TRUE(f.factory.ReadValueFormatAttributes(text, f.Attributes({{"value_format", "+.2"}}), nullptr));
    // The attribute holds only the flags and the precision. The reader puts "%" before and "f"
    // after, which turns "+.2" into "%+.2f".
    EXPECT_STREQ(text.GetFormat(), "%+.2f");
    EXPECT_TRUE(f.factory.ReadValueFormatAttributes(text, f.Attributes({{"value_format", "x2"}}), nullptr));
    // A format that can't be used is a warning, not a failure: the call returns true and the
    // format set before stays.
    EXPECT_STREQ(text.GetFormat(), "%+.2f");
    EXPECT_EQ(AttributeLog(f.log), "W:, 'x2' : Invalid value format. Using default.");
    EXPECT_TRUE(f.factory.ReadValueFormatAttributes(text, f.Attributes({{"value_format", ""}}), nullptr));
    EXPECT_STREQ(text.GetFormat(), "%.1f");

    DataModel::Objects::CStringInfo info;
    // The prefix applies to the name only. The default is read from the plain attribute "default"
    // although "s_" is passed.
    EXPECT_TRUE(f.factory.ReadStringInfoAttributes(info, f.Attributes({{"s_name", "Title"}, {"default", "abc"}}), "s_"));
    EXPECT_STREQ(info.GetName(), "Title");
    EXPECT_STREQ(info.GetDefaultValue(), "abc");
}

} // namespace
