#pragma once

#include <memory>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel
{

// Write side of a descriptor. Every setter notifies the info-changed event,
// also when the new text equals the old one.
class IObjectInfo : public virtual IConstObjectInfo
{
public:
    // Replaces the name by a copy; null clears it.
    virtual void SetName(const char* name) = 0;
    virtual void SetComment(const char* comment) = 0;
    // Keeps an owned clone of `metadata`; null clears.
    virtual void SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata) = 0;
    // Name, comment and a metadata clone of `source`, one notification.
    virtual void CopyFrom(const IConstObjectInfo* source) = 0;
};

// The common part of every descriptor: name, comment (owned copies, null until
// set) and optional metadata. Copies never take over listeners. A descriptor
// may be copied onto itself and given its own texts: new copies are made
// before the old ones are released.
class CObjectInfo : public virtual IObjectInfo
{
public:
    CObjectInfo(const char* name = nullptr, const char* comment = nullptr,
                const Runtime::IClonableNamedObjectsFactory* metadata = nullptr);
    // Keeps the stored texts as they are (an unset name stays unset).
    CObjectInfo(const CObjectInfo& source);
    // Reads the source through its interface, so an unset name becomes "".
    explicit CObjectInfo(const IConstObjectInfo& source);
    CObjectInfo& operator=(const CObjectInfo& source);
    ~CObjectInfo() override;

    const char* GetName() const override;
    const char* GetComment() const override;
    const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override;
    Core::IEventProvider& GetInfoChangedEvent() const override;

    void SetName(const char* name) override;
    void SetComment(const char* comment) override;
    void SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata) override;
    void CopyFrom(const IConstObjectInfo* source) override;

    // Name and comment of `source`; the metadata stays.
    virtual void SetNames(const IConstObjectInfo& source);
    virtual void Assign(const CObjectInfo* source);
    // Same name and comment, compared as texts; a name or comment that was
    // never set equals nothing, not even "".
    virtual bool IsEqual(const IConstObjectInfo& other) const;

    // Stores `metadata` itself with the caller's ownership flag (1 = this
    // descriptor destroys it), without cloning.
    void TakeMetadata(const Runtime::IClonableNamedObjectsFactory* metadata, int ownership);

protected:
    // Base fields without notifying, for the multi-field copies of the kinds.
    void CopyObjectFields(const IConstObjectInfo& source, bool withMetadata);
    void NotifyInfoChanged() { m_infoChangedEvent.Notify(); }

private:
    mutable Core::CEventProvider m_infoChangedEvent;
    std::unique_ptr<char[]> m_name;
    std::unique_ptr<char[]> m_comment;
    Core::TOwnership<const Runtime::IClonableNamedObjectsFactory> m_metadata;
};

namespace Detail
{
// An array copy of `text`, or null for null.
std::unique_ptr<char[]> CopyInfoText(const char* text);
inline const char* InfoText(const std::unique_ptr<char[]>& text) { return text ? text.get() : ""; }
// A clone of `metadata`, or null for null.
const Runtime::IClonableNamedObjectsFactory* CloneMetadata(const Runtime::IClonableNamedObjectsFactory* metadata);
} // namespace Detail

} // namespace Velmo::DataModel
