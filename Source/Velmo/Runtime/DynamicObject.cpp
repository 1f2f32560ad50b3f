/*
 * Keeps interface holders in a hash map keyed by id text, which AddHolder fills and both
 * GetInterface overloads search. The map stores bare pointers as keys, so the text behind a key
 * has to live as long as its entry.
 */
#include "Velmo/Runtime/DynamicObject.h"

#include <cstring>

#include <boost/unordered_map.hpp>

namespace Velmo::Runtime
{

struct CDynamicObject::CMap : boost::unordered_map<const char*, SEntry, CTextHash, CTextEqual>
{
    using unordered_map::unordered_map;
};

// A count of zero or below becomes 1; a negative one would otherwise turn into a huge size_t.
CDynamicObject::CDynamicObject(int bucketCount)
    : m_interfaces(std::make_unique<CMap>(bucketCount > 0 ? static_cast<std::size_t>(bucketCount) : 1))
{
    m_interfaces->max_load_factor(1.0f);
}

CDynamicObject::~CDynamicObject() = default;

bool CDynamicObject::AddHolder(Core::IVoid* holder, const char* interfaceId, bool lasting)
{
    // Owned before the first check, so an early return destroys the holder.
    std::unique_ptr<Core::IVoid> owned(holder);
    if (interfaceId == nullptr || interfaceId[0] == 0)
        return false;
    // One lookup: an id already present keeps its first entry, and this holder goes.
    std::unique_ptr<char[]> copy;
    const char* key = interfaceId;
    if (!lasting)
    {
        const std::size_t size = std::strlen(interfaceId) + 1;
        copy.reset(new char[size]);
        std::memcpy(copy.get(), interfaceId, size);
        key = copy.get();
    }
    // Moving the copy leaves its characters in place, so key stays valid inside the entry.
    return m_interfaces->try_emplace(key, SEntry{std::move(copy), std::move(owned)}).second;
}

const void* CDynamicObject::GetInterface(const char* interfaceId) const
{
    if (interfaceId == nullptr)
        return nullptr;
    const auto found = m_interfaces->find(interfaceId);
    // The cast selects the const GetVoid, since unique_ptr does not pass constness on.
    return found != m_interfaces->end() ? static_cast<const Core::IVoid&>(*found->second.holder).GetVoid() : nullptr;
}

void* CDynamicObject::GetInterface(const char* interfaceId)
{
    if (interfaceId == nullptr)
        return nullptr;
    const auto found = m_interfaces->find(interfaceId);
    return found != m_interfaces->end() ? found->second.holder->GetVoid() : nullptr;
}

} // namespace Velmo::Runtime
