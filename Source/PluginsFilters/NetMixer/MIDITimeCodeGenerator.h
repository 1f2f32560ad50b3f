#pragma once

// MIDI time code at 30 frames per second (non-drop) for a remote machine that follows the
// host's transport: a full-frame message at every (re)start, quarter frames while playing, and
// the tempo in three MTC user-bits messages. Long messages go out as 4-byte pieces with the
// same time. Runs on the audio thread: no allocation, bounded work per block.

#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::MIDI
{

class CMIDITimeCodeGenerator
{
public:
    explicit CMIDITimeCodeGenerator(bool sendTempo = true) : sendTempo(sendTempo) {}

    // Appends the block's events to `target`; without a transport it only stores the offset.
    void Generate(IMIDITarget& target, const DSP::ITransportInfo* transport, double sampleRate, int n, double offset);
    void Reset();

    // Time split into the fields of a time code at 30 frames per second.
    struct STime
    {
        int hours, minutes, seconds;
        double fraction; // seconds below the whole second
    };
    // `seconds` not below 0 and finite; hours wrap at 32.
    static STime Split(double seconds);

private:
    void SendTempo(IMIDITarget& target, double tempo);

    bool sendTempo;
    bool playing = false;
    double phase = 0.0;
    double expected = 0.0;
    int piece = 0;
    double lastOffset = 0.0;
    double lastTempo = 0.0;
};

} // namespace Velmo::Audio::MIDI
