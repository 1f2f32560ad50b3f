#pragma once

// The one implementation of an audio data block: a sample rate, a samples count and one
// CAudioStream view per channel. The sample buffers belong to the block through its owning
// views: one buffer per channel (stride 1), or one interleaved buffer (channel c at offset c,
// stride = channel count) owned by one view and shared by the others.
//
// No lock: built on a worker or model thread, handed to its user whole.

#include <cstdint>

#include "Velmo/Audio/DSP/AudioData.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Core/Array.h"

namespace Velmo::Audio
{

// Largest number of channels that a block read from outside input may have.
inline constexpr int MaxAudioDataChannels = 1024;

// Upper bound, in bytes of float samples, of a block built from outside input (serialized
// blocks, decoded audio files); larger ones are refused instead of exhausting memory.
// Process-wide setting; reads and writes are atomic.
uint64_t GetMaxAudioDataBytes();
void SetMaxAudioDataBytes(uint64_t bytes);

// Replaces the NaN and infinite values among `count` samples by 0 (decoded and deserialized
// samples are finite); returns how many there were.
uint64_t ZeroNonFiniteSamples(float* samples, uint64_t count);

class CAudioData : public virtual DSP::IAudioData
{
public:
    // Rate 0, no samples, no channels.
    CAudioData();
    // Copies rate, samples count and every view. Owned buffers are copied; views that share
    // a buffer owned by another channel of the source are re-pointed into the copy of that
    // buffer, so the copy never depends on its source. Views of buffers the source does not
    // own keep pointing at them.
    CAudioData(const CAudioData& source);
    // An independent copy in the simplest layout: one contiguous buffer per channel of
    // samples-count floats, copied from the source channels.
    explicit CAudioData(const DSP::IAudioData& source);
    CAudioData& operator=(const CAudioData&) = delete;
    ~CAudioData() override = default;

    double GetSampleRate() const override { return sampleRate; }
    int64_t GetSamplesCount() const override { return int64_t(samplesCount); }
    const Containers::IConstVector<DSP::IAudioStream>& GetStreams() const override { return streams; }
    Containers::IVector<DSP::IAudioStream>& GetStreams() override { return streams; }

    // Sets the samples count and replaces the channels by that many default views.
    void SetLayout(uint64_t samples, int channelsCount);

    double sampleRate = 0.0;
    uint64_t samplesCount = 0;
    Core::Array<DSP::CAudioStream> channels;

private:
    // Exposes `channels` as a vector of streams; reads the array through its own fields, so
    // it follows every resize.
    class CStreamsAdapter : public virtual Containers::IVector<DSP::IAudioStream>
    {
    public:
        explicit CStreamsAdapter(Core::Array<DSP::CAudioStream>& array) : array(array) {}
        int GetCount() const override { return array.GetSize(); }
        const DSP::IAudioStream* GetAt(int index) const override { return &array[index]; }
        DSP::IAudioStream* GetAt(int index) override { return &array[index]; }

    private:
        Core::Array<DSP::CAudioStream>& array;
    };

    CStreamsAdapter streams{channels};
};

} // namespace Velmo::Audio
