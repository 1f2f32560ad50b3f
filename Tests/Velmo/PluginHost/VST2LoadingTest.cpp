// Loading hosted VST 2 effects: the module loader's counts, the adapter's calls in order, the
// product descriptor, broken modules, and the host callback's answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTHostCallback.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "VST2TestModules.h"

namespace Velmo::Tests
{
namespace
{

using namespace Platform::VST2;
using Audio::VSTHost::CVSTPluginAdapter;
using Audio::VSTHost::LoadVSTPlugin;

// Two loads of one path give the same handle, and the two frees take its count from 2 to 1 to 0.
// Only the load that brings the module in sets fresh to true.
TEST(VST2ModuleLoader, CountsReferencesPerModuleAndUnloadsWithTheLast)
{
    const std::string path = VST2ModulePath("VST2TestParams");
    bool fresh = false;
    ModuleHandle first = LoadModule(path.c_str(), &fresh);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fresh);
    ModuleHandle second = LoadModule(path.c_str(), &fresh);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(GetModuleLoadCount(first), 2u);
    EXPECT_EQ(GetModulePath(first), path);
    EXPECT_NE(GetModuleSymbol(first, "VSTPluginMain"), nullptr);
    EXPECT_EQ(GetModuleSymbol(first, "NoSuchSymbol"), nullptr);
    FreeModule(second);
    EXPECT_EQ(GetModuleLoadCount(first), 1u);
    FreeModule(first);
    // Asking about a handle after its last free is allowed and answers 0, the same as for null.
    EXPECT_EQ(GetModuleLoadCount(first), 0u);
    EXPECT_EQ(GetModuleLoadCount(nullptr), 0u);

    EXPECT_EQ(LoadModule((path + ".missing").c_str()), nullptr);
    EXPECT_FALSE(LastModuleError().empty());
    EXPECT_EQ(LoadModule(nullptr), nullptr);
}

TEST(VST2Loading, OpensTheEffectAndAsksForItsDescriptionInOrder)
{
    CVST2TestModule module("VST2TestParams");
    auto adapter = LoadVSTPlugin(module.path.c_str(), 0);
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->IsOpen());
    // The module object of the test holds one reference and the adapter the other, which is why 1
    // remains once the adapter is gone.
    EXPECT_EQ(GetModuleLoadCount(module.module), 2u);

    // Entry, open (the callback answers defaults while the adapter is not open yet), the
    // parameters' names and labels, the pins, the capabilities, then the descriptor.
    const std::vector<std::string> expected = {
        "entry version 2400", "op 0 0 0 0",          "open blocksize 512 rate 44100",
        "op 8 0 0 0",         "op 8 3 0 0",          "op 33 0 0 0",
        "op 34 1 0 0",        "cando bypass",        "cando receiveTimeInfo",
        "cando hasCockosExtensions", "op 50 7 3 0",  "op 45 0 0 0",
        "op 47 0 0 0",        "op 48 0 0 0",         "op 35 0 0 0"};
    const std::vector<std::string> lines = module.Lines();
    auto at = lines.begin();
    // Each search starts at the line found before, so the expected lines must come in this order,
    // but other lines may stand between them. The search does not step past a match, so two equal
    // neighbours in the list would both be met by one logged line.
    for (const std::string& line : expected)
    {
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << module.Log();
    }
    EXPECT_EQ(lines.back(), "op 35 0 0 0");

    const auto& info = adapter->GetProductInfo();
    EXPECT_STREQ(info.GetName(), "Test Effect");
    EXPECT_STREQ(info.GetVendor(), "Velmo Tests");
    EXPECT_STREQ(info.GetCopyright(), "Velmo Tests");
    EXPECT_STREQ(info.GetComment(), "Test Suite");
    EXPECT_EQ(info.GetCategory(), 0);
    EXPECT_EQ(adapter->GetFactoryPresets()->GetCount(), 3);
    EXPECT_STREQ(adapter->GetFactoryPresets()->GetAt(1)->GetName(), "Bright");
    EXPECT_EQ(adapter->GetEffect()->resvd1, reinterpret_cast<VstIntPtr>(adapter.get()));

    // Clearing the log first leaves only what destroying the adapter sends to the effect: a single
    // call.
    module.Clear();
    adapter.reset();
    EXPECT_EQ(module.Lines(), (std::vector<std::string>{"op 1 0 0 0"}));
    EXPECT_EQ(GetModuleLoadCount(module.module), 1u);
}

TEST(VST2Loading, NamelessEffectTakesTheFileTitleAndOldModulesUseMain)
{
    CVST2TestModule module("VST2TestEditor");
    auto adapter = LoadVSTPlugin(module.path.c_str(), 0);
    ASSERT_NE(adapter, nullptr);
    EXPECT_STREQ(adapter->GetProductInfo().GetName(), "VST2TestEditor");
}

TEST(VST2Loading, BrokenModulesGiveNoAdapterAndAreReleased)
{
    for (const char* name : {"VST2TestNoEntry", "VST2TestNullEntry"})
    {
        SCOPED_TRACE(name);
        const std::string path = VST2ModulePath(name);
        EXPECT_EQ(LoadVSTPlugin(path.c_str(), 0), nullptr);
        // Loading the module again shows whether the failed attempt let go of it: a reference left
        // behind would make this count 2.
        ModuleHandle probe = LoadModule(path.c_str());
        EXPECT_EQ(GetModuleLoadCount(probe), 1u);
        FreeModule(probe);
    }
    EXPECT_EQ(LoadVSTPlugin("/nonexistent/Echo.so", 0), nullptr);
}

TEST(VST2Loading, CategoryMappingWithSynthFlag)
{
    struct Case
    {
        int vst;
        int flags;
        int expected;
    };
    // The synth flag wins over the category: 1 maps to 0 without it and to 1 with it, and 0
    // changes from 13 to 1. Categories 5 and 10 share the result 14.
    const Case cases[] = {{0, 0, 13}, {1, 0, 0}, {2, 0, 1}, {3, 0, 3},   {4, 0, 4},   {6, 0, 9},
                          {11, 0, 12}, {5, 0, 14}, {10, 0, 14}, {1, effFlagsIsSynth, 1}, {0, effFlagsIsSynth, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CVSTPluginAdapter::MapCategory(c.vst, c.flags), c.expected) << c.vst << " " << c.flags;
}

// Gives each test a loaded effect whose module can call back into the host. The adapter is
// declared after the module, so it is destroyed first, while the module object still exists. A
// failed assertion in SetUp keeps the test body from running, so the tests use adapter without a
// null check.
class VST2HostCallback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        adapter = LoadVSTPlugin(module.path.c_str(), 0);
        ASSERT_NE(adapter, nullptr);
    }
    CVST2TestModule module{"VST2TestParams"};
    std::unique_ptr<CVSTPluginAdapter> adapter;
};

TEST_F(VST2HostCallback, IdentityAndCapabilities)
{
    EXPECT_EQ(module.CallHost(audioMasterVersion), 2400);
    EXPECT_EQ(module.CallHost(audioMasterGetVendorVersion), 1000);
    EXPECT_EQ(module.CallHost(audioMasterGetLanguage), 1);
    EXPECT_EQ(module.CallHost(audioMasterCurrentId), 0);
    EXPECT_EQ(module.CallHost(99), 0);

    char text[80];
    // With the buffer full of non-zero bytes, the comparison passes only if the callback writes
    // the terminating zero itself. The answer is 0 with or without a buffer, so it does not tell
    // whether text was written.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(module.CallHost(audioMasterGetVendorString, 0, 0, text), 0);
    EXPECT_STREQ(text, "Ostrand Audio");
    EXPECT_EQ(module.CallHost(audioMasterGetProductString, 0, 0, text), 0);
    EXPECT_STREQ(text, "Ostrand's VST Host");
    EXPECT_EQ(module.CallHost(audioMasterGetVendorString), 0);

    // Matching is case-sensitive: "sizeWindow" answers 1 and "SizeWindow" 0. A call with no string
    // also answers 0.
    const struct
    {
        const char* text;
        int expected;
    } canDo[] = {{"sizeWindow", 1},       {"sendVstEvents", 1},    {"sendVstMidiEvent", 1},
                 {"receiveVstMidiEvent", 1}, {"receiveVstEvents", 1}, {"shellCategory", 1},
                 {"sendVstTimeInfo", 1},  {"SizeWindow", 0},        {"offline", 0}};
    for (const auto& c : canDo)
        EXPECT_EQ(module.CallHost(audioMasterCanDo, 0, 0, const_cast<char*>(c.text)), c.expected) << c.text;
    EXPECT_EQ(module.CallHost(audioMasterCanDo), 0);
    EXPECT_FALSE(adapter->PollsSizeOnIdle());
}

TEST_F(VST2HostCallback, AudioFiguresFollowTheProcessor)
{
    auto& processor = adapter->GetVSTProcessor();
    EXPECT_EQ(module.CallHost(audioMasterGetBlockSize), 1024);
    EXPECT_EQ(module.CallHost(audioMasterGetSampleRate), 44100);

    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 256;
    // The answer is a whole number, so the fraction is lost: 44100.5 is reported as 44100.
    processor.Initialize(44100.5, setup);
    EXPECT_EQ(module.CallHost(audioMasterGetBlockSize), 256);
    EXPECT_EQ(module.CallHost(audioMasterGetSampleRate), 44100);
    EXPECT_EQ(module.CallHost(audioMasterGetCurrentProcessLevel), 0);

    // A maximum block size of 0 is not reported as such but answered with 1024, and with
    // reservedFlag set the process level is 4 instead of 0.
    setup.maxBlockSize = 0;
    setup.reservedFlag = true;
    processor.Initialize(48000.0, setup);
    EXPECT_EQ(module.CallHost(audioMasterGetBlockSize), 1024);
    EXPECT_EQ(module.CallHost(audioMasterGetSampleRate), 48000);
    EXPECT_EQ(module.CallHost(audioMasterGetCurrentProcessLevel), 4);

    // Without an open adapter: the defaults.
    EXPECT_EQ(Audio::VSTHost::VSTHostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0.f), 44100);
    // An open adapter that is not initialized answers 1024 instead. The effect meets this 512 when
    // it asks while being opened, as "open blocksize 512 rate 44100" in the loading test's log
    // shows.
    EXPECT_EQ(Audio::VSTHost::VSTHostCallback(nullptr, audioMasterGetBlockSize, 0, 0, nullptr, 0.f), 512);
    EXPECT_EQ(Audio::VSTHost::VSTHostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.f), 0);
    EXPECT_EQ(Audio::VSTHost::VSTHostCallback(nullptr, audioMasterProcessEvents, 0, 0, nullptr, 0.f), 0);
}

TEST_F(VST2HostCallback, SizeWindowWithoutEditorStillAnswersOne)
{
    // The first argument after the opcode is the width and the second the height. The adapter
    // keeps both for later reading, and the answer is 1 even for a null effect.
    EXPECT_EQ(module.CallHost(audioMasterSizeWindow, 320, 200), 1);
    EXPECT_EQ(adapter->GetRequestedWidth(), 320);
    EXPECT_EQ(adapter->GetRequestedHeight(), 200);
    EXPECT_EQ(Audio::VSTHost::VSTHostCallback(nullptr, audioMasterSizeWindow, 1, 1, nullptr, 0.f), 1);
}

} // namespace
} // namespace Velmo::Tests
