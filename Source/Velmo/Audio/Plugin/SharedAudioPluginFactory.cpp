/*
 * Checks a request's class and interface ids, then wraps a newly built filter in shared internals
 * and a plug-in object. Each plug-in gets its own configuration, filled from the factory's options
 * and package data.
 */
#include "Velmo/Audio/Plugin/SharedAudioPluginFactory.h"

#include <cstring>
#include <filesystem>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginFilePaths.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginInternals.h"

namespace Velmo::Audio::Plugin
{

CSharedAudioPluginFactoryBase::CSharedAudioPluginFactoryBase(const char* id, const IPackageInfo* package, int kind)
    : classId(id ? id : ""), configurationKind(kind)
{
    if (package)
        packageInfo = *package;
}

bool CSharedAudioPluginFactoryBase::Accepts(const char* requestedClass, const char* requestedInterface) const
{
    // A null class id compares as an empty string, while a null interface id is refused.
    return std::strcmp(requestedClass ? requestedClass : "", classId.GetCString()) == 0 && requestedInterface &&
           std::strcmp(requestedInterface, IAudioPlugin::InterfaceId) == 0;
}

void* CSharedAudioPluginFactoryBase::MakePlugin(DSP::IFilter* core) const
{
    if (!core)
        return nullptr;
    CAudioPluginConfiguration configuration;
    static_cast<CAudioPluginConfigurationBlock&>(configuration) = options;
    configuration.dspCore = core;
    configuration.packageInfo = &packageInfo;
    if (guiCreator)
    {
        const CSharedAudioPluginFilePathsNoCreate paths(&packageInfo);
        // With the error code, a failed file check yields false instead of throwing, and the
        // plug-in gets no GUI.
        std::error_code error;
        if (std::filesystem::is_regular_file(paths.GetDefaultSkinFilePath(), error))
            configuration.pluginGUI = guiCreator();
    }
    auto* internals = new CSharedAudioPluginInternals(configuration, "Builtin", configurationKind);
    // Cast before the pointer becomes untyped, since callers can only turn it back into an
    // IAudioPlugin.
    return static_cast<IAudioPlugin*>(new CAudioPluginFromCore(internals));
}

} // namespace Velmo::Audio::Plugin
