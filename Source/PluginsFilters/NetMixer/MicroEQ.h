#pragma once

// "Micro EQ": three controls of -100 to +100 % driving a bass peak (34 Hz, 5.34 octaves), a
// gain and a treble peak (9500 Hz, 10 octaves), each at 0.15 dB per percent. A clone is a
// freshly built Micro EQ for the same channel count.

#include "Velmo/Audio/DSP/FilterChain.h"

class CMicroEQ : public Velmo::Audio::DSP::CFilterChain
{
public:
    explicit CMicroEQ(int channelsCount);
    // Builds anew for the channel count of the source's main configuration.
    CMicroEQ(const CMicroEQ& source);

    IFilter* Clone() const override { return new CMicroEQ(*this); }

    void Build(int channelsCount);
};
