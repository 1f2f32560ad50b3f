#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// Builds whose allocator a sanitizer replaces (its totals and its leak checker).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMO_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace Velmo::AngelScriptEngine
{

// The script library's allocator (its global memory functions, which its array add-on uses
// too): the C library's malloc and free, watched on the threads that set a guard.
//
// - While a compile runs, everything the library allocates on the compiling thread counts:
//   past its byte limit, its processor time or its deadline (the wall-clock backstop) the
//   compile is abandoned, by a std::bad_alloc thrown
//   out of the library (once; the library's state is not to be used afterwards). Never out
//   of a destructor (that would end the process) nor out of the library's pools (the block
//   being pooled would be lost): the next request outside them throws.
// - While a run executes, a large request past what the skin's budget has left (less what the
//   run has taken since it started) is refused (null): the array add-on turns that into the
//   script exception "Out of memory", so one call cannot take what the checks between calls
//   would have stopped. The script string type, which the C++ allocator serves, asks MayGrow
//   before each growth for the same reason.
// Guards are per thread and nest by saving the previous one.
class CScriptAllocator
{
public:
    enum class EMode
    {
        Compile,
        Run,
    };
    struct SGuard
    {
        EMode mode = EMode::Run;
        // Compile: net bytes allowed and the deadline. Run: what the run may take.
        int64_t limit = 0;
        // Run: the process's allocated bytes when the run started (-1: unknown, then one
        // request is compared with the limit alone), and growth not yet measured.
        int64_t startAllocated = -1;
        int64_t unmeasured = 0;
        int64_t refused = 0;       // Run: the request that was refused
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
        // Compile: the compiling thread's processor time allowed from Push (0: none).
        std::chrono::nanoseconds processorLimit{0};
        std::chrono::nanoseconds processorStart{0};
        std::chrono::steady_clock::time_point nextProcessorCheck;
        int64_t used = 0;
        bool paused = false;       // a run inside the compile (a global initialiser) counts for itself
        bool overMemory = false;   // why a compile was abandoned
        bool overTime = false;
        SGuard* previous = nullptr;
    };

    // Makes the library use this allocator; once, before or after engines exist (both free
    // with the C library's free).
    static void Install();

    // Sets `guard` for the calling thread until Pop.
    static void Push(SGuard& guard);
    static void Pop(SGuard& guard);
    // The calling thread's guard, or null.
    static SGuard* Current();

    // An abandoned compile's memory is never freed by design. Under a leak checker every block
    // the library holds now is kept reachable, so what only the abandoned compile's stack held
    // (its own blocks and nodes it took from the library's pools) is not reported as leaked;
    // other blocks stay unreachable to the checker unless something holds them. Elsewhere it
    // does nothing.
    static void KeepLiveBlocks();

    // Whether the calling thread's run may grow script memory by `bytes` now (always without
    // a run guard). Growth is measured against the budget at least once per LargeRequestBytes;
    // a refusal marks the guard over its memory and later growth of the run is refused too.
    static bool MayGrow(std::size_t bytes);

    // Bytes the process has allocated now (the sanitizer's totals in sanitized builds).
    static std::size_t AllocatedBytes();

    // Requests of a run from this size on are checked against what is left.
    static constexpr std::size_t LargeRequestBytes = std::size_t(1) << 20;

private:
    static void* Allocate(std::size_t bytes);
    static void Free(void* memory);
};

// Sets a guard for the life of the object.
class CScriptAllocationScope
{
public:
    explicit CScriptAllocationScope(CScriptAllocator::SGuard& guard) : guard(guard) { CScriptAllocator::Push(guard); }
    ~CScriptAllocationScope() { CScriptAllocator::Pop(guard); }
    CScriptAllocationScope(const CScriptAllocationScope&) = delete;
    CScriptAllocationScope& operator=(const CScriptAllocationScope&) = delete;

private:
    CScriptAllocator::SGuard& guard;
};

} // namespace Velmo::AngelScriptEngine
