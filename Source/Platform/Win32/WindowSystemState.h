#pragma once

#include "Platform/Win32/Win32.h"

#include <cairo.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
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

// A posted message; `input` when the display's keyboard sent it (GetKeyState answers as the
// thread's taken input messages left the keys, not as messages a program posts).
// `toFocus`: a key message of the keyboard, queued without a window; the window it goes to
// (the focus window, else the active one) is chosen when the thread takes it, after the input
// queued before it (a click that moves the focus) has been handled.
// `pointer`: a mouse message of the display (its screen point in msg.pt), queued for the window
// that had the mouse then: the capture window, else `underPointer`, the window under the point.
// The capture as it stands when the thread takes the message decides again, so a press made
// after a drag ended goes where it was made even when the thread had yet to take the drag's
// release (which ends the capture).
struct QueuedMessage
{
    MSG msg;
    bool input = false;
    bool toFocus = false;
    bool pointer = false;
    HWND underPointer = nullptr;
};

// The message queue of one thread. Everything but threadId is guarded by mutex.
struct ThreadQueue
{
    explicit ThreadQueue(DWORD threadId) : threadId(threadId) {}

    const DWORD threadId;
    std::mutex mutex;
    // Woken for new posted or sent messages, replies, quit and clock moves.
    std::condition_variable wake;
    std::deque<QueuedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    // Bumped with every change a waiting WaitMessage must look at.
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
    // What DefWindowProcW erases the client area with: a brush, or a system colour index + 1.
    HBRUSH background = nullptr;
    ATOM atom = 0;
    int windowCount = 0;
};

struct Window
{
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window()
    {
        if (backing)
            cairo_surface_destroy(backing);
    }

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
    HWND lastActivePopup = nullptr; // the owned window active most recently
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    HMENU menu = nullptr;
    bool messageOnly = false;
    bool destroying = false;
    // Window rectangle: in the parent's client coordinates for a child window,
    // in screen coordinates otherwise.
    RECT rect{0, 0, 0, 0};
    // Child windows in z-order, the top first.
    std::vector<HWND> children;
    std::u16string text;
    // Properties by name; atoms are kept as "#<number>".
    std::map<std::string, HANDLE> properties;
    // Update region, as rectangles in client coordinates (may overlap).
    std::vector<RECT> update;
    bool eraseOnPaint = false;
    DPI_AWARENESS_CONTEXT dpiContext = nullptr;
    // Backing store of a top-level window (ARGB32, client size), made on first use.
    cairo_surface_t* backing = nullptr;
    BYTE layeredAlpha = 255;
};

// Mouse tracking requested with TrackMouseEvent (one request at a time, as
// the mouse is in one window at a time).
struct MouseTracking
{
    HWND hwnd = nullptr;
    DWORD flags = 0;
    DWORD hoverTime = 0;
    uint64_t hoverDue = 0;
};

// The input state shared by every thread: one keyboard, one mouse.
struct InputState
{
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    POINT cursorPos{0, 0};
    BYTE keys[256] = {};
    MouseTracking tracking;
    // Last button press, for double clicks.
    HWND lastClickWindow = nullptr;
    UINT lastClickMessage = 0;
    uint64_t lastClickTime = 0;
    uint32_t lastClickDisplayTime = 0; // when the display said it happened (0: unknown)
    POINT lastClickPos{0, 0};
    // Key messages dropped because no window had the focus or was active to take them.
    int droppedKeys = 0;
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
    // Top-level windows (neither child nor message-only) in z-order, the top first.
    std::vector<HWND> topLevels;
    std::vector<std::string> atoms; // atom 0xC000 + i
    InputState input;
    std::atomic<UINT> systemDpi{96};
    SIZE screen{1920, 1080};
    std::atomic<bool> shcoreLoaded{true};
    std::atomic<DPI_AWARENESS_CONTEXT> processDpiContext{nullptr};
};

// The z-order list that holds a window: its parent's children or the top-level
// list (null for message-only windows). Process mutex held by the caller.
std::vector<HWND>* SiblingListLocked(Window& window);
// Frame thickness of a window's style at a DPI: left, top, right, bottom.
RECT FrameFor(DWORD style, DWORD exStyle, bool menu, UINT dpi);
// Client rectangle in the window's own client coordinates; process mutex held.
RECT ClientRectLocked(const Window& window);
// Offset of a window's client origin in screen coordinates; process mutex held.
POINT ClientOriginLocked(const Window& window);
// The DPI a window reports; process mutex held.
UINT WindowDpiLocked(const Window& window);
// True when the window and every ancestor have WS_VISIBLE; process mutex held.
bool IsVisibleLocked(const Window& window);
// Adds a rectangle (client coordinates, clipped to the client area) to the update
// region of the window and, unless excluded, of its children; process mutex held.
void InvalidateLocked(Window& window, const RECT* rect, bool erase, bool children);
// Removes a rectangle (null: all) from the update region; process mutex held.
void ValidateLocked(Window& window, const RECT* rect, bool children);
// A window of the thread that needs painting (visible, non-empty update region),
// parents before children; null when none. Process mutex held.
HWND FindPaintWindowLocked(DWORD threadId);
// Drops a window from the input state (focus, capture, tracking); process mutex held.
void ForgetInputWindowLocked(HWND hwnd);
// Posts a message to a window's queue (process mutex held, queue mutex not); false on failure.
// `input`: a key the display sent (see QueuedMessage).
bool PostToWindowLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam, bool input = false);
// Posts a mouse message of the display (see QueuedMessage::pointer) to `window`, the window
// that has the mouse now, with lParam in its client coordinates; `underPointer` is the window
// under `screen`. Process mutex held, queue mutex not.
bool PostPointerLocked(Window& window, UINT message, WPARAM wParam, POINT screen, HWND underPointer);
// Queues a key message of the keyboard (see QueuedMessage::toFocus) for the thread of the focus
// window, else of the active one; counted as dropped when there is none. Process mutex held,
// queue mutex not.
void PostKeyLocked(UINT message, WPARAM wParam, LPARAM lParam, bool input);
// The calling thread's DPI awareness context (the process default until set).
DPI_AWARENESS_CONTEXT CurrentDpiContext();
// The rectangles of a region handle (empty for a handle that is no region).
std::vector<RECT> RegionRectangles(void* region);
// Default processing of WM_NCHITTEST, WM_PAINT and WM_PRINT.
LRESULT DefaultHitTest(HWND hwnd, LPARAM lParam);
void DefaultPaint(HWND hwnd);
LRESULT DefaultPrint(HWND hwnd, WPARAM wParam, LPARAM lParam);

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

// Sets the modifier keys (Shift, Control, Alt) in `keys` as the key messages the calling
// thread has taken left them, not as the keyboard is now: GetKeyState, GetKeyboardState and
// TranslateMessage answer with them (a presenter's thread may have seen Shift go up while the
// thread still works on a key pressed with it). Process mutex held by the caller.
void ApplyMessageModifiers(BYTE* keys);
// Milliseconds of the clock in use (virtual or real).
uint64_t Now();
// Bumps a queue's generation and wakes its thread; queue mutex held by the caller.
void WakeLocked(ThreadQueue& queue);
// Hands a sent message its result and wakes its sender (takes the sender queue's mutex).
void Reply(SentMessage& message, LRESULT result);
// Calls the window's current procedure (no lock held); 0 for a dead window.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace Velmo::Win32::Detail
