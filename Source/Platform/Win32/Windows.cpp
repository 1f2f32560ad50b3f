// Window classes, windows, window data and thread lifetime of the in-process
// window system.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/Menus.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// Keeps the class and window tables and drives windows through their life. CreateWindowExW enters
// a record in the shared State under the process mutex, then lets the mutex go and runs the
// creation messages through CallProcedure. DestroyWindow sends the closing messages in a fixed
// order and ends in RemoveWindow, which clears the handle out of the tables and the queue. Each
// thread's queue hangs on a thread-local holder, so the end of the thread destroys its windows and
// answers waiting senders. Window data is read and changed through WithWindow, and DefWindowProcW
// supplies the default answers to messages.
std::atomic<DWORD> g_nextThreadId{1};
// Zero means no id has been given yet; the counter starts at 1, so the first id differs from it.
thread_local DWORD t_threadId = 0;
thread_local DWORD t_lastError = 0;

// Destroys the thread's windows and closes its queue when the thread ends,
// as the system does for a Windows thread; senders still waiting get 0.
void EndThread(const std::shared_ptr<ThreadQueue>& queue);

// Its destructor is the hook for the end of a thread. A thread that never asked for its queue
// holds null here and has nothing to tear down.
struct QueueHolder
{
    std::shared_ptr<ThreadQueue> queue;
    // The member outlives this body, so a window procedure run by EndThread that calls
    // CurrentQueue still gets the same queue, not a new one.
    ~QueueHolder()
    {
        if (queue)
            EndThread(queue);
    }
};
thread_local QueueHolder t_queue;

bool IsAtom(LPCWSTR name)
{
    // Atoms travel as pointers below 0x10000. Null passes this test too, so callers that take a
    // class name check for null first.
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

char16_t FoldCase(char16_t c)
{
    // Only A to Z fold; any other character, accented letters included, is compared as it is.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Class names compare without regard to ASCII case, as on Windows.
bool SameName(const std::u16string& a, LPCWSTR b)
{
    // The test for the end of `b` comes before the comparison, so a shorter `b` is never read past
    // its terminator: "Edit" against "ED" stops at index 2.
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    // Refuses a longer `b`: "Edit" against "EDITOR" passes the loop but finds 'O' at index 4.
    return b[i] == 0;
}

std::shared_ptr<WindowClass> FindClassLocked(State& state, LPCWSTR name, HINSTANCE instance)
{
    // Process mutex held by the caller. The instance has to match as well as the name or atom, so
    // two instances may each register a class of the same name.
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
    // Windows without parent or owner are listed first, so destroying them takes most dependants
    // along in the usual order. The second pass picks up the rest, such as a child whose parent
    // belongs to another thread. Handles are answered, not records, because the records may go
    // once the mutex is released.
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
    // The list is a snapshot and destroying one window can take others on it along, hence the
    // IsWindow check. This runs with no lock held, since DestroyWindow locks the process mutex
    // itself and calls window procedures.
    for (HWND hwnd : ThreadWindows(queue->threadId))
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);

    // Unanswered messages are moved out under the lock and answered after it: Reply takes the
    // sender queue's mutex, which must not nest inside this queue's.
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Process mutex first, then queue mutex, as the lock order demands. The queue itself
        // survives leaving the registry, because the caller's shared pointer still holds it.
        state.queues.erase(queue->threadId);
        std::lock_guard<std::mutex> queueLock(queue->mutex);
        queue->dead = true;
        queue->posted.clear();
        queue->timers.clear();
        unanswered.swap(queue->sent);
    }
    // A sender waits until its message is marked done, so without this reply it would wait
    // forever.
    for (auto& message : unanswered)
        Reply(*message, 0);
}

// Removes a window that is going away from every table; drops its posted
// messages and timers.
void RemoveWindow(HWND hwnd)
{
    ForgetSystemMenu(hwnd);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    // A handle already removed is ignored, so a window that was destroyed by its own procedure
    // does no harm here.
    if (found == state.windows.end())
        return;
    Window& window = *found->second;
    {
        // The window's own queue is locked, inside the process mutex. Entries are matched by
        // handle, so keyboard messages queued without a window stay for whichever window has the
        // focus later.
        std::lock_guard<std::mutex> queueLock(window.queue->mutex);
        auto& posted = window.queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [hwnd](const QueuedMessage& m) { return m.msg.hwnd == hwnd; }),
                     posted.end());
        auto& timers = window.queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                     timers.end());
    }
    // Pairs with the increment in CreateWindowExW; UnregisterClassW refuses the class until this
    // count is back to zero.
    --window.windowClass->windowCount;
    // Message-only windows are in no z-order list, so there may be none to clean.
    if (std::vector<HWND>* siblings = SiblingListLocked(window))
        siblings->erase(std::remove(siblings->begin(), siblings->end(), hwnd), siblings->end());
    ForgetInputWindowLocked(hwnd);
    // Windows of other threads that hung on this one are let go (they become top-level).
    for (auto& [key, other] : state.windows)
    {
        // Without WS_CHILD the window's GWLP_HWNDPARENT slot reads the owner, not the parent. It
        // joins the top-level list at the back, which is the bottom of the z-order.
        if (other->parent == hwnd)
        {
            other->parent = nullptr;
            other->style &= ~WS_CHILD;
            state.topLevels.push_back(other->handle);
        }
        if (other->owner == hwnd)
            other->owner = nullptr;
    }
    // Comes last, as it frees the record together with its backing store; `window` must not be
    // used after it.
    state.windows.erase(found);
}

// The window data slot `index` of Get/SetWindowLongPtrW; nullopt for an unknown index.
std::optional<LONG_PTR> ReadWindowData(const Window& window, int index)
{
    // An empty optional is kept apart from 0 because 0 is a valid value for several slots.
    switch (index)
    {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(window.procedure);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(window.instance);
    case GWLP_ID: return window.id;
    case GWL_STYLE: return static_cast<LONG_PTR>(window.style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window.exStyle);
    case GWLP_USERDATA: return window.userData;
    // One slot serves both relations: the parent for a child window, the owner for any other.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((window.style & WS_CHILD) ? window.parent : window.owner);
    default: return std::nullopt;
    }
}

// Stores a window data slot; an unknown index changes nothing.
void WriteWindowData(Window& window, int index, LONG_PTR value)
{
    // Only the record changes here: a new style sends no message and repaints nothing. A request
    // to change a child's parent, or to make a window its own owner, is passed over silently.
    switch (index)
    {
    case GWLP_WNDPROC: window.procedure = reinterpret_cast<WNDPROC>(value); break;
    case GWLP_HINSTANCE: window.instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWLP_ID: window.id = value; break;
    case GWL_STYLE: window.style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: window.exStyle = static_cast<DWORD>(value); break;
    case GWLP_USERDATA: window.userData = value; break;
    case GWLP_HWNDPARENT:
        // Only the owner of a top-level window changes this way.
        if (!(window.style & WS_CHILD) && reinterpret_cast<HWND>(value) != window.handle)
            window.owner = reinterpret_cast<HWND>(value);
        break;
    default: break;
    }
}
} // namespace

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure is copied out under the mutex and called after its release, because it may
    // create, destroy or query windows, which would lock the same non-recursive mutex again. It
    // may also destroy `hwnd`, so callers check IsWindow before relying on the window afterwards.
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
    // Initialisation of a local static is thread-safe, so threads racing to the first call share
    // one State.
    static State* state = new State;
    return *state;
}

std::shared_ptr<ThreadQueue> CurrentQueue()
{
    // The queue is shared by this holder, the registry and every window of the thread, so
    // RemoveWindow can still lock it through the window record. Must not be called with the
    // process mutex held, since first use takes it.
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
    // Without the process mutex the pointer may dangle as soon as another thread removes its
    // window.
    auto& windows = GetState().windows;
    auto found = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return found == windows.end() ? nullptr : found->second.get();
}

Window* FindWindowOrFailLocked(HWND hwnd)
{
    // The last error is thread-local, so setting it needs no lock of its own.
    Window* window = FindWindowLocked(hwnd);
    if (!window)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

Window* FindThreadWindowLocked(HWND hwnd, DWORD threadId)
{
    Window* window = FindWindowOrFailLocked(hwnd);
    // An unknown handle keeps the invalid-handle error set above, so callers can tell it from a
    // window of another thread.
    if (window && window->threadId != threadId)
        return Fail(ERROR_ACCESS_DENIED, nullptr);
    return window;
}

void WakeLocked(ThreadQueue& queue)
{
    // The counter moves before the notification, so a waiter that compares it notices the change
    // even if it was not asleep yet.
    ++queue.generation;
    queue.wake.notify_all();
}
} // namespace Detail

using namespace Detail;

DWORD GetCurrentThreadId()
{
    // Ids are the layer's own, given on a thread's first call and fixed from then on; the atomic
    // increment keeps two threads from drawing the same one.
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
    // Functions here set the error when they fail and leave it alone on success, so a caller that
    // has to tell a zero result from a failure clears it beforehand.
    t_lastError = error;
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    // The order matters: null and atom names are ruled out before the first character is read. An
    // empty name and a structure of another size are refused as well.
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) || windowClass->lpszClassName[0] == 0)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (FindClassLocked(state, windowClass->lpszClassName, windowClass->hInstance))
        return Fail(ERROR_CLASS_ALREADY_EXISTS, 0);
    // Atoms are 16 bits wide and are not given out again after a class is unregistered. From
    // 0xC000 the counter wraps to 0 after 16384 classes, and 0 would mean failure to the caller.
    if (state.nextAtom == 0)
        return Fail(ERROR_NOT_ENOUGH_QUOTA, 0);
    // The name is copied, so the caller's string may go after the call; the background brush is
    // kept as the bare handle.
    auto entry = std::make_shared<WindowClass>();
    entry->name = windowClass->lpszClassName;
    entry->instance = windowClass->hInstance;
    entry->style = windowClass->style;
    entry->procedure = windowClass->lpfnWndProc;
    entry->background = windowClass->hbrBackground;
    entry->atom = state.nextAtom++;
    state.classes.push_back(entry);
    return entry->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    // Null would otherwise count as atom 0 and be reported as an unknown class.
    if (!className)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto windowClass = FindClassLocked(state, className, instance);
    if (!windowClass)
        return Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
    // A window counts until RemoveWindow, so a class cannot be unregistered from within the
    // WM_DESTROY or WM_NCDESTROY of its own window.
    if (windowClass->windowCount > 0)
        return Fail(ERROR_CLASS_HAS_WINDOWS, FALSE);
    state.classes.erase(std::find(state.classes.begin(), state.classes.end(), windowClass));
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    if (!className)
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // Fetched before the process mutex is taken, because making the queue locks that mutex.
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    HWND hwnd = nullptr;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto windowClass = FindClassLocked(state, className, instance);
        if (!windowClass)
            return Fail(ERROR_CANNOT_FIND_WND_CLASS, nullptr);
        // HWND_MESSAGE is a marker, not a window, so it is neither looked up nor stored as a
        // parent.
        const bool messageOnly = parent == HWND_MESSAGE;
        if (parent && !messageOnly && !FindWindowOrFailLocked(parent))
            return nullptr;
        auto window = std::make_unique<Window>();
        // Handles go up in steps of two from 0x10010: 0x10010, 0x10012 and so on.
        hwnd = reinterpret_cast<HWND>(state.nextHandle);
        state.nextHandle += 2;
        window->handle = hwnd;
        window->threadId = queue->threadId;
        window->queue = queue;
        window->windowClass = windowClass;
        // A copy, so subclassing this window later leaves the class and its other windows as they
        // were.
        window->procedure = windowClass->procedure;
        window->style = style;
        window->exStyle = exStyle;
        window->messageOnly = messageOnly;
        if (parent && !messageOnly)
            ((style & WS_CHILD) ? window->parent : window->owner) = parent;
        window->instance = instance;
        // The menu argument has two meanings: the control id for a child window, a real menu for
        // any other.
        window->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
        window->menu = (style & WS_CHILD) ? nullptr : menu;
        // Negative sizes become empty: x 10 with width 200 gives right 210, with width -5 gives
        // right 10.
        window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        window->text = windowName && !IsAtom(windowName) ? std::u16string(windowName) : std::u16string();
        window->dpiContext = CurrentDpiContext();
        ++windowClass->windowCount;
        // Taken before the move below; the record stays at the same address when the table takes
        // ownership.
        Window* record = window.get();
        state.windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
        if (std::vector<HWND>* siblings = SiblingListLocked(*record))
            siblings->insert(siblings->begin(), hwnd);
    }

    // The fields run height before width and y before x. The structure lives on this stack frame,
    // so a procedure may use the pointer only while it handles the creation messages.
    CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // A zero answer refuses the window. It never reached WM_CREATE, so it gets WM_NCDESTROY
    // without WM_DESTROY and is removed directly.
    if (!CallProcedure(hwnd, WM_NCCREATE, 0, createParam))
    {
        CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
        RemoveWindow(hwnd);
        return nullptr;
    }
    // From WM_CREATE on, a refusal goes through the full DestroyWindow, which also takes along
    // children the procedure had already made.
    if (CallProcedure(hwnd, WM_CREATE, 0, createParam) == -1)
    {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may report success and still have destroyed its window.
    if (!IsWindow(hwnd))
        return nullptr;
    if (parent != HWND_MESSAGE)
    {
        // The new window learns its client size and position, as from the system.
        RECT client{};
        // Client rectangles start at 0,0, so right and bottom are the size. The origin is made
        // relative to a container: a client area at screen 130,80 in a parent whose client area
        // starts at 100,50 is told 30,30.
        GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        if (HWND container = GetAncestor(hwnd, GA_PARENT))
            ScreenToClient(container, &origin);
        SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        PresentChanged(hwnd);
    }
    // A window made visible is shown (and so to be painted) from the start.
    if (style & WS_VISIBLE)
        InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    // Collected under the mutex and destroyed after its release, since destroying runs window
    // procedures.
    std::vector<HWND> owned;
    std::vector<HWND> children;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Only the thread that created a window may destroy it; another gets FALSE with
        // ERROR_ACCESS_DENIED.
        Window* window = FindThreadWindowLocked(hwnd, GetCurrentThreadId());
        if (!window)
            return FALSE;
        // A procedure that calls DestroyWindow again while handling WM_DESTROY lands here, so the
        // messages are not sent twice and the recursion ends.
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
    // The children still exist during WM_DESTROY, so a parent can read their contents there; by
    // WM_NCDESTROY those of this thread are gone.
    CallProcedure(hwnd, WM_DESTROY, 0, 0);
    // Checked again because the WM_DESTROY handler may have destroyed children itself.
    for (HWND child : children)
        if (IsWindow(child))
            DestroyWindow(child);
    CallProcedure(hwnd, WM_NCDESTROY, 0, 0);
    // Has to come before RemoveWindow: the presenter may still ask about the handle while it is
    // told.
    PresentDestroyed(hwnd);
    RemoveWindow(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    // True until RemoveWindow, so also for a window being destroyed. For a window of another
    // thread the answer may be out of date at once.
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    return WithWindow(hwnd, DWORD{0}, [&](Window& window) {
        // Every window reports process 1, as all live in this process; for a dead handle the
        // caller's variable is left untouched.
        if (processId)
            *processId = 1;
        return window.threadId;
    });
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index)
{
    // A result of 0 may be the stored value or a failure; only the last error tells them apart.
    return WithWindow(hwnd, LONG_PTR{0}, [&](Window& window) -> LONG_PTR {
        if (const std::optional<LONG_PTR> value = ReadWindowData(window, index))
            return *value;
        return Fail(ERROR_INVALID_INDEX, 0);
    });
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value)
{
    return WithWindow(hwnd, LONG_PTR{0}, [&](Window& window) -> LONG_PTR {
        // Reading first both checks the index and gets the old value, under the same lock as the
        // write, so the value returned is the one replaced. A null procedure is refused as an
        // invalid parameter, whichever thread asks.
        const std::optional<LONG_PTR> previous = ReadWindowData(window, index);
        if (!previous)
            return Fail(ERROR_INVALID_INDEX, 0);
        // Subclassing is for the owner thread only.
        if (index == GWLP_WNDPROC && (window.threadId != GetCurrentThreadId() || value == 0))
            return Fail(value == 0 ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED, 0);
        WriteWindowData(window, index, value);
        return *previous;
    });
}

int GetClassNameW(HWND hwnd, WCHAR* buffer, int maxCount)
{
    // A count of at least 1 keeps the subtraction below from wrapping round and leaves room for
    // the terminator.
    if (!buffer || maxCount <= 0)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    // The name is copied under the mutex, so the caller's buffer is written without it.
    std::u16string name;
    if (hwnd == HWND_MESSAGE)
        name = u"Message";
    else if (!WithWindow(hwnd, false, [&](Window& window) {
                 name = window.windowClass ? window.windowClass->name : std::u16string();
                 return true;
             }))
        return 0;
    // Long names are cut: "Button" with maxCount 4 gives "But" and a terminator, and 3 is
    // returned.
    const size_t count = std::min(name.size(), static_cast<size_t>(maxCount) - 1);
    std::copy_n(name.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<int>(count);
}

HWND GetParent(HWND hwnd)
{
    // Answers the owner for a window without a parent, and null for a message-only window, whose
    // marker was never stored.
    return WithWindow(hwnd, HWND{nullptr}, [](Window& window) { return window.parent ? window.parent : window.owner; });
}

namespace
{
// Fills the client area with the class's background brush; false when the class has none.
bool EraseWithClassBackground(HWND hwnd, HDC dc)
{
    HBRUSH brush = WithWindow(hwnd, HBRUSH{nullptr}, [](Window& window) {
        return window.windowClass ? window.windowClass->background : HBRUSH{nullptr};
    });
    // A small value names a system colour (its index + 1), as class backgrounds may.
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // For example, COLOR_WINDOW is 5, so a class background of 6 becomes index 5 here.
    if (value != 0 && value <= 64)
        brush = GetSysColorBrush(static_cast<int>(value) - 1);
    // WM_ERASEBKGND then answers 0, which tells the sender that the background was not erased.
    if (!brush || !dc)
        return false;
    RECT client{};
    GetClientRect(hwnd, &client);
    return FillRect(dc, &client, brush) != 0;
}
} // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Cases that send messages or destroy the window do so outside WithWindow, whose action runs
    // with the process mutex held.
    switch (message)
    {
    // Zero here would make CreateWindowExW give the window up.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are for the system's own use, so 0xF063 still counts as
        // SC_CLOSE (0xF060).
        if ((wParam & 0xFFF0) == SC_CLOSE)
        {
            // The class style is read under the lock and WM_CLOSE sent after it. Sending it,
            // rather than destroying directly, lets the window's procedure refuse to close.
            const bool noClose = WithWindow(hwnd, false, [](Window& window) {
                return window.windowClass && (window.windowClass->style & CS_NOCLOSE) != 0;
            });
            // A greyed Close in the window's system menu refuses it too.
            if (!noClose && !Detail::IsSystemCloseDisabled(hwnd))
                SendMessageW(hwnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_SETTEXT:
        return WithWindow(hwnd, LRESULT{FALSE}, [&](Window& window) -> LRESULT {
            const auto* text = reinterpret_cast<LPCWSTR>(lParam);
            window.text = text ? std::u16string(text) : std::u16string();
            return TRUE;
        });
    case WM_GETTEXTLENGTH:
        // Counted in UTF-16 units without the terminator, so a buffer for WM_GETTEXT needs one
        // more.
        return WithWindow(hwnd, LRESULT{0}, [](Window& window) { return static_cast<LRESULT>(window.text.size()); });
    case WM_GETTEXT:
        return WithWindow(hwnd, LRESULT{0}, [&](Window& window) -> LRESULT {
            auto* buffer = reinterpret_cast<WCHAR*>(lParam);
            if (!buffer || wParam == 0)
                return 0;
            // wParam includes the terminator: ten characters of text with wParam 5 copy four and
            // return 4.
            const size_t count = std::min(window.text.size(), static_cast<size_t>(wParam) - 1);
            std::copy_n(window.text.data(), count, buffer);
            buffer[count] = 0;
            return static_cast<LRESULT>(count);
        });
    case WM_WINDOWPOSCHANGED:
    {
        // Moves and resizes are told with WM_MOVE (client origin) and WM_SIZE (client size).
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!position)
            return 0;
        // Measured afresh because WINDOWPOS describes the whole window, while these messages
        // report its client area.
        RECT client{};
        GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        if (HWND parent = GetAncestor(hwnd, GA_PARENT))
            ScreenToClient(parent, &origin);
        // A procedure that handles WM_WINDOWPOSCHANGED without passing it on here gets neither of
        // these messages from it.
        if (!(position->flags & SWP_NOMOVE))
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        if (!(position->flags & SWP_NOSIZE))
            SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
        return 0;
    }
    case WM_NCHITTEST: return DefaultHitTest(hwnd, lParam);
    case WM_PAINT: DefaultPaint(hwnd); return 0;
    case WM_ERASEBKGND: return EraseWithClassBackground(hwnd, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_PRINT: return DefaultPrint(hwnd, wParam, lParam);
    // Each ancestor that leaves the message to this function passes it further up, until there is
    // no parent. The coordinates are relative to the screen, so they need no conversion on the
    // way.
    case WM_MOUSEWHEEL:
        // Unhandled wheel messages go on to the parent, as on Windows.
        if (HWND parent = GetAncestor(hwnd, GA_PARENT))
            return SendMessageW(parent, message, wParam, lParam);
        return 0;
    default: return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Calls exactly the procedure given, which is how a subclass reaches the one it replaced;
    // going through the window's current procedure would call the subclass again.
    return procedure ? procedure(hwnd, message, wParam, lParam) : 0;
}

} // namespace Velmo::Win32
