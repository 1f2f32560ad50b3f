#pragma once

// The gain stage behind faders. Its "Gain" parameter holds a linear factor (0 up to the
// maximum gain) while its position mapper gives the fader law (linear in amplitude up to a
// knee, linear in decibels above it) and its value text shows decibels with "-oo" for
// silence. Ramps move the factor in straight lines of amplitude. At exactly unity, in a block
// without input changes, it copies its inputs (keeping silence flags).

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

#include <type_traits>

namespace Velmo::Audio::DSP::Filters
{

// Position 0..knee position: amplitude 0..knee gain; above: decibels knee gain..knee gain +
// range. Holds only its three settings; copyable.
class CFaderGainPositionMapper : public DataModel::Objects::IParamPositionMapper
{
public:
    CFaderGainPositionMapper(double range, double kneeGain, double kneePosition)
        : range(range), kneeGain(kneeGain), kneePosition(kneePosition)
    {
    }

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override { return new CFaderGainPositionMapper(*this); }

private:
    double range;
    double kneeGain;
    double kneePosition;
};

// A linear factor shown and typed in decibels ("%+.1f"); "-oo" stands for 0 and for
// anything below -120 dB.
class CFaderGainParamValueToText : public DataModel::Objects::CParamValueToText
{
public:
    CFaderGainParamValueToText() : CParamValueToText("%+.1f", false, "{value}") {}
    CFaderGainParamValueToText(const CFaderGainParamValueToText& source) = default;

    void ValueToText(double value, char** text) const override;
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override { return new CFaderGainParamValueToText(*this); }
};

class CFaderGain : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        // User-provided: the effect's default argument needs it before the class is complete.
        Create() {}

        // Largest channel count (the same in and out).
        int channelsCount = 1;
        // Control position of the knee, 0..1.
        double kneePosition = 0.125;
        // Gain at the knee and at position 1, dB.
        double kneeGain = -50.0;
        double maxGain = 20.0;
    };

    // Ramp orders followed per block; further orders are ignored.
    static constexpr int MaxRampOrders = 8;

    explicit CFaderGain(const Create& create = Create());
    // The copy gets its gain when its parameter values are pushed at Init.
    CFaderGain(const CFaderGain& source);
    CFaderGain& operator=(const CFaderGain&) = delete;
    ~CFaderGain() override = default;

    IFilter* Clone() const override { return new CFaderGain(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    double GetLinearGain() const { return gains[0]; }
    // At unity in place a block changes nothing.
    bool IsIdleFor(const CFilterProcessContext&) const override { return gains[0] == 1.0; }
    // Only parameter changes and processed blocks move it.
    bool IdleFollowsInputs() const override { return true; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore
    {
        int LoadRamps(const RampOrders& paramRamps);
        void ProcessFrame(double* frame) const
        {
            for (int j = 0; j < channels; ++j)
                frame[j] *= gains[0];
        }
        void AdvanceRamps(int orders);
        void UpdateControlRate() {}
        // Steady blocks of contiguous channels: the gain's scaling kernel in double precision,
        // the same samples as the frames give.
        template <int N, class Orders>
            requires std::is_same_v<Orders, std::integral_constant<int, 0>>
        void ProcessContiguous(const float* const* in, float* const* out, int samplesCount, Orders)
        {
            double factors[N];
            for (int c = 0; c < N; ++c)
                factors[c] = c < channels ? gains[0] : 1.0;
            ScaleSamplesInDouble(in, out, N, factors, samplesCount);
        }

        double* gains;
        int channels;
    };

    TFrameProcessor<double> frameProcessor;
    // The linear gain, then the per-sample increment of each ramp order.
    double gains[1 + MaxRampOrders];
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
