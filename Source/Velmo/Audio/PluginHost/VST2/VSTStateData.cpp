#include "Velmo/Audio/PluginHost/VST2/VSTStateData.h"

#include <string>

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::VSTHost
{

bool CVSTStateData::Serialize(Serialization::IWriteDataStream& stream) const { return data.WriteValuesTo(stream); }

bool CVSTStateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    auto missing = [&](const char* key)
    {
        if (!partial)
            data.Remove(key);
    };

    std::int32_t version = 2;
    data.ReadInt("version", &version);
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

    std::int32_t id = 0;
    const bool hasID = stream.ReadInt("uniqueID", &id);
    if (hasID)
        data.WriteInt("uniqueID", id);
    else
        missing("uniqueID");

    void* bytes = nullptr;
    std::uint64_t size = 0;
    const bool hasChunk = stream.ReadBinary("chunk", &bytes, &size);
    if (hasChunk)
        data.WriteBinary("chunk", bytes, size);
    else
        missing("chunk");
    delete[] static_cast<char*>(bytes);

    bool hasProgram = true;
    if (version > 1)
    {
        std::int32_t program = 0;
        hasProgram = stream.ReadInt("programNumber", &program);
        if (hasProgram)
            data.WriteInt("programNumber", program);
        else
            missing("programNumber");
        char* name = nullptr;
        const bool hasName = stream.ReadString("programName", &name);
        if (hasName)
            data.WriteString("programName", name);
        else
            missing("programName");
        delete[] name;
        hasProgram = hasProgram && hasName;
    }

    if (!hasChunk)
    {
        int i = 0;
        for (; i < MaxParams; ++i)
        {
            const std::string key = "p" + std::to_string(i);
            double value = 0.0;
            if (!stream.ReadDouble(key.c_str(), &value))
                break;
            data.WriteDouble(key.c_str(), value);
        }
        // Values beyond the first missing index belong to an older state.
        if (!partial)
            for (; i < MaxParams && data.HasValue(("p" + std::to_string(i)).c_str()); ++i)
                data.Remove(("p" + std::to_string(i)).c_str());
    }
    return partial || (hasVersion && hasBypassed && hasID && hasProgram);
}

} // namespace Velmo::Audio::VSTHost
