#pragma once

#include "Velmo/System/CriticalSection.h"

namespace Velmo::System
{

// A flag with its own recursive lock. Holders take the lock around every read
// and write of `value`; the class itself never locks on their behalf.
class CLockableBool : public CCriticalSection
{
public:
    explicit CLockableBool(bool initialValue = false) : value(initialValue) {}

    bool value;
};

} // namespace Velmo::System
