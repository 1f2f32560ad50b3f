/*
 * Reads and edits the bytes of a single MIDI message. Reading goes through a size that becomes 0
 * when the event has no byte pointer, writing through a pointer that becomes null when the event
 * is too short, and the public functions rely on these two checks for their bounds. The type code
 * is looked for in the high nibble, then in the whole status byte, then in the later bytes.
 */
#include "Velmo/Audio/MIDI/MIDIEventAccessors.h"

namespace Velmo::Audio::MIDI
{

namespace
{

// Number of readable bytes: an event that gives no byte pointer has none.
int ReadableSize(const IConstMIDIEvent& event)
{
    return event.GetBytes() ? event.GetSize() : 0;
}

unsigned char* WritableBytes(IMIDIEvent& event, int minimumSize)
{
    unsigned char* bytes = event.GetBytes();
    return bytes && event.GetSize() >= minimumSize ? bytes : nullptr;
}


} // namespace

bool IsSysEx(const IConstMIDIEvent& event)
{
    const int size = ReadableSize(event);
    // An empty event must fail here, because the loop below would find no offending byte and
    // accept it.
    if (size < 1)
        return false;
    const unsigned char* bytes = event.GetBytes();
    // Plain data bytes pass, so the middle piece of a split message counts: 0x12 0x34 gives true,
    // 0xF0 0x90 gives false because of 0x90.
    for (int i = 0; i < size; ++i)
        if (bytes[i] >= 0x80 && bytes[i] != 0xF0 && bytes[i] != 0xF7)
            return false;
    return true;
}

int GetChannel(const IConstMIDIEvent& event)
{
    if (ReadableSize(event) < 1 || IsSysEx(event))
        return 0;
    const unsigned char status = event.GetBytes()[0];
    if (status > 0xF7 && status != 0xF9)
        return 0;
    return (status & 0x0F) + 1;
}

bool IsChannelMessage(const IConstMIDIEvent& event)
{
    if (ReadableSize(event) < 1)
        return false;
    const unsigned char status = event.GetBytes()[0];
    return status >= 0x80 && status < 0xF0;
}

int GetFirstDataByte(const IConstMIDIEvent& event)
{
    return ReadableSize(event) > 1 ? event.GetBytes()[1] & 0x7F : -1;
}

int GetSecondDataByte(const IConstMIDIEvent& event)
{
    return ReadableSize(event) > 2 ? event.GetBytes()[2] & 0x7F : -1;
}

int GetMessageType(const IConstMIDIEvent& event)
{
    const int size = ReadableSize(event);
    if (size < 1)
        return OtherMessage;
    const unsigned char* bytes = event.GetBytes();
    const unsigned char status = bytes[0];
    // The high nibble alone decides channel messages: 0x93 gives 9, NoteOn, even with velocity 0.
    switch (status >> 4)
    {
    case 0x8: return NoteOff;
    case 0x9: return NoteOn;
    case 0xA: return PolyphonicKeyPressure;
    case 0xB: return ControlChange;
    case 0xC: return ProgramChange;
    case 0xD: return ChannelPressure;
    case 0xE: return PitchBend;
    default: break;
    }
    switch (status)
    {
    case 0xF0: return SysExStart;
    case 0xF1: return TimeCodeQuarterFrame;
    case 0xF2: return SongPositionPointer;
    case 0xF7: return SysExEnd;
    case 0xF8: return TimingClock;
    case 0xFA: return Start;
    case 0xFB: return Continue;
    case 0xFC: return Stop;
    default: break;
    }
    // Starts at 1 because a leading 0xF7 has already returned above; 0x12 0xF7 gives SysExEnd.
    for (int i = 1; i < size; ++i)
        if (bytes[i] == 0xF7)
            return SysExEnd;
    return OtherMessage;
}

void SetChannel(IMIDIEvent& event, int channel)
{
    unsigned char* bytes = WritableBytes(event, 1);
    // Keeps the high nibble and replaces only the channel: 0x90 with channel 10 becomes 0x99.
    if (bytes && channel > 0)
        bytes[0] = static_cast<unsigned char>((bytes[0] & 0xF0) | ((channel - 1) & 0x0F));
}

// The size is never raised, so a one-byte event stays as it is.
void SetFirstDataByte(IMIDIEvent& event, int value)
{
    if (unsigned char* bytes = WritableBytes(event, 2))
        bytes[1] = static_cast<unsigned char>(value & 0x7F);
}

void SetSecondDataByte(IMIDIEvent& event, int value)
{
    if (unsigned char* bytes = WritableBytes(event, 3))
        bytes[2] = static_cast<unsigned char>(value & 0x7F);
}

} // namespace Velmo::Audio::MIDI
