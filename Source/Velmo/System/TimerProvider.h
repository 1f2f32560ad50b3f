#pragma once

#include "Velmo/Core/Command.h"

namespace Velmo::System
{

// Periodic commands. Timers are keyed by the command pointer: a command has at
// most one timer in a provider, and adding it again changes its period.
// Providers do not own registered commands; RemoveTimer with `destroy` true
// destroys the command (also when it had no timer).
class ITimerProvider
{
public:
    virtual void AddTimer(int periodMs, Core::ICommand* command) = 0;
    virtual void RemoveTimer(Core::ICommand* command, bool destroy) = 0;
    virtual ~ITimerProvider() = default;
};

// The same with fractional periods.
class IPreciseTimerProvider
{
public:
    virtual void AddTimer(double periodMs, Core::ICommand* command) = 0;
    virtual void RemoveTimer(Core::ICommand* command, bool destroy) = 0;
    virtual ~IPreciseTimerProvider() = default;
};

} // namespace Velmo::System
