/*
 * Copies a saved plug-in state key by key and tells whether the required keys were there.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3StateData.h"

#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Audio::VST3Host
{

bool CVST3StateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Separate variables make every copy run even when an earlier key is missing.
    const bool hasVersion = CopyInt(stream, "version");
    const bool hasBypassed = CopyBool(stream, "bypassed");
    const bool hasChunk = CopyBinary(stream, "chunk");
    CopyBinary(stream, "controllerChunk");
    return stream.IsPartial() || (hasVersion && hasBypassed && hasChunk);
}

} // namespace Velmo::Audio::VST3Host
