/*
 * Multiplies the linear gain of the optional odd stage with that of every biquad, and stores or
 * loads the whole cascade. The sections hold their own copies of the inverse sample rate, so
 * SetSampleRate has to run again after `biquads` grows. On loading, a partial stream leaves absent
 * odd-stage values as they were, while a full one resets them.
 */
#include "Velmo/Audio/DSP/Functions/FilterCascadeGainResponse.h"

#include <cmath>

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ContainerSerializers.h"

namespace Velmo::Audio::DSP::Functions
{

double CFilterCascadeGainResponse::SetSampleRate(double sampleRate)
{
    // With 0 in place of an infinite inverse, the odd stage evaluates every finite frequency as 0
    // Hz.
    const double inv = (sampleRate == 0.0 || std::isnan(sampleRate)) ? 0.0 : 1.0 / sampleRate;
    oddFilter.invSampleRate = inv;
    for (int i = 0; i < int(biquads.GetSize()); ++i)
        biquads[i].invSampleRate = inv;
    return inv;
}

double CFilterCascadeGainResponse::Evaluate(double frequency) const
{
    // An empty cascade without the odd stage returns 1.0, the neutral factor.
    double gain = useOddStage ? oddFilter.Evaluate(frequency) : 1.0;
    for (int i = 0; i < int(biquads.GetSize()); ++i)
        gain *= biquads[i].Evaluate(frequency);
    return gain;
}

bool CFilterCascadeGainResponse::Serialize(Serialization::IWriteDataStream& stream) const
{
    const Serialization::TVectorSerializer<Biquads> items(biquads, "filter");
    bool written = stream.WriteObject("biquads", items);
    // The call stands before `&& written`, so an earlier failure doesn't skip this write.
    written = stream.WriteBool("useOddStage", useOddStage) && written;
    return stream.WriteObject("oddFilter", oddFilter) && written;
}

bool CFilterCascadeGainResponse::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    Serialization::TDynamicVectorDeSerializer<Biquads> items(biquads, "filter");
    bool allRead = stream.ReadObject("biquads", items);
    bool odd = false;
    if (stream.ReadBool("useOddStage", &odd))
        useOddStage = odd;
    else
    {
        allRead = false;
        if (!partial)
            useOddStage = false;
    }
    if (!stream.ReadObject("oddFilter", oddFilter))
    {
        allRead = false;
        if (!partial)
            oddFilter = CMonoQuadGain();
    }
    // Absent keys are no failure for a partial stream.
    return allRead || partial;
}

} // namespace Velmo::Audio::DSP::Functions

template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::DSP::Functions::CFilterCascadeGainResponse,
                                               Velmo::Math::IFunction>;
