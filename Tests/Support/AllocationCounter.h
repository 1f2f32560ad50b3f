#pragma once

// Counts the allocations made by the current thread, for the tests that check that work done
// on the audio thread allocates nothing.
//
// A program that uses the counter gets the global allocation functions replaced (they live in
// AllocationCounter.cpp of the support library, pulled in by the counter itself), so any
// number of its source files may include this header.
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

// Defined beside the replacement functions: calling it links them into the program.
void Install();
} // namespace AllocationHook

// Counts the allocations of the current thread during its lifetime.
class CAllocationCounter
{
public:
    CAllocationCounter()
    {
        AllocationHook::Install();
        AllocationHook::allocations = 0;
        AllocationHook::counting = true;
    }
    ~CAllocationCounter() { AllocationHook::counting = false; }
    CAllocationCounter(const CAllocationCounter&) = delete;
    CAllocationCounter& operator=(const CAllocationCounter&) = delete;

    int Count() const { return AllocationHook::allocations; }
};

} // namespace Velmo::Tests

#endif // VELMO_ALLOCATION_HOOK
