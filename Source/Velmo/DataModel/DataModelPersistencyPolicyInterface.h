#pragma once

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel
{

// Decides, for the context of a stream, whether an object's value and each of its metadata
// attributes are saved and restored. `context` is the stream's context (may be null); its
// "ApplicativeContext" names the purpose of the stream ("Preset", "Init", "Undo", ...).
class IDataModelPersistencyPolicy
{
public:
    // Whether one metadata attribute (by name) is written to ".meta".
    virtual bool CanSaveMetadata(const Containers::IConstNamedAttributes* context,
                                 const Runtime::INamedObjectsFactory* metadata, const char* attribute) const = 0;
    // Whether one metadata attribute is read from ".meta".
    virtual bool CanRestoreMetadata(const Containers::IConstNamedAttributes* context,
                                    const Runtime::INamedObjectsFactory* metadata, const char* attribute) const = 0;
    virtual bool CanSave(const Containers::IConstNamedAttributes* context, const IConstObjectInfo* object) const = 0;
    virtual bool CanRestore(const Containers::IConstNamedAttributes* context, const IConstObjectInfo* object) const = 0;
    virtual ~IDataModelPersistencyPolicy() = default;
};

} // namespace Velmo::DataModel
