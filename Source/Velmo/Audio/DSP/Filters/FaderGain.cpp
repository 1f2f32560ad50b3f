/*
 * Applies one linear factor, gains[0], to all channels and converts that factor to and from fader
 * positions and decibel text. The factor comes from the parameter values or from ramps, which the
 * frame processor drives through SCore. ProcessBlock uses that path unless the gain is exactly 1
 * and the block has no variations; then it goes through CopyOrSilence.
 */
#include "Velmo/Audio/DSP/Filters/FaderGain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Filters
{

double CFaderGainPositionMapper::PositionToValue(double position) const
{
    if (position >= kneePosition)
    {
        // With the default knee (0.125 at -50 dB, range 70), position 0.5625 is halfway up: -50 +
        // 35 = -15 dB, a factor of about 0.178.
        const double decibels = kneeGain + (position - kneePosition) / (1.0 - kneePosition) * range;
        return FlushTiny(std::pow(10.0, decibels * 0.05));
    }
    // Below the knee (or NaN): straight in amplitude from 0 to the knee's factor.
    return std::pow(10.0, kneeGain * 0.05) * (position / kneePosition);
}

double CFaderGainPositionMapper::ValueToPosition(double value) const
{
    // Starting 1 dB below the knee sends zero, negative and very small values to the linear branch
    // without taking the logarithm of zero. With the defaults, factor 1 is 0 dB and gives 50 / 70
    // * 0.875 + 0.125 = 0.75.
    double decibels = kneeGain - 1.0;
    if (value > 0.0 && std::log10(value) * 20.0 > decibels)
        decibels = std::log10(value) * 20.0;
    if (decibels >= kneeGain)
        return FlushTiny((decibels - kneeGain) / range * (1.0 - kneePosition) + kneePosition);
    return value / std::pow(10.0, kneeGain * 0.05) * kneePosition;
}

void CFaderGainParamValueToText::ValueToText(double value, char** text) const
{
    if (value > 0.0)
    {
        // The floor only has to lie below the -120 test, so quieter factors fall through to "-oo".
        const double decibels = std::max(std::log10(value) * 20.0, -121.0);
        if (decibels >= -120.0)
        {
            CParamValueToText::ValueToText(decibels, text);
            return;
        }
    }
    *text = new char[4];
    // The fourth byte copied is the terminating zero.
    std::memcpy(*text, "-oo", 4);
}

bool CFaderGainParamValueToText::TextToValue(const char* text, double* value) const
{
    if (text && std::strcmp(text, "-oo") == 0)
    {
        *value = 0.0;
        return true;
    }
    // Text that does not parse leaves the caller's value untouched.
    double decibels = 0.0;
    if (!CParamValueToText::TextToValue(text, &decibels))
        return false;
    *value = FlushTiny(std::pow(10.0, decibels * 0.05));
    return true;
}

CFaderGain::CFaderGain(const Create& create)
    : frameProcessor(create.channelsCount, create.channelsCount, 0),
      processInfo(MakeSymmetricProcessInfo(create.channelsCount))
{
    std::fill(std::begin(gains), std::end(gains), 0.0);
    gains[0] = 1.0;
    // The range runs from the knee to the maximum, so position 1 gives maxGain: 20 dB, a factor of
    // 10, by default.
    auto* mapper = new CFaderGainPositionMapper(create.maxGain - create.kneeGain, create.kneeGain, create.kneePosition);
    inputParamInfos.Resize(1);
    inputParamInfos[0] =
        DataModel::Objects::CParamInfo(ContinuousParam, 0.0, std::pow(10.0, create.maxGain * 0.05), 1.0, "Gain", "dB",
                                       nullptr, new CFaderGainParamValueToText, mapper);
}

CFaderGain::CFaderGain(const CFaderGain& source)
    : IFilter(source), CBaseCoreDSPFilter(source), frameProcessor(source.frameProcessor),
      processInfo(source.processInfo)
{
    std::fill(std::begin(gains), std::end(gains), 0.0);
    gains[0] = 1.0;
}

const IConstFilterProductInfo& CFaderGain::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Fader Gain");
    return info;
}

void CFaderGain::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Values that arrive before a sample rate is set are not taken.
    if (sampleRate == 0.0)
        return;
    if (values.GetCount() == 1)
        gains[0] = FlushTiny(values.GetValue(0));
}

void CFaderGain::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
}

int CFaderGain::SCore::LoadRamps(const RampOrders& paramRamps)
{
    return LoadSingleRamps(paramRamps, gains, MaxRampOrders, [](double d) { return FlushTiny(d); });
}

void CFaderGain::SCore::AdvanceRamps(int orders)
{
    AdvanceAdditive(gains, orders);
}

void CFaderGain::ProcessBlock(const CFilterProcessContext& context)
{
    // Variations can move the gain within the block, so even a start at unity takes the frame
    // path.
    if (context.variations || gains[0] != 1.0)
    {
        // The core points at the member array, so ramp steps stay in the filter after the block.
        SCore core{gains, frameProcessor.GetOutputsCount()};
        frameProcessor.Process(*this, context, core);
        return;
    }
    CopyOrSilence(context);
}

} // namespace Velmo::Audio::DSP::Filters
