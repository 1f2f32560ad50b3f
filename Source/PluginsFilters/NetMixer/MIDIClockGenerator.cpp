/*
 * Turns the host's transport into MIDI clock, one audio block at a time. Generate compares the
 * block's position, play state and offset with what the previous block left behind, sends Stop,
 * Song Position and Continue where they differ, then places the clocks. Phase carries the distance
 * to the next clock over the block border, so blocks must come in order and with their true
 * length. The helpers for sending messages and checking the tempo also stand on their own.
 */
#include "PluginsFilters/NetMixer/MIDIClockGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace Velmo::Audio::MIDI
{

void SendLongMessage(IMIDITarget& target, double time, const unsigned char* bytes, int length)
{
    for (int at = 0; at < length; at += CMIDIEvent::MaxSize)
    {
        CMIDIEvent event;
        event.size = std::min(CMIDIEvent::MaxSize, length - at);
        std::memcpy(event.bytes, bytes + at, size_t(event.size));
        event.time = time;
        target.ReceiveEvent(event);
    }
}

void SendShortMessage(IMIDITarget& target, double time, int size, unsigned char b0, unsigned char b1, unsigned char b2)
{
    const unsigned char bytes[3] = {b0, b1, b2};
    SendLongMessage(target, time, bytes, std::min(size, 3));
}

double SaneTempo(double tempo)
{
    if (!std::isfinite(tempo) || tempo <= 0.0)
        return 0.0;
    return std::min(tempo, MaxTempo);
}

void CMIDIClockGenerator::Reset()
{
    playing = false;
    phase = 0.0;
    expectedPosition = 0.0;
    lastOffset = 0.0;
    lastOffsetQuarters = 0.0;
    lastTempo = 0.0;
    continueCountdown = 0;
}

void CMIDIClockGenerator::Generate(IMIDITarget& target, const DSP::ITransportInfo* transport, double sampleRate, int n,
                                   double offset)
{
    if (!transport || !std::isfinite(sampleRate) || sampleRate <= 0.0 || n <= 0)
        return;
    if (!std::isfinite(offset))
        offset = 0.0;
    const int denominator = transport->GetTimeSignatureDenominator();
    double tempo = SaneTempo(transport->GetTempo());
    // The tempo is taken as beats of the time signature's denominator: 120 in 6/8 becomes 120 * 4
    // / 8 = 60 quarter notes per minute.
    if (denominator > 0)
        tempo = SaneTempo(tempo * 4.0 / denominator);
    if (lastTempo == 0.0)
        lastTempo = tempo;
    const bool wasPlaying = playing;
    playing = transport->IsPlaying();
    double position = transport->GetSongPositionInQuarters();
    if (!std::isfinite(position))
        position = 0.0;
    // Samples between clocks: 1000 at 48000 Hz and 120 quarter notes per minute. With tempo 0 the
    // formula drops the division, which keeps g finite and the loop below advancing.
    const double g = tempo != 0.0 ? 60.0 * sampleRate / (24.0 * tempo) : 60.0 * sampleRate / 24.0;
    if (tempo != 0.0 && tempo != lastTempo)
    {
        // Keeps the next clock at the same musical place: 500 samples left at tempo 120 become
        // 1000 at tempo 60. The second term adds the gap between expected and actual position,
        // converted from quarters to samples.
        phase = phase * lastTempo / tempo + (expectedPosition - position) * 60.0 * sampleRate / tempo;
        lastTempo = tempo;
    }
    if (!std::isfinite(phase))
        phase = 0.0;
    if (phase < 0.0)
        phase += std::ceil(-phase / g) * g; // the same as adding g until it is not negative
    double h = phase;

    const bool jump = std::fabs(position - expectedPosition) > 0.05;
    const bool offsetChanged = offset != lastOffset;
    const double t = tempo * offset / 60.0;
    // A fixed offset in seconds covers a different number of quarters after a tempo change; a
    // shift worth more than 1 ms forces a restart.
    const bool offsetMoved = tempo != 0.0 && std::fabs(lastOffsetQuarters - t) * 60.0 / tempo > 0.001;
    const bool restart = jump || offsetChanged || offsetMoved;
    if ((!playing && wasPlaying) || restart)
    {
        SendShortMessage(target, 0.0, 1, 0xFC);
        continueCountdown = 0;
    }
    if ((playing && !wasPlaying) || restart)
    {
        if (!wasPlaying && restartOnStart)
            h = 0.0;
        const double clocks = (position + (playing ? h * tempo / (60.0 * sampleRate) : 0.0) + t) * 24.0;
        // Song Position counts sixteenths, six clocks each, so the start is rounded up to the next
        // one. At 1.1 quarters with h and t at 0, clocks is 26.4 and beats is 5; the first clock
        // then waits 3.6 clocks. The 0.01 keeps a position a hair past a sixteenth from skipping
        // to the next.
        const double beats = std::max(std::ceil(clocks / 6.0 - 0.01), 0.0);
        const int pointer = int(std::fmod(beats, 16384.0));
        SendShortMessage(target, 0.0, 3, 0xF2, static_cast<unsigned char>(pointer & 0x7F),
                         static_cast<unsigned char>((pointer >> 7) & 0x7F));
        if (playing && tempo != 0.0)
            h += std::max(beats * 6.0 - clocks, 0.0) * 2.5 * sampleRate / tempo;
        if (playing)
            continueCountdown = 1;
        lastOffset = offset;
        lastOffsetQuarters = t;
    }
    while (h < n)
    {
        // Continue goes out directly before the first clock and at the same time, even if that
        // clock falls in a later block.
        if (continueCountdown > 0 && --continueCountdown == 0)
            SendShortMessage(target, h, 1, 0xFB);
        SendShortMessage(target, h, 1, 0xF8);
        h += g;
    }
    phase = h - n;
    expectedPosition = position + n * tempo / (60.0 * sampleRate);
}

} // namespace Velmo::Audio::MIDI
