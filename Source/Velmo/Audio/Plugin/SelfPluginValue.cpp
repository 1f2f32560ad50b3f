#include "Velmo/Audio/Plugin/SelfPluginValue.h"

#include "Velmo/Audio/Plugin/AudioPlugin.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// Set by a static initializer of the plug-in host, before any plug-in connects.
SelfPluginValueMaker selfPluginValueMaker = nullptr;
} // namespace

void SetSelfPluginValueMaker(SelfPluginValueMaker maker)
{
    selfPluginValueMaker = maker;
}

DataModel::Objects::IDynamicPropertyValue* MakeSelfPluginValue(IAudioPlugin* plugin, const char* pluginID)
{
    if (selfPluginValueMaker == nullptr)
    {
        delete plugin;
        return nullptr;
    }
    return selfPluginValueMaker(plugin, pluginID);
}

} // namespace Velmo::Audio::Plugin
