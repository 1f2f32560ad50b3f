/*
 * Wraps a filter so that code under test can drive it through the plug-in interfaces, and records
 * the calls it receives for later assertions. Ownership runs one way: a ref-counted item holds a
 * slot value, which owns a plug-in, which contains the processor, which owns the filter. A host
 * asks the slot value for an interface by id, takes the processor from the plug-in, and must call
 * Initialize before Process, because that is where the filter and the delay lines are set up. The
 * counters and settings are public members, so a test can read or preset them directly.
 */
#pragma once

// Hosted plug-ins for the chain and mixer tests: a built-in effect run as a plug-in, with an
// optional latency (its output really is that many samples late) and an optional channel
// layout of its own, carried by a minimal slot value.

#include <cstring>
#include <memory>

#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Tests::Chain
{

// Takes ownership of the filter passed in, which must come from new. The filter may not be null
// when no layout is given, since the constructor then asks it for its channel counts: a filter
// with 2 inputs and 1 output is reported as 2 in, 1 out.
class CFilterProcessor : public virtual Audio::Plugin::IAudioProcessor
{
public:
    // `info`: the layout the plug-in reports; null reports the filter's own.
    CFilterProcessor(Audio::DSP::IFilter* filter, int latencySamples, const Audio::DSP::CProcessInfo* info)
        : filter(filter), latency(latencySamples),
          info(info ? *info : Audio::DSP::CProcessInfo(filter->GetProcessInfo().GetInputs().GetCount(),
                                                         filter->GetProcessInfo().GetOutputs().GetCount()))
    {
    }

    const Audio::DSP::IProcessInfo& GetProcessInfo() const override { return info; }
    const Audio::DSP::IIOConfiguration& GetCurrentIOConfiguration() const override { return info; }
    int GetTailSize() const override { return tail; }
    int GetLatency() const override { return latency; }
    void Initialize(double sampleRate, const Audio::Plugin::ProcessingSetup& setup) override
    {
        // The setup is const, so applyDefaults is forced on in a copy and the caller's setup stays
        // as it was.
        Audio::Plugin::ProcessingSetup config = setup;
        config.applyDefaults = true;
        filter->Init(sampleRate, config);
        // Sized by the outputs of the reported layout, not the filter's own, so a custom layout
        // also decides how many channels can be delayed.
        delay.Init(1024, info.GetOutputs().GetCount());
        delay.SetDelay(latency);
    }
    void StartProcessing() override { ++starts; }
    void Process(const Audio::Plugin::ProcessContext& context) override
    {
        ++processCount;
        filter->Process(context);
        // The delay runs after the filter and in place: the copied context reads from the outputs
        // the filter has just written, while the caller's context keeps its inputs. With latency
        // 64, the filter's first sample leaves at sample 64. Zero latency or null outputs skip
        // this step.
        if (latency > 0 && context.outputs)
        {
            Audio::DSP::CFilterProcessContext delayed = context;
            delayed.inputs = context.outputs;
            delay.Process(delayed);
        }
    }
    void UpdateState() override {}
    void StopProcessing() override { ++stops; }
    void SetBypass(bool value) override
    {
        // Only recorded: Process does not read this flag, so a bypassed processor still filters
        // and delays. The call count also rises when the value is unchanged.
        bypassed = value;
        ++bypassCalls;
    }
    bool IsBypassed() const override { return bypassed; }
    Core::IEventProvider& GetBypassChangedEvent() override { return bypassChanged; }
    const Params& GetParams() const override { return params; }
    Params& GetParams() override { return params; }
    const InputStrings* GetInputStrings() const override { return nullptr; }
    InputStrings* GetInputStrings() override { return nullptr; }
    void SetParamValue(int index, double value) override
    {
        // Neither params nor the filter is touched. SetParamValue(0, 7.5) leaves lastSetIndex at 0
        // and lastSetValue at 7.5; an index of -1 means no call has come yet.
        lastSetIndex = index;
        lastSetValue = value;
    }

    std::unique_ptr<Audio::DSP::IFilter> filter;
    // Reported by GetLatency at once, but handed to the delay lines only in Initialize, so a
    // change made later needs another Initialize to keep the two equal.
    int latency;
    int tail = 0;
    Audio::DSP::CProcessInfo info;
    Audio::DSP::CAudioDelayLines delay;
    bool bypassed = false;
    int bypassCalls = 0;
    int starts = 0;
    int stops = 0;
    int processCount = 0;
    int lastSetIndex = -1;
    double lastSetValue = 0.0;

    // One host-facing parameter, "Level", 0..10.
    class COneParam : public virtual Params
    {
    public:
        COneParam()
        {
            const DataModel::Objects::CParamInfo level(2, 0, 10, 0, "Level");
            param.GetInfo().CopyFrom(&level);
        }
        int GetCount() const override { return 1; }
        const DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>* GetAt(int i) const override
        {
            // Any index other than 0 yields null, not an error.
            return i == 0 ? &param : nullptr;
        }
        DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>* GetAt(int i) override
        {
            return i == 0 ? &param : nullptr;
        }
        DataModel::Objects::CCaptureParam param;
    };
    COneParam params;

private:
    Core::CEventProvider bypassChanged;
};

class CFilterPlugin : public virtual Audio::Plugin::IAudioPlugin
{
public:
    CFilterPlugin(Audio::DSP::IFilter* filter, int latency = 0, const Audio::DSP::CProcessInfo* info = nullptr)
        : processor(filter, latency, info), productInfo("Tests", "Filter Plug-in")
    {
    }
    const Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override { return productInfo; }
    // Points into this object, so it is valid only while the plug-in lives.
    Audio::Plugin::IAudioProcessor* GetAudioProcessor() override { return &processor; }
    Audio::Plugin::IPluginEditor* GetEditor() override { return nullptr; }
    Containers::IVector<Audio::Plugin::IPreset>* GetFactoryPresets() override { return nullptr; }
    DataModel::IFileLoader* GetPresetFileLoader() override { return nullptr; }
    DataModel::IFileSaver* GetPresetFileSaver() override { return nullptr; }
    Audio::Plugin::IPresetsManager* GetPresetsManager() override { return nullptr; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    CFilterProcessor processor;
    Audio::DSP::CFilterProductInfo productInfo;
};

// A slot value offering the plug-in it owns (or none).
class CPluginValue : public DataModel::Objects::IDynamicPropertyValue
{
public:
    explicit CPluginValue(CFilterPlugin* plugin) : plugin(plugin) {}
    const void* GetInterface(const char* id) const override
    {
        // The cast to the interface comes before the conversion to void*, because the interface is
        // a virtual base and may lie at another address than the object. Without a plug-in the
        // lookup goes on to the map and then to null.
        if (plugin && std::strcmp(id, Audio::Plugin::IAudioPlugin::InterfaceId) == 0)
            return static_cast<const Audio::Plugin::IAudioPlugin*>(plugin.get());
        if (ioMap && std::strcmp(id, Audio::DSP::CProcessorIOMap::InterfaceId) == 0)
            return ioMap.get();
        return nullptr;
    }
    void* GetInterface(const char* id) override
    {
        // The cast to const picks the other overload; without it this method would call itself
        // forever.
        return const_cast<void*>(static_cast<const CPluginValue*>(this)->GetInterface(id));
    }
    IDynamicPropertyValue* Clone() const override { return nullptr; }
    // Equality is identity: two values holding alike plug-ins still differ.
    bool IsEqual(const IDynamicPropertyValue& other) const override { return &other == this; }
    const char* GetTypeId() const override { return "ChainTestPluginValue"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    std::unique_ptr<CFilterPlugin> plugin;
    // Null until a test assigns it; until then a request for its id gets null.
    std::unique_ptr<Audio::DSP::CProcessorIOMap> ioMap;
};

using PluginItem = Core::MTRefCountItem<const DataModel::Objects::IDynamicPropertyValue&, Core::OwnedPtr<CPluginValue>>;

// A new item (one reference, the caller's) over a value holding `plugin` (may be null).
inline PluginItem* MakePluginItem(CFilterPlugin* plugin)
{
    // The value takes over the plug-in, so the same pointer must not be given to a second item or
    // deleted by the caller.
    return new PluginItem(new CPluginValue(plugin));
}

} // namespace Velmo::Tests::Chain
