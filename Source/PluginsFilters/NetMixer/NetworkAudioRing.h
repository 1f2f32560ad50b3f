#pragma once

// The storage of the network jitter buffer: one float ring per channel, the read position all
// channels share, the fill, and the MIDI waiting beside the audio (times relative to the read
// position). No policy: its owner decides what is kept, dropped and played.
//
// Thread rules: none of its own; its owner (CNetworkAudioBuffer) calls it under its lock.
// Setup is the only operation that allocates. Not copyable.

#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::IO::TCPIO
{

class CNetworkAudioRing
{
public:
    using AudioStreams = Containers::IVector<DSP::IAudioStream>;
    using MIDIEvents = Containers::IConstVector<MIDI::IConstMIDIEvent>;

    CNetworkAudioRing();
    CNetworkAudioRing(const CNetworkAudioRing&) = delete;
    CNetworkAudioRing& operator=(const CNetworkAudioRing&) = delete;

    // Rings of `capacity` samples (rounded up to a power of two), cleared, and room for
    // `capacity` events. Allocates.
    void Setup(int channels, int capacity);
    // Read position and fill to 0; the samples and the MIDI stay.
    void Rewind();
    // Fill 0 and the MIDI gone (a sender dropped what it had queued).
    void Empty();

    // Appends the MIDI (times relative to the block, moved behind the fill; events that find
    // the buffer full are not kept: their count is returned) and n samples of `streams` from
    // `offset` on (null: zeros; one stream plays on every channel). True when unplayed samples
    // were overwritten.
    int WriteMIDI(const MIDIEvents& events);
    bool WriteAudio(AudioStreams* streams, int offset, int n);

    // Keeps only the newest `count` samples (and the MIDI due with them) for playback.
    void KeepNewest(int count);
    // Leaves out the oldest `count` samples and their MIDI.
    void DropOldest(int count);
    // After a block of n samples played: the read position and the MIDI move on by n.
    void Advance(int n);
    // Playback ran out: nothing of the block is kept.
    void Exhaust(int n);

    // Copies min(n, fill) samples per channel into `outputs` (one channel plays on all), the
    // rest of each output's block and outputs beyond the channels silent; `play` false
    // silences every output.
    void CopyOut(AudioStreams& outputs, int n, bool play) const;
    // The MIDI due within the next n samples; ShowAllMIDI undoes the view.
    const MIDIEvents& ShowMIDI(int n);
    void ShowAllMIDI();

    int GetFill() const { return fill; }
    int GetChannels() const { return int(rings.size()); }
    int GetCapacity() const { return rings.empty() ? 0 : rings[0].size; }

private:
    void DropMIDI(int samples);

    std::vector<Core::TCircularBuffer<float>> rings;
    int readIndex = 0;
    int fill = 0;
    std::unique_ptr<MIDI::CBufferMIDITarget> midi;
};

} // namespace Velmo::Audio::IO::TCPIO
