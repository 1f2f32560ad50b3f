#pragma once

#include <atomic>

#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Audio/Plugin/StaticSettings.h"

namespace Velmo::Audio::Plugin
{

// Static settings over data paths of class Paths, built from a package descriptor (null
// allowed). The paths are fixed at construction; any thread may read them.
template <class Paths>
class TAudioPluginConfig : public IStaticSettings
{
public:
    explicit TAudioPluginConfig(const IPackageInfo* package) : paths(package) {}
    TAudioPluginConfig(const TAudioPluginConfig&) = delete;
    TAudioPluginConfig& operator=(const TAudioPluginConfig&) = delete;

    void InitDefaultSettings(const ParamInfos& params, const ParamInfos& outputParams) override
    {
        // The first instance of the package initialises the shared defaults; later ones
        // find them ready.
        defaultsInitialized.exchange(true);
    }
    const IAudioPluginDataPath* GetDataPath() const override { return &paths; }

    bool AreDefaultSettingsInitialized() const { return defaultsInitialized; }

private:
    Paths paths;
    std::atomic<bool> defaultsInitialized{false};
};

} // namespace Velmo::Audio::Plugin
