#include "Support/AllocationCounter.h"

#if VELMO_ALLOCATION_HOOK

void Velmo::Tests::AllocationHook::Install() {}

// Replacement functions may not be inline, so they live here, once per program.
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
