/*
 * Defines the harmonizer's 15 parameters, converts their raw values to working units and derives
 * each channel's gains from them. The order in which Get adds parameters fixes the indexes Store
 * reads and the raw-value enum names, so the three must change together. Store fills a set that
 * ComputeGains then reads for levels and pans.
 */
#include "Velmo/Audio/DSP/Filters/HarmonizerParams.h"

#include <cmath>

#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/PitchEffectParams.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP::Filters::HarmonizerParams
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;

const CBaseCoreDSPFilter::ParamInfoCollection& Get()
{
    // Built on the first call only; every later call returns the same collection.
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        const char* intervals = "-Oct;-7th;-6th;-5th;-4th;-3rd;-2nd;Uni;+2nd;+3rd;+4th;+5th;+6th;+7th;+Oct";
        const auto level = [](const char* name) { return MakeFormattedParam(ContinuousParam, name, "%", 0, 100, 50, "%.0f", ""); };
        const auto pan = [](const char* name) { return MakeFormattedParam(ContinuousParam, name, "%", -100, 100, 0, "%+.0f", ""); };
        // The texts start at -7, so the 15 entries match the range: -7 shows "-Oct", 0 "Uni" and 7
        // "+Oct".
        const auto shift = [intervals](const char* name)
        { return CParamInfo(IntegerParam, -7, 7, 0, name, "", "", new CEnumToText(intervals, -7, false)); };
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(IntegerParam, 0, 11, 0, "Key", "", "",
                                  new CEnumToText("C(Am);Db(Bbm);D(Bm);Eb(Cm);E(C#m);F(Dm);F#(D#m);G(Em);Ab(Fm);A(F#m);"
                                                  "Bb(Gm);B(G#m)",
                                                  0, false)));
        collection.Add(level("Dry Level"));
        collection.Add(pan("Dry Pan"));
        collection.Add(PitchEffectParams::MakeSwitch("Voice 1", 1));
        collection.Add(shift("V1 Shift"));
        collection.Add(level("V1 Level"));
        collection.Add(pan("V1 Pan"));
        collection.Add(PitchEffectParams::MakeSwitch("Voice 2", 0));
        collection.Add(shift("V2 Shift"));
        collection.Add(level("V2 Level"));
        collection.Add(pan("V2 Pan"));
        collection.Add(PitchEffectParams::MakeLookahead(25));
        collection.Add(PitchEffectParams::MakeSwitch("Antialias", 1));
        collection.Add(PitchEffectParams::MakeMode(2));
        collection.Add(CParamInfo(IntegerParam, 0, 3, 1, "Range", "", "",
                                  new CEnumToText("Bass;Guitar;Vocals;Wide", 0, false)));
        return collection;
    }();
    return params;
}

// Key, the voice switches, Antialias, Mode and Range are not copied, and entries of the set past
// Lookahead keep their old values.
void Store(const Containers::IConstValueVector<double>& values, double sampleRate, double* set)
{
    if (values.GetCount() != ValuesCount)
        return;
    set[DryLevel] = values.GetValue(1) * 0.01;
    set[DryPan] = values.GetValue(2) * 0.01;
    set[Voice1Interval] = values.GetValue(4);
    set[Voice1Level] = values.GetValue(5) * 0.01;
    set[Voice1Pan] = values.GetValue(6) * 0.01;
    set[Voice2Interval] = values.GetValue(8);
    set[Voice2Level] = values.GetValue(9) * 0.01;
    set[Voice2Pan] = values.GetValue(10) * 0.01;
    // Milliseconds to samples, fraction kept: 25 at 48000 Hz gives 1200.
    set[Lookahead] = values.GetValue(11) * 0.001 * sampleRate;
}

void ComputeGains(const double* set, int inputs, std::vector<SChannelGains>& gains)
{
    const int n = int(gains.size());
    const auto apply = [&](double g, double p, double SChannelGains::*field)
    {
        if (inputs < 2)
        {
            for (SChannelGains& channel : gains)
                channel.*field = g;
            return;
        }
        // Dividing by 1 + |p| keeps the favoured side at exactly g while the other side falls to 0
        // at full pan. With g = 0.5 and p = 0.5, the first half gets about 0.167 and the second
        // half 0.5; at p = 0 both get g.
        const double scaled = g / (std::fabs(p) + 1.0);
        const int half = n / 2;
        for (int i = 0; i < n; ++i)
        {
            // An odd count leaves a middle channel that pan does not touch: of 5 channels, 0 and 1
            // are left, 2 is the middle, 3 and 4 are right. A single channel is its own middle.
            if (i < half)
                gains[size_t(i)].*field = (1.0 - p) * scaled;
            else if ((n & 1) && i == half)
                gains[size_t(i)].*field = g;
            else
                gains[size_t(i)].*field = (1.0 + p) * scaled;
        }
    };
    apply(set[DryLevel], set[DryPan], &SChannelGains::dry);
    apply(set[Voice1Level], set[Voice1Pan], &SChannelGains::voice1);
    apply(set[Voice2Level], set[Voice2Pan], &SChannelGains::voice2);
}

} // namespace Velmo::Audio::DSP::Filters::HarmonizerParams
