#pragma once

// Scales every channel by a level in percent with a squared law (100 % unity, 50 % a
// quarter, 0 % silence), in double precision. Its parameter carries a "max_slope" of
// 1250 %/s for the plug-in layer. At 100 %, in a block without input changes, it copies.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CLevel : public CBaseCoreDSPFilter
{
public:
    static constexpr int MaxRampOrders = 8;

    explicit CLevel(int channelsCount = 1);
    CLevel(const CLevel& source) = default;
    CLevel& operator=(const CLevel&) = delete;
    ~CLevel() override = default;

    IFilter* Clone() const override { return new CLevel(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // Takes "Level" from a one-value set without looking at the flags; always recomputes
    // the gain.
    void UpdateInputs(const IConstFilterProperties& properties) override;

    double GetGain() const { return gain; }

protected:
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;

    TFrameProcessor<double> frameProcessor;
    // Level / 100, then its per-sample increment per ramp order.
    double fractions[1 + MaxRampOrders] = {1.0};
    double gain = 1.0;
    CProcessInfo processInfo;
};

} // namespace Velmo::Audio::DSP::Filters
