#pragma once

// Turns a ".vst3" module the user picked or dropped into a hosted VST 3 value: the module's
// audio-module classes are listed, the user chooses one when there are several, and its
// value is created. Registered as the named loader "vst3_file_loader".

#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"

namespace Velmo::DataModel::Objects
{
class CNamedObjectsFactoryAggregate;
}

namespace Velmo::Audio::VST3Host
{

class CVST3PluginPropertyLoader : public DataModel::Objects::IDynamicPropertyValueLoader
{
public:
    static constexpr char ClassId[] = "{5B0B1FE2-600B-465C-8475-406D0F298701}";
    // A new value; null when the module holds no class that loads (with a message) or the
    // user chose none (without).
    DataModel::Objects::IDynamicPropertyValue* Load(const char* path) override;
};

// Adds "vst3_file_loader" to the named loaders of the plug-ins chain.
void RegisterVST3Loaders(DataModel::Objects::CNamedObjectsFactoryAggregate& registry);
// Offers the same loader in the slots of every plug-ins chain built afterwards.
void RegisterVST3ChainLoaders();

} // namespace Velmo::Audio::VST3Host
