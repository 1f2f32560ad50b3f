#pragma once

// Narrows a stereo pair from full width ("Spread" 100 %) to mono (0 %) with the width matrix
// out_l = (l - k r) n, out_r = (r - k l) n, n = 1 / (1 + |k|), k = (Spread - 100) / 100.
// At 100 %, in a block without input changes, it copies its inputs.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP::Filters
{

class CStereoSpread : public CBaseCoreDSPFilter
{
public:
    static constexpr int MaxRampOrders = 8;

    CStereoSpread();
    // Copies the frame processor and norm; k is set again by the parameter push at Init.
    CStereoSpread(const CStereoSpread& source);
    CStereoSpread& operator=(const CStereoSpread&) = delete;
    ~CStereoSpread() override = default;

    IFilter* Clone() const override { return new CStereoSpread(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override;
    // Takes "Spread" when a param flag is set, and then always recomputes the norm.
    void UpdateInputs(const IConstFilterProperties& properties) override;
    // At full width in place a block changes nothing.
    bool IsIdleFor(const CFilterProcessContext&) const override { return values[0] == 0.0; }
    // Only parameter changes and processed blocks move it.
    bool IdleFollowsInputs() const override { return true; }

    double GetWidthCoefficient() const { return values[0]; }

protected:
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;

    TFrameProcessor<double> frameProcessor;
    // k, then its per-sample increment per ramp order.
    double values[1 + MaxRampOrders] = {};
    double norm = 1.0;
};

} // namespace Velmo::Audio::DSP::Filters
