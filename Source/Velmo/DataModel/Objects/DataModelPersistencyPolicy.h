#pragma once

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/DataModelPersistencyPolicyInterface.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel
{

// The program's policy, read from the metadata attributes "persistent",
// "persistence_context", "locked" and "lock_context":
// - an object whose "persistent" is 0 is neither saved nor restored;
// - one with a "persistence_context" is saved and restored only in the listed contexts (a
//   stream without "ApplicativeContext" counts as every context);
// - a "locked" object (value 1) is not restored in its "lock_context" ("Preset" when absent;
//   a stream without "ApplicativeContext" is in no lock context), and its "locked" flag is
//   then neither written nor read.
// Stateless: any thread may use it.
class CDataModelPersistencyPolicy : public IDataModelPersistencyPolicy
{
public:
    // The one process-wide instance, made on first use.
    static const CDataModelPersistencyPolicy& GetDefault();

    bool CanSaveMetadata(const Containers::IConstNamedAttributes* context,
                         const Runtime::INamedObjectsFactory* metadata, const char* attribute) const override;
    bool CanRestoreMetadata(const Containers::IConstNamedAttributes* context,
                            const Runtime::INamedObjectsFactory* metadata, const char* attribute) const override;
    bool CanSave(const Containers::IConstNamedAttributes* context, const IConstObjectInfo* object) const override;
    bool CanRestore(const Containers::IConstNamedAttributes* context, const IConstObjectInfo* object) const override;
};

// True when `word` is a whole item of the `separator`-separated `list`: exact,
// case-sensitive, nothing trimmed; null texts and an empty word never match.
bool IsInList(const char* word, const char* list, char separator);

// Whether the applicative context matches a ";"-separated list: a leading "-" negates the
// match with the rest of the list, a leading "+" is skipped.
bool ContextMatches(const char* applicativeContext, const char* list);

} // namespace Velmo::DataModel
