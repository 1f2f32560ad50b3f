#pragma once

#include <memory>

#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Core/TextHash.h"

namespace Velmo::Runtime {

// The process-wide registry that maps (class id, interface id) pairs to factories, under
// the key classId + "-" + interfaceId. Filled while the module loads (static
// registrations), only read afterwards; it holds no lock, so lookups may run on any thread
// once loading is over. It never owns the factories.
class CObjectsFactory : public virtual IObjectFactory
{
public:
    CObjectsFactory();
    ~CObjectsFactory() override;
    CObjectsFactory(const CObjectsFactory&) = delete;
    CObjectsFactory& operator=(const CObjectsFactory&) = delete;

    // The single registry, built on first use.
    static CObjectsFactory& GetInstance();

    void* CreateObject(const char* classId, const char* interfaceId) override;
    bool IsRegistered(const char* classId, const char* interfaceId) const;
    IObjectFactory* FindFactory(const char* classId, const char* interfaceId) const;
    // Adds the pair; false, keeping the first factory, when the pair is already registered.
    // The factory passed in is then neither stored nor destroyed.
    bool Register(const char* classId, const char* interfaceId, IObjectFactory* factory);
    // Removes the pair when present; the factory itself is not touched.
    void Unregister(const char* classId, const char* interfaceId);

private:
    struct SEntry
    {
        std::unique_ptr<char[]> key; // the map's key points into this copy
        IObjectFactory* factory;
    };

    // The map lives in the source file so that its header stays out of every includer.
    struct CMap;

    const SEntry* Find(const char* classId, const char* interfaceId) const;

    std::unique_ptr<CMap> m_factories;
};

// The registry singleton's operations.
void* CreateObject(const char* classId, const char* interfaceId);
bool IsRegistered(const char* classId, const char* interfaceId);
IObjectFactory* FindFactory(const char* classId, const char* interfaceId);
bool RegisterFactory(const char* classId, const char* interfaceId, IObjectFactory* factory);
void UnregisterFactory(const char* classId, const char* interfaceId);

} // namespace Velmo::Runtime
