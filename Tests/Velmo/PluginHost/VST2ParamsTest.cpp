// Parameters of a hosted VST 2 effect as model params: names made valid UTF-8, value texts
// from the plug-in or as percentages, text input, the Cockos text extensions, and the events
// of host-side and plug-in-side changes and gestures.

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Support/OwnedText.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTText.h"
#include "VST2TestModules.h"

namespace Velmo::Tests
{
namespace
{

using Audio::VSTHost::CVSTHostParamAdapter;

std::string Take(char* text) { return OwnedText(text); }

class VST2Params : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adapter = Audio::VSTHost::LoadVSTPlugin(module.path.c_str(), 0);
        ASSERT_NE(adapter, nullptr);
    }
    CVSTHostParamAdapter& Param(int index) { return *adapter->GetVSTProcessor().GetParamsAdapter().Find(index); }

    CVST2TestModule module{"VST2TestParams"};
    std::unique_ptr<Audio::VSTHost::CVSTPluginAdapter> adapter;
};

TEST_F(VST2Params, DescriptorsNamesAndUnits)
{
    auto& params = adapter->GetVSTProcessor().GetParams();
    ASSERT_EQ(params.GetCount(), 4);
    EXPECT_EQ(params.GetAt(4), nullptr);
    EXPECT_EQ(params.GetAt(-1), nullptr);
    const auto& gain = params.GetAt(0)->GetInfo();
    EXPECT_STREQ(gain.GetName(), "Gain");
    EXPECT_STREQ(gain.GetUnit(), "%");
    EXPECT_EQ(gain.GetType(), 2);
    EXPECT_DOUBLE_EQ(gain.GetMax(), 1.0);
    // A Latin-1 name arrives as UTF-8.
    EXPECT_STREQ(params.GetAt(2)->GetInfo().GetName(), "Caf\xC3\xA9");
    // The plug-in formats "Drive" itself: its own (empty) label stays the unit.
    EXPECT_STREQ(params.GetAt(3)->GetInfo().GetUnit(), "");
    EXPECT_FALSE(Param(3).GetParamInfo().IsPercentMode());
    EXPECT_TRUE(Param(0).GetParamInfo().IsPercentMode());
}

TEST_F(VST2Params, ValueTextsFromThePluginOrAsPercent)
{
    Param(0).SetValue(0.25); // gain 0.5 = -6 dB
    EXPECT_EQ(Take(Param(0).GetValueAsText()), "-6.0 dB");
    Param(1).SetValue(0.5); // empty display
    EXPECT_EQ(Take(Param(1).GetValueAsText()), "50");

    struct Case
    {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {{"25", true, 0.25}, {"150", true, 1.0}, {"-20", true, 0.0}, {" 40 ", true, 0.4},
                          {"abc", false, 0.4}, {"12x", false, 0.4}, {"", false, 0.4}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Param(1).SetValueFromTextChecked(c.text), c.ok) << c.text;
        EXPECT_NEAR(Param(1).GetValue(), c.value, 1e-6) << c.text;
    }
    // The plug-in converts "Drive" texts itself.
    EXPECT_TRUE(Param(3).SetValueFromTextChecked("v=0.3"));
    EXPECT_NEAR(Param(3).GetValue(), 0.3, 1e-6);
}

TEST_F(VST2Params, CockosExtensionsFormatAndParseArbitraryValues)
{
    auto* converter = Param(3).GetInfo().GetValueToText();
    char* text = nullptr;
    converter->ValueToText(0.5, &text);
    EXPECT_EQ(Take(text), "drive 0.50");
    double value = 0.0;
    EXPECT_TRUE(converter->TextToValue("drive 0.3", &value));
    EXPECT_DOUBLE_EQ(value, 0.3);
    // The plug-in cannot convert it and percent mode is off: refused.
    EXPECT_FALSE(converter->TextToValue("30", &value));

    // Parameters the plug-in does not format go by percent, also with the extensions on.
    auto* percent = Param(1).GetInfo().GetValueToText();
    percent->ValueToText(0.25, &text);
    EXPECT_EQ(Take(text), "25");
    EXPECT_TRUE(percent->TextToValue("30", &value));
    EXPECT_DOUBLE_EQ(value, 0.3);
    std::unique_ptr<Velmo::DataModel::Objects::IParamValueToText> copy(converter->Clone());
    copy->ValueToText(0.25, &text);
    EXPECT_EQ(Take(text), "drive 0.25");
}

TEST_F(VST2Params, HostChangesNotifyOnceAndEqualValuesNotAtAll)
{
    CFunctionCommand changed;
    Param(1).GetValueChangedEvent().AddListener(changed);
    Param(1).SetValue(0.5);
    EXPECT_EQ(changed.runs, 1);
    Param(1).SetValue(0.5);
    EXPECT_EQ(changed.runs, 1);
    Param(1).GetValueChangedEvent().RemoveListener(changed);
}

TEST_F(VST2Params, PluginGesturesArriveAsCaptureAndValueEvents)
{
    std::vector<std::string> events;
    CFunctionCommand begin([&] { events.push_back("begin " + std::to_string(Param(2).IsCapturing())); });
    CFunctionCommand changed([&] { events.push_back("value " + std::to_string(Param(2).GetValue())); });
    CFunctionCommand end([&] { events.push_back("end " + std::to_string(Param(2).IsCapturing())); });
    Param(2).GetCaptureBeginEvent().AddListener(begin);
    Param(2).GetValueChangedEvent().AddListener(changed);
    Param(2).GetCaptureEndEvent().AddListener(end);

    module.EditParam(2, 0.75f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin 1", "value 0.750000", "end 0"}));

    // Host gestures take the same road; a second begin is not repeated.
    events.clear();
    Param(2).BeginCapture();
    Param(2).BeginCapture();
    Param(2).EndCapture();
    EXPECT_EQ(events, (std::vector<std::string>{"begin 1", "end 0"}));

    // Out-of-range indexes from the plug-in touch nothing.
    events.clear();
    using namespace Platform::VST2;
    EXPECT_EQ(module.CallHost(audioMasterAutomate, -1), 0);
    EXPECT_EQ(module.CallHost(audioMasterAutomate, 4), 0);
    EXPECT_EQ(module.CallHost(audioMasterBeginEdit, 4), 0);
    EXPECT_TRUE(events.empty());
    Param(2).GetCaptureBeginEvent().RemoveListener(begin);
    Param(2).GetValueChangedEvent().RemoveListener(changed);
    Param(2).GetCaptureEndEvent().RemoveListener(end);
}

TEST(VST2Text, BuffersWithoutNulAndInvalidUTF8)
{
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(Audio::VSTHost::TextFromBuffer(unterminated, 4), "abcd");
    EXPECT_EQ(Audio::VSTHost::MakeValidUTF8("gr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Audio::VSTHost::MakeValidUTF8("\xB5s"), "\xC2\xB5s");
    EXPECT_EQ(Audio::VSTHost::TextFromBuffer(nullptr, 3), "");
}

} // namespace
} // namespace Velmo::Tests
