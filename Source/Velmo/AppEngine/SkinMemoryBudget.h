#pragma once

#include <atomic>
#include <cstdint>

namespace Velmo::AppEngine
{

// The memory one skin may take: its pictures, the model's objects and what its scripts
// make (strings, arrays, bitmaps) charge it and release what they gave back. A charge that
// would pass the limit is refused and marks the budget exceeded; the load then refuses the
// skin with a report line.
//
// Thread rules: any thread (script threads charge too); lock-free. Not copyable.
class CSkinMemoryBudget
{
public:
    static constexpr int64_t DefaultLimit = int64_t(512) * 1024 * 1024;

    CSkinMemoryBudget() = default;
    CSkinMemoryBudget(const CSkinMemoryBudget&) = delete;
    CSkinMemoryBudget& operator=(const CSkinMemoryBudget&) = delete;

    // Adds `bytes` (>= 0) when the total stays within the limit; false, with nothing added
    // and the budget marked exceeded, otherwise.
    bool Charge(int64_t bytes);
    // Gives back what an earlier Charge took (never below zero).
    void Release(int64_t bytes);
    // As Charge and Release, but only while the budget's load is still `load` (GetGeneration):
    // a charger that remembers its charges never adds to, or takes from, a load that began
    // after it read the generation. ChargeIn answers Moved, with nothing added, then.
    enum class EChargeResult
    {
        Charged,
        OverLimit,
        Moved,
    };
    EChargeResult ChargeIn(unsigned load, int64_t bytes);
    void ReleaseIn(unsigned load, int64_t bytes);

    int64_t GetUsed() const { return int64_t(state.load(std::memory_order_relaxed) & UsedMask); }
    int64_t GetLimit() const { return limit.load(std::memory_order_relaxed); }
    void SetLimit(int64_t bytes) { limit.store(bytes < 0 ? 0 : bytes, std::memory_order_relaxed); }
    // A charge was refused since the last Reset.
    bool WasExceeded() const { return exceeded.load(std::memory_order_relaxed); }
    // Script engines the skin keeps at once, its sub-skins' too: each holds a thread and
    // takes time to make, so a skin that reloads sub-skins cannot keep making more. Take
    // counts one and charges `bytes` in the current load (`load` receives it); false, with
    // nothing taken, at MaxScriptEngines or when the charge is refused. GiveBack undoes it.
    static constexpr int MaxScriptEngines = 256;
    bool TakeScriptEngine(int64_t bytes, unsigned& load);
    void GiveBackScriptEngine(unsigned load, int64_t bytes);
    int GetScriptEngines() const { return scriptEngines.load(std::memory_order_relaxed); }
    // Worker models the skin keeps at once, its sub-skins' and collection items' too: each
    // runs a thread of its own. Take counts one; false, with nothing taken, at MaxWorkerModels.
    static constexpr int MaxWorkerModels = 16;
    bool TakeWorkerModel();
    void GiveBackWorkerModel();

    // Back to nothing used and not exceeded (a new load); the limit, the engines and the
    // worker models stay.
    void Reset();
    // Counts the resets: a charger that remembers what it charged starts afresh when it moves.
    unsigned GetGeneration() const { return unsigned(state.load(std::memory_order_relaxed) >> UsedBits); }

private:
    // The load's generation (high 16 bits) and the bytes used (low 48) in one word, so that a
    // charge and a reset never cross.
    static constexpr int UsedBits = 48;
    static constexpr uint64_t UsedMask = (uint64_t(1) << UsedBits) - 1;
    // Adds bytes (< 0 gives back) to the word when its generation is `load` (any when < 0).
    EChargeResult Add(int64_t load, int64_t bytes);

    std::atomic<uint64_t> state{0};
    std::atomic<int64_t> limit{DefaultLimit};
    std::atomic<bool> exceeded{false};
    std::atomic<int> scriptEngines{0};
    std::atomic<int> workerModels{0};
};

} // namespace Velmo::AppEngine
