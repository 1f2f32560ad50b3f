#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Velmo::System
{

// Synchronous invokes across threads, with the rule of sent window messages:
// a thread blocked waiting for another thread keeps running the synchronous
// requests addressed to the invokers it serves. Two threads that invoke each
// other synchronously therefore cannot deadlock.

// Wake-up flag of one thread: set by whoever has news for that thread
// (a finished request, a new request for one of its invokers).
class CThreadSignal
{
public:
    void Set();
    // The calling thread's own signal; it lives as long as the thread.
    static CThreadSignal& Current();

private:
    friend class CSynchronousRequest;
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false;
};

// An invoker whose owner thread serves its synchronous requests while that
// thread waits for a synchronous request of its own.
class ISynchronousRequestServer
{
public:
    // Runs one pending synchronous request; false when there was none.
    // Called only on the thread the server is registered on.
    virtual bool ServeSynchronousRequest() = 0;

protected:
    ~ISynchronousRequestServer() = default;
};

// Registers a server on the calling thread for the scope's lifetime; the
// scope must end on the thread it began on.
class CSynchronousServerScope
{
public:
    explicit CSynchronousServerScope(ISynchronousRequestServer* server);
    ~CSynchronousServerScope();
    CSynchronousServerScope(const CSynchronousServerScope&) = delete;
    CSynchronousServerScope& operator=(const CSynchronousServerScope&) = delete;

    // Runs one pending request of every server of the calling thread; true
    // when any ran.
    static bool ServeCurrentThread();

private:
    ISynchronousRequestServer* server;
};

// One synchronous request in flight. It lives on the waiting thread's stack;
// the serving thread calls Complete exactly once and must not touch the
// request afterwards.
class CSynchronousRequest
{
public:
    CSynchronousRequest();
    CSynchronousRequest(const CSynchronousRequest&) = delete;
    CSynchronousRequest& operator=(const CSynchronousRequest&) = delete;

    // Any thread: releases the waiter with `result`.
    void Complete(bool result);
    // On the thread that made the request: returns the result once Complete
    // has run, serving this thread's synchronous requests meanwhile.
    bool Wait();

private:
    CThreadSignal& signal;
    bool done = false; // guarded by signal.mutex
    bool result = false;
};

} // namespace Velmo::System
