#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::System
{

// An event provider shared between threads: listener changes and
// notifications of one provider are serialised by a recursive lock, and the
// listeners run inside it. A listener may add, remove and notify on the same
// provider, but must not wait for another thread that needs this provider.
// Unlike the single-thread provider, it must not be destroyed by its own
// listeners (its lock is still held). Lock order: a notifier may hold locks of its own, which
// come before this provider's; a listener must not take such a lock (a GUI's model lock, say)
// inline, since another thread may hold it while it notifies: it posts that work to its
// thread instead. Not copyable.
class CMTEventProvider : public Core::CEventProvider
{
public:
    void AddListener(Core::ICommand& command) override;
    void AddListener(Core::ICommand* command) override;
    void RemoveListener(Core::ICommand& command) override;
    void RemoveListener(Core::ICommand*& command, bool destroy) override;
    void Notify() override;
    // Notifies only when the lock is free or already held by this thread; false, with no
    // listener run, when another thread holds it. For threads that must not wait.
    bool TryNotify();

private:
    CCriticalSection m_lock;
};

} // namespace Velmo::System
