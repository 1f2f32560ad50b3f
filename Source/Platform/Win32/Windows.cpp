// Window classes, windows, window data and thread lifetime of the in-process
// window system.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <atomic>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local DWORD t_lastError = 0;

// Destroys the thread's windows and closes its queue when the thread ends,
// as the system does for a Windows thread; senders still waiting get 0.
void EndThread(const std::shared_ptr<ThreadQueue>& queue);

struct QueueHolder
{
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue)
            EndThread(queue);
    }
};
thread_local QueueHolder t_queue;

bool IsAtom(LPCWSTR name)
{
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

char16_t FoldCase(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Class names compare without regard to ASCII case, as on Windows.
bool SameName(const std::u16string& a, LPCWSTR b)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return b[i] == 0;
}

std::shared_ptr<WindowClass> FindClassLocked(State& state, LPCWSTR name, HINSTANCE instance)
{
    for (auto& windowClass : state.classes)
    {
        const bool nameMatches = IsAtom(name) ? windowClass->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                              : SameName(windowClass->name, name);
        if (nameMatches && windowClass->instance == instance)
            return windowClass;
    }
    return nullptr;
}

// The thread's windows: children and owned windows go with their parents.
std::vector<HWND> ThreadWindows(DWORD threadId)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<HWND> result;
    for (auto& [key, window] : state.windows)
        if (window->threadId == threadId && !window->parent && !window->owner)
            result.push_back(window->handle);
    for (auto& [key, window] : state.windows)
        if (window->threadId == threadId && (window->parent || window->owner))
            result.push_back(window->handle);
    return result;
}

void EndThread(const std::shared_ptr<ThreadQueue>& queue)
{
    for (HWND hwnd : ThreadWindows(queue->threadId))
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);

    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.queues.erase(queue->threadId);
        std::lock_guard<std::mutex> queueLock(queue->mutex);
        queue->dead = true;
        queue->posted.clear();
        queue->timers.clear();
        unanswered.swap(queue->sent);
    }
    for (auto& message : unanswered)
    {
        std::lock_guard<std::mutex> lock(message->sender->mutex);
        message->result = 0;
        message->done = true;
        WakeLocked(*message->sender);
    }
}

// Removes a window that is going away from every table; drops its posted
// messages and timers.
void RemoveWindow(HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (found == state.windows.end())
        return;
    Window& window = *found->second;
    {
        std::lock_guard<std::mutex> queueLock(window.queue->mutex);
        auto& posted = window.queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
        auto& timers = window.queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                     timers.end());
    }
    --window.windowClass->windowCount;
    // Windows of other threads that hung on this one are let go.
    for (auto& [key, other] : state.windows)
    {
        if (other->parent == hwnd)
            other->parent = nullptr;
        if (other->owner == hwnd)
            other->owner = nullptr;
    }
    state.windows.erase(found);
}
} // namespace

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (Window* window = FindWindowLocked(hwnd))
            procedure = window->procedure;
    }
    return procedure ? procedure(hwnd, message, wParam, lParam) : 0;
}

State& GetState()
{
    static State* state = new State;
    return *state;
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (!t_queue.queue)
    {
        auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.queues[queue->threadId] = queue;
        t_queue.queue = queue;
    }
    return t_queue.queue;
}

Window* FindWindowLocked(HWND hwnd)
{
    auto& windows = GetState().windows;
    auto found = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return found == windows.end() ? nullptr : found->second.get();
}

void WakeLocked(ThreadQueue& queue)
{
    ++queue.generation;
    queue.wake.notify_all();
}
} // namespace Detail

using namespace Detail;

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) || windowClass->lpszClassName[0] == 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (FindClassLocked(state, windowClass->lpszClassName, windowClass->hInstance))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (state.nextAtom == 0)
    {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return 0;
    }
    auto entry = std::make_shared<WindowClass>();
    entry->name = windowClass->lpszClassName;
    entry->instance = windowClass->hInstance;
    entry->style = windowClass->style;
    entry->procedure = windowClass->lpfnWndProc;
    entry->atom = state.nextAtom++;
    state.classes.push_back(entry);
    return entry->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    if (!className)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto windowClass = FindClassLocked(state, className, instance);
    if (!windowClass)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (windowClass->windowCount > 0)
    {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    state.classes.erase(std::find(state.classes.begin(), state.classes.end(), windowClass));
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (!className)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    HWND hwnd = nullptr;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto windowClass = FindClassLocked(state, className, instance);
        if (!windowClass)
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        const bool messageOnly = parent == HWND_MESSAGE;
        if (parent && !messageOnly && !FindWindowLocked(parent))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        auto window = std::make_unique<Window>();
        hwnd = reinterpret_cast<HWND>(state.nextHandle);
        state.nextHandle += 2;
        window->handle = hwnd;
        window->threadId = queue->threadId;
        window->queue = queue;
        window->windowClass = windowClass;
        window->procedure = windowClass->procedure;
        window->style = style;
        window->exStyle = exStyle;
        window->messageOnly = messageOnly;
        if (parent && !messageOnly)
            ((style & WS_CHILD) ? window->parent : window->owner) = parent;
        window->instance = instance;
        window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        ++windowClass->windowCount;
        state.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
    }

    CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    if (!CallProcedure(hwnd, WM_NCCREATE, 0, createParam))
    {
        CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
        RemoveWindow(hwnd);
        return nullptr;
    }
    if (CallProcedure(hwnd, WM_CREATE, 0, createParam) == -1)
    {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    std::vector<HWND> owned;
    std::vector<HWND> children;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        Window* window = FindWindowLocked(hwnd);
        if (!window)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->threadId != GetCurrentThreadId())
        {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (window->destroying)
            return TRUE;
        window->destroying = true;
        // Only windows of this thread go with it; others are let go in RemoveWindow.
        for (auto& [key, other] : state.windows)
        {
            if (other->threadId != window->threadId)
                continue;
            if (other->owner == hwnd)
                owned.push_back(other->handle);
            else if (other->parent == hwnd)
                children.push_back(other->handle);
        }
    }
    // Owned windows go first, then the window, then its children.
    for (HWND other : owned)
        if (IsWindow(other))
            DestroyWindow(other);
    CallProcedure(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : children)
        if (IsWindow(child))
            DestroyWindow(child);
    CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
    RemoveWindow(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowLocked(hwnd);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId)
        *processId = 1;
    return window->threadId;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowLocked(hwnd);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index)
    {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window->instance);
    case GWLP_ID: return window->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_USERDATA: return window->userData;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowLocked(hwnd);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index)
    {
    case GWLP_WNDPROC:
        // Subclassing is for the owner thread only.
        if (window->threadId != GetCurrentThreadId() || value == 0)
        {
            SetLastError(value == 0 ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(window->procedure);
        window->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    case GWLP_HINSTANCE:
        previous = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    case GWLP_ID:
        previous = window->id;
        window->id = value;
        return previous;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(window->style);
        window->style = static_cast<DWORD>(value);
        return previous;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        return previous;
    case GWLP_USERDATA:
        previous = window->userData;
        window->userData = value;
        return previous;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

HWND GetParent(HWND hwnd)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    Window* window = FindWindowLocked(hwnd);
    if (!window)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window->parent ? window->parent : window->owner;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(hwnd, message, wParam, lParam) : 0;
}

} // namespace Velmo::Win32
