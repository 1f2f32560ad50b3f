/*
 * Sets up the shared dynamics code with the compressor law and its own threshold and ratio
 * controls; all signal processing stays in CSimpleDynamics.
 */
#include "Velmo/Audio/DSP/Filters/SimpleCompressor.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/RatioToText.h"

namespace Velmo::Audio::DSP::Filters
{

namespace
{
const CBaseCoreDSPFilter::ParamInfoCollection& CompressorParams()
{
    // The ratio mapper is reversed, so the lowest control position is 1, no compression. The base
    // class uses ratio - 1 as exponent: 0.25 gives -0.75, and a peak 12 dB above the threshold
    // comes out 3 dB above it.
    static const CBaseCoreDSPFilter::ParamInfoCollection params = CSimpleDynamics::MakeParams(
        MakeFormattedParam(ContinuousParam, "Threshold", "dB", -60.0, 0.0, 0.0, "%.1f"),
        DataModel::Objects::CParamInfo(ContinuousParam, 0.0, 1.0, 1.0, "Ratio", nullptr, nullptr,
                                       new DataModel::Objects::CRatioToText("%.2f", true),
                                       new DataModel::Objects::CLinearPositionMapper(ContinuousParam, 1.0, 0.0)));
    return params;
}
} // namespace

CSimpleCompressor::CSimpleCompressor(int channelsCount)
    : CSimpleDynamics(channelsCount, ELaw::Compressor, CompressorParams())
{
}

const IConstFilterProductInfo& CSimpleCompressor::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Compressor");
    return info;
}

} // namespace Velmo::Audio::DSP::Filters
