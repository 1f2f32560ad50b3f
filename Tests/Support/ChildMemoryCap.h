#pragma once

// Caps the memory of a child process that a test runs hostile input in. Outside the
// sanitizers the address space is limited, so an allocation past the cap fails. A sanitizer's
// shadow memory alone takes terabytes of address space, so there no such limit can hold: a
// thread watches the allocator's live total instead and ends the process (exit code 4, with a
// line on stderr) as soon as it passes the cap. Call once, first thing in the child.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMO_TESTS_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMO_TESTS_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifdef VELMO_TESTS_SANITIZED_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace Velmo::Tests
{

// The largest live heap the watch saw (sanitizer builds only).
inline std::atomic<size_t> ChildPeakLiveBytes{0};

inline void CapChildMemory(size_t bytes)
{
#ifdef VELMO_TESTS_SANITIZED_ALLOCATOR
    std::thread([bytes] {
        for (;;)
        {
            const size_t live = __sanitizer_get_current_allocated_bytes();
            ChildPeakLiveBytes.store(std::max(ChildPeakLiveBytes.load(), live));
            if (live > bytes)
            {
                std::fprintf(stderr, "live heap of %zu KiB passed the child's cap\n", live / 1024);
                std::_Exit(4);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }).detach();
#else
    const rlimit space{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &space);
#endif
}

// The child's peak memory in KiB: resident, or under a sanitizer (whose own bookkeeping is
// resident too) the largest live heap the watch saw.
inline long ChildPeakMemoryKiB()
{
#ifdef VELMO_TESTS_SANITIZED_ALLOCATOR
    return long(std::max(ChildPeakLiveBytes.load(), __sanitizer_get_current_allocated_bytes()) / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

} // namespace Velmo::Tests
