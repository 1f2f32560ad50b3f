#pragma once

#include <cstdint>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

// Read interface of a whole piece of multichannel audio held in memory (a decoded file, an
// impulse response, a block received from the network). No lock: built on one thread and
// handed over whole; afterwards one thread at a time.
class IAudioData
{
public:
    virtual double GetSampleRate() const = 0;
    // Samples per channel.
    virtual int64_t GetSamplesCount() const = 0;
    virtual const Containers::IConstVector<IAudioStream>& GetStreams() const = 0;
    virtual Containers::IVector<IAudioStream>& GetStreams() = 0;
    virtual ~IAudioData() = default;
};

} // namespace Velmo::Audio::DSP
