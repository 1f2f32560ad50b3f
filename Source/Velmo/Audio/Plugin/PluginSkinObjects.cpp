/*
 * Publishes a connected plug-in's values, controls and DSP objects to a skin model under string
 * ids. ExposePluginObjects runs one short-lived CExposer through a pass per group; a pass skips
 * absent sources and ids the exposure refuses, then wraps getters and setters as described params
 * or takes the plug-in's own objects, and puts timer proxies in front of most of them. Helper
 * objects that outlive the exposer are handed to the model. Edits of persistent inputs, of the I/O
 * configuration and of the CC settings reach the caller's commands through the proxies' change
 * events.
 */
#include "Velmo/Audio/Plugin/PluginSkinObjects.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioEngineControl.h"
#include "Velmo/Audio/Plugin/ConstMIDICCMessageTimerProxy.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/PluginInternalsInterfaces.h"
#include "Velmo/Audio/Plugin/TransportControl.h"
#include "Velmo/CoreUtilities/CallbackHelper.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/CaptureObjectTimerProxy.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/ConstCaptureParamTimerProxy.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Audio::Plugin
{

namespace
{

using AppEngine::ISkinModel;
using AppEngine::ISkinModelExposure;
using DataModel::Objects::CCaptureParamTimerProxy;
using DataModel::Objects::CConstCaptureParamTimerProxy;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Objects::TCaptureValueWrapper;
using DataModel::Objects::TConstCaptureValueWrapper;

// Presents a getter of Source as a read-only param, G being the type the getter returns. Its
// descriptor is reached through GetInfo() and has to be filled in before the param is added to the
// model.
template <class Source, class G>
using TConstParamWrapper = TConstCaptureValueWrapper<Source, IConstParamInfo, CParamInfo, G>;
// The writable counterpart: T serves the getter and the setter alike, so a pair that disagrees on
// the value type does not fit.
template <class Source, class T>
using TParamWrapper = TCaptureValueWrapper<Source, IConstParamInfo, CParamInfo, T, T>;

constexpr double kLargestDouble = DBL_MAX;
// INT_MAX is 2147483647 on the usual platforms, which a double holds exactly, so the bound is not
// rounded when a row stores it.
constexpr double kLargestInt = INT_MAX;

// The text form of a row: the descriptor's own ("%.2f"), "%.0f", or a list of names.
struct SText
{
    // A semicolon-separated list such as "Off;On". When it is set, Describe doesn't look at the
    // integer flag.
    const char* names = nullptr;
    bool integer = false;
};
constexpr SText kDefaultText{};
constexpr SText kIntegerText{nullptr, true};

// What a row sets on its descriptor.
struct SRow
{
    // The strings in a row are borrowed. Some callers pass the c_str() of a temporary, which dies
    // at the end of the calling statement, so a row has to be used at once and must not be stored.
    const char* name;
    int type;
    const char* unit;
    double min;
    double max;
    double defaultValue;
    SText text;
};

void Describe(CParamInfo& info, const SRow& row)
{
    info.SetName(row.name);
    info.SetUnit(row.unit);
    info.SetMin(row.min);
    info.SetMax(row.max);
    info.SetDefault(row.defaultValue);
    info.SetType(row.type);
    // The minimum is passed as the number of the first name, so a list has to start with the name
    // of the lowest value. "Off;On" with minimum 0 gives 0 Off and 1 On; the I/O configuration
    // list has minimum -1, which puts "Auto" on -1 and the first configuration on 0.
    if (row.text.names != nullptr)
        info.SetValueToText(new DataModel::Objects::CEnumToText(row.text.names, static_cast<int>(row.min), false), 1);
    else if (row.text.integer)
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);
}

// The pattern must hold exactly one %d: "dsp.input%d" with 7 gives "dsp.input7". Text beyond 95
// characters is cut, which would make ids collide, so patterns have to stay well below that.
std::string Format(const char* pattern, int index)
{
    char text[96];
    std::snprintf(text, sizeof(text), pattern, index);
    return text;
}

// The selected I/O configuration as a skin writes it: only -1 (automatic) and the
// positions of the alternative configurations reach the internals, which use the value
// as an index.
class CIOConfigurationChoice
{
public:
    CIOConfigurationChoice(Core::TIValue<int>& selected, int count) : selected(selected), count(count) {}
    int Get() const { return selected.GetValue(); }
    void Set(int choice)
    {
        // With three configurations, -1 to 2 pass, while -2 and 3 are logged and leave the current
        // selection as it was. With none, only -1 passes.
        if (choice < -1 || choice >= count)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "dsp.audio_io_configuration: %d is not one of -1 to %d; not applied", choice,
                                         count - 1);
            return;
        }
        selected.SetValue(choice);
    }

private:
    // The model keeps this object after the exposing call has ended, so the referenced value must
    // stay alive for as long as the model may still use it.
    Core::TIValue<int>& selected;
    // Taken once, at exposure. If the list of configurations changes later, neither this bound nor
    // the names shown to the skin follow until the objects are exposed again.
    const int count;
};

// One call of ExposePluginObjects.
class CExposer
{
public:
    // Needs a model whose timer provider is not null, which ExposePluginObjects checks first. The
    // exposure and the commands may be null: a null exposure accepts every id, and a null command
    // is never attached.
    CExposer(const IPluginGUIConnections& connections, ISkinModel& model, ISkinModelExposure* exposure,
             Core::ICommand* changeCommand, Core::ICommand* nonTriggerChangeCommand, bool pollSources)
        : connections(connections),
          model(model),
          exposure(exposure),
          changeCommand(changeCommand),
          nonTriggerChangeCommand(nonTriggerChangeCommand),
          poll(pollSources),
          timer(model.GetTimerProvider())
    {
    }

    void ExposeEngineValues();
    void ExposeEngineControl();
    void ExposeTransport();
    void ExposeCpuMeter();
    void ExposeDSPObjects();
    void ExposeMIDI(Core::ICommand* inputMIDIChangeCommand, Core::ICommand* outputMIDIChangeCommand);

private:
    // Asked before anything is built for an id, so a refused id costs no wrapper, proxy or
    // callback. The built id is tested in full, so "dsp.input3" and "dsp.input3.paused" are
    // decided separately.
    bool Accepts(const std::string& id) const { return exposure == nullptr || exposure->IsExposed(id.c_str()); }

    // Gives the model ownership of an object it would otherwise know nothing about, and returns
    // the same pointer so that calls can be chained. Pass an object just once, since every call
    // creates another adapter that will destroy it.
    template <class T>
    T* Keep(T* object)
    {
        model.KeepObject(new CoreUtilities::TDestroyAdapter<T>(object));
        return object;
    }

    // Ties a command to an event through a helper the model keeps, so the link survives this
    // exposer. Each call adds one link, and several commands can hang on the same event. Callers
    // can pass their optional commands without testing them first.
    void Attach(Core::IEventProvider& event, Core::ICommand* command)
    {
        if (command != nullptr)
            Keep(new CoreUtilities::CCallbackHelper(&event, command));
    }

    // A described wrapper, kept, behind a read-only param proxy.
    template <class Wrapper>
    void AddReadOnly(const std::string& id, Wrapper* wrapper, const SRow& row, bool alwaysPoll)
    {
        // The wrapper goes to the keep list because the proxy is built on a plain pointer to it.
        // The descriptor is filled in before the proxy exists, so the model never sees an
        // undescribed param.
        Describe(Keep(wrapper)->GetInfo(), row);
        auto* proxy = new CConstCaptureParamTimerProxy(wrapper, timer);
        // Either reason is enough to poll. A source with a change event polls only when the caller
        // of ExposePluginObjects asked for it; one without an event passes true here, since
        // nothing else would reveal a new value.
        proxy->SetPolling(alwaysPoll || poll);
        model.AddConstParamTimerProxy(id.c_str(), proxy, exposure, 1);
    }

    // A described wrapper, kept, behind a writable param proxy; the proxy is returned.
    template <class Wrapper>
    CCaptureParamTimerProxy* AddWritable(const std::string& id, Wrapper* wrapper, const SRow& row, bool alwaysPoll)
    {
        // Same steps as AddReadOnly, but the returned proxy lets the caller attach commands to its
        // change event. A caller that drops the result, as the transport and sync rows do, exposes
        // a control whose edits run none of the change commands.
        Describe(Keep(wrapper)->GetInfo(), row);
        auto* proxy = new CCaptureParamTimerProxy(wrapper, timer);
        proxy->SetPolling(alwaysPoll || poll);
        model.AddParamTimerProxy(id.c_str(), proxy, exposure, 1);
        return proxy;
    }

    // The pause switch of `proxy` under `id` + ".paused", named `name` (the switch's
    // own id when null).
    template <class Proxy>
    void AddPauseSwitch(Proxy* proxy, const std::string& id, const char* name)
    {
        const std::string switchId = id + ".paused";
        if (!Accepts(switchId))
            return;
        // The switch acts on the proxy and not on the plug-in's object: pausing concerns what the
        // skin sees of the value. Callers name the const proxy class as Proxy, and a pointer to a
        // writable proxy converts to it, so one form serves inputs and outputs. No change event is
        // passed, and the wrapper goes to the model directly, without Keep or a timer proxy of its
        // own.
        auto* wrapper = new TParamWrapper<Proxy, bool>(proxy, &Proxy::IsPaused, &Proxy::SetPaused);
        const char* switchName = name != nullptr ? name : switchId.c_str();
        Describe(wrapper->GetInfo(), SRow{switchName, 0, nullptr, 0, 1, 0, kDefaultText});
        model.AddParam(switchId.c_str(), wrapper, exposure, 1);
    }

    // Hooks both commands up to the object's metadata. Unlike AttachInputCommands, this makes no
    // test for persistency or for a trigger before passing them on.
    void ConnectMetadataListeners(const DataModel::IConstObjectInfo& info)
    {
        AppEngine::ConnectMetadataListeners(model, info, changeCommand, nonTriggerChangeCommand);
    }
    void AttachInputCommands(Core::IEventProvider& event, const DataModel::IConstObjectInfo& info, bool trigger);

    // Runs expose(id, item) for each item of `items` whose id (the pattern with the index)
    // the exposure accepts.
    template <class Items, class Expose>
    void ForEachAccepted(Items* items, const char* pattern, Expose&& expose);
    template <class T, class Info, class Items>
    void ExposeInputObjects(Items* items, const char* pattern,
                            bool (ISkinModel::*add)(const char*, DataModel::TICaptureObjectTimerProxy<
                                                                     DataModel::TIConstCaptureObject<T, Info>,
                                                                     DataModel::TICaptureObject<T, Info>>*,
                                                    ISkinModelExposure*, int));
    template <class T, class Info, class Items>
    void ExposeOutputObjects(Items* items, const char* pattern,
                             bool (ISkinModel::*add)(const char*,
                                                     DataModel::TIConstCaptureObjectTimerProxy<
                                                         DataModel::TIConstCaptureObject<T, Info>>*,
                                                     ISkinModelExposure*, int));
    void ExposeInputCustomProperties();
    void ExposeInputParams();
    void ExposeOutputParams(IPluginGUIConnections::OutputParams* items, const char* pattern);
    void ExposeCCSettings(Containers::IVector<IMIDICCSetting>& settings, const char* prefix, bool inputs,
                          Core::ICommand* midiCommand);

    const IPluginGUIConnections& connections;
    ISkinModel& model;
    ISkinModelExposure* const exposure;
    Core::ICommand* const changeCommand;
    Core::ICommand* const nonTriggerChangeCommand;
    const bool poll;
    System::ITimerProvider* const timer;
};

// Commands of an input object of the DSP core: both for a persistent object, the
// non-trigger one left out for a trigger param.
void CExposer::AttachInputCommands(Core::IEventProvider& event, const DataModel::IConstObjectInfo& info, bool trigger)
{
    // An object that is not persistent gets no command, so moving it in the skin is not reported
    // as a change. A persistent trigger param gets the first command alone, and any other
    // persistent object gets both.
    if (!DataModel::IsPersistent(info))
        return;
    Attach(event, changeCommand);
    if (!trigger)
        Attach(event, nonTriggerChangeCommand);
}

void CExposer::ExposeEngineValues()
{
    using DoubleSource = Core::TIConstValue<double>;
    using IntSource = Core::TIConstValue<int>;
    // Each source is optional and is tested before its change event is taken from it. A missing
    // sample rate therefore skips this row alone and leaves the rest of the pass running.
    if (auto* sampleRate = connections.GetSampleRateValue(); sampleRate != nullptr && Accepts("dsp.sample_rate"))
        AddReadOnly("dsp.sample_rate",
                    new TConstParamWrapper<DoubleSource, double>(sampleRate, &DoubleSource::GetValue,
                                                                 &sampleRate->GetValueChangedEvent()),
                    SRow{"Sample Rate", 2, "Hz", 0, kLargestDouble, 0, kDefaultText}, false);
    if (auto* blockSize = connections.GetMaxBlockSizeValue(); blockSize != nullptr && Accepts("dsp.max_block_size"))
        AddReadOnly("dsp.max_block_size",
                    new TConstParamWrapper<DoubleSource, double>(blockSize, &DoubleSource::GetValue,
                                                                 &blockSize->GetValueChangedEvent()),
                    SRow{"Max Block Size", 2, "samples", 0, kLargestDouble, 0, kDefaultText}, false);

    const DSP::IProcessInfo* processInfo = connections.GetProcessInfo();
    auto* selected = connections.GetSelectedIOConfigurationValue();
    // Both parts are needed: the value holds the choice, and the process info supplies the names
    // and the number of choices. Without either one the id is not exposed at all.
    if (selected != nullptr && processInfo != nullptr && Accepts("dsp.audio_io_configuration"))
    {
        const auto& configurations = processInfo->GetIOConfigurations();
        // Builds the list in the order of the values, starting at -1. A first configuration named
        // "Stereo" with two channels each way and an unnamed second one with one in and two out
        // give "Auto;Stereo (2 in-2 out);1 in-2 out", which stand for -1, 0 and 1. Adding an entry
        // elsewhere would shift every later name onto the wrong configuration.
        std::string names = "Auto";
        for (int k = 0; k < configurations.GetCount(); ++k)
        {
            const DSP::IIOConfiguration& configuration = *configurations.GetAt(k);
            char counts[64];
            // Two ints of at most 11 characters plus the fixed text come to 30 characters, so the
            // buffer never cuts the counts.
            std::snprintf(counts, sizeof(counts), "%d in-%d out", configuration.GetInputs().GetCount(),
                          configuration.GetOutputs().GetCount());
            const char* name = configuration.GetName();
            names += ';';
            if (name != nullptr && name[0] != '\0')
                names += std::string(name) + " (" + counts + ")";
            else
                names += counts;
        }
        // Stands between the skin and the selected value so that each write passes the range
        // check. It has no event of its own, which is why the wrapper listens to the change event
        // of the value underneath.
        auto* choice = Keep(new CIOConfigurationChoice(*selected, configurations.GetCount()));
        auto* proxy = AddWritable(
            "dsp.audio_io_configuration",
            new TParamWrapper<CIOConfigurationChoice, int>(choice, &CIOConfigurationChoice::Get,
                                                           &CIOConfigurationChoice::Set,
                                                           &selected->GetValueChangedEvent()),
            SRow{"DSP Audio I/O Config", 1, nullptr, -1, static_cast<double>(configurations.GetCount() - 1), -1,
                 SText{names.c_str(), false}},
            false);
        // Both commands are attached outright: the selection is a plain value with no persistency
        // attribute to consult, so every change of it counts as a change.
        Attach(proxy->GetValueChangedEvent(), changeCommand);
        Attach(proxy->GetValueChangedEvent(), nonTriggerChangeCommand);
    }

    // These limits apply when there is no process info. The counts are still exposed then, with a
    // range that doesn't restrict them.
    double maxInputs = kLargestInt;
    double maxOutputs = kLargestInt;
    double maxInputBusses = kLargestInt;
    double maxOutputBusses = kLargestInt;
    if (processInfo != nullptr)
    {
        maxInputs = processInfo->GetInputs().GetCount();
        maxOutputs = processInfo->GetOutputs().GetCount();
        // The bus limits start from the default layout and grow to the largest found in any
        // alternative. With one input bus by default and alternatives of two and one, the maximum
        // becomes 2, so the count stays in range after a switch of configuration.
        int inputBusses = processInfo->GetInputBuses().GetCount();
        int outputBusses = processInfo->GetOutputBuses().GetCount();
        const auto& configurations = processInfo->GetIOConfigurations();
        for (int k = 0; k < configurations.GetCount(); ++k)
        {
            inputBusses = std::max(inputBusses, configurations.GetAt(k)->GetInputBuses().GetCount());
            outputBusses = std::max(outputBusses, configurations.GetAt(k)->GetOutputBuses().GetCount());
        }
        maxInputBusses = inputBusses;
        maxOutputBusses = outputBusses;
    }
    // One row per integer value that is only displayed. The source pointer may be null, which the
    // loop below tests before it uses it.
    struct SCountRow
    {
        const char* id;
        IPluginGUIConnections::IntValue* source;
        SRow row;
    };
    // The limits are copied into the rows here, so they have to be final before the table is
    // built.
    const SCountRow counts[] = {
        {"dsp.connected_inputs_count", connections.GetConnectedInputsCountValue(),
         SRow{"Connected Audio Inputs", 1, nullptr, 0, maxInputs, 0, kDefaultText}},
        {"dsp.connected_outputs_count", connections.GetConnectedOutputsCountValue(),
         SRow{"Connected Audio Outputs", 1, nullptr, 0, maxOutputs, 0, kDefaultText}},
        {"dsp.input_busses_count", connections.GetInputBussesCountValue(),
         SRow{"Audio Input Busses", 1, nullptr, 0, maxInputBusses, 0, kDefaultText}},
        {"dsp.output_busses_count", connections.GetOutputBussesCountValue(),
         SRow{"Audio Output Busses", 1, nullptr, 0, maxOutputBusses, 0, kDefaultText}},
        {"dsp.latency", connections.GetLatencyValue(), SRow{"Latency", 1, "spl", 0, kLargestInt, 0, kIntegerText}},
    };
    for (const SCountRow& count : counts)
    {
        if (count.source == nullptr || !Accepts(count.id))
            continue;
        AddReadOnly(count.id,
                    new TConstParamWrapper<IntSource, int>(count.source, &IntSource::GetValue,
                                                           &count.source->GetValueChangedEvent()),
                    count.row, false);
    }

    // The factory is called only once the id is accepted, because each created property is handed
    // straight to the model and nobody else would release it.
    if (ICustomPropertyFactory* stateFactory = connections.GetDSPStatePropertyFactory();
        stateFactory != nullptr && Accepts("dsp.state"))
        model.AddCustomProperty("dsp.state", stateFactory->CreateCustomProperty(), exposure, 1);
}

void CExposer::ExposeEngineControl()
{
    // Without an engine control there is no running state, no sync switch and, as ExposeTransport
    // goes through the same object, no transport either.
    IAudioEngineControl* engine = connections.GetAudioEngineControl();
    if (engine == nullptr)
        return;
    using Wrapper = TParamWrapper<IAudioEngineControl, bool>;
    // The wrapper type includes the setter because the sync switches below share it, but the
    // read-only proxy keeps the skin from using it: a skin can show whether the engine runs, not
    // start or stop it.
    if (Accepts("dsp.running"))
        AddReadOnly("dsp.running",
                    new Wrapper(engine, &IAudioEngineControl::IsRunning, &IAudioEngineControl::SetRunning,
                                &engine->GetRunningChangedEvent()),
                    SRow{"DSP Running", 0, nullptr, 0, 1, 0, kDefaultText}, false);
    // Getter and setter are held as member pointers so that one loop can build all the switches. A
    // new switch needs only a row, provided the engine reports its change through the sync event.
    struct SSyncRow
    {
        const char* id;
        const char* name;
        bool (IAudioEngineControl::*getter)() const;
        void (IAudioEngineControl::*setter)(bool);
    };
    const SSyncRow rows[] = {
        {"dsp.transport.mtc_sync", "MTC Sync", &IAudioEngineControl::IsMTCSync, &IAudioEngineControl::SetMTCSync},
        {"dsp.transport.midiclock_sync", "MIDI Clock Sync", &IAudioEngineControl::IsMIDIClockSync,
         &IAudioEngineControl::SetMIDIClockSync},
        {"dsp.transport.mtc_output", "MTC Output", &IAudioEngineControl::IsMTCOutput,
         &IAudioEngineControl::SetMTCOutput},
        {"dsp.transport.midiclock_output", "MIDI Clock Output", &IAudioEngineControl::IsMIDIClockOutput,
         &IAudioEngineControl::SetMIDIClockOutput},
    };
    for (const SSyncRow& row : rows)
    {
        if (!Accepts(row.id))
            continue;
        // The rows share one event, so a change of MTC sync also signals the three other switches,
        // which simply read their own flag again.
        AddWritable(row.id, new Wrapper(engine, row.getter, row.setter, &engine->GetSyncChangedEvent()),
                    SRow{row.name, 0, nullptr, 0, 1, 0, kDefaultText}, false);
    }
}

void CExposer::ExposeTransport()
{
    IAudioEngineControl* engine = connections.GetAudioEngineControl();
    // The transport is optional even when an engine is there, for instance with a control that
    // offers sync flags alone. Null leaves out all transport ids together.
    ITransportControl* transport = engine != nullptr ? engine->GetTransportControl() : nullptr;
    if (transport == nullptr)
        return;
    using T = ITransportControl;
    // Registered like the other transport switches: the setter acts on the transport directly, and
    // the returned proxy is dropped. Playing or recording from the skin is therefore not reported
    // as a change of the plug-in's state.
    if (Accepts("dsp.transport.playing"))
        AddWritable("dsp.transport.playing",
                    new TParamWrapper<T, bool>(transport, &T::IsPlaying, &T::SetPlaying,
                                               &transport->GetPlayingChangedEvent()),
                    SRow{"Play", 0, nullptr, 0, 1, 0, SText{"Paused;Playing", false}}, false);
    if (Accepts("dsp.transport.recording"))
        AddWritable("dsp.transport.recording",
                    new TParamWrapper<T, bool>(transport, &T::IsRecording, &T::SetRecording,
                                               &transport->GetRecordingChangedEvent()),
                    SRow{"Record", 0, nullptr, 0, 1, 0, SText{"Off;Recording", false}}, false);
    if (Accepts("dsp.transport.record_on_play"))
        AddWritable("dsp.transport.record_on_play",
                    new TParamWrapper<T, bool>(transport, &T::IsRecordOnPlay, &T::SetRecordOnPlay,
                                               &transport->GetRecordOnPlayChangedEvent()),
                    SRow{"Record On Play", 0, nullptr, 0, 1, 0, SText{"Off;On", false}}, false);
    // The position has no change event: always polled.
    if (Accepts("dsp.transport.position"))
        AddWritable("dsp.transport.position",
                    new TParamWrapper<T, int64_t>(transport, &T::GetPosition, &T::SetPosition),
                    SRow{"Position", 1, "spl", 0, kLargestDouble, 0, kDefaultText}, true);
    if (Accepts("dsp.transport.bpm"))
        AddWritable("dsp.transport.bpm",
                    new TParamWrapper<T, double>(transport, &T::GetTempo, &T::SetTempo,
                                                 &transport->GetTempoChangedEvent()),
                    SRow{"BPM", 1, "bpm", 1, 400, 100, kDefaultText}, false);
    // Top and bottom are separate params on one change event, so changing either makes both
    // report.
    if (Accepts("dsp.transport.timesig.top"))
        AddWritable("dsp.transport.timesig.top",
                    new TParamWrapper<T, int>(transport, &T::GetTimeSignatureTop, &T::SetTimeSignatureTop,
                                              &transport->GetTimeSignatureChangedEvent()),
                    SRow{"Time Signature Top", 1, nullptr, 1, 32, 0, kDefaultText}, false);
    if (Accepts("dsp.transport.timesig.bottom"))
        AddWritable("dsp.transport.timesig.bottom",
                    new TParamWrapper<T, int>(transport, &T::GetTimeSignatureBottom, &T::SetTimeSignatureBottom,
                                              &transport->GetTimeSignatureChangedEvent()),
                    SRow{"Time Signature Bottom", 1, nullptr, 1, 32, 0, kDefaultText}, false);
}

void CExposer::ExposeCpuMeter()
{
    ICpuMeter* meter = connections.GetCpuMeter();
    if (meter == nullptr)
        return;
    // The meter has no change event: always polled.
    if (Accepts("dsp.load"))
        AddReadOnly("dsp.load", new TConstParamWrapper<ICpuMeter, double>(meter, &ICpuMeter::GetLoad),
                    SRow{"DSP Load", 2, nullptr, 0, 4, 0, kDefaultText}, true);
    if (Accepts("dsp.max_load"))
        AddReadOnly("dsp.max_load", new TConstParamWrapper<ICpuMeter, double>(meter, &ICpuMeter::GetMaxLoad),
                    SRow{"Max DSP Load", 2, nullptr, 0, 4, 0, kDefaultText}, true);
}

// The common loop behind every numbered collection. A null collection is allowed and exposes
// nothing. The callback gets the finished id and a reference that is never null, and it runs once
// per accepted item, so it has to be callable repeatedly.
template <class Items, class Expose>
void CExposer::ForEachAccepted(Items* items, const char* pattern, Expose&& expose)
{
    if (items == nullptr)
        return;
    // The count is read again after each item.
    for (int i = 0; i < items->GetCount(); ++i)
    {
        // The number in the id is the position in the collection, not a running count of exposed
        // items. If the exposure refuses 0 and 1, the third param is still "dsp.input2", which
        // keeps skins valid whatever else they expose.
        const std::string id = Format(pattern, i);
        // Tested before the object is fetched, so a gap in the collection is logged only when its
        // id was wanted.
        if (!Accepts(id))
            continue;
        if (auto* item = items->GetAt(i))
            expose(id, *item);
        else
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s: no object behind this index; skipped",
                                         id.c_str());
    }
}

void CExposer::ExposeInputParams()
{
    ForEachAccepted(connections.GetInputParams(), "dsp.input%d", [this](const std::string& id, auto& item) {
        // The param already has a descriptor and belongs to the plug-in side, so it is neither
        // described nor kept here. Only the proxy is new.
        auto* proxy = new CCaptureParamTimerProxy(&item, timer);
        proxy->SetPolling(poll);
        model.AddParamTimerProxy(id.c_str(), proxy, exposure, 1);
        // Going through the const interface gives the read-only descriptor, which is all that the
        // tests and listeners below need.
        const IConstParamInfo& info = static_cast<const DataModel::ICaptureParam&>(item).GetInfo();
        // Type 3 marks a trigger param, which is momentary. With it, only the change command hears
        // of the edit, and the non-trigger command stays silent.
        AttachInputCommands(proxy->GetValueChangedEvent(), info, info.GetType() == 3);
        // The proxy class is spelled out because deduction would pick the writable one. With a
        // null name, the switch of param 4 is called "dsp.input4.paused", like its id.
        AddPauseSwitch<CConstCaptureParamTimerProxy>(proxy, id, nullptr);
        ConnectMetadataListeners(info);
    });
}

// Serves the public and the private outputs, which differ only in the id pattern. Outputs get no
// change commands and no metadata listeners, since a skin only displays them.
void CExposer::ExposeOutputParams(IPluginGUIConnections::OutputParams* items, const char* pattern)
{
    ForEachAccepted(items, pattern, [this](const std::string& id, auto& item) {
        auto* proxy = new CConstCaptureParamTimerProxy(&item, timer);
        proxy->SetPolling(poll);
        model.AddConstParamTimerProxy(id.c_str(), proxy, exposure, 1);
        // Named after the output itself.
        AddPauseSwitch<CConstCaptureParamTimerProxy>(proxy, id, id.c_str());
    });
}

// Exposes curves, strings and surfaces with one body. T and Info select the kind and are given
// explicitly, Items is deduced, and `add` is the model's method for that kind. It must match T and
// Info, or the proxy made here doesn't convert to its parameter.
template <class T, class Info, class Items>
void CExposer::ExposeInputObjects(
    Items* items, const char* pattern,
    bool (ISkinModel::*add)(const char*,
                            DataModel::TICaptureObjectTimerProxy<DataModel::TIConstCaptureObject<T, Info>,
                                                                 DataModel::TICaptureObject<T, Info>>*,
                            ISkinModelExposure*, int))
{
    ForEachAccepted(items, pattern, [this, add](const std::string& id, auto& item) {
        auto* proxy = new DataModel::TCaptureObjectTimerProxy<T, Info>(&item, timer);
        (model.*add)(id.c_str(), proxy, exposure, 1);
        const Info& info = static_cast<const DataModel::TIConstCaptureObjectFactory<T, Info>&>(item).GetInfo();
        // These kinds have no trigger form, so the flag is always false: a persistent object gets
        // both commands.
        AttachInputCommands(proxy->GetValueChangedEvent(), info, false);
        AddPauseSwitch<DataModel::TConstCaptureObjectTimerProxy<T, Info>>(proxy, id, nullptr);
        ConnectMetadataListeners(info);
    });
}

// The read-only counterpart of ExposeInputObjects. The proxy is already of the const class, so the
// pause switch takes it without a conversion, and neither commands nor metadata listeners are
// attached.
template <class T, class Info, class Items>
void CExposer::ExposeOutputObjects(
    Items* items, const char* pattern,
    bool (ISkinModel::*add)(const char*,
                            DataModel::TIConstCaptureObjectTimerProxy<DataModel::TIConstCaptureObject<T, Info>>*,
                            ISkinModelExposure*, int))
{
    ForEachAccepted(items, pattern, [this, add](const std::string& id, auto& item) {
        using Proxy = DataModel::TConstCaptureObjectTimerProxy<T, Info>;
        auto* proxy = new Proxy(&item, timer);
        (model.*add)(id.c_str(), proxy, exposure, 1);
        AddPauseSwitch<Proxy>(proxy, id, nullptr);
    });
}

// A read-only custom property is exposed read-only under its id and writable under the
// id + ".rw"; the commands, pause switch and metadata commands go to the writable one.
void CExposer::ExposeInputCustomProperties()
{
    using T = const DataModel::Objects::IDynamicPropertyValue&;
    using Info = DataModel::Objects::IConstCustomPropertyInfo;
    ForEachAccepted(connections.GetInputCustomProperties(), "dsp.input_property%d",
                    [this](const std::string& id, auto& item) {
                        const Info& info =
                            static_cast<const DataModel::TIConstCaptureObjectFactory<T, Info>&>(item).GetInfo();
                        // Made whether or not the property is read-only, because it carries the
                        // change event and the pause state that the calls below hook into.
                        auto* proxy = new DataModel::TCaptureObjectTimerProxy<T, Info>(&item, timer);
                        // An ordinary property 2 is found writable under "dsp.input_property2". A
                        // read-only one has a const proxy under that id and this writable proxy
                        // under "dsp.input_property2.rw", so a skin that knows only the plain id
                        // cannot change it. The loop has tested the plain id only; the longer one
                        // is passed to the model together with the exposure.
                        std::string writableId = id;
                        if (DataModel::IsReadOnly(info))
                        {
                            auto* readOnly = new DataModel::TConstCaptureObjectTimerProxy<T, Info>(&item, timer);
                            model.AddConstCustomPropertyTimerProxy(id.c_str(), readOnly, exposure, 1);
                            writableId += ".rw";
                        }
                        model.AddCustomPropertyTimerProxy(writableId.c_str(), proxy, exposure, 1);
                        AttachInputCommands(proxy->GetValueChangedEvent(), info, false);
                        // The switch keeps the plain id, "dsp.input_property2.paused", even when
                        // the proxy it pauses sits under the ".rw" id.
                        AddPauseSwitch<DataModel::TConstCaptureObjectTimerProxy<T, Info>>(proxy, id, nullptr);
                        ConnectMetadataListeners(info);
                    });
}

void CExposer::ExposeDSPObjects()
{
    using namespace DataModel::Objects;
    using Function = const Math::IFunction&;
    using Surface = const Math::IBinaryFunction&;
    using Property = const IDynamicPropertyValue&;
    // Any of these collections may be null and is then passed over, so a plug-in that has only
    // params needs no empty lists for the rest.
    ExposeInputParams();
    ExposeOutputParams(connections.GetOutputParams(), "dsp.output%d");
    ExposeOutputParams(connections.GetPrivateOutputParams(), "dsp.private_output%d");
    ExposeInputObjects<Function, IConstCurveInfo>(connections.GetInputCurves(), "dsp.input_curve%d",
                                                  &ISkinModel::AddCurveTimerProxy);
    ExposeOutputObjects<Function, IConstCurveInfo>(connections.GetOutputCurves(), "dsp.output_curve%d",
                                                   &ISkinModel::AddConstCurveTimerProxy);
    ExposeInputObjects<const char*, IConstStringInfo>(connections.GetInputStrings(), "dsp.input_string%d",
                                                      &ISkinModel::AddStringTimerProxy);
    ExposeOutputObjects<const char*, IConstStringInfo>(connections.GetOutputStrings(), "dsp.output_string%d",
                                                       &ISkinModel::AddConstStringTimerProxy);
    ExposeInputObjects<Surface, IConstSurfaceInfo>(connections.GetInputSurfaces(), "dsp.input_surface%d",
                                                   &ISkinModel::AddSurfaceTimerProxy);
    ExposeOutputObjects<Surface, IConstSurfaceInfo>(connections.GetOutputSurfaces(), "dsp.output_surface%d",
                                                    &ISkinModel::AddConstSurfaceTimerProxy);
    ExposeInputCustomProperties();
    ExposeOutputObjects<Property, IConstCustomPropertyInfo>(connections.GetOutputCustomProperties(),
                                                            "dsp.output_property%d",
                                                            &ISkinModel::AddConstCustomPropertyTimerProxy);
}

// Exposes the CC settings of one direction, up to five params per setting. Settings and params are
// matched purely by index, so `inputs` must agree with the collection that is passed: it decides
// which params lend their names and ranges.
void CExposer::ExposeCCSettings(Containers::IVector<IMIDICCSetting>& settings, const char* prefix, bool inputs,
                                Core::ICommand* midiCommand)
{
    // The names and ranges come from the parameter of the same index.
    int paramsCount = 0;
    const IPluginGUIConnections::InputParams* inputParams = connections.GetInputParams();
    const IPluginGUIConnections::OutputParams* outputParams = connections.GetOutputParams();
    // If the matching param collection is null, the count stays 0. The loop below then never runs,
    // which is what keeps it from using the null pointer.
    if (inputs && inputParams != nullptr)
        paramsCount = inputParams->GetCount();
    else if (!inputs && outputParams != nullptr)
        paramsCount = outputParams->GetCount();
    int count = settings.GetCount();
    // Ten settings for eight params are logged and the last two dropped, as there is no name or
    // range for them. Fewer settings than params is accepted silently, and the remaining params
    // just have no CC ids.
    if (count > paramsCount)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "%s CC settings: %d settings for %d parameters; the extra settings are not "
                                     "exposed",
                                     prefix, count, paramsCount);
        count = paramsCount;
    }
    using Setting = IMIDICCSetting;
    for (int i = 0; i < count; ++i)
    {
        // The two collections hand out different pointer types. The cast brings the input param to
        // the read-only type of the output params, so the rest of the loop treats both directions
        // alike.
        const DataModel::IConstCaptureParam* param =
            inputs ? static_cast<const DataModel::IConstCaptureParam*>(inputParams->GetAt(i)) : outputParams->GetAt(i);
        Setting* settingItem = settings.GetAt(i);
        const std::string base = Format(prefix, i);
        // A gap skips only this index. Later settings keep their own numbers, so setting 5 never
        // moves to the id of setting 4.
        if (param == nullptr || settingItem == nullptr)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "%s: no parameter or CC setting behind this index; skipped", base.c_str());
            continue;
        }
        const IConstParamInfo& paramInfo = param->GetInfo();
        // A std::string must not be built from a null pointer, so an unnamed param gets an empty
        // name and its rows are called " Channel", " CC" and so on.
        const std::string paramName = paramInfo.GetName() != nullptr ? paramInfo.GetName() : "";
        Setting& setting = *settingItem;
        // A change of a setting runs both general commands and the MIDI command of its direction.
        // There is no persistency test, so this holds even where the param itself is not
        // persistent. Null commands drop out in Attach.
        auto attach = [&](CCaptureParamTimerProxy* proxy) {
            Attach(proxy->GetValueChangedEvent(), changeCommand);
            Attach(proxy->GetValueChangedEvent(), nonTriggerChangeCommand);
            Attach(proxy->GetValueChangedEvent(), midiCommand);
        };
        // The range is 0 to 16, one value more than the sixteen MIDI channels. The name is a
        // temporary that lives until the end of this statement, long enough for Describe to read
        // it. All params of a setting listen to its one change event, so an edit of the channel
        // also makes the CC number and the bounds report.
        if (const std::string id = base + ".channel"; Accepts(id))
            attach(AddWritable(id,
                               new TParamWrapper<Setting, int>(&setting, &Setting::GetChannel, &Setting::SetChannel,
                                                               &setting.GetChangedEvent()),
                               SRow{(paramName + " Channel").c_str(), 1, nullptr, 0, 16, 0, kIntegerText}, false));
        // 0 to 127 is the full range of MIDI controller numbers, shown without decimals.
        if (const std::string id = base + ".cc"; Accepts(id))
            attach(AddWritable(id,
                               new TParamWrapper<Setting, int>(&setting, &Setting::GetNumber, &Setting::SetNumber,
                                                               &setting.GetChangedEvent()),
                               SRow{(paramName + " CC").c_str(), 1, nullptr, 0, 127, 65, kIntegerText}, false));
        // The mapping's bounds are edited in the parameter's own units and text form.
        const struct
        {
            // One entry per bound, so that both go through the same steps. A param "Gain" under
            // "midi.input0" yields "midi.input0.min", named "Gain min", and "midi.input0.max",
            // named "Gain max".
            const char* suffix;
            const char* nameSuffix;
            double (Setting::*getter)() const;
            void (Setting::*setter)(double);
        } bounds[] = {{".min", " min", &Setting::GetMin, &Setting::SetMin},
                      {".max", " max", &Setting::GetMax, &Setting::SetMax}};
        for (const auto& bound : bounds)
        {
            const std::string id = base + bound.suffix;
            if (!Accepts(id))
                continue;
            // AddWritable is not used here because it would describe the wrapper from a fixed row,
            // whereas a bound takes its description from the param. The keeping, polling and
            // adding are therefore written out.
            auto* wrapper =
                Keep(new TParamWrapper<Setting, double>(&setting, bound.getter, bound.setter,
                                                        &setting.GetChangedEvent()));
            // The name has to be set after this call: assigned first, it would be replaced by the
            // param's own, and both bounds would carry the same name as the param.
            wrapper->GetInfo().AssignParam(&paramInfo);
            wrapper->GetInfo().SetName((paramName + bound.nameSuffix).c_str());
            auto* proxy = new CCaptureParamTimerProxy(wrapper, timer);
            proxy->SetPolling(poll);
            model.AddParamTimerProxy(id.c_str(), proxy, exposure, 1);
            attach(proxy);
        }
        if (const std::string id = base + ".enabled"; Accepts(id))
            attach(AddWritable(id,
                               new TParamWrapper<Setting, bool>(&setting, &Setting::IsMIDIEnabled,
                                                                &Setting::SetMIDIEnabled, &setting.GetChangedEvent()),
                               SRow{(paramName + " Enabled").c_str(), 0, nullptr, 0, 1, 0, SText{"Off;On", false}},
                               false));
    }
}

void CExposer::ExposeMIDI(Core::ICommand* inputMIDIChangeCommand, Core::ICommand* outputMIDIChangeCommand)
{
    // Without a controller there are no MIDI ids at all, not even the last message. The
    // controller's info is fetched separately and may be missing on its own, which leaves out only
    // its metadata.
    IMIDIController* controller = connections.GetMIDIController();
    if (controller == nullptr)
        return;
    DataModel::IObjectInfo* info = connections.GetMIDIControllerInfo();
    if (info != nullptr && Accepts("dsp.controller"))
        model.AddMetaObjects("dsp.controller", info->GetMetadata(), exposure);

    // Always made: the skin reaches the message through the two params below, and its
    // refresh period through this object.
    auto* message = Keep(new CConstMIDICCMessageTimerProxy(controller->GetLastCCMessage(), timer));
    // Offers the message proxy to the dictionary under a single interface, its refresh time. The
    // proxy already belongs to the model's keep list, so this object must only refer to it and not
    // destroy it as well.
    auto* object = new Runtime::CDynamicObject(1);
    object->AddInterface<Core::IRefreshTime>(message, 0);
    model.GetObjectsDictionary().Add("midi.last_message", object, 1);
    using Message = IConstMIDICCMessage;
    if (Accepts("midi.last_message.channel"))
    {
        // The message is itself a timer proxy with a change event, so its fields are added as
        // plain const params with no second proxy in between. They are read from the proxy and not
        // from the controller, which keeps channel and number on the same refresh.
        auto* wrapper =
            new TConstParamWrapper<Message, int>(message, &Message::GetChannel, &message->GetChangedEvent());
        Describe(wrapper->GetInfo(), SRow{"Channel", 1, nullptr, 1, 16, 1, kDefaultText});
        model.AddConstParam("midi.last_message.channel", wrapper, exposure, 1);
    }
    if (Accepts("midi.last_message.cc"))
    {
        auto* wrapper = new TConstParamWrapper<Message, int>(message, &Message::GetNumber, &message->GetChangedEvent());
        Describe(wrapper->GetInfo(), SRow{"CC", 1, nullptr, 0, 127, 0, kDefaultText});
        model.AddConstParam("midi.last_message.cc", wrapper, exposure, 1);
    }

    // Each direction takes its own MIDI command, so an edited input mapping doesn't run the output
    // command, nor the other way round.
    ExposeCCSettings(controller->GetInputCCSettings(), "midi.input%d", true, inputMIDIChangeCommand);
    ExposeCCSettings(controller->GetOutputCCSettings(), "midi.output%d", false, outputMIDIChangeCommand);
}

} // namespace

// The objects behind `connections` are wrapped and not copied, so they have to stay alive until
// the model has let go of what is added here. The commands are held by the callback helpers and
// must last as long. Any command may be null.
void ExposePluginObjects(const IPluginGUIConnections& connections, AppEngine::ISkinModel& skinModel,
                         AppEngine::ISkinModelExposure* exposure, Core::ICommand* changeCommand,
                         Core::ICommand* nonTriggerChangeCommand, Core::ICommand* inputMIDIChangeCommand,
                         Core::ICommand* outputMIDIChangeCommand, bool pollSources)
{
    // Every object made here refreshes on the model's timer.
    if (skinModel.GetTimerProvider() == nullptr)
    {
        // The model is left exactly as it was: the check comes before the first object is made, so
        // there is never a partly filled model.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "plug-in objects not exposed: the skin model has no timer provider");
        return;
    }
    // Lives only for this call; what it creates stays behind in the model. No pass relies on the
    // results of another, so a new pass can go anywhere in the list, and its place only affects
    // the order in which objects are added.
    CExposer exposer(connections, skinModel, exposure, changeCommand, nonTriggerChangeCommand, pollSources);
    exposer.ExposeEngineValues();
    exposer.ExposeEngineControl();
    exposer.ExposeTransport();
    exposer.ExposeCpuMeter();
    exposer.ExposeDSPObjects();
    exposer.ExposeMIDI(inputMIDIChangeCommand, outputMIDIChangeCommand);
}

} // namespace Velmo::Audio::Plugin
