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
//   past its byte limit or its deadline the compile is abandoned, by a std::bad_alloc thrown
//   out of the library (once; the library's state is not to be used afterwards). Never out
//   of a destructor (that would end the process) nor out of the library's pools (the block
//   being pooled would be lost): the next request outside them throws.
// - While a run executes, one request larger than what the skin's budget has left is refused
//   (null): the array add-on turns that into the script exception "Out of memory", so one
//   call cannot take what the checks between calls would have stopped.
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
        // Compile: net bytes allowed and the deadline. Run: what one request may take.
        int64_t limit = 0;
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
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
    // (its own blocks and nodes it took from the library's pools) is not reported as leaked.
    // Elsewhere it does nothing.
    static void KeepLiveBlocks();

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
