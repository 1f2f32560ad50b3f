/*
 * Joins system-exclusive messages that arrive in pieces, using a fixed set of buffers. Take opens
 * a buffer at 0xF0 and appends until 0xF7; the caller reads the message right after Complete,
 * because the next start moves on to another buffer. Recycle frees the finished ones after the
 * block.
 */
#include "Velmo/Audio/PluginHost/SysExAssembler.h"

#include <cstddef>
#include <utility>

#include "Velmo/Containers/ConstVector.h"

namespace Velmo::Audio::PluginHost
{

CSysExAssembler::CSysExAssembler() : buffers(BuffersCount)
{
    for (CBuffer& buffer : buffers)
        buffer.bytes.resize(BufferSize);
}

bool CSysExAssembler::IsPart(const unsigned char* bytes, int size)
{
    return bytes && size > 0 && (bytes[0] == 0xF0 || bytes[0] == 0xF7 || bytes[0] < 0x80);
}

CSysExAssembler::Outcome CSysExAssembler::Take(const unsigned char* bytes, int size)
{
    if (!bytes || size <= 0)
        return Outcome::Stray;
    if (bytes[0] == 0xF0)
    {
        // A new start: a message being assembled starts over in its own buffer.
        if (!assembling)
        {
            // `assembling` stays false here, so the message counts as dropped once and its later
            // parts come back as Stray.
            if (inUse >= BuffersCount)
            {
                ++dropped;
                return Outcome::Dropped;
            }
            ++inUse;
        }
        buffers[std::size_t(inUse - 1)].size = 0;
        assembling = true;
        overflowed = false;
    }
    if (!assembling)
        return Outcome::Stray;
    CBuffer& buffer = buffers[std::size_t(inUse - 1)];
    bool ended = false;
    // Bytes after 0xF7 in the same part are ignored. Bytes past BufferSize are still scanned, so
    // that the end byte closes an overlong message.
    for (int i = 0; i < size && !ended; ++i)
    {
        if (buffer.size < BufferSize)
            buffer.bytes[std::size_t(buffer.size++)] = bytes[i];
        else
            overflowed = true;
        ended = bytes[i] == 0xF7;
    }
    if (!ended)
        return Outcome::Pending;
    assembling = false;
    if (overflowed)
    {
        // Too long for its buffer: the message is dropped, the buffer reused.
        --inUse;
        ++dropped;
        return Outcome::Dropped;
    }
    return Outcome::Complete;
}

void CSysExAssembler::Recycle()
{
    // With three buffers in use and the third open, the third becomes the first and the other two
    // are free.
    if (assembling && inUse > 0)
    {
        // The open message moves to the front: buffers are swapped, nothing is copied.
        std::swap(buffers[0], buffers[std::size_t(inUse - 1)]);
        inUse = 1;
    }
    else
    {
        inUse = 0;
    }
}

bool ReceiveEachEvent(MIDI::IMIDITarget& target, const Containers::IConstVector<MIDI::IConstMIDIEvent>& events)
{
    for (int i = 0; i < events.GetCount(); ++i)
        if (const MIDI::IConstMIDIEvent* event = events.GetAt(i); event && !target.ReceiveEvent(*event))
            return false;
    return true;
}

} // namespace Velmo::Audio::PluginHost
