/*
 * Holds a sorted list of MIDI connections that can be edited, compared and saved as a property
 * value. Saving nests writers: the table writes one list object, the list writes a count and one
 * object per connection, and each of those writes five ints. Loading mirrors this with readers
 * that work on copies, so the held list is replaced only once every counted entry has been read or
 * kept. FieldNames and Fields serve both directions and must keep the same order.
 */
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::MIDI::CMIDIRoutingTable,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::Audio::MIDI
{

namespace
{

using Connection = CMIDIRoutingTable::MIDIConnection;

bool SamePair(const Connection& a, const Connection& b)
{
    return a.sourceType == b.sourceType && a.sourceIndex == b.sourceIndex && a.destinationType == b.destinationType &&
           a.destinationIndex == b.destinationIndex;
}

// Channel 0 in a pattern cannot single out all-channels connections: {0, 1, 1, 2, 0} matches that
// pair on channel 0 and on channel 5 alike.
bool Matches(const Connection& pattern, const Connection& c)
{
    auto field = [](int wanted, int value) { return wanted == -1 || wanted == value; };
    return field(pattern.sourceType, c.sourceType) && field(pattern.sourceIndex, c.sourceIndex) &&
           field(pattern.destinationType, c.destinationType) && field(pattern.destinationIndex, c.destinationIndex) &&
           (pattern.channel == 0 || pattern.channel == c.channel);
}

// Covers all five fields, so tables holding the same connections end up in the same order and
// IsEqual can compare them element by element.
void SortConnections(std::vector<Connection>& connections)
{
    std::stable_sort(connections.begin(), connections.end(), [](const Connection& a, const Connection& b) {
        return std::tie(a.sourceType, a.sourceIndex, a.destinationType, a.destinationIndex, a.channel) <
               std::tie(b.sourceType, b.sourceIndex, b.destinationType, b.destinationIndex, b.channel);
    });
}

constexpr const char* FieldNames[] = {"sourceType", "sourceIndex", "destinationType", "destinationIndex", "channel"};

// index runs from 0 to 4 and is not checked. The pointer leads into c itself, so it is valid only
// as long as c is.
int* Fields(Connection& c, int index)
{
    int* fields[] = {&c.sourceType, &c.sourceIndex, &c.destinationType, &c.destinationIndex, &c.channel};
    return fields[index];
}

class CConnectionWriter : public Serialization::ISerialize
{
public:
    explicit CConnectionWriter(const Connection& c) : c(c) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        Connection copy = c;
        for (int i = 0; i < 5; ++i)
            stream.WriteInt(FieldNames[i], *Fields(copy, i));
        return true;
    }

private:
    const Connection& c;
};

class CConnectionReader : public Serialization::IDeSerialize
{
public:
    // With `completing`, fields the stream does not hold keep their values.
    CConnectionReader(Connection& c, bool completing) : c(c), completing(completing) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        bool all = true;
        // The read stands before && so that a missing field does not stop the later ones from
        // being read; with completing set, those must still reach the entry.
        for (int i = 0; i < 5; ++i)
            all = stream.ReadInt(FieldNames[i], Fields(c, i)) && all;
        return all || completing;
    }

private:
    Connection& c;
    bool completing;
};

class CListWriter : public Serialization::ISerialize
{
public:
    explicit CListWriter(const std::vector<Connection>& list) : list(list) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        stream.WriteInt("cCount", std::int32_t(list.size()));
        for (size_t i = 0; i < list.size(); ++i)
            stream.WriteObject(("c" + std::to_string(i)).c_str(), CConnectionWriter(list[i]));
        return true;
    }

private:
    const std::vector<Connection>& list;
};

class CListReader : public Serialization::IDeSerialize
{
public:
    explicit CListReader(std::vector<Connection>& list) : list(list) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        std::int32_t count = 0;
        if (!stream.ReadInt("cCount", &count))
        {
            if (!partial)
                return false;
            // Without a count, a partial stream leaves the length as it is.
            count = std::int32_t(list.size());
        }
        if (count < 0 || count > CMIDIRoutingTable::MaxConnections)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "MIDI routing table count %d refused",
                                         int(count));
            refused = true;
            return false;
        }
        // Entries already held may be completed in place by a partial stream; any entry past
        // them must be stored whole. A table cut short is refused as a whole (the caller
        // keeps or resets its value): no connection is made up from defaults.
        std::vector<Connection> read = list;
        // With 3 held and a count of 5, all 3 stay and c3 and c4 must come whole; with 5 held and
        // a count of 2, the last 3 are dropped.
        read.resize(std::min(read.size(), size_t(count)));
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::string key = "c" + std::to_string(i);
            // The push_back below raises read.size() by one per new entry, so an index past the
            // originals is never taken for a held one.
            const bool held = size_t(i) < read.size();
            Connection entry = held ? read[size_t(i)] : Connection{};
            CConnectionReader reader(entry, partial && held);
            if (!stream.ReadObject(key.c_str(), reader))
            {
                if (partial && held)
                    continue;
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                             "MIDI routing table refused: connection %d of %d is missing or incomplete",
                                             int(i), int(count));
                // Lets DeSerialize report failure even for a partial stream, where a false from
                // ReadObject alone would pass as an absent table.
                refused = true;
                return false;
            }
            if (held)
                read[size_t(i)] = entry;
            else
                read.push_back(entry);
        }
        list = std::move(read);
        return true;
    }

    // The stored table was there but could not be taken.
    bool refused = false;

private:
    std::vector<Connection>& list;
};

} // namespace

bool CMIDIRoutingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    // GetInterface hands out the address of the CMIDIRoutingTable itself as a void pointer, so the
    // cast must name exactly this class. A null answer compares unequal.
    const auto* table = static_cast<const CMIDIRoutingTable*>(other.GetInterface(ClassId));
    return table && table->connections == connections;
}

const void* CMIDIRoutingTable::GetInterface(const char* interfaceId) const
{
    return interfaceId && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

void* CMIDIRoutingTable::GetInterface(const char* interfaceId)
{
    return interfaceId && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

bool CMIDIRoutingTable::Serialize(Serialization::IWriteDataStream& stream) const
{
    stream.WriteObject("connections", CListWriter(connections));
    return true;
}

bool CMIDIRoutingTable::DeSerialize(const Serialization::IReadDataStream& stream)
{
    CListReader reader(connections);
    const bool read = stream.ReadObject("connections", reader);
    // Entries may arrive in any order, and a partial read can change fields of a held one. Keys
    // such as c1 refer to positions before this sort.
    SortConnections(connections);
    return !reader.refused && (read || stream.IsPartial());
}

bool CMIDIRoutingTable::AddConnection(const MIDIConnection& c)
{
    if (c.sourceType < 0 || c.sourceIndex < 0 || c.destinationType < 0 || c.destinationIndex < 0 || c.channel < 0)
        return false;
    // Must come before the erase: re-adding a held all-channels connection would otherwise remove
    // it, insert it again and report a change.
    if (std::find(connections.begin(), connections.end(), c) != connections.end())
        return false;
    // With channels 3 and 5 held for a pair, adding channel 7 keeps both, while adding channel 0
    // removes both. With channel 0 held, adding channel 5 removes it.
    std::erase_if(connections, [&c](const MIDIConnection& existing) {
        return SamePair(existing, c) && (c.channel == 0 || existing.channel == 0);
    });
    connections.push_back(c);
    SortConnections(connections);
    return true;
}

bool CMIDIRoutingTable::RemoveConnections(const MIDIConnection& pattern)
{
    return std::erase_if(connections, [&pattern](const MIDIConnection& c) { return Matches(pattern, c); }) > 0;
}

} // namespace Velmo::Audio::MIDI
