/*
 * Creates the item's interface objects on demand through the metadata factory, with both
 * GetInterface overloads sharing the const Query and its mutable cache.
 */
#include "Velmo/AppEngine/MetadataItemPersistentProxy.h"

namespace Velmo::AppEngine
{

CMetadataItemPersistentProxy::CMetadataItemPersistentProxy(const char* itemName,
                                                           const Runtime::INamedObjectsFactory& metadata)
    : m_itemName(itemName), m_metadata(metadata), m_cache(16)
{
    m_cache.max_load_factor(1.0f);
}

CMetadataItemPersistentProxy::~CMetadataItemPersistentProxy()
{
    // Each object goes back under the id it was created with; null entries are remembered refusals
    // and have nothing to destroy.
    for (const auto& [id, object] : m_cache)
        if (object != nullptr)
            m_metadata.DestroyObject(object, id.c_str());
}

const void* CMetadataItemPersistentProxy::GetInterface(const char* interfaceId) const
{
    return Query(interfaceId);
}

void* CMetadataItemPersistentProxy::GetInterface(const char* interfaceId)
{
    return Query(interfaceId);
}

void* CMetadataItemPersistentProxy::Query(const char* interfaceId) const
{
    if (interfaceId == nullptr)
        return nullptr;
    std::string id(interfaceId);
    const auto found = m_cache.find(id);
    if (found != m_cache.end())
        return found->second;
    void* const object = m_metadata.CreateObject(m_itemName.GetCString(), interfaceId, nullptr);
    // A null result is stored as well, so the next request for that id ends at the lookup instead
    // of asking the factory again.
    m_cache.emplace(std::move(id), object);
    return object;
}

} // namespace Velmo::AppEngine
