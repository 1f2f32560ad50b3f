/*
 * Modulates delay, gain and cutoff per channel from one rotor value, so the three effects move
 * together. Parameter changes pass through StoreParams, which converts units, and UpdateDerived,
 * which computes speed, depth and glide targets. ProcessBlock loads the block's start values,
 * updates the tempo lock, applies a restored angle and then runs ProcessFrame through SCore.
 * InitCore must come before parameter conversion, because the Doppler scale depends on maxDelay.
 * Reset clears primed, which makes the next processed block start at its targets without gliding.
 */
#include "Velmo/Audio/DSP/Filters/Rotator.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/LFOEffect.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/DataModel/Objects/LogPositionMapper.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffCeiling.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CParamInfo;

namespace
{
constexpr double TwoPi = 6.283185307179586;

CParamInfo LinearParam(const char* name, const char* unit, double min, double max, double defaultValue,
                       const char* format)
{
    return MakeFormattedParam(ContinuousParam, name, unit, min, max, defaultValue, format, "");
}

CParamInfo RpmParam(const char* name, double defaultValue)
{
    namespace Library = Math::FunctionsLibrary;
    return MakeFormattedParam(ContinuousParam, name, "rpm", 0, 1200, defaultValue, "%.0f", "",
                              new DataModel::Objects::CFunctionPositionMapper(
                                  ContinuousParam, 0, 1200, new Math::TFunction<&Library::NormExp1>,
                                  new Math::TFunction<&Library::NormLog1>));
}

const CBaseCoreDSPFilter::ParamInfoCollection& RotatorParams()
{
    using namespace LFOEffectParams;
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        // The additions must keep the order of the enum in CRotator, because StoreParams uses
        // those names as indexes into the incoming values.
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(LinearParam("Tremolo", "%", 0, 100, 20, "%.0f"));
        c.Add(LinearParam("Doppler", "%", 0, 200, 100, "%.0f"));
        auto* hiCutText =
            new DataModel::Objects::CParamValueToTextWithOffCeiling(CRotator::HiCutCeiling, "%.2f", "--", true, "{value}");
        hiCutText->SetSignificantDigits(3);
        hiCutText->SetTrimZeros(true);
        hiCutText->SetPrefixSpace(true);
        c.Add(CParamInfo(ContinuousParam, 20, 22000, 5000, "Hi Cut", "Hz", "", hiCutText,
                         new DataModel::Objects::CLogPositionMapper(ContinuousParam, 20, 22000)));
        c.Add(CParamInfo(ContinuousParam, 0, 1, 0, "Speed", "", "",
                         new DataModel::Objects::CEnumToText("Slow;Fast", 0, true)));
        c.Add(MakeSwitchParam("Brake"));
        CParamInfo reverse(IntegerParam, 0, 1, 0, "Reverse", "", "",
                           new DataModel::Objects::CEnumToText("Off;On", 0, false));
        auto* slope = new DataModel::Objects::CMTSharedMetadata();
        slope->AddMaxSlopeAttribute(2.0);
        reverse.TakeMetadata(slope, 1);
        c.Add(reverse);
        c.Add(LinearParam("Warping", "%", -100, 100, 0, "%.0f"));
        c.Add(RpmParam("Lo Rate", 60));
        c.Add(RpmParam("Hi Rate", 300));
        c.Add(MakeSyncRateParam("Sync Lo Rate", 13));
        c.Add(MakeSyncRateParam("Sync Hi Rate", 7));
        c.Add(LinearParam("Accel", "s", 0, 5, 0, "%.2f"));
        c.Add(LinearParam("Decel", "s", 0, 5, 0, "%.2f"));
        c.Add(LinearParam("Level", "%", 0, 100, 100, "%.0f"));
        c.Add(LinearParam("Spread", "%", 0, 100, 0, "%.0f"));
        c.Add(LinearParam("Dry-Wet", "%", 0, 100, 100, "%.0f"));
        c.Add(MakeSwitchParam("Sync"));
        c.Add(LinearParam("Dephase", "%", 0, 100, 0, "%.0f"));
        c.Add(CParamInfo(TriggerParam, 0, 100, 0, "Reset LFO", ""));
        return c;
    }();
    return params;
}

const CBaseCoreDSPFilter::ParamInfoCollection& RotatorOutputs()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection infos = []
    {
        CBaseCoreDSPFilter::ParamInfoCollection c;
        c.Add(CParamInfo(ContinuousParam, 0, 100, 0, "LFO", "%"));
        c.Add(CParamInfo(ContinuousParam, 0, 360, 0, "Angle", "deg"));
        return c;
    }();
    return infos;
}

// A one-pole coefficient that closes 90 % of a distance in `samples` (1 for no time).
double GlideCoefficient(double samples)
{
    // After n samples the remaining distance is exp(-Ln10), one tenth; 44100 samples give about
    // 0.0000522 per sample. The test avoids a division by zero and makes a zero time jump at once.
    return samples > 0.0 ? 1.0 - std::exp(-Ln10 / samples) : 1.0;
}
} // namespace

// Adapter through which the frame processor loads ramps, advances them, refreshes derived values
// and runs frames. It only refers to the rotator, so it must not outlive it; ProcessBlock builds
// one on the stack per call.
struct CRotator::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<Count>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    void AdvanceRamps(int orders) { owner.params.Advance(orders); }
    void UpdateControlRate() { owner.UpdateDerived(); }

    CRotator& owner;
};

CRotator::CRotator(const Config& config)
    : processInfo(MakeSymmetricProcessInfo(std::max(config.channels, 1))), frameProcessor(config.channels, config.channels),
      outputValues(2)
{
    // The two secondary outputs are described here in the order in which ComputeOutputParams
    // writes outputValues: LFO first, then angle.
    AddInputParams(RotatorParams());
    const ParamInfoCollection& outputs = RotatorOutputs();
    secondaryOutputParamInfos.Resize(outputs.GetCount());
    for (int i = 0; i < outputs.GetCount(); ++i)
        secondaryOutputParamInfos[i] = outputs[i];
}

CRotator::CRotator() : CRotator(Config()) {}

const IConstFilterProductInfo& CRotator::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Rotator");
    return info;
}

// Converts one ramp order from user units to working units. The conversions are pure scalings
// without offsets, so they suit both the values at k = 0 and the ramp terms at higher orders. A
// collection of the wrong size leaves the set unchanged.
void CRotator::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    if (values.GetCount() != Count)
        return;
    double* set = params[k];
    for (int i = 0; i < Count; ++i)
        set[i] = values.GetValue(i);
    // The halved fraction makes the gain in ProcessFrame run from 1 down to 1 - 2 * Tremolo: 20 %
    // is stored as 0.1 and gives a lowest factor of 0.8 before squaring.
    set[Tremolo] /= 200.0;
    // 200 % uses the whole maxDelay and 100 % half of it, about 48 samples at 48 kHz.
    set[Doppler] *= 0.005 * maxDelay;
    set[HiCut] *= TwoPi / sampleRate;
    // Off and on become 0 and 2, so that 1 - Reverse is a sign of +1 or -1.
    set[Reverse] *= 2.0;
    set[Warping] *= 0.01;
    // Revolutions per minute become turns per second: 300 becomes 5.
    set[LoRate] /= 60.0;
    set[HiRate] /= 60.0;
    set[Accel] *= sampleRate;
    set[Decel] *= sampleRate;
    set[Level] *= 0.01;
    set[Spread] *= 0.01;
    set[DryWet] *= 0.01;
    set[Dephase] *= 0.01;
    // The reset switch acts on changes only and never ramps.
    if (k > 0)
        set[ResetLFO] = 0.0;
}

void CRotator::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    // Without a sample rate the cutoff conversion would divide by zero.
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    const bool on = params[0][ResetLFO] > 0.5;
    // Both edges count: switching on and switching off each put the rotors back to phase 0, while
    // an unchanged value does nothing.
    if (on != resetSwitch)
    {
        resetSwitch = on;
        for (ChannelState& channel : channels)
            channel.rotor.SetPhaseFromSamples(0);
    }
    UpdateDerived();
}

// Recomputes the targets from the current parameter set. It runs after parameter changes, at
// control rate and when the tempo lock reports a change, since the synced speed depends on
// beatRate.
void CRotator::UpdateDerived()
{
    const double* set = params[0];
    targetDepth = set[Doppler];
    accelCoefficient = GlideCoefficient(set[Accel]);
    decelCoefficient = GlideCoefficient(set[Decel]);
    if (set[Sync] > 0.5)
    {
        const double x = set[SyncLoRate] + (set[SyncHiRate] - set[SyncLoRate]) * set[Speed];
        targetSpeed = Algorithm::InterpolatedSyncRate(x) * tempoSync.beatRate;
    }
    else
        targetSpeed = set[LoRate] + (set[HiRate] - set[LoRate]) * set[Speed];
    // Clearing the current speed too skips the Decel glide; after release the rotor accelerates
    // from zero.
    if (set[Brake] > 0.5)
        targetSpeed = currentSpeed = 0.0;
}

// The phase lead that follows the song position while the rotor is free to turn.
double CRotator::Lock() const
{
    return tempoSync.smoothedOffset * params[0][Sync] * (params[0][Brake] == 0.0 ? 1.0 : 0.0);
}

void CRotator::SaveDSPState()
{
    // The marker -1 stays in the state unless the brake is on, so a running rotor saves no angle.
    state.position = -1.0;
    if (!channels.empty() && params[0][Brake] > 0.5)
    {
        double f = channels[0].rotor.A.GetNormalizedPhase(0.0);
        if (f < 0.0)
            f += 1.0;
        // A tiny negative phase rounds up to a whole turn, which a load would refuse.
        state.position = f < 1.0 ? f : 0.0;
    }
}

// Processes one sample per channel in place. Speed, depth and phase lead are shared and move once
// per frame, before the channel loop.
void CRotator::ProcessFrame(double* frame)
{
    const double* set = params[0];
    tempoSync.Smooth();
    currentDepth = FlushTiny(currentDepth + (targetDepth - currentDepth) * depthCoefficient);
    const double sync = tempoSync.smoothedOffset * set[Sync];
    // The phase lead glides with the same coefficient as the speed, so the rotor nears the song
    // position while it speeds up or slows down. Once the speeds are equal, the lead comes
    // straight from Lock.
    if (targetSpeed > currentSpeed)
    {
        currentSpeed += (targetSpeed - currentSpeed) * accelCoefficient;
        phaseLead += (sync - phaseLead) * accelCoefficient;
    }
    else if (targetSpeed < currentSpeed)
    {
        currentSpeed += (targetSpeed - currentSpeed) * decelCoefficient;
        phaseLead += (sync - phaseLead) * decelCoefficient;
    }
    else
        phaseLead = Lock();
    currentSpeed = FlushTiny(currentSpeed);
    phaseLead = FlushTiny(phaseLead);

    const int n = int(channels.size());
    // Spreads the channels around the dephase offset: two channels at full spread give h = 0.5 and
    // offsets of +0.25 and -0.25, half a turn apart. Reverse swaps their signs.
    const float h = float((1.0 - set[Reverse]) / n * set[Spread]);
    const double base = double(h * 0.5f) + set[Dephase];
    const bool hiCut = set[HiCut] > 0.0 && set[HiCut] < TwoPi * HiCutCeiling / sampleRate;
    const double tremolo = set[Tremolo];
    const double level = set[Level];
    for (int i = 0; i < n; ++i)
    {
        ChannelState& ch = channels[size_t(i)];
        const double x = frame[i];
        if (sampleRate != 0.0)
        {
            ch.rotor.SetWarp(set[Warping]);
            // The rate is in table steps per sample, so one turn covers TableSize steps.
            ch.rotor.SetRate(Algorithm::CWarpedLFO::TableSize * currentSpeed / sampleRate,
                             base - double(float(i) * h));
        }
        // The tick comes before the mute test so that the rotor keeps turning through silence; the
        // delay line and filter memory stay as they were.
        const double v = ch.rotor.Tick(phaseLead);
        if (muted)
        {
            frame[i] = 0.0;
            continue;
        }
        // The delay runs from 0 at v = 1 to the full depth at v = -1, where gain and cutoff are
        // lowest too.
        const double d = currentDepth * 0.5 * (1.0 - v);
        ch.integerDelay = TruncateToInt(d);
        ch.fractionalDelay = d - ch.integerDelay;
        Core::TCircularBuffer<double>& line = ch.line;
        // The input is stored before the read, so a delay near zero can use the current sample.
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = x;
        double y = ReadDelayed(line, ch.integerDelay, ch.fractionalDelay);
        y = y * ch.wetGain + ch.dryGain * x;
        const double g = (v - 1.0) * tremolo + 1.0;
        y = g * g * y;
        if (hiCut)
        {
            const double wc = set[HiCut];
            // The cutoff moves geometrically from the set value at v = -1 to maxAngle at v = 1. At
            // 48 kHz a 5000 Hz setting reaches 21600 Hz at the top and about 10392 Hz at v = 0.
            const double w = wc * std::pow(maxAngle / wc, (v + 1.0) * 0.5);
            const double alpha = std::sin(w) * 0.7071067811865476;
            const double a0 = 1.0 + alpha;
            const double k = std::cos(w);
            Algorithm::BiquadCoefficients& c = ch.hiCut;
            c.b0 = c.b2 = (1.0 - k) * 0.5 / a0;
            c.b1 = (1.0 - k) / a0;
            // The feedback terms are stored negated, ready to be added.
            c.a1 = 2.0 * k / a0;
            c.a2 = -(1.0 - alpha) / a0;
            y = Algorithm::ProcessBiquad(c, ch.hiCutState, y);
        }
        // Level applies twice, so 50 % leaves a quarter of the wet amplitude; DryWet then blends
        // from the input to that result.
        frame[i] = (level * y * level - x) * set[DryWet] + x;
    }
}

void CRotator::ProcessBlock(const CFilterProcessContext& context)
{
    muted = IsProcessingSilence();
    if (!HasStreamSlots(context, frameProcessor))
        return;
    // The block's start values first, so that the tempo lock reads this block's settings.
    ApplyStartInputs(*this, context);
    const double* set = params[0];
    // The tempo lock is updated only when the speed is within 0.001 turns per second of its
    // target, or on the first block, so it does not interfere with a longer glide.
    if (!channels.empty() && (std::fabs(targetSpeed - currentSpeed) < 0.001 || !primed))
    {
        const double x = set[SyncLoRate] + (set[SyncHiRate] - set[SyncLoRate]) * set[Speed];
        const bool changed = tempoSync.Update(sampleRate, channels[0].rotor.A.GetPhaseInSamples(0.0), context.transport,
                                              Algorithm::RoundedSyncRate(x));
        if (changed || !primed)
            UpdateDerived();
        // UpdateDerived has to run first, because the starting speed is copied from the target it
        // has just computed.
        if (!primed)
        {
            currentDepth = targetDepth;
            currentSpeed = targetSpeed;
            primed = true;
            phaseLead = Lock();
        }
    }
    // A restored angle waits until the brake is on and is then used once; a Reset in between does
    // not discard it.
    if (pendingPosition >= 0.0 && set[Brake] > 0.5)
    {
        for (ChannelState& channel : channels)
            channel.rotor.SetNormalizedPhase(pendingPosition);
        pendingPosition = -1.0;
    }
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
    for (ChannelState& channel : channels)
        channel.rotor.Wrap();
}

void CRotator::ComputeOutputParams()
{
    const double* set = params[0];
    double v = 0.0;
    double f = 0.0;
    if (!channels.empty())
    {
        const Algorithm::CWarpedLFO& rotor = channels[0].rotor;
        // The clamp keeps asin below within its domain; a value slightly above 1 would give NaN.
        v = std::clamp(double(rotor.PeekAt(phaseLead, set[Dephase])), -1.0, 1.0);
        f = std::fmod(rotor.A.GetNormalizedPhase(phaseLead) + set[Dephase], 1.0);
        if (f < 0.0)
            f += 1.0;
    }
    outputValues.SetValue(0, (v + 1.0) * 50.0);
    const double a = std::asin(v) * 180.0 / M_PI;
    // The sine alone cannot tell the two half turns apart, so the phase decides: v = 0 gives 90
    // degrees at f = 0.25 and 270 at f = 0.75. Reverse turns 90 into -90, which wraps to 270.
    double angle = f >= 0.5 ? a + 270.0 : 90.0 - a;
    angle *= 1.0 - set[Reverse];
    if (angle < 0.0)
        angle += 360.0;
    outputValues.SetValue(1, angle);
}

void CRotator::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    channels.resize(size_t(std::max(std::min(inputsCount, outputsCount), 0)));
    maxDelay = sampleRate * 0.0020000000949949026;
    for (ChannelState& channel : channels)
    {
        channel.line.SetCount(TruncateToInt(maxDelay + 0.5) + 1);
        channel.line.Clear();
        channel.rotor.FillTables();
        channel.wetGain = 1.0;
        channel.dryGain = 0.0;
    }
    // The depth covers 90 % of a change in a twentieth of a second, whatever the sample rate.
    depthCoefficient = sampleRate > 0.0 ? 1.0 - std::pow(10.0, -20.0 / sampleRate) : 1.0;
    // The upper limit is 0.9 pi, which keeps the swept cutoff below half the sample rate.
    maxAngle = sampleRate > 0.0 ? std::min(TwoPi * 22000.0 / sampleRate, 2.827433388230814) : 1.0;
    tempoSync.SetSmoothing(sampleRate, 100.0);
}

void CRotator::Reset()
{
    primed = false;
    tempoSync.Reset();
    currentDepth = targetDepth;
    currentSpeed = targetSpeed;
    phaseLead = 0.0;
    for (ChannelState& channel : channels)
    {
        channel.line.Clear();
        channel.integerDelay = TruncateToInt(currentDepth);
        channel.fractionalDelay = currentDepth - channel.integerDelay;
        channel.hiCutState = Algorithm::BiquadState();
        channel.rotor.SetPhaseFromSamples(0);
    }
}

} // namespace Velmo::Audio::DSP::Filters
