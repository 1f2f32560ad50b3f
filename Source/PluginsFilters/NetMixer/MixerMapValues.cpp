/*
 * Stores two mapping tables, macros to plug-in parameters and MIDI connections, as property values
 * that can be compared, saved and loaded. Serialize writes a table field by field into one block,
 * and DeSerialize reads it back in the same order, so the two must change together. Loading fills
 * a local table first and replaces the current one only when the whole block was accepted. Users
 * reach the table itself through GetInterface.
 */
#include "PluginsFilters/NetMixer/MixerMapValues.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::PluginHost
{

namespace
{
// Both tables store a block of 32-bit ints and doubles written in host order.
template <class T>
void Put(std::vector<char>& block, const T& value)
{
    const char* bytes = reinterpret_cast<const char*>(&value);
    block.insert(block.end(), bytes, bytes + sizeof value);
}

// Fails without moving the cursor or touching value when too few bytes are left, so cursor never
// passes end.
template <class T>
bool Take(const char*& cursor, const char* end, T& value)
{
    if (size_t(end - cursor) < sizeof value)
        return false;
    std::memcpy(&value, cursor, sizeof value);
    cursor += sizeof value;
    return true;
}

// The block stored under "table"; empty and false when missing.
bool ReadBlock(const Serialization::IReadDataStream& stream, std::vector<char>& block)
{
    void* data = nullptr;
    std::uint64_t size = 0;
    if (!stream.ReadBinary("table", &data, &size))
        return false;
    // The stream hands over an array made with new[]; it is copied into the vector and then
    // deleted here.
    block.assign(static_cast<char*>(data), static_cast<char*>(data) + size);
    delete[] static_cast<char*>(data);
    return true;
}
} // namespace

bool CParamsMappingTable::AddMapping(int macro, const SMapping& mapping)
{
    if (macro < 0 || macro >= MaxMacros)
        return false;
    // The macro number is the index, so gaps fill with empty lists: adding macro 5 to a table of 2
    // grows it to 6.
    if (size_t(macro) >= macros.size())
        macros.resize(size_t(macro) + 1);
    macros[size_t(macro)].push_back(mapping);
    return true;
}

const void* CParamsMappingTable::GetInterface(const char* interfaceId) const
{
    // Compares the text of the id, not the pointer. The caller gets an untyped pointer and must
    // cast it to exactly this class.
    return interfaceId && std::strcmp(interfaceId, InterfaceId) == 0 ? this : nullptr;
}

void* CParamsMappingTable::GetInterface(const char* interfaceId)
{
    return interfaceId && std::strcmp(interfaceId, InterfaceId) == 0 ? this : nullptr;
}

bool CParamsMappingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    const auto* table = dynamic_cast<const CParamsMappingTable*>(&other);
    // Another kind of value is unequal. Order matters, and so does a trailing empty list, since it
    // changes the number of macros.
    return table && table->macros == macros;
}

bool CParamsMappingTable::Serialize(Serialization::IWriteDataStream& stream) const
{
    std::vector<char> block;
    // The layout is the number of macros, then for each its number of mappings and the mappings.
    // Writing single fields keeps struct padding out of the block.
    Put(block, int32_t(macros.size()));
    for (const auto& list : macros)
    {
        Put(block, int32_t(list.size()));
        for (const SMapping& m : list)
        {
            Put(block, int32_t(m.slot));
            Put(block, int32_t(m.param));
            Put(block, m.minimum);
            Put(block, m.maximum);
        }
    }
    return stream.WriteBinary("table", block.data(), block.size());
}

bool CParamsMappingTable::DeSerialize(const Serialization::IReadDataStream& stream)
{
    std::vector<char> block;
    // A missing table leaves the current one as it is, and counts as success only for a partial
    // stream.
    if (!ReadBlock(stream, block))
        return stream.IsPartial();
    const char* cursor = block.data();
    const char* end = cursor + block.size();
    int32_t count = 0;
    std::vector<std::vector<SMapping>> read;
    int total = 0;
    bool valid = Take(cursor, end, count) && count >= 0 && count <= MaxMacros;
    for (int32_t k = 0; valid && k < count; ++k)
    {
        int32_t mappings = 0;
        valid = Take(cursor, end, mappings) && mappings >= 0 && (total += mappings) <= MaxMappings;
        std::vector<SMapping> list;
        for (int32_t i = 0; valid && i < mappings; ++i)
        {
            int32_t slot = 0, param = 0;
            SMapping m;
            // The reads stop at the first field that does not fit; a range limit that is not
            // finite also rejects the whole table.
            valid = Take(cursor, end, slot) && Take(cursor, end, param) && Take(cursor, end, m.minimum) &&
                    Take(cursor, end, m.maximum) && std::isfinite(m.minimum) && std::isfinite(m.maximum);
            m.slot = slot;
            m.param = param;
            list.push_back(m);
        }
        read.push_back(std::move(list));
    }
    // Bytes left over after the last mapping are as wrong as missing ones, since they show that
    // counts and content disagree.
    if (!valid || cursor != end)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Params Map: stored table is malformed; kept the current one");
        return false;
    }
    macros = std::move(read);
    return true;
}

const void* CMIDIRoutingTableValue::GetInterface(const char* interfaceId) const
{
    // Returns the inner routing table, not this object, so the caller must cast to the table's
    // type.
    return interfaceId && std::strcmp(interfaceId, InterfaceId) == 0 ? &table : nullptr;
}

void* CMIDIRoutingTableValue::GetInterface(const char* interfaceId)
{
    return interfaceId && std::strcmp(interfaceId, InterfaceId) == 0 ? &table : nullptr;
}

bool CMIDIRoutingTableValue::IsEqual(const IDynamicPropertyValue& other) const
{
    const auto* value = dynamic_cast<const CMIDIRoutingTableValue*>(&other);
    if (!value || value->table.GetConnectionsCount() != table.GetConnectionsCount())
        return false;
    // Connections are compared pairwise by index, so the same ones in another order are unequal.
    for (int i = 0; i < table.GetConnectionsCount(); ++i)
        if (!(value->table.GetConnection(i) == table.GetConnection(i)))
            return false;
    return true;
}

bool CMIDIRoutingTableValue::Serialize(Serialization::IWriteDataStream& stream) const
{
    std::vector<char> block;
    Put(block, int32_t(table.GetConnectionsCount()));
    for (int i = 0; i < table.GetConnectionsCount(); ++i)
    {
        const auto& c = table.GetConnection(i);
        // Five ints of 4 bytes for each connection: two connections make 4 + 2 * 20 = 44 bytes.
        // DeSerialize relies on this order for f[0] to f[4].
        for (int field : {c.sourceType, c.sourceIndex, c.destinationType, c.destinationIndex, c.channel})
            Put(block, int32_t(field));
    }
    return stream.WriteBinary("table", block.data(), block.size());
}

bool CMIDIRoutingTableValue::DeSerialize(const Serialization::IReadDataStream& stream)
{
    std::vector<char> block;
    if (!ReadBlock(stream, block))
        return stream.IsPartial();
    const char* cursor = block.data();
    const char* end = cursor + block.size();
    int32_t count = 0;
    MIDI::CMIDIRoutingTable read;
    bool valid = Take(cursor, end, count) && count >= 0 && count <= MaxConnections;
    for (int32_t i = 0; valid && i < count; ++i)
    {
        int32_t f[5];
        for (int32_t& field : f)
            valid = valid && Take(cursor, end, field);
        // After a failed read some fields hold no value, so they are looked at only when all five
        // arrived. The channel must lie in 0 to 16, and a connection the table refuses rejects the
        // whole block.
        if (valid)
            valid = f[4] >= 0 && f[4] <= 16 && read.AddConnection({f[0], f[1], f[2], f[3], f[4]});
    }
    // A count of 1 in a block of 44 bytes leaves 20 unread and is rejected too.
    if (!valid || cursor != end)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "MIDI Map: stored table is malformed; kept the current one");
        return false;
    }
    table = read;
    return true;
}

} // namespace Velmo::Audio::PluginHost
