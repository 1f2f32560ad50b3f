/*
 * Decides whether a data model object, or one of its metadata attributes, may be saved or restored
 * in the current applicative context. The context name comes from the caller's attributes and is
 * matched against lists kept in the object's metadata. Restoring first has to pass the saving
 * rules, then the lock rules. The policy holds no state of its own, so one shared instance serves
 * as the default.
 */
#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"

#include <cstring>
#include <string>

#include "Velmo/DataModel/Objects/MetaAttributes.h"

namespace Velmo::DataModel
{

namespace
{
constexpr char ApplicativeContext[] = "ApplicativeContext";

const char* GetApplicativeContext(const Containers::IConstNamedAttributes* context)
{
    return context ? context->GetValue(ApplicativeContext) : nullptr;
}

bool PersistenceContextMatches(const Containers::IConstNamedAttributes* context,
                               const Runtime::INamedObjectsFactory* metadata)
{
    const char* applicative = GetApplicativeContext(context);
    // Without a context name there is nothing to restrict by, so persistence is allowed.
    if (!applicative)
        return true;
    std::string list;
    if (!ReadStringAttribute(metadata, "persistence_context", list))
        return true;
    return ContextMatches(applicative, list.c_str());
}

bool LockContextMatches(const Containers::IConstNamedAttributes* context, const Runtime::INamedObjectsFactory* metadata)
{
    const char* applicative = GetApplicativeContext(context);
    // The opposite default to persistence: without a context name, no lock applies.
    if (!applicative)
        return false;
    std::string list;
    // A missing attribute makes locks apply in the "Preset" context only.
    if (!ReadStringAttribute(metadata, "lock_context", list))
        list = "Preset";
    return ContextMatches(applicative, list.c_str());
}
} // namespace

bool IsInList(const char* word, const char* list, char separator)
{
    if (!word || !list)
        return false;
    const std::size_t wordLength = std::strlen(word);
    const std::size_t listLength = std::strlen(list);
    // An empty word never matches, not even an empty item as in "A;;B".
    if (wordLength == 0 || listLength < wordLength)
        return false;
    for (const char* item = list;;)
    {
        const char* end = std::strchr(item, separator);
        const std::size_t itemLength = end ? static_cast<std::size_t>(end - item) : std::strlen(item);
        // Whole items are compared, case-sensitively and without trimming: "Pre" is not found in
        // "Preset;Project", as the lengths 3 and 6 differ.
        if (itemLength == wordLength && std::memcmp(item, word, wordLength) == 0)
            return true;
        if (!end)
            return false;
        item = end + 1;
    }
}

bool ContextMatches(const char* applicativeContext, const char* list)
{
    // A leading "-" turns the list into exclusions: "-A;B" rejects A and B and accepts C. "+A;B"
    // and "A;B" both accept only A and B. The sign covers the whole list, not its first item.
    if (list && list[0] == '-')
        return !IsInList(applicativeContext, list + 1, ';');
    if (list && list[0] == '+')
        ++list;
    return IsInList(applicativeContext, list, ';');
}

const CDataModelPersistencyPolicy& CDataModelPersistencyPolicy::GetDefault()
{
    static const CDataModelPersistencyPolicy instance;
    return instance;
}

bool CDataModelPersistencyPolicy::CanSaveMetadata(const Containers::IConstNamedAttributes* context,
                                                  const Runtime::INamedObjectsFactory* metadata,
                                                  const char* attribute) const
{
    // Only the "locked" attribute can be refused, and only where the lock context matches; a null
    // attribute name is allowed.
    return !(attribute && std::strcmp(attribute, "locked") == 0 && LockContextMatches(context, metadata));
}

bool CDataModelPersistencyPolicy::CanRestoreMetadata(const Containers::IConstNamedAttributes* context,
                                                     const Runtime::INamedObjectsFactory* metadata,
                                                     const char* attribute) const
{
    return CanSaveMetadata(context, metadata, attribute);
}

bool CDataModelPersistencyPolicy::CanSave(const Containers::IConstNamedAttributes* context,
                                          const IConstObjectInfo* object) const
{
    const Runtime::INamedObjectsFactory* metadata = object ? object->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    double persistent = 1;
    // Only exactly 0 blocks: a policy reads the flag as stored, unlike IsPersistent.
    if (ReadParamAttribute(metadata, "persistent", persistent) && persistent == 0)
        return false;
    return PersistenceContextMatches(context, metadata);
}

bool CDataModelPersistencyPolicy::CanRestore(const Containers::IConstNamedAttributes* context,
                                             const IConstObjectInfo* object) const
{
    // What may not be saved is not restored either, so "persistent" and "persistence_context" hold
    // in both directions.
    if (!CanSave(context, object))
        return false;
    const Runtime::INamedObjectsFactory* metadata = object ? object->GetMetadata() : nullptr;
    if (!metadata)
        return true;
    double locked = 0;
    // Only exactly 1 counts as locked. The object is then refused just in contexts where the lock
    // applies, by default "Preset", and restored in others.
    if (ReadParamAttribute(metadata, "locked", locked) && locked == 1)
        return !LockContextMatches(context, metadata);
    return true;
}

} // namespace Velmo::DataModel
