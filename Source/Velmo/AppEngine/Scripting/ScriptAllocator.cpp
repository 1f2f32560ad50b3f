#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

#include <angelscript.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <time.h>
#if VELMO_SANITIZED_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
thread_local CScriptAllocator::SGuard* currentGuard = nullptr;

std::chrono::steady_clock::time_point CoarseClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

// A compile's processor time is read this often (a system call, unlike the coarse clock).
constexpr std::chrono::milliseconds ProcessorCheckInterval{1};

// Whether a compile has used up its processor time or reached its deadline.
bool CompileOverTime(CScriptAllocator::SGuard& guard)
{
    const auto now = CoarseClock();
    if (now >= guard.deadline)
        return true;
    if (guard.processorLimit.count() <= 0 || now < guard.nextProcessorCheck)
        return false;
    if (CScriptWorkClock::ThisThread() - guard.processorStart >= guard.processorLimit)
        return true; // and again at the next request, should this one not throw
    guard.nextProcessorCheck = now + ProcessorCheckInterval;
    return false;
}

// Whether a throw from here could not unwind cleanly: a destructor among the callers (an
// exception leaving one ends the process), or the library's memory pools (a block being
// returned to a pool would be lost). Only asked once a compile is past its limits; the
// library's symbols are exported, so a frame's name is its mangled name, and a destructor's
// ends in D0Ev, D1Ev or D2Ev.
bool MustNotThrowHere()
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    for (int i = 1; i < count; ++i)
    {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_sname == nullptr)
            continue;
        const char* name = info.dli_sname;
        const std::size_t length = std::strlen(name);
        if (length <= 4 || std::strncmp(name, "_Z", 2) != 0)
            continue;
        const char* end = name + length - 4;
        if (end[0] == 'D' && (end[1] == '0' || end[1] == '1' || end[1] == '2') && end[2] == 'E' && end[3] == 'v')
            return true;
        if (std::strstr(name, "12asCMemoryMgr") != nullptr)
            return true;
    }
    return false;
}
// Whether the request comes from the script array add-on, which checks what it is given.
bool ArrayAddOnAsks()
{
    void* frames[8];
    const int count = backtrace(frames, 8);
    for (int i = 1; i < count; ++i)
    {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr &&
            std::strstr(info.dli_sname, "12CScriptArray") != nullptr)
            return true;
    }
    return false;
}

#if VELMO_SANITIZED_ALLOCATOR
// A set of non-zero numbers in one open-addressed table (linear probing): no allocation per
// entry, where a node per block doubled the sanitizer's allocations for the library's own. The
// table is mapped from the system, not taken from the allocator: the sanitizer's totals, which
// the skins' memory budgets read, then count what the program asked for, as the C library's
// do in other builds, and not this record that only sanitized builds keep (its growth, tens of
// MiB once many blocks live, would be charged to the run that happened to pass a size).
class CBlockSet
{
public:
    CBlockSet() = default;
    CBlockSet(const CBlockSet&) = delete;
    CBlockSet& operator=(const CBlockSet&) = delete;

    void Insert(std::uintptr_t value)
    {
        if ((count + 1) * 2 > size && !Grow())
            return; // no room: the block goes untracked
        std::size_t at = Home(value);
        while (slots[at] != 0)
        {
            if (slots[at] == value)
                return;
            at = (at + 1) & mask;
        }
        slots[at] = value;
        ++count;
    }
    void Erase(std::uintptr_t value)
    {
        if (count == 0)
            return;
        std::size_t hole = Home(value);
        while (slots[hole] != value)
        {
            if (slots[hole] == 0)
                return;
            hole = (hole + 1) & mask;
        }
        slots[hole] = 0;
        --count;
        // Entries after the hole that would no longer be found from their home move into it.
        for (std::size_t next = (hole + 1) & mask; slots[next] != 0; next = (next + 1) & mask)
        {
            const std::size_t home = Home(slots[next]);
            const bool reachable = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (reachable)
                continue;
            slots[hole] = slots[next];
            slots[next] = 0;
            hole = next;
        }
    }
    const std::uintptr_t* begin() const { return slots; }
    const std::uintptr_t* end() const { return slots + size; }

private:
    std::size_t Home(std::uintptr_t value) const
    {
        return static_cast<std::size_t>((value * 0x9e3779b97f4a7c15ull) >> shift) & mask;
    }
    bool Grow()
    {
        const std::size_t grown = size == 0 ? 4096 : size * 2;
        void* memory = mmap(nullptr, grown * sizeof(std::uintptr_t), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        std::uintptr_t* old = slots;
        const std::size_t oldSize = size;
        slots = static_cast<std::uintptr_t*>(memory); // zero-filled: all free
        size = grown;
        mask = size - 1;
        shift = 64;
        for (std::size_t bits = size; bits > 1; bits >>= 1)
            --shift;
        count = 0;
        for (std::size_t i = 0; i < oldSize; ++i)
            if (old[i] != 0)
                Insert(old[i]);
        if (old != nullptr)
            munmap(old, oldSize * sizeof(std::uintptr_t));
        return true;
    }

    std::uintptr_t* slots = nullptr; // 0: free
    std::size_t size = 0;
    std::size_t count = 0;
    std::size_t mask = 0;
    unsigned shift = 64;
};

// Every block the library holds, and those kept for abandoned compiles. The live blocks are
// stored disguised (their addresses inverted, never 0), so that this record does not make them
// reachable: a block the library never frees (an object whose Release was missed) is still
// reported as leaked. Only the kept ones are held by their true addresses.
struct SLiveBlocks
{
    std::mutex lock;
    CBlockSet live;
    std::unordered_set<void*> kept;
};

std::uintptr_t Disguised(void* memory)
{
    return ~reinterpret_cast<std::uintptr_t>(memory);
}

void* Undisguised(std::uintptr_t value)
{
    return reinterpret_cast<void*>(~value);
}

SLiveBlocks& LiveBlocks()
{
    // Never destroyed: frees may come at exit. The lock is held across fork(), so that a
    // compile server forked while another thread tracks a block does not start with it held.
    static auto* blocks = [] {
        auto* made = new SLiveBlocks();
        pthread_atfork([] { LiveBlocks().lock.lock(); }, [] { LiveBlocks().lock.unlock(); },
                       [] { LiveBlocks().lock.unlock(); });
        return made;
    }();
    return *blocks;
}
#endif

void* Track(void* memory)
{
#if VELMO_SANITIZED_ALLOCATOR
    if (memory != nullptr)
    {
        SLiveBlocks& blocks = LiveBlocks();
        std::lock_guard<std::mutex> hold(blocks.lock);
        blocks.live.Insert(Disguised(memory));
    }
#endif
    return memory;
}

void Untrack(void* memory)
{
#if VELMO_SANITIZED_ALLOCATOR
    if (memory != nullptr)
    {
        SLiveBlocks& blocks = LiveBlocks();
        std::lock_guard<std::mutex> hold(blocks.lock);
        blocks.live.Erase(Disguised(memory));
        blocks.kept.erase(memory);
    }
#else
    (void)memory;
#endif
}
} // namespace

void CScriptAllocator::KeepLiveBlocks()
{
#if VELMO_SANITIZED_ALLOCATOR
    SLiveBlocks& blocks = LiveBlocks();
    std::lock_guard<std::mutex> hold(blocks.lock);
    for (const std::uintptr_t value : blocks.live)
        if (value != 0)
            blocks.kept.insert(Undisguised(value));
#endif
}

void CScriptAllocator::Install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { AngelScript::asSetGlobalMemoryFunctions(Allocate, Free); });
}

void CScriptAllocator::Push(SGuard& guard)
{
    if (guard.mode == EMode::Compile && guard.processorLimit.count() > 0)
    {
        guard.processorStart = CScriptWorkClock::ThisThread();
        guard.nextProcessorCheck = CoarseClock() + ProcessorCheckInterval;
    }
    guard.previous = currentGuard;
    currentGuard = &guard;
}

void CScriptAllocator::Pop(SGuard& guard)
{
    if (currentGuard == &guard)
        currentGuard = guard.previous;
}

CScriptAllocator::SGuard* CScriptAllocator::Current()
{
    return currentGuard;
}

void* CScriptAllocator::Allocate(std::size_t bytes)
{
    SGuard* guard = currentGuard;
    if (guard == nullptr || guard->paused)
        return Track(std::malloc(bytes));
    if (guard->mode == EMode::Run)
    {
        // Every request counts towards the budget, so that many small ones in one call
        // (copies of arrays) are seen before the call ends. The array add-on's requests are
        // refused by a throw, which the library turns into a script exception at the call
        // into the add-on: it would read a null buffer on some paths. Of the library's own
        // requests, which it does not check for null everywhere, only large ones are refused.
        if (!MayGrow(bytes))
        {
            if (ArrayAddOnAsks() && !MustNotThrowHere())
                throw std::bad_alloc();
            if (bytes >= LargeRequestBytes && !ArrayAddOnAsks())
                return nullptr;
        }
        return Track(std::malloc(bytes));
    }
    void* memory = std::malloc(bytes);
    if (memory != nullptr)
        guard->used += static_cast<int64_t>(malloc_usable_size(memory));
    const bool overMemory = memory == nullptr || guard->used > guard->limit;
    if ((overMemory || CompileOverTime(*guard)) && !(memory != nullptr && MustNotThrowHere()))
    {
        // Thrown once: what the library allocates while it unwinds is not watched.
        (overMemory ? guard->overMemory : guard->overTime) = true;
        guard->paused = true;
        std::free(memory);
        throw std::bad_alloc();
    }
    return Track(memory);
}

bool CScriptAllocator::MayGrow(std::size_t bytes)
{
    SGuard* guard = currentGuard;
    if (guard == nullptr || guard->paused || guard->mode != EMode::Run)
        return true;
    if (guard->overMemory)
        return false;
    const auto request = static_cast<int64_t>(std::min<std::size_t>(bytes, INT64_MAX / 2));
    guard->unmeasured += request;
    if (guard->unmeasured < static_cast<int64_t>(LargeRequestBytes))
        return true;
    guard->unmeasured = 0;
    const int64_t taken =
        guard->startAllocated < 0 ? 0 : static_cast<int64_t>(AllocatedBytes()) - guard->startAllocated;
    if (request <= guard->limit - std::max<int64_t>(taken, 0))
        return true;
    guard->overMemory = true;
    guard->refused = request;
    return false;
}

std::size_t CScriptAllocator::AllocatedBytes()
{
#if VELMO_SANITIZED_ALLOCATOR
    // The sanitizers' own allocator replaces the C library's, whose totals then stay at 0.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

void CScriptAllocator::Free(void* memory)
{
    SGuard* guard = currentGuard;
    if (memory != nullptr && guard != nullptr && !guard->paused && guard->mode == EMode::Compile)
        guard->used -= static_cast<int64_t>(malloc_usable_size(memory));
    Untrack(memory);
    std::free(memory);
}

} // namespace Velmo::AngelScriptEngine
