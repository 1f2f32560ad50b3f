/*
 * Runs a plug-in's timer and descriptor callbacks from one window procedure, on the thread that
 * created the window. A registered descriptor goes into `watches`; Watch polls it on its own
 * thread, marks it pending and posts a message, and OnReadable runs the handlers, clears the mark
 * and wakes the watcher to poll it again. Timers go straight from WM_TIMER to OnTimer. The mutex
 * covers `watches` and `stopping` and is dropped before onFDIsSet or release is called, so a
 * handler may unregister from its own callback; `timers` has no lock and belongs to the GUI
 * thread.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3RunLoop.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Linux;

namespace
{
constexpr Win32::UINT RunLoopReadableMessage = Win32::WM_APP + 0x31;
constexpr Win32::LPCWSTR RunLoopClassName = u"VelmoVST3RunLoop";
} // namespace

// The order matters: Clear needs the window to kill its timers, and the watcher must be joined
// before the window it posts to and the pipe it polls go away.
CVST3RunLoop::~CVST3RunLoop()
{
    Clear();
    StopWatcher();
    if (window)
    {
        // Messages still queued for the window find no run loop.
        Win32::SetWindowLongPtrW(window, Win32::GWLP_USERDATA, 0);
        // Win32 lets only the owning thread destroy a window. From another thread the call fails,
        // and the posted WM_CLOSE reaches DefWindowProcW, as the user data is now 0, and destroys
        // it there.
        if (!Win32::DestroyWindow(window))
            Win32::PostMessageW(window, Win32::WM_CLOSE, 0, 0);
    }
    for (int fd : wake)
        if (fd >= 0)
            close(fd);
}

tresult CVST3RunLoop::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (Platform::VST3::AnswerInterface<IRunLoop>(iid, this, obj) ||
        Platform::VST3::AnswerInterface<FUnknown>(iid, static_cast<IRunLoop*>(this), obj))
        return kResultOk;
    return kNoInterface;
}

tresult CVST3RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd)
{
    if (!handler || fd < 0 || !EnsureWindow())
        return kInvalidArgument;
    handler->addRef();
    {
        std::lock_guard<std::mutex> lock(mutex);
        watches.push_back({handler, fd});
    }
    if (!sweeping)
        sweeping = Win32::SetTimer(window, SweepTimerId, SweepPeriodMs, nullptr) != 0;
    StartWatcher();
    // A watcher already blocked in poll still holds the old descriptor list; this makes it build a
    // new one.
    Wake();
    return kResultOk;
}

tresult CVST3RunLoop::unregisterEventHandler(IEventHandler* handler)
{
    // A handler registered for several descriptors has one entry and one reference for each. They
    // are released after the lock is dropped, because the last release may run plug-in code that
    // calls back into this object, and the mutex is not recursive.
    std::vector<IEventHandler*> ended;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = watches.begin(); it != watches.end();)
            if (it->handler == handler)
            {
                ended.push_back(it->handler);
                it = watches.erase(it);
            }
            else
                ++it;
    }
    Wake();
    for (IEventHandler* gone : ended)
        gone->release();
    return ended.empty() ? kInvalidArgument : kResultOk;
}

tresult CVST3RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds)
{
    if (!handler || !EnsureWindow())
        return kInvalidArgument;
    // Ids are not reused, so a WM_TIMER still queued for an ended timer matches no entry in
    // OnTimer.
    const Win32::UINT_PTR id = nextTimerId++;
    // An interval of 0 becomes 1 ms, and one of 5000000000 becomes 2147483647 instead of being cut
    // to its low 32 bits, 705032704.
    const auto interval = Win32::UINT(std::clamp<TimerInterval>(milliseconds, 1, 0x7FFFFFFF));
    if (!Win32::SetTimer(window, id, interval, nullptr))
        return kInternalError;
    handler->addRef();
    timers.push_back({handler, id});
    return kResultOk;
}

tresult CVST3RunLoop::unregisterTimer(ITimerHandler* handler)
{
    std::vector<ITimerHandler*> ended;
    for (auto it = timers.begin(); it != timers.end();)
        if (it->handler == handler)
        {
            Win32::KillTimer(window, it->id);
            ended.push_back(it->handler);
            it = timers.erase(it);
        }
        else
            ++it;
    for (ITimerHandler* gone : ended)
        gone->release();
    return ended.empty() ? kInvalidArgument : kResultOk;
}

void CVST3RunLoop::Clear()
{
    while (!timers.empty())
        unregisterTimer(timers.front().handler);
    // Each pass removes every entry of one handler, and the front is read anew because a release
    // may change the list. The lock ends before the call, which takes it itself.
    for (;;)
    {
        IEventHandler* handler = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (watches.empty())
                break;
            handler = watches.front().handler;
        }
        unregisterEventHandler(handler);
    }
}

int CVST3RunLoop::GetTimerCount() const { return int(timers.size()); }

int CVST3RunLoop::GetEventHandlerCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(watches.size());
}

Win32::LRESULT CVST3RunLoop::WindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                        Win32::LPARAM lParam)
{
    auto* self = reinterpret_cast<CVST3RunLoop*>(Win32::GetWindowLongPtrW(hwnd, Win32::GWLP_USERDATA));
    if (self && message == Win32::WM_TIMER)
    {
        if (wParam == SweepTimerId)
            self->Sweep();
        else
            self->OnTimer(wParam);
        return 0;
    }
    if (self && message == RunLoopReadableMessage)
    {
        self->OnReadable(int(wParam), true);
        return 0;
    }
    return Win32::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool CVST3RunLoop::EnsureWindow()
{
    if (window)
        return true;
    Win32::WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &CVST3RunLoop::WindowProc;
    windowClass.lpszClassName = RunLoopClassName;
    Win32::RegisterClassExW(&windowClass); // fails harmlessly once registered
    window = Win32::CreateWindowExW(0, RunLoopClassName, u"", 0, 0, 0, 0, 0, Win32::HWND_MESSAGE, nullptr, nullptr,
                                    nullptr);
    if (window)
        Win32::SetWindowLongPtrW(window, Win32::GWLP_USERDATA, reinterpret_cast<Win32::LONG_PTR>(this));
    return window != nullptr;
}

void CVST3RunLoop::StartWatcher()
{
    if (watcher.joinable())
        return;
    // A pipe left from an attempt whose thread failed to start is used again. O_NONBLOCK lets the
    // drain loop in Watch end on an empty pipe and keeps Wake from blocking on a full one.
    if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    try
    {
        watcher = std::thread([this] { Watch(); });
    }
    catch (const std::system_error& error)
    {
        // The sweep timer still serves the handlers, only later.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "VST3 run loop: no descriptor watcher thread (%s); handlers are swept",
                                     error.what());
    }
}

void CVST3RunLoop::StopWatcher()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    Wake();
    if (watcher.joinable())
        watcher.join();
}

void CVST3RunLoop::Wake()
{
    if (wake[1] >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wake[1], &byte, 1);
    }
}

void CVST3RunLoop::Watch()
{
    std::vector<pollfd> fds;
    for (;;)
    {
        fds.clear();
        fds.push_back({wake[0], POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                return;
            // poll reports a descriptor for as long as data is unread, so a pending one is left
            // out; otherwise the loop would spin until the handler has read it.
            for (const SWatch& watch : watches)
                if (!watch.pending)
                    fds.push_back({watch.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
        {
            char drain[64];
            while (read(wake[0], drain, sizeof drain) > 0)
            {
            }
        }
        for (size_t i = 1; i < fds.size(); ++i)
        {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            bool post = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                const auto now = std::chrono::steady_clock::now();
                // Marks all entries of the descriptor at once. With two handlers on descriptor 7,
                // `fds` holds 7 twice: the first pass marks both and posts, the second finds
                // nothing unmarked, so one message goes out.
                for (SWatch& watch : watches)
                    if (watch.fd == fds[i].fd && !watch.pending)
                    {
                        post = watch.pending = true;
                        watch.pendingSince = now;
                    }
            }
            // A notice that cannot be posted stays pending: the sweep serves it (watching the
            // descriptor again at once would spin while the queue is full).
            if (post)
                Win32::PostMessageW(window, RunLoopReadableMessage, Win32::WPARAM(fds[i].fd), 0);
        }
    }
}

void CVST3RunLoop::OnTimer(Win32::UINT_PTR id)
{
    ITimerHandler* handler = nullptr;
    for (const STimer& timer : timers)
        if (timer.id == id)
            handler = timer.handler;
    if (!handler)
        return;
    // The handler may end its own registration while it runs.
    handler->addRef();
    handler->onTimer();
    handler->release();
}

void CVST3RunLoop::OnReadable(int fd, bool notice)
{
    std::vector<IEventHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A notice counts only while its entry is pending, so one that arrives late, after the
        // sweep served the descriptor, is dropped. `handling` prevents a second call when a
        // handler pumps messages, as in a modal loop, and the sweep fires inside it.
        for (SWatch& watch : watches)
            if (watch.fd == fd && (watch.pending || !notice) && !watch.handling)
            {
                watch.handler->addRef();
                watch.handling = true;
                handlers.push_back(watch.handler);
            }
    }
    for (IEventHandler* handler : handlers)
        handler->onFDIsSet(fd);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The list is searched again, as the handlers may have changed it. The mark goes only
        // after they ran: cleared earlier, the watcher would see the same unread data and post
        // again.
        for (SWatch& watch : watches)
            if (watch.fd == fd)
            {
                if (std::find(handlers.begin(), handlers.end(), watch.handler) != handlers.end())
                    watch.handling = false;
                watch.pending = false;
            }
    }
    for (IEventHandler* handler : handlers)
        handler->release();
    Wake();
}

void CVST3RunLoop::Sweep()
{
    std::vector<int> lost;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // With sweeps at 250 and 500 ms, a notice marked at 100 ms is too young for the first (250
        // - 250 = 0) and is served by the second (500 - 250 = 250).
        const auto due = std::chrono::steady_clock::now() - std::chrono::milliseconds(SweepPeriodMs);
        for (const SWatch& watch : watches)
            if (watch.pending && !watch.handling && watch.pendingSince <= due &&
                std::find(lost.begin(), lost.end(), watch.fd) == lost.end())
                lost.push_back(watch.fd);
    }
    for (int fd : lost)
        OnReadable(fd, false);
}

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
