/*
 * Runs one hosted plug-in as a processing stage. SetPlugin takes a counted reference to a property
 * item and caches raw interface pointers looked up on its value; the pointers hold no references
 * of their own, so Clear drops them together with the item. Process hands a block either to the
 * I/O map or straight to the processor, and on the direct path fills the output channels the
 * plug-in leaves over. The latency is a cached figure, so UpdateLatency has to run after SetPlugin
 * or Refresh before the latency getters reflect the plug-in.
 */
#include "Velmo/Audio/Plugin/HostedPluginSlot.h"

#include <algorithm>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/HostedPluginLock.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioProcessingOptions.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio::DSP
{

namespace
{
// The first `count` streams of another vector, handed to the processor in place of the
// whole vector.
class CPrefixView : public virtual Containers::IVector<IAudioStream>
{
public:
    // Neither argument is checked: Process lowers the count to the size of the source first, and a
    // view over a null source is never put into the context.
    CPrefixView(Containers::IVector<IAudioStream>* source, int count) : source(source), count(count) {}
    int GetCount() const override { return count; }
    const IAudioStream* GetAt(int index) const override
    {
        return static_cast<const Containers::IVector<IAudioStream>*>(source)->GetAt(index);
    }
    IAudioStream* GetAt(int index) override { return source->GetAt(index); }

private:
    Containers::IVector<IAudioStream>* source;
    int count;
};

// The value hands out interfaces of an object it holds; the slot drives that object, so it
// takes them writable although the item gives the value as const.
template <class I>
I* LookUp(const DataModel::Objects::IDynamicPropertyValue& value)
{
    return static_cast<I*>(const_cast<void*>(value.GetInterface(I::InterfaceId)));
}

int Lowered(int count, int limit)
{
    // A limit of 0 is a real cap, only negative ones mean none: a count of 6 gives 2 with limit 2,
    // 0 with limit 0 and 6 with limit -1.
    return limit >= 0 ? std::min(count, limit) : count;
}
} // namespace

void CHostedPluginSlot::Clear()
{
    if (propertyItem)
    {
        propertyItem->Release();
        propertyItem = nullptr;
    }
    plugin = nullptr;
    ioMap = nullptr;
    processingOptions = nullptr;
    lock = nullptr;
}

// Leaves the lock pointer and the cached latency as they were; a swapped plug-in with another
// latency shows only after UpdateLatency.
void CHostedPluginSlot::Refresh()
{
    if (!propertyItem)
        return;
    const DataModel::Objects::IDynamicPropertyValue& value = propertyItem->GetValue();
    plugin = LookUp<Plugin::IAudioPlugin>(value);
    ioMap = LookUp<CProcessorIOMap>(value);
    processingOptions = LookUp<Plugin::IAudioProcessingOptions>(value);
}

void CHostedPluginSlot::SetPlugin(PropertyItem* item)
{
    // The new item is referenced before the old one is released, so setting the item the
    // slot already holds never frees it.
    PropertyItem* previous = propertyItem;
    propertyItem = item;
    propertyItem->AddRef();
    const DataModel::Objects::IDynamicPropertyValue& value = propertyItem->GetValue();
    plugin = LookUp<Plugin::IAudioPlugin>(value);
    ioMap = LookUp<CProcessorIOMap>(value);
    processingOptions = LookUp<Plugin::IAudioProcessingOptions>(value);
    lock = LookUp<IHostedPluginLock>(value);
    latency = 0;
    if (previous)
        previous->Release();
}

Plugin::IAudioProcessor* CHostedPluginSlot::GetProcessor() const
{
    return plugin ? plugin->GetAudioProcessor() : nullptr;
}

void CHostedPluginSlot::SetChannelLimits(int inputs, int outputs)
{
    inputLimit = inputs;
    outputLimit = outputs;
}

void CHostedPluginSlot::UpdateLatency()
{
    // A figure of 0 or more from the options overrides the processor, a negative one defers to it.
    // With a processor reporting 256, options of 0 give 0 and options of -1 give 256.
    if (processingOptions && processingOptions->GetLatency() >= 0)
        latency = processingOptions->GetLatency();
    else if (Plugin::IAudioProcessor* processor = GetProcessor())
        latency = processor->GetLatency();
    else
        latency = 0;
}

int CHostedPluginSlot::GetTailSize() const
{
    if (processingOptions && processingOptions->HasInfiniteTail())
        return -1;
    const Plugin::IAudioProcessor* processor = GetProcessor();
    return processor ? processor->GetTailSize() : 0;
}

int CHostedPluginSlot::GetChannelLatency(int channel) const
{
    const Plugin::IAudioProcessor* processor = GetProcessor();
    // Without a processor, the cached figure is returned for every channel, because there is no
    // configuration to tell them apart.
    if (!processor || latency == 0)
        return latency;
    // An output count of 0 or more means the map decides the routing; a source of -1 marks a
    // channel that the plug-in does not feed.
    if (ioMap && ioMap->GetOutputsCount() >= 0)
        return ioMap->GetOutputSource(channel) == -1 ? 0 : latency;
    const int outputs =
        Lowered(processor->GetCurrentIOConfiguration().GetOutputs().GetCount(), outputLimit);
    // With two outputs and a latency of 64, channels 0 and 1 carry 64 and channel 2 carries 0. A
    // single output is judged by the spread count below instead.
    if (outputs != 1)
        return channel < outputs ? latency : 0;
    return channel < monoSpreadCount ? latency : 0;
}

bool CHostedPluginSlot::ProducesOutputWithoutInput() const
{
    if (!plugin)
        return false;
    const int category = plugin->GetProductInfo().GetCategory();
    return category == 1 || category == 2 || category == 12;
}

void CHostedPluginSlot::Process(const CFilterProcessContext& context, Containers::IVector<IAudioStream>* scratch)
{
    // A plug-in object without a processor (a wrapper over one) counts as no plug-in.
    Plugin::IAudioProcessor* hosted = GetProcessor();
    // The output streams are left untouched here, neither silenced nor filled from the inputs.
    if (!hosted)
        return;
    Plugin::IAudioProcessor& processor = *hosted;
    const int n = context.samplesCount;
    // Read even when the map has no mapping, so the flag also silences leftover channels and stops
    // the mono spread on the direct path.
    const bool mute = ioMap && ioMap->GetMuteUnusedChannels();
    const IIOConfiguration& io = processor.GetCurrentIOConfiguration();
    const int processorOutputs = io.GetOutputs().GetCount();

    if (ioMap && ioMap->HasMapping())
        ioMap->Process(processor, context, scratch, inputLimit, outputLimit);
    else
    {
        // The smallest of the processor's count, the limit and the streams supplied wins: 6
        // processor inputs, limit 2 and 4 streams give 2.
        int nIn = Lowered(io.GetInputs().GetCount(), inputLimit);
        if (context.inputs)
            nIn = std::min(nIn, context.inputs->GetCount());
        int nOut = Lowered(processorOutputs, outputLimit);
        if (context.outputs)
            nOut = std::min(nOut, context.outputs->GetCount());

        // The caller's context is const, so the shortened vectors go into a copy. The views live
        // on this stack frame and are valid only during the Process call; an absent vector stays
        // null.
        CFilterProcessContext copy = context;
        CPrefixView inputView(context.inputs, nIn);
        CPrefixView outputView(context.outputs, nOut);
        if (context.inputs)
            copy.inputs = &inputView;
        if (context.outputs)
            copy.outputs = &outputView;
        processor.Process(copy);

        if (context.outputs)
        {
            const int inputs = context.inputs ? context.inputs->GetCount() : 0;
            // With nOut 2, three inputs and four outputs, channel 2 receives input 2 and channel 3
            // is silenced. The lower bound of 0 keeps a negative count from becoming an index.
            for (int k = std::max(nOut, 0); k < context.outputs->GetCount(); ++k)
            {
                IAudioStream& out = *context.outputs->GetAt(k);
                if (context.inputs && k < inputs && !mute)
                    CopyStream(*context.inputs->GetAt(k), out, n);
                else
                    out.SetSilent(true);
            }
        }
    }

    // A mono plug-in feeds the first channels alike.
    if ((!ioMap || ioMap->GetOutputsCount() < 0) && processorOutputs == 1 && !mute && context.outputs &&
        context.outputs->GetCount() > 0)
    {
        // Copies channel 0 over channels 1 to m - 1, replacing what the loop above left there.
        // With a spread count of 2 only channel 1 is overwritten; the default of 1 copies nothing.
        const int m = std::min(context.outputs->GetCount(), monoSpreadCount);
        for (int k = 1; k < m; ++k)
            CopyStream(*context.outputs->GetAt(0), *context.outputs->GetAt(k), n);
    }
}

} // namespace Velmo::Audio::DSP
