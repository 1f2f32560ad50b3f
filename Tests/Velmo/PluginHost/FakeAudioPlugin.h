/*
 * Lets a test work on both sides of a hosted plug-in: it sets public fields before a call and
 * reads back what the call recorded. CFakeAudioPlugin holds its processor by value and hands out
 * the address, so the processor lives exactly as long as the plug-in. Block length and received
 * MIDI describe the latest block, while the run counters go on counting. CFakeTransport plays the
 * host's part and returns whatever position the test put in.
 */
#pragma once

// A hosted plug-in for tests: a gain processor over a symmetric channel layout that records
// how it was initialised, the length of the blocks it ran, the MIDI and transport it saw, and
// emits MIDI at set times. Its state is the gain. Recording allocates nothing.

#include <algorithm>
#include <array>
#include <cmath>

#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Tests
{

class CFakeAudioProcessor : public virtual Audio::Plugin::IAudioProcessor
{
public:
    explicit CFakeAudioProcessor(int channels = 2) : info(Audio::DSP::MakeSymmetricProcessInfo(channels)) {}

    const Audio::DSP::IProcessInfo& GetProcessInfo() const override { return info; }
    // The same object answers for the possible layouts and for the current one, so the two can't
    // disagree.
    const Audio::DSP::IIOConfiguration& GetCurrentIOConfiguration() const override { return info; }
    int GetTailSize() const override { return tail; }
    int GetLatency() const override { return latency; }
    void Initialize(double sampleRate, const Audio::Plugin::ProcessingSetup& setup) override
    {
        ++initializeCount;
        lastSampleRate = sampleRate;
        lastSetup = setup;
    }
    void StartProcessing() override {}
    void Process(const Audio::Plugin::ProcessContext& context) override
    {
        ++processCount;
        lastSamplesCount = context.samplesCount;
        // A block without buffers is still counted and its MIDI and transport recorded; only the
        // audio is left out.
        if (context.inputs && context.outputs)
        {
            // Output channels beyond the last input channel are left as they were.
            const int channels = std::min(context.inputs->GetCount(), context.outputs->GetCount());
            for (int c = 0; c < channels; ++c)
            {
                const float* in = context.inputs->GetAt(c)->GetSamples();
                float* out = context.outputs->GetAt(c)->GetSamplesForWrite();
                // out[i] depends on in[i] alone, so one buffer may serve as both input and output.
                for (int i = 0; i < context.samplesCount; ++i)
                    out[i] = static_cast<float>(gain * in[i]);
            }
        }
        // Starts from zero for each block, so the count covers the latest block only. Events past
        // the 64 slots are dropped and not counted.
        receivedMIDICount = 0;
        if (context.midiInput)
            for (int i = 0; i < context.midiInput->GetCount() && receivedMIDICount < int(receivedMIDI.size()); ++i)
                receivedMIDI[receivedMIDICount++] = context.midiInput->GetAt(i)->GetTime();
        // emitMIDICount must not exceed the 16 entries of emitMIDI. The times are passed on
        // unchanged.
        if (context.midiOutput)
            for (int i = 0; i < emitMIDICount; ++i)
            {
                Audio::MIDI::CMIDIEvent event;
                event.SetSize(3);
                event.GetBytes()[0] = 0x90;
                event.SetTime(emitMIDI[i]);
                context.midiOutput->ReceiveEvent(event);
            }
        // Emission lasts one block: the count is cleared even when there was no MIDI output, so a
        // test sets it again before each block that should emit.
        emitMIDICount = 0;
        // Without a transport, the values from the last block that had one remain.
        if (context.transport)
        {
            transportSamples = context.transport->GetPositionInSamples();
            transportSeconds = context.transport->GetPositionInSeconds();
            transportQuarters = context.transport->GetSongPositionInQuarters();
        }
    }
    void UpdateState() override {}
    void StopProcessing() override {}
    // Only stores the flag: no event is raised, and Process applies the gain either way.
    void SetBypass(bool value) override { bypassed = value; }
    bool IsBypassed() const override { return bypassed; }
    Core::IEventProvider& GetBypassChangedEvent() override { return bypassChanged; }
    const Params& GetParams() const override { return params; }
    Params& GetParams() override { return params; }
    const InputStrings* GetInputStrings() const override { return nullptr; }
    InputStrings* GetInputStrings() override { return nullptr; }
    void SetParamValue(int index, double value) override {}

    Audio::DSP::CProcessInfo info;
    int tail = 0;
    int latency = 0;
    double gain = 1.0;
    bool bypassed = false;
    int initializeCount = 0;
    double lastSampleRate = 0.0;
    Audio::Plugin::ProcessingSetup lastSetup;
    int processCount = 0;
    // -1 tells a processor that never ran from one that ran an empty block.
    int lastSamplesCount = -1;
    std::array<double, 64> receivedMIDI{};
    int receivedMIDICount = 0;
    std::array<double, 16> emitMIDI{};
    int emitMIDICount = 0;
    int64_t transportSamples = 0;
    double transportSeconds = 0.0;
    double transportQuarters = 0.0;

private:
    // GetParams returns a reference, so having no parameters still takes an object. Its count is
    // 0, and GetAt gives null for any index.
    class CNoParams : public virtual Params
    {
    public:
        int GetCount() const override { return 0; }
        const DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>* GetAt(int) const override
        {
            return nullptr;
        }
        DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>* GetAt(int) override { return nullptr; }
    };
    CNoParams params;
    Core::CEventProvider bypassChanged;
};

class CFakeAudioPlugin : public virtual Audio::Plugin::IAudioPlugin
{
public:
    static constexpr char ClassId[] = "{6B1C1E50-2D6A-4F07-9C55-0F3F0A4E7A11}";

    CFakeAudioPlugin() : productInfo("Tests", "Fake Gain") { ++created; }
    // Delegates to the default constructor, so created goes up once here too. The counter passed
    // in must outlive the plug-in, whose destructor adds to it.
    explicit CFakeAudioPlugin(int* destroyed) : CFakeAudioPlugin() { this->destroyed = destroyed; }
    ~CFakeAudioPlugin() override
    {
        if (destroyed)
            ++*destroyed;
    }

    const Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override { return productInfo; }
    Audio::Plugin::IAudioProcessor* GetAudioProcessor() override { return &processor; }
    Audio::Plugin::IPluginEditor* GetEditor() override { return nullptr; }
    Containers::IVector<Audio::Plugin::IPreset>* GetFactoryPresets() override { return nullptr; }
    DataModel::IFileLoader* GetPresetFileLoader() override { return nullptr; }
    DataModel::IFileSaver* GetPresetFileSaver() override { return nullptr; }
    Audio::Plugin::IPresetsManager* GetPresetsManager() override { return nullptr; }
    // Writes under the same name that DeSerialize reads; changing one alone breaks the round trip.
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("gain", processor.gain);
    }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Cleared first, so a stream without a context counts as not locked and nothing is left
        // from an earlier call.
        lastContextLocked = false;
        // The cast is unchecked: a context that isn't null must really be an
        // IConstNamedAttributes.
        if (const auto* context = static_cast<const Containers::IConstNamedAttributes*>(stream.GetContext()))
            lastContextLocked = context->AttributeEquals("host_controller_locked", "true");
        return stream.ReadDouble("gain", &processor.gain);
    }

    Audio::DSP::CFilterProductInfo productInfo;
    CFakeAudioProcessor processor;
    // Instances made so far.
    static inline int created = 0;
    int* destroyed = nullptr;
    bool lastContextLocked = false;
};

// A fixed transport position.
class CFakeTransport : public virtual Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return tempo; }
    int GetTimeSignatureNumerator() const override { return 4; }
    int GetTimeSignatureDenominator() const override { return denominator; }
    bool IsPlaying() const override { return true; }
    bool IsLooping() const override { return false; }
    bool IsRecording() const override { return false; }
    int64_t GetPositionInSamples() const override { return samples; }
    double GetPositionInSeconds() const override { return seconds; }
    double GetSongPositionInQuarters() const override { return quarters; }
    double GetBarStartInQuarters() const override { return 0.0; }
    double GetLoopStartInQuarters() const override { return 0.0; }
    double GetLoopEndInQuarters() const override { return 0.0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }

    // The positions aren't derived from each other or from the tempo. A test that needs them to
    // agree sets them all, such as 48000 samples and 1.0 seconds at 48 kHz.
    double tempo = 120.0;
    int denominator = 4;
    int64_t samples = 0;
    double seconds = 0.0;
    double quarters = 0.0;
};

} // namespace Velmo::Tests
