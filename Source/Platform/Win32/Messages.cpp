// Message queues of the in-process window system: posted and sent messages,
// the message pump calls, timers and the clock.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowSystemState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
std::atomic<bool> g_virtualClock{false};
std::atomic<uint64_t> g_virtualNow{0};

// The keys whose state a thread sees as of its own key messages (ApplyMessageModifiers).
constexpr int kTranslatedModifiers[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};


uint64_t RealNow()
{
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// The window filter of PeekMessageW that takes only thread messages.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// A null filter takes every message of the thread; kThreadMessagesOnly only thread messages.
bool WindowMatches(HWND messageWindow, HWND filter)
{
    if (!filter)
        return true;
    if (filter == kThreadMessagesOnly)
        return messageWindow == nullptr;
    return messageWindow == filter;
}

// Runs every message that other threads sent to the calling thread's windows.
void DeliverSentMessages(ThreadQueue& queue)
{
    for (;;)
    {
        std::shared_ptr<SentMessage> message;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            if (queue.sent.empty())
                return;
            message = std::move(queue.sent.front());
            queue.sent.pop_front();
        }
        const LRESULT result = CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
        Reply(*message, result);
    }
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
}

// Queues a posted message (`first`: ahead of the others); false (with the error set) when
// the queue is full or gone. Queue mutex held by the caller.
bool PostLocked(ThreadQueue& queue, const QueuedMessage& message, bool first = false)
{
    if (queue.dead)
        return Fail(ERROR_INVALID_THREAD_ID, false);
    if (static_cast<int>(queue.posted.size()) >= kPostedMessageQuota)
        return Fail(ERROR_NOT_ENOUGH_QUOTA, false);
    if (first)
        queue.posted.push_front(message);
    else
        queue.posted.push_back(message);
    WakeLocked(queue);
    return true;
}

// Where the keyboard's messages go now: the focus window, else the active one; null when
// neither is there. Process mutex held.
Window* KeyTargetLocked()
{
    const InputState& input = GetState().input;
    if (Window* focus = FindWindowLocked(input.focus))
        return focus;
    return FindWindowLocked(input.active);
}

// A message for another thread's queue found while taking from one: a key or mouse message
// that waited in one thread's queue while its window became one of another thread, or the
// leave notice of a window the mouse turned out to have left.
struct MovedMessage
{
    std::shared_ptr<ThreadQueue> queue;
    QueuedMessage message;
};

// Aims a mouse message of the display (QueuedMessage::pointer) at the window that has the
// capture now, else at the window that was under the pointer when it came. False when this
// queue does not keep it: handed to `moved` for another thread, or dropped as no window takes
// it. A move that lands outside the window tracked for leaving tells that window it left
// (after the move). Process and queue mutexes held.
bool AimPointerLocked(ThreadQueue& queue, QueuedMessage& queued, std::vector<MovedMessage>& moved)
{
    InputState& input = GetState().input;
    const HWND target = input.capture ? input.capture : queued.underPointer;
    MSG& msg = queued.msg;
    if (target == msg.hwnd)
        return true;
    Window* window = FindWindowLocked(target);
    if (!window)
        return false;
    msg.hwnd = target;
    const POINT origin = ClientOriginLocked(*window);
    msg.lParam = MAKELPARAM(msg.pt.x - origin.x, msg.pt.y - origin.y);
    // A second click was judged a double click for the window it was posted to.
    if (msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDBLCLK)
        msg.message -= 2;
    MouseTracking& tracking = input.tracking;
    if (msg.message == WM_MOUSEMOVE && tracking.hwnd && tracking.hwnd != target)
    {
        Window* left = FindWindowLocked(tracking.hwnd);
        if (left && (tracking.flags & TME_LEAVE))
            moved.push_back({left->queue, {MakeMessage(left->handle, WM_MOUSELEAVE, 0, 0)}});
        tracking = MouseTracking{};
    }
    if (window->queue.get() == &queue)
        return true;
    moved.push_back({window->queue, queued});
    return false;
}

// The next posted message for the filter, then WM_QUIT. Process and queue mutexes held by the
// caller. The Windows order goes on with WM_PAINT, then due timers. A key message in the
// range gets its window now; one for another thread's window is handed to `moved` for that
// thread, one that no window takes is dropped and counted. A mouse message is aimed anew
// (AimPointerLocked).
bool TakeMessageLocked(ThreadQueue& queue, MSG& out, HWND filter, UINT filterMin, UINT filterMax, bool remove,
                       std::vector<MovedMessage>& moved)
{
    for (auto it = queue.posted.begin(); it != queue.posted.end();)
    {
        MSG msg = it->msg;
        if (!InRange(msg.message, filterMin, filterMax))
        {
            ++it;
            continue;
        }
        if (it->toFocus)
        {
            Window* target = KeyTargetLocked();
            if (!target || target->queue.get() != &queue)
            {
                if (target)
                    moved.push_back({target->queue, *it});
                else
                    ++GetState().input.droppedKeys;
                it = queue.posted.erase(it);
                continue;
            }
            msg.hwnd = target->handle;
        }
        if (it->pointer)
        {
            if (!AimPointerLocked(queue, *it, moved))
            {
                it = queue.posted.erase(it);
                continue;
            }
            msg = it->msg;
        }
        if (WindowMatches(msg.hwnd, filter))
        {
            out = msg;
            if (remove)
                queue.posted.erase(it);
            return true;
        }
        ++it;
    }
    if (queue.quitPosted && InRange(WM_QUIT, filterMin, filterMax))
    {
        out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
        if (remove)
            queue.quitPosted = false;
        return true;
    }
    return false;
}

// A due timer for the filter; queue mutex held by the caller.
bool TakeTimerLocked(ThreadQueue& queue, MSG& out, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
    if (!InRange(WM_TIMER, filterMin, filterMax))
        return false;
    const uint64_t now = Now();
    for (Timer& timer : queue.timers)
    {
        if (timer.due <= now && WindowMatches(timer.hwnd, filter))
        {
            out = MakeMessage(timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure));
            // The next tick counts from now: a late timer does not catch up.
            if (remove)
                timer.due = now + timer.elapse;
            return true;
        }
    }
    return false;
}

// The earliest due time of the queue's timers; UINT64_MAX without timers.
uint64_t NextDueLocked(const ThreadQueue& queue)
{
    uint64_t next = UINT64_MAX;
    for (const Timer& timer : queue.timers)
        next = std::min(next, timer.due);
    return next;
}

Timer* FindTimerLocked(ThreadQueue& queue, HWND hwnd, UINT_PTR id)
{
    for (Timer& timer : queue.timers)
        if (timer.hwnd == hwnd && timer.id == id)
            return &timer;
    return nullptr;
}

// Runs `action` on a thread's queue with the process and queue mutexes held; nullopt when
// the thread has no queue.
template <typename Action>
auto WithThreadQueue(DWORD threadId, Action&& action) -> std::optional<decltype(action(std::declval<ThreadQueue&>()))>
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.queues.find(threadId);
    if (found == state.queues.end())
        return std::nullopt;
    std::lock_guard<std::mutex> queueLock(found->second->mutex);
    return action(*found->second);
}

// WM_PAINT for a window of the thread that needs painting; takes the process mutex.
bool TakePaint(DWORD threadId, MSG& out, HWND filter, UINT filterMin, UINT filterMax)
{
    if (!InRange(WM_PAINT, filterMin, filterMax) || filter == kThreadMessagesOnly)
        return false;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    HWND hwnd = nullptr;
    if (filter)
    {
        Window* window = FindWindowLocked(filter);
        if (window && !window->update.empty() && IsVisibleLocked(*window))
            hwnd = filter;
    }
    else
        hwnd = FindPaintWindowLocked(threadId);
    if (!hwnd)
        return false;
    out = MakeMessage(hwnd, WM_PAINT, 0, 0);
    return true;
}

// The next message in the Windows order; false when none is there.
bool TakeNext(ThreadQueue& queue, MSG& out, HWND filter, UINT filterMin, UINT filterMax, bool remove,
              uint64_t& seen)
{
    {
        State& state = GetState();
        std::lock_guard<std::mutex> stateLock(state.mutex);
        std::vector<MovedMessage> moved;
        bool taken;
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            seen = queue.generation;
            taken = TakeMessageLocked(queue, out, filter, filterMin, filterMax, remove, moved);
        }
        // One queue mutex at a time; the process mutex keeps the focus as it was chosen.
        for (MovedMessage& key : moved)
        {
            std::lock_guard<std::mutex> lock(key.queue->mutex);
            if (!PostLocked(*key.queue, key.message) && key.message.toFocus)
                ++state.input.droppedKeys;
        }
        if (taken)
            return true;
    }
    if (TakePaint(queue.threadId, out, filter, filterMin, filterMax))
        return true;
    std::lock_guard<std::mutex> lock(queue.mutex);
    return TakeTimerLocked(queue, out, filter, filterMin, filterMax, remove);
}
} // namespace

void ApplyMessageModifiers(BYTE* keys)
{
    // The keyboard as it is, less the modifier transitions still queued for this thread: the
    // first queued one of a modifier tells how it stood before it.
    State& state = GetState();
    auto found = state.queues.find(GetCurrentThreadId());
    if (found == state.queues.end())
        return;
    ThreadQueue& queue = *found->second;
    std::lock_guard<std::mutex> lock(queue.mutex);
    bool settled[3] = {};
    for (const QueuedMessage& queued : queue.posted)
    {
        if (!queued.input)
            continue;
        const MSG& msg = queued.msg;
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        if (!down && msg.message != WM_KEYUP && msg.message != WM_SYSKEYUP)
            continue;
        for (int i = 0; i < 3; ++i)
            if (!settled[i] && static_cast<int>(msg.wParam & 0xFF) == kTranslatedModifiers[i])
            {
                settled[i] = true;
                BYTE& key = keys[kTranslatedModifiers[i]];
                key = down ? static_cast<BYTE>(key & ~0x80) : static_cast<BYTE>(key | 0x80);
            }
    }
    // The display reports one Shift, kept as the left one too (SetKeyDownLocked).
    if (settled[0])
        keys[VK_LSHIFT] = static_cast<BYTE>((keys[VK_LSHIFT] & 0x01) | (keys[VK_SHIFT] & 0x80));
}

bool PostToWindowLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam, bool input)
{
    std::lock_guard<std::mutex> queueLock(window.queue->mutex);
    return PostLocked(*window.queue, {MakeMessage(window.handle, message, wParam, lParam), input});
}

bool PostPointerLocked(Window& window, UINT message, WPARAM wParam, POINT screen, HWND underPointer)
{
    const POINT origin = ClientOriginLocked(window);
    MSG msg = MakeMessage(window.handle, message, wParam, MAKELPARAM(screen.x - origin.x, screen.y - origin.y));
    msg.pt = screen;
    std::lock_guard<std::mutex> queueLock(window.queue->mutex);
    return PostLocked(*window.queue, {msg, false, false, true, underPointer});
}

void PostKeyLocked(UINT message, WPARAM wParam, LPARAM lParam, bool input)
{
    State& state = GetState();
    Window* target = KeyTargetLocked();
    if (!target)
    {
        ++state.input.droppedKeys;
        return;
    }
    std::lock_guard<std::mutex> queueLock(target->queue->mutex);
    if (!PostLocked(*target->queue, {MakeMessage(nullptr, message, wParam, lParam), input, true}))
        ++state.input.droppedKeys;
}

uint64_t Now()
{
    return g_virtualClock.load() ? g_virtualNow.load() : RealNow();
}

void Reply(SentMessage& message, LRESULT result)
{
    std::lock_guard<std::mutex> lock(message.sender->mutex);
    message.result = result;
    message.done = true;
    WakeLocked(*message.sender);
}
} // namespace Detail

using namespace Detail;

DWORD GetTickCount()
{
    return static_cast<DWORD>(Now());
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    return WithWindow(hwnd, FALSE, [&](Window& window) {
        std::lock_guard<std::mutex> queueLock(window.queue->mutex);
        return PostLocked(*window.queue, {MakeMessage(hwnd, message, wParam, lParam)}) ? TRUE : FALSE;
    });
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::optional<bool> posted = WithThreadQueue(
        threadId, [&](ThreadQueue& queue) { return PostLocked(queue, {MakeMessage(nullptr, message, wParam, lParam)}); });
    if (!posted)
        return Fail(ERROR_INVALID_THREAD_ID, FALSE);
    return *posted ? TRUE : FALSE;
}

namespace
{
// Sends a message and waits for its answer, serving messages sent to this
// thread meanwhile. With a time-out, a message that the window's thread has
// not taken in time is withdrawn and `timedOut` set; a taken one is waited for.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const UINT* timeoutMs, bool& timedOut)
{
    timedOut = false;
    const DWORD self = GetCurrentThreadId();
    const std::shared_ptr<ThreadQueue> target =
        WithWindow(hwnd, std::shared_ptr<ThreadQueue>(), [](Window& window) { return window.queue; });
    if (!target)
        return 0;
    // On the window's own thread the procedure is called directly.
    if (target->threadId == self)
        return CallProcedure(hwnd, message, wParam, lParam);

    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = queue;
    {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (target->dead)
            return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
        target->sent.push_back(sent);
        WakeLocked(*target);
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs ? *timeoutMs : 0);
    bool waitForever = timeoutMs == nullptr;
    // While waiting for the answer, messages sent to this thread are served,
    // so two threads sending to each other do not block each other.
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            auto ready = [&] { return sent->done || !queue->sent.empty(); };
            if (waitForever)
                queue->wake.wait(lock, ready);
            else if (!queue->wake.wait_until(lock, deadline, ready))
            {
                lock.unlock();
                std::lock_guard<std::mutex> targetLock(target->mutex);
                auto found = std::find(target->sent.begin(), target->sent.end(), sent);
                if (found != target->sent.end())
                {
                    target->sent.erase(found);
                    timedOut = true;
                    return Fail(ERROR_TIMEOUT, 0);
                }
                // Taken already: the receiver works on it, so its answer is awaited.
                waitForever = true;
                continue;
            }
            if (sent->done)
                return sent->result;
        }
        DeliverSentMessages(*queue);
    }
}
} // namespace

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool timedOut = false;
    return Send(hwnd, message, wParam, lParam, nullptr, timedOut);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            ULONG_PTR* result)
{
    if (!IsWindow(hwnd))
        return Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
    bool timedOut = false;
    const LRESULT answer = Send(hwnd, message, wParam, lParam, &timeoutMs, timedOut);
    if (timedOut)
        return 0;
    if (result)
        *result = static_cast<ULONG_PTR>(answer);
    return 1;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    if (!msg)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    DeliverSentMessages(*queue);
    uint64_t seen = 0;
    return TakeNext(*queue, *msg, hwnd, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0, seen) ? TRUE : FALSE;
}

namespace
{
using SteadyTime = std::chrono::steady_clock::time_point;

// Sleeps until the queue changes after generation seen, a message is sent to the thread, the
// next timer is due (never for timers on the virtual clock) or `limit` (real time) passes.
// One wait, no polling: posted and sent messages, paints, timers set and clock moves all wake
// the queue.
void WaitForChange(ThreadQueue& queue, uint64_t seen, std::optional<SteadyTime> limit = std::nullopt)
{
    std::unique_lock<std::mutex> lock(queue.mutex);
    auto changed = [&] { return queue.generation != seen || !queue.sent.empty(); };
    std::optional<SteadyTime> until = limit;
    const uint64_t due = NextDueLocked(queue);
    if (due != UINT64_MAX && !g_virtualClock.load())
    {
        const uint64_t now = Now();
        if (due <= now)
            return;
        const SteadyTime timer = std::chrono::steady_clock::now() + std::chrono::milliseconds(due - now);
        until = until ? std::min(*until, timer) : timer;
    }
    if (until)
        queue.wake.wait_until(lock, *until, changed);
    else
        queue.wake.wait(lock, changed);
}
} // namespace

BOOL WaitMessage()
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    for (;;)
    {
        DeliverSentMessages(*queue);
        MSG msg{};
        uint64_t seen = 0;
        if (TakeNext(*queue, msg, nullptr, 0, 0, false, seen))
            return TRUE;
        WaitForChange(*queue, seen);
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    if (count != 0 || (wakeMask & QS_ALLINPUT) == 0)
        return Fail(ERROR_NOT_SUPPORTED, WAIT_FAILED);
    std::optional<SteadyTime> limit;
    if (milliseconds != INFINITE)
        limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    for (;;)
    {
        DeliverSentMessages(*queue);
        MSG msg{};
        uint64_t seen = 0;
        if (TakeNext(*queue, msg, nullptr, 0, 0, false, seen))
            return WAIT_OBJECT_0;
        if (limit && std::chrono::steady_clock::now() >= *limit)
            return WAIT_TIMEOUT;
        WaitForChange(*queue, seen, limit);
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    BYTE keys[256];
    GetKeyboardState(keys);
    WCHAR buffer[4];
    const UINT scanCode = (static_cast<UINT>(msg->lParam) >> 16) & 0xFF;
    if (ToUnicode(static_cast<UINT>(msg->wParam), scanCode, keys, buffer, 4, 0) <= 0)
        return FALSE;
    const UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The character is the next message the thread takes, as on Windows: appended, it would
    // come after a character typed directly while the key waited in the queue (a busy thread
    // turned "long-name" into "lon-gname").
    WithWindow(msg->hwnd, false, [&](Window& window) {
        std::lock_guard<std::mutex> queueLock(window.queue->mutex);
        return PostLocked(*window.queue, {MakeMessage(msg->hwnd, message, buffer[0], msg->lParam)}, true);
    });
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
    if (!msg)
        return Fail(ERROR_INVALID_PARAMETER, 0);
    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        // Only a timer procedure that this thread registered is called.
        TIMERPROC procedure = nullptr;
        {
            std::shared_ptr<ThreadQueue> queue = CurrentQueue();
            std::lock_guard<std::mutex> lock(queue->mutex);
            Timer* timer = FindTimerLocked(*queue, msg->hwnd, msg->wParam);
            if (timer && reinterpret_cast<LPARAM>(timer->procedure) == msg->lParam)
                procedure = timer->procedure;
        }
        if (procedure)
            procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!FindThreadWindowLocked(msg->hwnd, GetCurrentThreadId()))
            return 0;
    }
    return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
    WakeLocked(*queue);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC procedure)
{
    const UINT elapse = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (hwnd && !FindThreadWindowLocked(hwnd, queue->threadId))
        return 0;
    std::lock_guard<std::mutex> queueLock(queue->mutex);
    Timer* timer = FindTimerLocked(*queue, hwnd, id);
    // A thread timer without a matching id gets a new id of its own.
    if (!hwnd && (!timer || id == 0))
    {
        id = state.nextThreadTimerId++;
        timer = nullptr;
    }
    if (!timer)
    {
        queue->timers.push_back(Timer{hwnd, id, elapse, procedure, 0});
        timer = &queue->timers.back();
    }
    timer->elapse = elapse;
    timer->procedure = procedure;
    timer->due = Now() + elapse;
    WakeLocked(*queue);
    return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(queue->mutex);
    auto& timers = queue->timers;
    auto found = std::find_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (found == timers.end())
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    timers.erase(found);
    return TRUE;
}

namespace Testing
{
void SetVirtualClock(bool enabled)
{
    if (enabled && !g_virtualClock.load())
        g_virtualNow.store(RealNow());
    g_virtualClock.store(enabled);
}

void AdvanceVirtualClock(DWORD milliseconds)
{
    g_virtualNow.fetch_add(milliseconds);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto& [id, queue] : state.queues)
    {
        std::lock_guard<std::mutex> queueLock(queue->mutex);
        WakeLocked(*queue);
    }
}

int GetPostedMessageCount(DWORD threadId)
{
    return WithThreadQueue(threadId, [](ThreadQueue& queue) { return static_cast<int>(queue.posted.size()); })
        .value_or(0);
}

int GetDroppedKeyCount()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.input.droppedKeys;
}

int GetSentMessageCount(DWORD threadId)
{
    return WithThreadQueue(threadId, [](ThreadQueue& queue) { return static_cast<int>(queue.sent.size()); })
        .value_or(0);
}
} // namespace Testing

} // namespace Velmo::Win32
