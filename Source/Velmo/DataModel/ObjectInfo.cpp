/*
 * Keeps an object's name, comment and metadata factory as private copies and announces changes to
 * them. Constructors and setters duplicate the texts and clone the metadata, so the caller's
 * originals may go away afterwards; TakeMetadata alone stores the pointer it is given. Assignment,
 * Assign and CopyFrom share one copying routine, and each change ends in a single notification
 * sent after the new values are in place.
 */
#include "Velmo/DataModel/ObjectInfo.h"

#include <cstring>

namespace Velmo::DataModel
{

namespace Detail
{

std::unique_ptr<char[]> CopyInfoText(const char* text)
{
    // Null stays null, so a missing text remains distinct from an empty one.
    if (text == nullptr)
        return nullptr;
    // The terminator is counted and copied too: "Gain" takes 5 bytes.
    const size_t size = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), text, size);
    return copy;
}

const Runtime::IClonableNamedObjectsFactory* CloneMetadata(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    return metadata ? metadata->Clone() : nullptr;
}

} // namespace Detail

CObjectInfo::CObjectInfo(const char* name, const char* comment,
                         const Runtime::IClonableNamedObjectsFactory* metadata)
    : m_name(Detail::CopyInfoText(name)),
      m_comment(Detail::CopyInfoText(comment)),
      m_metadata(Detail::CloneMetadata(metadata), 1)
{
}

// The changed event is not copied: listeners of the source do not become listeners of the copy.
CObjectInfo::CObjectInfo(const CObjectInfo& source)
    : IConstObjectInfo(),
      IObjectInfo(),
      m_name(Detail::CopyInfoText(source.m_name.get())),
      m_comment(Detail::CopyInfoText(source.m_comment.get())),
      m_metadata(Detail::CloneMetadata(source.m_metadata.object), 1)
{
}

CObjectInfo::CObjectInfo(const IConstObjectInfo& source)
    : m_name(Detail::CopyInfoText(source.GetName())),
      m_comment(Detail::CopyInfoText(source.GetComment())),
      m_metadata(Detail::CloneMetadata(source.GetMetadata()), 1)
{
}

CObjectInfo& CObjectInfo::operator=(const CObjectInfo& source)
{
    Assign(&source);
    return *this;
}

CObjectInfo::~CObjectInfo() = default;

const char* CObjectInfo::GetName() const
{
    return Detail::InfoText(m_name);
}

const char* CObjectInfo::GetComment() const
{
    return Detail::InfoText(m_comment);
}

const Runtime::IClonableNamedObjectsFactory* CObjectInfo::GetMetadata() const
{
    return m_metadata.object;
}

Core::IEventProvider& CObjectInfo::GetInfoChangedEvent() const
{
    return m_infoChangedEvent;
}

void CObjectInfo::SetName(const char* name)
{
    // The copy is made before the old buffer is freed, so name may point into the current name.
    m_name = Detail::CopyInfoText(name);
    NotifyInfoChanged();
}

void CObjectInfo::SetComment(const char* comment)
{
    m_comment = Detail::CopyInfoText(comment);
    NotifyInfoChanged();
}

void CObjectInfo::SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    m_metadata.Set(Detail::CloneMetadata(metadata), 1);
    NotifyInfoChanged();
}

void CObjectInfo::CopyFrom(const IConstObjectInfo* source)
{
    // The source is dereferenced unchecked, so it must not be null.
    CopyObjectFields(*source, true);
    NotifyInfoChanged();
}

void CObjectInfo::SetNames(const IConstObjectInfo& source)
{
    // Passing false leaves the present metadata untouched.
    CopyObjectFields(source, false);
    NotifyInfoChanged();
}

void CObjectInfo::Assign(const CObjectInfo* source)
{
    CopyFrom(static_cast<const IConstObjectInfo*>(source));
}

bool CObjectInfo::IsEqual(const IConstObjectInfo& other) const
{
    // A descriptor whose own name or comment is null equals nothing, itself included. Metadata is
    // not compared.
    return m_name && m_comment && std::strcmp(m_name.get(), other.GetName()) == 0
        && std::strcmp(m_comment.get(), other.GetComment()) == 0;
}

void CObjectInfo::TakeMetadata(const Runtime::IClonableNamedObjectsFactory* metadata, int ownership)
{
    // No clone here: the ownership value goes to the holder along with the pointer, where the
    // cloning paths pass 1.
    m_metadata.Set(metadata, ownership);
    NotifyInfoChanged();
}

void CObjectInfo::CopyObjectFields(const IConstObjectInfo& source, bool withMetadata)
{
    // Everything is copied out of the source before anything of ours is
    // released: the source may be this very descriptor.
    std::unique_ptr<char[]> name = Detail::CopyInfoText(source.GetName());
    // Both texts are copied before any member changes, so a failed allocation here leaves the
    // descriptor as it was.
    std::unique_ptr<char[]> comment = Detail::CopyInfoText(source.GetComment());
    if (withMetadata)
        m_metadata.Set(Detail::CloneMetadata(source.GetMetadata()), 1);
    m_name = std::move(name);
    m_comment = std::move(comment);
}

} // namespace Velmo::DataModel
