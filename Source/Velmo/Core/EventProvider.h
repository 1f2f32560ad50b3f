#pragma once

#include <atomic>

#include "Velmo/Core/Command.h"

namespace Velmo::Core
{

// A list of listener commands, run synchronously on the notifying thread in
// the order they were added. The provider never owns its listeners.
class IEventProvider
{
public:
    virtual void AddListener(ICommand& command) = 0;
    virtual void AddListener(ICommand* command) = 0;
    virtual void RemoveListener(ICommand& command) = 0;
    // Removes the first entry holding `command`; with `destroy` the command is
    // then deleted and the pointer cleared, whether or not it was listening.
    virtual void RemoveListener(ICommand*& command, bool destroy) = 0;
    virtual ~IEventProvider() = default;
};

class INotify
{
public:
    virtual void Notify() = 0;
    virtual ~INotify() = default;
};

// Single-thread event provider.
//
// Listeners may add and remove listeners (themselves included) and notify the
// same provider again while they run: a running listener is never re-entered,
// a nested notification walks the whole list and ends the outer one, and a
// removed listener that was not reached yet is not called. A listener may also
// destroy the provider; the notification then stops at once.
// Notify() allocates nothing; AddListener() allocates one entry.
// Not copyable.
class CEventProvider : public virtual IEventProvider, public virtual INotify
{
public:
    CEventProvider() = default;
    CEventProvider(const CEventProvider&) = delete;
    CEventProvider& operator=(const CEventProvider&) = delete;
    ~CEventProvider() override;

    void AddListener(ICommand& command) override;
    void AddListener(ICommand* command) override;
    void RemoveListener(ICommand& command) override;
    void RemoveListener(ICommand*& command, bool destroy) override;
    void Notify() override;

    // While disabled, Notify() returns at once; listeners can still change.
    // Not locked by the thread-safe provider, hence atomic.
    void EnableNotifications(bool enable) { m_notificationsEnabled.store(enable, std::memory_order_relaxed); }

private:
    struct Entry
    {
        ICommand* command;
        bool running;
        Entry* previous;
        Entry* next;
    };

    // One per Notify() on the stack, innermost first: it keeps the current
    // entry of the enclosing pass, and learns whether the provider died.
    struct NotifyFrame
    {
        Entry* savedCurrent;
        NotifyFrame* outer;
        bool providerDestroyed;
    };

    void Unlink(Entry* entry);

    Entry* m_first = nullptr;
    Entry* m_last = nullptr;
    Entry* m_cursor = nullptr;  // next entry of the pass in progress; null = end
    Entry* m_current = nullptr; // entry whose listener is executing
    NotifyFrame* m_frames = nullptr;
    std::atomic<bool> m_notificationsEnabled{true};
};

} // namespace Velmo::Core
