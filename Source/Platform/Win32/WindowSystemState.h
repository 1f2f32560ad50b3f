#pragma once

#include "Platform/Win32/Win32.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Shared state of the in-process window system (internal to Platform/Win32).
//
// Locks: one process-wide mutex guards the class and window tables and the
// queue registry; each thread queue has its own mutex. The process mutex may
// be held while a queue mutex is taken, never the other way round. No lock is
// held while a window procedure or timer procedure runs.
namespace Velmo::Win32::Detail
{
struct ThreadQueue;

// A message sent from one thread to a window of another; the sender waits
// until `done`, which is set under the sender queue's mutex.
struct SentMessage
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer
{
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    uint64_t due;
};

// The message queue of one thread. Everything but threadId is guarded by mutex.
struct ThreadQueue
{
    explicit ThreadQueue(DWORD threadId) : threadId(threadId) {}

    const DWORD threadId;
    std::mutex mutex;
    // Woken for new posted or sent messages, replies, quit and clock moves.
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    // Bumped with every change a waiting GetMessageW must look at.
    uint64_t generation = 0;
    bool quitPosted = false;
    int quitCode = 0;
    // Set when the thread ends: nothing is queued any more.
    bool dead = false;
};

struct WindowClass
{
    std::u16string name;
    HINSTANCE instance = nullptr;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    ATOM atom = 0;
    int windowCount = 0;
};

struct Window
{
    HWND handle = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    std::shared_ptr<WindowClass> windowClass;
    WNDPROC procedure = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr; // of a child window
    HWND owner = nullptr;  // of an owned top-level window
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    bool messageOnly = false;
    bool destroying = false;
};

struct State
{
    std::mutex mutex;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    uintptr_t nextHandle = 0x10010;
    ATOM nextAtom = 0xC000;
    UINT_PTR nextThreadTimerId = 0x7FF0;
};

// The process-wide state; never destroyed, so threads ending during process
// exit can still use it.
State& GetState();
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// Sets the calling thread's last error and gives `result`: how a failing call returns.
template <typename Result>
Result Fail(DWORD error, Result result)
{
    SetLastError(error);
    return result;
}

// The window record of a handle, or null; process mutex held by the caller.
Window* FindWindowLocked(HWND hwnd);
// As FindWindowLocked; null also sets ERROR_INVALID_WINDOW_HANDLE.
Window* FindWindowOrFailLocked(HWND hwnd);
// As FindWindowOrFailLocked; a window of another thread than `threadId` gives null with
// ERROR_ACCESS_DENIED set.
Window* FindThreadWindowLocked(HWND hwnd, DWORD threadId);

// Runs `action` on the window record of a handle with the process mutex held; a handle that
// names no window gives `failure` with ERROR_INVALID_WINDOW_HANDLE set.
template <typename Result, typename Action>
Result WithWindow(HWND hwnd, Result failure, Action&& action)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowOrFailLocked(hwnd);
    return window ? action(*window) : failure;
}

// Milliseconds of the clock in use (virtual or real).
uint64_t Now();
// Bumps a queue's generation and wakes its thread; queue mutex held by the caller.
void WakeLocked(ThreadQueue& queue);
// Hands a sent message its result and wakes its sender (takes the sender queue's mutex).
void Reply(SentMessage& message, LRESULT result);
// Calls the window's current procedure (no lock held); 0 for a dead window.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace Velmo::Win32::Detail
