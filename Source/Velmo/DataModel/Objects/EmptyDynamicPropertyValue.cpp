/*
 * Gives the empty property value its identity: lookup, comparison and creation from a stream all
 * rest on ClassId, as there is no content to look at.
 */
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"

#include <cstring>

#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::DataModel::Objects
{

const void* CEmptyDynamicPropertyValue::GetInterface(const char* interfaceId) const
{
    if (interfaceId != nullptr && std::strcmp(interfaceId, ClassId) == 0)
        return this;
    return nullptr;
}

void* CEmptyDynamicPropertyValue::GetInterface(const char* interfaceId)
{
    if (interfaceId != nullptr && std::strcmp(interfaceId, ClassId) == 0)
        return this;
    return nullptr;
}

IDynamicPropertyValue* CEmptyDynamicPropertyValue::Clone() const
{
    return new CEmptyDynamicPropertyValue();
}

bool CEmptyDynamicPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    // Asks for the class id, so two separate empty instances compare equal.
    return other.GetInterface(ClassId) != nullptr;
}

} // namespace Velmo::DataModel::Objects

// Without this registration a saved empty value could not be created back.
template struct Velmo::Runtime::TStaticFactory<Velmo::DataModel::Objects::CEmptyDynamicPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;
