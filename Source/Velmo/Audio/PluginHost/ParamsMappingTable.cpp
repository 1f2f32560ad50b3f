/*
 * Stores and loads a parameter map through named streams, and carries out its row edits and
 * comparison. Writing goes down three levels, table to row to entry, each level handing the next a
 * small writer object under a numbered name. Reading mirrors this with readers that hold
 * references into the table and fill it in place, so a read that fails can leave it partly
 * changed. A full read replaces missing limits with defaults, while a partial read keeps what the
 * table already holds.
 */
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::PluginHost::CParamsMappingTable,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::Audio::PluginHost
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;
using Entry = CParamsMappingTable::PluginParamIndex;
using Row = CParamsMappingTable::PluginParamIndexes;

namespace
{

// Holds a reference only, so the entry must outlive the writer; the temporaries made below last
// until their WriteObject call returns.
class CEntryWriter : public Serialization::ISerialize
{
public:
    explicit CEntryWriter(const Entry& entry) : entry(entry) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        stream.WriteInt("pluginPropIndex", entry.pluginPropIndex);
        stream.WriteInt("paramIndex", entry.paramIndex);
        stream.WriteDouble("min", entry.min);
        stream.WriteDouble("max", entry.max);
        return true;
    }

private:
    const Entry& entry;
};

// A stored normalized position limited to 0..1; `fallback` (logged) when it is no number.
double NormalizedPosition(double value, double fallback)
{
    // Tested before the clamp because NaN would pass through it. Infinity takes the fallback too:
    // an infinite "min" gives 0.0, not 1.0.
    if (!std::isfinite(value))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "Parameter map position %g is not a number; %g used", value, fallback);
        return fallback;
    }
    return std::clamp(value, 0.0, 1.0);
}

// Reads one entry; true when both indexes were present (or the read is partial).
bool ReadEntry(const IReadDataStream& stream, Entry& entry)
{
    const bool partial = stream.IsPartial();
    // Seeded with the present indexes, -1 each in a fresh entry, because both variables are
    // written back whether or not the reads succeed.
    std::int32_t slot = entry.pluginPropIndex, param = entry.paramIndex;
    const bool hasSlot = stream.ReadInt("pluginPropIndex", &slot);
    const bool hasParam = stream.ReadInt("paramIndex", &param);
    entry.pluginPropIndex = slot;
    entry.paramIndex = param;
    // A full entry holding only "min" 0.25 therefore covers 0.25 to 1; a partial one keeps its
    // present "max".
    if (!stream.ReadDouble("min", &entry.min) && !partial)
        entry.min = 0.0;
    if (!stream.ReadDouble("max", &entry.max) && !partial)
        entry.max = 1.0;
    // Each limit is clamped by itself: 1.5 becomes 1.0, but a reversed pair such as 0.8 and 0.2
    // stays reversed.
    entry.min = NormalizedPosition(entry.min, 0.0);
    entry.max = NormalizedPosition(entry.max, 1.0);
    return (hasSlot && hasParam) || partial;
}

class CEntryReader : public Serialization::IDeSerialize
{
public:
    explicit CEntryReader(Entry& entry) : entry(entry) {}
    bool DeSerialize(const IReadDataStream& stream) override { return ReadEntry(stream, entry); }

private:
    Entry& entry;
};

class CRowWriter : public Serialization::ISerialize
{
public:
    explicit CRowWriter(const Row& row) : row(row) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        stream.WriteInt("pCount", row.GetCount());
        for (int i = 0; i < row.GetCount(); ++i)
            stream.WriteObject(("p" + std::to_string(i)).c_str(), CEntryWriter(row.GetAt(i)));
        return true;
    }

private:
    const Row& row;
};

// Reads either stored form of a row over the entries it already has.
class CRowReader : public Serialization::IDeSerialize
{
public:
    explicit CRowReader(Row& row) : row(row) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        if (!partial)
        {
            // The older form: one entry written straight into the row.
            Entry old;
            // The probe only tells whether both indexes lie directly in the row; its value is
            // dropped and ReadEntry reads them again.
            std::int32_t probe = 0;
            if (stream.ReadInt("pluginPropIndex", &probe) && stream.ReadInt("paramIndex", &probe))
            {
                ReadEntry(stream, old);
                // An index of -1 stands for "not mapped", so slot 2 with parameter -1 gives an
                // empty row.
                if (old.pluginPropIndex == -1 || old.paramIndex == -1)
                    row.entries.clear();
                else
                    row.entries.assign(1, old);
                return true;
            }
        }
        std::int32_t count = 0;
        bool ok = stream.ReadInt("pCount", &count);
        // Without a count the present length is used, so existing entries can still be updated. A
        // full read goes on as well, but ends in false.
        if (!ok)
            count = row.GetCount();
        // Checked before the casts to size_t, where a negative count would turn huge. 4096 passes,
        // 4097 is refused.
        if (count < 0 || count > CParamsMappingTable::MaxEntries)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Parameter map row of %d entries refused",
                                         int(count));
            return false;
        }
        // Entries are added only as they are read, so a declared count is never trusted
        // with memory: a row ends at its first missing entry, and a full read refuses it.
        if (row.entries.size() > size_t(count))
            row.entries.resize(size_t(count));
        // With two entries present and a count of 3, p0 and p1 are read over the old ones and p2
        // is appended. Each append keeps the size level with the next index.
        for (std::int32_t i = 0; i < count; ++i)
        {
            const std::string name = "p" + std::to_string(i);
            if (size_t(i) < row.entries.size())
            {
                CEntryReader reader(row.entries[size_t(i)]);
                // The read stands before "&& ok" so that an earlier failure does not skip the
                // later entries.
                ok = stream.ReadObject(name.c_str(), reader) && ok;
                continue;
            }
            Entry entry;
            CEntryReader reader(entry);
            if (!stream.ReadObject(name.c_str(), reader))
            {
                if (partial)
                    break;
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                             "Parameter map row declares %d entries but holds %d; refused", int(count),
                                             int(i));
                return false;
            }
            row.entries.push_back(entry);
        }
        // A lone entry with a -1 index also means an empty row. In a row of two or more entries
        // such an entry stays.
        if (row.GetCount() == 1 && (row.GetAt(0).pluginPropIndex == -1 || row.GetAt(0).paramIndex == -1))
            row.entries.clear();
        return ok || partial;
    }

private:
    Row& row;
};

// Empty rows are written too, since a row's position is its control number: an empty row and a row
// of one entry give mCount 2, m0 with pCount 0, and m1 with pCount 1 and p0.
class CMapWriter : public Serialization::ISerialize
{
public:
    explicit CMapWriter(const CParamsMappingTable& table) : table(table) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        stream.WriteInt("mCount", table.GetRowsCount());
        for (int i = 0; i < table.GetRowsCount(); ++i)
            stream.WriteObject(("m" + std::to_string(i)).c_str(), CRowWriter(table.GetRow(i)));
        return true;
    }

private:
    const CParamsMappingTable& table;
};

class CMapReader : public Serialization::IDeSerialize
{
public:
    explicit CMapReader(CParamsMappingTable& table) : table(table) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        std::int32_t count = 0;
        bool ok = stream.ReadInt("mCount", &count);
        if (ok)
        {
            if (count < 0 || count > CParamsMappingTable::MaxRows)
            {
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Parameter map of %d rows refused",
                                             int(count));
                return false;
            }
            // Rows that survive the resize keep their entries until CRowReader reads over them.
            table.SetRowsCount(count);
        }
        else if (!stream.IsPartial())
        {
            // A full read without a row count stops here, before any row is touched.
            return false;
        }
        for (int i = 0; i < table.GetRowsCount(); ++i)
        {
            CRowReader reader(table.GetRow(i));
            ok = stream.ReadObject(("m" + std::to_string(i)).c_str(), reader) && ok;
        }
        // A partial read without "mCount" gives false even if its rows were read; DeSerialize
        // still answers true for a partial stream.
        return ok;
    }

private:
    CParamsMappingTable& table;
};

} // namespace

// A pair already present keeps its own range; it is not reset to 0..1.
void Row::AddParamIndex(int pluginPropIndex, int paramIndex)
{
    for (const Entry& entry : entries)
        if (entry.pluginPropIndex == pluginPropIndex && entry.paramIndex == paramIndex)
            return;
    entries.push_back(Entry{pluginPropIndex, paramIndex, 0.0, 1.0});
}

bool Row::RemoveParamIndex(int pluginPropIndex, int paramIndex)
{
    // Later entries move down to fill the gap, so indexes and references taken before the call may
    // no longer fit.
    return std::erase_if(entries, [&](const Entry& e)
                         { return e.pluginPropIndex == pluginPropIndex && e.paramIndex == paramIndex; }) > 0;
}

bool Row::RemovePluginParamIndexes(int pluginPropIndex)
{
    return std::erase_if(entries, [&](const Entry& e) { return e.pluginPropIndex == pluginPropIndex; }) > 0;
}

bool CParamsMappingTable::IsEqual(const IDynamicPropertyValue& other) const
{
    // IDynamicPropertyValue is a virtual base, from which static_cast cannot go down, so the table
    // is reached through GetInterface. Another kind of value gives null and counts as unequal.
    const auto* table = static_cast<const CParamsMappingTable*>(other.GetInterface(ClassId));
    return table && table->rows == rows;
}

// Compares the text of the id, not its address. The result points to a CParamsMappingTable and
// must be cast back to exactly that type.
const void* CParamsMappingTable::GetInterface(const char* interfaceId) const
{
    return interfaceId && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

void* CParamsMappingTable::GetInterface(const char* interfaceId)
{
    return interfaceId && std::strcmp(interfaceId, ClassId) == 0 ? this : nullptr;
}

bool CParamsMappingTable::Serialize(IWriteDataStream& stream) const
{
    stream.WriteObject("map", CMapWriter(*this));
    return true;
}

bool CParamsMappingTable::DeSerialize(const IReadDataStream& stream)
{
    CMapReader reader(*this);
    return stream.ReadObject("map", reader) || stream.IsPartial();
}

} // namespace Velmo::Audio::PluginHost
