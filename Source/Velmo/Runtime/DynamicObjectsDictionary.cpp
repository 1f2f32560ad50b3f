#include "Velmo/Runtime/DynamicObjectsDictionary.h"

#include <cstring>
#include <string>
#include <vector>

#include <boost/unordered_map.hpp>

#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/Containers/StdIterator.h"

namespace Velmo::Runtime
{

struct CDynamicObjectsDictionary::CObjects : boost::unordered_map<const char*, SEntry, CTextHash, CTextEqual>
{
    using unordered_map::unordered_map;
};

struct CDynamicObjectsDictionary::CObjectAdapt
{
    static IDynamicObject* Get(const CObjects::value_type& entry) { return entry.second.holder->object; }
};

CDynamicObjectsDictionary::CDynamicObjectsDictionary() : m_objects(std::make_unique<CObjects>(16))
{
    m_objects->max_load_factor(1.0f);
}

CDynamicObjectsDictionary::~CDynamicObjectsDictionary()
{
    Clear();
    // Whatever listeners added while the last entries were announced goes unannounced.
    m_objects->clear();
}

IDynamicObject* CDynamicObjectsDictionary::Find(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    const auto found = m_objects->find(id);
    return found != m_objects->end() ? found->second.holder->object : nullptr;
}

Containers::IIterator<IDynamicObject>* CDynamicObjectsDictionary::CreateIterator() const
{
    return new Containers::TStdIterator<CObjects, CObjectAdapt, IDynamicObject>(*m_objects);
}

Containers::IConstIterator<IDynamicObject>* CDynamicObjectsDictionary::CreateConstIterator() const
{
    return new Containers::TStdConstIterator<CObjects, CObjectAdapt, IDynamicObject>(*m_objects);
}

Containers::IConstValueIterator<const char*>* CDynamicObjectsDictionary::CreateNamesIterator() const
{
    return new Containers::TStdConstValueIterator<CObjects, Containers::CFirstAdapt, const char*>(*m_objects);
}

Core::TIArgEventProvider<IConstDynamicObjectsDictionary::Entry&>& CDynamicObjectsDictionary::GetObjectAddedEvent()
{
    return m_objectAdded;
}

Core::TIArgEventProvider<IConstDynamicObjectsDictionary::Entry&>& CDynamicObjectsDictionary::GetObjectRemovedEvent()
{
    return m_objectRemoved;
}

bool CDynamicObjectsDictionary::Add(const char* id, IDynamicObject* object, int ownership)
{
    auto holder = std::make_unique<Core::TOwnership<IDynamicObject>>(object, ownership);
    // An empty id could be neither told apart in messages nor named by any caller.
    if (id == nullptr || id[0] == 0)
        return false;
    // One lookup: a present id keeps its entry, and this holder goes with the unused copy.
    const std::size_t size = std::strlen(id) + 1;
    SEntry entry{std::unique_ptr<char[]>(new char[size]), std::move(holder)};
    std::memcpy(entry.key.get(), id, size);
    Entry added{entry.key.get(), object};
    if (!m_objects->try_emplace(added.name, std::move(entry)).second)
        return false;
    m_objectAdded.Notify(added);
    return true;
}

std::unique_ptr<Core::TOwnership<IDynamicObject>> CDynamicObjectsDictionary::Take(const char* id)
{
    auto found = m_objects->find(id);
    if (found == m_objects->end())
        return nullptr;
    const Core::TOwnership<IDynamicObject>* holder = found->second.holder.get();
    Entry removed{found->first, holder->object};
    // Listeners may change the dictionary, even remove this entry (and with it the key
    // text, which may be `id` itself): the entry is looked up again by a copy of its id.
    const std::string key(removed.name);
    m_objectRemoved.Notify(removed);
    found = m_objects->find(key.c_str());
    if (found == m_objects->end() || found->second.holder.get() != holder)
        return nullptr;
    auto taken = std::move(found->second.holder);
    m_objects->erase(found);
    return taken;
}

void CDynamicObjectsDictionary::Remove(const char* id)
{
    if (id != nullptr)
        Take(id); // the holder destroys an owned object as it goes
}

IDynamicObject* CDynamicObjectsDictionary::Detach(const char* id, int& ownership)
{
    if (id == nullptr)
        return nullptr;
    auto holder = Take(id);
    if (!holder)
        return nullptr;
    ownership = holder->ownership;
    holder->ownership = 0;
    return holder->object;
}

void CDynamicObjectsDictionary::Clear()
{
    // Each entry leaves the map as soon as it has been announced, so that no listener can
    // find an object that is already destroyed.
    std::vector<std::string> ids;
    ids.reserve(m_objects->size());
    for (const auto& entry : *m_objects)
        ids.emplace_back(entry.first);
    for (const std::string& id : ids)
        Take(id.c_str());
}

} // namespace Velmo::Runtime
