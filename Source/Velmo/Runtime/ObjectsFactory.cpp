/*
 * Keeps one map from a joined class and interface id to a factory, and creates objects by passing
 * the request on to the factory found. Lookups, registration and removal build their key through
 * MakeKey, so a pair matches only when both ids are given in the same order. The free functions at
 * the end forward to the single instance.
 */
#include "Velmo/Runtime/ObjectsFactory.h"

#include <boost/unordered_map.hpp>

#include "Velmo/Core/CharString.h"

namespace Velmo::Runtime {

namespace {

// The registry key: classId + "-" + interfaceId; a null id contributes nothing.
Core::CCharString MakeKey(const char* classId, const char* interfaceId)
{
    // Two null ids still give a key, the text "-".
    Core::CCharString key(classId);
    key.Append("-");
    key.Append(interfaceId);
    return key;
}

} // namespace

struct CObjectsFactory::CMap : boost::unordered_map<const char*, SEntry, CTextHash, CTextEqual>
{
};

CObjectsFactory::CObjectsFactory() : m_factories(std::make_unique<CMap>()) {}

CObjectsFactory::~CObjectsFactory() = default;

CObjectsFactory& CObjectsFactory::GetInstance()
{
    // Built during the first call, so static registrations in other source files can run in any
    // order and still find a constructed registry.
    static CObjectsFactory instance;
    return instance;
}

// The pointer returned refers to the entry inside the map: it survives later insertions but
// dangles once that entry is unregistered.
const CObjectsFactory::SEntry* CObjectsFactory::Find(const char* classId, const char* interfaceId) const
{
    const Core::CCharString key = MakeKey(classId, interfaceId);
    const auto found = m_factories->find(key.GetCString());
    return found != m_factories->end() ? &found->second : nullptr;
}

void* CObjectsFactory::CreateObject(const char* classId, const char* interfaceId)
{
    const SEntry* entry = Find(classId, interfaceId);
    // The factory receives both ids again and may still answer null, as TObjectFactory does for a
    // pair it does not make.
    return entry != nullptr ? entry->factory->CreateObject(classId, interfaceId) : nullptr;
}

bool CObjectsFactory::IsRegistered(const char* classId, const char* interfaceId) const
{
    return Find(classId, interfaceId) != nullptr;
}

IObjectFactory* CObjectsFactory::FindFactory(const char* classId, const char* interfaceId) const
{
    const SEntry* entry = Find(classId, interfaceId);
    return entry != nullptr ? entry->factory : nullptr;
}

bool CObjectsFactory::Register(const char* classId, const char* interfaceId, IObjectFactory* factory)
{
    if (factory == nullptr)
        return false;
    Core::CCharString key = MakeKey(classId, interfaceId);
    // Checked before Detach, so that on a duplicate the local key still owns its text and frees
    // it.
    if (m_factories->find(key.GetCString()) != m_factories->end())
        return false;
    // The key's storage moves into the entry; the map's key points at it.
    SEntry entry{std::unique_ptr<char[]>(key.Detach()), factory};
    // Taken before entry is moved from, which empties entry.key; the characters themselves do not
    // move.
    const char* text = entry.key.get();
    m_factories->emplace(text, std::move(entry));
    return true;
}

void CObjectsFactory::Unregister(const char* classId, const char* interfaceId)
{
    const Core::CCharString key = MakeKey(classId, interfaceId);
    // Erasing frees the entry's own key text, while the search text belongs to the local key and
    // stays valid throughout.
    m_factories->erase(key.GetCString());
}

void* CreateObject(const char* classId, const char* interfaceId)
{
    return CObjectsFactory::GetInstance().CreateObject(classId, interfaceId);
}

bool IsRegistered(const char* classId, const char* interfaceId)
{
    return CObjectsFactory::GetInstance().IsRegistered(classId, interfaceId);
}

IObjectFactory* FindFactory(const char* classId, const char* interfaceId)
{
    return CObjectsFactory::GetInstance().FindFactory(classId, interfaceId);
}

bool RegisterFactory(const char* classId, const char* interfaceId, IObjectFactory* factory)
{
    return CObjectsFactory::GetInstance().Register(classId, interfaceId, factory);
}

void UnregisterFactory(const char* classId, const char* interfaceId)
{
    CObjectsFactory::GetInstance().Unregister(classId, interfaceId);
}

} // namespace Velmo::Runtime
