/*
 * Follows the host's transport with MIDI time code, block by block. Generate first decides whether
 * this block is a restart, which sends the tempo and a full frame and realigns the quarter frames,
 * and then sends the quarter frames that fall into the block while playing. Between blocks, phase
 * holds the samples to the next quarter frame, piece the part of the time it carries, and expected
 * the sample position the host should report. Split turns seconds into time code fields for both
 * message kinds.
 */
#include "PluginsFilters/NetMixer/MIDITimeCodeGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PluginsFilters/NetMixer/MIDIClockGenerator.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace Velmo::Audio::MIDI
{

namespace
{

// A day of time code is plenty; larger positions are host errors and must not overflow.
constexpr double MaxSeconds = 32.0 * 3600.0;

// Bounds position and offset to 115200 seconds either way, and turns a value that is not finite
// into 0.
double SaneSeconds(double seconds) { return std::isfinite(seconds) ? std::clamp(seconds, -MaxSeconds, MaxSeconds) : 0.0; }

} // namespace

CMIDITimeCodeGenerator::STime CMIDITimeCodeGenerator::Split(double s)
{
    // Clamped again because position plus offset can reach twice the limit. 3725.5 seconds splits
    // into 1 h, 2 min, 5 s and 0.5; exactly 32 hours wraps to hour 0.
    s = std::clamp(s, 0.0, MaxSeconds);
    STime time{};
    const double hours = std::floor(s / 3600.0);
    s -= 3600.0 * hours;
    const double minutes = std::trunc(s / 60.0);
    s -= 60.0 * minutes;
    const double seconds = std::trunc(s);
    time.hours = int(std::fmod(hours, 32.0));
    time.minutes = int(minutes);
    time.seconds = int(seconds);
    time.fraction = s - seconds;
    return time;
}

void CMIDITimeCodeGenerator::Reset()
{
    playing = false;
    phase = 0.0;
    expected = 0.0;
    piece = 0;
    lastOffset = 0.0;
    lastTempo = 0.0;
}

void CMIDITimeCodeGenerator::SendTempo(IMIDITarget& target, double tempo)
{
    // The digits are cut, not rounded, to three decimals: 128.5 gives 128 and 500, sent as 1, 2, 8
    // and 5, 0, 0. The caller keeps the tempo below 1000, so three digits hold the whole part.
    const int whole = int(tempo);
    const int fraction = int((tempo - whole) * 1000.0);
    const unsigned char tag[] = {0xF0, 0x7F, 0x7F, 0x01, 0x02, 0x04, 0x00, 0x04, 0x02, 0x05, 0x00, 0x04, 0x0D, 0x00, 0xF7};
    const unsigned char integer[] = {0xF0, 0x7F, 0x7F, 0x01, 0x02, 0x03, 0x0D, 0x03, static_cast<unsigned char>(whole / 100 % 10), 0x03,
                                     static_cast<unsigned char>(whole / 10 % 10), 0x03, static_cast<unsigned char>(whole % 10), 0x00, 0xF7};
    const unsigned char decimals[] = {0xF0, 0x7F, 0x7F, 0x01, 0x02, 0x02, 0x0E, 0x03, static_cast<unsigned char>(fraction / 100 % 10), 0x03,
                                      static_cast<unsigned char>(fraction / 10 % 10), 0x03, static_cast<unsigned char>(fraction % 10), 0x00, 0xF7};
    SendLongMessage(target, 0.0, tag, sizeof(tag));
    SendLongMessage(target, 0.0, integer, sizeof(integer));
    SendLongMessage(target, 0.0, decimals, sizeof(decimals));
}

void CMIDITimeCodeGenerator::Generate(IMIDITarget& target, const DSP::ITransportInfo* transport, double sampleRate, int n,
                                      double offset)
{
    if (!std::isfinite(offset))
        offset = 0.0;
    offset = SaneSeconds(offset);
    if (!transport || !std::isfinite(sampleRate) || sampleRate <= 0.0 || n <= 0)
    {
        // Stored even without output, so an offset changed meanwhile does not count as a change in
        // the next full block.
        lastOffset = offset;
        return;
    }
    const bool wasPlaying = playing;
    playing = transport->IsPlaying();
    // Samples between quarter frames: four for each of 30 frames make 120 per second, 400 samples
    // at 48000 Hz.
    const double e = sampleRate / 120.0;
    double c = std::isfinite(phase) ? phase : 0.0;
    if (c < 0.0)
        c += std::ceil(-c / e) * e;
    const double f = double(transport->GetPositionInSamples());
    // The host may be off by up to one block in either direction before it counts as a jump.
    const bool jump = f > expected + n || f < expected - n;
    // A jump or a new offset also restarts while the transport is stopped, so the remote machine
    // gets the new place by full frame.
    const bool restart = (playing && !wasPlaying) || jump || offset != lastOffset;

    if (sendTempo)
    {
        const double tempo = transport->GetTempo();
        if ((restart || tempo != lastTempo) && std::isfinite(tempo) && tempo > 0.0 && tempo < 1000.0)
        {
            lastTempo = tempo;
            SendTempo(target, tempo);
        }
    }
    const double position = SaneSeconds(transport->GetPositionInSeconds());
    if (restart)
    {
        if (!wasPlaying)
            c = 0.0;
        double s = position + offset;
        if (s < 0.0)
        {
            // Time code cannot be negative, so the first quarter frame waits for time zero: -0.5
            // seconds gives 24000 samples at 48000 Hz.
            c = -s * sampleRate;
            s = 0.0;
        }
        else
            s += c / sampleRate;
        const STime time = Split(s);
        const double frameF = time.fraction * 30.0;
        // Rounds up to the next whole frame and delays the quarter frames to match it. A fraction
        // of 0.01 s is 0.3 frames, so frames is 1 and the wait 0.7 * 48000 / 30 = 1120 samples.
        // The tolerance of 15 / sampleRate frames is half a sample.
        const double frames = std::ceil(frameF - 15.0 / sampleRate);
        const double wait = (frames - frameF) * sampleRate / 30.0;
        if (wait > 0.0)
            c += wait;
        // 0x60 sets the rate bits of the hours byte to 30 frames per second, non-drop.
        const unsigned char full[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, static_cast<unsigned char>((time.hours & 0x1F) | 0x60),
                                      static_cast<unsigned char>(time.minutes), static_cast<unsigned char>(time.seconds),
                                      static_cast<unsigned char>(int(frames) & 0x7F), 0xF7};
        SendLongMessage(target, 0.0, full, sizeof(full));
        // The receiver needs the sequence from its first piece after a new full frame.
        piece = 0;
        phase = c;
    }
    if (playing)
    {
        while (c < n)
        {
            double s = position + offset + c / sampleRate;
            // Before time zero nothing is sent and piece stands still, while c still moves on; the
            // small tolerance lets a rounding error at zero through.
            if (s > -0.0001)
            {
                const STime time = Split(std::max(s, 0.0));
                const int frames = int(std::round(time.fraction * 30.0));
                int value = 0;
                // Each field goes out as a low and a high part: frame 17 is 0x11, so pieces 0 and
                // 1 both carry 1. The last piece adds the rate bits to the hours' top bit.
                switch (piece)
                {
                case 0: value = frames & 0xF; break;
                case 1: value = (frames >> 4) & 1; break;
                case 2: value = time.seconds & 0xF; break;
                case 3: value = (time.seconds >> 4) & 3; break;
                case 4: value = time.minutes & 0xF; break;
                case 5: value = (time.minutes >> 4) & 3; break;
                case 6: value = time.hours & 0xF; break;
                default: value = ((time.hours >> 4) & 1) | 6; break;
                }
                SendShortMessage(target, c, 2, 0xF1, static_cast<unsigned char>((piece << 4) | value));
                piece = (piece + 1) & 7;
            }
            c += e;
        }
        // With 512 samples and 400 between quarter frames, c runs 0, 400, 800 and leaves 288 for
        // the next block.
        phase = c - n;
        expected = f + n;
    }
    else
        expected = f;
    lastOffset = offset;
}

} // namespace Velmo::Audio::MIDI
