#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace Velmo::GUI
{

// One command in flight from an invoker to its window's thread.
class CPendingCommand
{
public:
    CPendingCommand(uint32_t tag, Core::ICommand* command, int ownership, uint64_t serial)
        : tag(tag), command(command, ownership), serial(serial)
    {
    }

    // The invoker tag; marks the holder (and its message) as the invoker's own.
    uint32_t tag;
    Core::TOwnership<Core::ICommand> command;
    // Tells this invocation from a later one that reuses the same address.
    uint64_t serial;
};

// A thread invoker that delivers commands as private window messages
// (WM_APP+1) to a window and runs them inside that window's procedure, so
// they run on the window's thread. InvokeAndWait sends, InvokeAsync posts.
// Each message carries the holder's sequence number beside the tag (high 32
// bits of lParam), so a message whose holder has gone never runs a later
// command that happens to get the same address.
//
// InvokeAndWait never deadlocks: while it waits, the calling thread serves
// messages sent to its own windows; a window thread that does not take the
// message within the send time-out makes it fail (the command is then never
// run). It must not be called from an audio thread.
//
// Threads: the IThreadInvoker operations may be called from any thread; the
// receiving operations run on the window's thread. Locks: the execution lock
// is held while commands run, the queue lock guards the window and the
// pending set; the execution lock is always taken first. Not copyable.
class CWin32ThreadInvokerBase : public virtual System::IThreadInvoker
{
public:
    // The invoker message and the tag it carries in lParam.
    static constexpr Win32::UINT kInvokerMessage = Win32::WM_APP + 1;
    static constexpr uint32_t kInvokerTag = 0x56494E56; // "VINV"

    CWin32ThreadInvokerBase() = default;
    CWin32ThreadInvokerBase(const CWin32ThreadInvokerBase&) = delete;
    CWin32ThreadInvokerBase& operator=(const CWin32ThreadInvokerBase&) = delete;
    // Drops every pending command unrun; waits for a command that runs now.
    ~CWin32ThreadInvokerBase() override;

    // How long InvokeAndWait waits for a window thread of another thread to take the command.
    static constexpr Win32::UINT kDefaultSendTimeoutMs = 10000;

    bool InvokeAndWait(Core::ICommand* command, int ownership) override;
    bool InvokeAsync(Core::ICommand* command, int ownership) override;
    bool IsInvokerThread() override;

    // Sets the target window; null unbinds.
    void AttachWindow(Win32::HWND window);
    // The receiving side, from the window procedure on WM_APP+1: runs the
    // holder's command when it is still pending under the message's sequence
    // number. True when the message was the invoker's own.
    bool ExecutePosted(CPendingCommand* holder, Win32::LPARAM tag);
    // Unbinds the window and runs every pending command now, in posting order (on WM_DESTROY).
    void DetachWindow();
    // Destroys every pending holder without running its command.
    void DropPending();

    Win32::HWND GetWindow() const { return window.load(); }
    // The time-out of InvokeAndWait towards another thread's window.
    void SetSendTimeout(Win32::UINT milliseconds) { sendTimeoutMs.store(milliseconds); }
    // The lParam of the message of a holder: the tag, and the sequence number above it.
    static Win32::LPARAM MessageParameter(uint64_t serial);
    // True while a target window is set.
    bool HasWindow() const { return window.load() != nullptr; }

protected:
    // The window procedure of the invoker windows: keeps the invoker given as
    // creation parameter in the window's user data and hands it WM_APP+1.
    static Win32::LRESULT InvokerWindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                            Win32::LPARAM lParam);
    // Registers the invoker window class named after the module with `suffix`
    // (an existing class is kept) and creates a window of it on the calling
    // thread with the invoker as creation parameter; null on failure.
    static Win32::HWND CreateInvokerWindow(const char* suffix, Win32::DWORD style, Win32::HWND parent,
                                           CWin32ThreadInvokerBase* invoker);
    // Destroys a window of the invoker. A window of another thread cannot be
    // destroyed from here: it is cut off from the invoker and asked to close
    // on its own thread.
    static void DestroyInvokerWindow(Win32::HWND hwnd);

private:
    bool Deliver(Core::ICommand* command, int ownership, bool wait);
    // Runs (or drops) every pending holder; both locks held by the caller.
    void FlushPending(bool run);

    std::atomic<Win32::HWND> window{nullptr};
    std::atomic<Win32::UINT> sendTimeoutMs{kDefaultSendTimeoutMs};
    // Pending holders by sequence number, so in posting order.
    std::map<uint64_t, CPendingCommand*> pending;
    System::CCriticalSection queueLock;
    System::CCriticalSection executionLock;
    uint64_t nextSerial = 1;
};

} // namespace Velmo::GUI
