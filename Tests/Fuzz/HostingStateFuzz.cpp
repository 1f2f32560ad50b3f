// Feeds arbitrary text to the readers of the mixer's hosting state, as state chunks and
// presets hand it over: the parameter map, the MIDI routing table and the plug-in slot values
// (built-in, VST 2, VST 3). The first byte picks the reader and a complete or partial read.
// Whatever a table holds after a read must write and read back equal; every slot value must
// write and read back without harm. The plug-in folders do not exist, so no outside module
// is ever loaded; built-in plug-ins are registered and may be created.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <tinyxml2.h>

#include "Platform/VST2/ModuleLoader.h"
#include "Platform/VST3/VST3Module.h"
#include "PluginsFilters/NetMixer/RegisterBuiltInPlugins.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Serialization/XmlBaseDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

using namespace Velmo;

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SetUp()
{
    Platform::VST2::SetDefaultVST2Folders("/nonexistent-velmo-fuzz/vst");
    Platform::VST3::SetVST3Folders("/nonexistent-velmo-fuzz/vst3");
    RegisterBuiltInPlugins("Fuzz", 2);
    return true;
}

// Reads `stream` into a fresh value of type T, then checks that what it holds survives a write
// and a read (equal when `compare`).
template <class T>
void RoundTrip(const Serialization::IReadDataStream& stream, bool compare)
{
    T value;
    value.DeSerialize(stream);
    Serialization::CXmlDataObject written("Value", Serialization::CXmlBaseDataObject::ModeAttributes);
    value.Serialize(written);
    T again;
    const bool read = again.DeSerialize(written);
    if (compare)
        Check(read && again.IsEqual(value) && value.IsEqual(again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = SetUp();
    (void)ready;
    if (size == 0)
        return 0;
    const bool partial = (data[0] & 8) != 0;
    tinyxml2::XMLDocument document;
    document.Parse(reinterpret_cast<const char*>(data + 1), size - 1);
    if (document.Error() || document.RootElement() == nullptr)
        return 0;
    const Serialization::CXmlBaseDataObject stream(document.RootElement(),
                                                   Serialization::CXmlBaseDataObject::ModeAttributes, nullptr, partial);
    switch (data[0] & 7)
    {
    case 0:
        RoundTrip<Audio::PluginHost::CParamsMappingTable>(stream, true);
        break;
    case 1:
        RoundTrip<Audio::MIDI::CMIDIRoutingTable>(stream, true);
        break;
    case 2:
        RoundTrip<Audio::PluginHost::CBuiltInPluginPropertyValue>(stream, false);
        break;
    case 3:
        RoundTrip<Audio::VSTHost::CVSTPluginPropertyValue>(stream, false);
        break;
    case 4:
        RoundTrip<Audio::VST3Host::CVST3PluginPropertyValue>(stream, false);
        break;
    default:
        break;
    }
    return 0;
}
