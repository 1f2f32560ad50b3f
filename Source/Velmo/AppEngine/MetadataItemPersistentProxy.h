#pragma once

#include <string>

#include <boost/unordered_map.hpp>

#include "Velmo/Core/CharString.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"

namespace Velmo::AppEngine
{

// Stands for one named item of an object's metadata while a model state is captured from
// it or applied to it. Each interface is asked of the metadata once (a refusal is
// remembered too) and every object obtained is handed back exactly once, when the proxy
// dies. The metadata must outlive the proxy. One thread at a time; not copyable.
class CMetadataItemPersistentProxy : public virtual Runtime::IDynamicObject
{
public:
    CMetadataItemPersistentProxy(const char* itemName, const Runtime::INamedObjectsFactory& metadata);
    CMetadataItemPersistentProxy(const CMetadataItemPersistentProxy&) = delete;
    CMetadataItemPersistentProxy& operator=(const CMetadataItemPersistentProxy&) = delete;
    ~CMetadataItemPersistentProxy() override;

    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

private:
    // Interface id -> the object obtained through it (null when refused).
    using CCache = boost::unordered_map<std::string, void*>;

    void* Query(const char* interfaceId) const;

    Core::CCharString m_itemName;
    const Runtime::INamedObjectsFactory& m_metadata;
    mutable CCache m_cache;
};

} // namespace Velmo::AppEngine
