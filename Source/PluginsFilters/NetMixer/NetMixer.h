#pragma once

// The product's DSP core: eight input strips, a routing matrix into "Me" and "Others" (live
// and synced), the self strip and seven network busses with latency compensation, and the
// master and aux strips with limiters. The graph is built once in the constructor and never
// changes shape; every user control is a parameter, string or custom property of the mixer,
// addressed by fixed position. Per block the mixer turns those values into the state of the
// graph (strip and bus counts, solo, send and receive switches, latency compensation, master
// clock, macros), then runs the chain.
//
// Threads: construction and destruction on the thread that owns the instance; UpdateInputs,
// Process and ProcessSilence on the processing thread (branches may run on the shared worker
// pool while "Multicore" is on). Nothing allocates per block. The take name of a recording
// (the local time) is prepared by a background task once a second, so that a record start
// on the audio thread only copies it.

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Audio/DSP/MultiCoreFilterParallelizer.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/DSP/MIDIRouter.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/System/WorkerTask.h"

namespace Velmo::Audio::DSP::Filters
{
class CFileRecorder;
class CNetworkClientFilter;
class CNetworkServerFilter;
class CPluginsChainFilter;
} // namespace Velmo::Audio::DSP::Filters

namespace Velmo::Audio::PluginHost
{
class CParamsMappingTable;
} // namespace Velmo::Audio::PluginHost

namespace PluginsFilters
{

class CGainhallLatencyFilter;

class CNetMixer : public Velmo::Audio::DSP::CFilterChain
{
public:
    // Fixed positions of the mixer's input parameters.
    enum EPosition
    {
        PosSpillover = 0,
        PosMulticore = 1,
        PosInputs = 2,
        PosStripFirst = 3,
        StripWidth = 14,
        StripMute = 11,
        StripSolo = 12,
        PosSelfFirst = 115,
        SelfMute = 8,
        SelfSolo = 9,
        PosResampling = 126,
        PosBusses = 127,
        PosBusFirst = 128,
        BusWidth = 23,
        BusSend = 1,
        BusReceive = 5,
        BusSendClock = 11,
        BusMute = 20,
        BusSolo = 21,
        PosMasterFirst = 289,
        PosMacroFirst = 297,
        MacrosCount = 40,
        PosAux = 337,
        PosAuxFirst = 338,
        PosStripRoutingFirst = 347,
        PosBusRoutingFirst = 363,
        PosMasterClock = 379,
        PosLatencyComp = 380,
        PosTimingFirst = 381,
        InputParamsCount = 389
    };
    // Positions inside a network bus chain.
    enum EBusChainPosition
    {
        BusChainSend = 1,
        BusChainSendLatencyComp = 5,
        BusChainReceive = 6,
        BusChainResampling = 9,
        BusChainReceiveLatencyComp = 13,
        BusChainMute = 23,
        SelfChainMute = 8,
    };
    static constexpr int StripsCount = 8;
    static constexpr int NetworkBussesCount = 7;
    static constexpr int ChainsCount = 18;
    static constexpr int SlotsPerChain = 4;
    // Index of the mixer's own entry in the MIDI slot list.
    static constexpr int SelfMIDISlot = 68;
    // Peer-reported latencies and clock offsets beyond this are taken as this (samples).
    static constexpr double MaxPeerSamples = 1 << 21;
    // Room for a take name, "YYYY-MM-DD HH-MM-SS" and its terminator.
    static constexpr int TakeNameSize = 32;

    // `pool`: where branches run while "Multicore" is on; null: the process-wide shared pool.
    CNetMixer(bool masterRecorder, int inputChannelCount, int busChannelCount,
              Velmo::System::CWorkerThreadsPool* pool = nullptr);
    CNetMixer(const CNetMixer&) = delete;
    CNetMixer& operator=(const CNetMixer&) = delete;
    ~CNetMixer() override;

    // IFilter
    void Init(double sampleRate, const Velmo::Audio::DSP::CFilterInitConfig& config) override;
    void UpdateInputs(const Velmo::Audio::DSP::IConstFilterProperties& inputs) override;
    void Process(const Velmo::Audio::DSP::CFilterProcessContext& context) override;
    bool ProcessSilence(const Velmo::Audio::DSP::CFilterProcessContext& context) override;
    void UpdateOutputParams() override;


    const std::string& GetRecordingsFolder() const { return recordingsFolder; }
    const std::string& GetTimeStamp() const { return timeStamp; }
    int GetActiveBussesCount() const { return activeBusses; }
    double GetMasterClockOffset() const { return masterClockOffset; }
    int GetMIDISlotsCount() const { return int(midiSlots.size()); }
    Velmo::Audio::DSP::Filters::CNetworkClientFilter* GetSend(int bus) const { return sends[size_t(bus)]; }
    Velmo::Audio::DSP::Filters::CNetworkServerFilter* GetReceive(int bus) const { return receives[size_t(bus)]; }
    CGainhallLatencyFilter* GetLatencyFilter(int index) const { return latencyFilters[size_t(index)]; }
    Velmo::Audio::DSP::Filters::CFileRecorder* GetRecorder(int chain) const { return recorders[size_t(chain)]; }
    Velmo::Audio::DSP::CMultiCoreFilterParallelizer* GetStripsParallelizer() const { return strips; }
    Velmo::Audio::DSP::CMultiCoreFilterParallelizer* GetBussesParallelizer() const { return busses; }
    bool IsSendCompensated(int bus) const { return sendCompensation[size_t(bus)]; }
    bool IsReceiveCompensated(int bus) const { return receiveCompensation[size_t(bus)]; }

    // Steps of a block, in order (public for the tests that drive them one by one).
    void ApplyParamChanges(const Velmo::Audio::DSP::IConstFilterProperties& values);
    void ApplyControlMacros(const Velmo::Audio::DSP::IConstFilterProperties& values);
    // Once the chain has taken the same changes: the macros that changed together with a slot
    // value are applied again, so that a plug-in that just arrived in its slot follows them.
    void ApplyPendingMacros();
    void UpdateTransport(const Velmo::Audio::DSP::ITransportInfo* transport)
    {
        masterClockOffset = 0.0;
        // The take name follows the clock: a new second is formatted in the background.
        if (takeNameTask && int64_t(std::time(nullptr)) != takeNameSecond.load(std::memory_order_relaxed))
            RequestTakeName();
        const int recordState = transport ? (transport->IsRecording() ? 1 : 0) : -1;
        if (recordState != announcedRecordState)
            AnnounceRecordState(recordState);
        if (!transport)
            return;
        const bool flag = recordState == 1;
        const bool started = flag && !lastTransportFlag;
        lastTransportFlag = flag;
        if (started)
            StartTakes(*transport);
    }
    // The usual block finds nothing the update reads moved: announced latency changes, the
    // sends' and receives' latency values (their watch) and the master clock offset. The
    // counts are read before the values, so a change meanwhile moves them after.
    void UpdateLatencies()
    {
        const uint64_t changes = Velmo::Audio::DSP::LatencyChanges::Count();
        const uint64_t watched = latencyWatch.load(std::memory_order_acquire);
        if (!latencyInputsValid || changes != latencyInputs.changes || watched != latencyInputs.watched ||
            masterClockOffset != latencyInputs.clockOffset)
            RecomputeLatencies(changes, watched);
    }
    void UpdateMultiCore();

private:
    void RecomputeLatencies(uint64_t changes, uint64_t watched);
    using Metadata = Velmo::DataModel::Objects::CMTSharedMetadata;
    using CustomItem = Velmo::Core::IRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&>;

    void BuildGraph(int inputChannelCount, int busChannelCount);
    void BuildStrips(int n, int c);
    void BuildBusses(int c);
    void BuildOutputs(int c);
    void AddMixerControls();
    // The chain's steps shared by every strip.
    void AddRecorder(Velmo::Audio::DSP::CFilterChain& chain, const std::string& prefix, int chainIndex, bool arm,
                     int channels);
    void AddPluginsChain(Velmo::Audio::DSP::CFilterChain& chain, const std::string& prefix, int chainIndex);
    void AddPeakMeter(Velmo::Audio::DSP::CFilterChain& chain, int channels);
    // The trim at a strip's head; the pan, fader, mute (with its solo and a reserved param)
    // and peak meter at its end, named as each kind of strip names them.
    void AddTrim(Velmo::Audio::DSP::CFilterChain& chain, const std::string& prefix, int channels);
    struct SStripEndNames
    {
        std::string mute, solo, reserved;
    };
    void AddStripEnd(Velmo::Audio::DSP::CFilterChain& chain, const std::string& prefix, int channels,
                     const SStripEndNames& names);
    void Hold(CustomItem*& held, CustomItem* item);
    // The held "Params Map" table, or null.
    const Velmo::Audio::PluginHost::CParamsMappingTable* MappingTable() const;
    // Sets every hosted parameter of `row` from the macro's value (0 to 100 %). False when a
    // mapped slot was swapping its plug-in and was left out.
    bool ApplyMacro(const Velmo::Audio::PluginHost::CParamsMappingTable& table, int row, double macro);
    // Fills slotOfProperty once the mixer's custom properties are all in place.
    void NumberSlotsByProperty();
    // Background task: formats the local time now as the next take name.
    void PrepareTakeName();
    // Audio thread: copies the prepared take name (false while it is being rewritten).
    bool ReadTakeName(char (&text)[TakeNameSize]) const;
    // Defined (inline) and used in the processing source file only.
    inline void RunBlock(const Velmo::Audio::DSP::CFilterProcessContext& context, bool silent, bool& produced);
    // The parts of UpdateTransport for blocks that have work.
    void RequestTakeName();
    void AnnounceRecordState(int recordState);
    void StartTakes(const Velmo::Audio::DSP::ITransportInfo& transport);

    bool masterRecorder;
    Velmo::System::CWorkerThreadsPool* pool;
    std::unique_ptr<Velmo::Audio::MIDI::CMIDIRouter> router;
    std::unique_ptr<Velmo::Audio::MIDI::CMIDIRouterNode> selfNode;
    std::vector<Velmo::Audio::MIDI::CMIDIRouterNode*> midiSlots;
    // The editors name a slot in the "Params Map" by the index of its custom property; the
    // maps and "Self" sit between the master and the aux slots there. Per custom property:
    // its slot across the chains (chain * SlotsPerChain + slot), or -1.
    std::vector<int> slotOfProperty;
    std::array<Velmo::Audio::DSP::Filters::CFileRecorder*, ChainsCount> recorders{};
    std::array<Velmo::Audio::DSP::Filters::CPluginsChainFilter*, ChainsCount> pluginsChains{};
    std::array<Velmo::Audio::DSP::Filters::CNetworkClientFilter*, NetworkBussesCount> sends{};
    std::array<Velmo::Audio::DSP::Filters::CNetworkServerFilter*, NetworkBussesCount> receives{};
    std::array<CGainhallLatencyFilter*, 8> latencyFilters{};
    Velmo::Audio::DSP::CMultiCoreFilterParallelizer* strips = nullptr;
    Velmo::Audio::DSP::CMultiCoreFilterParallelizer* busses = nullptr;
    Velmo::Audio::DSP::CMultiCoreFilterParallelizer* outputs = nullptr;
    std::unique_ptr<Metadata> locked;
    std::unique_ptr<Metadata> lockable;
    std::string recordingsFolder;
    std::string timeStamp = "2025-03-10 11-13-30";
    CustomItem* paramsMap = nullptr;
    CustomItem* midiMap = nullptr;
    // The map whose table the router uses: the last one set, or until the router has room for
    // that one, the one before.
    CustomItem* routedMap = nullptr;
    // From Init to the first block: a MIDI map that arrives then gets its router storage at
    // once, on the caller's thread.
    bool settingUp = false;
    CustomItem* selfValue = nullptr;
    int paramsMapIndex = -1;
    int midiMapIndex = -1;
    int selfIndex = -1;
    int firstLatencyOutput = -1;
    int firstSendOverrunsOutput = -1;
    int bussesLatencyCompParam = -1;
    int outputMasterParams = 0;
    int outputMasterProperties = 0;

    int activeStrips = 1;
    int activeBusses = 1;
    std::array<bool, StripsCount> synced{};
    bool anySynced = false;
    bool syncedAndSent = false;
    bool latencyComp = false;
    std::array<bool, NetworkBussesCount> sendCompensation{};
    std::array<bool, NetworkBussesCount> receiveCompensation{};
    int masterClock = -2;
    double masterClockOffset = 0.0;
    // What the last latency update was made from (the count of announced latency changes
    // stands for every stage latency); while it holds, the update has nothing to do.
    struct SLatencyInputs
    {
        uint64_t changes = 0;
        uint64_t watched = 0;
        double clockOffset = 0.0;
        std::array<double, NetworkBussesCount> sends{};
        std::array<double, NetworkBussesCount> receives{};
        uint32_t remoteSynced = 0;
    };
    SLatencyInputs latencyInputs;
    // Moved by the sends and receives whenever a latency value they report changes.
    std::atomic<uint64_t> latencyWatch{0};
    // False after Init and after any parameter change.
    bool latencyInputsValid = false;
    bool multiCore = false;
    // The branch ordering follows the routing table and "Multicore": rebuilt only when either
    // changed.
    bool graphDirty = true;
    bool lastTransportFlag = false;
    // The record state the recorders were last told of: 1 recording, 0 not, -1 no transport
    // (-2 none yet).
    int announcedRecordState = -2;

    // The prepared take name, published with a sequence number (odd while it is written), and
    // the second it was made for.
    std::array<std::atomic<char>, TakeNameSize> takeName{};
    std::atomic<uint32_t> takeNameSequence{0};
    std::atomic<int64_t> takeNameSecond{-1};
    std::atomic<bool> takeNameRequested{false};
    Velmo::Core::TCommand<CNetMixer> takeNameCommand{this, &CNetMixer::PrepareTakeName};
    std::unique_ptr<Velmo::System::IPoolWorkerTask> takeNameTask;
    bool firstParams = true;
    // Macros (bit c for "Control c+1") that changed in a set of changes that also carried slot
    // values, with their values then: ApplyPendingMacros applies them again.
    uint64_t pendingMacros = 0;
    std::array<double, MacrosCount> pendingMacroValues{};
};

} // namespace PluginsFilters
