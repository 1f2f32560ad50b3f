#include "Velmo/Audio/PluginHost/VST3/VST3StateData.h"

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::VST3Host
{

bool CVST3StateData::Serialize(Serialization::IWriteDataStream& stream) const
{
    data.WriteValuesTo(stream);
    return true;
}

bool CVST3StateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    auto missing = [&](const char* key)
    {
        if (!partial)
            data.Remove(key);
    };

    std::int32_t version = 1;
    const bool hasVersion = stream.ReadInt("version", &version);
    if (hasVersion)
        data.WriteInt("version", version);
    else
        missing("version");

    bool flag = false;
    const bool hasBypassed = stream.ReadBool("bypassed", &flag);
    if (hasBypassed)
        data.WriteBool("bypassed", flag);
    else
        missing("bypassed");

    bool hasChunk = false;
    for (const char* key : {"chunk", "controllerChunk"})
    {
        void* bytes = nullptr;
        std::uint64_t size = 0;
        const bool present = stream.ReadBinary(key, &bytes, &size);
        if (present)
            data.WriteBinary(key, bytes, size);
        else
            missing(key);
        delete[] static_cast<char*>(bytes);
        if (key[1] == 'h')
            hasChunk = present;
    }
    return partial || (hasVersion && hasBypassed && hasChunk);
}

} // namespace Velmo::Audio::VST3Host
