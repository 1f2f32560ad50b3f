/*
 * Builds the whole mixer graph in one pass and publishes its controls in a fixed order. Small
 * helpers make the parameter descriptors, and shared steps append the stages that several kinds of
 * strip have in common. The input strips, the busses and the output strips each fill one
 * parallelizer, which sums its branches and joins the mixer as item 0, 1 or 2. The order of calls
 * is the interface: a parameter's index is the number of parameters added before it, and the
 * header's position constants must agree. Some mappings point ahead, to positions whose parameters
 * are added only at the end.
 */
#include "PluginsFilters/NetMixer/NetMixer.h"

#include <cstdio>
#include <string>

#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "PluginsFilters/NetMixer/MixerInitConfigs.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "PluginsFilters/NetMixer/MultiBusSummer.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "PluginsFilters/NetMixer/PluginSlotChain.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"
#include "Velmo/Audio/DSP/Filters/BusSelector.h"
#include "Velmo/Audio/DSP/Filters/ChannelsSelector.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/Filters/FaderGain.h"
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakMeter.h"
#include "Velmo/Audio/Plugin/PluginsChainFilter.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"
#include "Velmo/Audio/DSP/Filters/StereoSpread.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace PluginsFilters
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;
using Velmo::DataModel::Objects::CCustomPropertyInfo;
using Velmo::DataModel::Objects::CEnumToText;
using Velmo::DataModel::Objects::CMTSharedMetadata;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::CParamValueToText;
using Velmo::DataModel::Objects::CStringInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using Velmo::Runtime::IClonableNamedObjectsFactory;

namespace
{
CParamInfo Switch(const std::string& name, double defaultValue, const char* list,
                  const IClonableNamedObjectsFactory* metadata)
{
    return CParamInfo(TwoStateParam, 0, 1, defaultValue, name.c_str(), "", "", new CEnumToText(list, 0, false),
                      nullptr, metadata);
}

// The texts are numbered from the minimum, so the list needs maximum - minimum + 1 entries. "Local
// Machine;Network" over 1 to 2 puts the first text at 1; "Master Clock" over -2 to 6 has nine
// texts, with "None" at -2 and "Bus 1" at 0.
CParamInfo Listed(const std::string& name, int minimum, int maximum, double defaultValue, const char* list,
                  const IClonableNamedObjectsFactory* metadata)
{
    return CParamInfo(IntegerParam, minimum, maximum, defaultValue, name.c_str(), "", "",
                      new CEnumToText(list, minimum, false), nullptr, metadata);
}

CParamInfo Formatted(int type, const std::string& name, double minimum, double maximum, double defaultValue,
                     const char* unit, const char* format, const IClonableNamedObjectsFactory* metadata)
{
    return CParamInfo(type, minimum, maximum, defaultValue, name.c_str(), unit, "",
                      new CParamValueToText(format, false, "{value}"), nullptr, metadata);
}

// A copy of a sub-filter's descriptor under another name and metadata.
CParamInfo Renamed(const IConstParamInfo& source, const std::string& name, const IClonableNamedObjectsFactory* metadata)
{
    // The changes go to a copy, so the sub-filter's own descriptor keeps its name and metadata.
    CParamInfo copy(source);
    copy.SetName(name.c_str());
    copy.SetMetadata(metadata);
    return copy;
}

// One plain function per threshold, so that the tests can sit in a table and be handed to
// SetEnableParam. The comparison is strict: Above<2> is false at 2 and true at 3.
template <int K>
bool Above(double value)
{
    return value > K;
}

// Indexed by threshold. Input strip i takes entry i - 1, so "Inputs" at 3 enables strips 1 to 3.
// Network bus n takes entry n, because the self strip counts as the first bus: "Busses" at 3
// enables network busses 1 and 2 beside it.
constexpr CAggregateFilter::EnableTest AboveTests[] = {Above<0>, Above<1>, Above<2>, Above<3>,
                                                       Above<4>, Above<5>, Above<6>, Above<7>};

// Main configuration N x 2C; alternatives of d inputs and c outputs in steps of C, the
// channels grouped in busses of C ("Master", then "Aux" for the outputs).
CProcessInfo MakeProcessInfo(int n, int outputs, int c)
{
    // The step c must be above zero or the loops would not advance. With n = 4, outputs = 4 and c
    // = 2 the list is 2 in 2 out, 4 in 2 out, 2 in 4 out, 4 in 4 out. Channels beyond a multiple
    // of c are not offered: n = 5 gives the same list.
    std::vector<CIOConfiguration> alternatives;
    for (int out = c; out <= outputs; out += c)
        for (int in = c; in <= n; in += c)
        {
            std::vector<CBusInfo> inBusses, outBusses;
            // Bus b starts at channel b * c: four inputs with c = 2 make two busses, at channels 0
            // and 2.
            for (int b = 0; b * c < in; ++b)
                inBusses.emplace_back(c, "Input", b * c);
            for (int b = 0; b * c < out; ++b)
                outBusses.emplace_back(c, b == 0 ? "Master" : "Aux", b * c);
            alternatives.emplace_back(in, out, nullptr, nullptr, nullptr, int(inBusses.size()),
                                      int(outBusses.size()), inBusses.data(), outBusses.data());
        }
    return CProcessInfo(int(alternatives.size()), alternatives.data(), 0);
}

std::string Number(int value) { return std::to_string(value); }

// The address of a descriptor that lives until the end of the full expression.
template <class T>
const T* Ptr(const T& value)
{
    return &value;
}
} // namespace

CNetMixer::CNetMixer(bool masterRecorder, int inputChannelCount, int busChannelCount,
                     Velmo::System::CWorkerThreadsPool* pool)
    : CFilterChain(13), masterRecorder(masterRecorder),
      pool(pool ? pool : Velmo::System::CWorkerThreadsPool::GetSharedInstance())
{
    BuildGraph(inputChannelCount, busChannelCount);
    // Runs here directly, before the background task exists, so a take name is ready for the first
    // block and no second writer can be at work on it.
    PrepareTakeName();
    takeNameTask.reset(Velmo::System::CWorkerThreadsPool::GetBackgroundInstance()->CreateTask(&takeNameCommand, 0));
}

CNetMixer::~CNetMixer()
{
    // The task goes first because its command calls a method of this object, which writes members
    // that are about to be destroyed.
    takeNameTask.reset();
    // Every link is asked to stop before the graph is torn down, which happens only after this
    // body, in the base class. The stops can then overlap instead of each starting when the one
    // before has ended.
    for (int n = 0; n < NetworkBussesCount; ++n)
    {
        if (receives[size_t(n)])
            receives[size_t(n)]->RequestStop();
        if (sends[size_t(n)])
            sends[size_t(n)]->RequestStop();
    }
    Hold(paramsMap, nullptr);
    Hold(midiMap, nullptr);
    Hold(routedMap, nullptr);
    Hold(selfValue, nullptr);
}

// Takes the new reference before it drops the old one: if both are the same item and this was its
// last reference, the opposite order would destroy it before it is taken again. A null item just
// lets go of the held one, as the destructor does.
void CNetMixer::Hold(CustomItem*& held, CustomItem* item)
{
    if (item)
        item->AddRef();
    if (held)
        held->Release();
    held = item;
}

// The order matters throughout. The router must exist before the chains whose plug-in slots
// receive it, the shared metadata before the descriptors that point to it, and the recordings
// folder before the recorders that are given its path. The sections then follow in the order of
// their parameter positions.
void CNetMixer::BuildGraph(int n, int c)
{
    SetProductInfo(MakeEffectProductInfo("Gainhall"));
    SetProcessInfo(MakeProcessInfo(n, 2 * c, c));
    // Room for the mixer's own descriptors (90 today): a growing collection copies every
    // descriptor it holds, metadata included.
    ownParams.items.reserve(128);
    ownCustomProperties.items.reserve(8);
    // Port 0 (the host's MIDI, the master clock's target) and the last port (flushed to the
    // block's MIDI input target) are always in use; the other ports and the merged inputs get
    // their storage when a MIDI map first uses them.
    router = std::make_unique<Velmo::Audio::MIDI::CMIDIRouter>(ChainsCount, true,
                                                                std::initializer_list<int>{0, ChainsCount - 1});
    selfNode = std::make_unique<Velmo::Audio::MIDI::CMIDIRouterNode>(*router, router->CreateInput(SelfMIDISlot, 1));

    // Two shared attribute sets for the descriptors below: "locked" carries the attribute
    // outright, "lockable" carries it with a default of false. The mixer owns both, and the raw
    // pointers handed out refer to these objects.
    locked = std::make_unique<Metadata>();
    locked->AddLockedAttribute();
    lockable = std::make_unique<Metadata>();
    CMTSharedMetadata::AddLockedAttributeWithDefault(*lockable, false);

    // The path is released whether or not the call succeeded; deleting null does nothing. On
    // failure recordingsFolder keeps its initial empty value, and the recorders are created with
    // that.
    char* folder = nullptr;
    if (Velmo::System::GetDocumentsSubfolderPath("Ostrand Audio", "Ostrand's Gainhall", folder, true) && folder)
        recordingsFolder = std::string(folder) + "/Recordings";
    delete[] folder;

    // These two take positions 0 and 1. A parameter inserted anywhere in the build moves all later
    // ones, so the position constants must change with it.
    AddInputParam(Switch("Spillover", 0, "Off;On", locked.get()));
    AddInputParam(Switch("Multicore", 0, "Off;On", nullptr));
    BuildStrips(n, c);
    BuildBusses(c);
    BuildOutputs(c);
    AddMixerControls();
    NumberSlotsByProperty();
}

// Runs last, when the indices of the mixer's own three properties are known. With one property per
// slot, properties 0 to 67 are the slots of the first 17 chains, 68 to 70 are the two maps and
// "Self" and stay at -1, and property 71 is slot 68, the first of the aux chain.
void CNetMixer::NumberSlotsByProperty()
{
    // The chains' slot properties come in chain order; only the mixer's own three are not slots.
    const int count = GetInputCustomPropertyInfos().GetCount();
    slotOfProperty.assign(size_t(count), -1);
    int next = 0;
    for (int i = 0; i < count && next < ChainsCount * SlotsPerChain; ++i)
        if (i != paramsMapIndex && i != midiMapIndex && i != selfIndex)
            slotOfProperty[size_t(i)] = next++;
}

// chainIndex numbers the chains across the mixer: 0 to 7 the input strips, 8 the self strip, 9 to
// 15 the network busses, 16 master, 17 aux. The chains must be built in that order, because the
// MIDI slot list and the slot numbering both count through them.
void CNetMixer::AddPluginsChain(CFilterChain& chain, const std::string& prefix, int chainIndex)
{
    CPluginsChainFilter* slots = CreatePluginSlotChain(StereoProcessInfo(), router.get(), midiSlots, SlotsPerChain, true);
    pluginsChains[size_t(chainIndex)] = slots;
    chain.AddFilter(slots, true);
    chain.MapAllObjects(prefix.c_str(), nullptr);
}

void CNetMixer::AddRecorder(CFilterChain& chain, const std::string& prefix, int chainIndex, bool arm, int channels)
{
    CFileRecorder::Create create;
    create.channelsCount = channels;
    create.directory = recordingsFolder.c_str();
    // The prefixes end in a space to join parameter names; a file name must not, so "IN1 " becomes
    // "IN1". The string has to outlive the recorder's construction, since the create block only
    // points to it.
    std::string name = prefix;
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    create.file = name.c_str();
    // A take name is stored there on the audio thread: no allocation then.
    create.subFolderReserve = TakeNameSize;
    auto* recorder = new CFileRecorder(create);
    recorders[size_t(chainIndex)] = recorder;
    // UpdateTransport tells every recorder of each change of the host's record state.
    recorder->AnnounceTransportChanges();
    chain.AddFilter(recorder, true);
    // With an arm switch, the user sets parameter 0 and the file string is shown as well. Without
    // one, parameter 0 is held at 1, the value of "Armed", and no parameter is added to the chain,
    // so the positions after it do not depend on whether this recorder exists.
    if (arm)
    {
        chain.MapInputParamAs(0, Ptr(Switch(prefix + "Arm", 0, "Off;Armed", lockable.get())));
        CStringInfo file(*recorder->GetInputStringInfos().GetAt(1));
        file.SetMetadata(lockable.get());
        chain.MapInputStringAs(1, &file);
    }
    else
        chain.SetInputParamConstant(0, 1);
    if (recorder->GetOutputParamInfos().GetCount() > 0)
        chain.MapOutputParamAs(0, nullptr);
}

void CNetMixer::AddTrim(CFilterChain& chain, const std::string& prefix, int channels)
{
    CGain::Create trim;
    trim.channelsCount = channels;
    trim.minGain = -40.0;
    trim.maxGain = 40.0;
    auto* gain = new CGain(trim);
    chain.AddFilter(gain, true);
    chain.MapInputParamAs(0, Ptr(Renamed(*gain->GetInputParamInfos().GetAt(0), prefix + "Trim", lockable.get())));
}

// The order of these steps fixes where mute, solo and the reserved parameter sit at the end of
// each strip's block of positions. Solo and reserved are added to the chain without being mapped
// to a filter in it; solo takes effect only through the mixer, which has to look at all strips
// together.
void CNetMixer::AddStripEnd(CFilterChain& chain, const std::string& prefix, int channels, const SStripEndNames& names)
{
    chain.AddFilter(new CSimplePan(), true);
    chain.MapInputParams(prefix.c_str(), nullptr, lockable.get());
    CFaderGain::Create fader;
    fader.channelsCount = channels;
    chain.AddFilter(new CFaderGain(fader), true);
    chain.MapInputParams(prefix.c_str(), nullptr, lockable.get());
    chain.AddFilter(new CMuteFilter(channels), true);
    chain.AddEnableParam(names.mute.c_str(), false, lockable.get());
    chain.AddInputParam(Switch(names.solo, 0, "Off;On", lockable.get()));
    chain.AddInputParam(Formatted(ContinuousParam, names.reserved, 0, 1, 0, "", "%.2f", nullptr));
    AddPeakMeter(chain, channels);
}

void CNetMixer::AddPeakMeter(CFilterChain& chain, int channels)
{
    CPeakMeter::Create create;
    create.channelsCount = channels;
    create.secondary = false;
    chain.AddFilter(new CPeakMeter(create), true);
    // The meter has four outputs per channel and the first two are shown: for two channels these
    // are outputs 0, 1, 4 and 5.
    for (int k = 0; k < channels; ++k)
    {
        chain.MapOutputParamAs(4 * k, nullptr);
        chain.MapOutputParamAs(4 * k + 1, nullptr);
    }
}

// Item 0 of the mixer. It shows the strip count and then 14 parameters for each of eight strips, 1
// + 8 * 14 = 113, which fill positions 2 to 114 and leave 115 for the self strip.
void CNetMixer::BuildStrips(int n, int c)
{
    strips = new CMultiCoreFilterParallelizer(9, pool);
    strips->multiCore = false;
    // Added before the strips so that it lands on PosInputs and its index is there for their
    // enable tests.
    const int inputsParam = strips->AddInputParam(
        Formatted(IntegerParam, "Inputs", 1, 8, 1, "strips", "%.0f", lockable.get()));
    for (int i = 1; i <= StripsCount; ++i)
    {
        const std::string p = "IN" + Number(i) + " ";
        auto* chain = new CFilterChain(8);
        CChannelsSelector::Create selector;
        selector.inputsCount = n;
        selector.outputsCount = c;
        selector.channelsParameter = true;
        chain->AddFilter(new CChannelsSelector(selector), true);
        chain->MapInputParams(p.c_str(), nullptr, lockable.get());
        AddTrim(*chain, p, c);
        AddPluginsChain(*chain, p, i - 1);
        // The recorder follows the plug-ins but comes before pan, fader and mute: a take holds the
        // processed sound, untouched by the mix settings. The self strip and the network busses
        // record ahead of their plug-ins instead.
        AddRecorder(*chain, p, i - 1, true, c);
        AddStripEnd(*chain, p, c, {p + " Mute", p + "Solo ", p + "Reserved"});
        strips->AddFilter(chain, true);
        strips->SetEnableParam(inputsParam, AboveTests[i - 1]);
        strips->MapAllObjects(nullptr, nullptr);
    }
    // Marks where the summer's own parameters begin on the parallelizer. Those below it are shown
    // by the mixer right away; those from it on are tied to the routing and timing positions, so
    // they must not be shown a second time.
    const int summerFirst = strips->GetInputParamInfos().GetCount();
    strips->AddSummingFilter(new CMultiBusSummer(c, StripsCount, 2, 1, true), true);
    strips->SetSummingClearsOutputs(true);
    strips->SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
    strips->MapInputParams(nullptr, nullptr, nullptr);

    AddFilter(strips, true);
    SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
    for (int k = 0; k < summerFirst; ++k)
        MapItemInputParam(0, k, nullptr, nullptr, nullptr);
    MapInputStrings(nullptr, nullptr);
    MapInputCustomProperties(nullptr, nullptr);
    MapOutputParams(nullptr, nullptr);
    MapOutputStrings(nullptr, nullptr);
    // The target parameters do not exist yet: AddMixerControls adds them later, at exactly these
    // positions. The summer takes two switches per strip, so strip 3 to "Others" is k = 5,
    // position 352. The eight timing switches follow those sixteen.
    for (int k = 0; k < 2 * StripsCount; ++k)
        MapInputParamTo(summerFirst + k, PosStripRoutingFirst + k, 1, 0);
    for (int k = 0; k < StripsCount; ++k)
        MapInputParamTo(summerFirst + 2 * StripsCount + k, PosTimingFirst + k, 1, 0);
}

// Item 1 of the mixer: the self strip, then the seven network busses, each a branch of one
// parallelizer. The self strip has no enable test and so runs at any bus count.
void CNetMixer::BuildBusses(int c)
{
    busses = new CMultiCoreFilterParallelizer(9, pool);
    busses->multiCore = false;

    // The self strip.
    {
        const std::string p = "Self ";
        auto* chain = new CFilterChain(9);
        // "Me": the first of the strips' two output groups.
        latencyFilters[0] = new CGainhallLatencyFilter(2, 2, 2);
        chain->AddFilter(latencyFilters[0], true);
        // Parameter 0 chooses the group of channels the filter reads: 0 here, 1 on the network
        // busses. It is held constant, so it takes no position.
        chain->SetInputParamConstant(0, 0);
        chain->SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
        AddTrim(*chain, p, c);
        AddRecorder(*chain, p, 8, true, c);
        AddPluginsChain(*chain, p, 8);
        AddStripEnd(*chain, p, c, {"Self Mute", "Self Solo", "Self Reserved"});
        busses->AddFilter(chain, true);
        busses->MapAllObjects(nullptr, nullptr);
    }
    const int resamplingParam =
        busses->AddInputParam(Listed("Resampling", 0, 2, 0, "Fast;Medium;Best", nullptr));
    // Counts the self strip too, hence the range 1 to 8 for seven network busses. At 1 only the
    // self strip is enabled; the default 2 adds the first network bus.
    const int bussesParam = busses->AddInputParam(
        Formatted(IntegerParam, "Busses", 1, 8, 2, "busses", "%.0f", lockable.get()));
    CStringInfo nickname("Nickname", "", "YOUR NAME");
    nickname.SetMetadata(lockable.get());
    const int nicknameString = busses->AddInputString(nickname);

    // Starts with the self strip's 11 parameters, "Resampling" and "Busses". These 13 fill
    // positions 115 to 127, so the first network bus begins at 128.
    std::vector<int> exposed; // parallelizer params the mixer shows, in order
    for (int k = 0; k < busses->GetInputParamInfos().GetCount(); ++k)
        exposed.push_back(k);
    for (int n = 1; n <= NetworkBussesCount; ++n)
    {
        const std::string q = "B" + Number(n) + " ";
        // Default ports are ten apart, 8010 for bus 1 up to 8070 for bus 7. Send and receive of
        // one bus share the default.
        const double port = 8010 + 10 * (n - 1);
        auto* chain = new CFilterChain(11);
        // Must be the chain's first string: the loop that shows the chain's strings starts at 1 to
        // leave this one out, as the single nickname of the parallelizer feeds it on every bus.
        const int chainNickname = chain->AddInputString(CStringInfo("Nickname", "", "YOUR NAME"));
        // One scope for both directions: the send and the receive below are each tied to this
        // parameter, which sits at position 0 of the chain.
        const int scope = chain->AddInputParam(Listed(q + "Scope", 1, 2, 2, "Local Machine;Network", lockable.get()));
        // "Others": the second of the strips' two output groups.
        latencyFilters[size_t(n)] = new CGainhallLatencyFilter(2, 2, 2);
        chain->AddFilter(latencyFilters[size_t(n)], true);
        chain->SetInputParamConstant(0, 1);
        chain->SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());

        auto* send = new CNetworkClientFilter(c);
        sends[size_t(n - 1)] = send;
        send->SetLatencyWatch(&latencyWatch);
        const int sendItem = chain->AddFilter(send, true);
        chain->MapInputParamTo(CNetworkClientFilter::ParamScope, scope, 1, 0);
        chain->MapInputParamAs(CNetworkClientFilter::ParamSend, Ptr(Switch(q + "Send", 0, "Off;On", lockable.get())));
        chain->MapInputParamAs(CNetworkClientFilter::ParamPort,
                               Ptr(Formatted(IntegerParam, q + "Send Port", 0, 65535, port, "", "%.0f", lockable.get())));
        chain->MapInputParam(CNetworkClientFilter::ParamPacket, q.c_str(), nullptr, lockable.get());
        chain->MapInputParam(CNetworkClientFilter::ParamCompression, q.c_str(), nullptr, lockable.get());
        chain->SetInputParamConstant(CNetworkClientFilter::ParamSendAudio, 1);
        chain->SetInputParamConstant(CNetworkClientFilter::ParamSendMIDI, 0);
        send->SetMIDIInputSendable(false);
        chain->MapInputParam(CNetworkClientFilter::ParamLatencyComp, q.c_str(), nullptr, nullptr);
        chain->MapOutputStrings(nullptr, nullptr);
        chain->MapInputStringTo(0, chainNickname);
        CStringInfo hostname(*send->GetInputStringInfos().GetAt(1));
        hostname.SetDefaultValue("");
        hostname.SetMetadata(lockable.get());
        chain->MapInputStringAs(1, &hostname);

        auto* receive = new CNetworkServerFilter(c, "QX Gainhall");
        receives[size_t(n - 1)] = receive;
        receive->SetLatencyWatch(&latencyWatch);
        receive->SetMIDIThruUsable(false); // "MIDI Thru" is not mapped: held at its default, off
        // Possible only once both ends of the bus exist, so it cannot move up to the other
        // settings of the send.
        send->SetPairedReceiver(receive);
        chain->AddFilter(receive, true);
        chain->MapInputParamTo(CNetworkServerFilter::ParamScope, scope, 1, 0);
        chain->MapInputParamAs(CNetworkServerFilter::ParamReceive,
                               Ptr(Switch(q + "Receive ", 0, "Off;On", lockable.get())));
        chain->MapInputParamAs(CNetworkServerFilter::ParamPort,
                               Ptr(Formatted(IntegerParam, q + "Rcv Port ", 0, 65535, port, "", "%.0f", lockable.get())));
        chain->MapInputParam(CNetworkServerFilter::ParamBuffer, q.c_str(), nullptr, lockable.get());
        chain->MapInputParam(CNetworkServerFilter::ParamResampling, q.c_str(), nullptr, lockable.get());
        CParamInfo drift = Renamed(*receive->GetInputParamInfos().GetAt(CNetworkServerFilter::ParamDriftComp),
                                   q + "Drift Comp", lockable.get());
        // The default is changed on a copy; the receive filter's own descriptor stays as it was.
        drift.SetDefault(1);
        chain->MapInputParamAs(CNetworkServerFilter::ParamDriftComp, &drift);
        chain->MapInputParam(CNetworkServerFilter::ParamDropoutsReset, q.c_str(), nullptr, lockable.get());
        chain->MapInputParam(CNetworkServerFilter::ParamUPnP, q.c_str(), nullptr, lockable.get());
        chain->MapInputParam(CNetworkServerFilter::ParamLatencyComp, q.c_str(), nullptr, nullptr);
        chain->MapOutputStrings(q.c_str(), nullptr);
        chain->MapOutputParams(q.c_str(), nullptr);
        chain->MapInputStringTo(0, chainNickname);
        // A parameter of the send, mapped only after the receive's so that it comes at chain
        // position 14. Less the three parameters the mixer leaves out before it, that is
        // BusSendClock, 11. Mapping it beside the other send parameters would shift all that
        // follow.
        chain->MapItemInputParam(sendItem, CNetworkClientFilter::ParamClock, q.c_str(), nullptr, lockable.get());

        AddTrim(*chain, q, c);
        AddRecorder(*chain, q, 8 + n, true, c);
        AddPluginsChain(*chain, q, 8 + n);
        AddStripEnd(*chain, q, c, {q + "Mute", q + "Solo", q + "Reserved1"});

        const int item = busses->AddFilter(chain, true);
        busses->SetEnableParam(bussesParam, AboveTests[n]);
        // All busses share one resampling quality, so this chain parameter is tied to the common
        // one and the loop below skips it.
        busses->MapInputParamTo(BusChainResampling, resamplingParam, 1, 0);
        const int chainParams = chain->GetInputParamInfos().GetCount();
        for (int k = 0; k < chainParams; ++k)
        {
            if (k == BusChainResampling)
                continue;
            // Every other chain parameter gets an index on the parallelizer, but the two latency
            // compensation switches are kept out of the mixer's list and can be reached only
            // through the parallelizer. Of 26 chain parameters 23 remain, which is BusWidth; mute
            // moves from 23 in the chain to 20 in the mixer.
            const int r = busses->MapItemInputParam(item, k, nullptr, nullptr, nullptr);
            if (k != BusChainSendLatencyComp && k != BusChainReceiveLatencyComp)
                exposed.push_back(r);
        }
        busses->MapInputStringTo(0, nicknameString);
        for (int k = 1; k < chain->GetInputStringInfos().GetCount(); ++k)
            busses->MapInputStringAs(k, nullptr);
        busses->MapInputCustomProperties(nullptr, nullptr);
        busses->MapOutputParams(nullptr, nullptr);
        busses->MapOutputStrings(nullptr, nullptr);
    }
    // Not added to the exposed list: AddMixerControls shows it later, at PosLatencyComp, and needs
    // the index kept here.
    bussesLatencyCompParam = busses->AddInputParam(Switch("Latency Comp", 0, "Off;On", lockable.get()));
    const int summerFirst = busses->GetInputParamInfos().GetCount();
    busses->AddSummingFilter(new CMultiBusSummer(c, 8, 2, 0, true), true);
    busses->SetSummingClearsOutputs(true);
    busses->SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
    busses->MapInputParams(nullptr, nullptr, nullptr);

    AddFilter(busses, true);
    SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
    for (int k : exposed)
        MapItemInputParam(1, k, nullptr, nullptr, nullptr);
    MapInputStrings(nullptr, nullptr);
    MapInputCustomProperties(nullptr, nullptr);
    MapOutputParams(nullptr, nullptr);
    MapOutputStrings(nullptr, nullptr);
    // Eight branches, the self strip included, with two switches each. As with the strips, the
    // target parameters are added later, at these positions.
    for (int k = 0; k < 16; ++k)
        MapInputParamTo(summerFirst + k, PosBusRoutingFirst + k, 1, 0);
}

void CNetMixer::BuildOutputs(int c)
{
    outputs = new CMultiCoreFilterParallelizer(3, pool);
    outputs->multiCore = false;
    CFaderGain::Create fader;
    fader.channelsCount = c;
    CBusSelector::Create selector;
    selector.bussesCount = 2;
    selector.channelsPerBus = 2;
    CBrickwallLimiter::Create limiter;
    limiter.channelsCount = c;

    // Master and aux differ in the bus they select, their names, their chain index and their
    // recorder. The recorder sits after the limiter, so a take holds the finished output. Without
    // masterRecorder the master chain has none, and its entry in recorders stays null.
    auto buildStrip = [&](bool aux)
    {
        const std::string p = aux ? "Aux " : "Master ";
        auto* chain = new CFilterChain(8);
        chain->AddFilter(new CBusSelector(selector), true);
        chain->SetInputParamConstant(0, aux ? 1 : 0);
        chain->SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
        AddPluginsChain(*chain, p, aux ? 17 : 16);
        chain->AddFilter(new CStereoSpread(), true);
        chain->MapInputParams(aux ? "Aux " : nullptr, nullptr, lockable.get());
        chain->AddFilter(new CFaderGain(fader), true);
        chain->MapInputParams(p.c_str(), nullptr, lockable.get());
        chain->AddFilter(new CMuteFilter(c), true);
        chain->AddEnableParam(aux ? "Aux Mute" : "Mute", false, nullptr);
        chain->AddFilter(new CBrickwallLimiter(limiter), true);
        chain->MapOutputParams(nullptr, nullptr);
        chain->AddEnableParam(aux ? "Aux Limiter" : "Limiter", true, locked.get());
        if (aux || masterRecorder)
            AddRecorder(*chain, aux ? "Aux " : "Master", aux ? 17 : 16, aux, c);
        AddPeakMeter(*chain, c);
        return chain;
    };

    outputs->AddFilter(buildStrip(false), true);
    outputs->MapAllObjects(nullptr, nullptr);
    // Both counts are taken before "Aux" and its strip are added, and so mark where the master's
    // share ends.
    const int masterParams = outputs->GetInputParamInfos().GetCount();
    const int masterProperties = outputs->GetInputCustomPropertyInfos().GetCount();
    const int auxParam =
        outputs->AddInputParam(Listed("Aux", 0, 1, 0, "Aux Disabled;Aux Enabled", lockable.get()));
    // Must stand between the two strips: 17 chains of four slots come before it, 17 * 4 = 68,
    // which is SelfMIDISlot. The aux strip's slots follow it.
    midiSlots.push_back(selfNode.get());
    outputs->AddFilter(buildStrip(true), true);
    outputs->SetEnableParam(auxParam, AboveTests[0]);
    outputs->MapAllObjects(nullptr, nullptr);
    outputs->AddSummingFilter(new CMultiBusSummer(c, 2, 2, 0, true), true);
    outputs->SetSummingClearsOutputs(true);
    outputs->SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
    // Fixed routing as a two by two identity: the master strip goes only to the first output bus,
    // the aux strip only to the second.
    outputs->SetInputParamConstant(0, 1);
    outputs->SetInputParamConstant(1, 0);
    outputs->SetInputParamConstant(2, 0);
    outputs->SetInputParamConstant(3, 1);

    AddFilter(outputs, true);
    SetInitConfigAdapter(&CHardWiredInitConfig::GetInstance());
    // Only the master's part is shown now, at positions 289 to 296. The macros and the mixer's own
    // properties come between it and the aux part, so the two counts are kept for AddMixerControls
    // to go on from.
    for (int k = 0; k < masterParams; ++k)
        MapItemInputParam(2, k, nullptr, nullptr, nullptr);
    for (int k = 0; k < masterProperties; ++k)
        MapItemInputCustomPropertyAs(2, k, nullptr);
    MapOutputParams(nullptr, nullptr);
    MapOutputStrings(nullptr, nullptr);
    outputMasterParams = masterParams;
    outputMasterProperties = masterProperties;
}

// Adds what comes after the master strip, in position order. It needs all three sections finished,
// since it uses their parameter indices and the full list of MIDI slots.
void CNetMixer::AddMixerControls()
{
    // Macros.
    CMTSharedMetadata macroMetadata;
    // Each macro gets metadata of its own because the default display name differs, from "Control
    // 01" to "Control 40". They fill positions 297 to 336.
    for (int j = 1; j <= MacrosCount; ++j)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Control %02d", j);
        CMTSharedMetadata metadata;
        metadata.AddStringAttribute("display_name", CStringInfo("Display Name", "", name));
        metadata.AddReadOnlyParamAttribute(
            "is_macro", CParamInfo(TwoStateParam, 1, 1, 1, "Is Macro", "", "", new CEnumToText("No;Yes", 0, false)));
        AddInputParam(Formatted(ContinuousParam, name, 0, 100, 0, "%", "%.1f", &metadata));
    }
    auto* table = new Velmo::Audio::MIDI::CMIDIRoutingTable();
    // The default map has one connection for each entry of the slot list, the mixer's own
    // included, so it can be made only when all chains are built.
    for (int k = 0; k < int(midiSlots.size()); ++k)
        table->AddConnection({0, 0, 1, k, 0});
    CCustomPropertyInfo paramsMapInfo("Params Map");
    paramsMapInfo.SetDefaultValue(Velmo::Audio::PluginHost::CParamsMappingTable());
    paramsMapIndex = AddInputCustomProperty(paramsMapInfo);
    CCustomPropertyInfo midiMapInfo("MIDI Map");
    midiMapInfo.SetDefaultValue(*table);
    delete table;
    midiMapIndex = AddInputCustomProperty(midiMapInfo);
    CMTSharedMetadata selfMetadata;
    selfMetadata.AddPrivateAttributes();
    selfMetadata.AddLockedAttribute();
    selfIndex = AddInputCustomProperty(CCustomPropertyInfo("Self", "", &selfMetadata));

    // The rest of the output section: "Aux" and the aux strip.
    const int outputParams = outputs->GetInputParamInfos().GetCount();
    // Continues where the master's parameters stopped: "Aux" at 337, then the aux strip's nine at
    // 338 to 346.
    for (int k = outputMasterParams; k < outputParams; ++k)
        MapItemInputParam(2, k, nullptr, nullptr, nullptr);
    for (int k = outputMasterProperties; k < outputs->GetInputCustomPropertyInfos().GetCount(); ++k)
        MapItemInputCustomPropertyAs(2, k, nullptr);

    // The pairs must keep the summer's order, "Me" before "Others" for each strip, because
    // BuildStrips has already tied its switches to these positions by number.
    for (int i = 1; i <= StripsCount; ++i)
    {
        AddInputParam(Switch("IN" + Number(i) + "->Me", 1, "Off;On", lockable.get()));
        AddInputParam(Switch("IN" + Number(i) + "->Others", 1, "Off;On", lockable.get()));
    }
    // Eight rows, since the self strip is one of the branches being summed. Row m has its two
    // switches at 363 + 2 * (m - 1) and the position after it.
    for (int m = 1; m <= 8; ++m)
    {
        AddInputParam(Switch("B" + Number(m) + "->Master", 1, "Off;On", lockable.get()));
        AddInputParam(Switch("B" + Number(m) + "->Aux", 0, "Off;On", lockable.get()));
    }
    AddInputParam(Listed("Master Clock", -2, 6, -2, "None;Local;Bus 1;Bus 2;Bus 3;Bus 4;Bus 5;Bus 6;Bus 7",
                         lockable.get()));
    MapItemInputParam(1, bussesLatencyCompParam, nullptr, nullptr, nullptr);
    for (int i = 1; i <= StripsCount; ++i)
        AddInputParam(Switch("IN" + Number(i) + " Timing", 0, "Live;Synced", lockable.get()));

    // The outputs are added in a row, so the first index is enough: bus n is at firstLatencyOutput
    // + n - 1. The overrun counters below are numbered the same way from their own first index.
    for (int n = 1; n <= NetworkBussesCount; ++n)
    {
        const int r = AddOutputParam(
            Formatted(ContinuousParam, "B" + Number(n) + " Latency", 0, 1000, 0, "ms", "%.1f", nullptr));
        if (n == 1)
            firstLatencyOutput = r;
    }
    // The frames each bus's send dropped unsent because its link could not carry the stream
    // (the send side's overruns: the receiver hears each as a gap).
    for (int n = 1; n <= NetworkBussesCount; ++n)
    {
        const int r = AddOutputParam(
            Formatted(IntegerParam, "B" + Number(n) + " Send Overruns", 0, 1e6, 0, "", "%.0f", nullptr));
        if (n == 1)
            firstSendOverrunsOutput = r;
    }
}

} // namespace PluginsFilters
