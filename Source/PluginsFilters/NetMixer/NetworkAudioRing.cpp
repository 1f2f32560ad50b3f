/*
 * Stores incoming network audio and its MIDI until the owner plays it. WriteMIDI and then
 * WriteAudio append a block. CopyOut and ShowMIDI read the front without consuming it, and Advance
 * or Exhaust then moves past it. All rings are written in step, so the first ring's write position
 * and mask stand for every channel. KeepNewest is the one operation that derives the read position
 * from the write position.
 */
#include "PluginsFilters/NetMixer/NetworkAudioRing.h"

#include <algorithm>
#include <cstring>

namespace Velmo::Audio::IO::TCPIO
{

CNetworkAudioRing::CNetworkAudioRing() : midi(std::make_unique<MIDI::CBufferMIDITarget>(0)) {}

void CNetworkAudioRing::Setup(int channels, int capacity)
{
    channels = std::max(channels, 0);
    capacity = std::max(capacity, 0);
    rings.resize(size_t(channels));
    for (auto& ring : rings)
    {
        ring.SetCount(capacity);
        ring.Clear();
    }
    // At least one event of room, even at capacity 0; a buffer that is already large enough is
    // reused, so a smaller Setup never shrinks it.
    const int events = std::max(capacity, 1);
    if (midi->GetCapacity() < events)
        midi = std::make_unique<MIDI::CBufferMIDITarget>(events);
    midi->Clear();
    readIndex = 0;
    fill = 0;
}

void CNetworkAudioRing::Rewind()
{
    readIndex = 0;
    fill = 0;
}

void CNetworkAudioRing::Empty()
{
    fill = 0;
    midi->Clear();
}

// Must run before WriteAudio for the same block, because WriteAudio raises the fill that these
// times are offset by. With 480 samples waiting, an event at time 10 is stored at 490.
int CNetworkAudioRing::WriteMIDI(const MIDIEvents& events)
{
    int dropped = 0;
    for (int i = 0; i < events.GetCount(); ++i)
    {
        const MIDI::IConstMIDIEvent* event = events.GetAt(i);
        if (!event)
            continue;
        MIDI::CMIDIEvent copy(*event);
        copy.time = event->GetTime() + fill;
        if (!midi->ReceiveEvent(copy))
            ++dropped;
    }
    midi->Sort();
    return dropped;
}

bool CNetworkAudioRing::WriteAudio(AudioStreams* streams, int offset, int n)
{
    const int channels = int(rings.size());
    const int written = streams ? std::min(streams->GetCount(), channels) : 0;
    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[size_t(c)];
        if (ring.size == 0)
            continue;
        DSP::IAudioStream* stream = nullptr;
        if (c < written)
            stream = streams->GetAt(c);
        else if (written == 1)
            stream = streams->GetAt(0); // one stream plays on every channel
        const int stride = stream ? stream->GetStride() : 0;
        const float* samples = stream && stream->GetSamples() ? stream->GetSamples() + ptrdiff_t(offset) * stride : nullptr;
        // What the stream still holds after the offset; anything missing up to n is written as
        // zeros, so every ring advances by the same n.
        const int length = stream ? std::max(stream->GetLength() - offset, 0) : 0;
        // writeIndex names the last slot written, not the next free one.
        int index = ring.writeIndex;
        if (samples && stride == 1 && length >= n && n <= ring.size)
        {
            // Contiguous input: at most two copies around the ring's end.
            const int first = (index + 1) & ring.mask;
            // With size 8, writeIndex 5 and n 4, first is 6 and head is 2: two samples go to slots
            // 6 and 7, two to slots 0 and 1, and the index ends at 1.
            const int head = std::min(n, ring.size - first);
            std::memcpy(ring.samples + first, samples, size_t(head) * sizeof(float));
            std::memcpy(ring.samples, samples + head, size_t(n - head) * sizeof(float));
            index = (index + n) & ring.mask;
        }
        else
            for (int i = 0; i < n; ++i)
            {
                index = (index + 1) & ring.mask;
                ring.samples[index] = samples && i < length ? samples[ptrdiff_t(i) * stride] : 0.0f;
            }
        ring.writeIndex = index;
    }
    const int capacity = GetCapacity();
    // Tested before the fill is capped: capacity 1024, fill 900 and n 200 give true and a fill of
    // 1024. The read position is not moved here.
    const bool overwritten = fill + n > capacity && capacity > 0;
    fill = std::min(fill + n, capacity);
    return overwritten;
}

void CNetworkAudioRing::DropMIDI(int samples)
{
    // Lifts any view ShowMIDI left before the times move.
    midi->SeekTo(-1.0);
    midi->AdvanceTime(double(samples));
}

void CNetworkAudioRing::KeepNewest(int count)
{
    // Needs the old fill, so it comes before the assignment: going from 700 to 256 moves the MIDI
    // on by 444.
    DropMIDI(fill - count);
    fill = count;
    // The mask also wraps negative values: with writeIndex 99, count 256 and mask 1023, -156
    // becomes 868, and slots 868 to 1023 and 0 to 99 make 256 samples. Needs at least one channel.
    readIndex = (rings[0].writeIndex - count + 1) & rings[0].mask;
}

void CNetworkAudioRing::DropOldest(int count)
{
    readIndex = (readIndex + count) & rings[0].mask;
    fill -= count;
    DropMIDI(count);
}

// Expects n to be at most the fill, as nothing is clamped here; Exhaust covers the block that
// outruns it.
void CNetworkAudioRing::Advance(int n)
{
    DropMIDI(n);
    readIndex = (readIndex + n) & rings[0].mask;
    fill -= n;
}

void CNetworkAudioRing::Exhaust(int n)
{
    // The MIDI moves on by the whole block even though less audio was there; unlike Empty, this
    // does not clear it.
    DropMIDI(n);
    fill = 0;
}

void CNetworkAudioRing::CopyOut(AudioStreams& outputs, int n, bool play) const
{
    const int outputs0 = outputs.GetCount();
    const int channels = int(rings.size());
    const int m = std::min(n, fill);
    // Counts the outputs already filled; it stays 0 when not playing or when nothing waits, so the
    // last loop silences them all.
    int copied = 0;
    if (play && m > 0)
    {
        copied = std::min(outputs0, channels);
        for (int c = 0; c < copied; ++c)
        {
            DSP::IAudioStream* out = outputs.GetAt(c);
            if (!out)
                continue;
            float* samples = out->GetSamplesForWrite();
            const int stride = out->GetStride();
            const int length = std::min(out->GetLength(), n);
            const auto& ring = rings[size_t(c)];
            // The direct copy requires the output to take exactly m samples; a longer one needs
            // the loop's zero tail.
            if (stride == 1 && length == m && m <= ring.size)
            {
                const int first = readIndex & ring.mask;
                const int head = std::min(m, ring.size - first);
                std::memcpy(samples, ring.samples + first, size_t(head) * sizeof(float));
                std::memcpy(samples + head, ring.samples, size_t(m - head) * sizeof(float));
            }
            else
                for (int i = 0; i < length; ++i)
                    samples[ptrdiff_t(i) * stride] = i < m ? ring.samples[(readIndex + i) & ring.mask] : 0.0f;
        }
        if (copied == 1)
        {
            DSP::IAudioStream* first = outputs.GetAt(0);
            for (int c = 1; c < outputs0 && first; ++c)
            {
                DSP::IAudioStream* out = outputs.GetAt(c);
                if (!out)
                    continue;
                const float* from = first->GetSamples();
                float* to = out->GetSamplesForWrite();
                const int length = std::min({out->GetLength(), first->GetLength(), n});
                for (int i = 0; i < length; ++i)
                    to[ptrdiff_t(i) * out->GetStride()] = from[ptrdiff_t(i) * first->GetStride()];
            }
            // Keeps the silencing loop below from erasing the duplicated channel.
            copied = outputs0;
        }
    }
    for (int c = copied; c < outputs0; ++c)
        if (DSP::IAudioStream* out = outputs.GetAt(c))
        {
            float* samples = out->GetSamplesForWrite();
            const int length = std::min(out->GetLength(), n);
            for (int i = 0; i < length; ++i)
                samples[ptrdiff_t(i) * out->GetStride()] = 0.0f;
        }
}

// The returned list belongs to the MIDI buffer, which Setup may replace, so it must not be held
// across Setup.
const CNetworkAudioRing::MIDIEvents& CNetworkAudioRing::ShowMIDI(int n)
{
    midi->SeekTo(double(n));
    return midi->GetEvents();
}

void CNetworkAudioRing::ShowAllMIDI() { midi->SeekTo(-1.0); }

} // namespace Velmo::Audio::IO::TCPIO
