#pragma once

#include <cstdint>
#include <mutex>

namespace Velmo::AppEngine
{
class CSkinMemoryBudget;
}

namespace Velmo::AngelScriptEngine
{

// The link from one script engine to the memory budget of its skin: the owner's runs and the
// engine's script threads charge what they keep (strings, arrays, bitmaps, ...) through it,
// so that a skin has one budget for its pictures, model and scripts. Each charger keeps an
// SCharge and moves it to what it holds now.
//
// Kept with the library's engine, which script threads hold after the owner let it go: the
// owner detaches the budget (SetBudget(nullptr)) before the budget may go, and charges made
// after that count nowhere. Any thread; locked.
class CScriptMemoryAccount
{
public:
    // What one charger holds on the budget, and the budget and load it was charged in (a
    // charge made before the budget was replaced or reset counts no more).
    struct SCharge
    {
        int64_t bytes = 0;
        unsigned epoch = 0;
    };

    CScriptMemoryAccount() = default;
    CScriptMemoryAccount(const CScriptMemoryAccount&) = delete;
    CScriptMemoryAccount& operator=(const CScriptMemoryAccount&) = delete;

    // Gives back everything charged on the earlier budget and charges `budget` from now on
    // (not owned; null: nothing is counted).
    void SetBudget(AppEngine::CSkinMemoryBudget* budget);
    // Moves `charge` to `bytes` (< 0 counts as 0). False when growing it would pass the
    // budget's limit: the charge then stays as it was and the budget is marked exceeded.
    bool ChargeTo(SCharge& charge, int64_t bytes);
    // Leaves what `charge` holds charged after its charger ends (a script thread's run whose
    // allocations stay in the script's globals) and empties `charge`.
    void Keep(SCharge& charge);
    // A growth of `bytes` that a run's allocation guard refused: the budget is marked exceeded
    // as if it had been charged (nothing is kept charged).
    void NoteRefused(int64_t bytes);
    // Gives back up to `bytes` of what Keep left charged (the scripts freed memory later).
    void ReleaseKept(int64_t bytes);
    int64_t GetKept() const;
    // The budget's limit in bytes (0 without a budget).
    int64_t GetLimit() const;
    // What the budget has left (the most there is without a budget).
    int64_t GetRemaining() const;
    // The budget refused a charge in its current load.
    bool IsExceeded() const;

private:
    mutable std::mutex lock;
    AppEngine::CSkinMemoryBudget* budget = nullptr;
    int64_t charged = 0;    // by all chargers, in the budget's current load
    int64_t kept = 0;       // the part of `charged` that ended chargers left
    unsigned generation = 0; // the budget's load
    unsigned epoch = 1;      // moves on with each new budget or load
};

} // namespace Velmo::AngelScriptEngine
