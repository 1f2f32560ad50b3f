#pragma once

// Runs a fixed number of hosted plug-ins one after the other, in place on the block. Each
// position is a slot: an input custom property whose value carries the plug-in, plus an
// optional "Bypass" parameter that drives the plug-in's own bypass. Each slot's channel counts
// are limited through the chain's automatic I/O mapper; input channels beyond the block's
// outputs travel between slots in streams of the chain's own. The chain reports the sum of
// the slot latencies and delays every output channel so that all leave with that latency.
//
// The slot properties' metadata offers the named file loaders that turn a file into a slot
// value: the module loaders registered process-wide (RegisterModuleLoader) and whatever the
// creator adds.
//
// Threads: construction, Clone and SetMIDIRouter on the model side; UpdateInputs, Init and
// the block on the processing thread, never overlapping. A slot value re-initialized on
// another thread while a block runs is guarded by the value's own processing lock: the block
// only try-locks it and lets the block pass through that slot when it is taken.

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Audio/DSP/AutoAudioIOMapper.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/Plugin/HostedPluginSlot.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/MIDIRouter.h"

namespace Velmo::Audio::DSP::Filters
{

class CPluginsChainFilter : public CBaseCoreDSPFilter
{
public:
    // What the creator decides about the chain.
    struct Setup
    {
        int slotsCount = 1;
        // Slot properties and bypass params carry "locked" (default Off).
        bool locked = false;
        // Slot properties carry "read_only".
        bool readOnly = false;
        // Slot properties carry "is_reference".
        bool referenceType = false;
        // Copied into every slot property (name replaced); may be null.
        const DataModel::Objects::IConstCustomPropertyInfo* propertyTemplate = nullptr;
        // Copied into the chain's mapper and the slots' "AudioInitConfig"; null: no limits.
        const CAutoAudioIOMapper* mapper = nullptr;
        // Added to every slot property's metadata; may be null.
        const Runtime::IClonableNamedObjectsFactory* extraFactories = nullptr;
        bool bypassParams = true;
    };

    CPluginsChainFilter(const IProcessInfo& processInfo, const Setup& setup);
    CPluginsChainFilter(const CPluginsChainFilter& source);
    CPluginsChainFilter& operator=(const CPluginsChainFilter&) = delete;
    ~CPluginsChainFilter() override;

    // Adds a named loader factory (a clone) that every chain built afterwards offers in its
    // slots: the hosting back ends register their module loaders here at start-up. A factory
    // under a name already registered replaces it.
    static void RegisterModuleLoader(const char* name, const Runtime::IClonableNamedObjectsFactory& factory);
    static void UnregisterModuleLoader(const char* name);

    // Slot i takes its MIDI from router destination baseIndex + i. Not owned; null detaches.
    // Allocates the slots' router nodes, and a merged input in the router (which must outlive
    // the chain's processing): model side only.
    void SetMIDIRouter(MIDI::CMIDIRouter* router, int baseIndex);
    int GetMIDIBaseIndex() const { return midiBaseIndex; }
    // The router node of slot i, null without a router.
    MIDI::CMIDIRouterNode* GetMIDINode(int slot) const;

    int GetSlotsCount() const { return int(slots.size()); }
    const CHostedPluginSlot& GetSlot(int index) const { return slots[size_t(index)]; }
    CHostedPluginSlot& GetSlot(int index) { return slots[size_t(index)]; }

    // IFilter
    IFilter* Clone() const override { return new CPluginsChainFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    void Uninit() override;
    void UpdateInputs(const IConstFilterProperties& properties) override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    int GetTailSize() const override;
    // The sum of the loaded slots' latencies as the last block left them. Asked again (each
    // slot under its value's processing lock) only after a slot changed, a slot was busy
    // being swapped, or a latency change was announced; a change the block finds is announced.
    int GetLatency() const override;
    // No slot holds a plug-in (looked up again as a block does) and no delay is applied.
    bool IsIdleFor(const CFilterProcessContext& context) const override;
    bool IdleFollowsInputs() const override { return true; }
    // A plug-in swapped into a slot's value on another thread is looked up again only after a
    // latency change was announced, or while a slot was busy (see GetLatency): the value moves
    // with the announcements and at every call while a slot was busy. The announcements'
    // count is its counter: a slot is newly found busy only by a block, or by GetLatency once
    // the count moved since it was last asked.
    uint64_t GetOutsideIdleGeneration() const override;

protected:
    void InitCore() override;
    void ProcessBlock(const CFilterProcessContext& context) override;
    bool ProducesOutputWithoutInput() const override;
    bool PassesMIDIThrough() const override;

private:
    void BuildSlotProperties(const Setup& setup);
    // Resolves the slot's channel limits for the current configuration.
    void ConfigureSlot(int index);

    CProcessInfo processInfo;
    CAutoAudioIOMapper mapper;
    std::vector<CHostedPluginSlot> slots;
    bool hasBypassParams = true;
    int bypassParamsCount = 0;
    AudioStreamCollection scratchStreams;
    AudioStreamCollection extraStreams;
    CStreamPointerView chainOutputs;
    CAudioDelayLines channelDelays;
    // Per output channel: latency the slots run in this block put on it.
    std::vector<int> carried;
    int alignedLatency = -1;
    mutable int latencySum = 0;
    mutable bool latencyStale = true;
    // LatencyChanges::Count() when latencySum was taken.
    mutable uint64_t latencyChanges = 0;
    // Calls of GetOutsideIdleGeneration that found a slot busy.
    mutable uint64_t busyAnswers = 0;
    MIDI::CMIDIRouter* midiRouter = nullptr;
    int midiBaseIndex = 0;
    // The slots run one after another, so their nodes share one merged-input buffer (the router's).
    std::vector<std::unique_ptr<MIDI::CMIDIRouterNode>> midiNodes;
};

} // namespace Velmo::Audio::DSP::Filters
