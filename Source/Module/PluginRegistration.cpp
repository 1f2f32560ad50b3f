// Start-up of the module: the product and package descriptors, the model-file loaders, the
// dialogs of plug-in loading, then
// the plug-in factory in the object registry. Static initialisation runs on the loader's thread before any host
// call; the at-exit hook unregisters the factories when the module unloads.

#include <cstdlib>
#include <mutex>

#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"
#include "Common/VelmoExt/AAXPlugin/SelfSharedAudioPluginFactory.h"
#include "Module/PluginCore.h"
#include "Module/PluginRegistration.h"
#include "PluginsFilters/NetMixer/RegisterBuiltInPlugins.h"
#include "Velmo/Audio/Plugin/PluginModelFileLoading.h"
#include "Velmo/Audio/PluginHost/SlotLoading/PluginLoadDialogs.h"
#include "Velmo/Runtime/ObjectsFactory.h"

namespace VelmoExt::AAXPlugin
{

namespace
{
using Factory = Velmo::Audio::Plugin::SelfSharedAudioPluginFactory<QXGainhall::PluginCore, void>;

Factory* keptFactory = nullptr;

void UnregisterAtExit()
{
    if (keptFactory)
    {
        UnregisterPluginFactory(PluginClassId, true);
        keptFactory = nullptr;
    }
    UnregisterBuiltInPlugins();
}

// The built-in effects as plug-ins of their own, which the mixer's slots create by class id.
bool RegisterBuiltInEffects() { return RegisterBuiltInPlugins("Ostrand's Gainhall", 8); }
} // namespace

void UnregisterPluginFactory(const char* classId, bool destroy)
{
    Velmo::Runtime::IObjectFactory* found = nullptr;
    if (destroy)
        found = Velmo::Runtime::FindFactory(classId, Velmo::Audio::Plugin::IAudioPlugin::InterfaceId);
    Velmo::Runtime::UnregisterFactory(classId, Velmo::Audio::Plugin::IAudioPlugin::InterfaceId);
    delete found;
}

bool RegisterPluginStaticTypes()
{
    static const bool builtIns = RegisterBuiltInEffects();
    // The plug-in model reads its model files (instance, shared, global) through these.
    static const bool loaders = [] {
        Velmo::Audio::Plugin::InstallPluginModelFileLoaders();
        return true;
    }();
    (void)loaders;
    // A slot's plug-in file that does not load, or a module offering several plug-ins, is told
    // or asked in the editor's window layer.
    static const bool dialogs = [] {
        Velmo::Audio::PluginHost::InstallPluginLoadDialogs();
        return true;
    }();
    (void)dialogs;
    static const bool factoryDone = [] {
        const Velmo::Audio::Plugin::CPackageInfo package("Ostrand Audio", "Ostrand's Gainhall", "");
        auto* factory = new Factory(PluginClassId, package);
        InitPluginOptions(factory->options);
        factory->guiCreator = &CreatePluginGUI;
        if (Velmo::Runtime::RegisterFactory(PluginClassId, Velmo::Audio::Plugin::IAudioPlugin::InterfaceId, factory))
            keptFactory = factory;
        else
            delete factory;
        std::atexit(&UnregisterAtExit);
        return keptFactory != nullptr;
    }();
    (void)factoryDone;
    return builtIns;
}

Velmo::Runtime::IObjectFactory* GetPluginFactory() { return keptFactory; }

} // namespace VelmoExt::AAXPlugin

extern "C" {
// Exported: whether the module's start-up registrations succeeded.
__attribute__((visibility("default"))) bool pluginStaticTypesRegistered =
    VelmoExt::AAXPlugin::RegisterPluginStaticTypes();
}
