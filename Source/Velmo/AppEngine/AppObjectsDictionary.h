#pragma once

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
// "'<id>' : this object identifier already exists, use another identifier.". No lock;
// not copyable.
class CAppObjectsDictionary : public virtual IAppObjectsDictionary
{
public:
    // `log` is not owned and may be null.
    explicit CAppObjectsDictionary(Core::IMessageLog* log);
    CAppObjectsDictionary(const CAppObjectsDictionary&) = delete;
    CAppObjectsDictionary& operator=(const CAppObjectsDictionary&) = delete;
    ~CAppObjectsDictionary() override;

    // See CDynamicObjectsDictionary::Detach.
    virtual Runtime::IDynamicObject* Detach(const char* id, int& ownership);

    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;
    Core::IMessageLog* GetMessageLog() const override;

    Runtime::IDynamicObject* Find(const char* id) const override;
    Containers::IIterator<Runtime::IDynamicObject>* CreateIterator() const override;
    Containers::IConstIterator<Runtime::IDynamicObject>* CreateConstIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Core::TIArgEventProvider<Entry&>& GetObjectAddedEvent() override;
    Core::TIArgEventProvider<Entry&>& GetObjectRemovedEvent() override;

    void Clear() override;
    bool Add(const char* id, Runtime::IDynamicObject* object, int ownership) override;
    void Remove(const char* id) override;

private:
    Runtime::CDynamicObjectsDictionary m_dictionary;
    Core::IMessageLog* m_messageLog; // not owned
};

} // namespace Velmo::AppEngine
