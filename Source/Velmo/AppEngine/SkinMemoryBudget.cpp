/*
 * Counts a skin's bytes, script engines and worker models with compare-and-swap loops instead of a
 * lock. Charges and releases meet in Add, which builds a new state word from the generation and
 * byte count it has just read and tries again when another thread got in between. Reset swaps in
 * the next generation with zero bytes in one step, so a caller holding the previous generation
 * gets Moved rather than touching the new load's count.
 */
#include "Velmo/AppEngine/SkinMemoryBudget.h"

namespace Velmo::AppEngine
{

CSkinMemoryBudget::EChargeResult CSkinMemoryBudget::Add(int64_t load, int64_t bytes)
{
    uint64_t current = state.load(std::memory_order_relaxed);
    for (;;)
    {
        const int64_t generation = int64_t(current >> UsedBits);
        // A negative load skips this test; Charge and Release pass -1 to act on whichever load is
        // current.
        if (load >= 0 && generation != load)
            return EChargeResult::Moved;
        const int64_t used = int64_t(current & UsedMask);
        int64_t next = 0;
        if (bytes >= 0)
        {
            const int64_t max = limit.load(std::memory_order_relaxed);
            // The subtraction cannot overflow, because bytes is at most max by then. With max 100
            // and used 70, 30 bytes pass (70 > 70 is false) and 40 are refused (70 > 60).
            if (bytes > max || used > max - bytes || used + bytes > int64_t(UsedMask))
            {
                exceeded.store(true, std::memory_order_relaxed);
                return EChargeResult::OverLimit;
            }
            next = used + bytes;
        }
        else
            next = used > -bytes ? used + bytes : 0;
        const uint64_t word = (uint64_t(generation) << UsedBits) | uint64_t(next);
        if (state.compare_exchange_weak(current, word, std::memory_order_relaxed))
            return EChargeResult::Charged;
    }
}

bool CSkinMemoryBudget::Charge(int64_t bytes)
{
    return bytes <= 0 || Add(-1, bytes) == EChargeResult::Charged;
}

void CSkinMemoryBudget::Release(int64_t bytes)
{
    if (bytes > 0)
        Add(-1, -bytes);
}

CSkinMemoryBudget::EChargeResult CSkinMemoryBudget::ChargeIn(unsigned load, int64_t bytes)
{
    return Add(int64_t(load), bytes < 0 ? 0 : bytes);
}

void CSkinMemoryBudget::ReleaseIn(unsigned load, int64_t bytes)
{
    if (bytes > 0)
        Add(int64_t(load), -bytes);
}

bool CSkinMemoryBudget::TakeScriptEngine(int64_t bytes, unsigned& load)
{
    int current = scriptEngines.load(std::memory_order_relaxed);
    do
    {
        if (current >= MaxScriptEngines)
            return false;
    } while (!scriptEngines.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    // A Reset between this read and the charge gives Moved, and the engine counted above is then
    // taken off again.
    load = GetGeneration();
    if (ChargeIn(load, bytes) == EChargeResult::Charged)
        return true;
    scriptEngines.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void CSkinMemoryBudget::GiveBackScriptEngine(unsigned load, int64_t bytes)
{
    // The bytes return only to the load that was charged, the engine in any case, because Reset
    // leaves engines counted.
    ReleaseIn(load, bytes);
    int current = scriptEngines.load(std::memory_order_relaxed);
    while (current > 0 && !scriptEngines.compare_exchange_weak(current, current - 1, std::memory_order_relaxed))
    {
    }
}

bool CSkinMemoryBudget::TakeWorkerModel()
{
    int current = workerModels.load(std::memory_order_relaxed);
    do
    {
        if (current >= MaxWorkerModels)
            return false;
    } while (!workerModels.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return true;
}

void CSkinMemoryBudget::GiveBackWorkerModel()
{
    int current = workerModels.load(std::memory_order_relaxed);
    while (current > 0 && !workerModels.compare_exchange_weak(current, current - 1, std::memory_order_relaxed))
    {
    }
}

void CSkinMemoryBudget::Reset()
{
    exceeded.store(false, std::memory_order_relaxed);
    uint64_t current = state.load(std::memory_order_relaxed);
    // The generation wraps within its 16 bits.
    while (!state.compare_exchange_weak(current, (((current >> UsedBits) + 1) & 0xFFFF) << UsedBits,
                                        std::memory_order_relaxed))
    {
    }
}

} // namespace Velmo::AppEngine
