#pragma once

// Runs a hosted plug-in at a multiple of the host's sample rate. The wrapper owns the inner
// plug-in and forwards everything to it except audio processing: its processor converts each
// block's inputs up by the ratio, runs the inner processor on the longer block, converts the
// outputs back down, moves MIDI times across the two rates and shows the inner processor a
// transport shifted by the up-conversion delay. Latency and tail are reported in host
// samples and include both converters' delays.
//
// Thread rules: Initialize runs on the thread that prepares the plug-in, Process on the audio
// thread, never at the same time; no lock. Once initialised, Process allocates nothing as
// long as blocks stay within the promised maximum size. Not copyable.

#include <memory>
#include <vector>

#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/Resampler.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"

namespace Velmo::Audio::PluginHost
{

class CAudioPluginWrapper : public virtual Plugin::IAudioPlugin
{
public:
    // The transport seen by the inner processor for one block: positions moved back by the
    // up-conversion delay, sample positions counted at the oversampled rate.
    class CLocalTransportInfoWrapper : public virtual DSP::ITransportInfo
    {
    public:
        CLocalTransportInfoWrapper(const DSP::ITransportInfo& block, double ratio, double upDelay, double sampleRate)
            : block(block), ratio(ratio), upDelay(upDelay), sampleRate(sampleRate)
        {
        }
        double GetTempo() const override { return block.GetTempo(); }
        int GetTimeSignatureNumerator() const override { return block.GetTimeSignatureNumerator(); }
        int GetTimeSignatureDenominator() const override { return block.GetTimeSignatureDenominator(); }
        bool IsPlaying() const override { return block.IsPlaying(); }
        bool IsLooping() const override { return block.IsLooping(); }
        bool IsRecording() const override { return block.IsRecording(); }
        int64_t GetPositionInSamples() const override;
        double GetPositionInSeconds() const override;
        double GetSongPositionInQuarters() const override;
        double GetBarStartInQuarters() const override { return block.GetBarStartInQuarters(); }
        double GetLoopStartInQuarters() const override { return block.GetLoopStartInQuarters(); }
        double GetLoopEndInQuarters() const override { return block.GetLoopEndInQuarters(); }
        int GetSMPTEFrameRate() const override { return block.GetSMPTEFrameRate(); }
        double GetSMPTEOffset() const override { return block.GetSMPTEOffset(); }

    private:
        const DSP::ITransportInfo& block;
        double ratio;
        double upDelay;
        double sampleRate;
    };

    class CAudioProcessorWrapper : public virtual Plugin::IAudioProcessor
    {
    public:
        // `inner` is not owned and may not be null.
        CAudioProcessorWrapper(Plugin::IAudioProcessor* inner, double ratio, int quality);
        CAudioProcessorWrapper(const CAudioProcessorWrapper&) = delete;
        CAudioProcessorWrapper& operator=(const CAudioProcessorWrapper&) = delete;
        ~CAudioProcessorWrapper() override;

        const DSP::IProcessInfo& GetProcessInfo() const override { return inner->GetProcessInfo(); }
        const DSP::IIOConfiguration& GetCurrentIOConfiguration() const override
        {
            return inner->GetCurrentIOConfiguration();
        }
        // In host samples; an endless tail stays endless.
        int GetTailSize() const override;
        // In host samples, both converters included.
        int GetLatency() const override;
        void Initialize(double sampleRate, const Plugin::ProcessingSetup& setup) override;
        void StartProcessing() override { inner->StartProcessing(); }
        void Process(const Plugin::ProcessContext& context) override;
        void UpdateState() override { inner->UpdateState(); }
        void StopProcessing() override { inner->StopProcessing(); }
        void SetBypass(bool bypassed) override { inner->SetBypass(bypassed); }
        bool IsBypassed() const override { return inner->IsBypassed(); }
        Core::IEventProvider& GetBypassChangedEvent() override { return inner->GetBypassChangedEvent(); }
        const Params& GetParams() const override { return inner->GetParams(); }
        Params& GetParams() override { return inner->GetParams(); }
        const InputStrings* GetInputStrings() const override { return inner->GetInputStrings(); }
        InputStrings* GetInputStrings() override { return inner->GetInputStrings(); }
        void SetParamValue(int index, double value) override { inner->SetParamValue(index, value); }

        // Converter delays in host samples; 0 before Initialize.
        double GetUpDelay() const { return upDelay; }
        double GetDownDelay() const { return downDelay; }
        bool IsInitialized() const { return upConverter && downConverter; }

    private:
        // A fixed-size vector of stream pointers; the active count follows the block.
        class CStreamMapper : public virtual Containers::IVector<DSP::IAudioStream>
        {
        public:
            int GetCount() const override { return count; }
            const DSP::IAudioStream* GetAt(int index) const override { return streams[index]; }
            DSP::IAudioStream* GetAt(int index) override { return streams[index]; }
            std::vector<DSP::IAudioStream*> streams;
            int count = 0;
        };

        // Contiguous samples of a host output, limited to the block's length.
        class CStreamView : public virtual DSP::IAudioStream
        {
        public:
            float* GetSamplesForWrite() override { return samples; }
            const float* GetSamples() override { return samples; }
            int GetLength() const override { return length; }
            int GetStride() const override { return 1; }
            bool IsSilent() const override { return false; }
            void SetSilent(bool) override {}
            float* samples = nullptr;
            int length = 0;
        };

        using Streams = DSP::TDynamicCollection<DSP::CDynamicAudioStream, DSP::IAudioStream>;

        Plugin::IAudioProcessor* inner;
        Streams oversampledInputs;
        Streams oversampledOutputs;
        Streams contiguousCopies;
        CStreamMapper inputMapper;
        CStreamMapper outputMapper;
        std::vector<CStreamView> outputViews;
        std::unique_ptr<MIDI::CBufferMIDITarget> midiInput;
        std::unique_ptr<MIDI::CBufferMIDITarget> midiOutput;
        double ratio;
        int quality;
        std::unique_ptr<DSP::CResampler> upConverter;
        std::unique_ptr<DSP::CResampler> downConverter;
        double upDelay = 0.0;
        double downDelay = 0.0;
        double sampleRate = 1.0;
    };

    // Takes ownership of `inner` (not null). A ratio that is not finite or below 1 runs the
    // plug-in at the host rate.
    CAudioPluginWrapper(Plugin::IAudioPlugin* inner, double ratio, int quality);
    CAudioPluginWrapper(const CAudioPluginWrapper&) = delete;
    CAudioPluginWrapper& operator=(const CAudioPluginWrapper&) = delete;
    ~CAudioPluginWrapper() override;

    const DSP::IConstFilterProductInfo& GetProductInfo() const override { return inner->GetProductInfo(); }
    // Null when the inner plug-in has no processor.
    Plugin::IAudioProcessor* GetAudioProcessor() override { return processor.get(); }
    Plugin::IPluginEditor* GetEditor() override { return inner->GetEditor(); }
    Containers::IVector<Plugin::IPreset>* GetFactoryPresets() override { return inner->GetFactoryPresets(); }
    DataModel::IFileLoader* GetPresetFileLoader() override { return inner->GetPresetFileLoader(); }
    DataModel::IFileSaver* GetPresetFileSaver() override { return inner->GetPresetFileSaver(); }
    Plugin::IPresetsManager* GetPresetsManager() override { return inner->GetPresetsManager(); }
    // The saved state is the inner plug-in's own.
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return inner->Serialize(stream); }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return inner->DeSerialize(stream); }

    Plugin::IAudioPlugin* GetInnerPlugin() const { return inner; }

private:
    Plugin::IAudioPlugin* inner;
    std::unique_ptr<CAudioProcessorWrapper> processor;
};

} // namespace Velmo::Audio::PluginHost
