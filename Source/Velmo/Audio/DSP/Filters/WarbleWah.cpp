/*
 * Filters audio through a peaking section whose pedal position is fixed or moves from sample to
 * sample. StoreParams converts user values into parameter sets, UpdateDerived spreads set 0 over
 * the filter end points, envelope coefficients and LFO, and ProcessFrame finds the position,
 * redesigns the section and filters the frame. ProcessBlock applies the start inputs and the tempo
 * lock before any frame runs. ComputePedalPosition and UpdateCurves read the same state to report
 * the position and the response curves.
 */
#include "Velmo/Audio/DSP/Filters/WarbleWah.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/BiquadFilter.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/LFOEffect.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace
{
constexpr double TwoPi = 6.283185307179586;
// Entries multiplied by their ramp factors; Auto Mode, Depth, Sensitivity, Attack, Release,
// Auto Type and Sync change only at block boundaries.
constexpr unsigned MultipliedEntries = (1u << CWarbleWah::InGain) | (1u << CWarbleWah::OutGain) |
                                       (1u << CWarbleWah::LoPeak) | (1u << CWarbleWah::LoGain) |
                                       (1u << CWarbleWah::HiPeak) | (1u << CWarbleWah::HiGain);
// StoreParams zeroes these entries in the ramp sets, so advancing adds nothing to them. None of
// them may also be in MultipliedEntries, where a zero step would act as a factor and wipe the
// value.
constexpr unsigned FixedEntries = (1u << CWarbleWah::AutoMode) | (1u << CWarbleWah::Depth) |
                                  (1u << CWarbleWah::Sensitivity) | (1u << CWarbleWah::Attack) |
                                  (1u << CWarbleWah::Release) | (1u << CWarbleWah::AutoType) | (1u << CWarbleWah::Sync);

CParamInfo WithMetadata(CParamInfo info, bool locked, double maxSlope = 0.0)
{
    auto* metadata = new DataModel::Objects::CMTSharedMetadata();
    if (locked)
        metadata->AddLockedAttribute();
    if (maxSlope > 0.0)
        metadata->AddMaxSlopeAttribute(maxSlope);
    info.TakeMetadata(metadata, 1);
    return info;
}

CParamInfo DbParam(const char* name, double range)
{
    return MakeFormattedParam(ContinuousParam, name, "dB", -range, range, 0, "%+.1f", "");
}

CParamInfo TimeParam(const char* name, double min, double max, double defaultValue)
{
    namespace Library = Math::FunctionsLibrary;
    return MakeFormattedParam(ContinuousParam, name, "ms", min, max, defaultValue, "%.1f", "",
                              new DataModel::Objects::CFunctionPositionMapper(
                                  ContinuousParam, min, max, new Math::TFunction<&Library::NormExp2>,
                                  new Math::TFunction<&Library::NormLog2>));
}

// The order must match the enum in the class: StoreParams copies values by index and rejects a
// vector whose size is not Count.
const CBaseCoreDSPFilter::ParamInfoCollection& WahParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(WithMetadata(DbParam("In Gain", 20), true));
        c.Add(WithMetadata(DbParam("Out Gain", 20), true));
        c.Add(WithMetadata(MakePercentParam("Position", 0), false, 1000.0));
        c.Add(MakeSwitchParam("Auto Mode"));
        c.Add(MakeFormattedParam(ContinuousParam, "Depth", "%", -100, 100, 0, "%.0f", ""));
        c.Add(MakePercentParam("Sensitivity", 50));
        c.Add(TimeParam("Attack", 0.1, 1000, 10));
        c.Add(TimeParam("Release", 30, 2000, 500));
        c.Add(CBiquadFilter::LogParam("Lo Freq", "Hz", "", 20, 22000, 400));
        c.Add(CBiquadFilter::LogParam("Lo BW", "Oct", "", 0.01, 5, 1));
        c.Add(DbParam("Lo Peak", 40));
        c.Add(DbParam("Lo Gain", 40));
        c.Add(CBiquadFilter::LogParam("Hi Freq", "Hz", "", 20, 22000, 2200));
        c.Add(CBiquadFilter::LogParam("Hi BW", "Oct", "", 0.01, 5, 1));
        c.Add(DbParam("Hi Peak", 40));
        c.Add(DbParam("Hi Gain", 40));
        c.Add(CParamInfo(IntegerParam, 0, 1, 0, "Auto Type", "", "",
                         new DataModel::Objects::CEnumToText("Auto Wah;LFO Wah", 0, false)));
        c.Add(MakeRateParam(10, 0.5, ""));
        c.Add(MakeSyncRateParam());
        c.Add(MakeFormattedParam(ContinuousParam, "Swing", "%", -100, 100, 0, "%.0f", ""));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(MakePercentParam("Phase", 0));
        return c;
    }();
    return params;
}

const CBaseCoreDSPFilter::ParamInfoCollection& WahOutputs()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection infos = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(MakeFormattedParam(ContinuousParam, "Pedal Position", "%", 0, 100, 0, "%.0f", ""));
        return c;
    }();
    return infos;
}

// The order is that of SCurves::responses: 0 is the Lo end, 1 the current position, 2 the Hi end.
const CBaseCoreDSPFilter::CurveInfoCollection& WahCurves()
{
    using DataModel::Objects::CCurveInfo;
    static const CBaseCoreDSPFilter::CurveInfoCollection infos = []
    {
        CBaseCoreDSPFilter::CurveInfoCollection c;
        const CParamInfo frequency(ContinuousParam, 20.0, 22000.0, 20.0, "Frequency", "Hz");
        const CParamInfo gain(ContinuousParam, -40.0, 40.0, 0.0, "Gain", "dB");
        c.Add(CCurveInfo("Min Pos Response", "", frequency, gain, nullptr));
        c.Add(CCurveInfo("Current Pos Response", "", frequency, gain, nullptr));
        c.Add(CCurveInfo("Max Pos Response", "", frequency, gain, nullptr));
        return c;
    }();
    return infos;
}

// The section with the output gain folded into its numerator, as the curves show it.
Algorithm::BiquadCoefficients Scaled(Algorithm::BiquadCoefficients c, double g)
{
    c.b0 *= g;
    c.b1 *= g;
    c.b2 *= g;
    return c;
}

// Equal steps of p give equal ratios: p = 0 returns lo, p = 1 returns hi, and halfway between 400
// and 2200 Hz lies 400 * sqrt(5.5), about 938 Hz. Both ends must be positive, which holds for
// frequencies, bandwidths and linear gains.
double Geometric(double lo, double hi, double p)
{
    return lo * std::pow(hi / lo, p);
}
} // namespace

// The usual peaking equations, normalized by c. The last two coefficients are the feedback terms
// with their signs already turned, to be added rather than subtracted. The gain at w is A squared,
// and A = 1 makes numerator and denominator equal, so the section passes its input unchanged. A
// must not be zero.
Algorithm::BiquadCoefficients CWarbleWah::CWahFilter::Design(double w, double k, double A)
{
    const double alpha = std::sin(w) * k;
    const double cw = std::cos(w);
    const double c = 1.0 / (1.0 + alpha / A);
    return {(1.0 + alpha * A) * c, -2.0 * cw * c, (1.0 - alpha * A) * c, 2.0 * cw * c, -(1.0 - alpha / A) * c};
}

Algorithm::BiquadCoefficients CWarbleWah::CWahFilter::DesignAt(double p, double& gain) const
{
    gain = Geometric(gLo, gHi, p);
    return Design(Geometric(wLo, wHi, p), Geometric(kLo, kHi, p), Geometric(ALo, AHi, p));
}

// One design serves the whole frame, but each channel keeps its own history. The frame must hold
// at least states.size() samples.
void CWarbleWah::CWahFilter::Process(double* frame)
{
    const int n = int(states.size());
    for (int i = 0; i < n; ++i)
        frame[i] = g * Algorithm::ProcessBiquad(coefficients, states[size_t(i)], frame[i]);
}

// Each composition feeds a response into TodB and points at this object's own response, so a
// copied SCurves has to bind again instead of copying the pointers. All flags start dirty, so the
// curves count as changed at first.
void CWarbleWah::SCurves::Bind()
{
    for (int i = 0; i < 3; ++i)
    {
        compositions[i].SetFunction(0, &responses[i]);
        compositions[i].SetFunction(1, Math::TFunction<&Math::FunctionsLibrary::TodB>::GetInstance());
        functions.data[i] = &compositions[i];
        flags[i].SetDirty();
    }
}

struct CWarbleWah::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    // Gains and peaks were stored as linear factors of dB ramps, so they advance by
    // multiplication; the remaining entries advance by addition.
    void AdvanceRamps(int orders) { owner.params.Advance(orders, MultipliedEntries); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CWarbleWah& owner;
};

CWarbleWah::CWarbleWah(int channels)
    : frameProcessor(channels, channels), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1))), outputValues(1)
{
    AddInputParams(WahParams());
    const ParamInfoCollection& outputs = WahOutputs();
    secondaryOutputParamInfos.Resize(1);
    secondaryOutputParamInfos[0] = outputs[0];
    AddOutputCurves(WahCurves());
}

const IConstFilterProductInfo& CWarbleWah::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Warble Wah");
    return info;
}

// The release coefficient brings the envelope down to a tenth in releaseLength samples, so three
// lengths leave a thousandth (-60 dB). A 500 ms release at 48000 Hz is 24000 samples and gives a
// tail of 72000. Without Auto Mode the input does not move the pedal, and the tail is 0.
int CWarbleWah::GetTailSize() const
{
    if (!autoMode)
        return 0;
    return envelopeFollower.holdLength + TruncateToInt(3.0 * envelopeFollower.releaseLength);
}

// Converts one set into the units processing uses: linear gains, times in samples, angles in
// radians per sample. Set 0 takes values and higher sets ramp steps, so the conversions add no
// constants. The sample rate must not be zero here, because the frequencies are divided by it.
void CWarbleWah::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    if (values.GetCount() != Count)
        return;
    using Math::FunctionsLibrary::FromdB;
    double* set = params[k];
    for (int i = 0; i < Count; ++i)
        set[i] = values.GetValue(i);
    set[InGain] = FromdB(set[InGain]);
    set[OutGain] = FromdB(set[OutGain]);
    set[Position] *= 0.01;
    // Depth runs from -2 to 2, twice the pedal travel, so the envelope can reach an end of the
    // pedal below full level; the LFO path scales this back.
    set[Depth] *= 0.02;
    set[Sensitivity] *= 0.05;
    set[Attack] *= sampleRate * 0.001;
    set[Release] *= sampleRate * 0.001;
    set[LoFreq] *= TwoPi / sampleRate;
    set[LoBW] *= 0.5;
    // Half the dB value, because the design's peak gain is A squared: a 20 dB peak is stored as 10
    // dB, about 3.16, whose square is 10.
    set[LoPeak] = FromdB(set[LoPeak] * 0.5);
    set[LoGain] = FromdB(set[LoGain]);
    set[HiFreq] *= TwoPi / sampleRate;
    set[HiBW] *= 0.5;
    set[HiPeak] = FromdB(set[HiPeak] * 0.5);
    set[HiGain] = FromdB(set[HiGain]);
    set[Swing] *= 0.01;
    set[Phase] = -set[Phase] / 100.0;
    if (k > 0)
        for (int i = 0; i < Count; ++i)
            if (FixedEntries & (1u << i))
                set[i] = 0.0;
}

// The mode flags are decoded here and not in UpdateDerived, so control-rate updates during a ramp
// leave the mode alone.
void CWarbleWah::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    autoMode = params[0][AutoMode] > 0.5;
    lfoMode = params[0][AutoType] > 0.5;
    UpdateDerived();
}

// Reads set 0 only and may run repeatedly: after a parameter push, at control rate during ramps,
// and when the tempo lock reports a change. It leaves the envelope and filter histories untouched.
void CWarbleWah::UpdateDerived()
{
    const double* set = params[0];
    curvesDirty = true;
    filter.gLo = set[LoGain];
    filter.gHi = set[HiGain];
    filter.wLo = set[LoFreq];
    filter.wHi = set[HiFreq];
    filter.kLo = set[LoBW];
    filter.kHi = set[HiBW];
    filter.ALo = set[LoPeak];
    filter.AHi = set[HiPeak];
    EnvelopeFollower& e = envelopeFollower;
    // The distance to the target shrinks to a tenth over the given number of samples. A time of
    // zero would divide by zero, so it gets coefficient 0, which jumps straight to the target.
    e.releaseCoefficient = set[Release] > 0.0 ? std::exp(-Ln10 / set[Release]) : 0.0;
    e.attackCoefficient = set[Attack] > 0.0 ? std::exp(-Ln10 / set[Attack]) : 0.0;
    // With a length of 0 the release starts on the first sample that does not exceed the envelope.
    e.holdLength = 0;
    e.releaseLength = TruncateToInt(set[Release]);
    if (lfoMode && sampleRate != 0.0)
    {
        const double rate = LFOEffectParams::Frequency(set[Rate], set[Sync], set[SyncRate], tempoSync.beatRate);
        lfo.SetWarp(set[Swing]);
        // The rate is in table entries per sample. Multiplying by Sync drops the phase offset
        // while the LFO runs free.
        lfo.SetRate(Algorithm::CWarpedLFO::TableSize * rate / sampleRate, set[Sync] * set[Phase]);
    }
}

double CWarbleWah::EnvelopeAmount(double envelope) const
{
    const double s = params[0][Sensitivity];
    const double s2 = s * s;
    return std::log(1.0 + (1.0 + s2) * envelope) / std::log(2.0 + s2) * params[0][Depth];
}

// The pedal moved by an automatic amount a from the set position.
double CWarbleWah::PedalFrom(double a) const
{
    const double p = params[0][Position];
    // The amount can pass 1 because Depth reaches 2: at 50 % sensitivity and full Depth an
    // envelope of about 0.26 already gives 1.
    const double b = std::clamp(a, -1.0, 1.0);
    // Negative depth moves the pedal toward 0 and positive depth toward 1, in proportion to the
    // travel left, so p stays in 0..1. From 0.4, b = -0.5 gives 0.2 and b = 0.5 gives 0.7.
    return params[0][Depth] <= 0.0 ? p * (1.0 + b) : p + (1.0 - p) * b;
}

// The input gain comes before the detector, so it also drives the envelope; the output gain comes
// last and does not. The position is settled before the filter runs, so a frame is filtered with
// the pedal position it caused itself.
void CWarbleWah::ProcessFrame(double* frame)
{
    const double* set = params[0];
    const int n = int(filter.states.size());
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        frame[i] *= set[InGain];
        sum += frame[i];
    }
    double p = set[Position];
    if (autoMode)
    {
        double a;
        if (lfoMode)
        {
            const double v = lfo.Tick(tempoSync.smoothedOffset * set[Sync]);
            // Smoothing follows the tick, so this frame uses the offset that ComputePedalPosition
            // would have reported before it.
            tempoSync.Smooth();
            // For v in -1..1 and full Depth (2) the amount runs from 0 to 1, so the LFO moves the
            // pedal only to the side that the sign of Depth selects.
            a = (v + 1.0) * set[Depth] * 0.25;
        }
        else
        {
            EnvelopeFollower& e = envelopeFollower;
            // Without a channel the level is undefined: the envelope keeps its value.
            if (n > 0)
            {
                // The level is that of the mean of the channels, not the mean of their levels: 0.5
                // and -0.5 cancel to 0.
                const double m = std::fabs(sum / n);
                if (m > e.envelope)
                {
                    e.holdCounter = 0;
                    // A one-pole step: the coefficient is the share of the old distance to m that
                    // remains, so 0 lands on m at once.
                    e.envelope = (e.envelope - m) * e.attackCoefficient + m;
                }
                else if (e.holdCounter >= e.holdLength)
                    e.envelope = (e.envelope - m) * e.releaseCoefficient + m;
                else
                    ++e.holdCounter;
                e.envelope = FlushTiny(e.envelope);
            }
            a = EnvelopeAmount(e.envelope);
        }
        p = PedalFrom(a);
    }
    filter.SetPosition(p);
    filter.Process(frame);
    for (int i = 0; i < n; ++i)
        frame[i] *= set[OutGain];
}

// Mirrors the position logic of ProcessFrame but peeks at the LFO and reads the envelope as it
// stands. A change to either formula has to be made in both places.
double CWarbleWah::ComputePedalPosition() const
{
    const double* set = params[0];
    if (!autoMode)
        return set[Position];
    double a;
    if (lfoMode)
    {
        const double v = lfo.PeekAtTime(tempoSync.smoothedOffset * set[Sync] + lfo.A.GetPhaseInSamples(0.0));
        a = (v + 1.0) * set[Depth] * 0.25;
    }
    else
        a = EnvelopeAmount(envelopeFollower.envelope);
    return PedalFrom(a);
}

void CWarbleWah::ComputeOutputParams()
{
    outputValues.SetValue(0, ComputePedalPosition() * 100.0);
}

void CWarbleWah::UpdateCurves()
{
    // With a fixed pedal the current curve depends on parameters alone, so there is nothing to do
    // until they change. In Auto Mode the position can move at any time, so its curve is
    // recomputed on each call.
    if (!curvesDirty && !autoMode)
        return;
    for (Functions::CBiquadGain& response : curves.responses)
        response.invSampleRate = inverseSampleRate;
    double g = 1.0;
    const Algorithm::BiquadCoefficients current = filter.DesignAt(ComputePedalPosition(), g);
    // SetCoefficients reports whether anything changed, so an unmoved curve is not flagged again.
    if (curves.responses[1].SetCoefficients(Scaled(current, g)))
        curves.flags[1].SetDirty();
    // The end curves do not depend on the position and are left alone unless parameters changed.
    if (!curvesDirty)
        return;
    curvesDirty = false;
    if (curves.responses[0].SetCoefficients(Scaled(CWahFilter::Design(filter.wLo, filter.kLo, filter.ALo), filter.gLo)))
        curves.flags[0].SetDirty();
    if (curves.responses[2].SetCoefficients(Scaled(CWahFilter::Design(filter.wHi, filter.kHi, filter.AHi), filter.gHi)))
        curves.flags[2].SetDirty();
}

// The filter histories do not belong to the audio after a gap and are cleared, while the LFO moves
// on by the skipped time to keep its place. The envelope keeps its value.
void CWarbleWah::SkipSamples(int samplesCount)
{
    if (samplesCount > 0)
        std::fill(filter.states.begin(), filter.states.end(), Algorithm::BiquadState());
    lfo.Advance(samplesCount);
    lfo.Wrap();
}

void CWarbleWah::ProcessBlock(const CFilterProcessContext& context)
{
    if (!HasStreamSlots(context, frameProcessor))
        return;
    // The block's start values first, so that the tempo lock reads this block's settings.
    ApplyStartInputs(*this, context);
    // A true result means that the lock changed, and UpdateDerived then sets the LFO rate from the
    // new beatRate before the first frame.
    if (tempoSync.Update(sampleRate, lfo.A.GetPhaseInSamples(0.0), context.transport,
                         Algorithm::RoundedSyncRate(params[0][SyncRate])))
        UpdateDerived();
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
    lfo.Wrap();
}

void CWarbleWah::InitCore()
{
    inverseSampleRate = sampleRate > 0.0 ? 1.0 / sampleRate : 0.0;
    frameProcessor.Resize(inputsCount, outputsCount);
    // Only channels with both an input and an output are filtered. The outer max keeps a negative
    // count from becoming a huge size.
    filter.states.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
    lfo.FillTables();
    tempoSync.SetSmoothing(sampleRate, 50.0);
}

// Clears the running state only; parameters, coefficients and LFO tables stay valid, so processing
// can go on without a new parameter push.
void CWarbleWah::Reset()
{
    std::fill(filter.states.begin(), filter.states.end(), Algorithm::BiquadState());
    envelopeFollower.envelope = 0.0;
    envelopeFollower.holdCounter = 0;
    lfo.SetPhaseFromSamples(0);
    tempoSync.Reset();
}

} // namespace Velmo::Audio::DSP::Filters
