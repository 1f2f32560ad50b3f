#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <angelscript.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "Velmo/AppEngine/Scripting/ASEngineShared.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

// CASEngine's budgets: the runs' shared time budget, what they keep against the skin's
// memory budget, and the live objects of a class.

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;
using EngineShared::CoarseNow;


// Context user data slot set on contexts handed to the library that began a budgeted run.
constexpr AS::asPWORD RequestedRunUserDataKey = 0x52454b51; // "REQ"
// How often a run's memory is measured (the allocator's totals cost a little to add up).
constexpr std::chrono::milliseconds MemoryCheckInterval{5};
// How often a run's work is measured against its share.
constexpr std::chrono::milliseconds TimeCheckInterval{1};
// A collection at a run's safe point pays for the objects made since the last one: at most
// this long, after waiting at most this long for script threads to reach theirs (the run's own
// time; what is left is owed to the next). A run's end collects for less and does not wait:
// script threads that hold the engine collect at their own.
constexpr std::chrono::microseconds CheckCollectionSlice{4000};
constexpr std::chrono::milliseconds RunCollectionWait{5};
constexpr std::chrono::microseconds RunCollectionSlice{1000};
// How long the close waits for the turn (as long as its collection waits for it), and a hold
// of the owner's thread outside its runs: past it, a script thread inside a long call keeps the
// turn, and the owner's thread goes on beside it.
constexpr std::chrono::milliseconds CloseTurnWait{20};
constexpr std::chrono::milliseconds HoldTurnWait{1000};

// The budgets as script threads read them: kept with the library's engine, which outlives
// this object while script threads hold it.
constexpr AS::asPWORD BudgetsUserDataKey = 0x42554447; // "BUDG"
struct SBudgets
{
    std::atomic<long long> timeMs{0};
    CScriptMemoryAccount memory;
};
void FreeBudgets(AS::asIScriptEngine* engine)
{
    delete static_cast<SBudgets*>(engine->GetUserData(BudgetsUserDataKey));
}
} // namespace

int CASEngine::Run(AS::asIScriptContext* prepared)
{
    if (prepared == nullptr)
        return -1;
    if (prepared != context)
        return prepared->Execute();
    AS::asIScriptFunction* entry = prepared->GetFunction(0);
    if (entry != nullptr && entry->GetDelegateFunction() != nullptr)
        entry = entry->GetDelegateFunction();
    if (runDepth == 0 && IsStoppedEntry(entry))
    {
        prepared->Unprepare();
        return AS::asEXECUTION_ABORTED;
    }
    BeginRun();
    // A run that did not get the turn within its share does not start (its end reports it).
    if (runDepth == 1 && runWithoutTurn)
    {
        EndRun(entry);
        return AS::asEXECUTION_ABORTED;
    }
    const int state = prepared->Execute();
    // What an aborted run held on its stack goes now, before the run's memory is counted.
    if (state != AS::asEXECUTION_FINISHED && runDepth == 1)
        prepared->Unprepare();
    EndRun(entry);
    return state;
}

void CASEngine::BeginRun()
{
    if (runDepth++ > 0)
        return;
    const auto now = CoarseNow();
    overBudget = false;
    overMemory = false;
    overObjects = false;
    // Time without scripts pays back what the runs before used, one for one.
    const auto idle = now - lastRunEnd;
    recentUse = idle >= recentUse ? std::chrono::steady_clock::duration{} : recentUse - idle;
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
    const auto share = std::max(budget - recentUse, budget / 20);
    runShare = std::chrono::duration_cast<std::chrono::nanoseconds>(share);
    runWorkStart = workClock.Read();
    runWaited = {};
    nextTimeCheck = now + TimeCheckInterval;
    deadline = timeBudget.count() > 0 ? now + CScriptWorkClock::Backstop(share)
                                      : std::chrono::steady_clock::time_point::max();
    // From here this thread runs script code: in its turn, which it waits for within what is
    // left of its share (one that does not get it by then is stopped as one past its time). The
    // wait is script threads' work, not the run's: it is not charged.
    runWithoutTurn = false;
    if (collectorGate != nullptr)
    {
        runWithoutTurn = !collectorGate->Enter();
        overBudget = runWithoutTurn;
    }
    memoryAtRunStart = AllocatedBytes();
    nextMemoryCheck = now + MemoryCheckInterval;
    runGuard = {};
    runGuard.mode = CScriptAllocator::EMode::Run;
    runGuard.limit = memoryBudget->GetLimit() - memoryBudget->GetUsed();
    runGuard.startAllocated = static_cast<int64_t>(memoryAtRunStart);
    CScriptAllocator::Push(runGuard);
    // A note left by an earlier run, whose references may be gone since, stops no new one.
    CScriptReferenceCounts::TakePassed(engine, context);
}

void CASEngine::EndRun(AS::asIScriptFunction* entry)
{
    if (runDepth == 0)
        return;
    // What the run left to collect goes while its thread is at a safe point, as part of the
    // run (the destructors it runs are nested runs of it), once its counts have been looked at
    // (they name what passed a limit while it is still there); not once the run is stopped.
    if (runDepth == 1 && collectorGate != nullptr && !overBudget && !overMemory &&
        !TooManyObjects(nullptr, entry != nullptr))
        collectorGate->CollectIfDue(engine, RunCollectionSlice, std::chrono::milliseconds{0});
    if (--runDepth > 0)
        return;
    // A run the library began outside a script's run (a destructor the product's code set off)
    // may end inside that code's change of a container. Counted before the turn is given up:
    // the count reads globals that script threads change in theirs (a run that never had the
    // turn ran nothing).
    if (!runWithoutTurn)
        TooManyObjects(nullptr, entry != nullptr);
    if (collectorGate != nullptr)
        collectorGate->Leave();
    CScriptAllocator::Pop(runGuard);
    const auto now = CoarseNow();
    const auto used = std::chrono::duration_cast<std::chrono::steady_clock::duration>(RunWork());
    runTime += used;
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
    recentUse = std::min(recentUse + used, budget);
    lastRunEnd = now;
    const std::ptrdiff_t keptBefore = memoryKept;
    const std::ptrdiff_t kept = memoryKept + static_cast<std::ptrdiff_t>(AllocatedBytes()) -
                                static_cast<std::ptrdiff_t>(memoryAtRunStart);
    memoryKept = std::max<std::ptrdiff_t>(0, kept);
    // Freed beyond what the owner's runs kept: memory that script threads left goes now.
    if (kept < 0 && memoryAccount != nullptr)
        memoryAccount->ReleaseKept(-kept);
    // What the runs keep stays charged; a run too short for a check that added to it past
    // what the budget allows is treated as one stopped for its memory.
    if (memoryAccount != nullptr && !memoryAccount->ChargeTo(memoryCharge, memoryKept) && memoryKept > keptBefore)
        overMemory = true;
    if (!overBudget && !overMemory)
        return;
    std::string where;
    if (entry != nullptr)
    {
        const char* section = entry->GetScriptSectionName();
        const char* name = entry->GetName();
        if (section != nullptr && *section != '\0')
            where = std::string(" (") + (name != nullptr ? name : "") + " in " + section + ")";
        if (!IsStoppedEntry(entry))
        {
            entry->AddRef();
            stoppedEntries.push_back(entry);
        }
    }
    const std::string after = entry != nullptr ? "; it is not run again until the skin is reloaded" : "";
    const std::string text =
        overBudget ? "Script aborted: it ran longer than " + std::to_string(timeBudget.count()) + " ms" + where + after
        : overObjects ? std::string(MemoryExceededText) + ": script stopped, its scripts keep more than " +
                            std::to_string(MaxObjectsOfAClass) + " " + overObjectsWhat + where + after
                      : std::string(MemoryExceededText) + ": script stopped, its scripts use more than " +
                            std::to_string(memoryBudget->GetLimit() >> 20) + " MiB" + where + after;
    // The skin's report is read at loading; later runs are stopped long after it: the
    // framework's diagnostics hear it too.
    LogText(Core::IMessageLog::MessageError, text);
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
    overBudget = false;
    overMemory = false;
    overObjects = false;
}

bool CASEngine::TooManyObjects(AS::asIScriptContext* running, bool walk)
{
    if (module == nullptr || overObjects)
        return overObjects;
    // Global initialisers run before the build that runs them has ended.
    if (!moduleCounted)
    {
        referenceCounts.AddModule(module);
        moduleCounted = true;
    }
    // A count of the library's that passed the limit in this run, wherever it is held: a walk
    // names it when one may be made now.
    const char* what = nullptr;
    if (CScriptReferenceCounts::TakePassed(engine, running != nullptr ? running : context))
    {
        what = referenceCounts.FindExcess(module, running, MaxObjectsOfAClass, walk, true);
        if (what == nullptr)
            what = "references to one object";
    }
    else
        what = referenceCounts.FindExcess(module, running, MaxObjectsOfAClass, walk);
    if (what == nullptr)
        return false;
    overObjectsWhat = what;
    overObjects = true;
    overMemory = true;
    return true;
}

void CASEngine::StopForTooManyReferences(AS::asIScriptContext* running, const char* what)
{
    CASEngine* owner = running != nullptr ? FromEngine(running->GetEngine()) : nullptr;
    if (owner != nullptr && owner->OnOwnerThread() && owner->runDepth > 0 && !owner->overObjects)
    {
        owner->overObjectsWhat = what;
        owner->overObjects = true;
        owner->overMemory = true;
    }
}

bool CASEngine::IsStoppedEntry(AS::asIScriptFunction* entry) const
{
    return entry != nullptr && std::find(stoppedEntries.begin(), stoppedEntries.end(), entry) != stoppedEntries.end();
}

void CASEngine::ReleaseStoppedEntries()
{
    std::vector<AS::asIScriptFunction*> released;
    released.swap(stoppedEntries);
    for (AS::asIScriptFunction* entry : released)
        entry->Release();
}

std::size_t CASEngine::AllocatedBytes()
{
    return CScriptAllocator::AllocatedBytes();
}

void CASEngine::LineCallback(AS::asIScriptContext* running, void*)
{
    CASEngine* owner = FromEngine(running->GetEngine());
    if (owner == nullptr)
    {
        // The engine was let go: what still runs on it (a destructor at the last release)
        // ends here.
        running->Abort();
        return;
    }
    if (!owner->OnOwnerThread() || owner->runDepth == 0)
        return; // run by someone else, outside any budget
    // A safe point of the run: another thread may take the turn when no registered call is
    // under way (the run's own context at its outer level). The run waits for it again within
    // what is left of its share; a run left without it stops.
    if (owner->collectorGate->SafePointDue())
    {
        const bool outer = running == owner->context && owner->runDepth == 1 && !running->IsNested();
        if (!owner->collectorGate->HandOver(outer))
        {
            owner->overBudget = true;
            running->Abort();
            return;
        }
    }
    if (owner->overBudget || owner->overMemory)
    {
        running->Abort();
        return;
    }
    const auto now = CoarseNow();
    if (owner->RunOverTime(now))
    {
        owner->overBudget = true;
        running->Abort();
        return;
    }
    if (now < owner->nextMemoryCheck)
        return;
    owner->nextMemoryCheck = now + MemoryCheckInterval;
    if (owner->memoryAccount != nullptr)
    {
        if (owner->TooManyObjects(running, true))
        {
            running->Abort();
            return;
        }
        const std::ptrdiff_t used = owner->memoryKept + static_cast<std::ptrdiff_t>(AllocatedBytes()) -
                                    static_cast<std::ptrdiff_t>(owner->memoryAtRunStart);
        if (!owner->memoryAccount->ChargeTo(owner->memoryCharge, used))
        {
            // The library takes exceptions only inside calls of registered functions: the run
            // is aborted, and its end says why.
            owner->overMemory = true;
            running->Abort();
            return;
        }
    }
    // After the counts (which name what passed a limit while it is still there).
    owner->collectorGate->CollectIfDue(owner->engine, CheckCollectionSlice, RunCollectionWait);
}

AS::asIScriptContext* CASEngine::RequestContext(AS::asIScriptEngine* scriptEngine, void*)
{
    // The engine was let go of: what its close destroys goes without running script code (the
    // library skips a destructor it gets no context for). Those of script threads still
    // running on it run on their own budgets.
    if (FromEngine(scriptEngine) == nullptr && IsStopped(scriptEngine) && !OnScriptThread())
        return nullptr;
    AS::asIScriptContext* requested = scriptEngine->CreateContext();
    if (requested == nullptr)
        return nullptr;
    if (OnScriptThread())
    {
        // A destructor that a script thread's collection step runs: the thread's own budget.
        requested->SetLineCallback(AS::asFUNCTION(ScriptThreadLineCallback), nullptr, AS::asCALL_CDECL);
        return requested;
    }
    requested->SetLineCallback(AS::asFUNCTION(LineCallback), nullptr, AS::asCALL_CDECL);
    CASEngine* owner = FromEngine(scriptEngine);
    if (owner != nullptr && owner->OnOwnerThread())
    {
        requested->SetExceptionCallback(AS::asFUNCTION(ExceptionCallback), owner, AS::asCALL_CDECL);
        owner->BeginRun();
        requested->SetUserData(reinterpret_cast<void*>(1), RequestedRunUserDataKey);
    }
    return requested;
}

void CASEngine::ReturnContext(AS::asIScriptEngine* scriptEngine, AS::asIScriptContext* returned, void*)
{
    if (returned->GetUserData(RequestedRunUserDataKey) != nullptr)
        if (CASEngine* owner = FromEngine(scriptEngine))
            owner->EndRun(nullptr);
    returned->Release();
}

CScriptCollectorGate::SOwnerWait CASEngine::TurnLimit(AS::asIScriptEngine* scriptEngine)
{
    const auto now = std::chrono::steady_clock::now();
    CASEngine* owner = FromEngine(scriptEngine);
    // The close, and a discard ending the script threads.
    if (owner == nullptr || IsStopped(scriptEngine))
        return {now + CloseTurnWait};
    if (!owner->OnOwnerThread() || owner->runDepth == 0)
        return {now + HoldTurnWait};
    if (owner->timeBudget.count() <= 0)
        return {std::chrono::steady_clock::time_point::max(), true};
    const auto left = std::max(std::chrono::nanoseconds{0}, owner->runShare - owner->RunWork());
    return {std::min(owner->deadline, now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(left)),
            true};
}

bool CASEngine::IsOverBudget(AS::asIScriptContext* running)
{
    if (running == nullptr)
        return false;
    CASEngine* owner = FromEngine(running->GetEngine());
    if (owner == nullptr || !owner->OnOwnerThread() || owner->runDepth == 0)
        return false;
    if (!owner->overBudget && owner->RunOverTime(CoarseNow()))
        owner->overBudget = true;
    return owner->overBudget;
}

void CASEngine::ChargeWait(AS::asIScriptContext* running, std::chrono::steady_clock::duration waited)
{
    CASEngine* owner = running != nullptr ? FromEngine(running->GetEngine()) : nullptr;
    if (owner != nullptr && owner->OnOwnerThread() && owner->runDepth > 0)
        owner->runWaited += std::chrono::duration_cast<std::chrono::nanoseconds>(waited);
}

std::chrono::nanoseconds CASEngine::RunWork() const
{
    return std::max(std::chrono::nanoseconds{0}, workClock.Read() - runWorkStart) + runWaited;
}

bool CASEngine::RunOverTime(std::chrono::steady_clock::time_point now)
{
    if (timeBudget.count() <= 0)
        return false;
    if (now >= deadline)
        return true;
    // The processor clocks cost a system call each: read once a tick of the coarse clock.
    if (now < nextTimeCheck)
        return false;
    if (RunWork() >= runShare)
        return true;
    nextTimeCheck = now + TimeCheckInterval;
    return false;
}

void CASEngine::SetTimeBudget(std::chrono::milliseconds budget)
{
    timeBudget = budget;
    PublishBudgets();
}

void CASEngine::SetMemoryBudget(AppEngine::CSkinMemoryBudget* budget)
{
    memoryBudget = budget != nullptr ? budget : &ownBudget;
    // What the runs keep moves to the new budget.
    if (memoryAccount != nullptr)
    {
        memoryAccount->SetBudget(memoryBudget);
        memoryCharge = {};
        memoryAccount->ChargeTo(memoryCharge, memoryKept);
    }
}

void CASEngine::PublishBudgets()
{
    if (engine == nullptr)
        return;
    auto* budgets = static_cast<SBudgets*>(engine->GetUserData(BudgetsUserDataKey));
    if (budgets == nullptr)
    {
        budgets = new SBudgets();
        engine->SetUserData(budgets, BudgetsUserDataKey);
        engine->SetEngineUserDataCleanupCallback(FreeBudgets, BudgetsUserDataKey);
    }
    budgets->timeMs = timeBudget.count();
    budgets->memory.SetBudget(memoryBudget);
    memoryAccount = &budgets->memory;
}

std::chrono::milliseconds CASEngine::ThreadTimeBudget(AS::asIScriptEngine* scriptEngine)
{
    const auto* budgets =
        scriptEngine != nullptr ? static_cast<SBudgets*>(scriptEngine->GetUserData(BudgetsUserDataKey)) : nullptr;
    return budgets != nullptr ? std::chrono::milliseconds(budgets->timeMs.load()) : DefaultTimeBudget;
}

CScriptMemoryAccount* CASEngine::MemoryAccount(AS::asIScriptEngine* scriptEngine)
{
    auto* budgets =
        scriptEngine != nullptr ? static_cast<SBudgets*>(scriptEngine->GetUserData(BudgetsUserDataKey)) : nullptr;
    return budgets != nullptr ? &budgets->memory : nullptr;
}

} // namespace Velmo::AngelScriptEngine
