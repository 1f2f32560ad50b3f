#pragma once

// The MIDI connections of a composite: which ports feed which nodes (filters) and which
// nodes feed which ports, each with a channel filter. Kept sorted and free of duplicates by
// AddConnection. Copyable; the router only reads it. As the value of the mixer's "MIDI Map"
// custom property it is cloned, compared and saved with the model; editors change copies.

#include <cstddef>
#include <vector>

#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio::MIDI
{

class CMIDIRoutingTable : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{8AEA2701-2745-4DF5-A676-A38410DC2723}";
    // Most connections read from a stream.
    static constexpr int MaxConnections = 65536;

    struct MIDIConnection
    {
        // 0: a MIDI port of the composite; 1: a node (filter).
        int sourceType = -1;
        int sourceIndex = -1;
        int destinationType = -1;
        int destinationIndex = -1;
        // 0: all channels; 1..16: only that channel (and messages without a channel).
        int channel = 0;

        bool operator==(const MIDIConnection&) const = default;
    };

    // False, table unchanged, for a negative field or an exact duplicate. A single-channel
    // connection replaces the all-channels one of the same source and destination; an
    // all-channels connection replaces every connection of that pair.
    bool AddConnection(const MIDIConnection& connection);
    // Removes every connection matching the pattern (-1 types or indexes and channel 0 match
    // anything); true when one was removed.
    bool RemoveConnections(const MIDIConnection& pattern);

    int GetConnectionsCount() const { return int(connections.size()); }
    const MIDIConnection& GetConnection(int index) const { return connections[std::size_t(index)]; }

    CMIDIRoutingTable() = default;
    CMIDIRoutingTable(const CMIDIRoutingTable& other) : connections(other.connections) {}
    CMIDIRoutingTable& operator=(const CMIDIRoutingTable& other)
    {
        connections = other.connections;
        return *this;
    }

    // IDynamicPropertyValue: the same connections in the same order.
    IDynamicPropertyValue* Clone() const override { return new CMIDIRoutingTable(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return ClassId; }
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    // "connections" / "cCount" and "c<n>" objects of five ints each.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads in place (a partial read keeps what it does not mention), then sorts. Counts
    // beyond MaxConnections, and tables cut short (a connection past those held missing or
    // incomplete), are refused with the table unchanged.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    // Ascending by source type, source index, destination type, destination index, channel.
    std::vector<MIDIConnection> connections;
};

} // namespace Velmo::Audio::MIDI
