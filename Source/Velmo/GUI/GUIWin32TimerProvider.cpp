/*
 * Keeps a period per command and mirrors the records as Win32 timers whenever a window handle is
 * given. Start replays the records on a new window, and OnTimer turns a timer id back into its
 * command.
 */
#include "Velmo/GUI/GUIWin32TimerProvider.h"

#include <boost/unordered_map.hpp>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
UINT_PTR TimerId(Core::ICommand* command)
{
    return reinterpret_cast<UINT_PTR>(command);
}
} // namespace

struct CGUIWin32TimerTable::STimers : boost::unordered_map<Core::ICommand*, int>
{
    using unordered_map::unordered_map;
};

CGUIWin32TimerTable::CGUIWin32TimerTable() : timers(std::make_unique<STimers>(16))
{
    timers->max_load_factor(1.0f);
}

CGUIWin32TimerTable::~CGUIWin32TimerTable() = default;

void CGUIWin32TimerTable::Add(HWND window, int periodMs, Core::ICommand* command)
{
    // With a null window SetTimer would create a thread timer under an id of its own, so the
    // period is just recorded until Start.
    if (window)
        SetTimer(window, TimerId(command), static_cast<UINT>(periodMs), nullptr);
    timers->emplace(command, periodMs);
}

void CGUIWin32TimerTable::Remove(HWND window, Core::ICommand* command, bool destroy)
{
    if (window)
        KillTimer(window, TimerId(command));
    timers->erase(command);
    if (destroy && command)
        delete command;
}

void CGUIWin32TimerTable::Start(HWND window)
{
    for (const auto& [command, period] : *timers)
        SetTimer(window, TimerId(command), static_cast<UINT>(period), nullptr);
}

bool CGUIWin32TimerTable::OnTimer(UINT_PTR id)
{
    if (id == 0)
        return false;
    // The id is looked up before it is used as a pointer: a tick still queued after Remove finds
    // no record and is refused.
    auto found = timers->find(reinterpret_cast<Core::ICommand*>(id));
    if (found == timers->end())
        return false;
    // The command may remove its own timer while it runs.
    found->first->Execute();
    return true;
}

} // namespace Velmo::GUI
