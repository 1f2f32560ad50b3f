#pragma once

// Multiplies every channel by one gain set in decibels, and publishes its (flat) frequency
// response as two output curves so that curve viewers draw it like any filter's response.
// At exactly unity gain, in a block without input changes, it copies its inputs (keeping
// silence flags) instead of processing them. Gain ramps are exponential: straight lines in
// decibels.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Math/ConstantFunction.h"

#include <utility>

namespace Velmo::Audio::DSP::Filters
{

// Decibels to a float factor, 10^(dB / 20), remembering the last two conversions: a ramp
// back and forth, or an automation between two values, then costs no exponential.
class CDecibelsCache
{
public:
    float ToFactor(double decibels)
    {
        if (decibels == lastDecibels[0])
            return lastFactor[0];
        if (decibels != lastDecibels[1])
        {
            lastDecibels[1] = decibels;
            lastFactor[1] = DecibelsToFactor(decibels);
        }
        std::swap(lastDecibels[0], lastDecibels[1]);
        std::swap(lastFactor[0], lastFactor[1]);
        return lastFactor[0];
    }
    // exp instead of pow: several times cheaper, and equal once rounded to float.
    static float DecibelsToFactor(double decibels);

private:
    double lastDecibels[2] = {0.0, 0.0};
    float lastFactor[2] = {1.0f, 1.0f};
};

class CGain : public CBaseCoreDSPFilter
{
public:
    // Creation settings.
    struct Create
    {
        Create() : valueFormat("%+.2f") {}

        // Largest channel count the effect accepts (the same in and out).
        int channelsCount = 1;
        // Range of the "Gain" parameter, dB.
        double minGain = -60.0;
        double maxGain = 60.0;
        // Printf format of the parameter's value text.
        Core::CCharString valueFormat;
    };

    // Ramp orders followed per block; further orders of a block's ramps are ignored.
    static constexpr int MaxRampOrders = 8;

    explicit CGain(const Create& create = Create());
    // Copies descriptors, configuration and the gain response; the copy gets its gain when
    // its parameter values are pushed at Init.
    CGain(const CGain& source);
    CGain& operator=(const CGain&) = delete;
    ~CGain() override = default;

    IFilter* Clone() const override { return new CGain(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    // Output curve 0 follows the linear gain (flag 0 set on a change); curve 1 stays 0.
    void UpdateOutputObjects() override;
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return outputCurveFlags; }

    // The factor applied to every sample.
    float GetLinearGain() const { return gains[0]; }
    // At unity in place a block changes nothing.
    bool IsIdleFor(const CFilterProcessContext&) const override { return gains[0] == 1.0f; }
    // Only parameter changes and processed blocks move it.
    bool IdleFollowsInputs() const override { return true; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    // The per-frame work, compiled into the frame processor's loop; Channels > 0 fixes the
    // channel count at compile time, 0 takes it from `channels`. A plain value: the frame
    // processor runs it as a local copy, and ProcessBlock stores its gain back after the block.
    template <int Channels>
    struct SCore
    {
        int LoadRamps(const RampOrders& paramRamps);
        // Single-precision frames: a float product is what the samples would get from the
        // exact double product narrowed to float, without the conversions.
        void ProcessFrame(float* frame) const
        {
            const int count = Channels > 0 ? Channels : channels;
            for (int j = 0; j < count; ++j)
                frame[j] *= gain;
        }
        // Ramped gains are factors: each order's value times the next order's.
        void AdvanceRamps(int orders)
        {
            for (int k = orders - 1; k >= 1; --k)
                factors[k - 1] *= factors[k];
            gain *= factors[0];
        }
        void UpdateControlRate() {}
        // Contiguous channels: the gains of the block (the same serial products as frame by
        // frame) go into a table, then each channel is scaled in one vectorised pass.
        template <int N, class Orders>
        void ProcessContiguous(const float* const* in, float* const* out, int samplesCount, Orders orders);

        float gain;
        // Per-sample factor of ramp order k + 1.
        float factors[MaxRampOrders];
        int channels;
        // The filter's gain and change count after the block's start set, taken in LoadRamps.
        const float* startGain;
        const int* changes;
        int changesAtStart;
        CDecibelsCache* incrementCache;
    };

    template <int Channels>
    void RunFrames(const CFilterProcessContext& context);

    void BuildOutputCurves();

    TFrameProcessor<float> frameProcessor;
    // The linear gain, then the per-sample factor of each ramp order.
    float gains[1 + MaxRampOrders];
    // Counts gain changes, so that a block tells whether its end set changed the gain.
    int gainChanges = 0;
    // The last conversions from decibels, so that an unchanged value or ramp increment costs
    // no exponential.
    CDecibelsCache gainCache;
    CDecibelsCache incrementCache;
    Math::CConstantFunction gainResponse{1.0};
    Math::CConstantFunction phaseResponse{0.0};
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves{2};
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputCurveFlags{2};
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
