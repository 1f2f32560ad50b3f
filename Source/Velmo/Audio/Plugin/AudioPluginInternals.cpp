/*
 * Supplies the generic base with one function-local settings object, fetched before the base
 * constructor runs because that constructor already reads defaults from it.
 */
#include "Velmo/Audio/Plugin/AudioPluginInternals.h"

#include "Velmo/Audio/Plugin/AudioPluginConfig.h"
#include "Velmo/Audio/Plugin/AudioPluginDllFilePaths.h"

namespace Velmo::Audio::Plugin
{

CAudioPluginInternals::CAudioPluginInternals(const CAudioPluginConfiguration& configuration, const char* formatName)
    : CAudioPluginInternalsBase(configuration, GetModuleStaticSettings(configuration.packageInfo), formatName)
{
}

// Only the first call's `packageInfo` reaches the settings; later calls ignore their argument.
IStaticSettings* CAudioPluginInternals::GetModuleStaticSettings(const IPackageInfo* packageInfo)
{
    // Outlives every instance; built once, thread-safe.
    static TAudioPluginConfig<CAudioPluginDllFilePaths> settings(packageInfo);
    return &settings;
}

} // namespace Velmo::Audio::Plugin
