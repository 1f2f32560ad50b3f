#pragma once

#include <string>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::Tests
{

// Counts the notifications of one event while it is alive.
class CNotificationCounter : public Core::ICommand
{
public:
    explicit CNotificationCounter(Core::IEventProvider& event) : m_event(event) { m_event.AddListener(*this); }
    ~CNotificationCounter() override { m_event.RemoveListener(*this); }
    void Execute() override { ++count; }

    int count = 0;

private:
    Core::IEventProvider& m_event;
};

// Metadata that only knows its tag and keeps a count of living instances, so
// tests can see clones being made and destroyed.
class CFakeMetadata : public Runtime::IClonableNamedObjectsFactory
{
public:
    CFakeMetadata(std::string tag, int& alive) : tag(std::move(tag)), m_alive(alive) { ++m_alive; }
    ~CFakeMetadata() override { --m_alive; }

    void* CreateObject(const char*, const char*, System::IThreadInvoker*) const override { return nullptr; }
    bool DestroyObject(void*, const char*) const override { return false; }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    Runtime::IClonableNamedObjectsFactory* Clone() const override { return new CFakeMetadata(tag, m_alive); }

    const std::string tag;

private:
    int& m_alive;
};

inline std::string TagOf(const Runtime::IClonableNamedObjectsFactory* metadata)
{
    auto* fake = dynamic_cast<const CFakeMetadata*>(metadata);
    return fake ? fake->tag : std::string("<none>");
}

} // namespace Velmo::Tests
