#pragma once

// MIDI beat clock for a remote machine that follows the host's transport: Timing Clock (24
// per quarter note), Start-less restarts through Song Position Pointer and Continue, and Stop,
// placed sample-accurately inside each block. The whole output can be moved ahead by an
// offset in seconds. Runs on the audio thread: no allocation, bounded work per block.

#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::MIDI
{

class CMIDIClockGenerator
{
public:
    explicit CMIDIClockGenerator(bool restartOnStart = true) : restartOnStart(restartOnStart) {}

    // Appends the block's events to `target`. Nothing happens without a transport or with a
    // sample rate that is not positive and finite.
    void Generate(IMIDITarget& target, const DSP::ITransportInfo* transport, double sampleRate, int n, double offset);
    // Back to the state after construction.
    void Reset();

private:
    bool restartOnStart;
    bool playing = false;
    double phase = 0.0;
    double expectedPosition = 0.0;
    double lastOffset = 0.0;
    double lastOffsetQuarters = 0.0;
    double lastTempo = 0.0;
    int continueCountdown = 0;
};

// Sends a message of any length as pieces of 4 bytes (the last shorter) at `time`.
void SendLongMessage(IMIDITarget& target, double time, const unsigned char* bytes, int length);
// Sends one message of up to 3 bytes at `time`.
void SendShortMessage(IMIDITarget& target, double time, int size, unsigned char b0, unsigned char b1 = 0,
                      unsigned char b2 = 0);

// A finite tempo clamped to [0, MaxTempo]; 0 for anything else.
double SaneTempo(double tempo);
inline constexpr double MaxTempo = 1000.0;

} // namespace Velmo::Audio::MIDI
