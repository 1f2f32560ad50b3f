#pragma once

// The one place that names the product's DSP core. Every road to an instance (the registry's
// plug-in factory, the host adapter's parameters object and its description) creates the
// core through PluginCore.

#include "PluginsFilters/NetMixer/NetMixerPlugin.h"

namespace QXGainhall
{

using PluginCore = PluginsFilters::CNetMixerPlugin;

} // namespace QXGainhall
