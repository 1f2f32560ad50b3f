#pragma once

// The registry's factory of complete plug-in objects of one product: a new core of class C,
// the package descriptor and options copied into the configuration, a GUI only when the
// default skin file exists, and internals named "SelfBuiltin" under a CAudioPluginFromCore.
// G names the GUI class; void means the factory's GUI creator (or none). Fields are fixed
// after registration, so CreateObject may run on any thread.

#include <cstring>
#include <memory>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginDllFilePaths.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/AudioPluginInternals.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Runtime/ObjectFactory.h"

#include <sys/stat.h>

namespace Velmo::Audio::Plugin
{

template <class C, class G>
class SelfSharedAudioPluginFactory : public virtual Runtime::IObjectFactory
{
public:
    using GUICreator = IPluginGUI* (*)();

    SelfSharedAudioPluginFactory(const char* classId, const IPackageInfo& package) : classId(classId)
    {
        packageInfo = package;
    }
    SelfSharedAudioPluginFactory(const SelfSharedAudioPluginFactory&) = delete;
    SelfSharedAudioPluginFactory& operator=(const SelfSharedAudioPluginFactory&) = delete;

    void* CreateObject(const char* requestedClass, const char* interfaceId) override
    {
        const char* own = classId.GetCString();
        if (std::strcmp(requestedClass ? requestedClass : "", own ? own : "") != 0 || !interfaceId ||
            std::strcmp(interfaceId, IAudioPlugin::InterfaceId) != 0)
            return nullptr;
        CAudioPluginConfiguration configuration;
        configuration.dspCore = new C();
        configuration.packageInfo = &packageInfo;
        static_cast<CAudioPluginConfigurationBlock&>(configuration) = options;
        {
            const CAudioPluginDllFilePaths paths(&packageInfo);
            const char* skin = paths.GetDefaultSkinFilePath();
            struct stat status;
            if (skin && *skin && ::stat(skin, &status) == 0 && guiCreator)
                configuration.pluginGUI = guiCreator();
        }
        auto* internals = new CAudioPluginInternals(configuration, "SelfBuiltin");
        IAudioPlugin* plugin = new CAudioPluginFromCore(internals);
        return plugin;
    }

    CAudioPluginConfigurationBlock options;
    GUICreator guiCreator = nullptr;

private:
    Core::CCharString classId;
    CPackageInfo packageInfo;
};

} // namespace Velmo::Audio::Plugin
