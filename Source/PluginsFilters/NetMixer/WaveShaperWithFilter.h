#pragma once

// "Wave Shaper" as a built-in plug-in: the wave shaper, a Butterworth low-pass of up to 24
// dB/oct that runs only while its "Filter Slope" is not 0, and an output level with the
// prefix "Out ". A clone is a plain chain with the same stages and descriptor.

#include "Velmo/Audio/DSP/FilterChain.h"

class CWaveShaperWithFilter : public Velmo::Audio::DSP::CFilterChain
{
public:
    explicit CWaveShaperWithFilter(int channelsCount);
};
