#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"

#include <angelscript.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// Engine user data slot of the engine's gate.
constexpr AS::asPWORD GateUserDataKey = 0x47415445; // "GATE"
// Steps of the collector that each object given to it pays for, as the library's automatic
// collection steps at each new object, so that a script pays collection in proportion to the
// objects it makes however many it keeps: steps that destroy what only the collector holds
// (each looks at one object, and moves one that lived through three passes to the list of old
// objects), and steps of the search for cycles among the old ones (one object's share of a
// pass over them; a pass walks each object's references).
constexpr std::uint64_t DestroyStepsPerObject = 4;
constexpr std::uint64_t SearchStepsPerObject = 2;
// How long collections pause after one waited in vain for the turn (a holder in a long call).
constexpr std::chrono::milliseconds PauseAfterRefusal{20};
// How long the owner's threads wait for the turn while the holder that kept one of their waits
// out still has it: each of many holds in a row (a skin's teardown letting go of its scripts)
// would otherwise wait the whole limit again. Not a run's wait: a run stopped for want of the
// turn is reported as one past its time, which it must then have waited.
constexpr std::chrono::milliseconds WaitWhileRefused{5};

void FreeGate(AS::asIScriptEngine* engine)
{
    delete static_cast<CScriptCollectorGate*>(engine->GetUserData(GateUserDataKey));
}

// How many objects the collector was ever given, as far as its counts tell (modulo 2^32, as
// the library counts): objects leave it only when it destroys them.
AS::asUINT GivenToCollector(AS::asIScriptEngine* engine)
{
    AS::asUINT size = 0, destroyed = 0;
    engine->GetGCStatistics(&size, &destroyed);
    return size + destroyed;
}

// Steps of the garbage collector until nothing is left to collect (true) or `timeUp` says so
// (false). The library's steps say nothing of a cycle's end: the collection is over when its
// objects are gone, or when steps enough for whole passes over them destroyed or detected
// nothing more (what is left is alive).
bool CollectGarbageUntil(AS::asIScriptEngine* engine, const std::function<bool()>& timeUp)
{
    constexpr int StepsAtOnce = 64;
    const auto statistics = [engine](AS::asUINT& size) {
        AS::asUINT destroyed = 0, detected = 0, added = 0, newDestroyed = 0;
        engine->GetGCStatistics(&size, &destroyed, &detected, &added, &newDestroyed);
        return static_cast<unsigned long long>(destroyed) + detected + newDestroyed;
    };
    AS::asUINT size = 0;
    unsigned long long done = statistics(size);
    unsigned long long quietSteps = 0;
    for (;;)
    {
        if (size == 0)
            return true;
        if (timeUp())
            return false;
        for (int i = 0; i < StepsAtOnce; ++i)
            engine->GarbageCollect(AS::asGC_ONE_STEP, 1);
        const unsigned long long now = statistics(size);
        if (now != done)
        {
            done = now;
            quietSteps = 0;
        }
        else if ((quietSteps += StepsAtOnce) > 8ull * size + 256)
            return true;
    }
}

// Up to `steps` steps of the collector of the kind `flags` names, until `timeUp` says so or
// nothing is left to collect; takes off `steps` those made. Whether anything is left.
bool StepGarbage(AS::asIScriptEngine* engine, AS::asDWORD flags, std::uint64_t& steps,
                 const std::function<bool()>& timeUp)
{
    constexpr std::uint64_t StepsAtOnce = 64;
    for (;;)
    {
        AS::asUINT size = 0;
        engine->GetGCStatistics(&size);
        if (size == 0)
            return false;
        if (steps == 0 || timeUp())
            return true;
        const std::uint64_t now = std::min(StepsAtOnce, steps);
        engine->GarbageCollect(AS::asGC_ONE_STEP | flags, static_cast<AS::asUINT>(now));
        steps -= now;
    }
}

// Pays the steps owed, until `timeUp` says so, taking off what it paid; false when nothing
// is left to collect. The steps that destroy go first: they move the objects made since the
// last collection that live on to the old ones, so that the search walks them too and a pass
// of it is as long as the objects it walks are many (a search among a few old objects, ended
// after a few steps, would walk at each pass the references of a large container of new ones).
bool PayGarbageSteps(AS::asIScriptEngine* engine, std::uint64_t& destroySteps, std::uint64_t& searchSteps,
                     const std::function<bool()>& timeUp)
{
    return StepGarbage(engine, AS::asGC_DESTROY_GARBAGE, destroySteps, timeUp) &&
           StepGarbage(engine, AS::asGC_DESTROY_GARBAGE | AS::asGC_DETECT_GARBAGE, searchSteps, timeUp);
}

} // namespace

// What this thread holds of one gate.
struct CScriptCollectorGate::SHeld
{
    const CScriptCollectorGate* gate = nullptr;
    int depth = 0;           // nested takes
    EWho who = EWho::Owner;  // in whose line the thread waits
    bool beside = false;     // held beside the holder, without the turn
    bool collecting = false; // collects with the turn
};

CScriptCollectorGate::SHeld* CScriptCollectorGate::HeldHere(const CScriptCollectorGate* gate, bool make)
{
    // A record per gate this thread holds, reused once released (a deque: records stay where
    // they are while a collection's destructors take another engine's gate). On the heap: the
    // module's thread-local block lives in the process's small static TLS room (the audio
    // thread's block flag is initial-exec), which a host's other libraries share.
    thread_local std::unique_ptr<std::deque<SHeld>> held;
    if (held == nullptr)
    {
        if (!make)
            return nullptr;
        held = std::make_unique<std::deque<SHeld>>();
    }
    std::deque<SHeld>& records = *held;
    SHeld* free = nullptr;
    for (SHeld& record : records)
    {
        if (record.gate == gate)
            return &record;
        if (free == nullptr && record.gate == nullptr)
            free = &record;
    }
    if (!make)
        return nullptr;
    if (free == nullptr)
        free = &records.emplace_back();
    *free = SHeld{};
    free->gate = gate;
    return free;
}

void CScriptCollectorGate::Install(AS::asIScriptEngine* engine, bool collects, FOwnerLimit ownerLimit)
{
    auto* gate = Of(engine);
    if (gate == nullptr)
    {
        gate = new CScriptCollectorGate();
        engine->SetUserData(gate, GateUserDataKey);
        engine->SetEngineUserDataCleanupCallback(FreeGate, GateUserDataKey);
    }
    gate->engine = engine;
    gate->ownerLimit = ownerLimit;
    gate->collects = collects;
    // Only the product collects, on the thread that has the turn.
    engine->SetEngineProperty(AS::asEP_AUTO_GARBAGE_COLLECT, 0);
}

CScriptCollectorGate* CScriptCollectorGate::Of(AS::asIScriptEngine* engine)
{
    return engine != nullptr ? static_cast<CScriptCollectorGate*>(engine->GetUserData(GateUserDataKey)) : nullptr;
}

CScriptCollectorGate::SOwnerWait CScriptCollectorGate::LimitFor(EWho who) const
{
    return who == EWho::Owner && ownerLimit != nullptr ? ownerLimit(engine) : SOwnerWait{Clock::time_point::max()};
}

bool CScriptCollectorGate::TakeTurn(std::unique_lock<std::mutex>& guard, EWho who, SOwnerWait wait)
{
    Clock::time_point until = wait.until;
    if (!taken)
    {
        taken = true;
        ++turns;
        turnSince = Clock::now();
        return true;
    }
    if (who == EWho::Owner && !wait.whole && ownerRefusedIn == turns)
        until = std::min(until, Clock::now() + WaitWhileRefused);
    const std::uint64_t ticket = ++lastTicket;
    std::deque<std::uint64_t>& line = who == EWho::Owner ? ownerLine : threadLine;
    line.push_back(ticket);
    waiting.store(true, std::memory_order_release);
    const auto mine = [this, ticket] { return passedTo == ticket; };
    if (until == Clock::time_point::max())
        changed.wait(guard, mine);
    else if (!changed.wait_until(guard, until, mine))
    {
        line.erase(std::find(line.begin(), line.end(), ticket));
        waiting.store(!ownerLine.empty() || !threadLine.empty(), std::memory_order_release);
        if (who == EWho::Owner)
            ownerRefusedIn = turns;
        return false;
    }
    passedTo = 0;
    ++turns;
    turnSince = Clock::now();
    return true;
}

void CScriptCollectorGate::PassTurn()
{
    std::deque<std::uint64_t>* line = !ownerLine.empty() ? &ownerLine : !threadLine.empty() ? &threadLine : nullptr;
    if (line == nullptr)
    {
        taken = false;
        return;
    }
    passedTo = line->front();
    line->pop_front();
    waiting.store(!ownerLine.empty() || !threadLine.empty(), std::memory_order_release);
    changed.notify_all();
}

bool CScriptCollectorGate::Enter(EWho who)
{
    SHeld* held = HeldHere(this, true);
    if (held->depth++ > 0 || held->collecting)
        return held->collecting || !held->beside;
    held->who = who;
    const SOwnerWait until = LimitFor(who);
    std::unique_lock<std::mutex> guard(lock);
    if (TakeTurn(guard, who, until))
        return true;
    held->beside = true;
    besides.fetch_add(1, std::memory_order_release);
    return false;
}

void CScriptCollectorGate::Leave()
{
    SHeld* held = HeldHere(this, false);
    if (held == nullptr || held->depth == 0)
        return;
    if (--held->depth > 0 || held->collecting)
        return;
    held->gate = nullptr;
    if (held->beside)
    {
        held->beside = false;
        besides.fetch_sub(1, std::memory_order_release);
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    PassTurn();
}

bool CScriptCollectorGate::HandOver(bool outer)
{
    SHeld* held = HeldHere(this, false);
    if (held == nullptr || held->depth == 0 || held->collecting)
        return true;
    if (held->beside)
    {
        const SOwnerWait until = LimitFor(held->who);
        std::unique_lock<std::mutex> guard(lock);
        if (!TakeTurn(guard, held->who, until))
            return false;
        held->beside = false;
        besides.fetch_sub(1, std::memory_order_release);
        return true;
    }
    // Inside a registered call the thread may be in the middle of a change (a container's
    // sort calling back into scripts): it keeps the turn until it is out.
    if (!outer || !waiting.load(std::memory_order_acquire) || Clock::now() - turnSince < Slice)
        return true;
    const SOwnerWait until = LimitFor(held->who);
    std::unique_lock<std::mutex> guard(lock);
    if (ownerLine.empty() && threadLine.empty())
        return true;
    PassTurn();
    if (TakeTurn(guard, held->who, until))
        return true;
    held->beside = true;
    besides.fetch_add(1, std::memory_order_release);
    return false;
}

bool CScriptCollectorGate::Collect(AS::asIScriptEngine* engine, std::chrono::milliseconds wait,
                                   const std::function<bool()>& timeUp, bool* finished)
{
    return CollectSteps(engine, wait, timeUp, false, finished);
}

void CScriptCollectorGate::CollectIfDue(AS::asIScriptEngine* engine, std::chrono::microseconds slice,
                                        std::chrono::milliseconds wait)
{
    const AS::asUINT given = GivenToCollector(engine);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!collects || (given == charged && owedDestroySteps == 0 && owedSearchSteps == 0) || Clock::now() < retryAfter)
            return;
    }
    const auto end = Clock::now() + slice;
    CollectSteps(engine, wait, [end] { return Clock::now() >= end; }, true, nullptr);
}

bool CScriptCollectorGate::CollectSteps(AS::asIScriptEngine* engine, std::chrono::milliseconds wait,
                                        const std::function<bool()>& timeUp, bool paced, bool* finished)
{
    SHeld* held = HeldHere(this, true);
    if (held->collecting)
        return false; // a destructor that this thread's collection runs
    const bool holding = held->depth > 0 && !held->beside;
    // A record made for this collection alone is given back with it.
    const auto giveBack = [held] {
        if (held->depth == 0)
            held->gate = nullptr;
    };
    if (!holding)
    {
        std::unique_lock<std::mutex> guard(lock);
        // A collection that does not wait takes only a free turn.
        if ((wait.count() == 0 && taken) ||
            !TakeTurn(guard, held->depth > 0 ? held->who : EWho::Owner, SOwnerWait{Clock::now() + wait}))
        {
            if (wait.count() > 0)
                retryAfter = Clock::now() + PauseAfterRefusal;
            giveBack();
            return false;
        }
    }
    held->collecting = true;
    // With the turn, this collection alone changes what is owed: the objects given to the
    // collector since the last collection add their steps to what it left unpaid.
    const AS::asUINT given = GivenToCollector(engine);
    std::uint64_t destroySteps = 0, searchSteps = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::uint64_t fresh = static_cast<AS::asUINT>(given - charged);
        destroySteps = owedDestroySteps + fresh * DestroyStepsPerObject;
        searchSteps = owedSearchSteps + fresh * SearchStepsPerObject;
    }
    const bool done = paced ? !PayGarbageSteps(engine, destroySteps, searchSteps, timeUp)
                            : CollectGarbageUntil(engine, timeUp);
    held->collecting = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        charged = given;
        owedDestroySteps = done ? 0 : destroySteps;
        owedSearchSteps = done ? 0 : searchSteps;
        if (!holding)
            PassTurn();
    }
    giveBack();
    if (finished != nullptr)
        *finished = done;
    return true;
}

CScriptCollectorGate::COpening::COpening(AS::asIScriptEngine* engine) : gate(Of(engine))
{
    if (gate == nullptr)
        return;
    SHeld* held = HeldHere(gate, false);
    if (held == nullptr || held->depth == 0)
    {
        gate = nullptr;
        return;
    }
    if (held->collecting)
    {
        collecting = true;
        gate = nullptr;
        return;
    }
    depth = held->depth;
    who = held->who;
    held->depth = 1;
    gate->Leave();
}

CScriptCollectorGate::COpening::~COpening()
{
    if (gate == nullptr)
        return;
    gate->Enter(who);
    HeldHere(gate, false)->depth = depth;
}

CScriptCollectorGate::CLoan::CLoan(CScriptCollectorGate* gate) : gate(gate)
{
    lender = gate != nullptr ? HeldHere(gate, false) : nullptr;
    if (lender != nullptr && lender->depth == 0)
        lender = nullptr;
}

CScriptCollectorGate::CLoan::CUse::CUse(const CLoan& loan) : gate(loan.gate), lender(loan.lender)
{
    if (lender != nullptr)
        *HeldHere(gate, true) = *lender;
}

CScriptCollectorGate::CLoan::CUse::~CUse()
{
    if (lender == nullptr)
        return;
    // A blocking call of the work gave the turn away and took it back (in a record of its
    // own), or found it gone past its limit.
    if (SHeld* held = HeldHere(gate, false))
    {
        lender->beside = held->beside;
        *held = SHeld{};
    }
}

} // namespace Velmo::AngelScriptEngine
