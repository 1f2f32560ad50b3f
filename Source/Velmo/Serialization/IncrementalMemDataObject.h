#pragma once

#include <memory>
#include <cstdint>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/TextHash.h"
#include "Velmo/Serialization/IncrementalDataBuffer.h"
#include "Velmo/Serialization/ReadWriteDataStream.h"

namespace Velmo::Serialization {

// A value shared by the snapshots that hold it. Each snapshot's map holds one reference;
// the last release destroys the buffer and the entry. Every change of the count is
// announced to the entry's listeners (after the change).
class SharedDataEntry : public Core::CEventProvider
{
public:
    // Takes over `buffer`; the count starts at 1.
    explicit SharedDataEntry(CIncrementalDataBuffer* buffer) : buffer(buffer) {}
    ~SharedDataEntry() override;

    void AddRef();
    void Release();

    CIncrementalDataBuffer* buffer;
    std::int32_t count = 1;
};

// Snapshot of serialized state written against a previous snapshot, its base: a value equal
// to the base's value of the same name is shared with the base instead of copied, so two
// snapshots compare cheaply by identity of their entries. The base is not owned and must
// outlive the snapshots built on it while they are written and compared.
// Single-threaded, like every snapshot sharing its entries. Not copyable.
class CIncrementalMemDataObject : public virtual IReadWriteDataStream
{
public:
    CIncrementalMemDataObject(CIncrementalMemDataObject* base, bool partial, const void* context);
    explicit CIncrementalMemDataObject(const void* context);
    CIncrementalMemDataObject(const CIncrementalMemDataObject&) = delete;
    CIncrementalMemDataObject& operator=(const CIncrementalMemDataObject&) = delete;
    ~CIncrementalMemDataObject() override;

    bool IsPartial() const override { return m_partial; }
    bool ReadObject(const char* name, IDeSerialize& object) const override;
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override;
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override;
    bool ReadString(const char* name, char** text) const override;
    bool ReadDouble(const char* name, double* value) const override;
    bool ReadFloat(const char* name, float* value) const override;
    bool ReadInt64(const char* name, std::int64_t* value) const override;
    bool ReadInt(const char* name, std::int32_t* value) const override;
    bool ReadBool(const char* name, bool* value) const override;
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override;
    const void* GetContext() const override { return m_context; }

    // A write under a null or empty name stores nothing and fails.
    bool WriteObject(const char* name, const ISerialize& object) override;
    bool WriteBinary(const char* name, const void* data, std::uint64_t size) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteInt64(const char* name, const std::int64_t& value) override;
    bool WriteInt(const char* name, const std::int32_t& value) override;
    bool WriteBool(const char* name, const bool& value) override;

    virtual bool HasValue(const char* name) const;
    // Releases every entry; the snapshot is no longer unchanged.
    virtual void Clear();
    // True also when there was no such entry.
    virtual bool Remove(const char* name);

    // True while the snapshot equals its base: every value written since construction (or
    // ResetUnchanged) is shared with the base and none of the base's values is missing, so
    // that a snapshot which only lost values is not taken for an unchanged one. Never true
    // without a base.
    bool IsUnchanged() const { return m_unchanged && m_base != nullptr && GetCount() == m_base->GetCount(); }
    void ResetUnchanged() { m_unchanged = m_base != nullptr; }
    void SetBase(CIncrementalMemDataObject* base);

    // Collects into `result` what turns this snapshot into `other`: every value of `other`
    // that this one does not share (nested snapshots compared entry by entry), and a
    // removal marker (a None value, see IsRemoved) for each name this snapshot holds and
    // `other` does not. `result` is partial when a shared value was left out. Fails, leaving
    // `result` untouched, when neither snapshot is the other's base.
    bool ComputeDifferences(const CIncrementalMemDataObject& other, CIncrementalMemDataObject& result) const;
    // True when `name` holds a removal marker of ComputeDifferences.
    bool IsRemoved(const char* name) const;

    int GetCount() const;
    // The shared entry under `name`, or null; listeners of the entry hear its count change.
    SharedDataEntry* GetEntry(const char* name) const;

private:
    // The map lives in the source file so that its header stays out of every includer.
    struct EntryMap;

    void Insert(const char* name, SharedDataEntry* entry);
    const CIncrementalDataBuffer* FindBuffer(const char* name) const;
    SharedDataEntry* FindBaseEntry(const char* name) const;
    template <class Equal, class Write>
    bool WriteValue(const char* name, Equal isEqual, Write write);
    void CollectDifferences(const CIncrementalMemDataObject& other, CIncrementalMemDataObject& result) const;

    CIncrementalMemDataObject* m_base;
    std::unique_ptr<EntryMap> m_entries;
    bool m_unchanged;
    bool m_partial;
    const void* m_context;
};

} // namespace Velmo::Serialization
