#pragma once

#include <atomic>

#include "Velmo/System/CriticalSection.h"

namespace Velmo::System
{

// A flag with its own recursive lock. Holders take the lock around every change of `value`
// that must stay consistent with the guarded state; a watcher may read `value` without the
// lock (it is atomic) to decide whether trying the lock is worth it.
class CLockableBool : public CCriticalSection
{
public:
    explicit CLockableBool(bool initialValue = false) : value(initialValue) {}

    std::atomic<bool> value;
};

} // namespace Velmo::System
