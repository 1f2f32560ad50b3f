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

} // namespace Velmo::Core
