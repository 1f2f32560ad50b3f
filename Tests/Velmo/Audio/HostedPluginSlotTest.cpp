/*
 * Runs CHostedPluginSlot and CProcessorIOMap against fakes whose output can be computed by hand. A
 * CFakePluginValue carries a fake plug-in, an optional channel map and optional processing
 * options; SLoaded wraps it in a counted item that a test gives to the slot. SBlock supplies input
 * samples that differ per channel, and after Process its output shows whether a channel was
 * processed, passed through, silenced or left alone. Settings on the value, the slot limits and
 * the spread count are made before Process, and a changed latency shows only after UpdateLatency.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/Plugin/HostedPluginSlot.h"
#include "Velmo/Audio/DSP/IOConfiguration.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioProcessingOptions.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace
{
using namespace Velmo::Audio;
using DSP::CHostedPluginSlot;
using DSP::CProcessorIOMap;
using Velmo::Core::MTRefCountItem;
using Velmo::Core::OwnedPtr;
using Velmo::DataModel::Objects::IDynamicPropertyValue;

// A processor with a fixed channel layout that doubles input k into output k and writes 5
// into outputs that have no input. It records the stream counts it was handed.
class CFakeProcessor : public Plugin::IAudioProcessor
{
public:
    CFakeProcessor(int inputs, int outputs) : io(inputs, outputs), info(inputs, outputs) {}
    const DSP::IProcessInfo& GetProcessInfo() const override { return info; }
    const DSP::IIOConfiguration& GetCurrentIOConfiguration() const override { return io; }
    int GetTailSize() const override { return tail; }
    int GetLatency() const override { return latency; }
    void Process(const DSP::CFilterProcessContext& context) override
    {
        ++calls;
        // Recorded as -1 when the context carries no collection at all, which stays distinct from
        // an empty collection (0) and from a processor that was never run (-2).
        seenInputs = context.inputs ? context.inputs->GetCount() : -1;
        seenOutputs = context.outputs ? context.outputs->GetCount() : -1;
        if (!context.outputs)
            return;
        for (int k = 0; k < seenOutputs; ++k)
        {
            // Output k reads only input k. With one input and two outputs, output 0 is doubled
            // input and output 1 has no source, so it is filled with 5.
            DSP::IAudioStream* in = context.inputs && k < seenInputs ? context.inputs->GetAt(k) : nullptr;
            DSP::IAudioStream& out = *context.outputs->GetAt(k);
            const float* source = in ? in->GetSamples() : nullptr;
            float* target = out.GetSamplesForWrite();
            // Samples are read and written one index at a time through each stream's own stride,
            // so an output that shares memory with its own input k still doubles correctly. An
            // output that shares memory with a later input would destroy that input before it is
            // read.
            for (int i = 0; i < context.samplesCount; ++i)
                target[i * out.GetStride()] = source ? 2.0f * source[i * in->GetStride()] : 5.0f;
        }
    }

    void Initialize(double, const Plugin::ProcessingSetup&) override {}
    void StartProcessing() override {}
    void UpdateState() override {}
    void StopProcessing() override {}
    void SetBypass(bool) override {}
    bool IsBypassed() const override { return false; }
    Velmo::Core::IEventProvider& GetBypassChangedEvent() override { return bypassChanged; }
    const Params& GetParams() const override { return params; }
    Params& GetParams() override { return params; }
    const InputStrings* GetInputStrings() const override { return nullptr; }
    InputStrings* GetInputStrings() override { return nullptr; }
    void SetParamValue(int, double) override {}

    // An empty parameter list, so the two GetParams overloads can return a real reference while
    // there is nothing to index.
    struct CNoParams : Params
    {
        using Param = Velmo::DataModel::TICaptureObject<double, Velmo::DataModel::Objects::IConstParamInfo>;
        int GetCount() const override { return 0; }
        const Param* GetAt(int) const override { return nullptr; }
        Param* GetAt(int) override { return nullptr; }
    };

    DSP::CIOConfiguration io;
    DSP::CProcessInfo info;
    Velmo::Core::CEventProvider bypassChanged;
    CNoParams params;
    int tail = 0;
    int latency = 0;
    int calls = 0;
    // Starts at -2, a value Process cannot store, so a test can tell "not called" from "called
    // without streams".
    int seenInputs = -2;
    int seenOutputs = -2;
};

// A product descriptor whose category the test sets.
class CFakeProductInfo : public DSP::CFilterProductInfo
{
public:
    int GetCategory() const override { return category; }
    int category = 0;
};

class CFakePlugin : public Plugin::IAudioPlugin
{
public:
    CFakePlugin(int inputs, int outputs) : processor(inputs, outputs) {}
    const DSP::IConstFilterProductInfo& GetProductInfo() const override { return product; }
    Plugin::IAudioProcessor* GetAudioProcessor() override { return &processor; }
    Plugin::IPluginEditor* GetEditor() override { return nullptr; }
    Velmo::Containers::IVector<Plugin::IPreset>* GetFactoryPresets() override { return nullptr; }
    Velmo::DataModel::IFileLoader* GetPresetFileLoader() override { return nullptr; }
    Velmo::DataModel::IFileSaver* GetPresetFileSaver() override { return nullptr; }
    Plugin::IPresetsManager* GetPresetsManager() override { return nullptr; }
    bool Serialize(Velmo::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream&) override { return true; }

    CFakeProcessor processor;
    CFakeProductInfo product;
    // Shortcut to the category inside product. It has to be declared after product, and an
    // implicit copy of the plug-in would keep referring to the source's category, so the fake is
    // best constructed in place.
    int& category = product.category;
};

class CFakeOptions : public Plugin::IAudioProcessingOptions
{
public:
    void SetInfiniteTail(bool value) override { infiniteTail = value; }
    bool HasInfiniteTail() const override { return infiniteTail; }
    void SetLatency(int value) override { latency = value; }
    int GetLatency() const override { return latency; }

    bool infiniteTail = false;
    // -1 stands for "no latency of its own": the slot then keeps the processor's latency, whereas
    // 0 is a real override.
    int latency = -1;
};

// A custom property value carrying a plug-in; each interface is offered only when enabled.
class CFakePluginValue : public IDynamicPropertyValue
{
public:
    CFakePluginValue(int inputs, int outputs) : plugin(inputs, outputs) {}

    // Ids are matched by their text, not by pointer. Each hit is converted to the exact interface
    // type before it becomes a void pointer, because a caller can only cast back correctly to the
    // type that was put in; returning a plain &plugin would break if the interface were not at the
    // start of the object.
    const void* GetInterface(const char* id) const override
    {
        if (offerPlugin && std::strcmp(id, Plugin::IAudioPlugin::InterfaceId) == 0)
            return static_cast<const Plugin::IAudioPlugin*>(&plugin);
        if (offerMap && std::strcmp(id, CProcessorIOMap::InterfaceId) == 0)
            return &ioMap;
        if (offerOptions && std::strcmp(id, Plugin::IAudioProcessingOptions::InterfaceId) == 0)
            return static_cast<const Plugin::IAudioProcessingOptions*>(&options);
        return nullptr;
    }
    void* GetInterface(const char* id) override
    {
        // Shares the const lookup, so the offer flags apply equally to both overloads. Casting
        // const away is valid here because this overload is only reached through a non-const
        // value.
        return const_cast<void*>(static_cast<const CFakePluginValue*>(this)->GetInterface(id));
    }
    IDynamicPropertyValue* Clone() const override { return nullptr; }
    bool IsEqual(const IDynamicPropertyValue& other) const override { return &other == this; }
    const char* GetTypeId() const override { return "FakePluginValue"; }
    bool Serialize(Velmo::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream&) override { return true; }

    CFakePlugin plugin;
    CProcessorIOMap ioMap;
    CFakeOptions options;
    // By default only the plug-in is offered, so a test that needs the map or the options must
    // switch them on, or its settings on them have no effect.
    bool offerPlugin = true;
    bool offerMap = false;
    bool offerOptions = false;
};

using Item = MTRefCountItem<const IDynamicPropertyValue&, OwnedPtr<CFakePluginValue>>;

// An item holding a fresh value; the test keeps the creator's reference.
struct SLoaded
{
    // The item takes the value made just before it, which relies on value being declared ahead of
    // item. The item starts with one reference, the creator's, so the count reads 2 while a slot
    // holds it too.
    SLoaded(int inputs, int outputs) : value(new CFakePluginValue(inputs, outputs)), item(new Item(value)) {}
    ~SLoaded() { item->Release(); }
    CFakePluginValue* value;
    Item* item;
};

constexpr int N = 4;

// `channels` streams of N samples; input channel c holds c + 1 + sample / 10.
struct SBlock
{
    // Outputs are prefilled with -1, which neither the inputs, the doubling, the constant 5 nor
    // silence can produce, so an untouched channel is recognisable. The initialisers depend on the
    // member order: sample storage, then stream arrays, then the collections built over those
    // arrays.
    SBlock(int inputs, int outputs)
        : inData(inputs * N), outData(outputs * N, -1.0f), inStreams(new DSP::CAudioStream[inputs]),
          outStreams(new DSP::CAudioStream[outputs]), in(inputs, inStreams, true), out(outputs, outStreams, true)
    {
        for (int c = 0; c < inputs; ++c)
        {
            for (int i = 0; i < N; ++i)
                inData[c * N + i] = c + 1 + i / 10.0f;
            // Channels lie one after another in a single vector, so channel 2 begins at index 8.
            // The streams point into that vector, which must not be resized or reallocated
            // afterwards.
            inStreams[c] = DSP::CAudioStream(inData.data(), N, c * N, 1, false);
        }
        for (int c = 0; c < outputs; ++c)
            outStreams[c] = DSP::CAudioStream(outData.data(), N, c * N, 1, false);
        context.inputs = &in;
        context.outputs = &out;
        context.samplesCount = N;
    }
    // Reads sample 1 by default, where the inputs are 1.1, 2.1, 3.1 and 4.1 for channels 0 to 3.
    float Out(int channel, int sample = 1) const { return outData[channel * N + sample]; }
    float In(int channel, int sample = 1) const { return inData[channel * N + sample]; }
    // Silence needs both zeroed samples and the stream's silent flag; zeros alone do not pass.
    bool Silent(int channel) const
    {
        for (int i = 0; i < N; ++i)
            if (Out(channel, i) != 0.0f)
                return false;
        return outStreams[channel].IsSilent();
    }

    std::vector<float> inData, outData;
    DSP::CAudioStream* inStreams;
    DSP::CAudioStream* outStreams;
    DSP::CAudioStreams in, out;
    DSP::CFilterProcessContext context;
};

TEST(HostedPluginSlot, EmptySlotDoesNothing)
{
    CHostedPluginSlot slot;
    SBlock block(2, 2);
    slot.Process(block.context, nullptr);
    EXPECT_FALSE(slot.HasPlugin());
    EXPECT_EQ(slot.GetProcessor(), nullptr);
    // Still the prefill: an empty slot neither copies the input across nor writes zeros.
    EXPECT_EQ(block.Out(0), -1.0f);
    slot.UpdateLatency();
    EXPECT_EQ(slot.GetLatency(), 0);
    EXPECT_EQ(slot.GetTailSize(), 0);
    EXPECT_FALSE(slot.ProducesOutputWithoutInput());
}

TEST(HostedPluginSlot, HoldsOneReferenceOnItsItem)
{
    SLoaded first(2, 2), second(2, 2);
    CHostedPluginSlot slot;
    slot.SetPlugin(first.item);
    // One reference from SLoaded and one from the slot. Setting the same item again must leave the
    // count at 2.
    EXPECT_EQ(first.item->GetRefCount(), 2u);
    slot.SetPlugin(first.item);
    EXPECT_EQ(first.item->GetRefCount(), 2u);
    EXPECT_TRUE(slot.HasPlugin());
    EXPECT_EQ(slot.GetProcessor(), &first.value->plugin.processor);

    slot.SetPlugin(second.item);
    EXPECT_EQ(first.item->GetRefCount(), 1u);
    EXPECT_EQ(second.item->GetRefCount(), 2u);
    EXPECT_EQ(slot.GetProcessor(), &second.value->plugin.processor);

    // Limits belong to the slot, not to the plug-in, so they outlive Clear.
    slot.SetChannelLimits(1, 1);
    slot.Clear();
    EXPECT_EQ(second.item->GetRefCount(), 1u);
    EXPECT_FALSE(slot.HasPlugin());
    EXPECT_EQ(slot.inputLimit, 1);
    EXPECT_EQ(slot.outputLimit, 1);
}

TEST(HostedPluginSlot, ValueWithoutPluginActsAsEmpty)
{
    SLoaded loaded(2, 2);
    loaded.value->offerPlugin = false;
    // A non-zero latency makes the later check for 0 meaningful: it shows the processor was not
    // consulted.
    loaded.value->plugin.processor.latency = 9;
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    SBlock block(2, 2);
    slot.Process(block.context, nullptr);
    slot.UpdateLatency();
    EXPECT_FALSE(slot.HasPlugin());
    EXPECT_EQ(loaded.value->plugin.processor.calls, 0);
    EXPECT_EQ(block.Out(0), -1.0f);
    EXPECT_EQ(slot.GetLatency(), 0);
    EXPECT_EQ(slot.GetTailSize(), 0);
    slot.Clear();
}

TEST(HostedPluginSlot, StereoPluginProcessesInPlaceOfItsChannels)
{
    SLoaded loaded(2, 2);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    SBlock block(2, 2);
    slot.Process(block.context, nullptr);
    EXPECT_EQ(block.Out(0), 2 * block.In(0));
    EXPECT_EQ(block.Out(1, 3), 2 * block.In(1, 3));
    slot.Clear();
}

// With input sample 1 at 1.1, 2.1, 3.1 and 4.1, the plug-in yields 2.2 on channel 0, the spread
// copies that to channel 1 (not 4.2), and channels 2 and 3 keep 3.1 and 4.1.
TEST(HostedPluginSlot, MonoPluginSpreadsAndPassesTheRestThrough)
{
    SLoaded loaded(1, 1);
    loaded.value->plugin.processor.latency = 32;
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    slot.SetMonoSpreadCount(2);
    slot.UpdateLatency();
    SBlock block(4, 4);
    slot.Process(block.context, nullptr);

    EXPECT_EQ(block.Out(0), 2 * block.In(0));
    EXPECT_EQ(block.Out(1), 2 * block.In(0));
    EXPECT_EQ(block.Out(2), block.In(2));
    EXPECT_EQ(block.Out(3), block.In(3));
    // Only channels carrying the plug-in's output report its delay; the passed-through ones report
    // 0.
    const int expected[] = {32, 32, 0, 0};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(slot.GetChannelLatency(c), expected[c]) << c;
    slot.Clear();
}

TEST(HostedPluginSlot, MuteUnusedChannelsSilencesAndDoesNotSpread)
{
    SLoaded loaded(1, 1);
    loaded.value->offerMap = true;
    loaded.value->ioMap.SetMuteUnusedChannels(true);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    slot.SetMonoSpreadCount(2);
    SBlock block(4, 4);
    slot.Process(block.context, nullptr);

    EXPECT_EQ(block.Out(0), 2 * block.In(0));
    // Starts at channel 1, which the spread count of 2 would otherwise fill with the plug-in's
    // output.
    for (int c = 1; c < 4; ++c)
        EXPECT_TRUE(block.Silent(c)) << c;
    slot.Clear();
}

TEST(HostedPluginSlot, OutputLimitPassesTheLimitedChannelThrough)
{
    SLoaded loaded(2, 2);
    loaded.value->plugin.processor.latency = 10;
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    // -1 leaves the inputs unlimited, so the processor still sees 2 inputs but only 1 output.
    slot.SetChannelLimits(-1, 1);
    slot.SetMonoSpreadCount(2);
    slot.UpdateLatency();
    SBlock block(2, 2);
    slot.Process(block.context, nullptr);

    EXPECT_EQ(loaded.value->plugin.processor.seenInputs, 2);
    EXPECT_EQ(loaded.value->plugin.processor.seenOutputs, 1);
    EXPECT_EQ(block.Out(0), 2 * block.In(0));
    EXPECT_EQ(block.Out(1), block.In(1));
    // The limited output count of 1 is taken as mono with the spread count.
    EXPECT_EQ(slot.GetChannelLatency(0), 10);
    EXPECT_EQ(slot.GetChannelLatency(1), 10);
    slot.SetMonoSpreadCount(1);
    EXPECT_EQ(slot.GetChannelLatency(1), 0);
    slot.Clear();
}

// Host outputs 2 and 3 have neither a plug-in output nor an input to pass through, so they must be
// cleared rather than keep the -1 prefill.
TEST(HostedPluginSlot, OutputsBeyondInputsAndPluginAreSilenced)
{
    SLoaded loaded(2, 2);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    SBlock block(2, 4);
    slot.Process(block.context, nullptr);
    EXPECT_EQ(block.Out(1), 2 * block.In(1));
    EXPECT_TRUE(block.Silent(2));
    EXPECT_TRUE(block.Silent(3));
    slot.Clear();
}

TEST(HostedPluginSlot, ContextWithoutInputsStillRunsThePlugin)
{
    SLoaded loaded(2, 2);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    SBlock block(0, 3);
    block.context.inputs = nullptr;
    slot.Process(block.context, nullptr);
    // -1 shows that the missing collection reached the processor as null, not as an empty one.
    EXPECT_EQ(loaded.value->plugin.processor.seenInputs, -1);
    EXPECT_EQ(block.Out(0), 5.0f);
    EXPECT_EQ(block.Out(1), 5.0f);
    EXPECT_TRUE(block.Silent(2));
    slot.Clear();
}

// Hosted channel 0 reads and writes host channel 1, giving 2 * 2.1 = 4.2 there, while host channel
// 0 passes through at 1.1. The spread count of 2 does not apply to a mapped output, and the
// latency follows the mapped channel.
TEST(HostedPluginSlot, MappedOutputGoesThroughTheMap)
{
    SLoaded loaded(1, 1);
    loaded.value->plugin.processor.latency = 7;
    loaded.value->offerMap = true;
    CProcessorIOMap& map = loaded.value->ioMap;
    map.SetInputsCount(1);
    map.SetInputChannel(0, 1);
    map.SetOutputsCount(1);
    map.SetOutputChannel(0, 1);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    slot.SetMonoSpreadCount(2);
    slot.UpdateLatency();
    SBlock block(2, 2);
    slot.Process(block.context, nullptr);

    EXPECT_EQ(block.Out(0), block.In(0));
    EXPECT_EQ(block.Out(1), 2 * block.In(1));
    EXPECT_EQ(slot.GetChannelLatency(0), 0);
    EXPECT_EQ(slot.GetChannelLatency(1), 7);
    slot.Clear();
}

TEST(ProcessorIOMap, LeavingAutomaticRoutesByPositionAndTracksSources)
{
    CProcessorIOMap map;
    EXPECT_FALSE(map.HasMapping());
    // -1 means the output is not routed explicitly; setting a count turns this into routing by
    // position.
    EXPECT_EQ(map.GetOutputChannel(0), -1);
    map.SetOutputsCount(3);
    EXPECT_TRUE(map.HasMapping());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(map.GetOutputSource(i), i);
    map.SetOutputChannel(2, 0); // hosted outputs 0 and 2 both reach host 0: the higher wins
    map.SetOutputChannel(1, 5);
    map.SetOutputChannel(7, 1); // beyond the map: ignored
    // The entries are now 0 to 0, 1 to 5 and 2 to 0, so host 0 is fed by hosted output 2 and host
    // 5 by 1. Host 1 stays at -1, which also proves the out-of-range call changed nothing.
    const int expected[] = {2, -1, -1, -1, -1, 1, -1};
    for (int h = 0; h < 7; ++h)
        EXPECT_EQ(map.GetOutputSource(h), expected[h]) << h;
    map.SetOutputsCount(1); // entries beyond the count no longer route
    // With entry 2 gone, hosted output 0 is again the source for host 0, so the lookup must be
    // recomputed when the count shrinks.
    EXPECT_EQ(map.GetOutputSource(0), 0);
    EXPECT_EQ(map.GetOutputSource(5), -1);
}

TEST(ProcessorIOMap, SwappedChannelsInPlaceGoThroughScratch)
{
    SLoaded loaded(2, 2);
    loaded.value->offerMap = true;
    CProcessorIOMap& map = loaded.value->ioMap;
    map.SetInputsCount(2);
    map.SetInputChannel(0, 1);
    map.SetInputChannel(1, 0);
    map.SetOutputsCount(2);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);

    SBlock block(2, 2);
    // Input and output are now the same memory. Writing hosted output 0 to host 0 would overwrite
    // what hosted input 1 still has to read, hence the scratch streams given to Process.
    block.context.outputs = block.context.inputs;
    SBlock scratch(0, 2);
    // Saved first because Process overwrites them: 1.1 and 2.1 become 4.2 and 2.2.
    const float in0 = block.In(0), in1 = block.In(1);
    slot.Process(block.context, &scratch.out);
    // Hosted output k is written to host channel k: the doubled host channel it read.
    EXPECT_EQ(block.In(0), 2 * in1);
    EXPECT_EQ(block.In(1), 2 * in0);
    slot.Clear();
}

TEST(HostedPluginSlot, ProcessingOptionsOverrideLatencyAndTail)
{
    struct SCase
    {
        bool infiniteTail;
        int optionLatency;
        int expectedLatency;
        int expectedTail;
    };
    // An infinite tail is reported as -1 in place of the processor's 100. An option latency of -1
    // keeps the processor's 12, while 0 and 3 replace it.
    const SCase cases[] = {{true, -1, 12, -1}, {false, 0, 0, 100}, {false, -1, 12, 100}, {false, 3, 3, 100}};
    for (const SCase& c : cases)
    {
        SLoaded loaded(2, 2);
        loaded.value->plugin.processor.latency = 12;
        loaded.value->plugin.processor.tail = 100;
        loaded.value->offerOptions = true;
        loaded.value->options.SetInfiniteTail(c.infiniteTail);
        loaded.value->options.SetLatency(c.optionLatency);
        CHostedPluginSlot slot;
        slot.SetPlugin(loaded.item);
        // The latency is held by the slot and stays 0 until UpdateLatency, even with a plug-in
        // already set.
        EXPECT_EQ(slot.GetLatency(), 0);
        slot.UpdateLatency();
        EXPECT_EQ(slot.GetLatency(), c.expectedLatency) << c.optionLatency;
        EXPECT_EQ(slot.GetTailSize(), c.expectedTail) << c.infiniteTail;
        slot.Clear();
    }
}

TEST(HostedPluginSlot, GeneratorCategoriesProduceOutputWithoutInput)
{
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {12, true}, {13, false}};
    SLoaded loaded(2, 2);
    CHostedPluginSlot slot;
    slot.SetPlugin(loaded.item);
    for (const auto& [category, expected] : cases)
    {
        // Changed while the plug-in is already in the slot, so the answer must come from the
        // current category and not from one remembered at SetPlugin.
        loaded.value->plugin.category = category;
        EXPECT_EQ(slot.ProducesOutputWithoutInput(), expected) << category;
    }
    slot.Clear();
}

} // namespace
