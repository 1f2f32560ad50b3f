#include "Velmo/Serialization/MemDataObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <boost/unordered_map.hpp>

namespace Velmo::Serialization {

struct CMemDataObject::CEntries : boost::unordered_map<const char*, SEntry, Runtime::CTextHash, Runtime::CTextEqual>
{
    using unordered_map::unordered_map;
};

namespace {

constexpr char Magic[4] = {'V', 'e', 'M', 'm'};
constexpr std::uint64_t HeaderSize = 12;
// A names list longer than this is taken as corrupt input rather than allocated.
constexpr std::int32_t MaxListedNames = 1 << 20;

bool IsValidName(const char* name)
{
    return name != nullptr && name[0] != 0;
}

bool TextLess(const char* a, const char* b)
{
    return std::strcmp(a, b) < 0;
}

// The "ids" child of the stream form: idCount, then id0, id1, ...
class CNamesList : public ISerializable
{
public:
    ~CNamesList() override
    {
        for (char* name : m_names)
            delete[] name;
    }

    // Serializes the given names (not owned).
    void SetNames(std::vector<const char*> names) { m_written = std::move(names); }
    // The names read; null where a read of a partial stream failed.
    const std::vector<char*>& GetNames() const { return m_names; }
    // False when the stream held no usable count (or no list at all).
    bool HasCount() const { return m_hasCount; }

    bool Serialize(IWriteDataStream& stream) const override
    {
        bool written = stream.WriteInt("idCount", static_cast<std::int32_t>(m_written.size()));
        char key[32];
        for (std::size_t i = 0; i < m_written.size(); ++i)
        {
            std::snprintf(key, sizeof(key), "id%zu", i);
            written = stream.WriteString(key, m_written[i]) && written;
        }
        return written;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        std::int32_t count = 0;
        if (!stream.ReadInt("idCount", &count))
            return partial;
        if (count < 0 || count > MaxListedNames)
            return false;
        m_hasCount = true;
        char key[32];
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::snprintf(key, sizeof(key), "id%d", static_cast<int>(i));
            char* name = nullptr;
            if (!stream.ReadString(key, &name) && !partial)
                return false;
            m_names.push_back(name);
        }
        return true;
    }

private:
    std::vector<const char*> m_written;
    std::vector<char*> m_names;
    bool m_hasCount = false;
};

} // namespace

// The "data" child of the stream form: one child per entry, written by the value itself.
class CMemDataObject::CMemDataSerializer : public ISerialize
{
public:
    explicit CMemDataSerializer(const CMemDataObject& object) : m_object(object) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        bool written = true;
        for (const auto& [name, entry] : *m_object.m_entries)
            written = stream.WriteObject(name, *entry.value) && written;
        return written;
    }

private:
    const CMemDataObject& m_object;
};

// Reads the entries named in a list from the "data" child: existing values read
// themselves in place, new ones are created.
class CMemDataObject::CMemDataDeSerializer : public IDeSerialize
{
public:
    CMemDataDeSerializer(CMemDataObject& object, const std::vector<const char*>& names)
        : m_object(object), m_names(names)
    {
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        bool read = true;
        for (const char* name : m_names)
        {
            if (!IsValidName(name))
                continue;
            if (CDataBuffer* value = m_object.Find(name))
            {
                read = stream.ReadObject(name, *value) && read;
                continue;
            }
            // A listed name keeps an entry even when its value could not be read (None).
            auto value = std::make_unique<CDataBuffer>(0, nullptr);
            read = stream.ReadObject(name, *value) && read;
            m_object.Insert(name, std::strlen(name), std::move(value));
        }
        return read;
    }

private:
    CMemDataObject& m_object;
    const std::vector<const char*>& m_names;
};

CMemDataObject::CMemDataObject(const void* context) : m_entries(std::make_unique<CEntries>(4)), m_context(context)
{
}

CMemDataObject::CMemDataObject(const CMemDataObject& other) : CMemDataObject(other, other.m_context)
{
}

CMemDataObject::CMemDataObject(const CMemDataObject& other, const void* context) : m_entries(std::make_unique<CEntries>(4)), m_context(context)
{
    // Values are cloned rather than written through WriteTo, so that None values and
    // null texts, which a stream writer cannot carry, are copied too.
    for (const auto& [name, entry] : *other.m_entries)
        Insert(name, entry.nameLength, std::unique_ptr<CDataBuffer>(new CDataBuffer(*entry.value, context)));
}

CMemDataObject::~CMemDataObject() = default;

const CDataBuffer* CMemDataObject::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const auto found = m_entries->find(name);
    return found != m_entries->end() ? found->second.value.get() : nullptr;
}

CDataBuffer* CMemDataObject::Find(const char* name)
{
    return const_cast<CDataBuffer*>(static_cast<const CMemDataObject*>(this)->Find(name));
}

void CMemDataObject::Insert(const char* name, std::size_t nameLength, std::unique_ptr<CDataBuffer> value)
{
    const auto found = m_entries->find(name);
    if (found != m_entries->end())
    {
        found->second.value = std::move(value);
        return;
    }
    SEntry entry{std::unique_ptr<char[]>(new char[nameLength + 1]), nameLength, std::move(value)};
    std::memcpy(entry.name.get(), name, nameLength + 1);
    const char* key = entry.name.get();
    m_entries->emplace(key, std::move(entry));
}

bool CMemDataObject::HasValue(const char* name) const
{
    return Find(name) != nullptr;
}

bool CMemDataObject::Remove(const char* name)
{
    if (name != nullptr)
        m_entries->erase(name);
    return true;
}

void CMemDataObject::Clear()
{
    m_entries->clear();
}

std::size_t CMemDataObject::GetCount() const
{
    return m_entries->size();
}

bool CMemDataObject::IsPartial() const
{
    return m_partial;
}

bool CMemDataObject::ReadObject(const char* name, IDeSerialize& object) const
{
    const CDataBuffer* value = Find(name);
    return value != nullptr && value->ReadObject(object);
}

bool CMemDataObject::ReadBinary(const char* name, void** data, std::uint64_t* size) const
{
    const CDataBuffer* value = Find(name);
    return value != nullptr && value->ReadBinary(data, size);
}

bool CMemDataObject::ReadBinary(const char* name, void** data, std::int32_t* size) const
{
    const CDataBuffer* value = Find(name);
    return value != nullptr && value->ReadBinary(data, size);
}

bool CMemDataObject::ReadString(const char* name, char** text) const
{
    const CDataBuffer* value = Find(name);
    return value != nullptr && value->ReadString(text);
}

bool CMemDataObject::ReadDouble(const char* name, double* value) const
{
    const CDataBuffer* buffer = Find(name);
    return buffer != nullptr && buffer->ReadDouble(value);
}

bool CMemDataObject::ReadFloat(const char* name, float* value) const
{
    const CDataBuffer* buffer = Find(name);
    return buffer != nullptr && buffer->ReadFloat(value);
}

bool CMemDataObject::ReadInt64(const char* name, std::int64_t* value) const
{
    const CDataBuffer* buffer = Find(name);
    return buffer != nullptr && buffer->ReadInt64(value);
}

bool CMemDataObject::ReadInt(const char* name, std::int32_t* value) const
{
    const CDataBuffer* buffer = Find(name);
    return buffer != nullptr && buffer->ReadInt(value);
}

bool CMemDataObject::ReadBool(const char* name, bool* value) const
{
    const CDataBuffer* buffer = Find(name);
    return buffer != nullptr && buffer->ReadBool(value);
}

bool CMemDataObject::CopyBinary(const char* name, void* buffer, std::uint64_t* size) const
{
    const CDataBuffer* value = Find(name);
    return value != nullptr && value->CopyBinary(buffer, size);
}

const void* CMemDataObject::GetContext() const
{
    return m_context;
}

template <class Write>
bool CMemDataObject::Store(const char* name, Write write)
{
    // A value under an empty name could never be read back nor saved: refused.
    if (!IsValidName(name))
        return false;
    // The new value is complete before it replaces the old one in place, so a writer may
    // read from the value it replaces (copying a data object into itself, for one).
    auto value = std::make_unique<CDataBuffer>(0, m_context);
    const bool written = write(*value);
    Insert(name, std::strlen(name), std::move(value));
    return written;
}

bool CMemDataObject::WriteObject(const char* name, const ISerialize& object)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteObject(object); });
}

bool CMemDataObject::WriteBinary(const char* name, const void* data, std::uint64_t size)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteBinary(data, size); });
}

bool CMemDataObject::WriteString(const char* name, const char* text)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteString(text); });
}

bool CMemDataObject::WriteDouble(const char* name, const double& number)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteDouble(number); });
}

bool CMemDataObject::WriteFloat(const char* name, const float& number)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteFloat(number); });
}

bool CMemDataObject::WriteInt64(const char* name, const std::int64_t& number)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteInt64(number); });
}

bool CMemDataObject::WriteInt(const char* name, const std::int32_t& number)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteInt(number); });
}

bool CMemDataObject::WriteBool(const char* name, const bool& flag)
{
    return Store(name, [&](CDataBuffer& value) { return value.WriteBool(flag); });
}

bool CMemDataObject::Serialize(IWriteDataStream& stream) const
{
    std::vector<const char*> names;
    names.reserve(m_entries->size());
    for (const auto& entry : *m_entries)
        names.push_back(entry.first);
    std::sort(names.begin(), names.end(), TextLess);

    CNamesList list;
    list.SetNames(std::move(names));
    const bool idsWritten = stream.WriteObject("ids", list);
    const bool dataWritten = stream.WriteObject("data", CMemDataSerializer(*this));
    return idsWritten && dataWritten;
}

bool CMemDataObject::DeSerialize(const IReadDataStream& stream)
{
    CNamesList list;
    const bool listRead = stream.ReadObject("ids", list);
    const std::vector<char*>& read = list.GetNames();

    // The wanted names. A partial stream may lack some list items: the current name at
    // the same position (in ascending order) stands in for a missing one. When it lacks
    // the whole list, every current entry is kept: a partial stream never removes what it
    // does not mention.
    std::vector<const char*> wanted;
    wanted.reserve(read.size());
    if (stream.IsPartial())
    {
        std::vector<const char*> current;
        current.reserve(m_entries->size());
        for (const auto& entry : *m_entries)
            current.push_back(entry.first);
        std::sort(current.begin(), current.end(), TextLess);
        if (!list.HasCount())
            wanted = current;
        for (std::size_t i = 0; i < read.size(); ++i)
        {
            if (read[i] != nullptr)
                wanted.push_back(read[i]);
            else if (i < current.size())
                wanted.push_back(current[i]);
        }
    }
    else
    {
        wanted.assign(read.begin(), read.end());
    }

    // Drop the entries that are not wanted. The list is sorted by its writer, but a
    // foreign stream need not be, so it is sorted here rather than merged as it comes.
    std::vector<const char*> sortedWanted(wanted);
    std::sort(sortedWanted.begin(), sortedWanted.end(), TextLess);
    for (auto it = m_entries->begin(); it != m_entries->end();)
    {
        if (std::binary_search(sortedWanted.begin(), sortedWanted.end(), it->first, TextLess))
            ++it;
        else
            it = m_entries->erase(it);
    }

    // A failure in the values does not change the result: it only depends on the list.
    CMemDataDeSerializer values(*this, wanted);
    stream.ReadObject("data", values);
    return listRead;
}

bool CMemDataObject::WriteValuesTo(IWriteDataStream& stream) const
{
    bool written = true;
    for (const auto& [name, entry] : *m_entries)
        written = entry.value->WriteTo(stream, name) && written;
    return written;
}

std::uint64_t CMemDataObject::GetBinarySize() const
{
    std::uint64_t size = HeaderSize;
    for (const auto& entry : *m_entries)
        size += entry.second.nameLength + 1 + entry.second.value->GetBinarySize();
    return size;
}

bool CMemDataObject::SaveBinary(void* out, std::uint64_t* size) const
{
    std::uint64_t written = 0;
    const bool saved = SaveImage(static_cast<char*>(out), &written);
    if (size != nullptr)
        *size = written;
    return saved;
}

bool CMemDataObject::SaveImage(char* out, std::uint64_t* size) const
{
    std::memcpy(out, Magic, sizeof(Magic));
    const std::uint64_t count = m_entries->size();
    std::memcpy(out + 4, &count, sizeof(count));
    std::uint64_t position = HeaderSize;
    bool saved = true;
    for (const auto& entry : *m_entries)
    {
        std::memcpy(out + position, entry.second.name.get(), entry.second.nameLength + 1);
        position += entry.second.nameLength + 1;
        std::uint64_t valueSize = 0;
        saved = entry.second.value->SaveImage(out + position, &valueSize);
        position += valueSize;
        if (!saved)
            break;
    }
    *size = position;
    return saved;
}

bool CMemDataObject::LoadBinary(const void* data, std::uint64_t* size)
{
    if (size == nullptr)
    {
        Clear();
        return false;
    }
    if (data == nullptr)
        *size = 0;
    std::uint64_t consumed = 0;
    bool loaded = false;
    try
    {
        loaded = LoadImage(static_cast<const char*>(data), *size, &consumed, 0);
    }
    catch (const std::bad_alloc&)
    {
        // Outside input never ends the process: the entries read so far stay, as after
        // any other failure.
    }
    *size = loaded ? consumed : 0;
    return loaded;
}

bool CMemDataObject::LoadImage(const char* data, std::uint64_t available, std::uint64_t* consumed, unsigned depth)
{
    Clear();
    *consumed = 0;
    if (available < HeaderSize || std::memcmp(data, Magic, sizeof(Magic)) != 0)
        return false;
    std::uint64_t count = 0;
    std::memcpy(&count, data + 4, sizeof(count));

    // The count is not trusted for anything but a bound: every entry is checked against
    // the bytes left, and reaching the end before the count is a success.
    std::uint64_t position = HeaderSize;
    for (std::uint64_t read = 0; read < count && position < available; ++read)
    {
        const char* name = data + position;
        const void* nul = std::memchr(name, 0, available - position);
        if (nul == nullptr)
            return false;
        const std::size_t nameLength = static_cast<const char*>(nul) - name;
        if (nameLength == 0)
            return false;
        position += nameLength + 1;
        if (position >= available)
            return false;

        auto value = std::make_unique<CDataBuffer>(0, nullptr);
        std::uint64_t valueSize = 0;
        if (!value->LoadImage(data + position, available - position, &valueSize, depth))
            return false;
        position += valueSize;
        Insert(name, nameLength, std::move(value));
    }
    *consumed = position;
    return true;
}

bool CMemDataObjectWriter::Serialize(IWriteDataStream& stream) const
{
    return m_object != nullptr && m_object->WriteValuesTo(stream);
}

} // namespace Velmo::Serialization
