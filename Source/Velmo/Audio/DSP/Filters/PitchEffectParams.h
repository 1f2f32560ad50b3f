#pragma once

// Descriptors shared by the pitch effects.

#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::Audio::DSP::Filters::PitchEffectParams
{

// "Lookahead" in ms over 5..80.
DataModel::Objects::CParamInfo MakeLookahead(double defaultValue);
// "Mode": "Fast;Regular;Smooth".
DataModel::Objects::CParamInfo MakeMode(double defaultValue);
// A two-state "Off;On" switch.
DataModel::Objects::CParamInfo MakeSwitch(const char* name, double defaultValue);
// The longest lookahead in samples, the 80 ms the lines are sized for.
int MaxLookahead(double sampleRate);

} // namespace Velmo::Audio::DSP::Filters::PitchEffectParams
