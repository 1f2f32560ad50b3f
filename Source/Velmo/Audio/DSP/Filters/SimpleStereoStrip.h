#pragma once

// Crosstalk, width, level and balance of a stereo pair in one pass, in double precision:
// crosstalk mixes the sides (100 % swaps them), the width matrix runs from mono (Spread 0)
// through unchanged (100) to sides only (200), the level is squared and the balance law is
// the pan's. Always takes the frame path.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP::Filters
{

class CSimpleStereoStrip : public CBaseCoreDSPFilter
{
public:
    static constexpr int MaxRampOrders = 8;

    CSimpleStereoStrip();
    CSimpleStereoStrip(const CSimpleStereoStrip& source) = default;
    CSimpleStereoStrip& operator=(const CSimpleStereoStrip&) = delete;
    ~CSimpleStereoStrip() override = default;

    IFilter* Clone() const override { return new CSimpleStereoStrip(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override;
    // Takes the four values when a param flag is set and the set holds exactly four; then
    // always recomputes the gains.
    void UpdateInputs(const IConstFilterProperties& properties) override;

protected:
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    struct SCore;
    // Crosstalk, width coefficient, level and balance; one block per ramp order.
    struct SValues
    {
        double crosstalk = 0.0;
        double width = 0.0;
        double level = 1.0;
        double balance = 0.0;
    };

    void UpdateGains();

    TFrameProcessor<double> frameProcessor;
    SValues values[1 + MaxRampOrders];
    double leftGain = 1.0;
    double rightGain = 1.0;
};

} // namespace Velmo::Audio::DSP::Filters
