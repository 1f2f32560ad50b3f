/*
 * Keeps a byte count under a limit with atomics: Charge reserves bytes or refuses and marks the
 * budget exceeded, Release gives them back, and Reset starts a new generation.
 */
#include "Velmo/AppEngine/SkinModel/SkinMemoryBudget.h"

namespace Velmo::AppEngine
{

bool CSkinMemoryBudget::Charge(int64_t bytes)
{
    if (bytes <= 0)
        return true;
    int64_t current = used.load(std::memory_order_relaxed);
    for (;;)
    {
        const int64_t max = limit.load(std::memory_order_relaxed);
        // Subtracting avoids overflow of the sum: with max 100 and current 70, 30 bytes pass and
        // 31 are refused.
        if (bytes > max || current > max - bytes)
        {
            exceeded.store(true, std::memory_order_relaxed);
            return false;
        }
        if (used.compare_exchange_weak(current, current + bytes, std::memory_order_relaxed))
            return true;
    }
}

void CSkinMemoryBudget::Release(int64_t bytes)
{
    if (bytes <= 0)
        return;
    int64_t current = used.load(std::memory_order_relaxed);
    // The count stops at 0: releasing 50 of 30 leaves 0.
    while (!used.compare_exchange_weak(current, current > bytes ? current - bytes : 0, std::memory_order_relaxed))
    {
    }
}

void CSkinMemoryBudget::Reset()
{
    used.store(0, std::memory_order_relaxed);
    exceeded.store(false, std::memory_order_relaxed);
    generation.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Velmo::AppEngine
