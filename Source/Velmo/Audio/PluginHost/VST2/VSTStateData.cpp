#include "Velmo/Audio/PluginHost/VST2/VSTStateData.h"

#include <string>

#include "Velmo/Serialization/ReadDataStream.h"

namespace Velmo::Audio::VSTHost
{

bool CVSTStateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    // A partial read without a version keeps reading by the kept one.
    std::int32_t version = 2;
    data.ReadInt("version", &version);
    const bool hasVersion = CopyInt(stream, "version", &version);
    const bool hasBypassed = CopyBool(stream, "bypassed");
    const bool hasID = CopyInt(stream, "uniqueID");
    const bool hasChunk = CopyBinary(stream, "chunk");

    bool hasProgram = true;
    if (version > 1)
    {
        const bool hasNumber = CopyInt(stream, "programNumber");
        const bool hasName = CopyString(stream, "programName");
        hasProgram = hasNumber && hasName;
    }

    if (!hasChunk)
    {
        int i = 0;
        while (i < MaxParams && CopyDouble(stream, ("p" + std::to_string(i)).c_str()))
            ++i;
        // Values beyond the first missing index belong to an older state.
        if (!partial)
            for (; i < MaxParams && data.HasValue(("p" + std::to_string(i)).c_str()); ++i)
                data.Remove(("p" + std::to_string(i)).c_str());
    }
    return partial || (hasVersion && hasBypassed && hasID && hasProgram);
}

} // namespace Velmo::Audio::VSTHost
