#pragma once

#include "Velmo/Audio/Plugin/AudioProcessor.h"

namespace Velmo::Audio::Plugin
{

// A loaded plug-in as its hosts see it.
class IAudioPlugin
{
public:
    static constexpr char InterfaceId[] = "{E900AD5C-B0A3-480f-A963-328411029EE6}";
    static constexpr char InterfaceName[] = "Audio::Plugin::IAudioPlugin";

    virtual IAudioProcessor* GetProcessor() = 0;
    // The plug-in's category code (effect, instrument, generator, ...).
    virtual int GetCategory() const = 0;
    virtual ~IAudioPlugin() = default;
};

} // namespace Velmo::Audio::Plugin
