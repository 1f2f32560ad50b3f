#pragma once

#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/Core/ArgEventProvider.h"

namespace Velmo::Runtime
{

class IDynamicObject;

// Read face of a dictionary of dynamic objects keyed by text ids (compared byte for byte,
// so case-sensitive). Used by one thread at a time; its events run synchronously on the
// thread that changes the dictionary.
class IConstDynamicObjectsDictionary
{
public:
    // Argument of the added and removed events; valid only while the event runs.
    struct Entry
    {
        const char* name; // the dictionary's own copy of the id
        IDynamicObject* object;
    };

    // The object stored under `id`, or null (also for a null id).
    virtual IDynamicObject* Find(const char* id) const = 0;
    // New iterators owned by the caller. While the dictionary does not change, the three
    // visit the entries in the same order; adding or removing entries invalidates them.
    virtual Containers::IIterator<IDynamicObject>* CreateIterator() const = 0;
    virtual Containers::IConstIterator<IDynamicObject>* CreateConstIterator() const = 0;
    virtual Containers::IConstValueIterator<const char*>* CreateNamesIterator() const = 0;
    // Fired after an object was added.
    virtual Core::TIArgEventProvider<Entry&>& GetObjectAddedEvent() = 0;
    // Fired before an object leaves the dictionary, while it is still alive and findable.
    virtual Core::TIArgEventProvider<Entry&>& GetObjectRemovedEvent() = 0;
    virtual ~IConstDynamicObjectsDictionary() = default;
};

} // namespace Velmo::Runtime
