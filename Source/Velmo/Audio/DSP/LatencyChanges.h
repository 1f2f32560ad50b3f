#pragma once

// Latency as a pushed value. A filter whose reported latency changes outside Init announces
// the change once (Announce); composite filters keep their latency sums until the count of
// announcements moves, instead of asking every stage after every block. The count is shared
// by every filter of the process: a change anywhere costs each composite one recomputation.
//
// Threads: any thread may announce or read the count.

#include <atomic>
#include <cstdint>

namespace Velmo::Audio::DSP
{

class IFilter;

// A filter that tells whether every change of its reported latency is announced (built-in
// effects that report their latency through the base class, chains and parallelizers).
class ILatencyAnnouncer
{
public:
    virtual bool AnnouncesLatencyChanges() const = 0;

protected:
    ~ILatencyAnnouncer() = default;
};

namespace LatencyChanges
{

namespace Detail
{
extern std::atomic<uint64_t> announced;
}

// Counts one latency change.
inline void Announce() noexcept
{
    Detail::announced.fetch_add(1, std::memory_order_release);
}
// The number of changes announced so far; a value read before a recomputation tells whether
// another one is due. Inline: every composite reads it once or more per block.
inline uint64_t Count() noexcept
{
    return Detail::announced.load(std::memory_order_acquire);
}
// The count itself, for a filter that offers it as the counter a caller watches.
inline const std::atomic<uint64_t>* CountAddress() noexcept
{
    return &Detail::announced;
}
// Whether `filter` announces every change of its latency itself (built-in effects that
// report their latency through the base class, chains and parallelizers). A composite asks
// the other stages after each block.
bool IsAnnounced(const IFilter* filter);

} // namespace LatencyChanges

} // namespace Velmo::Audio::DSP
