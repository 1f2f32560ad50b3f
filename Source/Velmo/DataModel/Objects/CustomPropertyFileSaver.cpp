/*
 * Writes a custom property's current value to a file with a saver object from the property's
 * metadata, using the same extension lookup as the file loader.
 */
#include "Velmo/DataModel/Objects/CustomPropertyFileSaver.h"

#include "Velmo/DataModel/Objects/CustomPropertyFileLoader.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueSaver.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel
{

bool CCustomPropertyFileSaver::Save(const char* path)
{
    using Objects::IDynamicPropertyValueSaver;
    const Runtime::IClonableNamedObjectsFactory* metadata = property.GetInfo().GetMetadata();
    if (metadata == nullptr)
        return false;
    auto* saver = static_cast<IDynamicPropertyValueSaver*>(
        Detail::CreateFileObject(*metadata, path, "_file_saver", IDynamicPropertyValueSaver::InterfaceId));
    if (saver == nullptr)
        return false;
    const bool saved = saver->Save(property.GetValue(), path);
    // False means the factory did not take the saver back, so it is deleted here. The result was
    // stored before the saver goes.
    if (!metadata->DestroyObject(saver, IDynamicPropertyValueSaver::InterfaceId))
        delete saver;
    return saved;
}

} // namespace Velmo::DataModel
