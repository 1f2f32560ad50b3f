#pragma once

// The few facts and hooks that make the framework into this product. The module defines
// them (Source/Module/PluginDefinition.cpp); the AAX adapter and the plug-in factory call
// them. Every Create function hands its result to the caller.

#include <cstdint>
#include <utility>
#include <vector>

#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"

namespace Velmo::Audio::DSP
{
class IProcessInfo;
}

namespace Velmo::Audio::Plugin
{
class IPluginGUI;
class IPackageInfo;
} // namespace Velmo::Audio::Plugin

namespace VelmoExt::AAXPlugin
{

// The class id of the plug-in in the object registry.
extern const char PluginClassId[];

// A new DSP core of the product.
Velmo::Audio::DSP::IFilter* CreatePluginCore();
// The process info (I/O configurations) that every core of the product has, when the
// product can give it without building a core; not owned. Null: the module description
// builds a core to ask it.
const Velmo::Audio::DSP::IProcessInfo* GetPluginProcessInfo();
// A new GUI of the product, or null when this build has none.
Velmo::Audio::Plugin::IPluginGUI* CreatePluginGUI();
// Module-wide descriptors, built at start-up; not owned.
const Velmo::Audio::DSP::IConstFilterProductInfo* GetPluginProductInfo();
const Velmo::Audio::Plugin::IPackageInfo* GetPluginPackageInfo();
double GetDefaultOutputRefreshRate();
// Fills `options` with the product's option values and returns it.
Velmo::Audio::Plugin::CAudioPluginConfigurationBlock& InitPluginOptions(
    Velmo::Audio::Plugin::CAudioPluginConfigurationBlock& options);
// The maker's reverse-domain identifier, without a trailing point.
const char* GetBundlePrefix();
uint32_t GetManufacturerId();
uint32_t GetProductId();
// The built-in effects a plug-in slot can take by class id: (name, class id) in the order
// they are registered; the texts live as long as the module.
std::vector<std::pair<const char*, const char*>> ListBuiltInPlugins();
// Registers the built-in effects and the plug-in factory once per process; the result is
// that of the built-in effects only.
bool RegisterPluginStaticTypes();

} // namespace VelmoExt::AAXPlugin
