/*
 * Checks that a plug-in configuration sets up its default settings once, even when several threads
 * ask at the same time. The configuration gives out its data paths and settings object from the
 * start, but parameters and file values come in with the first InitDefaultSettings. The test
 * therefore asks for the path, puts a file there, sends four threads through the call, and then
 * shows that a later call changes nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/TemporaryHomeTest.h"
#include "Velmo/Audio/Plugin/AudioPluginConfig.h"
#include "Velmo/Audio/Plugin/AudioPluginDllFilePaths.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace StaticSettingsTestLocal
{

namespace
{
using namespace Velmo::Audio::Plugin;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;

class CParams : public IStaticSettings::ParamInfos
{
public:
    explicit CParams(int count)
    {
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_unique<CParamInfo>(2, 0, 1));
    }
    int GetCount() const override
    {
        ++reads;
        return static_cast<int>(items.size());
    }
    const IConstParamInfo* GetAt(int index) const override { return items[index].get(); }

    // Tells whether a call looked at the list. It is atomic because four threads may read the same
    // list, and mutable because GetCount is const.
    mutable std::atomic<int> reads{0};

private:
    std::vector<std::unique_ptr<CParamInfo>> items;
};

class CSettings : public Velmo::Containers::IVector<IMIDICCSetting>
{
public:
    explicit CSettings(int count) : items(count) {}
    int GetCount() const override { return static_cast<int>(items.size()); }
    const IMIDICCSetting* GetAt(int index) const override { return &items[index]; }
    IMIDICCSetting* GetAt(int index) override { return &items[index]; }

    // Open to the test, which reads the entries directly. The vector keeps its size, so pointers
    // from GetAt stay valid.
    std::vector<CInputMIDICCSetting> items;
};

class StaticSettings : public Velmo::Tests::CTemporaryHomeTest
{
};

TEST_F(StaticSettings, FirstUseInitialisesAndLoadsOnce)
{
    const CPackageInfo package("Acme", "Mixer", "");
    TAudioPluginConfig<CAudioPluginDllFilePaths> config(&package);
    IStaticSettings& settings = config;
    const IAudioPluginDataPath* paths = settings.GetDataPath();
    ASSERT_NE(paths, nullptr);
    ASSERT_NE(settings.GetDefaultSettings(), nullptr);
    EXPECT_STREQ(paths->GetPackageId(), "Acme_Mixer_");

    // A settings file is waiting in the user data folder.
    home.WriteFile(std::string(paths->GetGlobalSettingsFilePath()).substr(home.Path().size() + 1),
                   R"(<GlobalSettings version="4" outputRefreshRate="25" programChangeChannel="3"/>)");
    // Asking for the paths and the settings object has not started the initialisation.
    EXPECT_FALSE(config.AreDefaultSettingsInitialized());

    const CParams first(3), none(0), later(5);
    std::vector<std::thread> threads;
    std::atomic<int> notReady{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // A thread that comes second must wait for the first to finish, not return early.
            settings.InitDefaultSettings(first, none);
            // Whoever returns finds the settings initialised.
            if (!config.AreDefaultSettingsInitialized())
                ++notReady;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(notReady.load(), 0);

    IAudioPluginDefaultSettings& defaults = *settings.GetDefaultSettings();
    EXPECT_EQ(defaults.GetOutputRefreshRate(), 25.0);
    EXPECT_EQ(defaults.GetProgramChangeChannel(), 3);

    // Later calls neither take the new descriptors nor reload.
    defaults.SetOutputRefreshRate(60);
    settings.InitDefaultSettings(later, later);
    EXPECT_EQ(later.reads.load(), 0);
    EXPECT_EQ(defaults.GetOutputRefreshRate(), 60.0);
    CSettings copy(5);
    defaults.GetInputCCSettings(copy);
    // The number comes from the assignment made for the first list, where input 2 gets number 2.
    EXPECT_EQ(copy.items[2].GetNumber(), 2);
    EXPECT_EQ(copy.items[4].GetNumber(), 0); // beyond the three settings: untouched
}

} // namespace

} // namespace StaticSettingsTestLocal
