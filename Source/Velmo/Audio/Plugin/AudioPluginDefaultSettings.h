#pragma once

#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velmo::Audio::Plugin
{

class IAudioPluginDataPath;
class IMIDICCSetting;

// The user's choices that hold for every instance of the plug-in on the machine, kept in
// "global.pref" in the user data folder: the editor's skin file, the default MIDI CC setting
// of every input and output parameter, the output refresh rate, the default program change
// channel and the MIDI echo of input parameter changes. Any thread may call it; events fire
// on the caller's thread.
class IAudioPluginDefaultSettings
{
public:
    using CCSettings = Containers::IVector<IMIDICCSetting>;
    using ConstCCSettings = Containers::IConstVector<IMIDICCSetting>;

    // Resets to the defaults, then reads the settings file. Fires no event.
    virtual void Load() = 0;
    // Writes the settings file; the previous file survives a failed write.
    virtual void Save() = 0;
    virtual void SetSkinFile(const char* path) = 0;
    // Copies element by element (neither vector is resized), then fires the input CC event,
    // also when nothing changed.
    virtual void SetInputCCSettings(const ConstCCSettings& settings) = 0;
    virtual void SetOutputCCSettings(const ConstCCSettings& settings) = 0;
    // Stores and fires only on a real change; NaN is ignored.
    virtual void SetOutputRefreshRate(double rate) = 0;
    // -1 off, 0 every channel, 1 to 16 that channel. No event.
    virtual void SetProgramChangeChannel(int channel) = 0;
    virtual void SetMidiOutForInputParamsEnabled(bool enabled) = 0;
    // *out = a new text (array new) that the caller deletes.
    virtual void GetSkinFile(char** out) const = 0;
    // Copy the stored settings element by element into the caller's vector.
    virtual void GetInputCCSettings(CCSettings& settings) const = 0;
    virtual void GetOutputCCSettings(CCSettings& settings) const = 0;
    // Refreshes per second.
    virtual double GetOutputRefreshRate() const = 0;
    virtual int GetProgramChangeChannel() const = 0;
    virtual bool IsMidiOutForInputParamsEnabled() const = 0;
    // *out = a new copy (array new) of the data paths' default skin file.
    virtual void GetDefaultSkinFile(char** out) const = 0;
    // Write the default assignment of the input (output) parameters into the first
    // min(count, parameter count) elements of settings.
    virtual void ApplyDefaultInputCCSettings(CCSettings& settings) const = 0;
    virtual void ApplyDefaultOutputCCSettings(CCSettings& settings) const = 0;
    virtual double GetDefaultOutputRefreshRate() const = 0;
    virtual Core::IEventProvider& GetInputCCSettingsChangedEvent() = 0;
    virtual Core::IEventProvider& GetOutputCCSettingsChangedEvent() = 0;
    // Offered for listeners; no operation of this object fires it.
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual Core::IEventProvider& GetOutputRefreshRateChangedEvent() = 0;
    virtual Core::IEventProvider& GetMidiOutForInputParamsEnabledChangedEvent() = 0;
    // The built-in default that Load restores and old files fall back to; the current rate
    // is left as it is.
    virtual void SetDefaultOutputRefreshRate(double rate) = 0;
    virtual ~IAudioPluginDefaultSettings() = default;
};

// The largest "global.pref" that is read; a larger file leaves the defaults (with a log line).
inline constexpr unsigned long MaxGlobalSettingsFileBytes = 4ul << 20;

// The module's global settings over its data paths (not owned, must outlive the object).
// Not copyable.
class CAudioPluginDefaultSettings : public IAudioPluginDefaultSettings, public virtual Serialization::ISerializable
{
public:
    using ParamInfos = Containers::IConstVector<DataModel::Objects::IConstParamInfo>;

    explicit CAudioPluginDefaultSettings(const IAudioPluginDataPath* dataPaths);
    CAudioPluginDefaultSettings(const CAudioPluginDefaultSettings&) = delete;
    CAudioPluginDefaultSettings& operator=(const CAudioPluginDefaultSettings&) = delete;
    ~CAudioPluginDefaultSettings() override;

    void Load() override;
    void Save() override;
    void SetSkinFile(const char* path) override;
    void SetInputCCSettings(const ConstCCSettings& settings) override;
    void SetOutputCCSettings(const ConstCCSettings& settings) override;
    void SetOutputRefreshRate(double rate) override;
    void SetProgramChangeChannel(int channel) override;
    void SetMidiOutForInputParamsEnabled(bool enabled) override;
    void GetSkinFile(char** out) const override;
    void GetInputCCSettings(CCSettings& settings) const override;
    void GetOutputCCSettings(CCSettings& settings) const override;
    double GetOutputRefreshRate() const override;
    int GetProgramChangeChannel() const override;
    bool IsMidiOutForInputParamsEnabled() const override;
    void GetDefaultSkinFile(char** out) const override;
    void ApplyDefaultInputCCSettings(CCSettings& settings) const override;
    void ApplyDefaultOutputCCSettings(CCSettings& settings) const override;
    double GetDefaultOutputRefreshRate() const override;
    Core::IEventProvider& GetInputCCSettingsChangedEvent() override { return inputCCSettingsChanged; }
    Core::IEventProvider& GetOutputCCSettingsChangedEvent() override { return outputCCSettingsChanged; }
    Core::IEventProvider& GetChangedEvent() override { return changed; }
    Core::IEventProvider& GetOutputRefreshRateChangedEvent() override { return outputRefreshRateChanged; }
    Core::IEventProvider& GetMidiOutForInputParamsEnabledChangedEvent() override { return midiOutChanged; }
    void SetDefaultOutputRefreshRate(double rate) override;

    // Takes copies of the descriptors, sizes the CC settings to them and gives them their
    // default assignment.
    void SetParamInfos(const ParamInfos& inputDescriptors, const ParamInfos& outputDescriptors);

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // The user's choice to let skin scripts run the function "system": off unless
    // "global.pref" says "scriptSystemCommandEnabled" = 1 (written only while on). Load
    // resets it to off before reading the file.
    bool IsScriptSystemCommandEnabled() const;

private:
    struct SState;

    // Settings, descriptors and their locks live in SState so that this header does not
    // depend on the CC setting's class.
    SState* state;
    const IAudioPluginDataPath* dataPaths;
    System::CMTEventProvider inputCCSettingsChanged;
    System::CMTEventProvider outputCCSettingsChanged;
    System::CMTEventProvider changed;
    System::CMTEventProvider outputRefreshRateChanged;
    System::CMTEventProvider midiOutChanged;
};

} // namespace Velmo::Audio::Plugin
