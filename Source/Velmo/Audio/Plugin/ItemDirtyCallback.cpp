#include "Velmo/Audio/Plugin/ItemDirtyCallback.h"

#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::Audio::Plugin::Detail
{

namespace
{
// The read-only param interface, under which metadata flags are read.
constexpr char ConstParamInterfaceId[] = "{99671D9A-E4F3-4fd8-BCCD-6F28E23A6B3F}";
using ConstParam = DataModel::TIConstCaptureObject<double, DataModel::Objects::IConstParamInfo>;
} // namespace

bool IsPersistentWithoutContext(const DataModel::IConstObjectInfo& info)
{
    const Runtime::IClonableNamedObjectsFactory* metadata = info.GetMetadata();
    if (!metadata)
        return true;
    void* object = metadata->CreateObject("persistent", ConstParamInterfaceId, nullptr);
    if (!object)
        return true;
    const bool persistent = static_cast<ConstParam*>(object)->GetValue() != 0;
    metadata->DestroyObject(object, ConstParamInterfaceId);
    return persistent;
}

} // namespace Velmo::Audio::Plugin::Detail
