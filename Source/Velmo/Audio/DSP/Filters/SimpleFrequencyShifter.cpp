/*
 * Shifts or ring-modulates each channel with two pairs of sine and cosine carriers, sample by
 * sample. A parameter change passes through StoreParams into set 0 and through UpdateDerived into
 * carrier steps and high-pass coefficients; SCore lets the frame processor repeat both steps while
 * parameters ramp. ProcessFrame then takes each channel through pre high-pass, oversampled
 * ShiftSample, post high-pass, mix and gain. The spread glide ties the channels together, since it
 * measures their second carrier phase against channel 0. InitCore has to run before audio, because
 * it creates the channels and picks the oversampling factor on which the carrier steps depend.
 */
#include "Velmo/Audio/DSP/Filters/SimpleFrequencyShifter.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/DelaySync.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace SimpleFrequencyShifterParams
{
constexpr double HalfPi = 1.5707963267948966;
constexpr double TwoPi = 6.283185307179586;
constexpr int HighPassOrder = 12;

const CBaseCoreDSPFilter::ParamInfoCollection& Get()
{
    namespace Library = Math::FunctionsLibrary;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        // The order of the Add calls is a contract: StoreParams reads the values by position, 0
        // for "Mode" up to 4 for the gain.
        collection.Add(CParamInfo(IntegerParam, 0, 1, 0, "Mode", "", "",
                                  new DataModel::Objects::CEnumToText("Shift;Ring", 0, false)));
        collection.Add(MakeFormattedParam(ContinuousParam, "Shift", "Hz", -2000, 2000, 0, "%.2f", "",
                                          new DataModel::Objects::CFunctionPositionMapper(
                                              ContinuousParam, -2000, 2000, new Math::TFunction<&Library::NormSymSquare>,
                                              new Math::TFunction<&Library::NormSymSquareRoot>)));
        collection.Add(MakeFormattedParam(ContinuousParam, "Spread", "%", 0, 100, 0, "%.0f", ""));
        collection.Add(MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 100, "%.0f", ""));
        collection.Add(DelaySync::MakeLockedGainParam());
        return collection;
    }();
    return params;
}
} // namespace SimpleFrequencyShifterParams

CSimpleFrequencyShifter::ShifterChannel::ShifterChannel()
    : halfBand(0, Algorithm::CHalfBandFilter::MaxSections),
      preHighPass(SimpleFrequencyShifterParams::HighPassOrder), postHighPass(SimpleFrequencyShifterParams::HighPassOrder),
      carrierIncrement(SimpleFrequencyShifterParams::HalfPi), preState(SimpleFrequencyShifterParams::HighPassOrder),
      postState(SimpleFrequencyShifterParams::HighPassOrder)
{
    halfBand.Design(6, 1);
}

struct CSimpleFrequencyShifter::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    // The mask has only the bit of Gain set, 1 << 4 = 16, so it must follow if the enum is
    // reordered.
    void AdvanceRamps(int orders) { owner.params.Advance(orders, 1u << Gain); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CSimpleFrequencyShifter& owner;
};

CSimpleFrequencyShifter::CSimpleFrequencyShifter(int channelsCount)
    : frameProcessor(channelsCount, channelsCount), oversampler(std::max(channelsCount, 1), 1),
      processInfo(MakeSymmetricProcessInfo(std::max(channelsCount, 1)))
{
    AddInputParams(SimpleFrequencyShifterParams::Get());
}

const IConstFilterProductInfo& CSimpleFrequencyShifter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Freq Shifter");
    return info;
}

// Converts user units into the form the audio loop uses. At 48000 Hz a shift of 480 Hz becomes
// 0.01 cycles per sample, 50 % becomes 0.5 and -6 dB becomes a factor of about 0.501. A collection
// of the wrong length leaves set k as it was.
void CSimpleFrequencyShifter::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    if (values.GetCount() != Count)
        return;
    double* set = params[k];
    set[Mode] = values.GetValue(0);
    set[Shift] = values.GetValue(1) / sampleRate;
    set[Spread] = values.GetValue(2) * 0.01;
    set[Mix] = values.GetValue(3) * 0.01;
    set[Gain] = std::pow(10.0, values.GetValue(4) * 0.05);
}

void CSimpleFrequencyShifter::UpdateDerived()
{
    const double* set = params[0];
    // The factor 1 + i x step runs from 1 down to 1 - 2 x Spread. With three channels and full
    // spread the step is -1 and the factors are 1, 0 and -1; at half spread they are 1, 0.5 and 0.
    const int n = int(channels.size());
    // One channel has nothing to spread over (and would divide by zero).
    const double step = n > 1 ? -2.0 * set[Spread] / (n - 1) : 0.0;
    for (int i = 0; i < n; ++i)
    {
        ShifterChannel& channel = channels[size_t(i)];
        const double f = (1.0 + i * step) * set[Shift];
        channel.mode = set[Mode];
        // The phase step per processed sample is the quarter-rate carrier plus the shift. For 480
        // Hz at a 48000 Hz host rate, oversampled, that is 0.01 x 0.5 x 2 pi = 0.0314 on top of
        // 1.5708. A negative shift falls below the carrier.
        channel.shiftIncrement = f * oversamplingFactor * SimpleFrequencyShifterParams::TwoPi + SimpleFrequencyShifterParams::HalfPi;
        // Both high-passes run at the host rate, so f is not scaled by the oversampling factor
        // here. In hertz the arguments amount to 1.3 x |shift| + 10 before the shifter and 1.05 x
        // |shift| + 10 after it, or 634 and 514 for a 480 Hz shift. The constant part keeps them
        // above zero when there is no shift.
        channel.preHighPass.ComputeHighPass(std::fabs(f) * 8.168140899333462 + 62.83185307179586 / sampleRate);
        channel.postHighPass.ComputeHighPass(62.83185307179586 / sampleRate + std::fabs(f) * 6.5973445725385655);
    }
}

void CSimpleFrequencyShifter::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // StoreParams divides by the sample rate, so nothing can be derived until it is known.
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    UpdateDerived();
    const bool shift = params[0][Mode] == 0.0;
    for (ShifterChannel& channel : channels)
    {
        channel.carrierIncrement = SimpleFrequencyShifterParams::HalfPi;
        // The direction is judged per channel, as "Spread" can send one channel up and another
        // down. With no shift both steps are equal and neither filter fades in; in "Ring" mode
        // both stay out.
        channel.preTarget = shift && channel.shiftIncrement < channel.carrierIncrement ? 1.0 : 0.0;
        channel.postTarget = shift && channel.shiftIncrement > channel.carrierIncrement ? 1.0 : 0.0;
    }
    spreadTarget = params[0][Spread] != 0.0 ? 1.0 : 0.0;
}

// For an input cos(w) the first carrier pair yields half-level parts at theta + w and theta - w.
// The low-pass keeps the latter, and the second pair turns it into cos(phi - theta + w), with the
// factor 2 restoring the level. The shift is thus the rate at which phi outruns theta.
double CSimpleFrequencyShifter::ShiftSample(ShifterChannel& channel, double x)
{
    const double s = std::sin(channel.theta) * x;
    const double c = std::cos(channel.theta) * x;
    const double S = channel.halfBand.Step(s, channel.sinePath);
    const double C = channel.halfBand.Step(c, channel.cosinePath);
    // At mode 1 the unfiltered products pass and the sum becomes 2 x cos(phi - theta), a plain
    // ring modulator. Values between 0 and 1 crossfade while "Mode" ramps; the half-band filters
    // run in either mode, so their history stays current.
    const double S1 = S + (s - S) * channel.mode;
    const double C1 = C + (c - C) * channel.mode;
    const double y = 2.0 * (std::cos(channel.phi) * C1 + std::sin(channel.phi) * S1);
    channel.theta += channel.carrierIncrement;
    channel.phi += channel.shiftIncrement;
    return y;
}

void CSimpleFrequencyShifter::ProcessFrame(double* frame)
{
    const double k = smoothing;
    spreadAmount = FlushTiny(spreadAmount + (spreadTarget - spreadAmount) * k);
    const double mix = params[0][Mix], gain = params[0][Gain];
    const int level = oversampler.GetLevel();
    const int n = int(channels.size());
    for (int i = 0; i < n; ++i)
    {
        ShifterChannel& channel = channels[size_t(i)];
        double x = frame[i];
        channel.preAmount = FlushTiny(channel.preAmount + (channel.preTarget - channel.preAmount) * k);
        channel.postAmount = FlushTiny(channel.postAmount + (channel.postTarget - channel.postAmount) * k);
        // Keeps the input from before the high-pass, so a mix of 0 returns it unfiltered apart
        // from the gain.
        const double t = x;
        double filtered = x;
        // Runs even at amount 0, so that the filter state is already settled when the crossfade
        // brings it in.
        channel.preHighPass.ProcessSample(channel.preState, filtered);
        x += (filtered - x) * channel.preAmount;
        auto shift = [&channel](double v) { return ShiftSample(channel, v); };
        x = oversampler.ProcessOversampled(x, i, level, shift);
        filtered = x;
        channel.postHighPass.ProcessSample(channel.postState, filtered);
        x += (filtered - x) * channel.postAmount;
        frame[i] = ((x - t) * mix + t) * gain;
        // Scales the phase lead over channel 0: at amount 0 every channel takes over its phase, at
        // 1 each keeps its own. Channel 0 has to come first in the loop, so that its phase is
        // already the one for this frame.
        channel.phi = channels[0].phi + (channel.phi - channels[0].phi) * spreadAmount;
    }
}

void CSimpleFrequencyShifter::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
    // While the spread glides the second carriers stay unwrapped, so that the pull toward
    // channel 0 compares like with like.
    const bool settled = std::fabs(spreadAmount - spreadTarget) < 0.001;
    for (ShifterChannel& channel : channels)
    {
        // Whole turns do not change the sine or cosine; removing them keeps the phase small and so
        // precise in long runs.
        channel.theta = std::fmod(channel.theta, SimpleFrequencyShifterParams::TwoPi);
        if (settled)
            channel.phi = std::fmod(channel.phi, SimpleFrequencyShifterParams::TwoPi);
    }
}

void CSimpleFrequencyShifter::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    channels.assign(size_t(std::max(outputsCount, 0)), ShifterChannel());
    // One-pole coefficient that cuts the remaining distance to a tenth every 10 ms, which is 480
    // frames at 48000 Hz.
    smoothing = sampleRate > 0.0 ? 1.0 - std::pow(10.0, -100.0 / sampleRate) : 1.0;
    oversampler.Setup(outputsCount, 1);
    const bool oversample = sampleRate < 88000.0;
    oversampler.SetLevel(oversample ? 1 : 0, 3, true);
    oversamplingFactor = oversample ? 0.5 : 1.0;
}

void CSimpleFrequencyShifter::Reset()
{
    for (ShifterChannel& channel : channels)
    {
        channel.theta = channel.phi = 0.0;
        channel.sinePath = channel.cosinePath = Algorithm::CHalfBandFilter::SChannelState();
        channel.preState.Clear();
        channel.postState.Clear();
        // Jumps to the targets, so that playback after a reset starts without a fade.
        channel.preAmount = channel.preTarget;
        channel.postAmount = channel.postTarget;
    }
    oversampler.Reset();
    spreadAmount = spreadTarget;
}

} // namespace Velmo::Audio::DSP::Filters
