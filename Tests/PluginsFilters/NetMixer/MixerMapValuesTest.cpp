/*
 * Writes the parameter mapping table and the MIDI routing table to an in-memory data object and
 * reads them back, then offers both a series of malformed binary blocks. The blocks are assembled
 * field by field with Put and stored under the name "table". Each refused read is also checked for
 * leaving the table's earlier contents as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "PluginsFilters/NetMixer/MixerMapValues.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace
{
using namespace Velmo::Audio::PluginHost;
using Velmo::Serialization::CMemDataObject;

// Appends the raw bytes of the value in the machine's own byte order, with no padding between
// fields. Callers name the type because it fixes the width: Put<int32_t>(b, 1) adds 4 bytes,
// Put<double>(b, 1.0) adds 8.
template <class T>
void Put(std::vector<char>& block, T value)
{
    const char* bytes = reinterpret_cast<const char*>(&value);
    block.insert(block.end(), bytes, bytes + sizeof value);
}

TEST(MixerMapValues, TablesRoundTrip)
{
    CParamsMappingTable table;
    // Adding to row 2 of an empty table creates rows 0 and 1 as well, hence the count of 3 after
    // reading back.
    ASSERT_TRUE(table.AddMapping(2, {5, 3, 0.25, 0.75}));
    ASSERT_TRUE(table.AddMapping(0, {1, 0, 0.0, 1.0}));
    // Rows count from 0, so MaxMacros itself is the first index out of range.
    EXPECT_FALSE(table.AddMapping(CParamsMappingTable::MaxMacros, {}));
    CMemDataObject stream;
    ASSERT_TRUE(table.Serialize(stream));
    CParamsMappingTable read;
    ASSERT_TRUE(read.DeSerialize(stream));
    EXPECT_TRUE(read.IsEqual(table));
    EXPECT_EQ(read.GetMacrosCount(), 3);

    CMIDIRoutingTableValue routes;
    routes.table.AddConnection({0, 0, 1, 4, 0});
    routes.table.AddConnection({1, 8, 0, 5, 3});
    CMemDataObject routeStream;
    ASSERT_TRUE(routes.Serialize(routeStream));
    CMIDIRoutingTableValue readRoutes;
    ASSERT_TRUE(readRoutes.DeSerialize(routeStream));
    EXPECT_TRUE(readRoutes.IsEqual(routes));
}

TEST(MixerMapValues, HostileBlocksAreRefusedAndTheTableKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<char>> hostile;
    hostile.emplace_back(); // empty
    { std::vector<char> b; Put<int32_t>(b, -1); hostile.push_back(b); }            // negative count
    { std::vector<char> b; Put<int32_t>(b, 1 << 30); hostile.push_back(b); }       // huge count
    { std::vector<char> b; Put<int32_t>(b, 1); Put<int32_t>(b, 2); hostile.push_back(b); } // truncated
    { std::vector<char> b; Put<int32_t>(b, 1); Put<int32_t>(b, 1); Put<int32_t>(b, 0); Put<int32_t>(b, 0);
      Put<double>(b, nan); Put<double>(b, 1.0); hostile.push_back(b); }            // NaN range
    { std::vector<char> b; Put<int32_t>(b, 1); Put<int32_t>(b, 1 << 20); hostile.push_back(b); } // too many
    { std::vector<char> b; Put<int32_t>(b, 0); Put<int32_t>(b, 7); hostile.push_back(b); } // trailing bytes
    for (size_t k = 0; k < hostile.size(); ++k)
    {
        SCOPED_TRACE(k);
        CMemDataObject stream;
        ASSERT_TRUE(stream.WriteBinary("table", hostile[k].data(), hostile[k].size()));
        CParamsMappingTable table;
        table.AddMapping(0, {1, 2, 0.0, 1.0});
        // The copy is taken before the read, so a table that was partly overwritten and then
        // refused would show up as a difference.
        const CParamsMappingTable before = table;
        EXPECT_FALSE(table.DeSerialize(stream));
        EXPECT_TRUE(table.IsEqual(before));
        CMIDIRoutingTableValue routes;
        routes.table.AddConnection({0, 0, 1, 1, 0});
        const CMIDIRoutingTableValue kept = routes;
        EXPECT_FALSE(routes.DeSerialize(stream));
        EXPECT_TRUE(routes.IsEqual(kept));
    }
    // A routing entry with a channel beyond 16 or a negative field.
    std::vector<char> b;
    Put<int32_t>(b, 1);
    // These are the fields of the connection added in the loop above, {0, 0, 1, 1, 0}, with 17 in
    // the last place.
    for (int32_t field : {0, 0, 1, 1, 17})
        Put<int32_t>(b, field);
    CMemDataObject stream;
    ASSERT_TRUE(stream.WriteBinary("table", b.data(), b.size()));
    CMIDIRoutingTableValue routes;
    EXPECT_FALSE(routes.DeSerialize(stream));
}

} // namespace
