#pragma once

#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/SharedAudioPluginConfigHolder.h"

namespace Velmo::Audio::Plugin
{

// Plug-in internals of a built-in effect offered as a plug-in of its own: its static
// settings are those of the effect's package, shared by every instance of that package in
// the process (created by the first, destroyed with the last).
class CSharedAudioPluginInternals : public CSharedAudioPluginConfigHolder, public CAudioPluginInternalsBase
{
public:
    // `pathFlags` chooses the data paths of a newly created settings object
    // (CSharedAudioPluginConfigHolder::EPathFlags); the built-in effect factories pass the
    // name "Builtin".
    CSharedAudioPluginInternals(const CAudioPluginConfiguration& configuration, const char* name, int pathFlags);

    // Both bases offer the shared settings; they are the same object.
    IStaticSettings* GetStaticSettings() const { return CSharedAudioPluginConfigHolder::GetStaticSettings(); }
};

} // namespace Velmo::Audio::Plugin
