#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"

#include <angelscript.h>

#include <deque>
#include <memory>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// Engine user data slot of the engine's gate.
constexpr AS::asPWORD GateUserDataKey = 0x47415445; // "GATE"
// Objects waiting in the collector's list of new ones past which a collection does not wait
// for the next interval.
constexpr AS::asUINT BacklogObjects = 20000;
// How long collections pause after one waited in vain for a holder in a long call (which would
// otherwise hold up the others at their safe points at every try).
constexpr std::chrono::milliseconds PauseAfterRefusal{20};

void FreeGate(AS::asIScriptEngine* engine)
{
    delete static_cast<CScriptCollectorGate*>(engine->GetUserData(GateUserDataKey));
}

// What the collector was ever given, as far as its counts tell: objects leave it only when it
// destroys them.
std::uint64_t GivenToCollector(AS::asIScriptEngine* engine, AS::asUINT* fresh = nullptr)
{
    AS::asUINT size = 0, destroyed = 0, detected = 0, newObjects = 0, newDestroyed = 0;
    engine->GetGCStatistics(&size, &destroyed, &detected, &newObjects, &newDestroyed);
    if (fresh != nullptr)
        *fresh = newObjects;
    return static_cast<std::uint64_t>(size) + destroyed + newDestroyed;
}

// Steps of the garbage collector until nothing is left to collect (true) or `timeUp` says so
// (false). The library's steps say nothing of a cycle's end: the collection is over when its
// objects are gone, or when steps enough for whole passes over them destroyed or detected
// nothing more (what is left is alive). `progressed`: whether any step destroyed or detected.
bool CollectGarbageUntil(AS::asIScriptEngine* engine, const std::function<bool()>& timeUp, bool& progressed)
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
    progressed = false;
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
            progressed = true;
        }
        else if ((quietSteps += StepsAtOnce) > 8ull * size + 256)
            return true;
    }
}

} // namespace

// What this thread holds of one gate.
struct CScriptCollectorGate::SHeld
{
    const CScriptCollectorGate* gate = nullptr;
    int depth = 0;          // nested takes, shared
    bool collecting = false; // the gate to itself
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
    free->gate = gate;
    return free;
}

void CScriptCollectorGate::Install(AS::asIScriptEngine* engine, bool collects)
{
    auto* gate = Of(engine);
    if (gate == nullptr)
    {
        gate = new CScriptCollectorGate();
        engine->SetUserData(gate, GateUserDataKey);
        engine->SetEngineUserDataCleanupCallback(FreeGate, GateUserDataKey);
    }
    gate->collects = collects;
    // Only the product collects, at its threads' safe points.
    engine->SetEngineProperty(AS::asEP_AUTO_GARBAGE_COLLECT, 0);
}

CScriptCollectorGate* CScriptCollectorGate::Of(AS::asIScriptEngine* engine)
{
    return engine != nullptr ? static_cast<CScriptCollectorGate*>(engine->GetUserData(GateUserDataKey)) : nullptr;
}

void CScriptCollectorGate::TakeShared(std::unique_lock<std::mutex>& guard)
{
    ++entering;
    changed.wait(guard, [this] { return !wanted.load(std::memory_order_relaxed); });
    --entering;
    ++holders;
    if (entering == 0)
        changed.notify_all();
}

void CScriptCollectorGate::Enter()
{
    SHeld* held = HeldHere(this, true);
    if (held->depth++ > 0 || held->collecting)
        return;
    std::unique_lock<std::mutex> guard(lock);
    TakeShared(guard);
}

void CScriptCollectorGate::Leave()
{
    SHeld* held = HeldHere(this, false);
    if (held == nullptr || held->depth == 0)
        return;
    if (--held->depth > 0 || held->collecting)
        return;
    held->gate = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (--holders == 0 || wanted.load(std::memory_order_relaxed))
        changed.notify_all();
}

void CScriptCollectorGate::YieldToCollection()
{
    SHeld* held = HeldHere(this, false);
    if (held == nullptr || held->depth == 0 || held->collecting)
        return;
    std::unique_lock<std::mutex> guard(lock);
    if (!wanted.load(std::memory_order_relaxed))
        return;
    --holders;
    changed.notify_all();
    TakeShared(guard);
}

bool CScriptCollectorGate::CollectionDue(AS::asIScriptEngine* engine, bool* backlog) const
{
    AS::asUINT fresh = 0;
    const std::uint64_t given = GivenToCollector(engine, &fresh);
    if (backlog != nullptr)
        *backlog = fresh > BacklogObjects;
    std::lock_guard<std::mutex> guard(lock);
    return collects && (given != seenAdded || leftWork) && std::chrono::steady_clock::now() >= retryAfter;
}

bool CScriptCollectorGate::Collect(AS::asIScriptEngine* engine, std::chrono::milliseconds wait,
                                   const std::function<bool()>& timeUp, bool* finished)
{
    SHeld* held = HeldHere(this, true);
    if (held->collecting)
        return false; // a destructor that this thread's collection runs
    const int own = held->depth > 0 ? 1 : 0;
    // A record made for this collection alone is given back with it.
    const auto giveBack = [held, own] {
        if (own == 0)
            held->gate = nullptr;
    };
    {
        std::unique_lock<std::mutex> guard(lock);
        // Threads waiting to take the gate go first: no collection after another starves them.
        if (wanted.load(std::memory_order_relaxed) ||
            (entering > 0 && !changed.wait_for(guard, wait, [this] { return entering == 0; })) ||
            wanted.load(std::memory_order_relaxed))
        {
            giveBack();
            return false;
        }
        // A collection that does not wait leaves the others alone.
        if (wait.count() == 0 && holders != own)
        {
            giveBack();
            return false;
        }
        wanted.store(true, std::memory_order_release);
        if (!changed.wait_for(guard, wait, [this, own] { return holders == own; }))
        {
            wanted.store(false, std::memory_order_release);
            retryAfter = std::chrono::steady_clock::now() + PauseAfterRefusal;
            changed.notify_all();
            giveBack();
            return false;
        }
    }
    held->collecting = true;
    bool progressed = false;
    const bool done = CollectGarbageUntil(engine, timeUp, progressed);
    const std::uint64_t given = GivenToCollector(engine);
    held->collecting = false;
    giveBack();
    {
        std::lock_guard<std::mutex> guard(lock);
        seenAdded = given;
        leftWork = !done && progressed;
        wanted.store(false, std::memory_order_release);
    }
    changed.notify_all();
    if (finished != nullptr)
        *finished = done;
    return true;
}

void CScriptCollectorGate::CollectIfDue(AS::asIScriptEngine* engine, std::chrono::microseconds slice,
                                        std::chrono::milliseconds wait)
{
    if (!CollectionDue(engine))
        return;
    const auto end = std::chrono::steady_clock::now() + slice;
    Collect(engine, wait, [end] { return std::chrono::steady_clock::now() >= end; });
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
    held->depth = 1;
    gate->Leave();
}

CScriptCollectorGate::COpening::~COpening()
{
    if (gate == nullptr)
        return;
    gate->Enter();
    HeldHere(gate, false)->depth = depth;
}

} // namespace Velmo::AngelScriptEngine
