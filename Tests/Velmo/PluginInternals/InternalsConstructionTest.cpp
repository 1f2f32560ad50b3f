/*
 * Checks the state the plug-in internals start in, and what connecting and tearing them down
 * changes in it. Each test describes a fake core or a configuration, builds the internals from it
 * and reads the result back through getters. Tests with several cases build new internals for
 * every case, so no state carries over between them. Anything the internals read while being
 * built, such as global defaults or preset files, has to be in place beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Support/CaseName.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/PluginInternals/InternalsTestSupport.h"

namespace InternalsTest
{
namespace
{

// The converter allocates the text with new[] and the caller frees it, so it is copied before the
// delete. A null text becomes an empty string.
std::string ValueText(const DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

TEST(PluginInternalsConstruction, BypassIsParameterZeroAndLockedAgainstPresets)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputParams = 3;
    auto internals = MakeInternals(settings, options);

    const auto& params = internals->GetInputParamInfos();
    // Three core parameters plus the bypass that the internals put in front of them.
    ASSERT_EQ(params.GetCount(), 4);
    const auto& bypass = *params.GetAt(0);
    EXPECT_STREQ(bypass.GetName(), "Bypass");
    EXPECT_EQ(bypass.GetType(), 0);
    EXPECT_EQ(bypass.GetMin(), 0.0);
    EXPECT_EQ(bypass.GetMax(), 1.0);
    EXPECT_EQ(bypass.GetDefault(), 0.0);
    EXPECT_EQ(ValueText(bypass, 0.0), "Off");
    EXPECT_EQ(ValueText(bypass, 1.0), "On");
    // Starts at the opposite of the expected value, so the 1.0 must come from the attribute. The
    // second read below works the same way: the variable then holds 1.0 and has to become 0.0.
    double locked = 0.0;
    ASSERT_TRUE(DataModel::ReadParamAttribute(bypass.GetMetadata(), "locked", locked));
    EXPECT_EQ(locked, 1.0);

    // Plug-in parameter i + 1 is core parameter i.
    EXPECT_STREQ(params.GetAt(1)->GetName(), "In1");
    EXPECT_STREQ(params.GetAt(3)->GetName(), "In3");

    // The MIDI settings take part in presets unless the user locks them.
    EXPECT_STREQ(internals->GetMIDIControllerInfo().GetName(), "MIDIController");
    ASSERT_TRUE(DataModel::ReadParamAttribute(internals->GetMIDIControllerInfo().GetMetadata(), "locked", locked));
    EXPECT_EQ(locked, 0.0);
}

TEST(PluginInternalsConstruction, ProgramChangeChannelFollowsTheGlobalSettingsOnlyOutsideSelfBuiltin)
{
    Tests::CTestStaticSettings settings;
    settings.defaults.SetProgramChangeChannel(5);
    struct Case
    {
        const char* format;
        int expected;
    };
    // With a global channel of 5, only "SelfBuiltin" starts at -1. A null format name counts as
    // any other host format and is stored as an empty string.
    for (const Case& c : {Case{"SelfBuiltin", -1}, Case{"AAX", 5}, Case{nullptr, 5}})
    {
        auto internals = MakeInternals(settings, {}, c.format);
        // The message replaces a null format because streaming a null character pointer is
        // undefined.
        EXPECT_EQ(internals->GetProgramChangeChannelValue().GetValue(), c.expected) << (c.format ? c.format : "null");
        EXPECT_STREQ(internals->GetGUIConnections().GetPluginFormat(), c.format ? c.format : "");
    }
}

TEST(PluginInternalsConstruction, ProcessingValuesStartFromTheCoreMainConfiguration)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputChannels = 1;
    options.outputChannels = 2;
    auto internals = MakeInternals(settings, options);
    EXPECT_EQ(internals->GetConnectedInputsCountValue().GetValue(), 1);
    EXPECT_EQ(internals->GetConnectedOutputsCountValue().GetValue(), 2);
    // No configuration is selected and no sample rate is known yet, although the channel counts
    // above are already filled from the core.
    EXPECT_EQ(internals->GetSelectedIOConfigValue().GetValue(), -1);
    EXPECT_EQ(internals->GetSampleRateValue().GetValue(), 0.0);
    EXPECT_FALSE(internals->IsInitialised());
    EXPECT_EQ(settings.initCalls, 1);
    EXPECT_EQ(internals->GetHistory().GetMaxCount(), 128);
}

struct DefaultPresetCase
{
    int configured;
    const char* presetFile; // relative to the factory presets folder; null = none
    int expected;
};

class DefaultPresetMode : public ::testing::TestWithParam<DefaultPresetCase>
{
};

// Mode 2 is settled while the internals are built: it becomes 1 when Factory/Default.preset exists
// and 0 otherwise. Modes 0 and 1 are kept whatever files there are.
TEST_P(DefaultPresetMode, ResolvesFromTheFactoryDefaultPreset)
{
    const DefaultPresetCase& c = GetParam();
    Tests::CTemporaryFolder folder;
    Tests::CTestStaticSettings settings(folder.Path() + "/");
    // Must be written before the internals are built, since the mode is not looked up again for
    // the check below.
    if (c.presetFile)
        folder.WriteFile(std::string("data/Presets/") + c.presetFile, "<Preset/>");
    CAudioPluginConfiguration configuration;
    configuration.defaultPresetMode = c.configured;
    auto internals = MakeInternals(settings, {}, "AAX", configuration);
    // Connect has not been called, so the GUI record still holds its own initial 2, also in the
    // cases configured with 0 or 1.
    EXPECT_EQ(internals->GetConfiguration().defaultPresetMode, c.expected);
    EXPECT_EQ(internals->GetGUIConnections().GetConfiguration().defaultPresetMode, 2)
        << "the record is filled at the connection";
}

// The preset must have both the right folder and the right name: Others/Default.preset and
// Factory/Warm.preset each miss one and give 0. The last two cases show that 0 stays 0 with the
// file present and 1 stays 1 without it.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultPresetMode,
                         ::testing::Values(DefaultPresetCase{2, "Factory/Default.preset", 1},
                                           DefaultPresetCase{2, "Others/Default.preset", 0},
                                           DefaultPresetCase{2, nullptr, 0},
                                           DefaultPresetCase{2, "Factory/Warm.preset", 0},
                                           DefaultPresetCase{0, "Factory/Default.preset", 0},
                                           DefaultPresetCase{1, nullptr, 1}), Velmo::Tests::CaseName());

TEST(PluginInternalsConstruction, TwoInstancesShareOneThreadAndOneSetOfSettings)
{
    Tests::CTestStaticSettings settings;
    auto first = MakeInternals(settings);
    auto second = MakeInternals(settings);
    EXPECT_EQ(first->GetMessageLoopThread(), second->GetMessageLoopThread());
    EXPECT_EQ(first->GetStaticSettings(), second->GetStaticSettings());
    EXPECT_EQ(first->GetDefaultSettings(), second->GetDefaultSettings());
    // The settings are shared, yet their initialisation is called once per instance.
    EXPECT_EQ(settings.initCalls, 2);
    // Taken before the first instance goes, to show that the thread is neither replaced nor
    // stopped while the second still uses it.
    System::CMessageLoopThread* thread = second->GetMessageLoopThread();
    first.reset();
    EXPECT_EQ(second->GetMessageLoopThread(), thread);
    EXPECT_TRUE(thread->IsActive());
}

TEST(PluginInternalsConstruction, TheObjectsTimerStartsOnlyWithInputObjects)
{
    Tests::CTestStaticSettings settings;
    struct Case
    {
        bool string, curve, customProperty;
        bool expected;
    };
    // One kind of input object is enough to start the flush timer. The watchdog and MIDI preset
    // timers run in every case, also in the first, which has no input objects.
    for (const Case& c : {Case{false, false, false, false}, Case{true, false, false, true},
                          Case{false, true, false, true}, Case{false, false, true, true}})
    {
        FakeDSPCoreOptions options;
        options.inputString = c.string;
        options.inputCurve = c.curve;
        options.inputCustomProperty = c.customProperty;
        auto internals = MakeInternals(settings, options);
        EXPECT_EQ(internals->objectsFlushTimer != nullptr, c.expected);
        EXPECT_NE(internals->watchdogTimer, nullptr);
        EXPECT_NE(internals->midiPresetRequestsTimer, nullptr);
        internals->Teardown();
        EXPECT_EQ(internals->objectsFlushTimer, nullptr);
        EXPECT_EQ(internals->watchdogTimer, nullptr);
        EXPECT_EQ(internals->midiPresetRequestsTimer, nullptr);
    }
}

TEST(PluginInternalsConstruction, TeardownRunsOnceAndTheCoreIsDeletedOnce)
{
    Tests::CTestStaticSettings settings;
    // Declared before the internals so that it is still alive when the core's destructor counts
    // itself.
    std::atomic<int> destroyed{0};
    FakeDSPCoreOptions options;
    options.inputCustomProperty = true;
    options.outputString = true;
    auto internals = MakeInternals(settings, options, "AAX", {}, &destroyed);
    internals->Connect(nullptr, nullptr, nullptr, nullptr);
    internals->Teardown();
    EXPECT_TRUE(internals->IsTornDown());
    EXPECT_EQ(internals->GetDSPCore(), nullptr);
    // The core is deleted by the teardown itself, while the internals live on without it.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(internals->GetGUIConnections().GetPluginModel(), nullptr);
    // The output objects no longer refer to the deleted core's objects.
    EXPECT_EQ(internals->GetOutputStrings()[0].GetValue(), nullptr);
    // A second teardown and then the destructor find nothing left to delete, so the count stays at
    // 1.
    internals->Teardown();
    internals.reset();
    EXPECT_EQ(destroyed, 1);

    // Without an explicit teardown the destructor has to delete the core, which takes the count
    // from 1 to 2.
    auto withoutTeardown = MakeInternals(settings, options, "AAX", {}, &destroyed);
    withoutTeardown.reset();
    EXPECT_EQ(destroyed, 2);
}

TEST(PluginInternalsConstruction, ConnectFillsTheGUIRecord)
{
    Tests::CTestStaticSettings settings;
    struct Case
    {
        bool cpuMeter, ioConfig, dspState;
    };
    // All options off, then all on. The CPU meter, I/O configuration and DSP state entries are
    // null when their option is off, so a GUI must check them. The entries compared further down
    // are filled in both cases.
    for (const Case& c : {Case{false, false, false}, Case{true, true, true}})
    {
        CAudioPluginConfiguration configuration;
        configuration.hasCpuMeter = c.cpuMeter;
        configuration.hasAudioIOConfig = c.ioConfig;
        FakeDSPCoreOptions options;
        options.dspState = c.dspState;
        auto internals = MakeInternals(settings, options, "AAX", configuration);
        internals->Connect(nullptr, nullptr, nullptr, nullptr);
        const auto& record = internals->GetGUIConnections();
        EXPECT_EQ(record.GetCpuMeter() != nullptr, c.cpuMeter);
        EXPECT_EQ(record.GetSelectedIOConfigurationValue() != nullptr, c.ioConfig);
        EXPECT_EQ(record.GetDSPStatePropertyFactory() != nullptr, c.dspState);
        // The record points at the internals' own value, so a GUI reads the current sample rate
        // and not a copy.
        EXPECT_EQ(record.GetSampleRateValue(), &internals->GetSampleRateValue());
        EXPECT_EQ(record.GetDataPaths(), settings.GetDataPath());
        EXPECT_EQ(record.GetDefaultSettings(), settings.GetDefaultSettings());
        EXPECT_EQ(record.GetConfiguration().hasCpuMeter, c.cpuMeter);
        EXPECT_NE(record.GetIdleCommand(), nullptr);
        EXPECT_NE(record.GetConnectNotify(), nullptr);
        EXPECT_STREQ(record.GetProductInfo()->GetName(), "FakeCore");
    }
}

TEST(PluginInternalsConstruction, AFormatNameLongerThanItsFieldIsCut)
{
    Tests::CTestStaticSettings settings;
    const std::string longName(300, 'x');
    auto internals = MakeInternals(settings, {}, longName.c_str());
    // Of the 300 characters 255 are kept, and the terminating zero still follows them, so the cut
    // name remains a valid string.
    EXPECT_EQ(std::strlen(internals->GetGUIConnections().GetPluginFormat()), 255u);
}

} // namespace
} // namespace InternalsTest
