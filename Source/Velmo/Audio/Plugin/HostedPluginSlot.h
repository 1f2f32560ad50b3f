#pragma once

#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Core/RefCountItem.h"

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velmo::Audio::Plugin
{
class IAudioPlugin;
class IAudioProcessor;
class IAudioProcessingOptions;
} // namespace Velmo::Audio::Plugin

namespace Velmo::Audio::DSP
{

class CProcessorIOMap;
class IHostedPluginLock;

// One hosted plug-in run as a stage of its owner's processing: the custom property value
// that carries the plug-in, the interfaces looked up on it, and the channel limits, mono
// spread and latency figures the owner needs. A plain value held in the owner's array; no
// lock: every operation runs on the owner's processing thread, SetPlugin, Clear and the
// setters only outside processing. The owner calls Clear before discarding a loaded slot.
class CHostedPluginSlot
{
public:
    using PropertyItem = Core::IRefCountItem<const DataModel::Objects::IDynamicPropertyValue&>;

    CHostedPluginSlot() = default;

    // Releases the held item and forgets its interfaces; limits and latency stay.
    void Clear();
    // Holds one reference on `item` (not null) and looks up the plug-in, the I/O map and the
    // processing options on its value. The cached latency restarts at 0.
    void SetPlugin(PropertyItem* item);
    bool HasPlugin() const { return plugin != nullptr; }
    // Looks the plug-in, the I/O map and the options up again on the held value (the value
    // may have swapped its plug-in); with the value's processing lock held.
    void Refresh();
    // The held value's processing lock, or null when its plug-in never changes under it.
    IHostedPluginLock* GetLock() const { return lock; }
    Plugin::IAudioProcessor* GetProcessor() const;

    // Maximum plug-in inputs and outputs used; -1 = no limit.
    void SetChannelLimits(int inputLimit, int outputLimit);
    // Output channels that receive the output of a mono plug-in; 1 = no spreading.
    void SetMonoSpreadCount(int count) { monoSpreadCount = count; }

    void UpdateLatency();
    int GetLatency() const { return latency; }
    // -1 = endless.
    int GetTailSize() const;
    // The latency that output `channel` carries after this slot: 0 for channels the
    // plug-in does not feed.
    int GetChannelLatency(int channel) const;
    // True for instruments and generators.
    bool ProducesOutputWithoutInput() const;

    // One block through the plug-in. Output channels the plug-in does not produce carry the
    // input of the same channel or silence. `scratch` goes unchanged to the I/O map.
    void Process(const CFilterProcessContext& context, Containers::IVector<IAudioStream>* scratch);

    PropertyItem* propertyItem = nullptr;
    Plugin::IAudioPlugin* plugin = nullptr;
    CProcessorIOMap* ioMap = nullptr;
    Plugin::IAudioProcessingOptions* processingOptions = nullptr;
    IHostedPluginLock* lock = nullptr;
    int latency = 0;
    int monoSpreadCount = 1;
    int inputLimit = -1;
    int outputLimit = -1;
};

} // namespace Velmo::Audio::DSP
