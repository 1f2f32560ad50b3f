#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

#include <angelscript.h>
#include <malloc.h>
#include <time.h>

#include <cstdlib>
#include <mutex>
#include <new>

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
} // namespace

void CScriptAllocator::Install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { AngelScript::asSetGlobalMemoryFunctions(Allocate, Free); });
}

void CScriptAllocator::Push(SGuard& guard)
{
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
        return std::malloc(bytes);
    if (guard->mode == EMode::Run)
    {
        if (bytes >= LargeRequestBytes && static_cast<int64_t>(bytes) > guard->limit)
        {
            guard->overMemory = true;
            return nullptr;
        }
        return std::malloc(bytes);
    }
    void* memory = std::malloc(bytes);
    if (memory != nullptr)
        guard->used += static_cast<int64_t>(malloc_usable_size(memory));
    const bool overMemory = memory == nullptr || guard->used > guard->limit;
    if (overMemory || CoarseClock() >= guard->deadline)
    {
        // Thrown once: what the library allocates while it unwinds is not watched.
        (overMemory ? guard->overMemory : guard->overTime) = true;
        guard->paused = true;
        std::free(memory);
        throw std::bad_alloc();
    }
    return memory;
}

void CScriptAllocator::Free(void* memory)
{
    SGuard* guard = currentGuard;
    if (memory != nullptr && guard != nullptr && !guard->paused && guard->mode == EMode::Compile)
        guard->used -= static_cast<int64_t>(malloc_usable_size(memory));
    std::free(memory);
}

} // namespace Velmo::AngelScriptEngine
