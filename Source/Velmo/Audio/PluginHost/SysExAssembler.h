#pragma once

// System-exclusive messages that reach a hosted plug-in's MIDI target in several framework
// events (the start byte 0xF0, data bytes, the end byte 0xF7), assembled into buffers made at
// construction and reused, whatever the plug-in format: nothing is allocated while taking
// parts. A message beyond the buffers, or longer than one, is dropped and counted. Audio
// thread only; not copyable.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::PluginHost
{

class CSysExAssembler
{
public:
    static constexpr int BuffersCount = 64;
    static constexpr int BufferSize = 4096;

    enum class Outcome
    {
        // The part was taken; the message is not complete yet.
        Pending,
        // The part ended a message: it is in GetMessage until the next Recycle.
        Complete,
        // The message was dropped (no free buffer, or too long for one).
        Dropped,
        // A data or end part outside any message; ignored.
        Stray
    };

    CSysExAssembler();
    CSysExAssembler(const CSysExAssembler&) = delete;
    CSysExAssembler& operator=(const CSysExAssembler&) = delete;

    // Whether the event's first byte makes it part of a system-exclusive message.
    static bool IsPart(const unsigned char* bytes, int size);
    Outcome Take(const unsigned char* bytes, int size);
    // The message the last Complete part ended.
    const unsigned char* GetMessage() const { return buffers[std::size_t(inUse - 1)].bytes.data(); }
    int GetMessageSize() const { return buffers[std::size_t(inUse - 1)].size; }
    // After the block: the buffers of complete messages are free again; a message still
    // being assembled keeps its buffer (as the first one).
    void Recycle();
    bool IsAssembling() const { return assembling; }
    // Messages and events dropped so far (the owner counts its own drops here too).
    std::uint64_t GetDroppedCount() const { return dropped; }
    void CountDropped() { ++dropped; }

private:
    struct CBuffer
    {
        std::vector<unsigned char> bytes; // capacity BufferSize, never grown
        int size = 0;
    };
    std::vector<CBuffer> buffers;
    // Buffers in use this block; the last one is being assembled when `assembling`.
    int inUse = 0;
    bool assembling = false;
    // The message being assembled ran out of room; it is dropped when it ends.
    bool overflowed = false;
    std::uint64_t dropped = 0;
};

// Each event of `events` to `target` in order, stopping at the first it refuses.
bool ReceiveEachEvent(MIDI::IMIDITarget& target, const Containers::IConstVector<MIDI::IConstMIDIEvent>& events);

} // namespace Velmo::Audio::PluginHost
