#pragma once

#include <memory>

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Core/TextHash.h"

namespace Velmo::Runtime
{

// Write face of a dictionary of dynamic objects.
class IDynamicObjectsDictionary : public virtual IConstDynamicObjectsDictionary
{
public:
    // Announces and removes every entry (owned objects are destroyed).
    virtual void Clear() = 0;
    // Files `object` under `id` (ownership 1: the dictionary destroys it with its entry).
    // A null or empty id, or one already present, is refused: false, the stored entry
    // stays, nothing fires, and an owned `object` is destroyed at once.
    virtual bool Add(const char* id, IDynamicObject* object, int ownership) = 0;
    // Announces the entry as removed, then removes it; nothing for a null or absent id.
    virtual void Remove(const char* id) = 0;
};

// The objects dictionary: a hash map from id to an ownership holder of the object, with
// added and removed events. No lock: one thread at a time. Not copyable. Destroying it
// announces every remaining entry as removed.
class CDynamicObjectsDictionary : public virtual IDynamicObjectsDictionary
{
public:
    CDynamicObjectsDictionary();
    CDynamicObjectsDictionary(const CDynamicObjectsDictionary&) = delete;
    CDynamicObjectsDictionary& operator=(const CDynamicObjectsDictionary&) = delete;
    ~CDynamicObjectsDictionary() override;

    // Takes the entry out without destroying its object, which is returned (null for a null
    // or absent id, `ownership` then untouched) and is now the caller's: `ownership`
    // receives the entry's flag, 1 meaning the caller must destroy it. Fires the removed
    // event first.
    virtual IDynamicObject* Detach(const char* id, int& ownership);

    IDynamicObject* Find(const char* id) const override;
    Containers::IIterator<IDynamicObject>* CreateIterator() const override;
    Containers::IConstIterator<IDynamicObject>* CreateConstIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Core::TIArgEventProvider<Entry&>& GetObjectAddedEvent() override;
    Core::TIArgEventProvider<Entry&>& GetObjectRemovedEvent() override;

    void Clear() override;
    bool Add(const char* id, IDynamicObject* object, int ownership) override;
    void Remove(const char* id) override;

private:
    struct SEntry
    {
        std::unique_ptr<char[]> key; // the map's key points into this copy
        std::unique_ptr<Core::TOwnership<IDynamicObject>> holder;
    };
    // The map lives in the source file so that its header stays out of every includer.
    struct CObjects;
    struct CObjectAdapt;
    struct CNameAdapt;

    // Fires the removed event for the entry under `id` and takes it out of the map; null
    // when the entry was gone once the listeners had run.
    std::unique_ptr<Core::TOwnership<IDynamicObject>> Take(const char* id);

    std::unique_ptr<CObjects> m_objects;
    Core::TArgEventProvider<Entry&> m_objectAdded;
    Core::TArgEventProvider<Entry&> m_objectRemoved;
};

} // namespace Velmo::Runtime
