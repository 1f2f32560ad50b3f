#pragma once

// Sleeping on a 32-bit atomic with an optional time limit, and waking its sleepers: the
// kernel's address wait (futex), without the bookkeeping std::atomic::wait adds.

#include <atomic>
#include <cstdint>

namespace Velmo::System
{

// Sleeps while `value` holds `expected`, for at most `timeoutNanoseconds` (negative: no
// limit). May return early; callers check `value` again.
void WaitOnAddress(const std::atomic<uint32_t>& value, uint32_t expected, int64_t timeoutNanoseconds);

// Wakes up to `count` threads sleeping on `value` (count < 0: all of them).
void WakeByAddress(std::atomic<uint32_t>& value, int count);

} // namespace Velmo::System
