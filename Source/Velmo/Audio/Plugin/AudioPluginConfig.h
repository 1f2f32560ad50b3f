#pragma once

#include <atomic>
#include <mutex>

#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Audio/Plugin/StaticSettings.h"

namespace Velmo::Audio::Plugin
{

// Static settings over data paths of class Paths, built from a package descriptor (null
// allowed), and the global default settings built on those paths. The paths are fixed at
// construction; any thread may read them.
template <class Paths>
class TAudioPluginConfig : public IStaticSettings
{
public:
    explicit TAudioPluginConfig(const IPackageInfo* package) : paths(package), defaultSettings(&paths) {}
    TAudioPluginConfig(const TAudioPluginConfig&) = delete;
    TAudioPluginConfig& operator=(const TAudioPluginConfig&) = delete;

    void InitDefaultSettings(const ParamInfos& params, const ParamInfos& outputParams) override
    {
        // The first instance initialises the shared defaults; instances built at the same
        // time on other threads wait until they are ready.
        std::call_once(defaultsInitialized, [&] {
            defaultSettings.SetParamInfos(params, outputParams);
            defaultSettings.Load();
            initialized.store(true);
        });
    }
    IAudioPluginDefaultSettings* GetDefaultSettings() override { return &defaultSettings; }
    const IAudioPluginDataPath* GetDataPath() const override { return &paths; }

    bool AreDefaultSettingsInitialized() const { return initialized.load(); }

private:
    Paths paths;
    CAudioPluginDefaultSettings defaultSettings;
    std::once_flag defaultsInitialized;
    std::atomic<bool> initialized{false};
};

} // namespace Velmo::Audio::Plugin
