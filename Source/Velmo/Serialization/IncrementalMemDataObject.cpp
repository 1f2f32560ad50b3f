/*
 * Keeps named values in a hash map of reference-counted entries, so that neighbouring snapshots
 * can hold the same entry. A write looks the name up in the base and shares the base's entry if
 * the value is equal; otherwise it stores a new entry and clears the unchanged flag. A snapshot
 * therefore holds its values completely, and reads never go to the base. Because sharing keeps the
 * pointer, differences are found by comparing entries, not contents. The base is not owned and
 * must exist while values are written against it.
 */
#include "Velmo/Serialization/IncrementalMemDataObject.h"

#include <cstring>

#include <boost/unordered_map.hpp>

namespace Velmo::Serialization {

// Keys are the heap copies made by CopyName. The map does not free them, so Clear and Remove must.
struct CIncrementalMemDataObject::EntryMap
    : boost::unordered_map<const char*, SharedDataEntry*, Runtime::CTextHash, Runtime::CTextEqual>
{
    using unordered_map::unordered_map;
};

namespace {

bool IsValidName(const char* name)
{
    return name != nullptr && name[0] != 0;
}

char* CopyName(const char* name)
{
    const std::size_t size = std::strlen(name) + 1;
    char* copy = new char[size];
    std::memcpy(copy, name, size);
    return copy;
}

} // namespace

SharedDataEntry::~SharedDataEntry()
{
    delete buffer;
}

void SharedDataEntry::AddRef()
{
    ++count;
    Notify();
}

// Notify runs before the deletion, while the entry still exists. The last release deletes the
// buffer too, so a caller must not use the entry afterwards.
void SharedDataEntry::Release()
{
    --count;
    Notify();
    if (count <= 0)
        delete this;
}

// With a base the snapshot counts as unchanged until a write differs; without one there is nothing
// to equal, so the flag starts false.
CIncrementalMemDataObject::CIncrementalMemDataObject(CIncrementalMemDataObject* base, bool partial, const void* context)
    : m_base(base), m_entries(std::make_unique<EntryMap>(4)), m_unchanged(base != nullptr), m_partial(partial), m_context(context)
{
    m_entries->max_load_factor(1.0f);
}

CIncrementalMemDataObject::CIncrementalMemDataObject(const void* context) : CIncrementalMemDataObject(nullptr, false, context)
{
}

CIncrementalMemDataObject::~CIncrementalMemDataObject()
{
    Clear();
}

// Moves the entries into a local map first, so the object is already empty when Release sends its
// notifications. The base stays set, which lets UpdateState refill the same snapshot.
void CIncrementalMemDataObject::Clear()
{
    EntryMap entries;
    entries.swap(*m_entries);
    for (auto& [name, entry] : entries)
    {
        entry->Release();
        delete[] name;
    }
    m_unchanged = false;
}

bool CIncrementalMemDataObject::Remove(const char* name)
{
    if (name == nullptr)
        return true;
    auto found = m_entries->find(name);
    if (found == m_entries->end())
        return true;
    // Key and entry are copied out because erase invalidates `found`; the key is freed only after
    // erase, which may still read it.
    const char* key = found->first;
    SharedDataEntry* entry = found->second;
    m_entries->erase(found);
    delete[] key;
    entry->Release();
    return true;
}

bool CIncrementalMemDataObject::HasValue(const char* name) const
{
    return name != nullptr && m_entries->find(name) != m_entries->end();
}

int CIncrementalMemDataObject::GetCount() const
{
    return static_cast<int>(m_entries->size());
}

// Lends the entry without adding a reference; a caller that stores it must call AddRef.
SharedDataEntry* CIncrementalMemDataObject::GetEntry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    auto found = m_entries->find(name);
    return found != m_entries->end() ? found->second : nullptr;
}

const CIncrementalDataBuffer* CIncrementalMemDataObject::FindBuffer(const char* name) const
{
    const SharedDataEntry* entry = GetEntry(name);
    return entry != nullptr ? entry->buffer : nullptr;
}

// Asks only the direct base: it holds its complete values itself, so no chain has to be followed.
SharedDataEntry* CIncrementalMemDataObject::FindBaseEntry(const char* name) const
{
    return m_base != nullptr ? m_base->GetEntry(name) : nullptr;
}

// Stores a copy of the name and takes over one reference from the caller, without calling AddRef
// itself.
void CIncrementalMemDataObject::Insert(const char* name, SharedDataEntry* entry)
{
    // Callers removed the name first, so the insertion always takes place.
    m_entries->emplace(CopyName(name), entry);
}

// Entries already shared stay valid, since they are held by reference count and not through the
// base.
void CIncrementalMemDataObject::SetBase(CIncrementalMemDataObject* base)
{
    m_base = base;
    m_unchanged = false;
}

// A buffer that was created but never written has type None. A write of empty data still records
// its type, so it is not taken for a marker.
bool CIncrementalMemDataObject::IsRemoved(const char* name) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->GetType() == DataBufferType::None;
}

// --- reads -------------------------------------------------------------------------------

bool CIncrementalMemDataObject::ReadObject(const char* name, IDeSerialize& object) const
{
    // The reads share this pattern: a missing name fails here, and a removal marker fails in the
    // buffer because its type matches no read.
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadObject(object);
}

bool CIncrementalMemDataObject::ReadBinary(const char* name, void** data, std::uint64_t* size) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadBinary(data, size);
}

bool CIncrementalMemDataObject::ReadBinary(const char* name, void** data, std::int32_t* size) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadBinary(data, size);
}

bool CIncrementalMemDataObject::ReadString(const char* name, char** text) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadString(text);
}

bool CIncrementalMemDataObject::ReadDouble(const char* name, double* value) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadDouble(value);
}

bool CIncrementalMemDataObject::ReadFloat(const char* name, float* value) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadFloat(value);
}

bool CIncrementalMemDataObject::ReadInt64(const char* name, std::int64_t* value) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadInt64(value);
}

bool CIncrementalMemDataObject::ReadInt(const char* name, std::int32_t* value) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadInt(value);
}

bool CIncrementalMemDataObject::ReadBool(const char* name, bool* value) const
{
    const CIncrementalDataBuffer* buffer = FindBuffer(name);
    return buffer != nullptr && buffer->ReadBool(value);
}

bool CIncrementalMemDataObject::CopyBinary(const char* name, void* buffer, std::uint64_t* size) const
{
    const CIncrementalDataBuffer* value = FindBuffer(name);
    return value != nullptr && value->CopyBinary(buffer, size);
}

// --- writes ------------------------------------------------------------------------------

template <class Equal, class Write>
bool CIncrementalMemDataObject::WriteValue(const char* name, Equal isEqual, Write write)
{
    if (!IsValidName(name))
        return false;
    // Removed first so that a repeated write replaces the value, as Insert would not overwrite.
    // The base has its own reference to a shared entry and loses nothing.
    Remove(name);
    // Against a base holding Int32 5, writing 5 as Int32 shares that entry and leaves the flag
    // alone; writing 6, or 5 as Int64, stores a new entry and clears it.
    if (SharedDataEntry* baseEntry = FindBaseEntry(name); baseEntry != nullptr && isEqual(*baseEntry->buffer))
    {
        baseEntry->AddRef();
        Insert(name, baseEntry);
        return true;
    }
    m_unchanged = false;
    auto* buffer = new CIncrementalDataBuffer(m_context);
    auto* entry = new SharedDataEntry(buffer);
    const bool written = write(*buffer);
    Insert(name, entry);
    return written;
}

bool CIncrementalMemDataObject::WriteBinary(const char* name, const void* data, std::uint64_t size)
{
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(data, size); },
        [&](CIncrementalDataBuffer& b) { return b.WriteBinary(data, size); });
}

bool CIncrementalMemDataObject::WriteString(const char* name, const char* text)
{
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(text); },
        [&](CIncrementalDataBuffer& b) { return b.WriteString(text); });
}

bool CIncrementalMemDataObject::WriteDouble(const char* name, const double& value)
{
    // The address picks the IsEqual overload for double, so a base value of another type does not
    // match.
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(&value); },
        [&](CIncrementalDataBuffer& b) { return b.WriteDouble(value); });
}

bool CIncrementalMemDataObject::WriteFloat(const char* name, const float& value)
{
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(&value); },
        [&](CIncrementalDataBuffer& b) { return b.WriteFloat(value); });
}

bool CIncrementalMemDataObject::WriteInt64(const char* name, const std::int64_t& value)
{
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(&value); },
        [&](CIncrementalDataBuffer& b) { return b.WriteInt64(value); });
}

bool CIncrementalMemDataObject::WriteInt(const char* name, const std::int32_t& value)
{
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(&value); },
        [&](CIncrementalDataBuffer& b) { return b.WriteInt(value); });
}

bool CIncrementalMemDataObject::WriteBool(const char* name, const bool& value)
{
    return WriteValue(
        name, [&](const CIncrementalDataBuffer& b) { return b.IsEqual(&value); },
        [&](CIncrementalDataBuffer& b) { return b.WriteBool(value); });
}

bool CIncrementalMemDataObject::WriteObject(const char* name, const ISerialize& object)
{
    if (!IsValidName(name))
        return false;
    Remove(name);
    SharedDataEntry* baseEntry = FindBaseEntry(name);
    // Whether an object equals its base is known only after it has written itself, so a new entry
    // is built first and dropped again if it turns out equal.
    auto* entry = new SharedDataEntry(new CIncrementalDataBuffer(m_context));
    bool nestedUnchanged = false;
    const bool written =
        entry->buffer->WriteObject(object, baseEntry != nullptr ? baseEntry->buffer : nullptr, &nestedUnchanged);
    if (!nestedUnchanged)
        m_unchanged = false;
    // The failed entry is discarded, and as Remove already ran, the name is left without a value.
    if (!written)
    {
        entry->Release();
        return false;
    }
    if (nestedUnchanged && baseEntry != nullptr)
    {
        // Taking the base's entry keeps the pointer equal, so CollectDifferences can skip the
        // whole nested object.
        entry->Release();
        baseEntry->AddRef();
        entry = baseEntry;
    }
    Insert(name, entry);
    return true;
}

// --- differences -------------------------------------------------------------------------

bool CIncrementalMemDataObject::ComputeDifferences(const CIncrementalMemDataObject& other, CIncrementalMemDataObject& result) const
{
    // Redo compares a base with its successor, undo a snapshot with its own base. Other pairs are
    // refused with `result` untouched.
    if (other.m_base != this && m_base != &other)
        return false;
    CollectDifferences(other, result);
    return true;
}

void CIncrementalMemDataObject::CollectDifferences(const CIncrementalMemDataObject& other, CIncrementalMemDataObject& result) const
{
    bool nothingLeftOut = true;
    for (const auto& [name, otherEntry] : *other.m_entries)
    {
        SharedDataEntry* ownEntry = GetEntry(name);
        // The same entry means the same value. Equal values in separate entries count as different
        // and are passed on again.
        if (ownEntry == otherEntry)
        {
            nothingLeftOut = false;
            continue;
        }
        result.Remove(name);
        CIncrementalMemDataObject* ownNested = ownEntry != nullptr ? ownEntry->buffer->GetObject() : nullptr;
        CIncrementalMemDataObject* otherNested = otherEntry->buffer->GetObject();
        if (ownNested != nullptr && otherNested != nullptr)
        {
            auto* nested = new CIncrementalMemDataObject(nullptr, false, result.m_context);
            ownNested->CollectDifferences(*otherNested, *nested);
            // A value left out inside a nested object makes the outer result partial as well,
            // since it no longer describes the whole state.
            if (nested->IsPartial())
                nothingLeftOut = false;
            auto* buffer = new CIncrementalDataBuffer(result.m_context);
            buffer->AdoptObject(nested);
            result.Insert(name, new SharedDataEntry(buffer));
            continue;
        }
        // Reached for new names, changed plain values and switches between object and plain value;
        // the entry is shared, not copied.
        otherEntry->AddRef();
        result.Insert(name, otherEntry);
    }

    // Values that `other` no longer holds: an undo that applies the differences must delete
    // them, so each gets a removal marker instead of being left out.
    for (const auto& [name, ownEntry] : *m_entries)
    {
        if (other.m_entries->find(name) != other.m_entries->end())
            continue;
        result.Remove(name);
        result.Insert(name, new SharedDataEntry(new CIncrementalDataBuffer(result.m_context)));
    }

    // Own {a, b} against other {a shared, b changed, c new} gives b and c with the partial flag
    // set, because a was left out. Had a changed too, the result would be complete and not
    // partial.
    result.m_partial = !nothingLeftOut;
}

} // namespace Velmo::Serialization
