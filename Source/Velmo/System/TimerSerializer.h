#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/System/TimerProvider.h"

#include <cstddef>
#include <vector>

namespace Velmo::System
{

// Drives many periodic commands from one timer of a provider, on a grid of
// 10 ms: periods are rounded up to a multiple of 10 ms and the serializer
// ticks at the greatest common divisor of them. It is registered with its
// provider exactly when it is enabled and holds records; disabling keeps the
// records and their counters.
//
// Thread rules: no lock. Everything is called on the provider's thread (the
// one that runs the ticks) or while the serializer is not registered.
// Commands are not owned. Not copyable.
class CTimerSerializer : public virtual Core::ICommand,
                         public virtual ITimerProvider,
                         public virtual Core::IEnable
{
public:
    CTimerSerializer(ITimerProvider* timerProvider, bool enabled);
    CTimerSerializer(const CTimerSerializer&) = delete;
    CTimerSerializer& operator=(const CTimerSerializer&) = delete;
    ~CTimerSerializer() override;

    // One tick: advances every record and runs those whose period elapsed.
    // A command may add or remove records (itself included) while it runs.
    void Execute() override;

    // Adds a record (a command added twice gets two records).
    void AddTimer(int periodMs, Core::ICommand* command) override;
    // Removes the first record of the command; `destroy` destroys the command
    // whether or not it had a record.
    void RemoveTimer(Core::ICommand* command, bool destroy) override;

    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChanged; }
    void Enable(bool on) override;

    // Moves the registration to another provider, keeping the enable state.
    void SetTimerProvider(ITimerProvider* provider);
    void ResetCounters();

    // Period of the provider timer, -1 without records.
    int GetTickMs() const { return tickMs; }

private:
    struct Entry
    {
        Core::ICommand* command;
        int elapsedMs;
        int periodMs;
    };

    void UpdateTick(int newTick);
    void Register();
    void Unregister();

    // Contiguous, so that a tick over many records walks memory in order. While a tick
    // runs, `cursor` is the index of the next record it visits.
    std::vector<Entry> entries;
    std::size_t cursor = 0;
    bool walking = false;
    int tickMs = -1;
    ITimerProvider* timerProvider;
    bool enabled;
    Core::CEventProvider enableChanged;
};

} // namespace Velmo::System
