// Host parameters over framework parameters: steps, taper, display, names, and the adapters'
// traffic with the host.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXPluginParamAdapter.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameter.h"
#include "HostFakes.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Support/FunctionCommand.h"

namespace
{
using namespace VelmoExt::AAXPlugin;
using Velmo::DataModel::Objects::CParamInfo;

// Ties a framework-side adapter to a host-side parameter and checks what passes between them:
// steps, taper, text and names on the parameter, then values and gestures on the adapter. Tests
// build their pairs from a `CParamInfo` through this struct, which initialises the adapter before
// the parameter is constructed over it. The traffic tests then attach a recording automation
// delegate to the parameter, so they can count the requests, touches and releases an adapter call
// causes. In the other direction a host update on the parameter arrives as a change event and a
// new adapter value.
struct SLinked
{
    SLinked(const CParamInfo& info, const char* prefix = "")
    {
        adapter.Init(info, prefix);
        parameter = std::make_unique<CAAXPluginParameter>(adapter, nullptr, prefix);
    }
    // Declared before the parameter, which is constructed over it: members are destroyed in
    // reverse order, so the parameter goes first.
    CAAXPluginParamAdapter adapter;
    std::unique_ptr<CAAXPluginParameter> parameter;
};

TEST(AAXPluginParameter, StepsTypeAndConstraintFollowTheFrameworkType)
{
    SLinked twoState(CParamInfo(0, 0.0, 1.0, 0.0, "Switch"));
    EXPECT_EQ(twoState.parameter->GetNumberOfSteps(), 2);
    EXPECT_EQ(twoState.parameter->GetType(), AAX_eParameterType_Discrete);
    const auto& taper2 = twoState.parameter->GetTaperDelegate();
    // An exact half stays at the lower state; only a value above it, such as 0.51, switches to 1.
    EXPECT_EQ(taper2.ConstrainRealValue(0.5), 0.0);
    EXPECT_EQ(taper2.ConstrainRealValue(0.51), 1.0);

    SLinked integer(CParamInfo(1, -24.0, 24.0, 0.0, "Semitones"));
    // Both ends count: 24 - (-24) + 1 = 49.
    EXPECT_EQ(integer.parameter->GetNumberOfSteps(), 49);
    const auto& taperI = integer.parameter->GetTaperDelegate();
    // A half lands on the lower neighbour here too, -2.5 on -3, while 2.49 goes to the nearest
    // integer, 2.
    EXPECT_EQ(taperI.ConstrainRealValue(-2.5), -3.0);
    EXPECT_EQ(taperI.ConstrainRealValue(2.49), 2.0);

    SLinked continuous(CParamInfo(2, -60.0, 12.0, 0.0, "Gain", "dB"));
    EXPECT_EQ(continuous.parameter->GetNumberOfSteps(), 1024);
    EXPECT_EQ(continuous.parameter->GetType(), AAX_eParameterType_Continuous);
    // Constraining a continuous value does not clamp it: 100 passes although the maximum is 12.
    // The clamp is in `RealToNormalized`.
    EXPECT_EQ(continuous.parameter->GetTaperDelegate().ConstrainRealValue(100.0), 100.0);
}

TEST(AAXPluginParameter, TaperRoundTripsThroughTheNormalisedRange)
{
    SLinked gain(CParamInfo(2, -60.0, 12.0, 0.0, "Gain", "dB"));
    const auto& taper = gain.parameter->GetTaperDelegate();
    for (double v : {-60.0, -24.0, 0.0, 6.5, 12.0})
        EXPECT_NEAR(taper.NormalizedToReal(taper.RealToNormalized(v)), v, 1e-9) << v;
    // Values outside -60 to 12 end at the nearer end of the normalised range, so they do not
    // survive a round trip.
    EXPECT_DOUBLE_EQ(taper.RealToNormalized(-100.0), 0.0);
    EXPECT_DOUBLE_EQ(taper.RealToNormalized(100.0), 1.0);
}

TEST(AAXPluginParameter, DisplayAddsTheUnitAndParsesText)
{
    SLinked gain(CParamInfo(2, -60.0, 12.0, 0.0, "Gain", "dB"));
    std::string text;
    ASSERT_TRUE(gain.parameter->GetValueString(64, &text));
    EXPECT_EQ(text, "0.00 dB");
    double normalized = -1.0;
    ASSERT_TRUE(gain.parameter->GetNormalizedValueFromString("-24", &normalized));
    EXPECT_NEAR(gain.parameter->GetTaperDelegate().NormalizedToReal(normalized), -24.0, 1e-9);
    EXPECT_FALSE(gain.parameter->GetNormalizedValueFromString("loud", &normalized));

    SLinked plain(CParamInfo(2, 0.0, 1.0, 0.25, "Mix"));
    ASSERT_TRUE(plain.parameter->GetValueString(64, &text));
    // Without a unit the text ends at the number, with no trailing space.
    EXPECT_EQ(text, "0.25");
}

TEST(AAXPluginParameter, OutputNamesCarryThePrefixOnlyInTheLongForms)
{
    SLinked meter(CParamInfo(2, 0.0, 1.0, 0.0, "Input Level Meter"), "OUT:");
    EXPECT_STREQ(meter.parameter->Identifier(), "OUT:Input Level Meter");
    EXPECT_EQ(meter.parameter->Name(), "OUT:Input Level Meter");
    // The limit covers prefix and name together. At 16 characters the prefix is still there, at 8
    // it is given up and the room goes to the name.
    EXPECT_LE(meter.parameter->ShortenedName(16).size(), 16u);
    EXPECT_EQ(meter.parameter->ShortenedName(16).substr(0, 3), "OUT");
    EXPECT_NE(meter.parameter->ShortenedName(8).substr(0, 3), "OUT");
    EXPECT_LE(meter.parameter->ShortenedName(4).size(), 4u);

    const std::string before = meter.parameter->ShortenedName(8);
    // Setting the same names again must leave the short forms as they were; a different name, as
    // below, must replace them.
    meter.parameter->SetNames("Input Level Meter", "OUT:");
    EXPECT_EQ(meter.parameter->ShortenedName(8), before);
    meter.parameter->SetNames("Peak", "OUT:");
    EXPECT_EQ(meter.parameter->Name(), "OUT:Peak");
    EXPECT_EQ(meter.parameter->ShortenedName(4), "Peak");

    SLinked unnamed(CParamInfo(2, 0.0, 1.0, 0.0, ""), "OUT:");
    // An empty name still gives a usable identifier, the prefix alone.
    EXPECT_STREQ(unnamed.adapter.GetIdentifier(), "OUT:");
}

TEST(AAXPluginParamAdapter, FrameworkValuesBecomeOneHostRequestEach)
{
    SLinked mix(CParamInfo(2, 0.0, 1.0, 0.5, "Mix"));
    AAXTests::CRecordingAutomation host;
    mix.parameter->SetAutomationDelegate(&host);
    int events = 0;
    Velmo::Tests::CFunctionCommand onChange([&] { ++events; });
    mix.adapter.GetValueChangedEvent().AddListener(onChange);

    mix.adapter.SetValue(0.75);
    // The repeat is dropped before it reaches the host or the listeners, hence one request and one
    // event for two calls.
    mix.adapter.SetValue(0.75);
    EXPECT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(events, 1);
    EXPECT_DOUBLE_EQ(mix.adapter.GetValue(), 0.75);

    // The host's echo of the request is not a new change.
    mix.parameter->UpdateNormalizedValue(host.requests.front().second);
    EXPECT_EQ(events, 1);
    // A value equal at 32-bit resolution is dropped; a real change comes through.
    mix.parameter->UpdateNormalizedValue(0.75 + 1e-12);
    // 32-bit floats near 0.75 lie about 6e-8 apart, so 0.75 + 1e-12 rounds to the same float as
    // 0.75.
    EXPECT_EQ(events, 1);
    mix.parameter->UpdateNormalizedValue(0.25);
    EXPECT_EQ(events, 2);
    EXPECT_DOUBLE_EQ(mix.adapter.GetValue(), 0.25);
    // Detached while both are alive: `onChange` is declared after `mix` and so is destroyed before
    // it.
    mix.adapter.GetValueChangedEvent().RemoveListener(onChange);
}

TEST(AAXPluginParamAdapter, GesturesAndOutputsReachTheHostAsExpected)
{
    SLinked mix(CParamInfo(2, 0.0, 1.0, 0.5, "Mix"));
    AAXTests::CRecordingAutomation host;
    mix.parameter->SetAutomationDelegate(&host);
    mix.adapter.BeginCapture();
    mix.adapter.BeginCapture();
    // Captures nest: two begins and two ends make one gesture, a single touch and a single
    // release.
    mix.adapter.EndCapture();
    mix.adapter.EndCapture();
    EXPECT_EQ(host.touches, 1);
    EXPECT_EQ(host.releases, 1);

    SLinked level(CParamInfo(2, 0.0, 1.0, 0.0, "Level"), "OUT:");
    AAXTests::CRecordingAutomation outputHost;
    level.parameter->SetAutomationDelegate(&outputHost);
    level.adapter.SetOutputValue(0.6);
    // An output value goes straight into the parameter and the adapter. It makes no gesture and no
    // automation request, which are for input changes.
    EXPECT_EQ(outputHost.touches, 0);
    EXPECT_EQ(outputHost.requests.size(), 0u);
    EXPECT_EQ(outputHost.currentValues, 0);
    // The parameter keeps the value through its taper, so it is compared with a tolerance; the
    // adapter returns exactly what it was given.
    EXPECT_NEAR(level.parameter->GetValue(), 0.6, 1e-12);
    EXPECT_DOUBLE_EQ(level.adapter.GetValue(), 0.6);

    // Listeners hear each output value once, exactly as given (not after a round trip
    // through the taper).
    SLinked meter(CParamInfo(2, -60.0, 12.0, -60.0, "Meter", "dB"), "OUT:");
    std::vector<double> heard;
    Velmo::Tests::CFunctionCommand onMeter([&] { heard.push_back(meter.adapter.GetValue()); });
    meter.adapter.GetValueChangedEvent().AddListener(onMeter);
    for (double v : {0.1, -7.3, 11.9})
        meter.adapter.SetOutputValue(v);
    meter.adapter.GetValueChangedEvent().RemoveListener(onMeter);
    EXPECT_EQ(heard, (std::vector<double>{0.1, -7.3, 11.9}));

    // Before linking nothing happens.
    CAAXPluginParamAdapter loose;
    // Initialised but never given a parameter, so neither the framework's nor the host's value
    // replaces the default of 0.5.
    loose.Init(CParamInfo(2, 0.0, 1.0, 0.5, "Loose"), "");
    loose.SetValue(0.9);
    loose.OnHostValue(0.1);
    EXPECT_DOUBLE_EQ(loose.GetValue(), 0.5);
}

} // namespace
