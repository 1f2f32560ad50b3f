/*
 * Multiplexes many periodic commands onto a single provider timer. AddTimer and RemoveTimer edit
 * the records and recompute the common tick, and UpdateTick renews the registration when that tick
 * changes. Each provider tick enters Execute, which adds the tick length to the records and runs
 * the due ones. Execute shares its cursor with RemoveTimer, so a command can edit the list while
 * it is being walked.
 */
#include "Velmo/System/TimerSerializer.h"

#include <climits>
#include <numeric>

namespace Velmo::System
{

namespace
{
constexpr int GridMs = 10;

int RoundToGrid(int periodMs)
{
    // Zero and negative periods end up here too.
    if (periodMs <= GridMs)
        return GridMs;
    // Adding 9 below could overflow near INT_MAX, so such periods become 2147483640, the largest
    // multiple of 10 that fits.
    if (periodMs > INT_MAX - GridMs)
        return INT_MAX - INT_MAX % GridMs;
    // Rounds up: 11 gives (11 + 9) / 10 * 10 = 20, while 20 stays 20.
    return (periodMs + GridMs - 1) / GridMs * GridMs;
}
}

CTimerSerializer::CTimerSerializer(ITimerProvider* timerProvider, bool enabled)
    : timerProvider(timerProvider), enabled(enabled)
{
}

CTimerSerializer::~CTimerSerializer()
{
    // A provider must not keep ticking a destroyed serializer.
    if (enabled && tickMs != -1)
        Unregister();
}

void CTimerSerializer::Execute()
{
    // A copy, because a command may change tickMs during the walk, while the time that has passed
    // is still the old tick.
    const int tick = tickMs;
    if (tick <= 0)
        return;
    walking = true;
    cursor = 0;
    while (cursor < entries.size())
    {
        Entry& entry = entries[cursor];
        ++cursor;
        entry.elapsedMs += tick;
        if (entry.elapsedMs >= entry.periodMs)
        {
            entry.elapsedMs = 0;
            // The entry may be gone or moved once the command returns.
            entry.command->Execute();
        }
    }
    walking = false;
}

void CTimerSerializer::AddTimer(int periodMs, Core::ICommand* command)
{
    if (!command)
        return;
    const int period = RoundToGrid(periodMs);
    // A record appended during a tick is reached in the same tick.
    entries.push_back(Entry{command, 0, period});
    // A tick of 20 joined by a period of 50 becomes 10.
    UpdateTick(tickMs == -1 ? period : std::gcd(tickMs, period));
}

void CTimerSerializer::RemoveTimer(Core::ICommand* command, bool destroy)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].command != command)
            continue;
        entries.erase(entries.begin() + std::ptrdiff_t(i));
        // The tick's next record keeps its turn.
        if (walking && i < cursor)
            --cursor;
        break;
    }
    if (destroy && command)
        delete command;

    if (entries.empty())
    {
        if (tickMs != -1)
        {
            Unregister();
            tickMs = -1;
        }
        return;
    }
    // gcd(0, x) is x, so 0 is a neutral start. The tick can grow here: once 50 leaves 20 and 50,
    // it goes from 10 to 20.
    int tick = 0;
    for (const Entry& entry : entries)
        tick = std::gcd(tick, entry.periodMs);
    UpdateTick(tick);
}

void CTimerSerializer::UpdateTick(int newTick)
{
    if (newTick < GridMs)
        newTick = GridMs;
    if (newTick == tickMs)
        return;
    tickMs = newTick;
    if (enabled)
    {
        // Switching off and on replaces the registration with one at the new period; enableChanged
        // is notified both times.
        Enable(false);
        Enable(true);
    }
}

void CTimerSerializer::Enable(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    if (on && tickMs != -1)
        Register();
    else
        Unregister();
    enableChanged.Notify();
}

void CTimerSerializer::SetTimerProvider(ITimerProvider* provider)
{
    const bool wasEnabled = IsEnabled();
    // Must come before the assignment, so that the old provider is the one that drops the
    // registration.
    Enable(false);
    timerProvider = provider;
    Enable(wasEnabled);
}

void CTimerSerializer::ResetCounters()
{
    for (Entry& entry : entries)
        entry.elapsedMs = 0;
}

void CTimerSerializer::Register()
{
    if (timerProvider)
        timerProvider->AddTimer(tickMs, static_cast<Core::ICommand*>(this));
}

void CTimerSerializer::Unregister()
{
    if (timerProvider)
        timerProvider->RemoveTimer(static_cast<Core::ICommand*>(this), false);
}

} // namespace Velmo::System
