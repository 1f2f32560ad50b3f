// The product's facts and hooks for the host adapter and the plug-in factory.

#include "Common/VelmoExt/AAXPlugin/PluginDefinition.h"

#include "Module/PluginCore.h"
#include "Platform/AAX/AAXTypes.h"
#include "PluginsFilters/NetMixer/RegisterBuiltInPlugins.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"

namespace VelmoExt::AAXPlugin
{

const char PluginClassId[] = "{7FF85D30-9F1C-4372-A4EE-12FC5C831D45}";

namespace
{
// The product's filter type (a mixer).
constexpr int ProductFilterType = 14;
} // namespace

Velmo::Audio::DSP::IFilter* CreatePluginCore() { return new QXGainhall::PluginCore(); }

// Every core sets these shared layouts at construction.
const Velmo::Audio::DSP::IProcessInfo* GetPluginProcessInfo() { return &QXGainhall::PluginCore::GetIOLayouts(); }

// The framework's skin GUI; it shows the module's default skin ("Skins/default.xml" of the
// data folder) unless the user's settings name another one.
Velmo::Audio::Plugin::IPluginGUI* CreatePluginGUI() { return Velmo::Audio::Plugin::CAudioPluginSkinGUI::Create(); }

const Velmo::Audio::DSP::IConstFilterProductInfo* GetPluginProductInfo()
{
    static const Velmo::Audio::DSP::CFilterProductInfo product(
        "Ostrand Audio", "Ostrand's Gainhall", "1.2", "Copyright Ostrand Audio", "Network Mixer", ProductFilterType,
        "QX Gainhall");
    return &product;
}

const Velmo::Audio::Plugin::IPackageInfo* GetPluginPackageInfo()
{
    static const Velmo::Audio::Plugin::CPackageInfo package("Ostrand Audio", "Ostrand's Gainhall", "");
    return &package;
}

double GetDefaultOutputRefreshRate() { return 50.0; }

Velmo::Audio::Plugin::CAudioPluginConfigurationBlock& InitPluginOptions(
    Velmo::Audio::Plugin::CAudioPluginConfigurationBlock& options)
{
    options = Velmo::Audio::Plugin::CAudioPluginConfigurationBlock();
    options.hostStateEnabled = true;
    options.undoHistorySize = 128;
    options.hostOption1 = true;
    options.defaultPresetMode = 2;
    options.hasCpuMeter = true;
    options.hostOption2 = true;
    options.hostOption3 = true;
    options.hostOption4 = true;
    options.hostOption5 = false;
    options.hostOption6 = true;
    options.objectsWorkOnMainThread = true;
    options.midiPresetRequestsOnMainThread = true;
    options.hasAudioIOConfig = true;
    options.selfPluginId = nullptr;
    return options;
}

std::vector<std::pair<const char*, const char*>> ListBuiltInPlugins()
{
    std::vector<std::pair<const char*, const char*>> list;
    for (int row = 0; row < GetBuiltInPluginsCount(); ++row)
        list.emplace_back(GetBuiltInPluginFolder(row), GetBuiltInPluginClassId(row));
    return list;
}

const char* GetBundlePrefix() { return "com.ostrandaudio"; }

uint32_t GetManufacturerId() { return AAX_FourCC("ornd"); }

uint32_t GetProductId() { return AAX_FourCC("zedu"); }

} // namespace VelmoExt::AAXPlugin
