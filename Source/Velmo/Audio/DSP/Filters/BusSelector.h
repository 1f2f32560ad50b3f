#pragma once

// Sees its inputs as a row of busses of equal width and copies the one chosen by "Bus" to its
// outputs; the value one past the last bus (and a bus beyond the inputs) gives silence.
// Handles its own bypass: a bypass manager calls it directly and it never bypasses.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/Filters/PlannedStreams.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CBusSelector : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        // User-provided: the effect's default argument needs it before the class is complete.
        Create() {}

        int bussesCount = 1;
        int channelsPerBus = 1;
    };

    explicit CBusSelector(const Create& create = Create());
    CBusSelector(const CBusSelector& source) = default;
    CBusSelector& operator=(const CBusSelector&) = delete;
    ~CBusSelector() override = default;

    IFilter* Clone() const override { return new CBusSelector(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    bool HandlesBypass() const override { return true; }

protected:
    void OnInit(const CFilterInitConfig& config, bool changed) override;
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    CProcessInfo processInfo;
    int selectedBus = 0;
    // Channels per bus: the current I/O configuration's output count, taken at Init.
    int busWidth = 0;

    // The streams a block copies between, looked up in the last block's vectors and kept while
    // they hold them and the choice stays (setup moves with every change of the choice or the
    // set-up).
    static constexpr int PlannedChannels = 8;
    struct SPlan
    {
        CPlannedVector inputs;
        CPlannedVector outputs;
        uint32_t setup = 0;
        int channels = -1;
        EPlannedKind outKind = EPlannedKind::Any;
        EPlannedKind inKind = EPlannedKind::Any;
        CPlannedStream out[PlannedChannels];
        CPlannedStream in[PlannedChannels];
    };
    // Looks the streams up again (planned or, for vectors that do not count their changes,
    // for this block only); false when there are more channels than a plan holds.
    bool FindStreams(const CFilterProcessContext& context);
    // More channels than a plan holds: every channel through the stream copy.
    void CopyWide(const CFilterProcessContext& context);
    // A block through the plan, its outputs and inputs of the kinds Out and In.
    template <EPlannedKind Out, EPlannedKind In>
    void CopyKept(int n);
    uint32_t setup = 1;
    SPlan plan;
};

} // namespace Velmo::Audio::DSP::Filters
