#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace AngelScript
{
class asIScriptEngine;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// The script library's collector walks the contents of arrays and dictionaries with no lock of
// theirs, and script code on another thread may be resizing them. So every thread that runs
// script code on an engine (its owner's runs, script thread runs) holds the engine's gate,
// shared, and steps out of it at safe points (its line callbacks) and around its blocking
// calls; the library's automatic collection is off, and the product collects in steps only
// with the gate to itself: every other holder stopped at a safe point or outside scripts.
class CScriptCollectorGate
{
public:
    // Gives `engine` its gate (kept with it); `collects`: whether collections are due at all
    // (the engine's owner may turn collection off).
    static void Install(AngelScript::asIScriptEngine* engine, bool collects);
    // The gate of `engine`; null when it has none.
    static CScriptCollectorGate* Of(AngelScript::asIScriptEngine* engine);

    // This thread takes the gate (nested takes count); waits while a collection has it.
    void Enter();
    void Leave();
    // A safe point of this thread: while a collection waits for the gate, the thread steps
    // out of it until the collection is over. Cheap when none waits.
    void SafePoint()
    {
        if (wanted.load(std::memory_order_acquire))
            YieldToCollection();
    }

    // Steps of the collector until it has nothing more to do (true) or `timeUp` says so, with
    // the gate to itself: waits up to `wait` for the other holders to reach a safe point, and
    // collects nothing (false) when they did not or another collection is under way.
    // `finished` (may be null) tells whether the collection went to its end.
    bool Collect(AngelScript::asIScriptEngine* engine, std::chrono::milliseconds wait,
                 const std::function<bool()>& timeUp, bool* finished = nullptr);
    // A collection that pays for the objects given to the collector since the last one (a few
    // steps of the collector for each, and what earlier ones left unpaid), of at most `slice`
    // (what it leaves is owed on), waiting at most `wait` for the gate; none when nothing is
    // owed. So a script pays collection in proportion to the objects it makes, not to those it
    // keeps.
    void CollectIfDue(AngelScript::asIScriptEngine* engine, std::chrono::microseconds slice,
                      std::chrono::milliseconds wait);

    // The gate held (shared) for a scope on the engine owner's thread outside its runs, where
    // it lets go of code or objects the collector may be destroying too. `gate` may be null.
    class CHold
    {
    public:
        explicit CHold(CScriptCollectorGate* gate) : gate(gate)
        {
            if (gate != nullptr)
                gate->Enter();
        }
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;
        ~CHold()
        {
            if (gate != nullptr)
                gate->Leave();
        }

    private:
        CScriptCollectorGate* gate;
    };

    // Outside the gate for the length of a blocking call of a holder (a wait for a message or
    // for another thread's end): a collection may run meanwhile. Nothing that a collection
    // reads may be locked while it is open (the thread takes the gate back at its end).
    class COpening
    {
    public:
        explicit COpening(AngelScript::asIScriptEngine* engine);
        COpening(const COpening&) = delete;
        COpening& operator=(const COpening&) = delete;
        ~COpening();
        // True when the thread collects now: its wait must not block.
        bool MustNotBlock() const { return collecting; }

    private:
        CScriptCollectorGate* gate = nullptr;
        int depth = 0;
        bool collecting = false;
    };

private:
    struct SHeld;
    static SHeld* HeldHere(const CScriptCollectorGate* gate, bool make);
    void YieldToCollection();
    void TakeShared(std::unique_lock<std::mutex>& lock);
    // A collection (`paced`: of the steps owed only).
    bool CollectSteps(AngelScript::asIScriptEngine* engine, std::chrono::milliseconds wait,
                      const std::function<bool()>& timeUp, bool paced, bool* finished);

    mutable std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> wanted{false}; // a collection waits for the gate or has it
    int holders = 0;                 // threads holding the gate shared
    int entering = 0;                // threads waiting to take it: the next collection waits for them
    bool collects = true;
    unsigned charged = 0;            // objects given to the collector (its count) whose steps are owed or paid
    std::uint64_t owedDestroySteps = 0; // steps owed that the last collection left unpaid
    std::uint64_t owedSearchSteps = 0;
    // A holder that stayed in a long call kept the last collection out: none is due before.
    std::chrono::steady_clock::time_point retryAfter{};
};

} // namespace Velmo::AngelScriptEngine
