#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/System/TimerProvider.h"

#include <cstdint>
#include <vector>

namespace Velmo::Tests
{

// A timer provider on a virtual clock for deterministic tests: timers fire
// only when the test advances the clock, on the advancing thread. As with the
// real providers, a command has at most one timer, adding it again changes its
// period and restarts it, and a period of 0 or less is taken as 1 ms.
// Single-threaded. Not copyable.
class CManualTimerProvider : public virtual System::ITimerProvider
{
public:
    CManualTimerProvider() = default;
    CManualTimerProvider(const CManualTimerProvider&) = delete;
    CManualTimerProvider& operator=(const CManualTimerProvider&) = delete;

    void AddTimer(int periodMs, Core::ICommand* command) override;
    void RemoveTimer(Core::ICommand* command, bool destroy) override;

    // Moves the clock forward, firing every timer each time its period
    // elapses, in time order (timers due at the same time in the order they
    // were added). Commands may add and remove timers while they run.
    void Advance(int64_t ms);
    // Runs the command's timer once now; false when it has none.
    bool Fire(Core::ICommand* command);

    int64_t Now() const { return now; }
    int GetTimerCount() const { return static_cast<int>(timers.size()); }
    bool HasTimer(Core::ICommand* command) const { return Find(command) != nullptr; }
    // The command's period, -1 without a timer.
    int GetPeriod(Core::ICommand* command) const;
    // How many AddTimer and RemoveTimer calls were made.
    int GetAddCount() const { return addCount; }
    int GetRemoveCount() const { return removeCount; }

private:
    struct Timer
    {
        Core::ICommand* command;
        int periodMs;
        int64_t dueMs;
        uint64_t order;
    };

    const Timer* Find(Core::ICommand* command) const;

    std::vector<Timer> timers;
    int64_t now = 0;
    uint64_t nextOrder = 0;
    int addCount = 0;
    int removeCount = 0;
};

} // namespace Velmo::Tests
