#pragma once

#include <cstdint>

#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

// An objects dictionary that reports refused ids to a message log.
class IConstAppObjectsDictionary : public virtual Runtime::IConstDynamicObjectsDictionary
{
public:
    // Sets the log (not owned, may be null); returns the previous one.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    virtual Core::IMessageLog* GetMessageLog() const = 0;
};

class IAppObjectsDictionary : public virtual IConstAppObjectsDictionary, public virtual Runtime::IDynamicObjectsDictionary
{
};

// The dictionary of all objects of a skin; its log is the skin's load report. Every
// operation forwards to a CDynamicObjectsDictionary; a refused Add logs the error
// "'<id>' : this object identifier already exists, use another identifier.".
// With a parent dictionary, Find falls back to the parent for ids this dictionary does not
// hold (its own entries win); everything else (adding, removing, iterating, the events)
// concerns its own entries only. No lock; not copyable.
class CAppObjectsDictionary : public virtual IAppObjectsDictionary
{
public:
    // `log` is not owned and may be null. `parent` (not owned, may be null) must outlive
    // this dictionary; it is fixed for the dictionary's life, so parents never form a loop.
    explicit CAppObjectsDictionary(Core::IMessageLog* log,
                                   const Runtime::IConstDynamicObjectsDictionary* parent = nullptr);
    CAppObjectsDictionary(const CAppObjectsDictionary&) = delete;
    CAppObjectsDictionary& operator=(const CAppObjectsDictionary&) = delete;
    ~CAppObjectsDictionary() override;

    // See CDynamicObjectsDictionary::Detach.
    virtual Runtime::IDynamicObject* Detach(const char* id, int& ownership);

    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;
    Core::IMessageLog* GetMessageLog() const override;
    const Runtime::IConstDynamicObjectsDictionary* GetParent() const { return m_parent; }
    // Find without the parent: the object this dictionary itself holds under `id`, or null.
    Runtime::IDynamicObject* FindOwn(const char* id) const { return m_dictionary.Find(id); }

    Runtime::IDynamicObject* Find(const char* id) const override;
    Containers::IIterator<Runtime::IDynamicObject>* CreateIterator() const override;
    Containers::IConstIterator<Runtime::IDynamicObject>* CreateConstIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Core::TIArgEventProvider<Entry&>& GetObjectAddedEvent() override;
    Core::TIArgEventProvider<Entry&>& GetObjectRemovedEvent() override;

    void Clear() override;
    // With a memory budget, each entry charges it `bytesPerObject`: an entry the budget
    // refuses is not added (an owned object is destroyed) and the refusal is logged once.
    bool Add(const char* id, Runtime::IDynamicObject* object, int ownership) override;
    void Remove(const char* id) override;
    // The budget (not owned, may be null) entries are charged to; the dictionary keeps no
    // account of its own, so the owner resets the budget when it empties the dictionary.
    void SetMemoryBudget(CSkinMemoryBudget* budget, int64_t bytesPerObject);

private:
    Runtime::CDynamicObjectsDictionary m_dictionary;
    Core::IMessageLog* m_messageLog; // not owned
    const Runtime::IConstDynamicObjectsDictionary* m_parent; // not owned, may be null
    CSkinMemoryBudget* m_budget = nullptr;                   // not owned, may be null
    int64_t m_bytesPerObject = 0;
};

} // namespace Velmo::AppEngine
