/*
 * Constructs the settings holder before the internals base, in the order the class declares them,
 * because the second takes the settings pointer obtained by the first.
 */
#include "Velmo/Audio/Plugin/SharedAudioPluginInternals.h"

namespace Velmo::Audio::Plugin
{

CSharedAudioPluginInternals::CSharedAudioPluginInternals(const CAudioPluginConfiguration& configuration,
                                                         const char* name, int pathFlags)
    : CSharedAudioPluginConfigHolder(configuration.packageInfo, pathFlags),
      CAudioPluginInternalsBase(configuration, CSharedAudioPluginConfigHolder::GetStaticSettings(), name)
{
}

} // namespace Velmo::Audio::Plugin
