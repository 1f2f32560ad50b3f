// Feeds arbitrary bytes to CDataBuffer::LoadBinary, the reader of one value of a network
// message. A refused value leaves nothing behind; a value read must survive every other
// use: its flat form reads back to the same bytes, its reads, its stream form.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Velmo/Serialization/DataBuffer.h"
#include "Velmo/Serialization/MemDataObject.h"

using Velmo::Serialization::CDataBuffer;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::DataBufferType;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CDataBuffer buffer;
    std::uint64_t taken = size;
    if (!buffer.LoadBinary(data, &taken))
    {
        Check(taken == 0);
        Check(buffer.GetType() == DataBufferType::None);
        return 0;
    }
    Check(taken > 0 && taken <= size);

    std::vector<unsigned char> flat(buffer.GetBinarySize());
    std::uint64_t written = 0;
    Check(buffer.SaveBinary(flat.data(), &written));
    Check(written == flat.size());
    // A value with a length is taken byte for byte; an object's entries may come back in
    // another order, or fewer when a name was repeated.
    if (buffer.GetType() != DataBufferType::Object)
        Check(written == taken && std::memcmp(flat.data(), data, written) == 0);
    else
        Check(written <= taken);

    CDataBuffer again;
    std::uint64_t againTaken = flat.size();
    Check(again.LoadBinary(flat.data(), &againTaken));
    Check(againTaken == flat.size());
    Check(again.GetBinarySize() == flat.size());

    char* text = nullptr;
    if (buffer.ReadString(&text) && text != nullptr)
        Check(std::strlen(text) < flat.size());
    delete[] text;

    CMemDataObject stream;
    buffer.Serialize(stream);
    CDataBuffer back;
    back.DeSerialize(stream);
    CMemDataObject values;
    buffer.WriteTo(values, "v");
    return 0;
}
