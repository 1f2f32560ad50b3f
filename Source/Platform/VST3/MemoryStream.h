#pragma once

// An IBStream over a growable byte buffer, for the states a plug-in writes and reads. Reads
// stop at the end and give the count read (a short read still succeeds); seeks outside the buffer are refused. One thread at a time.

#include <vector>

#include "Platform/VST3/RefCounted.h"

namespace Velmo::Platform::VST3
{

class CMemoryStream : public Steinberg::IBStream, public CRefCounted
{
public:
    // Buffers larger than this are refused (a plug-in state has no business being larger).
    static constexpr Steinberg::int64 MaxSize = Steinberg::int64(1) << 30;

    CMemoryStream() = default;
    CMemoryStream(const void* bytes, size_t size);

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    Steinberg::tresult read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult write(const void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult tell(Steinberg::int64* pos) override;

    const std::vector<unsigned char>& GetData() const { return data; }
    Steinberg::int64 GetPosition() const { return position; }

private:
    std::vector<unsigned char> data;
    Steinberg::int64 position = 0;
};

} // namespace Velmo::Platform::VST3
