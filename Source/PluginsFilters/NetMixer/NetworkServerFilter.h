#pragma once

// The built-in effect "Network Receive": replaces its audio output with the audio a Network
// Send filter delivers to its port (in this process, or as a TCP server on this machine or on
// all interfaces), hands the delivered MIDI on, corrects the clock drift through the server's
// resampler as the buffer's playout policy decides, and reports level, dropouts, drift, MIDI
// activity and latencies. Receivers are unauthenticated, as the protocol is.
//
// Threads: the audio thread processes and applies parameters; a task on the filter's own
// one-thread pool (so that a process limited to one CPU still listens) creates, starts and
// deletes the server and the port mapping. The filter's lock guards
// the server pointer; the audio thread only tries it (a block that finds it taken plays
// silence), and a server is always deleted outside it, since deleting joins its thread.

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "PluginsFilters/NetMixer/AudioServerInterface.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/NetworkServerLatency.h"
#include "PluginsFilters/NetMixer/PowerOfTen.h"
#include "PluginsFilters/NetMixer/SeqLockRecord.h"
#include "PluginsFilters/NetMixer/UPnPPortMapping.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ChainStageRoles.h"
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::DSP::Filters
{

class CNetworkServerFilter final : public CBaseCoreDSPFilter,
                                   public virtual INetworkServerLatency,
                                   public IOverwritingStage
{
public:
    enum EParam
    {
        ParamReceive,
        ParamScope,
        ParamPort,
        ParamBuffer,
        ParamResampling,
        ParamDriftComp,
        ParamDropoutsReset,
        ParamUPnP,
        ParamLatencyComp,
        ParamMIDIThru,
        ParamCount
    };
    enum EOutput
    {
        OutputBufferLevel,
        OutputDropouts,
        OutputDrift,
        OutputMIDIActivity,
        OutputUPnPStatus,
        OutputNetworkLatency,
        // The stream's gaps by cause since its buffer was last reset, its latencies in
        // samples (as measured, and as reported to the host), and whether "Latency Comp" is on.
        OutputUnderruns,
        OutputOverruns,
        OutputSettlingDrops,
        OutputLateFrames,
        OutputReceiveLatency,
        OutputReportedLatency,
        OutputLatencyComp,
        OutputCount
    };
    enum EScope
    {
        ScopeApplication,
        ScopeLocalMachine,
        ScopeNetwork
    };

    CNetworkServerFilter(int channels, const char* description);
    CNetworkServerFilter(const CNetworkServerFilter& source);
    ~CNetworkServerFilter() override;

    IFilter* Clone() const override { return new CNetworkServerFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    void UpdateInputs(const IConstFilterProperties& properties) override;
    int GetLatency() const override;
    // Measured and peer-dependent: its chain asks after each block.
    bool AnnouncesLatencyChanges() const override { return false; }
    // Every block plays what arrived, or silence, over all of its outputs.
    bool OverwritesOutputs() const override { return true; }
    // Off, without a server or a port mapping, with its outputs silent and its values as such
    // a block leaves them: the block would only silence them again (the mapping's lease is
    // looked at only after blocks that run).
    bool IsIdleFor(const CFilterProcessContext& context) const override;
    const OutputParamValues& GetOutputParamValues() const override { return outputValues; }
    const OutputStringValues& GetOutputStringValues() const override { return outputStrings; }
    DirtyFlags& GetOutputStringDirtyFlags() const override { return outputStringFlags; }
    void UpdateOutputObjects() override;

    bool IsReceiving() const override { return receiveOn; }
    double GetReceiveLatency() const override { return receiveLatency; }
    double GetRemoteExtraDelay() const override { return remoteExtraDelay * 0.001 * sampleRate; }
    bool IsRemoteSynced() const override { return remoteSynced; }
    // Moved whenever GetReceiveLatency or IsRemoteSynced changes (null: the filter's own), for
    // an owner that reads several such values per block with one comparison. Set before
    // processing.
    void SetLatencyWatch(std::atomic<uint64_t>* counter) { latencyWatch = counter ? counter : &latencyWatchSpare; }
    // The remote clock offset in samples.
    double GetClockOffset() const { return remoteClockOffset * 0.001 * sampleRate; }
    // When enabled, received MIDI goes to `target` instead of the block's MIDI output.
    void SetMIDITarget(bool enabled, MIDI::IMIDITarget* target);
    // False when the owner holds "MIDI Thru" off: the merge buffer is then not reserved at
    // Init, and the parameter has no effect.
    void SetMIDIThruUsable(bool value) { midiThruUsable = value; }
    // Asks the current server to stop.
    void RequestStop();
    // The gaps of the received stream by cause, as of the last processed block (any thread).
    IO::TCPIO::CNetworkAudioBuffer::SGapCounters GetGapCounters() const;
    // The correction ratio the drift estimate asks for (1 without drift compensation); audio thread.
    double GetDriftRatio() const { return ratio; }
    // Whether the server converts to correct the drift (it passes the samples through while
    // the clocks agree); audio thread.
    bool IsCorrecting() const { return correcting; }
    // The TCP port the server listens on, -1 without one (port 0 picks a free one).
    int GetListeningPort();

protected:
    void OnInit(const CFilterInitConfig& config, bool changed) override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;
    bool ProducesOutputWithoutInput() const override { return true; }
    void ComputeOutputParams() override;

private:
    class COutputValues : public virtual Containers::IConstValueVector<double>
    {
    public:
        int GetCount() const override { return OutputCount; }
        double GetValue(int index) const override { return index >= 0 && index < OutputCount ? values[index] : 0.0; }
        double values[OutputCount] = {0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
    };
    class COutputStrings : public virtual Containers::IConstValueVector<const char*>
    {
    public:
        int GetCount() const override { return 2; }
        const char* GetValue(int index) const override { return index == 0 || index == 1 ? texts[index].c_str() : ""; }
        std::string texts[2];
    };

    void BuildDescriptors(const char* description);
    void ApplyReceiveParams(const Containers::IConstValueVector<double>& values);
    void RunServer();
    void StopWorker();
    // Takes the server out under the lock; the caller deletes it outside.
    std::unique_ptr<IO::TCPIO::AudioServerInterface> TakeServer();

    std::string description;
    CProcessInfo processInfo;
    int channels;

    // Audio thread.
    bool resetPending = false;
    bool dropoutsResetPending = false;
    int targetLevel = 0;
    double lastDropoutsReset = 0.0;
    bool latencyCompensation = false;
    bool midiThru = false;
    bool playing = false;
    // The last block found no buffer and left the values a block without one leaves (nothing
    // else changes them from those): IsIdleFor need not look at each.
    bool leftQuiet = false;
    double smoothedLevel = 0.0;
    // What the buffer's drift control decided at the last block: the drift shown, the
    // correction the estimate asks for and whether the server converts.
    double driftDisplay = 0.0;
    double ratio = 1.0;
    bool correcting = false;
    // Moves each time "Drift Comp" is switched; what the drift control is to forget before
    // the next read (a new level forgets the estimate, a new start the gaps seen as well).
    int compensationSwitches = 0;
    enum EForget
    {
        ForgetNone,
        ForgetEstimate,
        ForgetAll
    };
    EForget forgetDrift = ForgetAll;
    IO::TCPIO::SPowerOfTen levelDecay; // 10^x of the level's decay per block
    int dropouts = 0;
    double midiActivity = 0.0;
    std::atomic<bool> receiveOn{false};
    std::atomic<double> networkLatency{-1.0};
    std::atomic<double> receiveLatency{0.0};
    std::atomic<double> remoteExtraDelay{0.0};
    std::atomic<double> remoteClockOffset{0.0};
    std::atomic<bool> remoteSynced{false};
    std::atomic<uint64_t> latencyWatchSpare{0};
    std::atomic<uint64_t>* latencyWatch = &latencyWatchSpare;
    void SetReceiveLatency(double value)
    {
        if (value != receiveLatency.load(std::memory_order_relaxed))
        {
            receiveLatency = value;
            latencyWatch->fetch_add(1, std::memory_order_relaxed);
        }
    }
    void SetRemoteSynced(bool value)
    {
        if (value != remoteSynced.load(std::memory_order_relaxed))
        {
            remoteSynced = value;
            latencyWatch->fetch_add(1, std::memory_order_relaxed);
        }
    }
    // The stream's gaps as of the last block with a buffer: the audio thread writes them whole.
    IO::TCPIO::TSeqLockRecord<IO::TCPIO::CNetworkAudioBuffer::SGapCounters> gapRecord;
    std::atomic<bool> driftCompensation{false};
    bool midiOverride = false;
    bool midiThruUsable = true;
    MIDI::IMIDITarget* midiTarget = nullptr;
    std::unique_ptr<MIDI::CBufferMIDITarget> merge = std::make_unique<MIDI::CBufferMIDITarget>(4096);
    int64_t samplesSinceRenewal = 0;

    // Worker side.
    bool workerReceive = false;
    int workerScope = -1;
    int workerPort = -1;
    int workerQuality = -1;
    bool workerUPnP = false;
    std::string workerNickname;
    int maxBlock = 4096;
    std::unique_ptr<CUPnPPortMapping> mapping;
    std::atomic<int> upnpStatus{0};
    std::string gatewayUrl;

    // Shared.
    System::CCriticalSection lock;                       // guards `server` and resetPending
    std::unique_ptr<IO::TCPIO::AudioServerInterface> server;
    // Whether `server` is set, stored under the lock with it: a block that finds none left
    // does not take the lock (it would find no buffer there).
    std::atomic<bool> serverPresent{false};
    std::mutex outputLock;                               // guards externalAddress
    std::string externalAddress;
    std::unique_ptr<System::CWorkerThreadsPool> pool; // outlives the worker's task
    CFilterBackgroundWorker worker;
    Core::TCommand<CNetworkServerFilter> command{this, &CNetworkServerFilter::RunServer};

    COutputValues outputValues;
    COutputStrings outputStrings;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputStringFlags{2};
};

} // namespace Velmo::Audio::DSP::Filters
