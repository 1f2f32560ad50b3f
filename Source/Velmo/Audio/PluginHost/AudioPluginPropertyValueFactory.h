#pragma once

// The factory of the hosted plug-in value of one plug-in class found in a module; module
// iterators yield one per class, and the plug-in choice creates the value of the one picked.

#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"

namespace Velmo::Audio::PluginHost
{

class IAudioPluginPropertyValueFactory
{
public:
    // The plug-in's name.
    virtual const char* GetName() const = 0;
    // A new value whose plug-in is loaded, owned by the caller; null when it cannot load.
    virtual IAudioPluginPropertyValue* CreateValue() const = 0;
    virtual IAudioPluginPropertyValueFactory* Clone() const = 0;
    virtual ~IAudioPluginPropertyValueFactory() = default;
};

} // namespace Velmo::Audio::PluginHost
