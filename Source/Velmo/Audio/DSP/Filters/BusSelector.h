#pragma once

// Sees its inputs as a row of busses of equal width and copies the one chosen by "Bus" to its
// outputs; the value one past the last bus (and a bus beyond the inputs) gives silence.
// Handles its own bypass: a bypass manager calls it directly and it never bypasses.

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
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

    int GetSelectedBus() const { return selectedBus; }

protected:
    void OnInit(const CFilterInitConfig& config, bool changed) override;
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    CProcessInfo processInfo;
    int selectedBus = 0;
    // Channels per bus: the current I/O configuration's output count, taken at Init.
    int busWidth = 0;
};

} // namespace Velmo::Audio::DSP::Filters
