#pragma once

// What the feed-forward and the recursive comb effects share: one delay line per channel
// sized for the lowest frequency, a fractional delay of one period of "Freq" that glides to
// its target (by a factor 10 every 50 ms), ramps of the two parameters, and two response
// curves (gain, gain in dB) over the derived class's response function.
//
// Threads: as IFilter. Processing allocates nothing; InitCore sizes the lines.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Core/CircularBuffer.h"
#include "Velmo/Math/FunctionsComposition.h"

namespace Velmo::Audio::DSP::Filters
{

class CCombFilterBase : public CBaseCoreDSPFilter
{
public:
    struct Config
    {
        int channelsCount = 1;
    };

    // Lowest "Freq": it sizes the delay lines.
    static constexpr double minFrequency = 20.0;
    static constexpr int MaxRampOrders = 2;

    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // The whole part of the gliding delay.
    int GetTailSize() const override { return int(double(wholeDelay) + fraction); }
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return outputCurveFlags; }

    double GetCurrentDelay() const { return currentDelay; }
    double GetTargetDelay() const { return targetDelay; }
    int GetLineSize() const { return lines.empty() ? 0 : lines[0].GetCount(); }

protected:
    // `gainName`: "Mix" or "Feedback"; `response`: the derived class's gain function, bound
    // to the curves (the derived class calls BindCurves once its member exists).
    CCombFilterBase(const Config& config, const char* gainName);
    // Copies lines (contents and write index), delays, ramp state and processor set-up.
    CCombFilterBase(const CCombFilterBase& source);
    CCombFilterBase& operator=(const CCombFilterBase&) = delete;

    void BindCurves(Math::IFunction& response);
    // The derived class's reaction to new control values of order 0 (after every ramp step).
    virtual void ApplyControls() = 0;

    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void Reset() override;

    // One step of the delay glide, once per sample before the per-frame core.
    void Glide()
    {
        currentDelay = (targetDelay - currentDelay) * smoothing + currentDelay;
        if (std::fabs(currentDelay) < 0x1p-1021)
            currentDelay = 0.0;
        wholeDelay = int(currentDelay);
        fraction = currentDelay - double(wholeDelay);
    }
    void SetDelayFromFrequency()
    {
        // Kept inside the line (and the int range) whatever a ramp makes of the frequency.
        if (controls[0][0] != 0.0)
            targetDelay = std::clamp(1.0 / controls[0][0], 0.0, maxDelay);
    }
    void SetCurvesDirty();

    // Runs the frame loop with the derived per-frame core (ProcessFrame(double* frame)),
    // which sees the glided delay of the sample.
    template <class Frame>
    void Run(const CFilterProcessContext& context, Frame& frame);

    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    std::vector<Core::TCircularBuffer<double>> lines;
    double dry = 1.0;
    double wet = 0.0;
    double fraction = 0.0;
    int wholeDelay = 0;
    // controls[order] = {frequency / sample rate, gain}: values at order 0, increments above.
    double controls[MaxRampOrders + 1][2] = {};
    double smoothing = 0.0;
    double currentDelay = 0.0;
    double targetDelay = 0.0;
    double invSampleRate = 0.0;
    double maxDelay = 0.0;

private:
    Math::CFunctionsComposition gainDbFunction{2};
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputCurveFlags{2};
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves{2};
};

template <class Frame>
void CCombFilterBase::Run(const CFilterProcessContext& context, Frame& frame)
{
    struct SCore
    {
        int LoadRamps(const RampOrders& paramRamps)
        {
            const int orders = std::min(paramRamps.GetCount(), MaxRampOrders);
            for (int k = 1; k <= orders; ++k)
            {
                const Containers::IConstValueVector<double>* increments = paramRamps.GetAt(k - 1);
                if (!increments || increments->GetCount() < 2)
                    return 0;
                filter.controls[k][0] = increments->GetValue(0) * filter.invSampleRate;
                filter.controls[k][1] = increments->GetValue(1) * 0.01;
            }
            return orders;
        }
        void ProcessFrame(double* samples)
        {
            filter.Glide();
            frame.ProcessFrame(samples);
        }
        void AdvanceRamps(int orders)
        {
            for (int n = orders - 1; n >= 0; --n)
            {
                filter.controls[n][0] += filter.controls[n + 1][0];
                filter.controls[n][1] += filter.controls[n + 1][1];
            }
        }
        void UpdateControlRate() { filter.ApplyControls(); }

        CCombFilterBase& filter;
        Frame& frame;
    };
    SCore core{*this, frame};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
