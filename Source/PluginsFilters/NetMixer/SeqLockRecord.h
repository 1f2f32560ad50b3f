#pragma once

// A small record of plain values that one writer at a time publishes and any thread reads
// whole: a sequence lock. The writer never waits (writers are serialized by their owner: one
// thread, or a lock they all hold); a reader retries while a write is under way, so it never
// sees half of one. The words are relaxed atomics, so that no access is a data race.
// Not copyable.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Velmo::Audio::IO::TCPIO
{

template <class T>
class TSeqLockRecord
{
    static_assert(std::is_trivially_copyable_v<T>, "a record is copied as bytes");

public:
    TSeqLockRecord() { Store(T{}); }
    TSeqLockRecord(const TSeqLockRecord&) = delete;
    TSeqLockRecord& operator=(const TSeqLockRecord&) = delete;

    // Writer: publishes `value` whole.
    void Store(const T& value)
    {
        uint64_t copy[Words] = {};
        std::memcpy(copy, &value, sizeof(T));
        const uint32_t s = sequence.load(std::memory_order_relaxed);
        sequence.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int i = 0; i < Words; ++i)
            words[i].store(copy[i], std::memory_order_relaxed);
        sequence.store(s + 2, std::memory_order_release);
    }
    // Any thread: the last record published whole.
    T Load() const
    {
        uint64_t copy[Words];
        for (;;)
        {
            const uint32_t before = sequence.load(std::memory_order_acquire);
            if (before & 1u)
                continue;
            for (int i = 0; i < Words; ++i)
                copy[i] = words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy(&value, copy, sizeof(T));
        return value;
    }

private:
    static constexpr int Words = int((sizeof(T) + 7) / 8);
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> words[Words];
};

} // namespace Velmo::Audio::IO::TCPIO
