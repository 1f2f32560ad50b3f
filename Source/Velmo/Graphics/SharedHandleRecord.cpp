/*
 * Counts the shares of one handle; the release that drops the last one deletes an owned handle and
 * then the record, which must therefore come from new.
 */
#include "Velmo/Graphics/SharedHandleRecord.h"

#include "Platform/Win32/Win32.h"

namespace Velmo::Graphics
{
SharedHandleRecord* SharedHandleRecord::Create(void* handle, Deleter deleter)
{
    auto* record = new SharedHandleRecord;
    record->handle = handle;
    record->deleter = deleter;
    return record;
}

void SharedHandleRecord::AddShare()
{
    shareCount.fetch_add(1, std::memory_order_acq_rel);
    changeEvent.Notify();
}

void SharedHandleRecord::Release()
{
    // fetch_sub returns the count before the call: 2 means a share remains, 1 means this call
    // dropped the last.
    if (shareCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (handle && owned)
    {
        if (deleter)
            deleter(handle);
        else
            Win32::DeleteObject(handle);
    }
    delete this;
}
} // namespace Velmo::Graphics
