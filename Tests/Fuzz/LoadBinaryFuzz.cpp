// Feeds arbitrary bytes to CMemDataObject::LoadBinary, the reader of network messages.
// Whatever loads must also survive every other use of the object: saving and reloading
// its image, copying, writing its values and its stream form.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Velmo/Serialization/MemDataObject.h"

using Velmo::Serialization::CMemDataObject;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMemDataObject object;
    std::uint64_t consumed = size;
    if (!object.LoadBinary(data, &consumed))
    {
        Check(consumed == 0);
        return 0;
    }
    Check(consumed <= size);

    // Its own image loads back whole, to the same size.
    std::vector<std::uint8_t> image(object.GetBinarySize());
    std::uint64_t written = 0;
    Check(object.SaveBinary(image.data(), &written));
    Check(written == image.size());
    CMemDataObject reloaded;
    std::uint64_t reloadedSize = image.size();
    Check(reloaded.LoadBinary(image.data(), &reloadedSize));
    Check(reloadedSize == image.size());
    Check(reloaded.GetBinarySize() == image.size());

    const CMemDataObject copy(object);
    Check(copy.GetBinarySize() == image.size());

    CMemDataObject values;
    object.WriteValuesTo(values);

    CMemDataObject streamForm;
    object.Serialize(streamForm);
    CMemDataObject back;
    Check(back.DeSerialize(streamForm));
    return 0;
}
