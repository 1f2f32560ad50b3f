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
class CSetLatency;

class ILatencyAnnouncer
{
public:
    virtual bool AnnouncesLatencyChanges() const = 0;
    // The latency it reports, when that is a set latency a caller may watch; null otherwise.
    virtual CSetLatency* GetSetLatency() { return nullptr; }

protected:
    ~ILatencyAnnouncer() = default;
};

namespace LatencyChanges
{

namespace Detail
{
extern std::atomic<uint64_t> announced;
extern std::atomic<uint64_t> set;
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
// Counts one change of a filter's reported latency as it is set, before the filter announces
// it: a switched-off branch never runs a block to announce it after, and one set between two
// blocks is announced only after the next. Parallelizers, which read their items' latency at
// each block's start, watch this count beside Count; chains, which keep their sums until their
// next block, do not.
inline void NoteSet() noexcept
{
    Detail::set.fetch_add(1, std::memory_order_release);
}
// The number of latency changes set so far.
inline uint64_t SetCount() noexcept
{
    return Detail::set.load(std::memory_order_acquire);
}
// Count and SetCount together: moves whenever either does (both only grow).
inline uint64_t CountWithSets() noexcept
{
    return Count() + SetCount();
}
// Whether `filter` announces every change of its latency itself (built-in effects that
// report their latency through the base class, chains and parallelizers). A composite asks
// the other stages after each block.
bool IsAnnounced(const IFilter* filter);

} // namespace LatencyChanges

// Told of a latency as it is set, on the setting thread (see CSetLatency::Watch).
class ILatencyWatcher
{
public:
    virtual void LatencySet(int latency) = 0;

protected:
    ~ILatencyWatcher() = default;
};

// A filter's reported latency that counts each change of its value as it is set
// (LatencyChanges::NoteSet) and tells its watcher, if any. Set by one thread at a time, read
// by any: a latency may be set off the audio thread while blocks run.
class CSetLatency
{
public:
    CSetLatency() = default;
    // A copy takes the value, not the watcher.
    CSetLatency(const CSetLatency& source) noexcept : current(int(source)) {}
    CSetLatency& operator=(const CSetLatency& source) noexcept { return *this = int(source); }

    CSetLatency& operator=(int value) noexcept
    {
        if (value != current.load(std::memory_order_relaxed))
        {
            current.store(value, std::memory_order_relaxed);
            LatencyChanges::NoteSet();
            if (ILatencyWatcher* watching = watcher.load(std::memory_order_acquire))
                watching->LatencySet(value);
        }
        return *this;
    }
    operator int() const noexcept { return current.load(std::memory_order_relaxed); }

    // Outside processing: `watching` (null: none) is told of every change from now on. The
    // watcher outlives its watch: it stops watching before it goes.
    void Watch(ILatencyWatcher* watching) noexcept { watcher.store(watching, std::memory_order_release); }
    // Stops `watching` only, leaving another watcher in place.
    void Unwatch(ILatencyWatcher* watching) noexcept
    {
        watcher.compare_exchange_strong(watching, nullptr, std::memory_order_acq_rel);
    }

private:
    std::atomic<int> current{0};
    std::atomic<ILatencyWatcher*> watcher{nullptr};
};

} // namespace Velmo::Audio::DSP
