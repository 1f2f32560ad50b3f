/*
 * Keeps one hosted plug-in instance together with its settings and sets up its audio processor. A
 * record given to Init passes through AdaptRecord, where a preferences object may alter it, and
 * Reinitialize turns the result and the channel map into the processor's set-up. A new channel map
 * re-initialises the running instance, while new oversampling settings go to
 * OnOversamplingChanged, because the wrapper SetPlugin may put around the plug-in takes them at
 * construction. SetPlugin installs an instance without initialising it, so Reinitialize has to
 * follow.
 */
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmo/Audio/DSP/AudioInitConfig.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Audio/PluginHost/ProcessorIOMapSerializer.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::PluginHost
{

using Plugin::IAudioPlugin;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

using PluginHolder = Core::MTRefCountItem<IAudioPlugin*, Core::OwnedPtr<IAudioPlugin>>;
using ConfigHolder = Core::MTRefCountItem<DSP::IAudioInitConfig&, Core::OwnedPtr<DSP::IAudioInitConfig>>;

constexpr double DefaultRatio = 1.0;
constexpr int DefaultQuality = 1;

} // namespace

// Both ends of each range are inclusive: ratio 16.0 with quality 2 passes, while ratio 0.5,
// quality 3, NaN and infinity fail.
bool CAudioPluginPropertyValue::IsValidOversampling(double ratio, int quality)
{
    return std::isfinite(ratio) && ratio >= 1.0 && ratio <= MaxOversamplingRatio && quality >= 0 &&
           quality <= MaxOversamplingQuality;
}

CAudioPluginPropertyValue::CAudioPluginPropertyValue() = default;

// The copy gets its own map, records and options but shares the processing lock. Copies run the
// same instance, so with separate locks one could re-initialise it while another processes.
CAudioPluginPropertyValue::CAudioPluginPropertyValue(const CAudioPluginPropertyValue& other)
    : effectiveRecord(other.effectiveRecord), requestedRecord(other.requestedRecord), plugin(other.plugin),
      ioMap(other.ioMap), oversamplingRatio(other.oversamplingRatio), oversamplingQuality(other.oversamplingQuality),
      infiniteTail(other.infiniteTail), latency(other.latency), audioInitConfig(other.audioInitConfig),
      processingLock(other.processingLock)
{
    if (plugin)
        plugin->AddRef();
    if (audioInitConfig)
        audioInitConfig->AddRef();
}

CAudioPluginPropertyValue::~CAudioPluginPropertyValue()
{
    if (plugin)
        plugin->Release();
    DropAudioInitConfig();
}

IAudioPlugin* CAudioPluginPropertyValue::GetPluginObject() const { return plugin ? plugin->GetValue() : nullptr; }

void CAudioPluginPropertyValue::SetIOMap(const DSP::CProcessorIOMap& map)
{
    if (map == ioMap)
        return;
    // Taken before the store, so that a thread holding the lock never meets the new map with the
    // old set-up. Reinitialize takes the lock again, which works because it is recursive.
    Core::CLockScope lock(*processingLock);
    ioMap = map;
    Reinitialize(false);
}

void CAudioPluginPropertyValue::SetOversampling(double ratio, int quality)
{
    if (!IsValidOversampling(ratio, quality))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Oversampling ratio %g with quality %d refused", ratio, quality);
        return;
    }
    if (ratio == oversamplingRatio && quality == oversamplingQuality)
        return;
    // Stored before the notification, since a SetPlugin made from OnOversamplingChanged reads the
    // members, not the arguments, to decide on wrapping.
    StoreOversampling(ratio, quality);
    OnOversamplingChanged(ratio, quality);
}

void CAudioPluginPropertyValue::StoreOversampling(double ratio, int quality)
{
    oversamplingRatio = ratio;
    oversamplingQuality = quality;
}

void CAudioPluginPropertyValue::ConnectPreferences(const Runtime::INamedObjectsFactory* preferences)
{
    // Nothing is re-initialised here. The new config takes effect at the next Reinitialize or
    // Init.
    TakeAudioInitConfig(preferences);
}

void CAudioPluginPropertyValue::DisconnectPreferences(const Runtime::INamedObjectsFactory* preferences)
{
    DropAudioInitConfig();
}

void CAudioPluginPropertyValue::TakeAudioInitConfig(const Runtime::INamedObjectsFactory* source)
{
    // Dropping comes first, so a null source or a failed creation leaves no config, and
    // AdaptRecord then hands records through unchanged.
    DropAudioInitConfig();
    if (!source)
        return;
    auto* config =
        static_cast<DSP::IAudioInitConfig*>(source->CreateObject(AudioInitConfigName, AudioInitConfigInterfaceId, nullptr));
    if (config)
        audioInitConfig = new ConfigHolder(config);
}

void CAudioPluginPropertyValue::DropAudioInitConfig()
{
    if (audioInitConfig)
        audioInitConfig->Release();
    audioInitConfig = nullptr;
}

DSP::CAudioInitRecord CAudioPluginPropertyValue::AdaptRecord(const DSP::CAudioInitRecord& requested) const
{
    IAudioPlugin* hosted = GetPluginObject();
    Plugin::IAudioProcessor* processor = hosted ? hosted->GetAudioProcessor() : nullptr;
    if (!audioInitConfig || !processor)
        return requested;
    return audioInitConfig->GetValue().AdjustInitConfig(processor->GetProcessInfo(), requested);
}

void CAudioPluginPropertyValue::Init(const DSP::CAudioInitRecord& record)
{
    const DSP::CAudioInitRecord adapted = AdaptRecord(record);
    // Comparing the request alone would miss a new config or plug-in, for which the same request
    // may adapt to another result. When both match, a repeated Init does not restart the
    // processor.
    if (record == requestedRecord && adapted == effectiveRecord)
        return;
    requestedRecord = record;
    effectiveRecord = adapted;
    Reinitialize(false);
}

void CAudioPluginPropertyValue::Reinitialize(bool initializeState)
{
    Core::CLockScope lock(*processingLock);
    IAudioPlugin* hosted = GetPluginObject();
    Plugin::IAudioProcessor* processor = hosted ? hosted->GetAudioProcessor() : nullptr;
    if (!processor)
        return;
    DSP::CAudioInitRecord record = requestedRecord;
    // Adapted afresh, because the plug-in may have been swapped since the last Init and the config
    // works from its process info.
    if (audioInitConfig)
    {
        record = AdaptRecord(requestedRecord);
        effectiveRecord = record;
    }
    // Without a sample rate the plug-in cannot run yet; the first Init brings one.
    if (!(record.sampleRate > 0.0) || !std::isfinite(record.sampleRate))
        return;

    int inputs = record.inputsCount;
    int outputs = record.outputsCount;
    // A negative count in the map makes that side follow the record. With 2 inputs in the record,
    // a map count of -1 gives 2; a map count of 6 gives 6, which a plug-in offering 4 then limits
    // to 4.
    if (ioMap.HasMapping())
    {
        inputs = ioMap.GetInputsCount() < 0 ? record.inputsCount : ioMap.GetInputsCount();
        outputs = ioMap.GetOutputsCount() < 0 ? record.outputsCount : ioMap.GetOutputsCount();
    }
    const DSP::IProcessInfo& info = processor->GetProcessInfo();
    inputs = std::min(inputs, info.GetInputs().GetCount());
    outputs = std::min(outputs, info.GetOutputs().GetCount());

    Plugin::ProcessingSetup setup;
    setup.applyDefaults = initializeState;
    setup.maxBlockSize = record.maxBlockSize;
    setup.rampOrders = 2;
    setup.ioConfigurationIndex =
        DSP::FindIOConfiguration(info, inputs, outputs, record.inputBusesCount, record.outputBusesCount);
    setup.inputsCount = inputs;
    setup.outputsCount = outputs;
    setup.reservedFlag = false;
    processor->Initialize(record.sampleRate, setup);
}

void CAudioPluginPropertyValue::SetPlugin(IAudioPlugin* newPlugin)
{
    {
        // A processing thread running the old instance finishes its block before it goes.
        Core::CLockScope lock(*processingLock);
        // Gives up this value's reference only; a copy still holding the old instance keeps it
        // alive.
        if (plugin)
            plugin->Release();
        plugin = nullptr;
        if (newPlugin)
        {
            IAudioPlugin* installed = newPlugin;
            // At ratio 1 the plug-in is held bare, without converters or their delay. Otherwise
            // the wrapper owns newPlugin and the holder owns the wrapper, so GetPluginObject
            // returns the wrapper.
            if (oversamplingRatio != 1.0)
                installed = new CAudioPluginWrapper(newPlugin, oversamplingRatio, oversamplingQuality);
            plugin = new PluginHolder(installed);
        }
    }
    // Another instance may bring another latency, and chains that found this value empty look
    // it up again only on an announcement.
    DSP::LatencyChanges::Announce();
}

const void* CAudioPluginPropertyValue::GetInterface(const char* interfaceId) const
{
    // Qualified: a derived class's non-const lookup falls back on this const one, so a virtual
    // call here would come back to it without end.
    return const_cast<CAudioPluginPropertyValue*>(this)->CAudioPluginPropertyValue::GetInterface(interfaceId);
}

// The result travels as void*, so each interface branch first casts to the exact type the caller
// casts back to. With virtual bases these subobjects can lie at different addresses, and a plain
// this would be a wrong pointer for them.
void* CAudioPluginPropertyValue::GetInterface(const char* interfaceId)
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    if (Runtime::Detail::SameId(interfaceId, IAudioPluginPropertyValue::InterfaceId))
        return static_cast<IAudioPluginPropertyValue*>(this);
    if (Runtime::Detail::SameId(interfaceId, DSP::IAudioInit::InterfaceId))
        return static_cast<DSP::IAudioInit*>(this);
    if (Runtime::Detail::SameId(interfaceId, Plugin::IMetadataConnect::InterfaceId))
        return static_cast<Plugin::IMetadataConnect*>(this);
    if (Runtime::Detail::SameId(interfaceId, Plugin::IPreferencesConnect::InterfaceId))
        return static_cast<Plugin::IPreferencesConnect*>(this);
    if (Runtime::Detail::SameId(interfaceId, IAudioPlugin::InterfaceId))
        return GetPluginObject();
    if (Runtime::Detail::SameId(interfaceId, DSP::CProcessorIOMap::InterfaceId))
        return &ioMap;
    if (Runtime::Detail::SameId(interfaceId, Plugin::IAudioProcessingOptions::InterfaceId))
        return static_cast<Plugin::IAudioProcessingOptions*>(this);
    if (Runtime::Detail::SameId(interfaceId, DSP::IHostedPluginLock::InterfaceId))
        return static_cast<DSP::IHostedPluginLock*>(this);
    return nullptr;
}

bool CAudioPluginPropertyValue::IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const
{
    // Equal when both hold the same running instance (so the same plug-in state) with the
    // same settings: storing such a value again changes nothing.
    const auto* same = dynamic_cast<const CAudioPluginPropertyValue*>(&other);
    // The type id separates kinds derived from this class. The init records are not compared, so
    // values differing only in them are equal.
    return same && std::strcmp(same->GetTypeId(), GetTypeId()) == 0 && same->plugin == plugin &&
           same->ioMap == ioMap && same->oversamplingRatio == oversamplingRatio &&
           same->oversamplingQuality == oversamplingQuality && same->infiniteTail == infiniteTail &&
           same->latency == latency;
}

bool CAudioPluginPropertyValue::SerializeBase(IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject("ioMap", CProcessorIOMapSerializer(ioMap));
    ok = stream.WriteDouble("oversamplingRatio", oversamplingRatio) && ok;
    ok = stream.WriteInt("oversamplingQuality", oversamplingQuality) && ok;
    ok = stream.WriteBool("infiniteTail", infiniteTail) && ok;
    ok = stream.WriteInt("latency", latency) && ok;
    return ok;
}

// A full stream resets absent fields to their defaults; a partial one leaves them as they are. A
// changed tail or latency is stored but does not show in the return value.
bool CAudioPluginPropertyValue::DeSerializeBase(const IReadDataStream& stream, bool* valid)
{
    const bool partial = stream.IsPartial();
    bool ok = true;

    // Read into a copy, so that a refused map cannot damage the current one and the two can be
    // compared afterwards.
    DSP::CProcessorIOMap map = ioMap;
    CProcessorIOMapSerializer reader(map);
    const bool mapRead = stream.ReadObject("ioMap", reader);
    if (reader.WasRefused())
    {
        // A stored map that fails its checks leaves the current one in place.
        ok = false;
        map = ioMap;
    }
    else if (!reader.HasRun() && !partial)
    {
        map = DSP::CProcessorIOMap();
    }
    else if (reader.HasRun() && !mapRead)
    {
        ok = false;
    }
    bool changed = false;
    if (!(map == ioMap))
    {
        ioMap = map;
        changed = true;
    }

    double ratio = partial ? oversamplingRatio : DefaultRatio;
    int quality = partial ? oversamplingQuality : DefaultQuality;
    stream.ReadDouble("oversamplingRatio", &ratio);
    stream.ReadInt("oversamplingQuality", &quality);
    if (!IsValidOversampling(ratio, quality))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Stored oversampling ratio %g with quality %d is out of range; defaults used",
                                     ratio, quality);
        // A bad pair is replaced as a whole, even in a partial stream: ratio 20 with quality 2
        // becomes ratio 1 with quality 1.
        ok = false;
        ratio = DefaultRatio;
        quality = DefaultQuality;
    }
    if (ratio != oversamplingRatio || quality != oversamplingQuality)
    {
        // Stored without OnOversamplingChanged, so nothing is rebuilt in the middle of reading;
        // the caller learns of the change from the return value.
        StoreOversampling(ratio, quality);
        changed = true;
    }

    bool tail = partial ? infiniteTail : false;
    stream.ReadBool("infiniteTail", &tail);
    infiniteTail = tail;
    int storedLatency = partial ? latency : -1;
    stream.ReadInt("latency", &storedLatency);
    // -1 is legal and means no override. The upper limit is 1 << 22, so 4194304 passes and 4194305
    // falls back to -1.
    if (storedLatency < -1 || storedLatency > MaxLatency)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Stored plug-in latency %d is out of range; none used", storedLatency);
        ok = false;
        storedLatency = -1;
    }
    latency = storedLatency;

    if (valid)
        *valid = ok;
    return changed;
}

Plugin::IAudioPlugin* GetHostedPlugin(DataModel::IConstCaptureCustomProperty* property)
{
    if (!property)
        return nullptr;
    // A cast from void* is valid only to the type the pointer had before, which is what
    // GetInterface returns for this id. The plug-in returned below is borrowed: no reference is
    // added for the caller.
    const auto* value = static_cast<const IAudioPluginPropertyValue*>(
        property->GetValue().GetInterface(IAudioPluginPropertyValue::InterfaceId));
    PluginItem* item = value ? value->GetPlugin() : nullptr;
    return item ? item->GetValue() : nullptr;
}

} // namespace Velmo::Audio::PluginHost
