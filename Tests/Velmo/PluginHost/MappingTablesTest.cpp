// The parameter map and the MIDI routing table as custom property values: connection rules,
// removal patterns, sorted order, row edits, round trips through the model's stream with
// clone and equality, the older row form, partial reads and hostile counts.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Support/PartialView.h"

namespace Velmo::Tests
{
namespace
{

using Audio::MIDI::CMIDIRoutingTable;
using Audio::PluginHost::CParamsMappingTable;
using Connection = CMIDIRoutingTable::MIDIConnection;
using Serialization::CMemDataObject;
using Serialization::CMemDataObjectWriter;

// Flattens the table in index order, so one vector comparison checks content, count and sorting
// together.
std::vector<Connection> List(const CMIDIRoutingTable& table)
{
    std::vector<Connection> list;
    for (int i = 0; i < table.GetConnectionsCount(); ++i)
        list.push_back(table.GetConnection(i));
    return list;
}

TEST(MIDIRoutingTableValue, AllChannelsAndSingleChannelConnectionsReplaceEachOther)
{
    // The braces give sourceType, sourceIndex, destinationType, destinationIndex and channel, in
    // that order. Channel 0 stands for all channels; a positive number is a single channel.
    CMIDIRoutingTable table;
    EXPECT_TRUE(table.AddConnection({0, 0, 1, 2, 5}));
    EXPECT_TRUE(table.AddConnection({0, 0, 1, 2, 7}));
    // Channel 0 on the same source and destination displaces both single channels, 5 and 7, so one
    // connection is left. Adding channel 5 afterwards displaces the all-channels connection in
    // turn.
    EXPECT_TRUE(table.AddConnection({0, 0, 1, 2, 0}));
    EXPECT_EQ(List(table), (std::vector<Connection>{{0, 0, 1, 2, 0}}));
    EXPECT_TRUE(table.AddConnection({0, 0, 1, 2, 5}));
    EXPECT_EQ(List(table), (std::vector<Connection>{{0, 0, 1, 2, 5}}));
    // An exact duplicate is refused, and so are negative fields: -1 works as a wildcard only in a
    // removal pattern, never in a stored connection.
    EXPECT_FALSE(table.AddConnection({0, 0, 1, 2, 5}));
    EXPECT_FALSE(table.AddConnection({0, 0, 1, 2, -1}));
    EXPECT_FALSE(table.AddConnection({0, -1, 1, 2, 0}));

    EXPECT_TRUE(table.AddConnection({1, 0, 0, 0, 0}));
    EXPECT_TRUE(table.AddConnection({0, 3, 1, 0, 0}));
    // The connection with source type 1 was added before {0, 3, 1, 0, 0} yet sits at index 2,
    // because the order goes by source type first and not by time of insertion.
    EXPECT_EQ(table.GetConnection(2), (Connection{1, 0, 0, 0, 0}));
    EXPECT_TRUE(table.AddConnection({0, 1, 1, 2, 5}));
    EXPECT_TRUE(table.AddConnection({0, 1, 1, 2, 6}));
    // A pattern with a channel takes only that channel. The table holds five connections here, and
    // the one on channel 6 survives, which leaves four.
    EXPECT_TRUE(table.RemoveConnections({0, 1, 1, 2, 5}));
    EXPECT_EQ(table.GetConnectionsCount(), 4);
    // In a pattern, -1 matches any source type or index and channel 0 matches every channel. This
    // removes {0, 0, 1, 2, 5} and {0, 1, 1, 2, 6} in one call; the two connections left go to
    // other destinations.
    EXPECT_TRUE(table.RemoveConnections({-1, -1, 1, 2, 0}));
    EXPECT_EQ(List(table), (std::vector<Connection>{{0, 3, 1, 0, 0}, {1, 0, 0, 0, 0}}));
    // A pattern that matches nothing reports false.
    EXPECT_FALSE(table.RemoveConnections({-1, -1, 1, 9, 0}));
}

TEST(MIDIRoutingTableValue, RoundTripCloneEqualityAndHostileCounts)
{
    CMIDIRoutingTable table;
    table.AddConnection({0, 0, 1, 3, 0});
    table.AddConnection({1, 3, 0, 1, 0});
    CMemDataObject stream;
    ASSERT_TRUE(table.Serialize(stream));
    CMIDIRoutingTable read;
    ASSERT_TRUE(read.DeSerialize(stream));
    EXPECT_TRUE(read.IsEqual(table));
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> clone(table.Clone());
    EXPECT_TRUE(clone->IsEqual(table));
    read.AddConnection({0, 1, 1, 3, 4});
    EXPECT_FALSE(read.IsEqual(table));

    // The factory is asked for the object by interface id, so the cast has to name that same
    // interface. The unique_ptr takes over the new object.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> created(
        static_cast<DataModel::Objects::IDynamicPropertyValue*>(Runtime::CreateObject(
            CMIDIRoutingTable::ClassId, DataModel::Objects::IDynamicPropertyValue::InterfaceId)));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetTypeId(), CMIDIRoutingTable::ClassId);

    // Connections out of order come back sorted; a hostile count is refused.
    CMemDataObject list;
    // The stored form is an object "connections" that holds "cCount" and the entries "c0", "c1"
    // and so on, each with five integers.
    list.WriteInt("cCount", 2);
    CMemDataObject second, first;
    for (auto [object, values] : {std::pair{&first, Connection{1, 0, 0, 0, 0}}, std::pair{&second, Connection{0, 2, 1, 0, 0}}})
    {
        object->WriteInt("sourceType", values.sourceType);
        object->WriteInt("sourceIndex", values.sourceIndex);
        object->WriteInt("destinationType", values.destinationType);
        object->WriteInt("destinationIndex", values.destinationIndex);
        object->WriteInt("channel", values.channel);
    }
    // The entry with source type 1 goes in as c0, ahead of the one with source type 0, so the
    // reader has to sort what it reads.
    list.WriteObject("c0", CMemDataObjectWriter(&first));
    list.WriteObject("c1", CMemDataObjectWriter(&second));
    CMemDataObject outer;
    outer.WriteObject("connections", CMemDataObjectWriter(&list));
    CMIDIRoutingTable sorted;
    ASSERT_TRUE(sorted.DeSerialize(outer));
    EXPECT_EQ(List(sorted), (std::vector<Connection>{{0, 2, 1, 0, 0}, {1, 0, 0, 0, 0}}));

    list.WriteInt("cCount", 2000000000);
    // The list is written into the outer object again so that the new count is in what gets read;
    // still only two entries stand behind it.
    outer.WriteObject("connections", CMemDataObjectWriter(&list));
    // Starting from a filled copy shows that a refused read leaves the previous connections in
    // place.
    CMIDIRoutingTable hostile = sorted;
    EXPECT_FALSE(hostile.DeSerialize(outer));
    EXPECT_TRUE(hostile.IsEqual(sorted));
}

// A stored table cut short (a connection counted but missing, or missing a field) is refused
// whole, full or partial: nothing is made up from defaults. A partial stream may still
// complete connections already held and shorten the list.
TEST(MIDIRoutingTableValue, TablesCutShortAreRefusedWithoutMadeUpConnections)
{
    // Each case starts with this one connection in the table, so a refused read must give exactly
    // {held} back.
    const Connection held{0, 0, 1, 3, 0};
    auto connection = [](const Connection& c, bool withChannel) {
        auto* object = new CMemDataObject();
        object->WriteInt("sourceType", c.sourceType);
        object->WriteInt("sourceIndex", c.sourceIndex);
        object->WriteInt("destinationType", c.destinationType);
        object->WriteInt("destinationIndex", c.destinationIndex);
        // Leaving out the channel is what makes an entry incomplete.
        if (withChannel)
            object->WriteInt("channel", c.channel);
        return std::unique_ptr<CMemDataObject>(object);
    };
    struct Case
    {
        const char* name;
        // Kept apart from the number of stored entries: a count of 3 with 2 entries leaves c2
        // counted but missing.
        int count;
        int entries;        // c0 .. c<entries-1> are stored
        bool lastComplete;  // the last stored entry has its channel
        bool partial;
        bool accepted;
        std::vector<Connection> expected;
    };
    const Connection a{0, 1, 1, 2, 0}, b{1, 2, 0, 0, 4};
    // In a partial read, a missing field can come only from the connection already held at the
    // same index. With one held, c0 without a channel takes the held channel, while c1 has nothing
    // to fall back on and the whole read is refused. A count of 0 empties the table.
    const Case cases[] = {
        {"whole", 2, 2, true, false, true, {a, b}},
        {"counted but missing", 3, 2, true, false, false, {held}},
        {"missing a field", 2, 2, false, false, false, {held}},
        {"partial, counted but missing", 3, 2, true, true, false, {held}},
        {"partial, new entry missing a field", 2, 2, false, true, false, {held}},
        {"partial, held entry completed", 1, 1, false, true, true, {{a.sourceType, a.sourceIndex, a.destinationType, a.destinationIndex, held.channel}}},
        {"partial, shortened", 0, 0, true, true, true, {}},
    };
    for (const Case& c : cases)
    {
        CMIDIRoutingTable table;
        table.AddConnection(held);
        const Connection values[] = {a, b};
        CMemDataObject list, outer;
        list.WriteInt("cCount", c.count);
        // Only the last entry can lack its channel: with two entries and lastComplete false, c0 is
        // whole and c1 is not. The temporary that owns the entry frees it at the end of the
        // statement, so nothing may refer to it later.
        for (int i = 0; i < c.entries; ++i)
            list.WriteObject(("c" + std::to_string(i)).c_str(),
                             CMemDataObjectWriter(connection(values[i], i + 1 < c.entries || c.lastComplete).get()));
        outer.WriteObject("connections", CMemDataObjectWriter(&list));
        const bool read = c.partial ? table.DeSerialize(CPartialView(outer)) : table.DeSerialize(outer);
        EXPECT_EQ(read, c.accepted) << c.name;
        EXPECT_EQ(List(table), c.expected) << c.name;
    }
}

TEST(ParamsMappingTable, RowEditsKeepOrder)
{
    CParamsMappingTable::PluginParamIndexes row;
    // Only the first element names std::pair; the others take their type from it.
    for (auto [slot, param] : {std::pair{3, 1}, {2, 5}, {3, 4}, {1, 1}})
        row.AddParamIndex(slot, param);
    // Adding a pair the row already has changes nothing, so the count stays at four.
    row.AddParamIndex(2, 5);
    EXPECT_EQ(row.GetCount(), 4);
    // Removes every entry of slot 3, here (3, 1) and (3, 4). The rest keep their order of
    // insertion, so slot 2 still comes before slot 1: unlike the routing table, a row is not
    // sorted.
    EXPECT_TRUE(row.RemovePluginParamIndexes(3));
    ASSERT_EQ(row.GetCount(), 2);
    EXPECT_EQ(row.GetAt(0).pluginPropIndex, 2);
    EXPECT_EQ(row.GetAt(1).pluginPropIndex, 1);
    // Both numbers must match for a single removal; slot 2 is present, but with parameter 5.
    EXPECT_FALSE(row.RemoveParamIndex(2, 6));
    EXPECT_TRUE(row.RemoveParamIndex(2, 5));
    EXPECT_FALSE(row.IsEmpty());
}

TEST(ParamsMappingTable, RoundTripOldRowFormAndPartialReads)
{
    CParamsMappingTable table(2);
    table.GetRow(0).AddParamIndex(4, 7);
    // GetAt gives access to the stored entry itself, so the range can be changed in place. The
    // value differs from the default of 1.0, so a round trip that lost it would fail the
    // comparison.
    table.GetRow(0).GetAt(0).max = 0.5;
    table.GetRow(1).AddParamIndex(1, 2);
    CMemDataObject stream;
    ASSERT_TRUE(table.Serialize(stream));
    CParamsMappingTable read;
    ASSERT_TRUE(read.DeSerialize(stream));
    EXPECT_TRUE(read.IsEqual(table));
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> clone(table.Clone());
    EXPECT_TRUE(clone->IsEqual(table));
    // A difference in the range alone is enough to make two tables unequal.
    read.GetRow(0).GetAt(0).max = 0.6;
    EXPECT_FALSE(read.IsEqual(table));

    // An older row holds its entry directly; a -1 index reads as an empty row. Rows counted
    // but missing stay empty and make a full read fail.
    CMemDataObject oldRow, emptyRow, map, outer;
    oldRow.WriteInt("pluginPropIndex", 4);
    oldRow.WriteInt("paramIndex", 7);
    emptyRow.WriteInt("pluginPropIndex", 4);
    emptyRow.WriteInt("paramIndex", -1);
    // Three rows are counted but only m0 and m1 are written, so m2 is the missing one.
    map.WriteInt("mCount", 3);
    map.WriteObject("m0", CMemDataObjectWriter(&oldRow));
    map.WriteObject("m1", CMemDataObjectWriter(&emptyRow));
    outer.WriteObject("map", CMemDataObjectWriter(&map));
    CParamsMappingTable old;
    // Unlike the routing table, a failed read here keeps what it could read: all three rows exist
    // and the first has its entry.
    EXPECT_FALSE(old.DeSerialize(outer));
    ASSERT_EQ(old.GetRowsCount(), 3);
    ASSERT_EQ(old.GetRow(0).GetCount(), 1);
    // The older form stores no range, so min and max take their defaults, 0.0 and 1.0.
    EXPECT_EQ(old.GetRow(0).GetAt(0), (CParamsMappingTable::PluginParamIndex{4, 7, 0.0, 1.0}));
    EXPECT_TRUE(old.GetRow(1).IsEmpty());
    EXPECT_TRUE(old.GetRow(2).IsEmpty());

    map.WriteInt("mCount", -5);
    outer.WriteObject("map", CMemDataObjectWriter(&map));
    CParamsMappingTable hostile(2);
    EXPECT_FALSE(hostile.DeSerialize(outer));
    // A negative count is refused before the rows are touched, so the two from the constructor
    // remain.
    EXPECT_EQ(hostile.GetRowsCount(), 2);
}

TEST(ParamsMappingTable, DeclaredEntryCountsAreNotTrustedWithMemory)
{
    // Rows that declare the most entries a row may have but hold one.
    CMemDataObject entry, row, map, outer;
    entry.WriteInt("pluginPropIndex", 1);
    entry.WriteInt("paramIndex", 2);
    // The newer row form counts its entries in "pCount" and stores them as "p0", "p1" and so on;
    // here only p0 exists.
    row.WriteInt("pCount", CParamsMappingTable::MaxEntries);
    row.WriteObject("p0", CMemDataObjectWriter(&entry));
    map.WriteInt("mCount", 2);
    map.WriteObject("m0", CMemDataObjectWriter(&row));
    map.WriteObject("m1", CMemDataObjectWriter(&row));
    outer.WriteObject("map", CMemDataObjectWriter(&map));

    CParamsMappingTable table;
    EXPECT_FALSE(table.DeSerialize(outer));
    // Capacity is checked rather than size, because reserving by the declared count would use the
    // memory even though the read fails. It has to grow with the entries actually found.
    for (int r = 0; r < table.GetRowsCount(); ++r)
        EXPECT_LE(table.GetRow(r).entries.capacity(), 16u) << r;

    // Positions outside 0..1 are limited to it; those that are no number take the defaults.
    CMemDataObject positions, positionsRow, positionsMap, positionsOuter;
    // Each pair is min, then max. The first is clamped from -0.5 and 7.0 to 0.0 and 1.0. The
    // -INFINITY in the last tells the two rules apart: clamping would give a max of 0.0, but the
    // default of 1.0 is expected.
    const double stored[][2] = {{-0.5, 7.0}, {std::nan(""), INFINITY}, {0.25, -INFINITY}};
    positionsRow.WriteInt("pCount", 3);
    for (int i = 0; i < 3; ++i)
    {
        CMemDataObject item;
        item.WriteInt("pluginPropIndex", i);
        item.WriteInt("paramIndex", i);
        item.WriteDouble("min", stored[i][0]);
        item.WriteDouble("max", stored[i][1]);
        positionsRow.WriteObject(("p" + std::to_string(i)).c_str(), CMemDataObjectWriter(&item));
    }
    positionsMap.WriteInt("mCount", 1);
    positionsMap.WriteObject("m0", CMemDataObjectWriter(&positionsRow));
    positionsOuter.WriteObject("map", CMemDataObjectWriter(&positionsMap));
    CParamsMappingTable limited;
    // Positions out of range are corrected and do not make the read fail.
    ASSERT_TRUE(limited.DeSerialize(positionsOuter));
    using Entry = CParamsMappingTable::PluginParamIndex;
    EXPECT_EQ(limited.GetRow(0).GetAt(0), (Entry{0, 0, 0.0, 1.0}));
    EXPECT_EQ(limited.GetRow(0).GetAt(1), (Entry{1, 1, 0.0, 1.0}));
    EXPECT_EQ(limited.GetRow(0).GetAt(2), (Entry{2, 2, 0.25, 1.0}));
}

} // namespace
} // namespace Velmo::Tests
