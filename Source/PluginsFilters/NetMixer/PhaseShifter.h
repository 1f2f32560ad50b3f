#pragma once

// "Phase Shifter": the Butterworth all-pass filter with orders up to 100 under a descriptor
// of its own. A clone is a plain all-pass filter with that filter's descriptor.

#include "Velmo/Audio/DSP/Filters/ButterworthAllPassFilter.h"

class CPhaseShifter : public Velmo::Audio::DSP::Filters::CButterworthAllPassFilter
{
public:
    explicit CPhaseShifter(int channelsCount);

    const Velmo::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override;
};
