#pragma once

// A block of test audio: `channels` contiguous channels of `samples` floats, seen as a vector
// of streams.

#include <vector>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::IO::TCPIO::Testing
{

class CAudioBlock
{
public:
    CAudioBlock(int channels, int samples)
        : data(size_t(channels), std::vector<float>(size_t(samples), 0.0f)),
          views(new DSP::CAudioStream[size_t(channels > 0 ? channels : 1)]), streams(channels, views, true)
    {
        for (int c = 0; c < channels; ++c)
        {
            views[c].data = data[size_t(c)].data();
            views[c].length = samples;
        }
    }
    CAudioBlock(const CAudioBlock&) = delete;
    CAudioBlock& operator=(const CAudioBlock&) = delete;

    // Channel c, sample i := c * 1000 + start + i.
    CAudioBlock& Ramp(int start)
    {
        for (size_t c = 0; c < data.size(); ++c)
            for (size_t i = 0; i < data[c].size(); ++i)
                data[c][i] = float(c * 1000 + size_t(start) + i);
        return *this;
    }

    // Writes the block at `rate` as the audio object "audio" of `message`, as a sender does
    // (one value per channel); false when that failed.
    bool WriteTo(Serialization::CMemDataObject& message, double rate)
    {
        CAudioData audio;
        audio.sampleRate = rate;
        const int samples = data.empty() ? 0 : int(data[0].size());
        audio.SetLayout(uint64_t(samples), int(data.size()));
        for (size_t c = 0; c < data.size(); ++c)
        {
            audio.channels[int(c)].data = data[c].data();
            audio.channels[int(c)].length = samples;
        }
        Serialization::CMemDataObject inner;
        const bool written = WriteAudioData(inner, &audio);
        for (size_t c = 0; c < data.size(); ++c)
            audio.channels[int(c)].data = nullptr; // borrowed
        return written && message.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
    }

    std::vector<std::vector<float>> data;
    DSP::CAudioStream* views;
    DSP::CAudioStreams streams;
};

} // namespace Velmo::Audio::IO::TCPIO::Testing
