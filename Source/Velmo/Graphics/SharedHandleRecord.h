#pragma once

#include "Velmo/System/MTEventProvider.h"

#include <atomic>
#include <cstdint>

namespace Velmo::Graphics
{
// The shared owner of one handle (a bitmap, cursor, font or image handle):
// made with one share; every object holding it took a share and releases it.
// The last release deletes the handle (when owned) and the record. Shares
// may be taken and released on any thread; the change event is notified on
// the thread that takes a share.
struct SharedHandleRecord
{
    using Deleter = void (*)(void* handle);

    // A new record owning `handle` (may be null), with one share. Handles are
    // deleted with DeleteObject unless another deleter is given.
    static SharedHandleRecord* Create(void* handle, Deleter deleter = nullptr);

    // One more share, then the change event.
    void AddShare();
    // One share less; the last one deletes the handle and the record.
    void Release();
    int GetShareCount() const { return shareCount.load(std::memory_order_acquire); }

    bool owned = true;
    // Shares are taken on any thread, so the event serialises its notifications.
    System::CMTEventProvider changeEvent;
    void* handle = nullptr;
    std::atomic<int32_t> shareCount{1};
    Deleter deleter = nullptr;
};
} // namespace Velmo::Graphics
