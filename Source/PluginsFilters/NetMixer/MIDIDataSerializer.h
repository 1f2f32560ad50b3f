#pragma once

// The MIDI of a network "Stream" message: "count" (Int32) and, when count > 0, "events"
// (Bytes): 12-byte records of 4 raw MIDI bytes and the time stamp as a little-endian double,
// in samples from the first sample of the message's audio block.

#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Audio::MIDI
{

// Wraps an event buffer (not owned). Reading is outside input: it takes at most
// min("count", events bytes / 12) records, never more than the buffer's capacity (the rest is
// dropped and counted), and drops records whose time is not finite or lies outside
// [0, MaxEventTime]. Allocates only for the serialized bytes; the buffer never grows.
class CMIDIDataSerializer : public virtual Serialization::ISerializable
{
public:
    static constexpr int RecordSize = 12;
    static constexpr double MaxEventTime = double(1 << 24);

    explicit CMIDIDataSerializer(CBufferMIDITarget* events) : events(events) {}

    // Writes the events the buffer shows (all of them unless a SeekTo limits the view).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Clears the buffer, then reads; false when "count" is missing.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Records refused or dropped by the last DeSerialize.
    int GetDroppedCount() const { return dropped; }

    // Size of a record's event: 4 for a piece of system exclusive (first three bytes all below
    // 0x80 or equal to 0xF0 or 0xF7), else 3.
    static int EventSize(const unsigned char* bytes);

private:
    CBufferMIDITarget* events;
    int dropped = 0;
};

} // namespace Velmo::Audio::MIDI
