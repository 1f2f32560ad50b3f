#pragma once

// Picks, for each output channel, the input channel that feeds it ("Input 0", "Input 1", ...:
// a channel index or -1 for none). With the optional "Channels" parameter only that many
// distinct selections are used and repeated over the outputs (mono: the first one on every
// output). Selections are copied through working streams, so outputs may alias inputs.
// Handles its own bypass: a bypass manager calls it directly and it never bypasses.

#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/Filters/PlannedStreams.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

class CChannelsSelector : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        // User-provided: the effect's default argument needs it before the class is complete.
        Create() {}

        int inputsCount = 1;
        int outputsCount = 1;
        // Whether the "Channels" parameter exists.
        bool channelsParameter = false;
    };

    explicit CChannelsSelector(const Create& create = Create());
    CChannelsSelector(const CChannelsSelector& source) = default;
    CChannelsSelector& operator=(const CChannelsSelector&) = delete;
    ~CChannelsSelector() override = default;

    IFilter* Clone() const override { return new CChannelsSelector(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    bool HandlesBypass() const override { return true; }

    // The input channel feeding output i (-1 none), and the distinct selections in use.
    int GetSource(int output) const { return sources[size_t(output)]; }

protected:
    void OnInputParamsChanged(const Containers::IConstValueVector<double>& values) override;
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    // Copies the selection straight into the outputs when that cannot differ from going
    // through the working streams; false (nothing done) otherwise.
    bool CopyDirectly(const CFilterProcessContext& context, int outputs, int active);

    // CopyDirectly over the streams found in the last block's vectors, kept while the vectors
    // hold them and the selection stays.
    static constexpr int PlannedChannels = 8;
    struct SPlan
    {
        CPlannedVector inputs;
        CPlannedVector outputs;
        // The selection's setup the streams were looked up for.
        uint32_t setup = 0;
        // False: the vectors hold, but a block takes the general way.
        bool usable = false;
        int channels = 0;
        EPlannedKind outKind = EPlannedKind::Any;
        EPlannedKind inKind = EPlannedKind::Any;
        CPlannedStream out[PlannedChannels];
        CPlannedStream in[PlannedChannels];
        // The samples and length a block last found no input sharing with an output (length
        // -1: none): the same ones need no look again.
        const float* apartTo[PlannedChannels] = {};
        const float* apartFrom[PlannedChannels] = {};
        int apartLength = -1;
    };
    // Looks the streams up again; false when no plan can be kept for these vectors.
    bool PlanCopies(const CFilterProcessContext& context, int outputs, int active);
    // CopyDirectly through the plan: false (nothing done) when the layouts ask for another way.
    // Out and In: the kinds the plan found the outputs and the inputs to be.
    template <EPlannedKind Out, EPlannedKind In>
    bool RunPlan(int n);
    // RunPlan for the kinds found.
    bool RunKeptPlan(int n);

    std::vector<int> sources;
    TDynamicCollection<CDynamicAudioStream, IAudioStream> workingStreams;
    CProcessInfo processInfo;
    bool hasChannelsParameter;
    int activeChannels;
    // Moves with every change of the selection or the set-up.
    uint32_t setup = 1;
    SPlan plan;
};

} // namespace Velmo::Audio::DSP::Filters
