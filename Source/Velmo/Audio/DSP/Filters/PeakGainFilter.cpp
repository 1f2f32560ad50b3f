/*
 * Holds the setup and clearing that the peak-driven gain effects share, and routes their one
 * output value. SetOutputInfos fills one of two descriptor collections; each getter returns values
 * only while its own collection has entries, and otherwise the base class's set.
 */
#include "Velmo/Audio/DSP/Filters/PeakGainFilter.h"

namespace Velmo::Audio::DSP::Filters
{

CPeakGainFilter::CPeakGainFilter(int channelsCount)
    : frameProcessor(channelsCount, channelsCount, 0), follower(channelsCount),
      processInfo(MakeSymmetricProcessInfo(channelsCount))
{
}

void CPeakGainFilter::SetOutputInfos(const ParamInfoCollection& infos, bool secondary)
{
    if (!secondary)
    {
        AddOutputParams(infos);
        return;
    }
    secondaryOutputParamInfos.Resize(infos.GetCount());
    for (int i = 0; i < infos.GetCount(); ++i)
        secondaryOutputParamInfos[i] = infos[i];
}

void CPeakGainFilter::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    // The follower count comes from the frame size, so the frame processor has to be resized
    // first.
    follower.Resize(frameProcessor.GetFrameSize());
}

void CPeakGainFilter::Reset()
{
    follower.Reset();
    gain = 1.0;
}

const OutputParamValues& CPeakGainFilter::GetOutputParamValues() const
{
    return outputParamInfos.GetCount() > 0 ? values : CBaseCoreDSPFilter::GetOutputParamValues();
}

const OutputParamValues& CPeakGainFilter::GetSecondaryOutputParamValues() const
{
    return secondaryOutputParamInfos.GetCount() > 0 ? values : CBaseCoreDSPFilter::GetOutputParamValues();
}

} // namespace Velmo::Audio::DSP::Filters
