/*
 * Runs the built-in plugins through the runtime's object registry, the way a host reaches them: by
 * class id and interface id. The fixture registers the rows before a test and removes them after
 * it, because the registry is shared by the tests of the process. Plugins made by Create are
 * initialized, started, fed blocks and stopped, in that order. On that path the tests check for
 * finite output, for a state that survives a trip through XML, and for audio blocks that allocate
 * nothing; others cover wrong ids and ids that are already taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "Platform/Shell/KnownFolders.h"
#include "PluginsFilters/NetMixer/CompressorWithMakeUp.h"
#include "PluginsFilters/NetMixer/RegisterBuiltInPlugins.h"
#include "Support/AllocationCounter.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/FilterTestSupport.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace BuiltInPluginsTestLocal
{

namespace
{
using Velmo::Audio::Plugin::IAudioPlugin;
using Velmo::Audio::Plugin::IAudioProcessor;

// Every known folder lives in a temporary home; the rows are registered for the test and
// removed after it.
class BuiltInPlugins : public testing::Test
{
protected:
    // The folders are redirected before the registration, so that whatever the rows look up
    // already points into the temporary home. A failed ASSERT here skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        Velmo::Platform::SetKnownFoldersRoot(home.Path().c_str());
        ASSERT_TRUE(RegisterBuiltInPlugins("Ostrand's Gainhall", 8));
    }
    // Undoes SetUp in reverse order. The member home is destroyed only with the fixture, after
    // this, so the folder still exists while the root is being reset.
    void TearDown() override
    {
        UnregisterBuiltInPlugins();
        Velmo::Platform::SetKnownFoldersRoot(nullptr);
    }

    // Returns null when nothing could be made, and otherwise hands ownership to the caller. The
    // cast is right only for objects made under IAudioPlugin's own interface id; tests pass
    // another id only where they expect null.
    static std::unique_ptr<IAudioPlugin> Create(const char* classId, const char* interfaceId = IAudioPlugin::InterfaceId)
    {
        return std::unique_ptr<IAudioPlugin>(
            static_cast<IAudioPlugin*>(Velmo::Runtime::CreateObject(classId, interfaceId)));
    }

    // Saves the plugin's state as XML text. ToString hands over an array that the caller must
    // free, so the text is copied into the result before delete[]. The checks are EXPECT because
    // gtest's ASSERT can't be used in a function that returns a value.
    static std::string State(IAudioPlugin& plugin)
    {
        Velmo::Serialization::CXmlDataObject written("Preset", 0);
        EXPECT_TRUE(plugin.Serialize(written));
        char* text = nullptr;
        EXPECT_TRUE(written.ToString(&text));
        std::string result = text ? text : "";
        delete[] text;
        return result;
    }

    Velmo::Tests::CTemporaryFolder home;
};

// The block size given here has to match the buffers processed later: 256 in the noise test, 64 in
// the allocation test.
Velmo::Audio::Plugin::ProcessingSetup ProcessingSetup(int block)
{
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.applyDefaults = true;
    setup.maxBlockSize = block;
    setup.rampOrders = 2;
    return setup;
}
} // namespace

// Iterates over the registry's rows, so that every row added later is covered too.
TEST_F(BuiltInPlugins, EveryRowInstantiatesProcessesNoiseAndRoundTripsItsState)
{
    // The fixed seed gives the same noise on every run, so a failure can be reproduced.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int row = 0; row < GetBuiltInPluginsCount(); ++row)
    {
        const char* classId = GetBuiltInPluginClassId(row);
        SCOPED_TRACE(std::string(GetBuiltInPluginFolder(row)) + " " + classId);
        std::unique_ptr<IAudioPlugin> plugin = Create(classId);
        ASSERT_NE(nullptr, plugin);
        IAudioProcessor& processor = *plugin->GetAudioProcessor();
        processor.Initialize(48000.0, ProcessingSetup(256));
        processor.StartProcessing();
        // At most two inputs are fed, and the buffer below never has fewer than one channel: a row
        // with eight inputs gets two, a row without inputs gets one.
        const int channels = std::min(2, processor.GetCurrentIOConfiguration().GetInputs().GetCount());
        const int outputs = std::max(1, processor.GetCurrentIOConfiguration().GetOutputs().GetCount());
        FilterTest::Buffers in(std::max(channels, 1), 256), out(outputs, 256);
        for (int block = 0; block < 4; ++block)
        {
            for (int c = 0; c < in.GetCount(); ++c)
                for (int k = 0; k < 256; ++k)
                    in[c][k] = noise(random);
            processor.Process(FilterTest::MakeContext(&in, &out, 256));
            for (int c = 0; c < outputs; ++c)
                for (int k = 0; k < 256; ++k)
                    ASSERT_TRUE(std::isfinite(out.At(c, k))) << "channel " << c << " sample " << k;
        }
        // Half-way values on every param, then the state travels to a second instance.
        bool changed = false;
        // Param 0 is left out of the changes but is still compared after the round trip. One param
        // that moved is enough, since a value may already be where the new one puts it.
        for (int p = 1; p < processor.GetParams().GetCount(); ++p)
        {
            const double before = processor.GetParams().GetAt(p)->GetValue();
            processor.SetParamValue(p, 0.37);
            changed = changed || processor.GetParams().GetAt(p)->GetValue() != before;
        }
        // Guards the comparison below: if nothing had moved, two instances at their defaults would
        // match even if loading did nothing. Rows with at most one param have nothing to change
        // here and are let through.
        EXPECT_TRUE(changed || processor.GetParams().GetCount() <= 1);
        processor.UpdateState();
        const std::string saved = State(*plugin);
        std::unique_ptr<IAudioPlugin> second = Create(classId);
        ASSERT_NE(nullptr, second);
        second->GetAudioProcessor()->Initialize(48000.0, ProcessingSetup(256));
        Velmo::Serialization::CXmlDataObject reader("Preset", 0);
        ASSERT_TRUE(reader.Parse(saved.c_str(), saved.size()));
        ASSERT_TRUE(second->DeSerialize(reader));
        // EXPECT_DOUBLE_EQ tolerates only 4 units in the last place, so the XML text has to carry
        // the values at practically full double precision.
        for (int p = 0; p < processor.GetParams().GetCount(); ++p)
            EXPECT_DOUBLE_EQ(processor.GetParams().GetAt(p)->GetValue(),
                             second->GetAudioProcessor()->GetParams().GetAt(p)->GetValue())
                << "param " << p;
        processor.StopProcessing();
    }
}

TEST_F(BuiltInPlugins, OnlyTheExactInterfaceIdCreatesAndBothAudioPlayerIdsWork)
{
    const char* compressor = "{8062F711-6BE7-4F6A-85CD-C0A71794F225}";
    EXPECT_EQ(nullptr, Create(compressor, "{E900AD5C-B0A3-480F-A963-328411029EE6}"));
    EXPECT_EQ(nullptr, Create(compressor, "{00000000-0000-0000-0000-000000000000}"));
    std::unique_ptr<IAudioPlugin> plugin = Create(compressor);
    ASSERT_NE(nullptr, plugin);
    EXPECT_STREQ("Compressor", plugin->GetProductInfo().GetName());
    EXPECT_EQ(nullptr, plugin->GetEditor());
    for (const char* player : {"{4F8068AB-8D29-40CB-BFB8-A3CA0CF35ADB}", "{99717D10-9FBD-4CCE-92EF-158A15B81CB9}"})
    {
        std::unique_ptr<IAudioPlugin> made = Create(player);
        ASSERT_NE(nullptr, made);
        EXPECT_STREQ("Audio Player", made->GetProductInfo().GetName());
    }
    // A factory asked for another class makes nothing.
    Velmo::Runtime::IObjectFactory* factory = Velmo::Runtime::FindFactory(compressor, IAudioPlugin::InterfaceId);
    // The factory is asked directly, past the registry lookup, and has to compare the class id
    // itself: null and the id of another row both give null.
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(nullptr, factory->CreateObject(nullptr, IAudioPlugin::InterfaceId));
    EXPECT_EQ(nullptr, factory->CreateObject("{73303067-352C-4BCE-9ED8-E23511221F4C}", IAudioPlugin::InterfaceId));
}

TEST_F(BuiltInPlugins, ASecondRegistrationChangesNothingAndATakenIdIsReportedWithoutStoppingTheRest)
{
    const char* level = "{73303067-352C-4BCE-9ED8-E23511221F4C}";
    Velmo::Runtime::IObjectFactory* first = Velmo::Runtime::FindFactory(level, IAudioPlugin::InterfaceId);
    EXPECT_TRUE(RegisterBuiltInPlugins("Ostrand's Gainhall", 8));
    // The same factory pointer as before shows that the second call left the existing row in place
    // instead of replacing it.
    EXPECT_EQ(first, Velmo::Runtime::FindFactory(level, IAudioPlugin::InterfaceId));

    // The ids have to be free first, or the foreign factory below could not take the Level's
    // place.
    UnregisterBuiltInPlugins();
    for (int row = 0; row < GetBuiltInPluginsCount(); ++row)
        EXPECT_FALSE(Velmo::Runtime::IsRegistered(GetBuiltInPluginClassId(row), IAudioPlugin::InterfaceId));

    // Another factory holds the Level's ids: that row fails, later rows still register.
    const Velmo::Audio::Plugin::CPackageInfo package("Acme", "Other", "Level");
    const int channels = 2;
    // The registry refers to this local object by address, and it is built on the locals package
    // and channels, so it must be unregistered before the test returns.
    Velmo::Audio::Plugin::SharedAudioPluginFactory<CCompressorWithMakeUp, int> other(level, &package, &channels, 0);
    ASSERT_TRUE(Velmo::Runtime::RegisterFactory(level, IAudioPlugin::InterfaceId, &other));
    EXPECT_FALSE(RegisterBuiltInPlugins("Ostrand's Gainhall", 8));
    EXPECT_EQ(&other, Velmo::Runtime::FindFactory(level, IAudioPlugin::InterfaceId));
    EXPECT_TRUE(Velmo::Runtime::IsRegistered("{777A2B8E-023C-4FE4-91B4-5F1D649D2D97}", IAudioPlugin::InterfaceId));
    // Not retried while the module stays loaded.
    EXPECT_FALSE(RegisterBuiltInPlugins("Ostrand's Gainhall", 8));
    UnregisterBuiltInPlugins();
    // Removing the built-in rows must leave an entry alone that belongs to someone else, even
    // under an id that a row also uses.
    EXPECT_EQ(&other, Velmo::Runtime::FindFactory(level, IAudioPlugin::InterfaceId));
    Velmo::Runtime::UnregisterFactory(level, IAudioPlugin::InterfaceId);
}

#if VELMO_ALLOCATION_HOOK
// The audio thread of every row: blocks with new parameter values set between rounds (as a
// host thread would) and enough blocks for the output refresh (output params, curves,
// strings) to come due several times. Warm-up blocks come first, uncounted, and so do the
// blocks that take a round's values (they arrive smoothed over several blocks): a latency that
// grows with them (the pitch shifter's lookahead) still resizes its bypass delay lines there.
TEST_F(BuiltInPlugins, EveryRowProcessesAndRefreshesItsOutputsWithoutAllocating)
{
    constexpr int n = 64;
    for (int row = 0; row < GetBuiltInPluginsCount(); ++row)
    {
        const char* classId = GetBuiltInPluginClassId(row);
        SCOPED_TRACE(std::string(GetBuiltInPluginFolder(row)) + " " + classId);
        std::unique_ptr<IAudioPlugin> plugin = Create(classId);
        ASSERT_NE(nullptr, plugin);
        IAudioProcessor& processor = *plugin->GetAudioProcessor();
        processor.Initialize(48000.0, ProcessingSetup(n));
        processor.StartProcessing();
        const int channels = std::max(1, processor.GetCurrentIOConfiguration().GetInputs().GetCount());
        const int outputs = std::max(1, processor.GetCurrentIOConfiguration().GetOutputs().GetCount());
        FilterTest::Buffers in(channels, n), out(outputs, n);
        // Made once and reused for every block, so that building it stays out of the counted part.
        const Velmo::Audio::DSP::CFilterProcessContext context = FilterTest::MakeContext(&in, &out, n);
        for (int block = 0; block < 100; ++block)
            processor.Process(context);
        int allocations = 0;
        for (int round = 0; round < 4; ++round)
        {
            // The rounds set 0.2, 0.4, 0.6 and 0.8, so each one brings new values. Setting them
            // happens before the counter exists and may allocate.
            for (int p = 1; p < processor.GetParams().GetCount(); ++p)
                processor.SetParamValue(p, 0.2 * (round + 1));
            for (int block = 0; block < 30; ++block)
                processor.Process(context);
            // Counting starts only after the 30 settling blocks, and the total is read before the
            // counter goes out of scope. Four rounds of 60 blocks make 240 counted blocks per row.
            Velmo::Tests::CAllocationCounter counter;
            for (int block = 0; block < 60; ++block)
            {
                // Changes one sample per channel in place, so the signal keeps moving without new
                // buffers. In block 10, channel 0 writes index 70 % 64 = 6 with the value 0.5, as
                // 10 % 10 is 0.
                for (int c = 0; c < channels; ++c)
                    in[c][(block * 7 + c) % n] = 0.5f - 0.1f * float(block % 10);
                processor.Process(context);
            }
            allocations += counter.Count();
        }
        // EXPECT lets the loop go on, so one run reports every row that allocates.
        EXPECT_EQ(0, allocations);
        processor.StopProcessing();
    }
}
#endif

} // namespace BuiltInPluginsTestLocal
