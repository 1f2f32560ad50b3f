#pragma once

#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

namespace Velmo::Audio::Plugin
{

// The product's plug-in internals: the base over the module's own static settings (its data
// paths and global default settings), built on first use from the configuration's package
// descriptor and shared by every instance of the module.
class CAudioPluginInternals : public CAudioPluginInternalsBase
{
public:
    // `formatName`: "SelfBuiltin" from the module's plug-in factory, "AAX" from the AAX
    // parameters object.
    CAudioPluginInternals(const CAudioPluginConfiguration& configuration, const char* formatName);

    // The module's static settings; the first call builds them from `packageInfo`.
    static IStaticSettings* GetModuleStaticSettings(const IPackageInfo* packageInfo);
};

} // namespace Velmo::Audio::Plugin
