#pragma once

// "Compressor" as a built-in plug-in: the framework's compressor followed by a make-up gain
// of 0 to +40 dB whose objects carry the prefix "Makeup ". Nothing of its own beyond the
// descriptor; a clone is a plain chain with the same stages and descriptor.

#include "Velmo/Audio/DSP/FilterChain.h"

class CCompressorWithMakeUp : public Velmo::Audio::DSP::CFilterChain
{
public:
    explicit CCompressorWithMakeUp(int channelsCount);
};
