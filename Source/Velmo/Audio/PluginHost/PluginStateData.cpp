/*
 * Copies single named values from a read stream into the kept data object, one method per value
 * type. Each method reads first and writes only when the key was present; otherwise it returns
 * through Missing, which decides whether the old value survives.
 */
#include "Velmo/Audio/PluginHost/PluginStateData.h"

#include <memory>

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::PluginHost
{

using Serialization::IReadDataStream;

// Returns false so that the copy methods can return its result directly as "key not present".
bool CPluginStateData::Missing(const IReadDataStream& stream, const char* key)
{
    if (!stream.IsPartial())
        data.Remove(key);
    return false;
}

bool CPluginStateData::CopyInt(const IReadDataStream& stream, const char* key, std::int32_t* value)
{
    // Starts from the caller's value, and `*value` is assigned only after a successful read, so a
    // missing key leaves it unchanged.
    std::int32_t read = value ? *value : 0;
    if (!stream.ReadInt(key, &read))
        return Missing(stream, key);
    data.WriteInt(key, read);
    if (value)
        *value = read;
    return true;
}

bool CPluginStateData::CopyBool(const IReadDataStream& stream, const char* key)
{
    bool read = false;
    if (!stream.ReadBool(key, &read))
        return Missing(stream, key);
    data.WriteBool(key, read);
    return true;
}

bool CPluginStateData::CopyDouble(const IReadDataStream& stream, const char* key)
{
    double read = 0.0;
    if (!stream.ReadDouble(key, &read))
        return Missing(stream, key);
    data.WriteDouble(key, read);
    return true;
}

bool CPluginStateData::CopyString(const IReadDataStream& stream, const char* key)
{
    char* read = nullptr;
    const bool present = stream.ReadString(key, &read);
    // Takes the buffer before the presence check, so it is freed on both return paths.
    const std::unique_ptr<char[]> owned(read);
    if (!present)
        return Missing(stream, key);
    data.WriteString(key, read);
    return true;
}

bool CPluginStateData::CopyBinary(const IReadDataStream& stream, const char* key)
{
    void* bytes = nullptr;
    std::uint64_t size = 0;
    const bool present = stream.ReadBinary(key, &bytes, &size);
    // Held as char[] so that the untyped buffer is released with delete[] on either return.
    const std::unique_ptr<char[]> owned(static_cast<char*>(bytes));
    if (!present)
        return Missing(stream, key);
    data.WriteBinary(key, bytes, size);
    return true;
}

} // namespace Velmo::Audio::PluginHost
