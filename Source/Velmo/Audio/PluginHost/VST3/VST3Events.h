#pragma once

// Translations between the framework and a hosted VST 3 plug-in: framework MIDI events to
// VST 3 events and back, and the process context filled from the framework transport and
// advanced after each sub-block. Pure functions, safe on the audio thread.

#include "Platform/VST3/VST3Interface.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace Velmo::Audio::DSP
{
class ITransportInfo;
}

namespace VelmoExt::VST3Plugin::VST3Utils
{

// Whether the event belongs to a system-exclusive message: its start (0xF0), its end (0xF7)
// or a piece of its data (a first byte below 0x80).
bool IsSysExPart(const Velmo::Audio::MIDI::IConstMIDIEvent& event);
// A channel message as a VST 3 event on bus 0 at the event's time; false for what has no
// VST 3 form (system messages, a pitch bend without both data bytes, short messages).
bool ToVST3Event(const Velmo::Audio::MIDI::IConstMIDIEvent& event, Steinberg::Vst::Event& out);
// A VST 3 output event as a framework event (time = sample offset); false for what has no
// framework form.
bool FromVST3Event(const Steinberg::Vst::Event& event, Velmo::Audio::MIDI::CMIDIEvent& out);

// Sample rate, transport position, tempo, signature, bar, loop and play state, and the
// system time. Without transport only the sample rate and the system time are set.
void FillProcessContext(const Velmo::Audio::DSP::ITransportInfo* transport, double sampleRate,
                        Steinberg::Vst::ProcessContext& context);
// Moves the context on by `samples` while playing or recording (and the system time always).
void AdvanceProcessContext(Steinberg::Vst::ProcessContext& context, int samples);

} // namespace VelmoExt::VST3Plugin::VST3Utils
