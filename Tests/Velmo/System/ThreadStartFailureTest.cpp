#include "Support/FunctionCommand.h"
#include "Support/SanitizedBuild.h"
#include "Velmo/System/MessageLoop.h"
#include "Velmo/System/Thread.h"
#include "Velmo/System/WorkerThreadsPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Velmo::System::CMessageLoop;
using Velmo::System::CThread;
using Velmo::System::CWorkerThreadsPool;

namespace
{

// Hang guard of the child: a start that waits for a thread that never came gets killed.
constexpr int ChildTimeLimitSeconds = 60;
// More loops than any stack cache or address-space margin leaves room for.
constexpr int MaxLoops = 200;

bool Entry(void*)
{
    return true;
}

// Runs `body` in a child process whose address space is capped a little above what it
// uses at the fork, so that new thread stacks cannot be mapped. The child's exit code is
// `body`'s result; -signal when it was killed (by the hang guard, or a crash).
int RunUnderTightAddressSpace(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(ChildTimeLimitSeconds);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0)
            _exit(100);
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 20);
        const rlimit space{limit, limit};
        if (setrlimit(RLIMIT_AS, &space) != 0)
            _exit(101);
        _exit(body());
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ChildTimeLimitSeconds + 30);
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -SIGKILL;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace

// Loops are started until the system refuses a thread (cached stacks may serve the first
// few). The refused start returns false instead of waiting for a loop that never runs,
// leaves the loop stopped, and what callers do next fails at once too.
TEST(ThreadStartFailure, RefusedThreadsFailTheirStartsAtOnceAndNothingWaitsForThem)
{
    if (Velmo::Tests::SanitizedBuild)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    const int result = RunUnderTightAddressSpace([] {
        std::vector<std::unique_ptr<CMessageLoop>> loops;
        CMessageLoop* refused = nullptr;
        for (int i = 0; i < MaxLoops && refused == nullptr; ++i)
        {
            loops.push_back(std::make_unique<CMessageLoop>());
            if (!loops.back()->Start(-1.0f))
                refused = loops.back().get();
        }
        if (refused == nullptr)
            return 10; // never refused: nothing was tested
        if (refused->IsActive())
            return 11;
        bool ran = false;
        if (refused->InvokeAndWait(new Velmo::Tests::CFunctionCommand([&] { ran = true; }), 1) || ran)
            return 12;

        // The bare thread: no id, nothing to wait for, not current anywhere.
        CThread thread(&Entry, nullptr, false);
        if (thread.Start(0.5f))
            return 13;
        if (thread.GetThreadId() != 0 || thread.IsCurrentThread() || thread.Wait(-1) != CThread::WaitFailed)
            return 14;

        // A pool whose workers were all refused: a waited task runs on the waiting thread.
        {
            CWorkerThreadsPool pool(2, -1.0f);
            std::atomic<int> runs{0};
            Velmo::Tests::CFunctionCommand work([&] { runs++; });
            std::unique_ptr<Velmo::System::IWaitablePoolWorkerTask> task(pool.CreateWaitableTask(&work, 0));
            if (pool.GetWorkerCount() != 0)
                return 15;
            task->Signal();
            task->Wait();
            if (runs.load() != 1)
                return 16;
        }

        // The running loops still stop and go as before.
        loops.clear();
        return 0;
    });
    EXPECT_EQ(result, 0) << "child exit code (negative: killed by that signal; 10+: the check that failed)";
}
