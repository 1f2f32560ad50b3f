#pragma once

// Reading and editing the raw bytes of one MIDI message: channel, data bytes, pitch bend and
// a message-type code. Byte 0 is the status byte. Every function goes by the event's size, so
// short events (and events without bytes) are safe to pass; writers leave an event without
// bytes untouched. No allocation: usable on the audio thread.

#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace Velmo::Audio::MIDI
{

// Codes returned by GetMessageType.
enum MIDIMessageType
{
    NoteOff = 0,
    NoteOn = 1,
    ControlChange = 2,
    ProgramChange = 3,
    PitchBend = 4,
    PolyphonicKeyPressure = 5,
    ChannelPressure = 6,
    SysExStart = 7,
    SysExEnd = 8,
    TimingClock = 9,
    Start = 10,
    SongPositionPointer = 11,
    Continue = 12,
    Stop = 13,
    TimeCodeQuarterFrame = 14,
    OtherMessage = 15
};

// At least one byte, and every byte a data byte or a system-exclusive delimiter (0xF0, 0xF7).
bool IsSysEx(const IConstMIDIEvent& event);
// 1..16 from the status byte's low nibble; 0 without bytes, for system exclusive and for the
// real-time statuses above 0xF7 except 0xF9. The other system statuses (0xF1 to 0xF6, 0xF9)
// carry no channel but read as (status & 0x0F) + 1: callers that filter by channel must not
// take this for a channel (see IsChannelMessage).
int GetChannel(const IConstMIDIEvent& event);
// True for the channel voice messages (status 0x80..0xEF), the only ones with a real channel.
bool IsChannelMessage(const IConstMIDIEvent& event);
// Byte 1 (2) masked to 7 bits; -1 when the event is too short.
int GetFirstDataByte(const IConstMIDIEvent& event);
int GetSecondDataByte(const IConstMIDIEvent& event);
// A MIDIMessageType code; OtherMessage without bytes. An unrecognized first byte reads as
// SysExEnd when a later byte is 0xF7 (the tail of a split system-exclusive message).
int GetMessageType(const IConstMIDIEvent& event);

// Channel 1..16 into the status byte's low nibble; 0 or less changes nothing.
void SetChannel(IMIDIEvent& event, int channel);
void SetFirstDataByte(IMIDIEvent& event, int value);
void SetSecondDataByte(IMIDIEvent& event, int value);

} // namespace Velmo::Audio::MIDI
