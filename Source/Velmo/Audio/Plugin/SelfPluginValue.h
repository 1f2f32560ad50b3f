#pragma once

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velmo::Audio::Plugin
{

class IAudioPlugin;

// Makes the value of an input custom property that holds the plug-in itself: a new value that
// owns `plugin` under the class id `pluginID`. The value's type belongs to the plug-in host,
// which installs the maker when the library loads.
using SelfPluginValueMaker = DataModel::Objects::IDynamicPropertyValue* (*)(IAudioPlugin* plugin,
                                                                           const char* pluginID);

void SetSelfPluginValueMaker(SelfPluginValueMaker maker);

// The new value, or nullptr (and `plugin` deleted) when no maker is installed.
DataModel::Objects::IDynamicPropertyValue* MakeSelfPluginValue(IAudioPlugin* plugin, const char* pluginID);

} // namespace Velmo::Audio::Plugin
