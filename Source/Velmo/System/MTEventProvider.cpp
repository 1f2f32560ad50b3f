/*
 * Puts listener changes and notification of the base event provider under one recursive lock, so
 * one thread cannot change the listeners while another thread notifies them. A scope guard pairs
 * each entry with one release. Listeners run inside the lock, so other threads wait as long as
 * those listeners take.
 */
#include "Velmo/System/MTEventProvider.h"

#include <mutex>

namespace Velmo::System
{

namespace
{
// Releases the lock also when a listener throws.
class CLockGuard
{
public:
    explicit CLockGuard(CCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    // Takes over a lock the caller already entered.
    CLockGuard(CCriticalSection& lock, std::adopt_lock_t) : m_lock(lock) {}
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;
    ~CLockGuard() { m_lock.Unlock(); }

private:
    CCriticalSection& m_lock;
};
} // namespace

void CMTEventProvider::AddListener(Core::ICommand& command)
{
    CLockGuard guard(m_lock);
    // Naming the base class matters: an unqualified call would come back to this override without
    // end.
    CEventProvider::AddListener(command);
}

void CMTEventProvider::AddListener(Core::ICommand* command)
{
    CLockGuard guard(m_lock);
    CEventProvider::AddListener(command);
}

void CMTEventProvider::RemoveListener(Core::ICommand& command)
{
    CLockGuard guard(m_lock);
    CEventProvider::RemoveListener(command);
}

void CMTEventProvider::RemoveListener(Core::ICommand*& command, bool destroy)
{
    CLockGuard guard(m_lock);
    CEventProvider::RemoveListener(command, destroy);
}

void CMTEventProvider::Notify()
{
    CLockGuard guard(m_lock);
    CEventProvider::Notify();
}

bool CMTEventProvider::TryNotify()
{
    if (!m_lock.TryLock())
        return false;
    // TryLock has already entered once; locking again here would leave the lock held after the
    // return.
    CLockGuard guard(m_lock, std::adopt_lock);
    CEventProvider::Notify();
    return true;
}

} // namespace Velmo::System
