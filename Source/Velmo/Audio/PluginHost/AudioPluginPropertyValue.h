#pragma once

#include <memory>

// A hosted plug-in as the value of a custom property: the running instance (shared between
// copies of the value) and the settings that travel with it (channel map, oversampling, tail
// and latency). IAudioPluginPropertyValue is what every kind of hosted plug-in value offers;
// CAudioPluginPropertyValue is their common base and keeps those settings.
//
// Thread rules: the plug-in and audio-init-config holders count with interlocked operations,
// so copies may be released on any thread; the settings are plain members and a value takes
// no lock (its users serialize access).

#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Audio/DSP/HostedPluginLock.h"
#include "Velmo/Audio/Plugin/ProcessorIOMap.h"
#include "Velmo/Audio/Plugin/AudioProcessingOptions.h"
#include "Velmo/Audio/Plugin/MetadataConnect.h"
#include "Velmo/Audio/Plugin/PreferencesConnect.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::Audio::DSP
{
class IAudioInitConfig;
}

namespace Velmo::Audio::Plugin
{
class IAudioPlugin;
}

namespace Velmo::Audio::PluginHost
{

using PluginItem = Core::IRefCountItem<Plugin::IAudioPlugin*>;

class IAudioPluginPropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue,
                                  public virtual DSP::IAudioInit,
                                  public virtual Plugin::IPreferencesConnect,
                                  public virtual Plugin::IMetadataConnect
{
public:
    static constexpr char InterfaceId[] = "{1CB9A905-C305-400d-8779-1D74B17255AB}";
    static constexpr char InterfaceName[] = "Audio::PluginHost::IAudioPluginPropertyValue";

    // The loaded plug-in's product name, else the stored name, else "".
    virtual Core::CCharString GetPluginName() const = 0;
    // The shared holder of the hosted plug-in, or null; a caller that keeps it adds a
    // reference.
    virtual PluginItem* GetPlugin() const = 0;
    virtual const DSP::CProcessorIOMap& GetIOMap() const = 0;
    // Re-initialises the plug-in only when the map differs from the current one.
    virtual void SetIOMap(const DSP::CProcessorIOMap& map) = 0;
    // Rebuilds the plug-in when ratio or quality differ from the stored ones.
    virtual void SetOversampling(double ratio, int quality) = 0;
    virtual double GetOversamplingRatio() const = 0;
    virtual int GetOversamplingQuality() const = 0;
};

class CAudioPluginPropertyValue : public virtual IAudioPluginPropertyValue,
                                  public virtual Plugin::IAudioProcessingOptions,
                                  public virtual DSP::IHostedPluginLock
{
public:
    static constexpr char ClassId[] = "{5E522DDD-C426-466f-ACBD-6CBAA35C2FE6}";
    // Name of the preferences object that adapts the audio set-up of hosted plug-ins.
    static constexpr char AudioInitConfigName[] = "AudioInitConfig";
    // The id under which preferences hand out that object.
    static constexpr char AudioInitConfigInterfaceId[] = "Audio::DSP::IAudioInitConfig";

    // Accepted oversampling settings (ratio as a multiple of the host rate; quality 0 fast,
    // 1 medium, 2 best) and latency override (-1: none).
    static constexpr double MaxOversamplingRatio = 16.0;
    static constexpr int MaxOversamplingQuality = 2;
    static constexpr int MaxLatency = 1 << 22;
    static bool IsValidOversampling(double ratio, int quality);

    CAudioPluginPropertyValue();
    // Copies the records and settings; shares the plug-in and the audio init config.
    CAudioPluginPropertyValue(const CAudioPluginPropertyValue& other);
    CAudioPluginPropertyValue& operator=(const CAudioPluginPropertyValue&) = delete;
    ~CAudioPluginPropertyValue() override;

    // IAudioPluginPropertyValue
    PluginItem* GetPlugin() const override { return plugin; }
    const DSP::CProcessorIOMap& GetIOMap() const override { return ioMap; }
    void SetIOMap(const DSP::CProcessorIOMap& map) override;
    // Invalid settings (see IsValidOversampling) are refused with a log line.
    void SetOversampling(double ratio, int quality) override;
    double GetOversamplingRatio() const override { return oversamplingRatio; }
    int GetOversamplingQuality() const override { return oversamplingQuality; }

    // IAudioProcessingOptions: plain stores.
    void SetInfiniteTail(bool value) override { infiniteTail = value; }
    bool HasInfiniteTail() const override { return infiniteTail; }
    void SetLatency(int value) override { latency = value; }
    int GetLatency() const override { return latency; }

    // IPreferencesConnect: takes or drops the "AudioInitConfig" object of the preferences.
    void ConnectPreferences(const Runtime::INamedObjectsFactory* preferences) override;
    void DisconnectPreferences(const Runtime::INamedObjectsFactory* preferences) override;

    // IAudioInit: stores the record and re-initialises the plug-in when it changed.
    void Init(const DSP::CAudioInitRecord& record) override;

    // IHostedPluginLock: shared by the copies of a value, as they share the plug-in; held by
    // SetPlugin, Reinitialize and SetIOMap.
    bool TryLockProcessing() override { return processingLock->TryLock(); }
    void UnlockProcessing() override { processingLock->Unlock(); }

    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    // True for values of the same kind sharing one plug-in instance with equal settings.
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override;

    const DSP::CAudioInitRecord& GetRequestedRecord() const { return requestedRecord; }

protected:
    // Called when the oversampling settings changed; the kind rebuilds its plug-in.
    virtual void OnOversamplingChanged(double ratio, int quality) = 0;

    // Installs a newly loaded plug-in (taking ownership), wrapped for oversampling when the
    // ratio is not 1; null drops the current one. Copies made before keep the old one.
    void SetPlugin(Plugin::IAudioPlugin* plugin);
    // Initialises the hosted plug-in's processor with the stored audio set-up; nothing
    // without a plug-in or before a sample rate is known. `initializeState` asks the plug-in
    // to load its defaults.
    void Reinitialize(bool initializeState);
    // Takes the "AudioInitConfig" object from `source`, dropping the current one.
    void TakeAudioInitConfig(const Runtime::INamedObjectsFactory* source);
    void DropAudioInitConfig();

    bool SerializeBase(Serialization::IWriteDataStream& stream) const;
    // True when the channel map or the oversampling changed. `valid`, when given, is set to
    // false when a stored setting was out of range or malformed (defaults then apply).
    bool DeSerializeBase(const Serialization::IReadDataStream& stream, bool* valid = nullptr);

    Plugin::IAudioPlugin* GetPluginObject() const;
    // Recursive; held while the plug-in is swapped or re-initialized.
    System::CCriticalSection& GetProcessingLock() const { return *processingLock; }

private:
    using ConfigItem = Core::IRefCountItem<DSP::IAudioInitConfig&>;

    // The record the audio init config makes of `requested` for the current plug-in.
    DSP::CAudioInitRecord AdaptRecord(const DSP::CAudioInitRecord& requested) const;
    // Stores the oversampling settings without notification.
    void StoreOversampling(double ratio, int quality);

    DSP::CAudioInitRecord effectiveRecord;
    DSP::CAudioInitRecord requestedRecord;
    PluginItem* plugin = nullptr;
    DSP::CProcessorIOMap ioMap;
    double oversamplingRatio = 1.0;
    int oversamplingQuality = 1;
    bool infiniteTail = false;
    int latency = -1;
    ConfigItem* audioInitConfig = nullptr;
    std::shared_ptr<System::CCriticalSection> processingLock = std::make_shared<System::CCriticalSection>();
};

// The instance held by the hosted plug-in value of `property`, or null.
Plugin::IAudioPlugin* GetHostedPlugin(DataModel::IConstCaptureCustomProperty* property);

} // namespace Velmo::Audio::PluginHost
