/*
 * Stores a vector of function slots as a count followed by numbered items, and reads it back over
 * the objects the slots already hold. The reader resizes slots and starts together so that they
 * match index for index, which is how DestroyCreated tells new objects from starting ones. A
 * failed read cleans up nothing itself.
 */
#include "Velmo/Math/FunctionSlots.h"

#include <cstdint>

#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math::Detail {

bool CFunctionSlotsWriter::Serialize(Serialization::IWriteDataStream& stream) const
{
    Serialization::Detail::CItemNames names(m_prefix);
    bool written = stream.WriteInt(names.Count(), static_cast<std::int32_t>(m_slots.size()));
    for (std::size_t index = 0; index < m_slots.size(); ++index)
    {
        const Serialization::CTypeSerializer slot(m_slots[index]);
        // The write stands left of && so that it runs even after an earlier failure.
        written = stream.WriteObject(names.Item(static_cast<int>(index)), slot) && written;
    }
    return written;
}

bool CFunctionSlotsReader::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    Serialization::Detail::CItemNames names(m_prefix);
    std::int32_t count = 0;
    if (!stream.ReadInt(names.Count(), &count))
    {
        if (!partial)
            return false;
        // Without a stored count, a partial stream can still update single items of the present
        // slots.
        count = static_cast<std::int32_t>(slots.size());
    }
    else if (!Serialization::Detail::CheckStoredCount(m_prefix, count))
    {
        m_refused = true;
        return false;
    }
    // Probing the last name bounds the resize: a count of 5 needs item 4 to be present.
    if (count > 0 && !partial && !Serialization::Detail::HasObject(stream, names.Item(count - 1)))
    {
        Serialization::Detail::LogMissingItems(m_prefix, count);
        m_refused = true;
        return false;
    }
    // New positions are null in both vectors, so an object read there differs from its start and
    // counts as created.
    slots.resize(static_cast<std::size_t>(count), nullptr);
    starts.resize(static_cast<std::size_t>(count), nullptr);

    for (int index = 0; index < count; ++index)
    {
        // Ownership 0: a replaced starting object is left to the owner.
        Serialization::TRuntimeDeSerializer<IFunction> reader(&slots[static_cast<std::size_t>(index)], nullptr, 0);
        if (!stream.ReadObject(names.Item(index), reader) && !partial)
            return false;
    }
    return true;
}

void CFunctionSlotsReader::DestroyCreated()
{
    for (std::size_t index = 0; index < slots.size(); ++index)
        if (slots[index] != starts[index])
            delete slots[index];
    // Otherwise the deleted pointers would stay in slots and a second call would delete them
    // again.
    slots = starts;
}

} // namespace Velmo::Math::Detail
