#pragma once

// Latency as a pushed value. A filter whose reported latency changes outside Init announces
// the change once (Announce); composite filters keep their latency sums until the count of
// announcements moves, instead of asking every stage after every block. The count is shared
// by every filter of the process: a change anywhere costs each composite one recomputation.
//
// Threads: any thread may announce or read the count.

#include <cstdint>

namespace Velmo::Audio::DSP
{

class IFilter;

namespace LatencyChanges
{

// Counts one latency change.
void Announce() noexcept;
// The number of changes announced so far; a value read before a recomputation tells whether
// another one is due.
uint64_t Count() noexcept;
// Whether `filter` announces every change of its latency itself (built-in effects that
// report their latency through the base class, chains and parallelizers). A composite asks
// the other stages after each block.
bool IsAnnounced(const IFilter* filter);

} // namespace LatencyChanges

} // namespace Velmo::Audio::DSP
