#pragma once

// Holds a framework lock for the lifetime of a scope.

#include "Velmo/Core/Lock.h"

namespace Velmo::Audio::IO::TCPIO
{

class CLockHold
{
public:
    explicit CLockHold(Core::ILock& lock) : lock(lock) { lock.Lock(); }
    ~CLockHold() { lock.Unlock(); }
    CLockHold(const CLockHold&) = delete;
    CLockHold& operator=(const CLockHold&) = delete;

private:
    Core::ILock& lock;
};

} // namespace Velmo::Audio::IO::TCPIO
