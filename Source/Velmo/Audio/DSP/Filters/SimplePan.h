#pragma once

// Balances a stereo pair: with p = Pan / 100 and e = 1 / (1 + |p|) the left factor is
// (1 - p) e and the right (1 + p) e, so the side the balance moves to stays at 1. At centre,
// in a block without input changes, it copies its inputs.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimplePan : public CBaseCoreDSPFilter
{
public:
    static constexpr int MaxRampOrders = 8;

    CSimplePan();
    CSimplePan(const CSimplePan& source) = default;
    CSimplePan& operator=(const CSimplePan&) = delete;
    ~CSimplePan() override = default;

    IFilter* Clone() const override { return new CSimplePan(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    // Main 2 x 2 without alternatives, shared by every instance.
    const IProcessInfo& GetProcessInfo() const override;

    float GetLeftGain() const { return leftGain; }
    float GetRightGain() const { return rightGain; }
    // Centred in place a block changes nothing.
    bool IsIdleFor(const CFilterProcessContext&) const override { return values[0] == 0.0; }
    // Only parameter changes and processed blocks move it.
    bool IdleFollowsInputs() const override { return true; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;

    void UpdateGains();

    TFrameProcessor<float> frameProcessor;
    // p, then its per-sample increment per ramp order.
    double values[1 + MaxRampOrders] = {};
    float leftGain = 1.0f;
    float rightGain = 1.0f;
};

} // namespace Velmo::Audio::DSP::Filters
