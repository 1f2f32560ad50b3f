/*
 * Supplies the helpers behind the container serializer templates: item names, count checks, and
 * reading, writing and probing of single items. A serializer takes a name from CItemNames and
 * hands it to the WriteItem or ReadItem overload that fits the item's type. Deserializers pass a
 * stored count through CheckStoredCount before acting on it.
 */
#include "Velmo/Serialization/ContainerSerializers.h"

#include <cstdio>
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Serialization::Detail {

namespace {

// Accepts any nested object without reading from it.
class CPresenceProbe : public IDeSerialize
{
public:
    bool DeSerialize(const IReadDataStream&) override { return true; }
};

} // namespace

// m_prefixLength is computed from m_name, so m_name must stay declared first.
CItemNames::CItemNames(const char* prefix) : m_name(prefix), m_prefixLength(m_name.GetLength())
{
}

const char* CItemNames::Count()
{
    m_name.Truncate(m_prefixLength, false);
    m_name.Append("Count", false);
    return m_name.GetCString();
}

// Cuts the name back to the prefix and appends the index: prefix "Item" and index 12 give
// "Item12". Count and Item share one buffer, so a returned name holds only until the next call to
// either.
const char* CItemNames::Item(int index)
{
    // The longest int, -2147483648, needs 12 characters with its terminator.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", index);
    m_name.Truncate(m_prefixLength, false);
    m_name.Append(digits, false);
    return m_name.GetCString();
}

bool CheckStoredCount(const char* prefix, std::int32_t count)
{
    // Both ends are allowed: 0 and 1048576 pass, -1 and 1048577 are refused.
    if (count >= 0 && count <= kMaxStoredItemCount)
        return true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "refused stored item count %d under \"%sCount\" (allowed 0 to %d)", count,
        prefix != nullptr ? prefix : "", kMaxStoredItemCount);
    return false;
}

void LogMissingItems(const char* prefix, std::int32_t count)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "stored item count %d under \"%sCount\" exceeds the items present", count, prefix != nullptr ? prefix : "");
}

bool WriteItem(IWriteDataStream& stream, const char* name, const char* text)
{
    return stream.WriteString(name, text);
}

bool WriteItem(IWriteDataStream& stream, const char* name, int value)
{
    return stream.WriteInt(name, value);
}

bool WriteItem(IWriteDataStream& stream, const char* name, double value)
{
    return stream.WriteDouble(name, value);
}

bool ReadItem(const IReadDataStream& stream, const char* name, char*& text)
{
    char* read = nullptr;
    if (!stream.ReadString(name, &read))
        return false;
    // Freed only after the read succeeded, so a failed read keeps the old text. The item must be
    // null or come from array new.
    delete[] text;
    text = read;
    return true;
}

bool ReadItem(const IReadDataStream& stream, const char* name, const char*& text)
{
    char* read = nullptr;
    if (!stream.ReadString(name, &read))
        return false;
    delete[] text;
    text = read;
    return true;
}

bool ReadItem(const IReadDataStream& stream, const char* name, int& value)
{
    return stream.ReadInt(name, &value);
}

bool ReadItem(const IReadDataStream& stream, const char* name, double& value)
{
    return stream.ReadDouble(name, &value);
}

bool HasObject(const IReadDataStream& stream, const char* name)
{
    CPresenceProbe probe;
    return stream.ReadObject(name, probe);
}

bool HasText(const IReadDataStream& stream, const char* name)
{
    // Starts as null, so the delete[] below does nothing if ReadString stores no text.
    char* text = nullptr;
    const bool present = stream.ReadString(name, &text);
    delete[] text;
    return present;
}

} // namespace Velmo::Serialization::Detail
