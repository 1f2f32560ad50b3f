#pragma once

// A second plug-in object over running plug-in internals, through which the plug-in refers
// to itself as a plug-in value (an input custom property marked "self_plugin"). It borrows
// the internals and never processes audio: the host that runs the plug-in keeps doing that.
// Its parameters are the host-facing input parameters that host connected, bypass first.
// The internals must outlive it; destroying it leaves them running. Not copyable.

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::Plugin
{

class CAudioPluginInternalsBase;

class CAudioPluginCoreWrapper : public virtual IAudioPlugin
{
public:
    class CAudioProcessor : public virtual IAudioProcessor
    {
    public:
        // Takes the host parameters the internals were connected with.
        explicit CAudioProcessor(CAudioPluginInternalsBase* internals);
        CAudioProcessor(const CAudioProcessor&) = delete;
        CAudioProcessor& operator=(const CAudioProcessor&) = delete;
        ~CAudioProcessor() override;

        const DSP::IProcessInfo& GetProcessInfo() const override;
        const DSP::IIOConfiguration& GetCurrentIOConfiguration() const override;
        int GetTailSize() const override;
        int GetLatency() const override;
        // The processing operations do nothing: the plug-in's own host runs it.
        void Initialize(double sampleRate, const ProcessingSetup& setup) override {}
        void StartProcessing() override {}
        void Process(const ProcessContext& context) override {}
        void UpdateState() override {}
        void StopProcessing() override {}
        void SetBypass(bool bypass) override;
        bool IsBypassed() const override { return bypassed; }
        Core::IEventProvider& GetBypassChangedEvent() override { return bypassChanged; }
        // The host's input parameters only; empty when the host connected none.
        const Params& GetParams() const override;
        Params& GetParams() override;
        const InputStrings* GetInputStrings() const override;
        InputStrings* GetInputStrings() override;
        void SetParamValue(int index, double value) override;

    private:
        void OnBypassParamChanged();
        bool HasBypassParam() const;

        CAudioPluginInternalsBase* internals;
        Params* hostParams = nullptr;
        bool bypassed = false;
        System::CMTEventProvider bypassChanged;
        Core::TCommand<CAudioProcessor> onBypassParamChangedCommand{this, &CAudioProcessor::OnBypassParamChanged};
    };

    explicit CAudioPluginCoreWrapper(CAudioPluginInternalsBase* internals);
    CAudioPluginCoreWrapper(const CAudioPluginCoreWrapper&) = delete;
    CAudioPluginCoreWrapper& operator=(const CAudioPluginCoreWrapper&) = delete;

    const DSP::IConstFilterProductInfo& GetProductInfo() const override;
    IAudioProcessor* GetAudioProcessor() override { return &processor; }
    IPluginEditor* GetEditor() override { return nullptr; }
    Containers::IVector<IPreset>* GetFactoryPresets() override;
    DataModel::IFileLoader* GetPresetFileLoader() override { return nullptr; }
    DataModel::IFileSaver* GetPresetFileSaver() override { return nullptr; }
    IPresetsManager* GetPresetsManager() override;
    // The plug-in state of the internals.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    CAudioPluginInternalsBase* internals;
    CAudioProcessor processor;
};

} // namespace Velmo::Audio::Plugin
