#pragma once

// Static settings for tests of plug-in internals: data paths below a folder chosen by the
// test (nothing outside it is touched) and real global default settings over them, never
// loaded from or saved to disk unless the test asks.

#include <mutex>
#include <string>

#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/StaticSettings.h"

namespace Velmo::Tests
{

class CTestDataPath : public Audio::Plugin::IAudioPluginDataPath
{
public:
    // `root` ends with '/'; the folders below it are not created.
    explicit CTestDataPath(const std::string& root = "/nonexistent-velmo-test/")
        : data(root + "data"), model(root + "data/Model/model.model"), shared(root + "data/Model/shared.model"),
          global(root + "data/Model/global.model"), factoryPresets(root + "data/Presets/"),
          settings(root + "user/global.pref"), user(root + "user/"), documents(root + "documents/"),
          userPresets(root + "documents/Presets/"), userSkins(root + "documents/Skins/")
    {
    }
    const char* GetModelFilePath() const override { return model.c_str(); }
    const char* GetSharedModelFilePath() const override { return shared.c_str(); }
    const char* GetGlobalModelFilePath() const override { return global.c_str(); }
    const char* GetManualFilePath() const override { return ""; }
    const char* GetAboutFilePath() const override { return ""; }
    const char* GetDefaultSkinFilePath() const override { return ""; }
    const char* GetDataPath() const override { return data.c_str(); }
    const char* GetFactoryPresetsPath() const override { return factoryPresets.c_str(); }
    const char* GetFactorySkinsPath() const override { return ""; }
    const char* GetLegalPath() const override { return ""; }
    const char* GetGlobalSettingsFilePath() const override { return settings.c_str(); }
    const char* GetUserDataPath() const override { return user.c_str(); }
    const char* GetUserDocumentsPath() const override { return documents.c_str(); }
    const char* GetUserPresetsPath() const override { return userPresets.c_str(); }
    const char* GetUserSkinsPath() const override { return userSkins.c_str(); }
    const char* GetPackageId() const override { return "VelmoTest"; }

    std::string data, model, shared, global, factoryPresets, settings, user, documents, userPresets, userSkins;
};

class CTestStaticSettings : public Audio::Plugin::IStaticSettings
{
public:
    explicit CTestStaticSettings(const std::string& root = "/nonexistent-velmo-test/") : paths(root) {}

    // Only the first call sizes the defaults to the parameters.
    void InitDefaultSettings(const ParamInfos& params, const ParamInfos& outputParams) override
    {
        ++initCalls;
        std::call_once(once, [&] { defaults.SetParamInfos(params, outputParams); });
    }
    Audio::Plugin::IAudioPluginDefaultSettings* GetDefaultSettings() override { return &defaults; }
    const Audio::Plugin::IAudioPluginDataPath* GetDataPath() const override { return &paths; }

    CTestDataPath paths;
    Audio::Plugin::CAudioPluginDefaultSettings defaults{&paths};
    int initCalls = 0;

private:
    std::once_flag once;
};

} // namespace Velmo::Tests
