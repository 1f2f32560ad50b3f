#pragma once

// A second plug-in object over running plug-in internals, through which the plug-in refers
// to itself as a plug-in value (an input custom property marked "self_plugin"). It borrows
// the internals and never processes audio: the host that runs the plug-in keeps doing that.
// Its parameters are the host-facing input parameters that host connected, bypass first.
// Destroying it leaves the internals running. Copies of the property value may keep it past
// the internals: the host cuts every view loose (DetachAll) before it tears the internals
// down, and a loose view shows an empty plug-in. Not copyable.

#include "Velmo/Audio/Plugin/AudioPluginOverInternals.h"

namespace Velmo::Audio::Plugin
{

class CAudioPluginCoreWrapper : public CAudioPluginOverInternals
{
public:
    class CAudioProcessor : public CAudioProcessorOverInternals
    {
    public:
        // Takes the host parameters the internals were connected with; the bypass flag
        // follows element 0 from its next change on.
        explicit CAudioProcessor(CAudioPluginInternalsBase* internals);

        // The processing operations do nothing: the plug-in's own host runs it.
        void Initialize(double sampleRate, const ProcessingSetup& setup) override {}
        void StartProcessing() override {}
        void Process(const ProcessContext& context) override {}
        void UpdateState() override {}
        void StopProcessing() override {}
        // The host's input parameters only; empty when the host connected none.
        const Params& GetParams() const override;
        Params& GetParams() override;
        void SetParamValue(int index, double value) override;

        // Stops following the host parameters and forgets them and the internals.
        void Detach();

    private:
        Params* hostParams = nullptr;
    };

    explicit CAudioPluginCoreWrapper(CAudioPluginInternalsBase* internals);
    ~CAudioPluginCoreWrapper() override;

    // Cuts every view over `internals` loose from them and from their host's parameters.
    // Called by the host before it tears the internals down, while those parameters exist.
    static void DetachAll(const CAudioPluginInternalsBase* internals);

    IAudioProcessor* GetAudioProcessor() override { return &processor; }
    IPluginEditor* GetEditor() override { return nullptr; }

private:
    CAudioProcessor processor;
};

} // namespace Velmo::Audio::Plugin
