/*
 * Reads and writes a byte vector at one shared position, which each successful read, write or seek
 * moves. The position stays between 0 and the buffer's size: reads are clipped to what is left,
 * writes grow the buffer first, and seeks outside it are refused. The buffer never shrinks.
 */
#include "Platform/VST3/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace Velmo::Platform::VST3
{

using namespace Steinberg;

// The position starts at 0, so the given bytes can be read at once, and a write without a seek
// overwrites them from the front.
CMemoryStream::CMemoryStream(const void* bytes, size_t size)
    : data(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size)
{
}

tresult CMemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<IBStream>(iid, this, obj) || AnswerInterface<FUnknown>(iid, static_cast<IBStream*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CMemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Set before the checks so that a refused call also reports zero bytes.
    if (numBytesRead)
        *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    const int64 available = std::max<int64>(0, int64(data.size()) - position);
    // With 10 bytes held and the position at 8, a request for 5 gives a count of 2 and leaves the
    // position at 10; the next read gives 0.
    const int32 count = int32(std::min<int64>(numBytes, available));
    if (count > 0)
        std::memcpy(buffer, data.data() + position, size_t(count));
    position += count;
    if (numBytesRead)
        *numBytesRead = count;
    // A short read (at the end) succeeds with the count read, as plug-ins expect of hosts.
    return kResultOk;
}

tresult CMemoryStream::write(const void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten)
        *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0) || position + numBytes > MaxSize)
        return kInvalidArgument;
    // Only the part past the end is added. Writing 5 bytes at position 8 of 10 grows the buffer to
    // 13 and overwrites the last two old bytes.
    if (size_t(position + numBytes) > data.size())
        data.resize(size_t(position + numBytes));
    if (numBytes > 0)
        std::memcpy(data.data() + position, buffer, size_t(numBytes));
    position += numBytes;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult CMemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 target = pos;
    if (mode == kIBSeekCur)
        target = position + pos;
    else if (mode == kIBSeekEnd)
        target = int64(data.size()) + pos;
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // The end itself is a valid target, for appending. In a 10-byte buffer, kIBSeekEnd with -4
    // gives 6, while +1 gives 11 and is refused with the position unchanged.
    if (target < 0 || target > int64(data.size()))
        return kInvalidArgument;
    position = target;
    if (result)
        *result = position;
    return kResultOk;
}

tresult CMemoryStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

} // namespace Velmo::Platform::VST3
