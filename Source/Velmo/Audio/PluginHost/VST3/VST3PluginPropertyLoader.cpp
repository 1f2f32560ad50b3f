#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyLoader.h"

#include <memory>
#include <string>

#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"
#include "Velmo/DataModel/Objects/ClassObjectFactory.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/Runtime/StaticFactory.h"

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::VST3Host::CVST3PluginPropertyLoader,
                                               Velmo::DataModel::Objects::IDynamicPropertyValueLoader>;

namespace Velmo::Audio::VST3Host
{

DataModel::Objects::IDynamicPropertyValue* CVST3PluginPropertyLoader::Load(const char* path)
{
    const std::string modulePath = path ? path : "";
    CVST3PluginIterator iterator(modulePath);
    iterator.Begin();
    if (iterator.IsAtEnd())
    {
        VSTHost::ShowPluginLoadError(VSTHost::FileTitle(modulePath).c_str(), "VST3");
        return nullptr;
    }
    // The user picked this module: its folder may serve stored paths from now on.
    const size_t slash = modulePath.find_last_of('/');
    if (slash != std::string::npos)
        VSTHost::AllowVST2Folder(modulePath.substr(0, slash));
    std::unique_ptr<PluginHost::IAudioPluginPropertyValueFactory> factory =
        VSTHost::ChooseHostedPluginFactory(iterator, "VST3");
    if (!factory)
        return nullptr;
    DataModel::Objects::IDynamicPropertyValue* value = factory->CreateValue();
    if (!value)
        VSTHost::ShowPluginLoadError(VSTHost::FileTitle(modulePath).c_str(), "VST3");
    return value;
}

namespace
{

using VST3LoaderFactory =
    DataModel::Objects::TClassObjectFactory<DataModel::Objects::IDynamicPropertyValueLoader, CVST3PluginPropertyLoader>;
constexpr char VST3LoaderName[] = "vst3_file_loader";

} // namespace

void RegisterVST3Loaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry)
{
    registry.Add(new VST3LoaderFactory(VST3LoaderName));
}

void RegisterVST3ChainLoaders()
{
    DSP::Filters::CPluginsChainFilter::RegisterModuleLoader(VST3LoaderName, VST3LoaderFactory(VST3LoaderName));
}

} // namespace Velmo::Audio::VST3Host
