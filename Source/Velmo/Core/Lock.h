#pragma once

namespace Velmo::Core
{

// A lock that a holder takes around a critical region. Implementations say
// whether they are recursive; the framework's own (CCriticalSection) is.
class ILock
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual ~ILock() = default;
};

// Holds a lock for the scope it lives in. Not copyable.
class CLockScope
{
public:
    explicit CLockScope(ILock& lock) : lock(lock) { lock.Lock(); }
    ~CLockScope() { lock.Unlock(); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    ILock& lock;
};

// The same for a lock that may be absent (null: nothing is taken).
class COptionalLockScope
{
public:
    explicit COptionalLockScope(ILock* lock) : lock(lock)
    {
        if (lock)
            lock->Lock();
    }
    ~COptionalLockScope()
    {
        if (lock)
            lock->Unlock();
    }
    COptionalLockScope(const COptionalLockScope&) = delete;
    COptionalLockScope& operator=(const COptionalLockScope&) = delete;

private:
    ILock* lock;
};

} // namespace Velmo::Core
