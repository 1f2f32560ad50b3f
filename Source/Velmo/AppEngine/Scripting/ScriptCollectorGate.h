#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace AngelScript
{
class asIScriptEngine;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// Script code of one engine runs on one thread at a time, in turns: the script library is not
// safe for script code that shares objects across threads (two threads that write one handle
// drift the counts it changes), nor is its collector, which walks the contents of arrays and
// dictionaries with no lock of theirs. Every thread that runs script code on an engine (its
// owner's runs, script thread runs) takes the engine's turn and keeps it until it leaves, or
// until a safe point of its own (a line callback outside any registered call) finds another
// thread waiting after it has had the turn for a slice; it gives the turn away for the length
// of its blocking calls. The owner's threads are served before script threads, and its compiles
// take the turn too (the compiler changes lists that running script code reads). The library's
// automatic collection is off: the product collects in steps on the thread that has the turn.
//
// The owner's threads wait for the turn within a limit the owner sets (its run's budget): a
// thread that did not get it by then holds the gate beside the holder (a script thread inside
// a long call), as every holder did before turns, and ends what it does soon.
class CScriptCollectorGate
{
    struct SHeld;

public:
    using Clock = std::chrono::steady_clock;
    // Who waits for the turn: the owner's threads go first.
    enum class EWho
    {
        Owner,
        ScriptThread
    };
    // How long a holder keeps the turn while another thread waits for it.
    static constexpr std::chrono::microseconds Slice{1000};
    // How long the owner's thread waits for the turn for what it does on `engine` now: until
    // `until`; `whole`: the wait is a run's, whose share of the budget is its own to wait (never
    // cut short because an earlier wait of the owner's ran out in the same turn).
    struct SOwnerWait
    {
        Clock::time_point until;
        bool whole = false;
    };
    using FOwnerLimit = SOwnerWait (*)(AngelScript::asIScriptEngine* engine);

    // Gives `engine` its gate (kept with it); `collects`: whether collections are due at all
    // (the engine's owner may turn collection off).
    static void Install(AngelScript::asIScriptEngine* engine, bool collects, FOwnerLimit ownerLimit);
    // The gate of `engine`; null when it has none.
    static CScriptCollectorGate* Of(AngelScript::asIScriptEngine* engine);

    // This thread takes the turn (nested takes count), a script thread as long as it takes, the
    // owner's within its limit; false when it holds the gate beside the holder instead.
    bool Enter(EWho who = EWho::Owner);
    void Leave();
    // Whether a safe point of a holder has anything to do (another thread waits for the turn, or
    // a thread holds the gate beside the holder). Cheap.
    bool SafePointDue() const
    {
        return waiting.load(std::memory_order_acquire) || besides.load(std::memory_order_acquire) > 0;
    }
    // A safe point of this thread; `outer`: no registered call of its run is under way. There,
    // when another thread waits and this one has had the turn for its slice, it hands the turn
    // over and waits for it again; a thread beside the holder takes the turn again at any safe
    // point. False when the thread is beside the holder afterwards.
    bool HandOver(bool outer);

    // Steps of the collector until it has nothing more to do (true) or `timeUp` says so, with
    // the turn: waits up to `wait` for it when this thread does not have it, and collects
    // nothing (false) when it did not come or this thread collects already. `finished` (may be
    // null) tells whether the collection went to its end.
    bool Collect(AngelScript::asIScriptEngine* engine, std::chrono::milliseconds wait,
                 const std::function<bool()>& timeUp, bool* finished = nullptr);
    // A collection that pays for the objects given to the collector since the last one (a few
    // steps of the collector for each, and what earlier ones left unpaid), of at most `slice`
    // (what it leaves is owed on), waiting at most `wait` for the turn; none when nothing is
    // owed. So a script pays collection in proportion to the objects it makes, not to those it
    // keeps.
    void CollectIfDue(AngelScript::asIScriptEngine* engine, std::chrono::microseconds slice,
                      std::chrono::milliseconds wait);

    // The turn held for a scope on the engine owner's thread outside its runs, where it lets
    // go of code or objects that script code of other threads may hold too. `gate` may be null.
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

    // The turn given away for the length of a blocking call of a holder (a wait for a message
    // or for other threads' ends): other threads run script code and collect meanwhile.
    // Nothing that script code or a collection reads may be locked while it is open (the
    // thread waits for the turn again at its end).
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
        EWho who = EWho::Owner;
        bool collecting = false;
    };

    // This thread's hold lent to work that another thread does for it while this one waits
    // (the owner's compiles on its large stack): the other thread holds the gate as this one
    // does while it uses the loan.
    class CLoan
    {
    public:
        explicit CLoan(CScriptCollectorGate* gate);
        CLoan(const CLoan&) = delete;
        CLoan& operator=(const CLoan&) = delete;

        // The loan in use on the working thread, for the length of the work.
        class CUse
        {
        public:
            explicit CUse(const CLoan& loan);
            CUse(const CUse&) = delete;
            CUse& operator=(const CUse&) = delete;
            ~CUse();

        private:
            CScriptCollectorGate* gate = nullptr;
            SHeld* lender = nullptr;
        };

    private:
        CScriptCollectorGate* gate = nullptr;
        SHeld* lender = nullptr; // null: this thread held nothing to lend
    };

private:
    static SHeld* HeldHere(const CScriptCollectorGate* gate, bool make);
    SOwnerWait LimitFor(EWho who) const;
    // Takes the turn with `guard` held: at once when it is free, else in line until `wait.until`.
    bool TakeTurn(std::unique_lock<std::mutex>& guard, EWho who, SOwnerWait wait);
    // Passes the turn to the first in line, or frees it (`lock` held).
    void PassTurn();
    // A collection (`paced`: of the steps owed only).
    bool CollectSteps(AngelScript::asIScriptEngine* engine, std::chrono::milliseconds wait,
                      const std::function<bool()>& timeUp, bool paced, bool* finished);

    AngelScript::asIScriptEngine* engine = nullptr;
    FOwnerLimit ownerLimit = nullptr;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> waiting{false}; // a thread waits in line for the turn
    std::atomic<int> besides{0};      // threads that hold the gate beside the holder
    bool taken = false;               // the turn is a thread's, or passed to the first in line
    std::deque<std::uint64_t> ownerLine;  // tickets of the owner's threads waiting, first first
    std::deque<std::uint64_t> threadLine; // and of script threads
    std::uint64_t lastTicket = 0;
    std::uint64_t passedTo = 0;   // the ticket the turn was passed to, until its thread takes it
    std::uint64_t turns = 0;      // turns taken so far
    std::uint64_t ownerRefusedIn = ~std::uint64_t{0}; // the turn in which a wait of the owner's ran out
    Clock::time_point turnSince;  // when the holder took the turn (the holder reads it)
    bool collects = true;
    unsigned charged = 0;            // objects given to the collector (its count) whose steps are owed or paid
    std::uint64_t owedDestroySteps = 0; // steps owed that the last collection left unpaid
    std::uint64_t owedSearchSteps = 0;
    // A collection that waited for the turn in vain: none is due before.
    Clock::time_point retryAfter{};
};

} // namespace Velmo::AngelScriptEngine
