#pragma once

// The summing filter of the mixer's parallelizers: it receives the branch outputs one after
// the other within a block and adds each branch's bus into every output bus the branch is
// routed to, optionally into one of several sub-busses ("groups") of that output. Output bus j
// occupies channels (G + 1) * C * j onward; group g of it the C channels from C * g.
//
// At the first branch of a block it silences its outputs (see
// CFilterParallelizer::SetSummingClearsOutputs).
//
// Threads: called by its parallelizer on one thread, in branch order; no lock, no allocation
// after construction.

#include <cstdint>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace PluginsFilters
{

class CMultiBusSummer : public Velmo::Audio::DSP::CBaseCoreDSPFilter, public Velmo::Audio::DSP::IBlockSummingFilter
{
public:
    // channelsPerBus C, inputs I, outputs O, groups G (0: none); with routingDefaultOn false
    // only the switches to output 0 start on.
    CMultiBusSummer(int channelsPerBus, int inputs, int outputs, int groups, bool routingDefaultOn);
    CMultiBusSummer(const CMultiBusSummer& source) = default;
    CMultiBusSummer& operator=(const CMultiBusSummer&) = delete;

    IFilter* Clone() const override { return new CMultiBusSummer(*this); }
    const Velmo::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override;
    const Velmo::Audio::DSP::IProcessInfo& GetProcessInfo() const override { return processInfo; }
    void UpdateInputs(const Velmo::Audio::DSP::IConstFilterProperties& properties) override;
    // A silent branch still counts as one input of the block.
    bool ProcessSilence(const Velmo::Audio::DSP::CFilterProcessContext& context) override;
    void SumBlock(Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>* const* branches, int count,
                  int samplesCount, Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>& sums,
                  int sumsCount) override;

    // routing[i][j] = value[i * O + j] > 0.5; group[i] = value[I * O + i] rounded.
    void ApplyParams(const Velmo::Containers::IConstValueVector<double>& values);

protected:
    void ProcessBlock(const Velmo::Audio::DSP::CFilterProcessContext& context) override;
    // The channel counts may change: the whole-block plan is dropped.
    void OnInit(const Velmo::Audio::DSP::CFilterInitConfig& config, bool changed) override
    {
        plan.valid = false;
        CBaseCoreDSPFilter::OnInit(config, changed);
    }

private:
    // Adds (or, for a silent branch, only counts) one branch; resets on an empty context.
    void SumInput(const Velmo::Audio::DSP::CFilterProcessContext& context, bool silentInput);
    // One sounding channel of the branch being summed, read once for all the busses it feeds.
    struct SHeld
    {
        const Velmo::Audio::DSP::IAudioStream* stream;
        Velmo::Audio::DSP::IAudioStream::SLayout layout;
    };
    // The block's first branch: clears the outputs it does not reach and sets the ones it
    // does; false when it only cleared them all (the branch is then added as any other).
    bool SetFirstSums(Velmo::Audio::DSP::AudioStreamVector& sums, const SHeld* held, int fed, int outputChannels,
                      int n);
    // Per input, the first output channel of every bus it is routed to, and per output channel
    // the channel of input 0 that it takes (-1: none), from the routing, the groups and the
    // channel counts of the current configuration.
    void BuildTargets();

    // A whole block (SumBlock) as fixed lists: the streams of every branch, the sums vector's
    // entries, for each output channel the channel of the first branch that sets it (-1: it is
    // cleared) and the other such outputs whose samples it shares, and the (branch, channel,
    // output) triples each branch adds. Built after a block summed branch by branch; used while
    // the sums vector shows the same entries, every branch is the same pointer view unchanged
    // (its generation), the targets, the counts and the block length stay, and the samples the
    // first branch sets from or into lie where they lay when the plan was built (no branch
    // sharing any with an output). It decides per block, as SetFirstSums does, whether the
    // first branch sets its outputs straight. Any other block runs branch by branch.
    static constexpr int MaxSet = 32;
    static constexpr int MaxPlanBranches = 8;
    static constexpr int MaxPlanChannels = 8;
    struct SPlanAdd
    {
        unsigned char branch;
        unsigned char channel;
        unsigned char output;
    };
    struct SPlan
    {
        SPlan() = default;
        // A copy starts without a plan (it sums other streams).
        SPlan(const SPlan&) : SPlan() {}
        SPlan& operator=(const SPlan&) = delete;

        bool valid = false;
        const Velmo::Audio::DSP::AudioStreamVector* sums = nullptr;
        // The sums vector's generation when it counts its entries (its entries are compared
        // otherwise).
        const Velmo::Audio::DSP::CEntriesGeneration* sumsCounted = nullptr;
        uint64_t sumsGeneration = 0;
        int sumsCount = 0;
        int outputChannels = 0;
        int count = 0;
        int samples = 0;
        const Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>* branches[MaxPlanBranches] = {};
        const Velmo::Audio::DSP::CStreamPointerView* views[MaxPlanBranches] = {};
        uint64_t viewGenerations[MaxPlanBranches] = {};
        Velmo::Audio::DSP::CDynamicAudioStream* sources[MaxPlanBranches][MaxPlanChannels] = {};
        const float* sourceSamples[MaxPlanChannels] = {};
        Velmo::Audio::DSP::IAudioStream* outputs[MaxSet] = {};
        const float* outputSamples[MaxSet] = {};
        // The outputs that are buffers of a known final type (else null): read and marked
        // without a call.
        Velmo::Audio::DSP::CDynamicAudioStream* dynamicOutputs[MaxSet] = {};
        Velmo::Audio::DSP::CAudioStream* plainOutputs[MaxSet] = {};
        signed char firstChannel[MaxSet] = {};
        // The outputs the vector has (not null).
        uint32_t presentOutputs = 0;
        // Per channel of the first branch, the outputs it sets; the channels setting any.
        uint32_t channelOutputs[MaxPlanChannels] = {};
        uint32_t sourcedChannels = 0;
        // The present outputs by kind: buffers, plain views, any other stream.
        uint32_t dynamicMask = 0;
        uint32_t plainMask = 0;
        uint32_t otherMask = 0;
        uint32_t sharesWith[MaxSet] = {};
        // The set outputs that share samples with another one.
        uint32_t sharing = 0;
        SPlanAdd adds[MaxPlanBranches * MaxSet] = {};
        int addCount = 0;
        // The first adds are the first branch's (made when it does not set straight).
        int firstAdds = 0;
    };
    // True when the plan ran the block; false (nothing touched) when it does not fit it.
    bool RunPlan(Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>* const* branches, int count, int n,
                 Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>& sums, int sumsCount);
    void BuildPlan(Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>* const* branches, int count, int n,
                   Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>& sums);
    // A block the plan does not fit: branch by branch, then the plan is built again.
    void SumByBranch(Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>* const* branches, int count,
                     int samplesCount, Velmo::Containers::IVector<Velmo::Audio::DSP::IAudioStream>& sums);

    Velmo::Audio::DSP::CProcessInfo processInfo;
    int channelsPerBus;
    int inputs;
    int outputs;
    int groups;
    std::vector<char> routing;
    std::vector<int> group;
    // targets[i * outputs + m], m < targetCount[i]; firstSource[o]; rebuilt when the routing, a
    // group or the channel counts they were made for change.
    std::vector<int> targets;
    std::vector<int> targetCount;
    int firstSource[MaxSet] = {};
    // The pairs of the last first branch that was set straight (count -1: none).
    struct SDisjoint
    {
        const float* from[MaxSet];
        float* to[MaxSet];
        int count = -1;
        int samples = 0;
    };
    SDisjoint disjoint;
    bool targetsDirty = true;
    int targetsInputs = -1;
    int targetsOutputs = -1;
    int counter = 0;
    SPlan plan;
};

} // namespace PluginsFilters
