#pragma once

// The MIDI connections of a composite: which ports feed which nodes (filters) and which
// nodes feed which ports, each with a channel filter. Kept sorted and free of duplicates by
// AddConnection. Plain copyable value; the router only reads it.

#include <cstddef>
#include <vector>

namespace Velmo::Audio::MIDI
{

class CMIDIRoutingTable
{
public:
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

private:
    // Ascending by source type, source index, destination type, destination index, channel.
    std::vector<MIDIConnection> connections;
};

} // namespace Velmo::Audio::MIDI
