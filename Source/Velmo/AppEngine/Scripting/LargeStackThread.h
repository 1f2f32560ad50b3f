#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmo::AngelScriptEngine
{

// One thread with a large stack that runs work handed to it while the caller waits: made at
// the first work and kept until the object goes, so that a compile does not pay for making
// (and unmapping) a thread and its stack each time. One caller at a time.
class CLargeStackThread
{
public:
    explicit CLargeStackThread(std::size_t stackBytes) : stackBytes(stackBytes) {}
    CLargeStackThread(const CLargeStackThread&) = delete;
    CLargeStackThread& operator=(const CLargeStackThread&) = delete;
    ~CLargeStackThread();

    // Runs `work` on the thread and waits for it (an exception of it comes back here); false
    // when no thread could be made: the caller runs it itself.
    bool Run(const std::function<void()>& work);
    // The thread's id (none before the first work).
    std::thread::id Id() const { return id.load(std::memory_order_acquire); }

private:
    static void* Main(void* self);

    const std::size_t stackBytes;
    std::mutex lock;
    std::condition_variable changed;
    const std::function<void()>* job = nullptr;
    std::exception_ptr failure;
    bool stopping = false;
    bool started = false;
    pthread_t thread{};
    std::atomic<std::thread::id> id{};
};

// The large-stack threads every script engine of the process compiles on: at most
// MaxThreads, each lent to one caller at a time, so that the address space their stacks
// take does not grow with the engines (a skin may keep hundreds: under a limited address
// space, allocations then failed anywhere, and the script library aborts on some).
//
// Thread rules: any thread; the pool lives while someone holds it (Shared).
class CLargeStackThreads
{
public:
    static constexpr std::size_t StackBytes = std::size_t(256) * 1024 * 1024;
    static constexpr std::size_t MaxThreads = 2;
    // How long a caller waits for a thread that others use before it runs its work itself.
    static constexpr std::chrono::seconds FreeThreadWait{30};

    CLargeStackThreads() = default;
    CLargeStackThreads(const CLargeStackThreads&) = delete;
    CLargeStackThreads& operator=(const CLargeStackThreads&) = delete;

    // The pool of the process, made for the first holder and gone (its threads joined) with
    // the last.
    static std::shared_ptr<CLargeStackThreads> Shared();

    // Runs `work` on a thread of the pool and waits for it (an exception of it comes back
    // here); work handed over from one of the pool's threads runs there at once. False when
    // no thread could be made or none came free within FreeThreadWait: the caller runs it
    // itself.
    bool Run(const std::function<void()>& work);

private:
    struct SSlot
    {
        std::unique_ptr<CLargeStackThread> thread;
        bool busy = false;
    };
    bool OnOwnThread() const;
    // A slot not in use, marked busy (a new one while there are fewer than MaxThreads); null
    // when every slot is busy.
    SSlot* TakeSlot();

    std::mutex lock;
    std::condition_variable freed;
    std::vector<std::unique_ptr<SSlot>> slots;
};

} // namespace Velmo::AngelScriptEngine
