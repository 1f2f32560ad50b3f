/*
 * Plays audio and MIDI received over the network as the output of a filter. Two threads share the
 * work: ProcessBlock takes parameter changes, reads the server's active buffer and feeds the drift
 * correction back to the server, while RunServer, on the worker, creates, starts and replaces the
 * server and the port mapping. UpdateInputs hands the properties from the first to the second, and
 * ProcessBlock wakes the worker when it finds work for it. `lock` guards the `server` pointer and
 * what is done through it on the audio side, `serverPresent` lets a block without a server skip
 * that lock, and `outputLock` guards the external address alone. OnInit has to come first, since
 * it prepares the worker's task and the MIDI merge buffer.
 */
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"

#include <algorithm>
#include <cmath>

#include "PluginsFilters/NetMixer/LocalAppServer.h"
#include "Velmo/Core/Lock.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/ThreadedTCPAudioMIDIServer.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffCeiling.h"
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffThreshold.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CParamValueToText;
using DataModel::Objects::CParamValueToTextWithOffCeiling;
using DataModel::Objects::CParamValueToTextWithOffThreshold;
using DataModel::Objects::CStringInfo;
using IO::TCPIO::AudioServerInterface;
using Core::CLockScope;
using IO::TCPIO::CNetworkAudioBuffer;

namespace
{

constexpr int TwoState = 0;
constexpr int Integer = 1;
constexpr int Continuous = 2;
constexpr int Trigger = 3;
// The least capacity in samples that RunServer sets a buffer up with; a larger maximum block
// raises it. It is twice the 20480 samples that "Rcv Buffer" can ask for.
constexpr int BufferCapacity = 40960;
// Ranges of the gap counters and of the latencies in samples shown as outputs.
constexpr double MaxCount = 1e6;
constexpr double MaxLatency = 1e6;
// Seconds between two looks at the port mapping's lease while the filter runs.
constexpr double MappingCheckSeconds = 10.0;
// `items` holds the texts separated by semicolons and `max` is the index of the last one: "Off;On"
// goes with 1, the four texts of the uPnP status with 3. An entry added to one needs the other
// changed too.
CParamInfo Enum(int type, double max, double def, const char* name, const char* items, const char* comment = "")
{
    return CParamInfo(type, 0.0, max, def, name, "", comment, new CEnumToText(items, 0, false));
}

CParamInfo Number(int type, double min, double max, double def, const char* name, const char* unit, const char* format)
{
    return CParamInfo(type, min, max, def, name, unit, "", new CParamValueToText(format, false, "{value}"));
}

// A number shown as `text` at and below `limit`.
CParamInfo NumberOrTextBelow(int type, double min, double max, double def, const char* name, const char* unit,
                             const char* format, double limit, const char* text)
{
    return CParamInfo(type, min, max, def, name, unit, "",
                      new CParamValueToTextWithOffThreshold(limit, format, text, false, "{value}"));
}

} // namespace

// A channel count of zero or less is taken as 1, both in the process info and in the buffer
// RunServer sets up later; a null description becomes an empty string.
CNetworkServerFilter::CNetworkServerFilter(int channels, const char* description)
    : description(description ? description : ""), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1))),
      channels(std::max(channels, 1))
{
    BuildDescriptors(description);
}

// Takes over the configuration only. The server, the port mapping, the worker's state and the
// counters are not copied, so the copy needs its own OnInit and opens its own server.
CNetworkServerFilter::CNetworkServerFilter(const CNetworkServerFilter& source)
    : IFilter(source), CBaseCoreDSPFilter(source), description(source.description),
      processInfo(source.processInfo), channels(source.channels), midiThruUsable(source.midiThruUsable)
{
}

CNetworkServerFilter::~CNetworkServerFilter()
{
    // The worker is stopped before the rest goes: RunServer reads `server` without the lock and
    // uses `mapping`, so neither may be destroyed under a pass that still runs.
    StopWorker();
    TakeServer().reset();
    mapping.reset();
}

void CNetworkServerFilter::BuildDescriptors(const char*)
{
    tailSize = -1;
    inputParamInfos.Resize(ParamCount);
    inputParamInfos[ParamReceive] = Enum(TwoState, 1, 0, "Receive", "Off;On");
    inputParamInfos[ParamScope] = Enum(Integer, 2, 0, "Rcv Scope", "Application;Local Machine;Network");
    inputParamInfos[ParamPort] = Number(Integer, 0, 65535, 8080, "Rcv Port", "", "%.0f");
    // 0 means no configured level: the playout policy then picks one from the block, the last
    // write and its own cushions.
    inputParamInfos[ParamBuffer] = NumberOrTextBelow(Continuous, 0, 20480, 0, "Rcv Buffer", "", "%.0f", 0.0, "none");
    inputParamInfos[ParamResampling] = Enum(Integer, 2, 0, "Resampling", "Fast;Medium;Best");
    inputParamInfos[ParamDriftComp] = Enum(TwoState, 1, 0, "Drift Comp", "Off;On");
    inputParamInfos[ParamDropoutsReset] =
        CParamInfo(Trigger, 0, 1, 0, "Dropouts Reset", "", "Resets the Dropouts count memory when value changes");
    inputParamInfos[ParamUPnP] = Enum(TwoState, 1, 0, "uPnP Redirect", "Off;On",
                                      "Redirect ports automatically using the uPnP IG protocol (to receive "
                                      "connections from the Internet)");
    inputParamInfos[ParamLatencyComp] = Enum(TwoState, 1, 0, "Latency Comp", "Off;On");
    inputParamInfos[ParamMIDIThru] = Enum(TwoState, 1, 0, "MIDI Thru", "Off;On");

    outputParamInfos.Resize(OutputCount);
    outputParamInfos[OutputBufferLevel] = Number(Continuous, 0, 200, 0, "Buffer Level", "%", "%.0f");
    // The range ends one above the highest count shown: ComputeOutputParams caps the count at 101,
    // which reads "100+", while 100 still reads as a number.
    outputParamInfos[OutputDropouts] =
        CParamInfo(Integer, 0, 101, 0, "Drop Outs", "", "",
                   new CParamValueToTextWithOffCeiling(101.0, "%.0f", "100+", false, "{value}"));
    outputParamInfos[OutputDrift] = Number(Continuous, -1000, 1000, 0, "Drift", "ppm", "%+.0f");
    outputParamInfos[OutputMIDIActivity] = Enum(TwoState, 1, 0, "MIDI Activity", "Inactive;Active");
    outputParamInfos[OutputUPnPStatus] = Enum(Integer, 3, 0, "uPnP Status", "Disabled;Connecting...;Success;Error");
    // -1 stands for a latency not known yet. The text limit of -0.1 lies between it and 0, so a
    // measured latency of 0.0 ms is shown as a number.
    outputParamInfos[OutputNetworkLatency] = NumberOrTextBelow(Continuous, -1, 1000, -1, "Network Latency", "ms", "%.1f", -0.1, "Unknown");
    outputParamInfos[OutputUnderruns] = Number(Integer, 0, MaxCount, 0, "Underruns", "", "%.0f");
    outputParamInfos[OutputOverruns] = Number(Integer, 0, MaxCount, 0, "Overruns", "", "%.0f");
    outputParamInfos[OutputSettlingDrops] = Number(Integer, 0, MaxCount, 0, "Settling Drops", "", "%.0f");
    // Frames that never played: overwritten before their turn, or refused on arrival.
    outputParamInfos[OutputLateFrames] = Number(Integer, 0, MaxCount, 0, "Late Frames", "", "%.0f");
    outputParamInfos[OutputReceiveLatency] = Number(Integer, 0, MaxLatency, 0, "Rcv Latency", "smp", "%.0f");
    outputParamInfos[OutputReportedLatency] = Number(Integer, 0, MaxLatency, 0, "Reported Latency", "smp", "%.0f");
    outputParamInfos[OutputLatencyComp] = Enum(TwoState, 1, 0, "Latency Comp", "Off;On");

    inputStringInfos.Resize(1);
    inputStringInfos[0] = CStringInfo("Nickname", "", "anonymous");
    outputStringInfos.Resize(2);
    outputStringInfos[0] = CStringInfo("Receiving From", "", "");
    outputStringInfos[1] = CStringInfo("External IP", "", "");
    // Room for the usual lengths, so that UpdateOutputObjects can assign a new text without
    // growing the string.
    outputStrings.texts[0].reserve(256);
    outputStrings.texts[1].reserve(64);
}

const IConstFilterProductInfo& CNetworkServerFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("NetReceive Filter");
    return info;
}

// With `enabled` the given target replaces the block's own MIDI output even when it is null; there
// is then no target and MIDI Thru merges nothing.
void CNetworkServerFilter::SetMIDITarget(bool enabled, MIDI::IMIDITarget* target)
{
    midiOverride = enabled;
    midiTarget = target;
}

// Tells the server to stop but leaves the object in `server`; destroying it is left to the callers
// of TakeServer.
void CNetworkServerFilter::RequestStop()
{
    CLockScope hold(lock);
    if (server)
        server->Stop();
}

// Returns -1 without a server and also in application scope, whose server is not the TCP one: the
// cast gives null in both cases.
int CNetworkServerFilter::GetListeningPort()
{
    CLockScope hold(lock);
    auto* tcp = dynamic_cast<IO::TCPIO::ThreadedTCPAudioMIDIServer*>(server.get());
    return tcp ? tcp->GetListeningPort() : -1;
}

// Moves the server out under the lock and hands it to the caller, whose reset() then destroys it
// with the lock released. Destroying it joins the server's thread, and doing that under the lock
// would make blocks miss their read for as long as the join takes.
std::unique_ptr<AudioServerInterface> CNetworkServerFilter::TakeServer()
{
    CLockScope hold(lock);
    serverPresent.store(false, std::memory_order_release);
    return std::move(server);
}

// The test covers a filter destroyed before OnInit ever prepared a task.
void CNetworkServerFilter::StopWorker()
{
    if (worker.HasTask())
        worker.StopTask();
}

// Without a change only the block size is noted, and the running server keeps its connection. A
// change drops the server, the mapping and all that was learnt about the stream, and the worker
// builds them anew at the new sample rate.
void CNetworkServerFilter::OnInit(const CFilterInitConfig& config, bool changed)
{
    maxBlock = std::max(config.maxBlockSize, 0);
    if (!changed)
        return;
    // First, because the lines below write fields that RunServer also uses without a lock, such as
    // the worker's copies of the settings.
    StopWorker();
    mapping.reset();
    TakeServer().reset(); // joins the server thread: outside the lock
    ratio = 1.0;
    correcting = false;
    driftDisplay = 0.0;
    forgetDrift = ForgetAll;
    networkLatency = -1.0;
    SetReceiveLatency(0.0);
    remoteExtraDelay = remoteClockOffset = 0.0;
    SetRemoteSynced(false);
    workerReceive = false;
    // -1 equals no valid scope, port or quality, so the first pass of RunServer takes each of them
    // as changed.
    workerScope = workerPort = workerQuality = -1;
    workerUPnP = false;
    upnpStatus = 0;
    // ProcessBlock merges only when MIDI Thru is usable, so otherwise the buffer gets no room.
    // Small blocks still get 4096.
    merge = std::make_unique<MIDI::CBufferMIDITarget>(midiThruUsable ? std::max(maxBlock, 4096) : 0);
    worker.InitBuffers(1, 1, 1);
    worker.InitProperties(*this);
    if (!pool)
        pool = std::make_unique<System::CWorkerThreadsPool>(1, 0.5f);
    // The worker's thread is made only once "Receive" is on: off, it has nothing to do.
    worker.PrepareTask(&command, pool.get());
    // `receiveOn` outlives a new OnInit, and ApplyReceiveParams runs only when parameters are
    // flagged as changed, so the start is asked for here as well.
    if (receiveOn)
        worker.RequestTaskStart();
}

// Flushes what is buffered. When the lock is taken the flush is left out rather than waited for.
void CNetworkServerFilter::Reset()
{
    if (!lock.TryLock())
        return;
    if (server)
        if (CNetworkAudioBuffer* buffer = server->GetActiveBuffer())
            buffer->Flush();
    lock.Unlock();
}

// Takes the audio side's copy of the parameters. What has to reach the buffer is only marked here
// and carried out by ProcessBlock once it holds the lock. A list shorter than ParamCount is
// ignored as a whole.
void CNetworkServerFilter::ApplyReceiveParams(const Containers::IConstValueVector<double>& values)
{
    if (values.GetCount() < ParamCount)
        return;
    // Rounded before it is compared, because a new level resets the buffer and interrupts
    // playback: a move from 256 to 256.3 stays at 256 and leaves the stream alone.
    const int level = int(std::lround(std::clamp(values.GetValue(ParamBuffer), 0.0, 20480.0)));
    if (level != targetLevel)
    {
        targetLevel = level;
        resetPending = true;
    }
    const bool drift = values.GetValue(ParamDriftComp) > 0.5;
    if (drift != driftCompensation)
    {
        driftCompensation = drift;
        // A count, not a flag: the start and end sets of one block may switch the compensation on
        // and off again before the next read, and the count given to Correct still shows that it
        // was switched.
        ++compensationSwitches;
    }
    const double reset = values.GetValue(ParamDropoutsReset);
    // A change in either direction is a request, 1 to 0 as much as 0 to 1. It stays pending until
    // a block reads a buffer, since the buffer keeps the count.
    if (reset != lastDropoutsReset)
    {
        lastDropoutsReset = reset;
        dropoutsResetPending = true;
        dropouts = 0;
    }
    latencyCompensation = values.GetValue(ParamLatencyComp) > 0.5;
    midiThru = midiThruUsable && values.GetValue(ParamMIDIThru) > 0.5;
    receiveOn = values.GetValue(ParamReceive) > 0.5;
    if (receiveOn)
        worker.RequestTaskStart();
}

void CNetworkServerFilter::UpdateInputs(const IConstFilterProperties& properties)
{
    if (HasPropertyChanges(properties, FilterObjectParams))
        ApplyReceiveParams(properties.GetParamValues());
    // Nothing is pushed before OnInit has given a sample rate, which the TCP server is created
    // with.
    if (sampleRate > 0.0 && worker.PushProperties(properties))
        worker.TriggerTask();
}

// 0 while the compensation is off or the remote side is synced. The latency itself stays visible
// in "Rcv Latency", which is filled from `receiveLatency` without this test.
int CNetworkServerFilter::GetLatency() const
{
    if (!latencyCompensation || remoteSynced)
        return 0;
    return int(std::lround(receiveLatency.load()));
}

// Tells whether ProcessBlock could be skipped without a difference: the last block surely found no
// buffer, receiving is off, no server is left to tear down, no MIDI would pass through and the
// outputs are silent already. A uPnP status other than 0 also keeps the filter running, because
// the lease check counts the samples that ProcessBlock sees.
bool CNetworkServerFilter::IsIdleFor(const CFilterProcessContext& context) const
{
    if (!leftQuiet || receiveOn.load(std::memory_order_relaxed) || serverPresent.load(std::memory_order_acquire) ||
        upnpStatus.load(std::memory_order_relaxed) != 0)
        return false;
    // MIDI to merge through.
    if (midiThru && context.midiInput && context.midiInput->GetCount() > 0 &&
        (midiOverride ? midiTarget : context.midiOutput))
        return false;
    if (!context.outputs)
        return true;
    const int n = context.samplesCount;
    // A skipped block does not reach SilenceStreams, so each output must already be silent and
    // exactly this block long; null entries are passed over.
    for (int c = 0, count = context.outputs->GetCount(); c < count; ++c)
        if (const IAudioStream* output = context.outputs->GetAt(c))
            if (!output->IsSilent() || output->GetLength() != n)
                return false;
    return true;
}

void CNetworkServerFilter::ProcessBlock(const CFilterProcessContext& context)
{
    const int n = context.samplesCount;
    MIDI::IMIDITarget* target = midiOverride ? midiTarget : context.midiOutput;
    // A block's changes are flagged in its start set (its end set when ramps run): both are
    // taken, the start first.
    if (context.variations)
        for (const IConstFilterProperties* set :
             {context.variations->GetStartProperties(), context.variations->GetEndProperties()})
            if (set)
                UpdateInputs(*set);
    const bool merging = midiThru && target && context.midiInput && context.midiInput->GetCount() > 0;
    if (merging)
        merge->ReceiveEvents(*context.midiInput);
    // When merging, the stream's events are collected behind the thru events in `merge` and go out
    // together at the end of the block; otherwise the buffer writes to the target directly.
    MIDI::IMIDITarget* readTarget = merging ? merge.get() : target;

    playing = false;
    dropouts = 0;
    midiActivity = 0.0;
    double latency = -1.0;
    double received = 0.0;
    bool wake = false;
    bool haveBuffer = false;
    bool locked = false;
    // Never wait for the worker: a block that meets it swapping the server plays silence.
    // Without a server the block finds no buffer: the lock is left alone (a pending reset
    // stays for the first buffer, which the worker asks to reset anyway).
    if (!serverPresent.load(std::memory_order_acquire))
    {
        // No lock is held on this path. The flag says that the state is known, which lets the code
        // below clear the latencies and set `leftQuiet`.
        locked = true;
        wake = receiveOn;
    }
    else if (lock.TryLock())
    {
        locked = true;
        CNetworkAudioBuffer* buffer = server ? server->GetActiveBuffer() : nullptr;
        // Without a sender the worker only has work while receiving is on.
        wake = !buffer && receiveOn;
        if (buffer && context.outputs && n > 0)
        {
            haveBuffer = true;
            if (resetPending)
            {
                buffer->SetConfiguredTarget(targetLevel);
                // The larger value wins, so a ForgetAll left by OnInit is not weakened to
                // ForgetEstimate by a new buffer level.
                forgetDrift = std::max(forgetDrift, ForgetEstimate);
                // The server's ratio goes back to 1 along with the buffer's state, so a correction
                // worked out for the old stream is not applied to the new one.
                server->SetDriftRatio(1.0);
                buffer->Reset(sampleRate);
            }
            if (forgetDrift != ForgetNone)
            {
                ratio = 1.0;
                correcting = false;
                driftDisplay = 0.0;
                buffer->ForgetDrift(forgetDrift == ForgetAll);
                forgetDrift = ForgetNone;
            }
            // What the buffer's playout policy needs to decide whether a cushion can drain
            // through the drift resampler.
            buffer->SetDriftCompensation(driftCompensation);
            playing = buffer->Read(*context.outputs, n, readTarget);
            midiActivity = buffer->GetMIDIActivity();
            // The buffer's playout policy decides the correction; the server's converter
            // applies it.
            CNetworkAudioBuffer::SConverterFacts converter;
            converter.compensating = driftCompensation;
            converter.compensationSwitches = compensationSwitches;
            converter.ratioInForce = server->GetDriftRatio();
            const CNetworkAudioBuffer::SCorrection correction = buffer->Correct(converter);
            if (sampleRate > 0.0)
            {
                // The weight of the old level follows from the block's share of half a second: 480
                // samples at 48000 give -480 / 24000 = -0.02. The two weights add up to 1, so a
                // steady fill ratio is shown at its own value.
                const double a = levelDecay.Get(-n / (0.5 * sampleRate));
                smoothedLevel = a * smoothedLevel + (1.0 - a) * buffer->GetFillRatio();
                ratio = correction.ratio;
                correcting = correction.correcting;
                driftDisplay = correction.drift;
                // NaN means that there is no new ratio to give, and the server keeps the one in
                // force.
                if (!std::isnan(correction.give))
                    server->SetDriftRatio(correction.give);
            }
            CNetworkAudioBuffer::SGapCounters gaps = correction.gaps;
            dropouts = correction.dropouts;
            // The counters in `correction` were taken before this reset, so the local copies are
            // cleared too; otherwise this block would still publish the old counts.
            if (dropoutsResetPending)
            {
                buffer->ResetDropouts();
                dropoutsResetPending = false;
                gaps = CNetworkAudioBuffer::SGapCounters();
                dropouts = 0;
            }
            // Stored apart from the buffer so that GetGapCounters needs neither the lock nor a
            // live server.
            gapRecord.Store(gaps);
            latency = server->GetNetworkLatency();
            // An unknown latency of -1 is counted as 0 in the sum, where it would shorten the
            // estimate, but is also passed as it is.
            received = buffer->GetLatencyEstimate(server->GetRemoteQueueDelay() + std::max(latency, 0.0), latency);
            remoteExtraDelay = server->GetRemoteExtraDelay();
            remoteClockOffset = server->GetRemoteClockOffset();
            SetRemoteSynced(server->IsRemoteSynced());
        }
        resetPending = false;
        lock.Unlock();
    }
    if (!haveBuffer || sampleRate <= 0.0)
        smoothedLevel = 0.0;
    // A block that met the worker holding the lock keeps the last latencies: they did not
    // change, and a passing 0 would reach the host and the sender.
    if (locked)
    {
        networkLatency = latency;
        SetReceiveLatency(received);
    }
    // The port mapping's lease is looked at now and then while the filter runs.
    samplesSinceRenewal += n;
    if (sampleRate > 0.0 && samplesSinceRenewal >= int64_t(MappingCheckSeconds * sampleRate))
    {
        samplesSinceRenewal = 0;
        // Only a mapping in force (2, "Success") wakes the worker, which then calls RenewIfDue. At
        // 48000 the ten seconds are 480000 samples.
        wake = wake || upnpStatus == 2;
    }
    if (wake)
        worker.TriggerTask();

    if (merging)
    {
        // Thru events alone are already in the order they came; only a read that played can have
        // put the stream's events behind them, out of time order.
        if (playing)
            merge->Sort();
        target->ReceiveEvents(merge->GetEvents());
        merge->Clear();
    }
    if (!playing && context.outputs)
        SilenceStreams(*context.outputs, n);
    // A block that missed the lock does not count as quiet: a server may be there, and IsIdleFor
    // must not let the next block be skipped.
    leftQuiet = locked && !haveBuffer;
}

IO::TCPIO::CNetworkAudioBuffer::SGapCounters CNetworkServerFilter::GetGapCounters() const { return gapRecord.Load(); }

void CNetworkServerFilter::ComputeOutputParams()
{
    outputValues.values[OutputBufferLevel] = std::min(std::round(smoothedLevel * 100.0), 200.0);
    outputValues.values[OutputDropouts] = std::min(dropouts, 101);
    // From a fraction to parts per million: a drift of 0.00005 is shown as 50.
    outputValues.values[OutputDrift] = std::clamp(std::round(driftDisplay * 1e6), -1000.0, 1000.0);
    outputValues.values[OutputMIDIActivity] = midiActivity;
    outputValues.values[OutputUPnPStatus] = upnpStatus;
    outputValues.values[OutputNetworkLatency] = networkLatency;
    const auto gaps = GetGapCounters();
    outputValues.values[OutputUnderruns] = std::min<double>(gaps.underruns, MaxCount);
    outputValues.values[OutputOverruns] = std::min<double>(gaps.overruns, MaxCount);
    outputValues.values[OutputSettlingDrops] = std::min<double>(gaps.sheds, MaxCount);
    outputValues.values[OutputLateFrames] = std::min<double>(gaps.lost, MaxCount);
    outputValues.values[OutputReceiveLatency] = std::clamp(std::round(receiveLatency.load()), 0.0, MaxLatency);
    outputValues.values[OutputReportedLatency] = std::clamp(double(GetLatency()), 0.0, MaxLatency);
    outputValues.values[OutputLatencyComp] = latencyCompensation ? 1.0 : 0.0;
}

void CNetworkServerFilter::UpdateOutputObjects()
{
    // The text for no server, no active buffer and a buffer without a sender alike. The name is
    // copied under the lock, so the comparison below no longer depends on the server.
    std::string from = CNetworkAudioBuffer::NotConnected;
    {
        CLockScope hold(lock);
        if (server)
            if (CNetworkAudioBuffer* buffer = server->GetActiveBuffer(); buffer && buffer->IsConnected())
                from = buffer->GetClientName();
    }
    if (outputStrings.texts[0] != from)
    {
        outputStrings.texts[0] = from;
        outputStringFlags[0].SetDirty();
    }
    // Does not wait for the worker: when it holds the lock the old address stays until a later
    // call. The dirty flags are set only when a text differs.
    std::unique_lock<std::mutex> hold(outputLock, std::try_to_lock);
    if (hold.owns_lock() && outputStrings.texts[1] != externalAddress)
    {
        outputStrings.texts[1] = externalAddress;
        outputStringFlags[1].SetDirty();
    }
}

// One pass of the worker: it compares the properties with what the last pass applied, takes down
// what no longer fits and then builds what is missing. A pass without changes just looks at the
// mapping's lease and tries again to start a server that has no active buffer, so it may be
// triggered as often as needed.
void CNetworkServerFilter::RunServer()
{
    worker.PullBlock(0);
    const CFilterProperties& properties = worker.GetWorkerProperties();
    const auto& values = properties.GetParamValues();
    if (values.GetCount() >= ParamCount)
    {
        const bool drift = values.GetValue(ParamDriftComp) > 0.5;
        const int quality = int(std::lround(std::clamp(values.GetValue(ParamResampling), 0.0, 2.0)));
        const bool on = values.GetValue(ParamReceive) > 0.5;
        const int scope = int(std::lround(std::clamp(values.GetValue(ParamScope), 0.0, 2.0)));
        const int port = int(std::lround(std::clamp(values.GetValue(ParamPort), 0.0, 65535.0)));
        // A mapping is wanted only while receiving in network scope; leaving either one removes
        // it, as switching uPnP off does.
        const bool upnp = values.GetValue(ParamUPnP) > 0.5 && on && scope == ScopeNetwork;
        const char* host = scope == ScopeNetwork ? "0.0.0.0" : "localhost";

        // Has to come before the next test, which stores the new port in `workerPort`: after it a
        // port change would go unnoticed here and the mapping would stay on the old port.
        if (upnp != workerUPnP || port != workerPort)
        {
            workerUPnP = upnp;
            {
                std::lock_guard<std::mutex> hold(outputLock);
                externalAddress.clear();
            }
            upnpStatus = upnp ? 1 : 0;
            mapping.reset(); // removes the mapping
        }
        // The port, the scope and the quality are given to a server only when it is created, so a
        // change of any of them needs a new one. Drift compensation is missing from the test
        // because it can be switched on a running server.
        if (port != workerPort || scope != workerScope || quality != workerQuality || !on)
        {
            workerPort = port;
            workerScope = scope;
            workerQuality = quality;
            TakeServer().reset(); // stops and joins the server thread outside the lock
        }
        workerReceive = on;
        const auto& strings = properties.GetStringValues();
        const char* nickname = strings.GetCount() > 0 && strings.GetValue(0) ? strings.GetValue(0)->Get() : "anonymous";
        // The name is remembered even without a server, for the buffer that is set up further
        // down.
        if (nickname && workerNickname != nickname)
        {
            workerNickname = nickname;
            CLockScope hold(lock);
            if (server && server->GetBuffer())
                server->GetBuffer()->SetServerName(workerNickname.c_str());
        }
        if (upnp && !mapping)
        {
            upnpStatus = 1;
            mapping = std::make_unique<CUPnPPortMapping>(port, description.c_str(),
                                                         gatewayUrl.empty() ? nullptr : gatewayUrl.c_str());
            // A mapping that failed is kept as well, so later passes do not repeat the attempt; a
            // new one is made after the port or the uPnP switch changes.
            upnpStatus = mapping->IsMapped() ? 2 : 3;
            std::lock_guard<std::mutex> hold(outputLock);
            externalAddress = mapping->GetExternalAddress();
        }
        else if (mapping)
            mapping->RenewIfDue();
        bool haveServer;
        {
            CLockScope hold(lock);
            haveServer = server != nullptr;
        }
        if (on && !haveServer)
        {
            std::unique_ptr<AudioServerInterface> created;
            if (scope == ScopeApplication)
                created = std::make_unique<IO::TCPIO::CLocalAppServer>(port);
            else
                created = std::make_unique<IO::TCPIO::ThreadedTCPAudioMIDIServer>(host, port, sampleRate);
            // Drift compensation and quality are set while only this thread knows the server,
            // before it is published below.
            created->SetDriftCompensation(drift);
            created->SetResamplingQuality(quality);
            CLockScope hold(lock);
            server = std::move(created);
            // Stored after the pointer, with release order to match the acquire load in
            // ProcessBlock: a block that sees the flag goes on to try the lock and finds the
            // server there.
            serverPresent.store(true, std::memory_order_release);
        }
        // Starting may wait for the listener; the server is not used by the audio thread
        // until it has an active buffer, so the lock is not held meanwhile. Only this thread
        // replaces the server, so it reads it without the lock, and the switch is an atomic
        // of the server's: a block that met the lock here would play silence that no counter
        // counts, and the stream would play a block later from then on.
        AudioServerInterface* current = server.get();
        if (current)
            current->SetDriftCompensation(drift);
        if (current && !current->GetActiveBuffer() && current->Start())
        {
            CNetworkAudioBuffer* buffer = current->GetBuffer();
            // The buffer is sized, named and reset before Open, while the audio thread does not
            // use it yet, so this needs no lock however long it takes.
            buffer->Setup(channels, std::max(maxBlock, BufferCapacity));
            buffer->SetServerName(workerNickname.c_str());
            // A tenth of a second in samples, 4800 at 48000.
            buffer->SetActivityDecay(sampleRate * 0.1);
            buffer->Reset(sampleRate);
            CLockScope hold(lock);
            // Set under the lock, as ProcessBlock clears it there. It makes the first block that
            // reads the new buffer apply the configured level, which the Reset above does not set,
            // and start from a drift ratio of 1.
            resetPending = true;
            current->Open();
        }
    }
    worker.ClearWorkerVariations();
}

} // namespace Velmo::Audio::DSP::Filters
