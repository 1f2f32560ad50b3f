#pragma once

// "Rotator", a rotating-speaker simulation. Every channel has a rotor (a warped LFO pair)
// that drives a short modulated delay ("Doppler"), an amplitude modulation ("Tremolo") and
// a low-pass whose cutoff follows the rotor ("Hi Cut"). The rotor turns at "Lo Rate" or
// "Hi Rate" ("Speed" cross-fades; with "Sync" as note values of the host tempo), glides
// between speeds with the "Accel" and "Decel" times, stops at once with "Brake", and keeps
// turning through silence. While braked its angle is saved in the plug-in state
// (CRotatorState) and restored by the first block that sees the brake on.
//
// Threads: as CBaseCoreDSPFilter. InitCore allocates; processing allocates nothing.
// SaveDSPState and RestoreDSPState run under the plug-in's processing lock.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Audio/DSP/Algorithm/LFOTempoSync.h"
#include "Velmo/Audio/DSP/Algorithm/WarpedLFO.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/ParamSets.h"
#include "Velmo/Audio/DSP/Filters/RotatorState.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ParamsValues.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Filters
{

class CRotator : public CBaseCoreDSPFilter
{
public:
    struct Config
    {
        int channels = 2;
    };
    struct ChannelState
    {
        Algorithm::CWarpedLFO rotor;
        double dryGain = 0.0;
        double wetGain = 1.0;
        double fractionalDelay = 0.0;
        int integerDelay = 0;
        Core::TCircularBuffer<double> line;
        // The hi-cut section, its feedback terms with their sign.
        Algorithm::BiquadCoefficients hiCut;
        Algorithm::BiquadState hiCutState;
    };
    enum
    {
        Tremolo,
        Doppler,
        HiCut,
        Speed,
        Brake,
        Reverse,
        Warping,
        LoRate,
        HiRate,
        SyncLoRate,
        SyncHiRate,
        Accel,
        Decel,
        Level,
        Spread,
        DryWet,
        Sync,
        Dephase,
        ResetLFO,
        Count
    };
    // "Hi Cut" at or above this shows "--" and bypasses the low-pass.
    static constexpr double HiCutCeiling = 21999.99;

    explicit CRotator(const Config& config);
    // Two channels.
    CRotator();
    CRotator(const CRotator& source) = default;
    CRotator& operator=(const CRotator&) = delete;

    IFilter* Clone() const override { return new CRotator(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    int GetTailSize() const override { return int(2.0 * currentDepth + 0.5); }
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return outputValues; }

    Serialization::ISerializable* GetDSPState() override { return &state; }
    void SaveDSPState() override;
    void RestoreDSPState() override { pendingPosition = state.position; }

    const std::vector<ChannelState>& GetChannels() const { return channels; }
    // Rotations per second: the current speed and its target.
    double GetCurrentSpeed() const { return currentSpeed; }
    double GetTargetSpeed() const { return targetSpeed; }
    const double* GetWorkingValues() const { return params[0]; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void ComputeOutputParams() override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;
    bool ProducesOutputWithoutInput() const override { return true; }

private:
    struct SCore;

    void StoreParams(const Containers::IConstValueVector<double>& values, int k);
    void UpdateDerived();
    void ProcessFrame(double* frame);
    double Lock() const;

    CProcessInfo processInfo;
    std::vector<ChannelState> channels;
    TFrameProcessor<double> frameProcessor;
    TParamSets<Count> params;
    double depthCoefficient = 1.0;
    double currentDepth = 0.0;
    double targetDepth = 0.0;
    double maxDelay = 0.0;
    double maxAngle = 1.0;
    double accelCoefficient = 1.0;
    double decelCoefficient = 1.0;
    double currentSpeed = 0.0;
    double targetSpeed = 0.0;
    double phaseLead = 0.0;
    bool primed = false;
    Algorithm::CLFOTempoSync tempoSync;
    CParamsValues outputValues;
    CRotatorState state;
    double pendingPosition = -1.0;
    bool resetSwitch = false;
    bool muted = false;
};

} // namespace Velmo::Audio::DSP::Filters
