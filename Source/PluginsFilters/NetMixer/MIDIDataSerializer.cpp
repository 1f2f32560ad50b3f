/*
 * Packs a block's MIDI events into fixed records for the network and unpacks them into the same
 * kind of buffer. Serialize copies bytes and time stamp but not the event's size, so DeSerialize
 * derives that from the bytes through EventSize. Whatever cannot be taken over is counted in
 * dropped and does not make the read fail.
 */
#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::MIDI
{

namespace
{

// Shifting the bits out lowest byte first makes the result independent of the host's byte order:
// 1.0 gives six zero bytes, then 0xF0 and 0x3F.
void PutDouble(unsigned char* out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

double GetDouble(const unsigned char* in)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(in[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool IsSysExByte(unsigned char byte) { return byte < 0x80 || byte == 0xF0 || byte == 0xF7; }

} // namespace

// Needs three readable bytes. 0x90 0x3C 0x40 gives 3 because of the status byte 0x90, while 0xF0
// 0x7F 0x7F gives 4. A one-byte clock 0xF8 therefore comes back as 3 bytes, padded with zeros.
int CMIDIDataSerializer::EventSize(const unsigned char* bytes)
{
    return IsSysExByte(bytes[0]) && IsSysExByte(bytes[1]) && IsSysExByte(bytes[2]) ? 4 : 3;
}

bool CMIDIDataSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    const auto& shown = events->GetEvents();
    const int count = shown.GetCount();
    if (!stream.WriteInt("count", count))
        return false;
    if (count <= 0)
        return true;
    // The zero fill gives the unused bytes of short events a defined value; EventSize looks at
    // them on the other side.
    std::vector<unsigned char> records(size_t(count) * RecordSize, 0);
    for (int i = 0; i < count; ++i)
    {
        const IConstMIDIEvent* event = shown.GetAt(i);
        unsigned char* record = records.data() + size_t(i) * RecordSize;
        const int size = CMIDIEvent::ClampSize(event->GetSize());
        std::memcpy(record, event->GetBytes(), size_t(size));
        PutDouble(record + 4, event->GetTime());
    }
    return stream.WriteBinary("events", records.data(), records.size());
}

bool CMIDIDataSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    events->Clear();
    dropped = 0;
    int32_t count = 0;
    if (!stream.ReadInt("count", &count))
        return false;
    if (count <= 0)
        return true;
    void* data = nullptr;
    uint64_t length = 0;
    if (!stream.ReadBinary("events", &data, &length))
    {
        // A count without its records still leaves a valid, empty buffer, so only the loss is
        // reported.
        dropped = count;
        return true;
    }
    // ReadBinary hands over a char array that the caller must delete; the owner frees it on every
    // way out.
    std::unique_ptr<char[]> owned(static_cast<char*>(data));
    // Only whole records count: with count 5 and 40 bytes, 40 / 12 gives 3 records and 2 are
    // dropped at once.
    const uint64_t records = std::min<uint64_t>(uint64_t(count), length / RecordSize);
    dropped = int(uint64_t(count) - records);
    const auto* bytes = reinterpret_cast<const unsigned char*>(owned.get());
    for (uint64_t i = 0; i < records; ++i)
    {
        const unsigned char* record = bytes + i * RecordSize;
        const double time = GetDouble(record + 4);
        if (!std::isfinite(time) || time < 0.0 || time > MaxEventTime)
        {
            ++dropped;
            continue;
        }
        CMIDIEvent event;
        std::memcpy(event.bytes, record, 4);
        event.size = EventSize(record);
        event.time = time;
        if (!events->ReceiveEvent(event))
            ++dropped;
    }
    return true;
}

} // namespace Velmo::Audio::MIDI
