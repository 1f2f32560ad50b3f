#pragma once

#include "Velmo/Core/Lock.h"

#include <mutex>

namespace Velmo::System
{

// Recursive lock: the thread that holds it may lock it again and must unlock
// it as many times. Any thread may take it. It must not be held by another
// thread when it is destroyed. Not copyable.
class CCriticalSection : public virtual Core::ILock
{
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    ~CCriticalSection() override = default;

    // Enters only when that is possible at once; tells whether it did.
    virtual bool TryLock() { return m_mutex.try_lock(); }

    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

} // namespace Velmo::System
