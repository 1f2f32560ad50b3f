/*
 * Checks how CParamDataToText fills the placeholders of a template from a parameter and its
 * descriptor. The fixture supplies one parameter, and Expand runs the conversion and takes over
 * the returned buffer. Numbers go through the converter that GetValueToText exposes, while
 * "{display_name}" is asked of the descriptor's metadata first and falls back to the name. The
 * last test checks that changes to the template or to the nested converter reach one common event.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "DescriptorTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/ParamDataToText.h"

using namespace Velmo;
using namespace Velmo::DataModel::Objects;

namespace
{

using IConstStringObject = DataModel::TIConstCaptureObject<const char*, IConstStringInfo>;
constexpr char kConstStringId[] = "{30196F3F-B5D5-4571-930A-83D3F0E32D16}";

// Metadata offering one read-only string attribute; counts the objects it
// handed out that are still alive.
class CDisplayNameMetadata : public Runtime::IClonableNamedObjectsFactory
{
public:
    CDisplayNameMetadata(std::string displayName, int& alive) : displayName(std::move(displayName)), m_alive(alive) {}

    // Answers only the exact pair of name and interface id; null for anything else is what makes
    // the caller fall back to the parameter's name.
    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const override
    {
        if (std::strcmp(name, "display_name") != 0 || std::strcmp(interfaceId, kConstStringId) != 0)
            return nullptr;
        ++m_alive;
        // The pointer travels as void*, so it must be cast to the very interface type that
        // DestroyObject casts it back to; a plain CCaptureString pointer might hold another
        // address.
        return static_cast<IConstStringObject*>(new CCaptureString(displayName.c_str()));
    }
    bool DestroyObject(void* object, const char*) const override
    {
        --m_alive;
        delete static_cast<IConstStringObject*>(object);
        return true;
    }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    // The clone shares the counter, so objects created through a descriptor's own copy of the
    // metadata are counted too.
    Runtime::IClonableNamedObjectsFactory* Clone() const override
    {
        return new CDisplayNameMetadata(displayName, m_alive);
    }

    const std::string displayName;

private:
    // Held by reference, so the counter must outlive this object and all its clones.
    int& m_alive;
};

// The text arrives as a new[] array; the returned string is copied from it before the owner frees
// it.
std::string Expand(CParamDataToText& dataToText, const CCaptureParam& param)
{
    char* text = nullptr;
    dataToText.DataToText(param, &text);
    std::unique_ptr<char[]> owned(text);
    return owned.get();
}

class ParamDataToTextTest : public ::testing::Test
{
protected:
    ParamDataToTextTest()
    {
        CParamInfo& info = param.GetInfo();
        info.SetName("Gain");
        info.SetComment("Input level");
        info.SetUnit("dB");
        info.SetMax(10);
        info.SetMin(-10);
        info.SetDefault(1);
        param.SetValue(3.14);
    }

    CCaptureParam param;
};

TEST_F(ParamDataToTextTest, ExpandsEveryPlaceholder)
{
    struct Case
    {
        const char* textTemplate;
        const char* expected;
    };
    // Unknown names, names in other case and an unclosed brace stay in the text as they are.
    // "{display_name}" gives "Gain" here because the param has no metadata.
    const Case cases[] = {
        {"{name}: {value}{unit}", "Gain: 3.1dB"},
        {"{min} to {max}", "-10.0 to 10.0"},
        {"{default}", "1.0"},
        {"{comment}", "Input level"},
        {"{display_name}", "Gain"},
        // The descriptor's own converter ("%.2f"), not the number settings.
        {"{text_value}", "3.14"},
        {"{as_string}", "3.14 dB"},
        {"{foo} {value}", "{foo} 3.1"},
        {"{Value} {NAME}", "{Value} {NAME}"},
        {"plain text", "plain text"},
        {"", ""},
        {"{value", "{value"},
    };
    for (const Case& c : cases)
    {
        CParamDataToText dataToText("%.1f", false, c.textTemplate);
        EXPECT_EQ(Expand(dataToText, param), c.expected) << c.textTemplate;
    }
}

TEST_F(ParamDataToTextTest, EmptyUnitAndUnitRange)
{
    // A null unit expands to nothing, so no gap is left after "0.5".
    param.GetInfo().SetUnit(nullptr);
    param.GetInfo().SetMin(0);
    param.GetInfo().SetMax(1);
    param.SetValue(0.5);
    CParamDataToText dataToText("%.1f", false, "{name}: {value}{unit} ({min} to {max})");
    EXPECT_EQ(Expand(dataToText, param), "Gain: 0.5 (0.0 to 1.0)");
}

TEST_F(ParamDataToTextTest, NumberSettingsApplyToEveryNumber)
{
    CParamDataToText dataToText("%.3f", false, "{value}|{min}|{max}");
    // "%.3f" prints 3.140, -10.000 and 10.000; trimming then drops the zeros, and the point too
    // when no decimals remain.
    dataToText.GetValueToText().SetTrimZeros(true);
    EXPECT_EQ(Expand(dataToText, param), "3.14|-10|10");
}

TEST_F(ParamDataToTextTest, DisplayNameComesFromMetadataAndIsReleased)
{
    int alive = 0;
    CDisplayNameMetadata metadata("Input Gain", alive);
    param.GetInfo().SetMetadata(&metadata);
    CParamDataToText dataToText("%.1f", false, "{display_name} / {name}");
    EXPECT_EQ(Expand(dataToText, param), "Input Gain / Gain");
    // The text above shows that a string object was created, so zero means it was also given back
    // through DestroyObject.
    EXPECT_EQ(alive, 0);

    // Metadata without the attribute falls back to the name.
    int tags = 0;
    Tests::CFakeMetadata other("x", tags);
    param.GetInfo().SetMetadata(&other);
    EXPECT_EQ(Expand(dataToText, param), "Gain / Gain");

    // The descriptor's clone counts into `tags`; release it while `tags`
    // still exists, since the fixture's param outlives this body.
    param.GetInfo().SetMetadata(nullptr);
    EXPECT_EQ(tags, 1);
}

TEST_F(ParamDataToTextTest, ChangedEventOnEffectiveChangesOnly)
{
    CParamDataToText dataToText("%.1f", false, "{value}");
    Tests::CNotificationCounter changes(dataToText.GetChangedEvent());

    // Setting the template already in use is no change and stays silent.
    dataToText.SetFormat("{value}");
    EXPECT_EQ(changes.count, 0);
    dataToText.SetFormat("{value} {unit}");
    EXPECT_EQ(changes.count, 1);
    EXPECT_STREQ(dataToText.GetFormat(), "{value} {unit}");

    // The nested converter's own change is passed on as one event of the outer object.
    dataToText.GetValueToText().SetSignificantDigits(2);
    EXPECT_EQ(changes.count, 2);
    dataToText.GetValueToText().SetSignificantDigits(2);
    EXPECT_EQ(changes.count, 2);
    // A refused number format changes nothing, so no event follows.
    EXPECT_FALSE(dataToText.GetValueToText().SetFormat("%d"));
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(Expand(dataToText, param), "3.1 dB");
}

} // namespace
