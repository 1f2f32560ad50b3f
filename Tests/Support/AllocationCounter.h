#pragma once

// Counts the allocations made by the current thread, for the tests that check that work done
// on the audio thread allocates nothing.
//
// This header replaces the global allocation functions of the program it is built into:
// include it from exactly one source file per test program (a second one fails to link).
// Sanitizer runtimes own the allocation functions: under them VELMO_ALLOCATION_HOOK is 0,
// nothing is replaced and the tests that count are to be left out with #if.

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMO_ALLOCATION_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELMO_ALLOCATION_HOOK 0
#endif
#endif
#ifndef VELMO_ALLOCATION_HOOK
#define VELMO_ALLOCATION_HOOK 1
#endif

#if VELMO_ALLOCATION_HOOK

namespace Velmo::Tests
{

namespace AllocationHook
{
inline thread_local bool counting = false;
inline thread_local int allocations = 0;

inline void* Allocate(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}
} // namespace AllocationHook

// Counts the allocations of the current thread during its lifetime.
class CAllocationCounter
{
public:
    CAllocationCounter()
    {
        AllocationHook::allocations = 0;
        AllocationHook::counting = true;
    }
    ~CAllocationCounter() { AllocationHook::counting = false; }
    CAllocationCounter(const CAllocationCounter&) = delete;
    CAllocationCounter& operator=(const CAllocationCounter&) = delete;

    int Count() const { return AllocationHook::allocations; }
};

} // namespace Velmo::Tests

// Replacement functions may not be inline: these definitions are why the header goes into
// one source file only.
void* operator new(std::size_t size) { return Velmo::Tests::AllocationHook::Allocate(size); }
void* operator new[](std::size_t size) { return Velmo::Tests::AllocationHook::Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return Velmo::Tests::AllocationHook::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return Velmo::Tests::AllocationHook::AllocateAligned(size, alignment);
}
// The nothrow forms must come from the same allocator as the plain ones,
// or memory from one is released by the other.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return Velmo::Tests::AllocationHook::Allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return Velmo::Tests::AllocationHook::Allocate(size); } catch (...) { return nullptr; }
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

#endif // VELMO_ALLOCATION_HOOK
