/*
 * Asks the default persistency policy whether an object can be saved, passing null as the stream
 * context.
 */
#include "Velmo/Audio/Plugin/ItemDirtyCallback.h"

#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"

namespace Velmo::Audio::Plugin::Detail
{

bool IsPersistentWithoutContext(const DataModel::IConstObjectInfo& info)
{
    return DataModel::CDataModelPersistencyPolicy::GetDefault().CanSave(nullptr, &info);
}

} // namespace Velmo::Audio::Plugin::Detail
