#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/TimerProvider.h"

#include <memory>

namespace Velmo::GUI
{

// The timers of one native window, keyed by command: each command's timer
// uses the command pointer as its Win32 timer id, so WM_TIMER names the
// command directly. Timers recorded while the window does not exist start
// when it is created (StartTimers). Commands are not owned. Used on the
// window's thread only; no lock.
class CGUIWin32TimerTable
{
public:
    CGUIWin32TimerTable();
    ~CGUIWin32TimerTable();
    CGUIWin32TimerTable(const CGUIWin32TimerTable&) = delete;
    CGUIWin32TimerTable& operator=(const CGUIWin32TimerTable&) = delete;

    // Starts (or re-times) the command's timer when the window exists; a
    // command already recorded keeps its first period for later starts.
    void Add(Win32::HWND window, int periodMs, Core::ICommand* command);
    void Remove(Win32::HWND window, Core::ICommand* command, bool destroy);
    // Starts every recorded timer on a newly created window.
    void Start(Win32::HWND window);
    // Runs the command whose timer ticked; false for ids that are not ours.
    bool OnTimer(Win32::UINT_PTR id);

private:
    // The period of each command's timer.
    struct STimers;
    std::unique_ptr<STimers> timers;
};

// The timer provider of a native object (`T` offers GetNativeHandle(); the
// handle is null while the window does not exist). The owner calls
// StartTimers on WM_CREATE and OnTimer on WM_TIMER. Destroying the provider
// forgets the records; it neither kills timers nor destroys commands.
template <class T>
class TGUIWin32TimerProvider : public virtual System::ITimerProvider
{
public:
    explicit TGUIWin32TimerProvider(T* owner) : owner(owner) {}

    void AddTimer(int periodMs, Core::ICommand* command) override
    {
        table.Add(owner->GetNativeHandle(), periodMs, command);
    }
    void RemoveTimer(Core::ICommand* command, bool destroy) override
    {
        table.Remove(owner->GetNativeHandle(), command, destroy);
    }

    void StartTimers() { table.Start(owner->GetNativeHandle()); }
    bool OnTimer(Win32::UINT_PTR id) { return table.OnTimer(id); }

private:
    T* const owner;
    CGUIWin32TimerTable table;
};

} // namespace Velmo::GUI
