/*
 * Builds the parameter descriptors that pitch effects have in common, so that ranges and texts
 * agree between them, and gives the matching lookahead limit in samples.
 */
#include "Velmo/Audio/DSP/Filters/PitchEffectParams.h"

#include <algorithm>

#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters::PitchEffectParams
{

using DataModel::Objects::CParamInfo;

CParamInfo MakeLookahead(double defaultValue)
{
    return MakeFormattedParam(ContinuousParam, "Lookahead", "ms", 5, 80, defaultValue, "%.0f", "");
}

CParamInfo MakeMode(double defaultValue)
{
    return CParamInfo(IntegerParam, 0, 2, defaultValue, "Mode", "", "",
                      new DataModel::Objects::CEnumToText("Fast;Regular;Smooth", 0, false));
}

CParamInfo MakeSwitch(const char* name, double defaultValue)
{
    return CParamInfo(TwoStateParam, 0, 1, defaultValue, name, "", "",
                      new DataModel::Objects::CEnumToText("Off;On", 0, false));
}

int MaxLookahead(double sampleRate)
{
    // 0.08 s is the 80 ms upper end in MakeLookahead, so the two must change together; 48000 Hz
    // gives 3840 samples.
    return TruncateToInt(0.08 * sampleRate);
}

} // namespace Velmo::Audio::DSP::Filters::PitchEffectParams
