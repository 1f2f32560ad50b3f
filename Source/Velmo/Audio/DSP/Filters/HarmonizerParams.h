#pragma once

// The parameters and the level-and-pan law shared by "Harmonizer" and "Harmonizer MC".

#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Containers/ValueVector.h"

namespace Velmo::Audio::DSP::Filters::HarmonizerParams
{

// Entries of a parameter set in working units.
enum
{
    DryLevel,
    DryPan,
    Voice1Interval,
    Voice1Level,
    Voice1Pan,
    Voice2Interval,
    Voice2Level,
    Voice2Pan,
    Lookahead,
    Count = 15
};

// Indexes of the raw values.
enum
{
    KeyValue = 0,
    Voice1Value = 3,
    Voice2Value = 7,
    AntialiasValue = 12,
    ModeValue = 13,
    RangeValue = 14,
    ValuesCount = 15
};

struct SChannelGains
{
    double dry = 0.0;
    double voice1 = 0.0;
    double voice2 = 0.0;
};

const CBaseCoreDSPFilter::ParamInfoCollection& Get();
// Set `set` from 15 raw values; other counts change nothing.
void Store(const Containers::IConstValueVector<double>& values, double sampleRate, double* set);
// Gains of every output channel: plain levels with fewer than 2 inputs, else the pan law.
void ComputeGains(const double* set, int inputs, std::vector<SChannelGains>& gains);

} // namespace Velmo::Audio::DSP::Filters::HarmonizerParams
