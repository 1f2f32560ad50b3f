// Script threads: "Thread", "ThreadFunction" and the namespace "Thread". A script runs one
// of its functions on a standard thread with a context of its own and exchanges "any"
// messages with it.
#include <angelscript.h>
#include <angelscript/scriptany.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <string_view>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// Context user data slot of the thread object a context runs for.
constexpr AS::asPWORD ThreadUserDataKey = 550;
// Engine user data slot of the engine's SThreadRuns.
constexpr AS::asPWORD ThreadRunsUserDataKey = 551;
constexpr const char NotInThreadText[] = "Cannot call global thread messaging in the main thread";
// Blocking waits wake this often to see whether the waiting script's run is over budget.
constexpr std::chrono::milliseconds PollSlice{50};
constexpr std::chrono::seconds ForeverSlice{10};
// A script thread's run looks at its processor time, its memory and its engine this often.
constexpr std::chrono::milliseconds ThreadCheckInterval{5};
// A collection at a check pays for the objects made since the last one: at most this long
// (what is left is owed to the next), after waiting at most this long for the engine's other
// threads to reach a safe point.
constexpr std::chrono::microseconds ThreadCollectionSlice{4000};
constexpr std::chrono::milliseconds ThreadCollectionWait{5};

// The budget of the script thread run on this thread.
struct SThreadRunBudget
{
    CScriptCollectorGate* gate = nullptr; // of the run's engine, whose turn the run takes for its scripts
    AS::asIScriptContext* context = nullptr; // the run's own (its safe points may hand the turn over)
    std::chrono::steady_clock::time_point nextCheck;
    std::chrono::nanoseconds processorStart{0};
    std::chrono::nanoseconds processorLimit{0}; // 0: none
    std::size_t memoryStart = 0;
    CScriptMemoryAccount* memory = nullptr; // the skin's budget, through the engine; may be null
    CScriptMemoryAccount::SCharge charge;   // what this run took, kept charged at its end
    bool overTime = false;
    bool overMemory = false;
    bool overReferences = false;
};

// The script thread runs of one engine, which its owner waits to end before it lets the engine
// go. Each run keeps it alive until it has counted itself out: the engine may go first.
struct SThreadRuns
{
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};
using SharedThreadRuns = std::shared_ptr<SThreadRuns>;

void FreeThreadRuns(AS::asIScriptEngine* engine)
{
    delete static_cast<SharedThreadRuns*>(engine->GetUserData(ThreadRunsUserDataKey));
}

SharedThreadRuns ThreadRunsOf(AS::asIScriptEngine* engine)
{
    auto* runs = engine != nullptr ? static_cast<SharedThreadRuns*>(engine->GetUserData(ThreadRunsUserDataKey))
                                   : nullptr;
    return runs != nullptr ? *runs : nullptr;
}

// Waits on `condition` until `ready` or `limit` (negative: none). The wait gives up, and
// aborts the waiting script, when the script runs on a script engine's own context and its
// run has used up its time budget: a skin cannot freeze the GUI thread by waiting.
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, std::int64_t limitMs,
               Ready ready)
{
    AS::asIScriptContext* caller = AS::asGetActiveContext();
    // Only the engine owner's own runs have a budget; script threads never look at the owner.
    const bool budgeted = caller != nullptr && !CASEngine::OnScriptThread();
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        if (ready())
            return true;
        if ((budgeted && CASEngine::IsOverBudget(caller)) ||
            (caller != nullptr && CASEngine::IsStopped(caller->GetEngine())))
        {
            caller->Abort();
            return false;
        }
        auto slice = std::chrono::steady_clock::now() + (limitMs < 0 ? std::chrono::milliseconds(ForeverSlice)
                                                                     : PollSlice);
        if (limitMs >= 0)
        {
            const auto end = start + std::chrono::milliseconds(limitMs);
            if (std::chrono::steady_clock::now() >= end)
                return ready();
            slice = std::min(slice, end);
        }
        if (caller != nullptr)
            slice = std::min(slice, std::chrono::steady_clock::now() + PollSlice);
        const auto waitStart = std::chrono::steady_clock::now();
        condition.wait_until(lock, slice);
        // Waiting takes no processor time, but the waiting run holds its thread all the same.
        if (budgeted)
            CASEngine::ChargeWait(caller, std::chrono::steady_clock::now() - waitStart);
    }
}

// The engine whose script makes the blocking call under way on this thread.
AS::asIScriptEngine* CallingEngine()
{
    AS::asIScriptContext* caller = AS::asGetActiveContext();
    return caller != nullptr ? caller->GetEngine() : nullptr;
}

// The end of one script thread run, which its thread reports after its last touch of the
// run's object and engine (so it outlives the object): a wait for the run waits for this, as a
// join of the thread would.
struct SRunEnd
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread::id thread;
};
using SharedRunEnd = std::shared_ptr<SRunEnd>;

void ReportRunEnd(const SharedRunEnd& end)
{
    std::lock_guard<std::mutex> guard(end->lock);
    end->done = true;
    end->ended.notify_all();
}

class ASThread
{
public:
    // Messages: "any" objects, one reference each, oldest first. What a script sends is the
    // library's copy of its argument: the sender may store into its own "any" again at once.
    class MessageQueue
    {
    public:
        void Push(AS::CScriptAny* message)
        {
            if (message == nullptr)
                return;
            message->AddRef();
            {
                std::lock_guard<std::mutex> guard(mutex);
                messages.push_back(message);
            }
            condition.notify_one();
        }

        // Whether a message is there, waiting up to `timeoutMs` (negative: as long as it takes,
        // in slices); false also when the waiting script was aborted.
        bool WaitForOne(std::int64_t timeoutMs)
        {
            std::unique_lock<std::mutex> lock(mutex);
            return WaitUntil(lock, condition, timeoutMs, [this] { return !messages.empty(); });
        }

        // The oldest message, or null.
        AS::CScriptAny* TryPop()
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (messages.empty())
                return nullptr;
            AS::CScriptAny* message = messages.front();
            messages.pop_front();
            return message;
        }

        void Clear()
        {
            std::deque<AS::CScriptAny*> taken;
            {
                std::lock_guard<std::mutex> guard(mutex);
                taken.swap(messages);
            }
            for (AS::CScriptAny* message : taken)
                message->Release();
        }

        void EnumReferences(AS::asIScriptEngine* engine)
        {
            std::lock_guard<std::mutex> guard(mutex);
            for (AS::CScriptAny* message : messages)
                engine->GCEnumCallback(message);
        }

        ~MessageQueue() { Clear(); }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        std::deque<AS::CScriptAny*> messages;
    };

    ASThread(AS::asIScriptEngine* engine, AS::asIScriptFunction* function, std::vector<AS::asIScriptFunction*> code)
        : engine(engine), function(function), code(std::move(code))
    {
    }
    ASThread(const ASThread&) = delete;
    ASThread& operator=(const ASThread&) = delete;

    void AddRef()
    {
        gcFlag.store(false, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed);
    }

    void Release()
    {
        gcFlag.store(false, std::memory_order_relaxed);
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy();
    }

    void SetGCFlag() { gcFlag.store(true, std::memory_order_relaxed); }
    bool GetGCFlag() { return gcFlag.load(std::memory_order_relaxed); }
    int GetRefCount() { return count.load(std::memory_order_relaxed); }

    void EnumReferences(AS::asIScriptEngine* gcEngine)
    {
        inbound.EnumReferences(gcEngine);
        outbound.EnumReferences(gcEngine);
        std::lock_guard<std::mutex> guard(lock);
        if (function != nullptr)
            gcEngine->GCEnumCallback(function);
    }

    void ReleaseReferences(AS::asIScriptEngine*)
    {
        inbound.Clear();
        outbound.Clear();
        AS::asIScriptFunction* released = nullptr;
        AS::asIScriptContext* returned = nullptr;
        AS::asIScriptEngine* codeEngine = nullptr;
        std::vector<AS::asIScriptFunction*> releasedCode;
        {
            std::lock_guard<std::mutex> guard(lock);
            released = function;
            returned = context;
            codeEngine = engine;
            releasedCode.swap(code);
            function = nullptr;
            context = nullptr;
            engine = nullptr;
        }
        if (released != nullptr)
            released->Release();
        if (returned != nullptr)
            returned->Release();
        // The code the function may belong to goes last, kept while lambdas of it are held.
        for (AS::asIScriptFunction* held : releasedCode)
            CASEngine::ReleaseCode(codeEngine, held);
    }

    bool Run()
    {
        std::lock_guard<std::mutex> guard(lock);
        // No thread starts on an engine that its owner is letting go (a destructor at teardown).
        if (function == nullptr || engine == nullptr || running || CASEngine::IsStopped(engine))
            return false;
        running = true;
        gcFlag.store(false, std::memory_order_relaxed);
        count.fetch_add(1, std::memory_order_relaxed); // the run's own reference
        engine->AddRef(); // the library's engine outlives the run, whatever its owner does
        runs = ThreadRunsOf(engine);
        CountRun(runs, 1);
        runEnd = std::make_shared<SRunEnd>();
        try
        {
            thread = std::thread(&ASThread::ThreadMain, this, engine, runEnd);
            runEnd->thread = thread.get_id();
        }
        catch (const std::system_error&)
        {
            runEnd = nullptr;
            running = false;
            count.fetch_sub(1, std::memory_order_relaxed); // the caller still holds one
            CountRun(runs, -1);
            engine->Release();
            return false;
        }
        return true;
    }

    bool IsRunning()
    {
        std::lock_guard<std::mutex> guard(lock);
        return running;
    }

    void Send(AS::CScriptAny* message) { inbound.Push(message); }
    AS::CScriptAny* Receive(std::int64_t timeoutMs) { return Pop(outbound, timeoutMs); }
    AS::CScriptAny* ReceiveForever() { return PopForever(outbound); }

    // 1 once the run has ended and let go of what it held, 0 when the time ran out first, -1
    // when no run was started since the last wait that saw one end, or the run waits for
    // itself.
    int Wait(std::int64_t timeoutMs)
    {
        const CScriptCollectorGate::COpening opening(CallingEngine());
        if (opening.MustNotBlock())
            timeoutMs = 0;
        SharedRunEnd end;
        {
            std::lock_guard<std::mutex> guard(lock);
            end = runEnd;
        }
        if (end == nullptr)
            return -1;
        std::unique_lock<std::mutex> guard(end->lock);
        if (!end->done && end->thread == std::this_thread::get_id())
            return -1;
        if (!WaitUntil(guard, end->ended, timeoutMs, [&end] { return end->done; }))
            return 0;
        guard.unlock();
        std::lock_guard<std::mutex> own(lock);
        if (runEnd == end)
            runEnd = nullptr;
        return 1;
    }

    // The oldest message, waiting up to `timeoutMs` (negative: as long as it takes, in slices;
    // null then only when the waiting script was aborted). The wait is outside the collector's
    // gate, the taking inside it: a collection counts a message either in the queue or with the
    // script. A destructor that a collection runs waits not at all: the engine's other threads
    // wait for it.
    static AS::CScriptAny* Pop(MessageQueue& queue, std::int64_t timeoutMs)
    {
        const auto start = std::chrono::steady_clock::now();
        for (;;)
        {
            if (AS::CScriptAny* message = queue.TryPop())
                return message;
            std::int64_t left = timeoutMs;
            if (timeoutMs > 0)
                left = std::max<std::int64_t>(
                    0, timeoutMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - start)
                                       .count());
            bool arrived = false;
            {
                const CScriptCollectorGate::COpening opening(CallingEngine());
                arrived = queue.WaitForOne(opening.MustNotBlock() ? 0 : left);
            }
            // Another receiver of the same queue may have taken it meanwhile: wait again.
            if (!arrived)
                return queue.TryPop();
        }
    }
    static AS::CScriptAny* PopForever(MessageQueue& queue) { return Pop(queue, -1); }

    MessageQueue inbound;
    MessageQueue outbound;

private:
    ~ASThread() = default;

    // Runs detach their threads: the object does not wait for its run's thread, which touches
    // it no more once it has dropped its own reference.
    void Destroy()
    {
        ReleaseReferences(nullptr);
        delete this;
    }

    static void CountRun(const SharedThreadRuns& runs, int change)
    {
        if (runs == nullptr)
            return;
        std::lock_guard<std::mutex> guard(runs->lock);
        runs->running += change;
        if (runs->running == 0)
            runs->ended.notify_all();
    }

    void ThreadMain(AS::asIScriptEngine* runEngine, SharedRunEnd end)
    {
        AS::asIScriptContext* running_context = nullptr;
        SharedThreadRuns ownRuns;
        // From here the run touches the engine's objects: in its turn.
        CScriptCollectorGate* gate = CScriptCollectorGate::Of(runEngine);
        if (gate != nullptr)
            gate->Enter(CScriptCollectorGate::EWho::ScriptThread);
        {
            std::unique_lock<std::mutex> guard(lock);
            // Nobody joins a run's thread: an object that a teardown stopped past its budget
            // leaves in memory on purpose would otherwise keep a finished thread for good.
            thread.detach();
            ownRuns = runs;
            if (function != nullptr && engine != nullptr && context == nullptr)
                context = engine->CreateContext();
            if (function == nullptr || engine == nullptr || context == nullptr)
            {
                if (function != nullptr && engine != nullptr)
                    engine->WriteMessage("", 0, 0, AS::asMSGTYPE_ERROR, "Failed to start thread: no available context");
                running = false;
                guard.unlock();
                Release();
                if (gate != nullptr)
                    gate->Leave();
                runEngine->Release();
                AS::asThreadCleanup();
                CountRun(ownRuns, -1);
                ReportRunEnd(end);
                return;
            }
            running_context = context;
            running_context->SetLineCallback(AS::asFUNCTION(ScriptThreadLineCallback), nullptr, AS::asCALL_CDECL);
            if (running_context->Prepare(function) >= 0)
                running_context->SetUserData(this, ThreadUserDataKey);
        }
        SThreadRunBudget budget;
        budget.gate = gate;
        budget.context = running_context;
        CASEngine::SetScriptThreadRun(&budget);
        budget.processorStart = CScriptWorkClock::ThisThread();
        budget.processorLimit = CASEngine::ThreadTimeBudget(runEngine);
        budget.memoryStart = CASEngine::AllocatedBytes();
        budget.memory = CASEngine::MemoryAccount(runEngine);
        CScriptAllocator::SGuard largeRequests;
        largeRequests.limit = budget.memory != nullptr ? budget.memory->GetRemaining() : INT64_MAX;
        largeRequests.startAllocated = static_cast<int64_t>(budget.memoryStart);
        // A skin past its memory budget starts no more script runs (a chain of threads).
        if (budget.memory != nullptr && budget.memory->IsExceeded())
            budget.overMemory = true;
        else if (running_context->GetState() == AS::asEXECUTION_PREPARED)
        {
            CScriptAllocationScope watched(largeRequests);
            CScriptReferenceCounts::NoteThreadRun(runEngine, true);
            const int state = running_context->Execute();
            CScriptReferenceCounts::NoteThreadRun(runEngine, false);
            if (CScriptReferenceCounts::TakePassed(runEngine, running_context))
                budget.overReferences = true;
            // A growth the guard refused, not caught by the script, stopped the run.
            const char* raised =
                state == AS::asEXECUTION_EXCEPTION ? running_context->GetExceptionString() : nullptr;
            if (largeRequests.overMemory && raised != nullptr &&
                std::strcmp(raised, CASEngine::MemoryExceededText) == 0 && budget.memory != nullptr)
            {
                budget.overMemory = true;
                budget.memory->NoteRefused(largeRequests.refused);
            }
            // A run too short for a check is measured at its end.
            const auto grown =
                static_cast<int64_t>(CASEngine::AllocatedBytes()) - static_cast<int64_t>(budget.memoryStart);
            if (budget.memory != nullptr && !budget.overMemory && !budget.memory->ChargeTo(budget.charge, grown))
                budget.overMemory = true;
        }
        // Logs belong to the engine's owner: a script thread reports on the error stream.
        if (budget.overTime)
            std::fprintf(stderr, "Script thread aborted: it ran longer than %lld ms\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(budget.processorLimit).count()));
        else if (budget.overReferences)
            std::fprintf(stderr, "%s: script thread stopped, its scripts keep more than %d references to one object\n",
                         CASEngine::MemoryExceededText, CASEngine::MaxObjectsOfAClass);
        else if (budget.overMemory)
            std::fprintf(stderr, "%s: script thread stopped, its skin uses more than %lld MiB\n",
                         CASEngine::MemoryExceededText,
                         static_cast<long long>(budget.memory != nullptr ? budget.memory->GetLimit() >> 20 : 0));
        // What the run stored in the script's globals outlives it: its charge stays.
        if (budget.memory != nullptr)
            budget.memory->Keep(budget.charge);
        {
            std::lock_guard<std::mutex> guard(lock);
            running = false;
            running_context->SetUserData(nullptr, ThreadUserDataKey);
            context = nullptr;
        }
        // The run's reference first (it may be the last: the object then goes on this thread,
        // while the context still keeps the library's engine alive); the context last, since
        // the engine may go with it.
        Release();
        running_context->Release();
        if (gate != nullptr)
            gate->Leave();
        budget.gate = nullptr; // it goes with the engine
        runEngine->Release();
        AS::asThreadCleanup();
        CASEngine::SetScriptThreadRun(nullptr);
        // Nothing of the engine's is touched from here: its owner may let it go.
        CountRun(ownRuns, -1);
        ReportRunEnd(end);
    }

    AS::asIScriptEngine* engine;
    AS::asIScriptContext* context = nullptr;
    AS::asIScriptFunction* function;
    // The code compiled on the fly that was running where the thread was made (one reference
    // each): its function may be a lambda of it, which the library requires to go first.
    std::vector<AS::asIScriptFunction*> code;
    std::thread thread; // detached by the run itself
    std::mutex lock;
    bool running = false;
    SharedRunEnd runEnd; // of the latest run, until a wait has seen it end
    SharedThreadRuns runs; // of the engine of the latest run
    std::atomic<int> count{1};
    std::atomic<bool> gcFlag{false};
};

ASThread* CreateThread(AS::asIScriptFunction* function)
{
    AS::asIScriptContext* caller = AS::asGetActiveContext();
    if (caller == nullptr)
    {
        if (function != nullptr)
            function->Release();
        return nullptr;
    }
    AS::asIScriptEngine* engine = caller->GetEngine();
    std::vector<AS::asIScriptFunction*> code;
    for (AS::asUINT level = 0; level < caller->GetCallstackSize(); ++level)
    {
        // Only code compiled on the fly: a module owns its functions' lambdas, and a global's
        // initialiser held past the close outlives what the library lets it.
        AS::asIScriptFunction* running = caller->GetFunction(level);
        if (running != nullptr && running->GetFuncType() == AS::asFUNC_SCRIPT &&
            std::string_view(running->GetName()) == CASEngine::CompiledOnTheFlyName &&
            std::find(code.begin(), code.end(), running) == code.end())
        {
            running->AddRef();
            code.push_back(running);
        }
    }
    auto* thread = new ASThread(engine, function, std::move(code));
    engine->NotifyGarbageCollectorOfNewObject(thread, engine->GetTypeInfoByName("Thread"));
    return thread;
}

ASThread* CallingThread()
{
    AS::asIScriptContext* caller = AS::asGetActiveContext();
    auto* thread = caller != nullptr ? static_cast<ASThread*>(caller->GetUserData(ThreadUserDataKey)) : nullptr;
    if (thread == nullptr && caller != nullptr)
        caller->SetException(NotInThreadText);
    return thread;
}

AS::CScriptAny* GlobalReceive(std::int64_t timeoutMs)
{
    ASThread* thread = CallingThread();
    return thread != nullptr ? ASThread::Pop(thread->inbound, timeoutMs) : nullptr;
}

AS::CScriptAny* GlobalReceiveForever()
{
    ASThread* thread = CallingThread();
    return thread != nullptr ? ASThread::PopForever(thread->inbound) : nullptr;
}

void GlobalSend(AS::CScriptAny* message)
{
    if (ASThread* thread = CallingThread())
        thread->outbound.Push(message);
}

} // namespace

void ScriptThreadLineCallback(AS::asIScriptContext* running, void*)
{
    auto* run = static_cast<SThreadRunBudget*>(CASEngine::ScriptThreadRun());
    if (run == nullptr)
        return;
    SThreadRunBudget& budget = *run;
    // A safe point of the run: another thread may take the turn when no registered call is
    // under way (the run's own context, not nested in a call of its).
    if (budget.gate != nullptr && budget.gate->SafePointDue())
        budget.gate->HandOver(running == budget.context && !running->IsNested());
    timespec coarse{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const std::chrono::steady_clock::time_point now(std::chrono::seconds(coarse.tv_sec) +
                                                   std::chrono::nanoseconds(coarse.tv_nsec));
    if (now < budget.nextCheck)
        return;
    budget.nextCheck = now + ThreadCheckInterval;
    // Loops of a script thread end once the engine's owner has let the engine go.
    if (CASEngine::IsStopped(running->GetEngine()) || budget.overTime || budget.overMemory)
    {
        running->Abort();
        return;
    }
    if (CScriptReferenceCounts::TakePassed(running->GetEngine(), running))
    {
        budget.overReferences = true;
        running->Abort();
        return;
    }
    if (budget.processorLimit.count() > 0 &&
        CScriptWorkClock::ThisThread() - budget.processorStart >= budget.processorLimit)
    {
        budget.overTime = true;
        running->Abort();
        return;
    }
    const auto grown = static_cast<int64_t>(CASEngine::AllocatedBytes()) - static_cast<int64_t>(budget.memoryStart);
    if (budget.memory != nullptr && !budget.memory->ChargeTo(budget.charge, grown))
    {
        budget.overMemory = true;
        running->Abort();
        return;
    }
    // After the checks (which see what the run holds): the garbage of a busy thread is
    // collected on it (also when the owner's thread runs no script).
    if (budget.gate != nullptr)
        budget.gate->CollectIfDue(running->GetEngine(), ThreadCollectionSlice, ThreadCollectionWait);
}

bool EndScriptThreads(AS::asIScriptEngine* engine, std::chrono::milliseconds limit)
{
    const SharedThreadRuns runs = ThreadRunsOf(engine);
    if (runs == nullptr)
        return true;
    // The runs need the turn to reach the checks that end them: a caller that has it (a run
    // that discards the module) gives it away meanwhile.
    const CScriptCollectorGate::COpening opening(limit.count() > 0 ? engine : nullptr);
    if (opening.MustNotBlock())
        limit = std::chrono::milliseconds(0);
    std::unique_lock<std::mutex> guard(runs->lock);
    return runs->ended.wait_for(guard, limit, [&runs] { return runs->running == 0; });
}

bool RegisterThreadAPI(AS::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return false;
    if (engine->GetUserData(ThreadRunsUserDataKey) == nullptr)
    {
        engine->SetUserData(new SharedThreadRuns(std::make_shared<SThreadRuns>()), ThreadRunsUserDataKey);
        engine->SetEngineUserDataCleanupCallback(FreeThreadRuns, ThreadRunsUserDataKey);
    }
    engine->RegisterFuncdef("void ThreadFunction()");
    engine->RegisterObjectType("Thread", 0, AS::asOBJ_REF | AS::asOBJ_GC);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_ADDREF, "void f()", AS::asMETHOD(ASThread, AddRef),
                                    AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_RELEASE, "void f()", AS::asMETHOD(ASThread, Release),
                                    AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_SETGCFLAG, "void f()", AS::asMETHOD(ASThread, SetGCFlag),
                                    AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_GETGCFLAG, "bool f()", AS::asMETHOD(ASThread, GetGCFlag),
                                    AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_GETREFCOUNT, "int f()",
                                    AS::asMETHOD(ASThread, GetRefCount), AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_ENUMREFS, "void f(int&in)",
                                    AS::asMETHOD(ASThread, EnumReferences), AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("Thread", AS::asBEHAVE_RELEASEREFS, "void f(int&in)",
                                    AS::asMETHOD(ASThread, ReleaseReferences), AS::asCALL_THISCALL);
    engine->RegisterObjectMethod("Thread", "bool run()", AS::asMETHOD(ASThread, Run), AS::asCALL_THISCALL);
    engine->RegisterObjectMethod("Thread", "bool isRunning()", AS::asMETHOD(ASThread, IsRunning),
                                 AS::asCALL_THISCALL);
    engine->RegisterObjectMethod("Thread", "void send(any &in)", AS::asMETHOD(ASThread, Send), AS::asCALL_THISCALL);
    engine->RegisterObjectMethod("Thread", "any@ receiveForever()", AS::asMETHOD(ASThread, ReceiveForever),
                                 AS::asCALL_THISCALL);
    engine->RegisterObjectMethod("Thread", "any@ receive(int64 timeout=-1)", AS::asMETHOD(ASThread, Receive),
                                 AS::asCALL_THISCALL);
    engine->RegisterObjectMethod("Thread", "int wait(int64 timeout=-1)", AS::asMETHOD(ASThread, Wait),
                                 AS::asCALL_THISCALL);
    engine->SetDefaultNamespace("Thread");
    engine->RegisterGlobalFunction("any@ Receive(int64 timeout=-1)", AS::asFUNCTION(GlobalReceive),
                                   AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("any@ ReceiveForever()", AS::asFUNCTION(GlobalReceiveForever), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("void Send(any& in)", AS::asFUNCTION(GlobalSend), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("Thread@ CreateThread(ThreadFunction @func)", AS::asFUNCTION(CreateThread),
                                   AS::asCALL_CDECL);
    engine->SetDefaultNamespace("");
    return true;
}

} // namespace Velmo::AngelScriptEngine
