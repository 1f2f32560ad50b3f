/*
 * Converts single events between MIDI bytes and VST 3 structures, and keeps a process context in
 * step with the transport. Notes and poly pressure have event types of their own; controllers,
 * program changes, pitch bend and channel pressure travel as legacy controller events.
 * FillProcessContext takes a snapshot of the transport, and AdvanceProcessContext then moves that
 * snapshot on by arithmetic alone, without asking the transport or the clock again.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3Events.h"

#include <time.h>

#include <algorithm>
#include <cstring>

#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/PluginHost/SysExAssembler.h"

namespace VelmoExt::VST3Plugin::VST3Utils
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Audio::MIDI::IConstMIDIEvent;

namespace
{

int64 SystemNanoseconds()
{
    // The monotonic clock does not jump when the time of day is set.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Legacy(Event& out, int controller, int channel, int value, int value2)
{
    out.type = Event::kLegacyMIDICCOutEvent;
    out.midiCCOut.controlNumber = uint8(controller);
    out.midiCCOut.channel = int8(channel);
    out.midiCCOut.value = int8(value);
    out.midiCCOut.value2 = int8(value2);
}

// Plug-ins hand over any float: NaN counts as 0.
int Scale127(float value)
{
    // Written as a negated test because comparisons with NaN are false; zero and negative values
    // leave here too.
    if (!(value > 0.f))
        return 0;
    // Clamping before the cast keeps infinity and values above 1 in range. Adding 0.5 rounds to
    // nearest: 0.5 gives 63.5 and so 64.
    const double scaled = std::clamp(double(value) * 127.0, 0.0, 127.0);
    return int(scaled + 0.5);
}

} // namespace

bool IsSysExPart(const IConstMIDIEvent& event)
{
    return Velmo::Audio::PluginHost::CSysExAssembler::IsPart(event.GetBytes(), event.GetSize());
}

bool ToVST3Event(const IConstMIDIEvent& event, Event& out)
{
    const int size = event.GetSize();
    if (size < 2)
        return false;
    const unsigned char* bytes = event.GetBytes();
    // System messages give 0xF0 here and stray data bytes give less than 0x80, so both end in the
    // default case.
    const int kind = bytes[0] & 0xF0;
    const int channel = bytes[0] & 0x0F;
    std::memset(&out, 0, sizeof out);
    out.busIndex = 0;
    // The cast drops any fraction of a sample.
    out.sampleOffset = int32(event.GetTime());
    out.flags = 0;
    const int data1 = bytes[1] & 0x7F;
    const int data2 = size > 2 ? bytes[2] & 0x7F : 0;
    switch (kind)
    {
    case 0x90:
        if (size < 3)
            return false;
        // In MIDI a note-on with velocity 0 means note-off: 90 3C 00 becomes a note-off for pitch
        // 60. The id of -1 in the note events says that the host assigns no note ids.
        if (data2 > 0)
        {
            out.type = Event::kNoteOnEvent;
            out.noteOn = {int16(channel), int16(data1), 0.f, float(data2) / 127.f, 0, -1};
            return true;
        }
        out.type = Event::kNoteOffEvent;
        out.noteOff = {int16(channel), int16(data1), 0.f, -1, 0.f};
        return true;
    case 0x80:
        if (size < 3)
            return false;
        out.type = Event::kNoteOffEvent;
        out.noteOff = {int16(channel), int16(data1), float(data2) / 127.f, -1, 0.f};
        return true;
    case 0xA0:
        if (size < 3)
            return false;
        out.type = Event::kPolyPressureEvent;
        out.polyPressure = {int16(channel), int16(data1), float(data2) / 127.f, -1};
        return true;
    case 0xB0:
        if (size < 3)
            return false;
        Legacy(out, data1, channel, data2, 0);
        return true;
    case 0xC0:
        Legacy(out, kCtrlProgramChange, channel, data1, 0);
        return true;
    case 0xE0:
        if (size < 3)
            return false;
        // The low seven bits go first, then the high seven: the centre position E0 00 40 gives
        // value 0 and value2 64.
        Legacy(out, kPitchBend, channel, data1, data2);
        return true;
    case 0xD0:
        Legacy(out, kAfterTouch, channel, data1, 0);
        return true;
    default:
        return false;
    }
}

bool FromVST3Event(const Event& event, CMIDIEvent& out)
{
    // A channel outside 0 to 15 falls back to channel 0, so that it cannot spill into the status
    // bits: channel 16 with 0x90 still gives 0x90.
    auto status = [](int kind, int channel) { return (unsigned char)(kind | (channel >= 0 && channel < 16 ? channel : 0)); };
    // Masking keeps the data bytes below 0x80, so none can be taken for a status byte. Two-byte
    // messages get a zero third byte.
    auto set = [&out, &event](unsigned char s, int d1, int d2, int size)
    {
        out.SetSize(size);
        out.bytes[0] = s;
        out.bytes[1] = (unsigned char)(d1 & 0x7F);
        out.bytes[2] = (unsigned char)(d2 & 0x7F);
        out.bytes[3] = 0;
        out.SetTime(double(event.sampleOffset));
        return true;
    };
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        // Pitch is clamped rather than left to the mask: 130 becomes 127, where masking alone
        // would give 2.
        return set(status(0x90, event.noteOn.channel), std::clamp<int>(event.noteOn.pitch, 0, 127),
                   Scale127(event.noteOn.velocity), 3);
    case Event::kNoteOffEvent:
        return set(status(0x80, event.noteOff.channel), std::clamp<int>(event.noteOff.pitch, 0, 127),
                   Scale127(event.noteOff.velocity), 3);
    case Event::kPolyPressureEvent:
        return set(status(0xA0, event.polyPressure.channel), std::clamp<int>(event.polyPressure.pitch, 0, 127),
                   Scale127(event.polyPressure.pressure), 3);
    case Event::kLegacyMIDICCOutEvent:
    {
        const LegacyMIDICCOutEvent& cc = event.midiCCOut;
        const int channel = cc.channel;
        // Numbers below 128 are ordinary controllers; those above stand for other message kinds. A
        // number that matches none returns false with the output event untouched.
        if (cc.controlNumber < 128)
            return set(status(0xB0, channel), cc.controlNumber, cc.value, 3);
        switch (cc.controlNumber)
        {
        case kAfterTouch:
            return set(status(0xD0, channel), cc.value, 0, 2);
        case kPitchBend:
            return set(status(0xE0, channel), cc.value, cc.value2, 3);
        case kCtrlProgramChange:
            return set(status(0xC0, channel), cc.value, 0, 2);
        case kCtrlPolyPressure:
            return set(status(0xA0, channel), cc.value, cc.value2, 3);
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

void FillProcessContext(const Velmo::Audio::DSP::ITransportInfo* transport, double sampleRate,
                        ProcessContext& context)
{
    std::memset(&context, 0, sizeof context);
    context.sampleRate = sampleRate;
    if (transport)
    {
        context.state |= ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                         ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid;
        context.projectTimeSamples = transport->GetPositionInSamples();
        context.tempo = transport->GetTempo();
        context.timeSigNumerator = transport->GetTimeSignatureNumerator();
        context.timeSigDenominator = transport->GetTimeSignatureDenominator();
        context.projectTimeMusic = transport->GetSongPositionInQuarters();
        context.barPositionMusic = transport->GetBarStartInQuarters();
        if (transport->IsPlaying())
            context.state |= ProcessContext::kPlaying;
        if (transport->IsRecording())
            context.state |= ProcessContext::kRecording;
        // Cycle bounds are filled only while looping; otherwise they stay zero and their valid
        // flag stays clear.
        if (transport->IsLooping())
        {
            context.state |= ProcessContext::kCycleActive | ProcessContext::kCycleValid;
            context.cycleStartMusic = transport->GetLoopStartInQuarters();
            context.cycleEndMusic = transport->GetLoopEndInQuarters();
        }
    }
    context.systemTime = SystemNanoseconds();
    context.state |= ProcessContext::kSystemTimeValid;
}

void AdvanceProcessContext(ProcessContext& context, int samples)
{
    if (samples < 1)
        return;
    // Guards the divisions by the sample rate below. With no usable rate the sample position still
    // moves, but musical and system time stand still.
    const bool rateKnown = context.sampleRate > 1.0;
    if (context.state & (ProcessContext::kPlaying | ProcessContext::kRecording))
    {
        context.projectTimeSamples += samples;
        if (rateKnown)
        {
            // In 4/4, 24000 samples at 48000 Hz and tempo 120 last half a second, which is one
            // quarter.
            double quarters = double(samples) / context.sampleRate * context.tempo / 60.0;
            if (context.timeSigDenominator != 0)
                quarters *= 4.0 / double(context.timeSigDenominator);
            context.projectTimeMusic += quarters;
        }
        // Bar length in quarters: 6/8 gives 6 * 4 / 8 = 3. With a zero denominator the numerator
        // is taken as quarters. From bar start 9 and a new position of 12.5, the loop below moves
        // the bar start to 12.
        const double bar = context.timeSigDenominator != 0
                               ? double(context.timeSigNumerator) * 4.0 / double(context.timeSigDenominator)
                               : double(context.timeSigNumerator);
        // A block is far shorter than a bar; the cap only guards against absurd signatures.
        for (int i = 0; bar > 0.0 && i < 1024 && context.barPositionMusic + bar <= context.projectTimeMusic; ++i)
            context.barPositionMusic += bar;
    }
    // Derived from the sample count, so sub-blocks of one block are spaced by their length: 480
    // samples at 48000 Hz add 10,000,000 ns.
    if (rateKnown)
        context.systemTime += int64(double(samples) / context.sampleRate * 1e9);
}

} // namespace VelmoExt::VST3Plugin::VST3Utils
