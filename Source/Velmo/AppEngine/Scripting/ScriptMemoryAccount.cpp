/*
 * Settles each charger's holding by difference: the growth or shrinkage since its last call goes
 * to the budget, and the account's total follows under one mutex. Two counters guard against stale
 * amounts. The generation copied from the budget tells when it was reset, and the epoch, raised on
 * a reset or a change of budget, tells when an SCharge belongs to an earlier count. A reset is
 * noticed in ChargeTo, which zeroes the totals; Keep and ReleaseKept merely skip a generation that
 * no longer matches.
 */
#include "Velmo/AppEngine/Scripting/ScriptMemoryAccount.h"

#include <algorithm>
#include <cstdint>

#include "Velmo/AppEngine/SkinMemoryBudget.h"

namespace Velmo::AngelScriptEngine
{

void CScriptMemoryAccount::SetBudget(AppEngine::CSkinMemoryBudget* next)
{
    std::lock_guard<std::mutex> guard(lock);
    if (next == budget)
        return;
    // Must come before the fields below are overwritten, since it needs the old generation and
    // total.
    if (budget != nullptr)
        budget->ReleaseIn(generation, charged);
    budget = next;
    charged = 0;
    kept = 0;
    ++epoch;
    generation = budget != nullptr ? budget->GetGeneration() : 0;
}

bool CScriptMemoryAccount::ChargeTo(SCharge& charge, int64_t bytes)
{
    bytes = std::max<int64_t>(bytes, 0);
    std::lock_guard<std::mutex> guard(lock);
    if (budget == nullptr)
    {
        // The epoch is left alone: attaching a budget later raises the account's, so these
        // uncounted bytes are dropped then.
        charge.bytes = bytes;
        return true;
    }
    for (;;)
    {
        // A reset budget (a new load) holds none of the earlier charges.
        const unsigned current = budget->GetGeneration();
        if (generation != current)
        {
            generation = current;
            charged = 0;
            kept = 0;
            ++epoch;
        }
        if (charge.epoch != epoch)
        {
            charge.epoch = epoch;
            charge.bytes = 0;
        }
        // A charge going from 100 to 160 asks for 60 more; going to 40 it gives back 60.
        if (bytes > charge.bytes)
        {
            // A reset between reading the generation and charging: start over in the new load.
            const auto result = budget->ChargeIn(generation, bytes - charge.bytes);
            if (result == AppEngine::CSkinMemoryBudget::EChargeResult::Moved)
                continue;
            if (result == AppEngine::CSkinMemoryBudget::EChargeResult::OverLimit)
                return false;
            charged += bytes - charge.bytes;
        }
        else
        {
            // Never more than this account gave the budget in its current load.
            const int64_t back = std::min(charge.bytes - bytes, charged);
            budget->ReleaseIn(generation, back);
            charged -= back;
        }
        charge.bytes = bytes;
        return true;
    }
}

void CScriptMemoryAccount::NoteRefused(int64_t bytes)
{
    // The lock is not held here, as ChargeTo takes the same non-recursive mutex. With 100 left and
    // 40 refused, the probe asks for 101; if memory was freed meanwhile and it fits, it is
    // returned at once.
    const int64_t remaining = GetRemaining();
    if (remaining == INT64_MAX)
        return; // no budget
    SCharge probe;
    if (ChargeTo(probe, std::max<int64_t>(bytes, remaining + 1)))
        ChargeTo(probe, 0);
}

void CScriptMemoryAccount::Keep(SCharge& charge)
{
    std::lock_guard<std::mutex> guard(lock);
    if (budget != nullptr && charge.epoch == epoch && budget->GetGeneration() == generation)
        kept += charge.bytes;
    // Emptied without lowering `charged`, so the charger's next ChargeTo starts from zero and
    // cannot give these bytes back.
    charge.bytes = 0;
}

void CScriptMemoryAccount::ReleaseKept(int64_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    if (budget == nullptr || budget->GetGeneration() != generation)
        return;
    // With 50 kept, a request for 80 returns 50, so running chargers' bytes stay counted.
    const int64_t back = std::min({std::max<int64_t>(bytes, 0), kept, charged});
    budget->ReleaseIn(generation, back);
    kept -= back;
    charged -= back;
}

int64_t CScriptMemoryAccount::GetKept() const
{
    std::lock_guard<std::mutex> guard(lock);
    return kept;
}

int64_t CScriptMemoryAccount::GetLimit() const
{
    std::lock_guard<std::mutex> guard(lock);
    return budget != nullptr ? budget->GetLimit() : 0;
}

int64_t CScriptMemoryAccount::GetRemaining() const
{
    std::lock_guard<std::mutex> guard(lock);
    return budget != nullptr ? budget->GetLimit() - budget->GetUsed() : INT64_MAX;
}

bool CScriptMemoryAccount::IsExceeded() const
{
    std::lock_guard<std::mutex> guard(lock);
    return budget != nullptr && budget->WasExceeded();
}

} // namespace Velmo::AngelScriptEngine
