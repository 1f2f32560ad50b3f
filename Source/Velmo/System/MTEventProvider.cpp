#include "Velmo/System/MTEventProvider.h"

namespace Velmo::System
{

namespace
{
// Releases the lock also when a listener throws.
class CLockGuard
{
public:
    explicit CLockGuard(CCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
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

} // namespace Velmo::System
