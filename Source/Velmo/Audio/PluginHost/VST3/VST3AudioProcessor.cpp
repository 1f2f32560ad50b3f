/*
 * Runs a hosted VST 3 plug-in: construction finds its MIDI and bypass parameters and the bus
 * configurations it accepts, Initialize prepares it and the buffers, and Process feeds it
 * sub-blocks no longer than the prepared size. Parameter values go in through inputChanges and
 * come back through outputChanges. processLock keeps set-up, processing, the idle flush and the
 * release of the plug-in apart. Two timers do the rest: one delivers values while no audio runs,
 * the other posts pending updates to the thread the constructor ran on.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"

#include <algorithm>
#include <cstring>

#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Events.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"
#include "Velmo/Core/Lock.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VelmoExt::VST3Plugin::VST3Utils;

namespace
{

// Read once in the constructor, so a change affects processors created afterwards.
std::atomic<System::ITimerProvider*> testTickProvider{nullptr};

} // namespace

// A call of one of the processor's own operations: its ticks and its bypass listener.
class CVST3AudioProcessor::CTick : public Core::ICommand
{
public:
    CTick(CVST3AudioProcessor& owner, void (CVST3AudioProcessor::*operation)()) : owner(owner), operation(operation) {}
    void Execute() override { (owner.*operation)(); }

private:
    // Not owned. The processor removes its timers and its bypass listener before it goes away,
    // which keeps this reference valid.
    CVST3AudioProcessor& owner;
    void (CVST3AudioProcessor::*operation)();
};

// The update posted to the update thread; it does nothing once the plug-in is released.
class CVST3AudioProcessor::CPostedUpdate : public Core::ICommand
{
public:
    CPostedUpdate(CVST3AudioProcessor& owner, std::shared_ptr<CLiveness> liveness)
        : owner(owner), liveness(std::move(liveness))
    {
    }
    void Execute() override
    {
        // The command can run after the processor is gone, so the shared flag has to be checked
        // before owner is touched.
        if (!liveness->alive)
            return;
        // Cleared before the values are applied, so that a request arriving meanwhile can post
        // another update instead of being lost.
        owner.updatePosted.exchange(0);
        owner.params.ApplyPending();
    }

private:
    CVST3AudioProcessor& owner;
    std::shared_ptr<CLiveness> liveness;
};

// A set bit stands for one speaker, and in the listed cases the number of set bits equals the
// channel count: 0x37 has five. SpeakerCount can therefore turn the mask back into channels. A
// count of 16 takes the default branch and gives 0xFFFF.
SpeakerArrangement CVST3AudioProcessor::DefaultArrangement(int channels)
{
    switch (channels)
    {
    case 0:
        return 0;
    case 1:
        return 0x80000;
    case 2:
        return 0x3;
    case 3:
        return 0x7;
    case 4:
        return 0x107;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x13F;
    case 8:
        return 0xFF;
    case 9:
        return 0x2D037;
    case 10:
        return 0x2D03F;
    case 11:
        return 0x2D83F;
    case 12:
        return 0x2F83F;
    case 13:
        return 0x2FE37;
    case 14:
        return 0x2FE3F;
    case 24:
        return 0x7307FFFF;
    default:
        if (channels < 0 || channels > 64)
            return 0;
        return (SpeakerArrangement(1) << (channels % 32)) - 1;
    }
}

int CVST3AudioProcessor::SpeakerCount(SpeakerArrangement arrangement)
{
    int count = 0;
    // Each step clears the lowest set bit, so the loop runs once per speaker: 0x107 goes to 0x106,
    // 0x104, 0x100 and 0, which counts 4.
    for (; arrangement; arrangement &= arrangement - 1)
        ++count;
    return count;
}

void CVST3AudioProcessor::SetTickProviderForTests(System::ITimerProvider* provider) { testTickProvider = provider; }

CVST3AudioProcessor::CVST3AudioProcessor(Vst::IAudioProcessor* processorInterface, IComponent* componentInterface,
                                         IEditController* controllerInterface)
    : params(controllerInterface)
{
    // -1 marks a channel without a program parameter; TakeMIDIEvent drops program changes there.
    programParams.fill(-1);
    channelUnits.fill(0);
    channelUnitFound.fill(false);
    // Binds posted updates to the constructing thread, so the processor has to be created on the
    // thread where controller calls belong.
    invoker.AttachToCurrentThread();
    params.SetNotifier(this);

    processor.Share(processorInterface);
    component.Share(componentInterface);
    controller.Share(controllerInterface);
    midiMapping = Platform::VST3::QueryInterface<IMidiMapping>(controllerInterface);

    // At least 1, so that the change lists are not created with a capacity of zero for a plug-in
    // without parameters.
    const int paramCount = std::max(1, params.GetTotalCount());
    inputEvents = Platform::VST3::TPtr<Platform::VST3::CEventList>(new Platform::VST3::CEventList(MaxEventsPerBlock));
    outputEvents = Platform::VST3::TPtr<Platform::VST3::CEventList>(new Platform::VST3::CEventList(MaxEventsPerBlock));
    inputChanges = Platform::VST3::TPtr<Platform::VST3::CParameterChanges>(new Platform::VST3::CParameterChanges(paramCount));
    outputChanges =
        Platform::VST3::TPtr<Platform::VST3::CParameterChanges>(new Platform::VST3::CParameterChanges(paramCount));
    midiTarget = std::make_unique<CVST3MIDITarget>(inputEvents.Get());

    DiscoverConfigurations();

    if (controller)
    {
        auto unitInfo = Platform::VST3::QueryInterface<IUnitInfo>(controller.Get());
        for (int channel = 0; channel < 16 && unitInfo; ++channel)
        {
            UnitID unit = 0;
            // The answer is kept apart from the unit, because unit 0 is also the value left when
            // the query fails.
            channelUnitFound[size_t(channel)] = unitInfo->getUnitByBus(kEvent, kInput, 0, channel, unit) == kResultOk;
            channelUnits[size_t(channel)] = unit;
        }
        for (int i = 0; i < params.GetTotalCount(); ++i)
        {
            ParameterInfo info{};
            if (controller->getParameterInfo(i, info) != kResultOk)
                continue;
            if (info.flags & ParameterInfo::kIsBypass)
                bypassParam = i;
            // A program parameter goes to the first channel of its unit that has none yet, and the
            // break stops it there. If 16 channels share one unit with two such parameters,
            // channel 0 gets the first and channel 1 the second.
            if (info.flags & ParameterInfo::kIsProgramChange)
                for (int channel = 0; channel < 16; ++channel)
                    if (programParams[size_t(channel)] == -1 && channelUnitFound[size_t(channel)] &&
                        channelUnits[size_t(channel)] == info.unitId)
                    {
                        programParams[size_t(channel)] = i;
                        break;
                    }
        }
    }

    // Starts from the present values, so the first SendChangedValues reports what has changed
    // since construction and not the entire parameter set.
    sentValues.resize(size_t(params.GetTotalCount()));
    for (int i = 0; i < params.GetTotalCount(); ++i)
        sentValues[size_t(i)] = params.GetNormalized(i);

    if (bypassParam >= 0)
    {
        // Takes over the plug-in's initial bypass state before the listener is attached; from then
        // on, changes of the parameter arrive through the listener.
        SyncBypassFromParam();
        bypassListener = std::make_unique<CTick>(*this, &CVST3AudioProcessor::SyncBypassFromParam);
        params.Find(bypassParam)->GetValueChangedEvent().AddListener(*bypassListener);
    }

    tickProvider = testTickProvider.load();
    if (!tickProvider)
        tickProvider = loopShare.GetInstance();
    idleTick = new CTick(*this, &CVST3AudioProcessor::IdleTick);
    updateTick = new CTick(*this, &CVST3AudioProcessor::UpdateTick);
    // The timers start last, when the state their ticks use has been built.
    tickProvider->AddTimer(IdlePeriodMs, idleTick);
    tickProvider->AddTimer(UpdatePeriodMs, updateTick);
}

CVST3AudioProcessor::~CVST3AudioProcessor()
{
    // Stops the timers and lets go of the plug-in first; the listener is then detached while the
    // command it refers to still exists.
    ReleasePlugin();
    if (bypassListener && bypassParam >= 0)
        if (CVST3HostParamAdapter* entry = params.Find(bypassParam))
            entry->GetValueChangedEvent().RemoveListener(*bypassListener);
}

void CVST3AudioProcessor::ReleasePlugin()
{
    // A second call, such as the destructor's after an explicit release, finds the provider null
    // and skips the timers.
    if (tickProvider)
    {
        Core::ICommand* idle = idleTick;
        Core::ICommand* update = updateTick;
        tickProvider->RemoveTimer(idle, true);
        tickProvider->RemoveTimer(update, true);
        idleTick = updateTick = nullptr;
        tickProvider = nullptr;
    }
    // Updates already posted to the update thread cannot be withdrawn; this flag turns them into
    // no-ops.
    liveness->alive = false;
    // Waits for a block in progress, so that the interfaces do not vanish under a running process
    // call.
    Core::CLockScope lock(processLock);
    params.Release();
    midiMapping.Reset();
    processor.Reset();
    component.Reset();
    controller.Reset();
}

const DSP::IIOConfiguration& CVST3AudioProcessor::GetCurrentIOConfiguration() const
{
    return DSP::GetIOConfiguration(processInfo, currentConfiguration);
}

int CVST3AudioProcessor::GetTailSize() const
{
    if (!processor)
        return 0;
    const uint32 tail = processor->getTailSamples();
    // -1 stands for an endless tail. Other lengths are capped at 2^30 so that the unsigned count
    // fits an int.
    if (tail == kInfiniteTail)
        return -1;
    return int(std::min<uint32>(tail, 1u << 30));
}

int CVST3AudioProcessor::GetLatency() const
{
    // Capped at 2^22 = 4194304 samples; without a plug-in the latency is 0.
    return processor ? int(std::min<uint32>(processor->getLatencySamples(), 1u << 22)) : 0;
}

// ----- configurations -----

DSP::CIOConfiguration CVST3AudioProcessor::ReadConfiguration(int inputBusCount, int outputBusCount,
                                                             const char* name) const
{
    std::vector<DSP::CBusInfo> ins;
    std::vector<DSP::CBusInfo> outs;
    int inputChannels = 0;
    int outputChannels = 0;
    for (int direction = 0; direction < 2; ++direction)
    {
        const int count = direction == 0 ? inputBusCount : outputBusCount;
        for (int i = 0; i < count; ++i)
        {
            // A bus whose query fails still gets an entry, with 0 channels and no name, so that
            // list positions keep matching bus indices.
            BusInfo info{};
            int channels = 0;
            std::string busName;
            if (component->getBusInfo(kAudio, direction == 0 ? kInput : kOutput, i, info) == kResultOk)
            {
                channels = std::clamp<int>(info.channelCount, 0, 64);
                busName = TextFromUtf16(info.name, 128);
            }
            (direction == 0 ? ins : outs).emplace_back(channels, busName.c_str());
            (direction == 0 ? inputChannels : outputChannels) += channels;
        }
    }
    return DSP::CIOConfiguration(inputChannels, outputChannels, name, nullptr, nullptr, int(ins.size()),
                                 int(outs.size()), ins.data(), outs.data());
}

namespace
{

// Compares the number of buses and their channel counts and ignores names, since the search needs
// to know whether a layout is new.
bool SameBuses(const DSP::IIOConfiguration& a, const DSP::IIOConfiguration& b)
{
    const auto same = [](const Containers::IConstVector<DSP::IBusInfo>& x, const Containers::IConstVector<DSP::IBusInfo>& y)
    {
        if (x.GetCount() != y.GetCount())
            return false;
        for (int i = 0; i < x.GetCount(); ++i)
            if (x.GetAt(i)->GetChannelsCount() != y.GetAt(i)->GetChannelsCount())
                return false;
        return true;
    };
    return same(a.GetInputBuses(), b.GetInputBuses()) && same(a.GetOutputBuses(), b.GetOutputBuses());
}

} // namespace

// Tries layouts on the plug-in and keeps the ones it accepts. configurations and sets grow in
// step, so an index into one is valid for the other; Initialize depends on that. The trials leave
// the plug-in in whichever arrangement it accepted last, and Initialize sets the chosen one again.
void CVST3AudioProcessor::DiscoverConfigurations()
{
    std::vector<DSP::CIOConfiguration> configurations;
    if (processor && component)
    {
        audioInputs = std::clamp<int>(component->getBusCount(kAudio, kInput), 0, 64);
        audioOutputs = std::clamp<int>(component->getBusCount(kAudio, kOutput), 0, 64);
        eventInputs = std::max<int>(0, component->getBusCount(kEvent, kInput));
        eventOutputs = std::max<int>(0, component->getBusCount(kEvent, kOutput));
        const int buses = audioInputs + audioOutputs;
        inputBuses.assign(size_t(audioInputs), AudioBusBuffers{});
        outputBuses.assign(size_t(audioOutputs), AudioBusBuffers{});
        zeroInputBuses.assign(size_t(audioInputs), AudioBusBuffers{});
        zeroOutputBuses.assign(size_t(audioOutputs), AudioBusBuffers{});

        // The plug-in's own configuration.
        CArrangementSet own;
        // Both lists hold the input buses first and the output buses behind them, so output bus 0
        // is at index audioInputs.
        own.active.assign(size_t(buses), false);
        own.arrangements.assign(size_t(buses), 0);
        int lastInput = -1;
        int lastOutput = -1;
        for (int b = 0; b < buses; ++b)
        {
            const bool input = b < audioInputs;
            const int index = input ? b : b - audioInputs;
            BusInfo info{};
            if (component->getBusInfo(kAudio, input ? kInput : kOutput, index, info) != kResultOk)
                continue;
            SpeakerArrangement arrangement = 0;
            // A plug-in that does not report an arrangement gets the default one for the channel
            // count in its bus info.
            if (processor->getBusArrangement(input ? kInput : kOutput, index, arrangement) != kResultOk)
                arrangement = DefaultArrangement(info.channelCount);
            own.arrangements[size_t(b)] = arrangement;
            own.active[size_t(b)] = (info.flags & BusInfo::kDefaultActive) != 0;
            // The main configuration reaches to the last bus that is active by default: with buses
            // 0 and 2 active it covers three, including the inactive one between them.
            if (own.active[size_t(b)])
                (input ? lastInput : lastOutput) = index;
        }
        configurations.push_back(ReadConfiguration(lastInput + 1, lastOutput + 1, "Main"));
        sets.push_back(own);

        // Alternatives: every combination of 1 to 8 channels on the variable slots.
        const int slotInput0 = audioInputs > 0 ? 0 : -1;
        const int slotInputs = audioInputs > 1 ? 1 : -1;
        int f = 0;
        // Four variables shape a layout: the first input, the other inputs, the first output and
        // the other outputs. Those that exist are numbered from 0, and -1 marks the missing ones.
        int slotOf[4] = {-1, -1, -1, -1};
        if (slotInput0 >= 0)
            slotOf[0] = f++;
        if (slotInputs >= 0)
            slotOf[1] = f++;
        if (audioOutputs > 0)
            slotOf[2] = f++;
        if (audioOutputs > 1)
            slotOf[3] = f++;
        // One factor of 8 for each existing variable, so at most 8^4 = 4096 combinations.
        int combinations = 1;
        for (int i = 0; i < f; ++i)
            combinations *= 8;
        std::vector<SpeakerArrangement> ins(size_t(std::max(1, audioInputs)));
        std::vector<SpeakerArrangement> outs(size_t(std::max(1, audioOutputs)));
        // With buses present at least one is used; without, the range 0 to 0 lets the loops below
        // still run once.
        const int lowIn = audioInputs > 0 ? 1 : 0;
        const int lowOut = audioOutputs > 0 ? 1 : 0;
        for (int k = 0; k < combinations; ++k)
        {
            SpeakerArrangement slot[4] = {0, 0, 0, 0};
            for (int s = 0; s < 4; ++s)
                if (slotOf[s] >= 0)
                {
                    int power = 1;
                    for (int p = 0; p < slotOf[s]; ++p)
                        power *= 8;
                    // Reads k as a number in base 8, one digit per variable. k = 10 has the digits
                    // 2 and 1, so variable 0 gets 3 channels and variable 1 gets 2.
                    slot[s] = DefaultArrangement((k / power) % 8 + 1);
                }
            for (int l = lowIn; l <= audioInputs; ++l)
                for (int m = lowOut; m <= audioOutputs; ++m)
                {
                    // The first l inputs get a layout and those behind them are empty; the outputs
                    // below follow m in the same way.
                    for (int b = 0; b < audioInputs; ++b)
                        ins[size_t(b)] = b < l ? (b == 0 ? slot[0] : slot[1]) : 0;
                    for (int b = 0; b < audioOutputs; ++b)
                        outs[size_t(b)] = b < m ? (b == 0 ? slot[2] : slot[3]) : 0;
                    if (processor->setBusArrangements(ins.data(), audioInputs, outs.data(), audioOutputs) != kResultOk)
                        continue;
                    for (int i = lowIn; i <= l; ++i)
                        for (int j = lowOut; j <= m; ++j)
                        {
                            // An accepted arrangement also yields the smaller layouts that use
                            // just its leading buses. The channel counts come from the plug-in's
                            // bus info as it is now, so this has to follow the accepted call
                            // directly.
                            DSP::CIOConfiguration candidate = ReadConfiguration(i, j, nullptr);
                            bool known = false;
                            for (const auto& existing : configurations)
                                known = known || SameBuses(existing, candidate);
                            // Many combinations lead to the same channel counts; the first
                            // arrangement found for a layout is kept.
                            if (known)
                                continue;
                            CArrangementSet set;
                            set.active.assign(size_t(buses), false);
                            set.arrangements.assign(size_t(buses), 0);
                            for (int b = 0; b < audioInputs; ++b)
                            {
                                // Buses behind the i-th keep their arrangement but stay inactive.
                                set.active[size_t(b)] = b < i;
                                set.arrangements[size_t(b)] = ins[size_t(b)];
                            }
                            for (int b = 0; b < audioOutputs; ++b)
                            {
                                set.active[size_t(audioInputs + b)] = b < j;
                                set.arrangements[size_t(audioInputs + b)] = outs[size_t(b)];
                            }
                            configurations.push_back(candidate);
                            sets.push_back(set);
                        }
                }
        }
    }
    // Guarantees one entry, so that front() below and sets[0] in Initialize exist even without a
    // processor or component.
    if (configurations.empty())
    {
        configurations.emplace_back(0, 0, "Main");
        sets.emplace_back();
    }
    processInfo = DSP::CProcessInfo(int(configurations.size()), configurations.data(), 0);
    static_cast<DSP::CIOConfiguration&>(processInfo) = configurations.front();
}

// ----- set-up -----

void CVST3AudioProcessor::Initialize(double rate, const Plugin::ProcessingSetup& setup)
{
    // Processing waits while the buffers and the pointers into them are rebuilt.
    Core::CLockScope lock(processLock);
    processedSinceTick = true;
    processedOnce = true;
    processMode = setup.reservedFlag ? kOffline : kRealtime;
    if (processor && component)
    {
        // VST 3 expects processing to be off and the component inactive before its set-up or bus
        // arrangements change; the reverse order follows at the end.
        StopProcessing();
        component->setActive(false);
        sampleRate = rate;
        maxBlockSize = std::max(0, setup.maxBlockSize);
        // Must stay positive: ProcessBlock advances by at most this many samples, and a size of 0
        // would end its loop before the block is done.
        preparedSize = maxBlockSize > 0 ? maxBlockSize : DefaultBlockSize;
        ProcessSetup processSetup{processMode, kSample32, preparedSize, sampleRate};
        processor->setupProcessing(processSetup);

        const int index = setup.ioConfigurationIndex;
        if (index >= 0 && index < int(sets.size()))
        {
            currentConfiguration = index;
            activeSet = sets[size_t(index)];
        }
        else
        {
            currentConfiguration = -1;
            // An index outside the list falls back to a configuration looked up by bus counts, and
            // failing that to the first set.
            const int found = DSP::FindIOConfiguration(processInfo, -1, -1, audioInputs, audioOutputs);
            activeSet = sets[size_t(found >= 0 && found < int(sets.size()) ? found : 0)];
        }
        const int buses = audioInputs + audioOutputs;
        activeSet.active.resize(size_t(buses), false);
        activeSet.arrangements.resize(size_t(buses), 0);
        std::vector<SpeakerArrangement> ins(activeSet.arrangements.begin(), activeSet.arrangements.begin() + audioInputs);
        std::vector<SpeakerArrangement> outs(activeSet.arrangements.begin() + audioInputs, activeSet.arrangements.end());
        processor->setBusArrangements(ins.data(), audioInputs, outs.data(), audioOutputs);
        // The plug-in may settle on something other than what was asked, and the buffers must
        // match what it really uses, so its arrangements are read back.
        for (int b = 0; b < buses; ++b)
        {
            const bool input = b < audioInputs;
            SpeakerArrangement arrangement = 0;
            if (processor->getBusArrangement(input ? kInput : kOutput, input ? b : b - audioInputs, arrangement) ==
                kResultOk)
                activeSet.arrangements[size_t(b)] = arrangement;
        }

        inputTotal = outputTotal = 0;
        for (int b = 0; b < buses; ++b)
        {
            const bool input = b < audioInputs;
            const int index = input ? b : b - audioInputs;
            const int wanted = input ? setup.inputsCount : setup.outputsCount;
            int& total = input ? inputTotal : outputTotal;
            // A negative count means no limit. With 2 channels wanted and three stereo buses, the
            // first bus is switched on at total 0 and the others stay off at 2 and 4, as the
            // channels of an inactive bus count too.
            const bool on = activeSet.active[size_t(b)] && !(wanted >= 0 && total >= wanted);
            component->activateBus(kAudio, input ? kInput : kOutput, index, on ? 1 : 0);
            const int channels = SpeakerCount(activeSet.arrangements[size_t(b)]);
            (input ? inputBuses : outputBuses)[size_t(index)].numChannels = channels;
            (input ? zeroInputBuses : zeroOutputBuses)[size_t(index)].numChannels = channels;
            total += channels;
        }
        // One stream per plug-in channel, inactive buses included; they stand in when a host
        // stream is absent or strided.
        inputStreams.assign(size_t(inputTotal), std::vector<float>(size_t(preparedSize), 0.f));
        outputStreams.assign(size_t(outputTotal), std::vector<float>(size_t(preparedSize), 0.f));
        silence.assign(size_t(preparedSize), 0.f);
        inputPointers.assign(size_t(inputTotal), silence.data());
        outputPointers.assign(size_t(outputTotal), nullptr);
        for (size_t i = 0; i < outputPointers.size(); ++i)
            outputPointers[i] = outputStreams[i].data();
        // Bus buffers point into the channel pointer arrays, which never move from now on.
        int first = 0;
        for (auto& bus : inputBuses)
        {
            // Each bus gets the next run of pointers: after a stereo bus 0, bus 1 starts at
            // pointer 2. ProcessBlock later changes the pointers in the arrays and leaves the bus
            // structures alone.
            bus.channelBuffers32 = inputPointers.data() + first;
            first += bus.numChannels;
        }
        first = 0;
        for (auto& bus : outputBuses)
        {
            bus.channelBuffers32 = outputPointers.data() + first;
            first += bus.numChannels;
        }
        // The zero-length call has bus structures of its own over the same channels, so that what
        // a plug-in writes into them does not reach those used for real blocks.
        for (size_t b = 0; b < zeroInputBuses.size(); ++b)
            zeroInputBuses[b].channelBuffers32 = inputBuses[b].channelBuffers32;
        for (size_t b = 0; b < zeroOutputBuses.size(); ++b)
            zeroOutputBuses[b].channelBuffers32 = outputBuses[b].channelBuffers32;

        const int latency = GetLatency();
        // A bypassed block copies inputs to outputs, so only channels that exist on both sides
        // need a delay line.
        bypassLines.Init(latency, std::min(inputTotal, outputTotal));
        // The component has to be active before processing is switched on.
        component->setActive(true);
        StartProcessing();
        bypassLines.SetDelay(latency);
    }
    // Until this is set, Process writes silence and the idle tick returns at once.
    initialized = true;
    processedSinceTick = true;
}

void CVST3AudioProcessor::StartProcessing()
{
    // The flag pairs the calls, so the plug-in does not get the same processing state twice in a
    // row.
    if (active)
        return;
    active = true;
    if (processor)
        processor->setProcessing(1);
}

void CVST3AudioProcessor::StopProcessing()
{
    if (!active)
        return;
    active = false;
    if (processor)
        processor->setProcessing(0);
}

// ----- bypass and parameters -----

void CVST3AudioProcessor::SyncBypassFromParam()
{
    // SetBypass raises the first flag while it writes the parameter; without it the listener would
    // come back here in the middle of that write.
    if (bypassSyncSuppressed || bypassParam < 0 || !controller)
        return;
    const ParamID id = params.GetId(bypassParam);
    const bool value = controller->getParamNormalized(id) > 0.5;
    // The exchange returns the old state, so listeners hear of real changes and not of repeated
    // values.
    if (bypassed.exchange(value) != value)
        bypassChanged.Notify();
}

void CVST3AudioProcessor::SetBypass(bool value)
{
    // Stays up until the parameter is written, so that one change causes one notification, sent
    // below after the state and the parameter agree.
    bypassSyncSuppressed = true;
    const bool previous = bypassed.exchange(value);
    if (bypassParam >= 0 && controller)
        if (CVST3HostParamAdapter* entry = params.Find(bypassParam))
            entry->SetValue(value ? entry->GetInfo().GetMax() : entry->GetInfo().GetMin());
    bypassSyncSuppressed = false;
    if (previous != value)
        bypassChanged.Notify();
}

void CVST3AudioProcessor::SetParamValue(int index, double plain)
{
    if (index >= 0 && index < params.GetCount())
        params.Find(index)->SetNormalized(plain);
}

// Fills inputChanges with the values that differ from the last ones queued. ProcessBlock and
// IdleTick both call it under processLock, which protects sentValues and the list.
void CVST3AudioProcessor::SendChangedValues()
{
    inputChanges->Clear();
    for (int i = 0; i < int(sentValues.size()); ++i)
    {
        const double value = params.GetNormalized(i);
        // The exact comparison is intended, as sentValues holds a copy of the earlier value. An
        // index without a valid ID has nothing to address and is passed over.
        if (value == sentValues[size_t(i)] || params.GetId(i) == ParamID(-1))
            continue;
        sentValues[size_t(i)] = value;
        inputChanges->AddPoint(params.GetId(i), 0, value);
    }
}

// Hands the queued parameter changes over without audio, for a bypassed plug-in or while the host
// is idle. The caller holds processLock and has checked that processor exists. Whatever the
// plug-in returns is discarded.
void CVST3AudioProcessor::CallZeroLength(Vst::ProcessContext* context)
{
    ProcessData data{};
    data.processMode = processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.numInputs = audioInputs;
    data.numOutputs = audioOutputs;
    data.inputs = zeroInputBuses.empty() ? nullptr : zeroInputBuses.data();
    data.outputs = zeroOutputBuses.empty() ? nullptr : zeroOutputBuses.data();
    data.inputParameterChanges = inputChanges.Get();
    data.outputParameterChanges = outputChanges.Get();
    data.inputEvents = inputEvents.Get();
    data.outputEvents = outputEvents.Get();
    data.processContext = context;
    processor->process(data);
    outputChanges->Clear();
    outputEvents->Clear();
}

// ----- MIDI -----

void CVST3AudioProcessor::TakeMIDIEvent(const MIDI::IConstMIDIEvent& source, int offset)
{
    MIDI::CMIDIEvent event(source);
    // The copy is moved to the offset inside the current sub-block, because the source keeps its
    // time within the host's block.
    event.SetTime(double(offset));
    // System-exclusive data arrives in pieces, so it goes to the target that was built on
    // inputEvents instead of being converted piece by piece.
    if (IsSysExPart(event))
    {
        midiTarget->ReceiveEvent(event);
        return;
    }
    Event converted{};
    if (!ToVST3Event(event, converted))
        return;
    // Notes and other events with a VST 3 form go in directly; the controllers left over must
    // become parameter changes.
    if (converted.type != Event::kLegacyMIDICCOutEvent)
    {
        inputEvents->addEvent(converted);
        return;
    }
    const LegacyMIDICCOutEvent& cc = converted.midiCCOut;
    const int16 channel = cc.channel;
    int controllerNumber = -1;
    double value = 0.0;
    if (cc.controlNumber < 128)
    {
        controllerNumber = cc.controlNumber;
        value = double(uint8(cc.value)) / 127.0;
    }
    else if (cc.controlNumber == kPitchBend)
    {
        controllerNumber = kPitchBend;
        // The two 7-bit halves form 0 to 16383 with 8192 as the centre. The bytes 0 and 64 give a
        // bend of 0 and a value of 8192 / 16383, just above 0.5.
        const int bend = (int(uint8(cc.value)) | (int(uint8(cc.value2)) << 7)) - 8192;
        value = double(bend + 8192) / 16383.0;
    }
    else if (cc.controlNumber == kAfterTouch)
    {
        controllerNumber = kAfterTouch;
        value = double(uint8(cc.value)) / 127.0;
    }
    else if (cc.controlNumber == kCtrlProgramChange)
    {
        const int index = programParams[size_t(channel & 15)];
        if (index < 0 || !controller)
            return;
        ParameterInfo info{};
        const int program = uint8(cc.value);
        // The parameter is asked again, as its description may have changed since construction.
        // Requiring a step count of at least 1 also rules out a division by zero below.
        if (controller->getParameterInfo(index, info) != kResultOk || !(info.flags & ParameterInfo::kIsProgramChange) ||
            info.stepCount < 1 || info.stepCount < program)
            return;
        // Maps the program to its step: program 64 of a parameter with 127 steps becomes 64 / 127,
        // about 0.504.
        inputChanges->AddPoint(info.id, offset, double(program) / double(info.stepCount));
        return;
    }
    // A mapped controller is asked once, for event bus 0, however many event inputs there are.
    if (controllerNumber < 0 || !midiMapping || eventInputs < 1)
        return;
    ParamID id = 0;
    if (midiMapping->getMidiControllerAssignment(0, channel, CtrlNumber(controllerNumber), id) == kResultOk)
        inputChanges->AddPoint(id, offset, value);
}

void CVST3AudioProcessor::TakeMIDI(const Plugin::ProcessContext& context, int start, int length)
{
    const auto* events = context.midiInput;
    if (!events || eventScanStopped)
        return;
    // The cursor and the count last for the whole host block, so each sub-block continues where
    // the previous one stopped and they share one limit.
    while (eventCursor < events->GetCount() && eventsTaken < MaxEventsPerBlock)
    {
        const MIDI::IConstMIDIEvent* event = events->GetAt(eventCursor);
        if (!event)
        {
            ++eventCursor;
            continue;
        }
        const double time = event->GetTime() - double(start);
        // The scan relies on ascending times. An event before this sub-block ends it for the rest
        // of the block.
        if (time < 0.0)
        {
            eventScanStopped = true;
            return;
        }
        // Belongs to a later sub-block, so the cursor stays on it. With sub-blocks of 512, an
        // event at 600 is left by the first and taken by the second at offset 88.
        if (time >= double(length))
            return;
        TakeMIDIEvent(*event, int(time));
        ++eventCursor;
        ++eventsTaken;
    }
}

void CVST3AudioProcessor::SendOutputEvents(MIDI::IMIDITarget* target)
{
    // Nobody wants the events, but the list still has to be emptied for the next call.
    if (!target)
    {
        outputEvents->Clear();
        return;
    }
    for (int32 i = 0; i < outputEvents->getEventCount(); ++i)
    {
        Event event{};
        outputEvents->getEvent(i, event);
        if (event.type == Event::kDataEvent)
        {
            if (!event.data.bytes)
                continue;
            // Long data leaves in pieces of four bytes, so 10 bytes become events with 4, 4 and 2
            // bytes of data at the same time.
            for (uint32 offset = 0; offset < event.data.size; offset += 4)
            {
                MIDI::CMIDIEvent piece;
                piece.SetSize(4);
                const uint32 count = std::min<uint32>(4, event.data.size - offset);
                std::memcpy(piece.bytes, event.data.bytes + offset, count);
                piece.SetTime(double(event.sampleOffset));
                target->ReceiveEvent(piece);
            }
            continue;
        }
        MIDI::CMIDIEvent converted;
        if (FromVST3Event(event, converted))
            target->ReceiveEvent(converted);
    }
    outputEvents->Clear();
}

void CVST3AudioProcessor::TakeOutputChanges()
{
    for (int32 q = 0; q < outputChanges->getParameterCount(); ++q)
    {
        IParamValueQueue* queue = outputChanges->getParameterData(q);
        const int32 points = queue ? queue->getPointCount() : 0;
        if (points < 1)
            continue;
        const int index = params.IndexOf(queue->getParameterId());
        if (index < 0 || index >= params.GetCount())
            continue;
        int32 offset = 0;
        ParamValue normalized = 0.0;
        // The last point is the value the parameter ends on; earlier points of the queue are not
        // reported.
        queue->getPoint(points - 1, offset, normalized);
        if (CVST3HostParamAdapter* entry = params.Find(index))
            entry->SetFromProcessor(normalized);
    }
    outputChanges->Clear();
}

// ----- processing -----

void CVST3AudioProcessor::Process(const Plugin::ProcessContext& context)
{
    Core::CLockScope lock(processLock);
    // Tells IdleTick that audio is running, at the start so that a tick during the block sees it.
    processedSinceTick = true;
    processedOnce = true;
    processMode = context.reservedByte ? kOffline : kRealtime;
    if (processor && context.samplesCount >= 0 && !initialized)
    {
        // Never set up: a plug-in must not process before it is active (real ones crash);
        // its outputs are silent instead.
        const int outputs = context.outputs ? context.outputs->GetCount() : 0;
        for (int l = 0; l < outputs; ++l)
        {
            DSP::IAudioStream* stream = context.outputs->GetAt(l);
            float* samples = stream ? stream->GetSamplesForWrite() : nullptr;
            // Without a stream the stride is a placeholder, as the loop below then stops at its
            // null check.
            const size_t stride = stream ? size_t(std::max(1, stream->GetStride())) : 1;
            for (int i = 0; samples && i < context.samplesCount; ++i)
                samples[size_t(i) * stride] = 0.f;
        }
    }
    else if (processor && context.samplesCount >= 0)
        ProcessBlock(context);
    // Set again, because a tick during a long block may have cleared it.
    processedSinceTick = true;
}

// Processes one host block with processLock held by Process. Changed values are queued first, then
// either the bypass lines answer for the plug-in or the block is cut into sub-blocks.
void CVST3AudioProcessor::ProcessBlock(const Plugin::ProcessContext& context)
{
    const int n = context.samplesCount;
    SendChangedValues();

    const int latency = GetLatency();
    // The latency may change between blocks. The delay follows when the ring is large enough; a
    // greater latency waits until Initialize builds longer lines.
    for (int c = 0; c < bypassLines.GetChannelsCount(); ++c)
        if (bypassLines.GetDelay(c) != latency && latency <= bypassLines.GetRingSize(c))
            bypassLines.SetDelay(c, latency);
    // A plug-in with its own bypass parameter handles bypass itself and is processed as usual; the
    // delay lines serve the others.
    if (bypassParam < 0)
    {
        if (bypassed)
        {
            bypassLines.Process(context);
            if (context.midiInput && context.midiOutput)
                context.midiOutput->ReceiveEvents(*context.midiInput);
            // Values changed during bypass still have to reach the plug-in, or it would resume
            // with old settings.
            if (inputChanges->getParameterCount() > 0)
            {
                FillProcessContext(context.transport, sampleRate, processContext);
                CallZeroLength(&processContext);
            }
            return;
        }
        // Keeps the lines filled while the plug-in plays, so that switching to bypass continues
        // from real input.
        bypassLines.Push(context);
    }

    FillProcessContext(context.transport, sampleRate, processContext);
    const int blockInputs = context.inputs ? context.inputs->GetCount() : 0;
    const int blockOutputs = context.outputs ? context.outputs->GetCount() : 0;
    eventCursor = 0;
    eventsTaken = 0;
    eventScanStopped = false;

    ProcessData data{};
    data.processMode = processMode;
    data.symbolicSampleSize = kSample32;
    data.numInputs = audioInputs;
    data.numOutputs = audioOutputs;
    data.inputs = inputBuses.empty() ? nullptr : inputBuses.data();
    data.outputs = outputBuses.empty() ? nullptr : outputBuses.data();
    data.inputParameterChanges = inputChanges.Get();
    data.outputParameterChanges = outputChanges.Get();
    data.inputEvents = inputEvents.Get();
    data.outputEvents = outputEvents.Get();
    data.processContext = &processContext;

    // Sub-blocks never exceed the prepared size, so that the own streams always have room.
    for (int done = 0; done < n || (n == 0 && done == 0);)
    {
        // A block of 1000 samples with a prepared size of 512 runs as 512 and 488. An empty block
        // runs once with 0 samples, which delivers parameters and events.
        const int m = std::min(preparedSize, n - done);
        for (int j = 0; j < inputTotal; ++j)
        {
            DSP::IAudioStream* stream = j < blockInputs ? context.inputs->GetAt(j) : nullptr;
            const float* samples = stream ? stream->GetSamples() : nullptr;
            // Contiguous samples are used in place, without a copy; the cast is there because VST
            // 3 takes non-const channel pointers.
            if (samples && stream->GetStride() == 1)
            {
                inputPointers[size_t(j)] = const_cast<float*>(samples) + done;
                continue;
            }
            // A single host input feeds the plug-in's further channels as well, so a mono source
            // reaches both sides of a stereo plug-in.
            if (!stream && blockInputs == 1)
            {
                stream = context.inputs->GetAt(0);
                samples = stream ? stream->GetSamples() : nullptr;
            }
            float* own = inputStreams[size_t(j)].data();
            if (samples)
            {
                const size_t stride = size_t(std::max(1, stream->GetStride()));
                for (int i = 0; i < m; ++i)
                    own[i] = samples[size_t(done + i) * stride];
            }
            else
            {
                std::fill(own, own + m, 0.f);
            }
            inputPointers[size_t(j)] = own;
        }
        for (int l = 0; l < outputTotal; ++l)
        {
            DSP::IAudioStream* stream = l < blockOutputs ? context.outputs->GetAt(l) : nullptr;
            float* samples = stream && stream->GetStride() == 1 ? stream->GetSamplesForWrite() : nullptr;
            // The plug-in writes straight into a contiguous host stream. A strided or absent one
            // is replaced by the own stream, which starts at 0 for each sub-block and is copied
            // out afterwards.
            outputPointers[size_t(l)] = samples ? samples + done : outputStreams[size_t(l)].data();
        }

        // Comes before the call, since it adds events and controller values to the lists that data
        // already points to.
        TakeMIDI(context, done, m);
        data.numSamples = m;
        processor->process(data);
        inputEvents->Clear();
        midiTarget->Recycle();
        SendOutputEvents(context.midiOutput);
        TakeOutputChanges();
        // The queued values have been delivered; leaving them would repeat them in the next
        // sub-block.
        inputChanges->Clear();

        // Strided outputs get their own stream's samples.
        for (int l = 0; l < outputTotal && l < blockOutputs; ++l)
        {
            DSP::IAudioStream* stream = context.outputs->GetAt(l);
            if (!stream || stream->GetStride() == 1)
                continue;
            float* samples = stream->GetSamplesForWrite();
            if (!samples)
                continue;
            const size_t stride = size_t(stream->GetStride());
            const float* own = outputStreams[size_t(l)].data();
            for (int i = 0; i < m; ++i)
                samples[size_t(done + i) * stride] = own[i];
        }
        // Moves the transport on, so that the next sub-block sees its own position.
        AdvanceProcessContext(processContext, m);
        // Ends the single pass of an empty block, which the loop condition alone would repeat
        // forever.
        if (m <= 0)
            break;
        done += m;
    }

    // Outputs beyond the plug-in's: a copy of a mono plug-in's output, else silence.
    for (int l = outputTotal; l < blockOutputs; ++l)
    {
        DSP::IAudioStream* stream = context.outputs->GetAt(l);
        float* samples = stream ? stream->GetSamplesForWrite() : nullptr;
        if (!samples)
            continue;
        const size_t stride = size_t(std::max(1, stream->GetStride()));
        // With one plug-in channel and two host outputs, the second output gets a copy of the
        // first; a plug-in with more channels leaves the surplus silent.
        DSP::IAudioStream* first = outputTotal == 1 && blockOutputs > 0 ? context.outputs->GetAt(0) : nullptr;
        const float* source = first ? first->GetSamples() : nullptr;
        const size_t sourceStride = first ? size_t(std::max(1, first->GetStride())) : 1;
        for (int i = 0; i < n; ++i)
            samples[size_t(i) * stride] = source ? source[size_t(i) * sourceStride] : 0.f;
    }
}

// ----- ticks -----

void CVST3AudioProcessor::IdleTick()
{
    if (!initialized)
        return;
    // Blocks have run since the last tick, so the count of idle ticks starts over.
    if (processedSinceTick.exchange(false))
    {
        idleTicks = 0;
    }
    else if (processedOnce)
    {
        const int before = idleTicks++;
        // Processing counts as stopped once more than 1498 ms of ticks have passed without a
        // block. If the period were 100 ms, the 15th tick would be the first to pass. TryLock
        // keeps the timer from waiting for audio.
        if ((before + 1) * IdlePeriodMs > 1498 && processLock.TryLock())
        {
            idleTicks = 0;
            processedOnce = false;
            processLock.Unlock();
        }
    }
    else
    {
        idleTicks = 0;
    }
    // While blocks still come, ProcessBlock delivers the values. When the lock is taken, this tick
    // is skipped and a later one tries again.
    if (processedOnce || !processLock.TryLock())
        return;
    if (processor)
    {
        // Sends what changed while the host was idle, so that the plug-in follows its controls
        // without audio; unchanged values cause no call.
        SendChangedValues();
        if (inputChanges->getParameterCount() > 0)
        {
            Vst::ProcessContext idleContext{};
            FillProcessContext(nullptr, sampleRate, idleContext);
            CallZeroLength(&idleContext);
        }
        inputChanges->Clear();
    }
    processLock.Unlock();
}

void CVST3AudioProcessor::UpdateTick()
{
    // Without a request the second flag is left alone. A request made while an update is still
    // waiting is absorbed, because that update will apply the pending values when it runs.
    if (updateRequested.exchange(0) == 0 || updatePosted.exchange(1) == 1)
        return;
    // If the posting fails, no command will clear the flag, so it is reset here; otherwise later
    // requests would be blocked for good.
    if (!invoker.InvokeAsync(new CPostedUpdate(*this, liveness), 1))
        updatePosted.exchange(0);
}

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
