#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace Velmo::AngelScriptEngine
{

// One thread with a large stack that runs work handed to it while the caller waits: made at
// the first work and kept until the object goes, so that a compile does not pay for making
// (and unmapping) a thread and its stack each time.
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
    std::thread::id Id() const { return id; }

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
    std::thread::id id;
};

} // namespace Velmo::AngelScriptEngine
