#pragma once

#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"

namespace Velmo::Audio::Plugin
{

// The audio side of a plug-in: its current channel layout, the figures a host needs for
// delay compensation, and the processing of one block.
class IAudioProcessor
{
public:
    virtual const DSP::IIOConfiguration& GetCurrentIOConfiguration() const = 0;
    // Samples of output after the input stopped; -1 when endless.
    virtual int GetTailSize() const = 0;
    // Delay of the output against the input, in samples.
    virtual int GetLatency() const = 0;
    virtual void Process(const DSP::CFilterProcessContext& context) = 0;
    virtual ~IAudioProcessor() = default;
};

} // namespace Velmo::Audio::Plugin
