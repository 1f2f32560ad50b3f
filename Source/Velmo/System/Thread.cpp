#include "Velmo/System/Thread.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_map>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Velmo::System
{

namespace Detail
{

// What a started thread and every waiter share. It outlives the CThread that
// started it for as long as the thread runs or anybody waits for it.
struct ThreadState
{
    CThread::EntryFunction entry = nullptr;
    void* user = nullptr;
    uint32_t id = 0;
    int level = CThread::PriorityDefault;

    std::mutex mutex;
    std::condition_variable endedCondition;
    bool ended = false;    // guarded by mutex
    bool joinable = false; // guarded by mutex: created, neither joined nor detached
    pthread_t thread{};    // guarded by mutex

    ~ThreadState()
    {
        // The last reference may be dropped by the thread itself.
        if (joinable)
            pthread_detach(thread);
    }
};

} // namespace Detail

namespace
{

using Detail::ThreadState;

// Time Terminate gives a thread to end before it stops tracking it.
constexpr int TerminateGraceMilliseconds = 200;

std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_currentThreadId = 0;

uint32_t AllocateThreadId()
{
    uint32_t id;
    do
        id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
    while (id == 0);
    return id;
}

// Threads started by CThread that have not ended yet, by id.
class ThreadRegistry
{
public:
    void Add(const std::shared_ptr<ThreadState>& state)
    {
        std::lock_guard<std::mutex> guard(mutex);
        threads[state->id] = state;
    }

    void Remove(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        threads.erase(id);
    }

    std::shared_ptr<ThreadState> Find(uint32_t id)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto it = threads.find(id);
        return it == threads.end() ? nullptr : it->second.lock();
    }

private:
    std::mutex mutex;
    std::unordered_map<uint32_t, std::weak_ptr<ThreadState>> threads;
};

ThreadRegistry& Registry()
{
    // Never destroyed: detached threads may still unregister during exit.
    static ThreadRegistry* registry = new ThreadRegistry;
    return *registry;
}

// Nice values standing for the seven levels: the scale's normal level is the
// default nice value 0, idle the weakest, time critical the strongest.
constexpr int LevelNiceValues[7] = {19, 10, 5, 0, -5, -10, -20};

// Real-time priority given to time-critical threads: modest, below the audio
// servers' and the kernel's own real-time threads.
constexpr int TimeCriticalRealtimePriority = 10;

// What the time-critical request obtained, logged once per process.
std::atomic<bool> g_timeCriticalLogged{false};

// The strongest nice value this process may take (RLIMIT_NICE gives 20 - limit;
// a process with CAP_SYS_NICE may go further, found out by trying).
int BestAllowedNice(int wanted)
{
    struct rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    return std::max(wanted, 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)));
}

// Sets the calling thread's nice value to `wanted`, or to the strongest value
// allowed when that is refused; returns the value the thread now has.
int ApplyNice(int wanted)
{
    const id_t tid = static_cast<id_t>(gettid());
    if (setpriority(PRIO_PROCESS, tid, wanted) == 0)
        return wanted;
    const int allowed = BestAllowedNice(wanted);
    if (allowed != wanted && allowed < 20)
        (void)setpriority(PRIO_PROCESS, tid, allowed);
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    return errno == 0 ? now : 0;
}

// Time critical: first the real-time FIFO class at a modest priority, capped by
// RLIMIT_RTPRIO (a privileged process is not capped; the kernel decides), then
// the best nice value allowed.
void ApplyTimeCritical()
{
    int realtime = TimeCriticalRealtimePriority;
    struct rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        realtime = std::min(realtime, static_cast<int>(limit.rlim_cur));
    sched_param param{};
    param.sched_priority = realtime;
    const int fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    int nice = 0;
    if (fifo != 0)
        nice = ApplyNice(LevelNiceValues[CThread::PriorityTimeCritical]);
    if (g_timeCriticalLogged.exchange(true))
        return;
    if (fifo == 0)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageInformation,
                                     "time-critical threads run in the real-time FIFO class at priority %d",
                                     realtime);
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageInformation,
                                     "time-critical threads got no real-time priority (%s); they run at nice %d",
                                     std::strerror(fifo), nice);
}

// Best effort: an unprivileged process may not raise its priority, and that
// refusal is not an error of the thread; it gets the nearest it may have.
void ApplyPriorityLevel(int level)
{
    if (level < CThread::PriorityIdle || level > CThread::PriorityTimeCritical)
        return;
    if (level == CThread::PriorityTimeCritical)
    {
        ApplyTimeCritical();
        return;
    }
    // A thread started by a real-time one inherits its class; only time-critical
    // threads keep it.
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy != SCHED_OTHER)
    {
        param.sched_priority = 0;
        (void)pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    }
    // On Linux the nice value is per thread when addressed by thread id.
    (void)ApplyNice(LevelNiceValues[level]);
}

void* ThreadMain(void* argument)
{
    std::shared_ptr<ThreadState> state = std::move(*static_cast<std::shared_ptr<ThreadState>*>(argument));
    delete static_cast<std::shared_ptr<ThreadState>*>(argument);

    t_currentThreadId = state->id;
    ApplyPriorityLevel(state->level);
    const bool result = state->entry ? state->entry(state->user) : false;
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        state->ended = true;
        state->endedCondition.notify_all();
    }
    Registry().Remove(state->id);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result ? 1 : 0));
}

// Waits for the thread of `state` to end and reaps it when it did. A thread
// cannot wait for its own end: without limit that would never return, so it
// fails at once instead; with a limit it simply runs out of time.
uint32_t WaitForState(ThreadState& state, int milliseconds)
{
    const bool self = CThread::GetCurrentThreadId() == state.id;
    std::unique_lock<std::mutex> lock(state.mutex);
    auto hasEnded = [&state] { return state.ended; };
    if (!state.ended)
    {
        if (milliseconds < 0)
        {
            if (self)
                return CThread::WaitFailed;
            state.endedCondition.wait(lock, hasEnded);
        }
        else if (!state.endedCondition.wait_for(lock, std::chrono::milliseconds(milliseconds), hasEnded))
        {
            return CThread::WaitTimeout;
        }
    }
    // The entry has returned; joining only lets the thread finish exiting, so
    // that no code of ours still runs on it when the wait reports its end.
    if (state.joinable && !self)
    {
        pthread_join(state.thread, nullptr);
        state.joinable = false;
    }
    return CThread::WaitEnded;
}

void ReleaseState(std::shared_ptr<ThreadState>& state)
{
    if (!state)
        return;
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        if (state->joinable)
        {
            pthread_detach(state->thread);
            state->joinable = false;
        }
    }
    state.reset();
}

} // namespace

CThread::CThread(EntryFunction entry, void* user, bool start) : user(user), entry(entry)
{
    if (start)
        Start(-1.0f);
}

CThread::~CThread()
{
    ReleaseState(handle);
}

bool CThread::Start(float priority)
{
    ReleaseState(handle);
    threadId.store(0, std::memory_order_relaxed);

    auto state = std::make_shared<ThreadState>();
    state->entry = entry;
    state->user = user;
    state->id = AllocateThreadId();
    state->level = PriorityToLevel(priority);
    priorityLevel = state->level;

    // The id is published before the thread exists, so the thread sees it
    // from its first instruction and IsCurrentThread works for it at once.
    threadId.store(state->id, std::memory_order_relaxed);
    Registry().Add(state);

    auto* argument = new (std::nothrow) std::shared_ptr<ThreadState>(state);
    int error = ENOMEM;
    if (argument)
    {
        std::lock_guard<std::mutex> guard(state->mutex);
        error = pthread_create(&state->thread, nullptr, &ThreadMain, argument);
        state->joinable = error == 0;
    }
    if (error != 0)
    {
        delete argument;
        Registry().Remove(state->id);
        threadId.store(0, std::memory_order_relaxed);
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "a thread could not be started (%s)",
                                     std::strerror(error));
        return false;
    }
    handle = std::move(state);
    return true;
}

// A thread cannot be killed safely here: it may hold locks or be in the middle
// of an allocation. So Terminate gives the thread a short time to end on its
// own, then detaches it and forgets it: afterwards this object behaves as if
// never started (Wait fails at once, IsCurrentThread is false), while the
// thread itself runs on until its entry returns, and WaitForThreadId with its
// old id still waits for that real end. A thread that terminates itself is
// only forgotten.
void CThread::Terminate()
{
    if (!handle)
        return;
    if (!IsCurrentThread())
        WaitForState(*handle, TerminateGraceMilliseconds);
    ReleaseState(handle);
    threadId.store(0, std::memory_order_relaxed);
}

uint32_t CThread::Wait(int milliseconds)
{
    std::shared_ptr<ThreadState> state = handle;
    if (!state)
        return WaitFailed;
    return WaitForState(*state, milliseconds);
}

uint32_t CThread::GetThreadId() const
{
    return threadId.load(std::memory_order_relaxed);
}

bool CThread::IsCurrentThread() const
{
    const uint32_t id = threadId.load(std::memory_order_relaxed);
    return id != 0 && id == GetCurrentThreadId();
}

int CThread::PriorityToLevel(float priority)
{
    if (!(priority >= 0.0f)) // negative or NaN
        return PriorityDefault;
    const double clamped = priority > 1.0f ? 1.0 : static_cast<double>(priority);
    return static_cast<int>(clamped * 6.0);
}

int CThread::GetPriorityLevel() const
{
    return priorityLevel;
}

uint32_t CThread::GetCurrentThreadId()
{
    if (t_currentThreadId == 0)
        t_currentThreadId = AllocateThreadId();
    return t_currentThreadId;
}

void CThread::WaitForThreadId(uint32_t threadId)
{
    std::shared_ptr<ThreadState> state = Registry().Find(threadId);
    if (state)
        WaitForState(*state, -1);
}

} // namespace Velmo::System
