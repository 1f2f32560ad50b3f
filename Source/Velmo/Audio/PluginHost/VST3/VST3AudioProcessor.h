#pragma once

// The audio processor of a hosted VST 3 plug-in: discovers the bus arrangements the plug-in
// accepts, sets up processing, and turns the framework's blocks (streams, MIDI, parameter
// values, transport) into ProcessData calls, bringing output events and parameter changes
// back. Bypass goes through the plug-in's bypass parameter when it has one, else through a
// delay by its latency. It keeps the controller in step with values set on other threads.
//
// Threads: Process runs on the audio thread and allocates nothing; Initialize comes from the
// thread that configures the plug-in; both hold the process lock. The process-wide VST 3
// message-loop thread runs the idle tick (150 ms, which only tries the lock) and the update
// tick (20 ms, which posts pending controller values to the thread that created the
// processor, the update thread). Not copyable.

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "Platform/VST3/EventList.h"
#include "Platform/VST3/ParameterChanges.h"
#include "Platform/VST3/RefCounted.h"
#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/ThreadUpdateNotifier.h"
#include "Velmo/Audio/PluginHost/VST3/VST3HostParamsAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3MIDITarget.h"
#include "Velmo/Core/SingletonInstance.h"
#include "Velmo/GUI/MainThreadInvoker.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/LockableBool.h"
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/System/MessageLoopThread.h"

namespace Velmo::Audio::VST3Host
{

class CVST3AudioProcessor : public virtual Plugin::IAudioProcessor, public virtual Plugin::IThreadUpdateNotifier
{
public:
    static constexpr int DefaultBlockSize = 1024;
    static constexpr int MaxEventsPerBlock = 4096;
    static constexpr int IdlePeriodMs = 150;
    static constexpr int UpdatePeriodMs = 20;

    // Any of the three may be null. Binds the update thread to the calling thread.
    CVST3AudioProcessor(Steinberg::Vst::IAudioProcessor* processor, Steinberg::Vst::IComponent* component,
                        Steinberg::Vst::IEditController* controller);
    CVST3AudioProcessor(const CVST3AudioProcessor&) = delete;
    CVST3AudioProcessor& operator=(const CVST3AudioProcessor&) = delete;
    ~CVST3AudioProcessor() override;

    // Stops the ticks, releases the parameters and every plug-in reference; queued updates
    // will not run. The plug-in is terminated by its adapter afterwards.
    void ReleasePlugin();

    const DSP::IProcessInfo& GetProcessInfo() const override { return processInfo; }
    const DSP::IIOConfiguration& GetCurrentIOConfiguration() const override;
    // -1 for an infinite tail.
    int GetTailSize() const override;
    int GetLatency() const override;
    // The setup's reserved flag stands for offline processing.
    void Initialize(double sampleRate, const Plugin::ProcessingSetup& setup) override;
    void StartProcessing() override;
    void Process(const Plugin::ProcessContext& context) override;
    void UpdateState() override {}
    void StopProcessing() override;
    void SetBypass(bool bypassed) override;
    bool IsBypassed() const override { return bypassed.load(); }
    Core::IEventProvider& GetBypassChangedEvent() override { return bypassChanged; }
    const Params& GetParams() const override { return params; }
    Params& GetParams() override { return params; }
    const InputStrings* GetInputStrings() const override { return nullptr; }
    InputStrings* GetInputStrings() override { return nullptr; }
    void SetParamValue(int index, double plain) override;

    // IThreadUpdateNotifier
    bool IsUpdateThread() override { return invoker.IsInvokerThread(); }
    void RequestUpdate() override { updateRequested.exchange(1); }

    // The two ticks, as the message-loop thread runs them.
    void IdleTick();
    void UpdateTick();

    CVST3HostParamsAdapter& GetParamsAdapter() { return params; }
    int GetBypassParamIndex() const { return bypassParam; }
    int GetConfigurationsCount() const { return int(sets.size()); }
    // The arrangements tried for configuration `index` (inputs, then outputs).
    const std::vector<Steinberg::Vst::SpeakerArrangement>& GetArrangements(int index) const
    {
        return sets[size_t(index)].arrangements;
    }
    int GetInputChannelsTotal() const { return inputTotal; }
    int GetOutputChannelsTotal() const { return outputTotal; }
    bool IsInitialized() const { return initialized.load(); }
    bool IsProcessingStopped() const { return !processedOnce.load(); }

    // The arrangement for a channel count where the plug-in gives none.
    static Steinberg::Vst::SpeakerArrangement DefaultArrangement(int channels);
    static int SpeakerCount(Steinberg::Vst::SpeakerArrangement arrangement);

    // Tests run the ticks themselves: processors made while a provider is set register their
    // ticks there instead of on the message-loop thread. Null restores the thread.
    static void SetTickProviderForTests(System::ITimerProvider* provider);

private:
    struct CArrangementSet
    {
        std::vector<bool> active;
        std::vector<Steinberg::Vst::SpeakerArrangement> arrangements;
    };
    class CTick;
    class CPostedUpdate;
    struct CLiveness
    {
        std::atomic<bool> alive{true};
    };
    using CLoopShare = Core::TSingletonInstance<System::CMessageLoopThread, CVST3AudioProcessor, System::CCriticalSection>;

    void DiscoverConfigurations();
    DSP::CIOConfiguration ReadConfiguration(int inputBuses, int outputBuses, const char* name) const;
    void ProcessBlock(const Plugin::ProcessContext& context);
    void SendChangedValues();
    // The block's MIDI events of [start, start + length) as events and parameter points.
    void TakeMIDI(const Plugin::ProcessContext& context, int start, int length);
    void TakeMIDIEvent(const Audio::MIDI::IConstMIDIEvent& event, int offset);
    void SendOutputEvents(MIDI::IMIDITarget* target);
    void TakeOutputChanges();
    void CallZeroLength(Steinberg::Vst::ProcessContext* context);
    void SyncBypassFromParam();

    CVST3HostParamsAdapter params;
    DSP::CProcessInfo processInfo;
    int currentConfiguration = -1;
    Platform::VST3::TPtr<Steinberg::Vst::IAudioProcessor> processor;
    Platform::VST3::TPtr<Steinberg::Vst::IComponent> component;
    Platform::VST3::TPtr<Steinberg::Vst::IEditController> controller;
    Platform::VST3::TPtr<Steinberg::Vst::IMidiMapping> midiMapping;
    Platform::VST3::TPtr<Platform::VST3::CEventList> inputEvents;
    Platform::VST3::TPtr<Platform::VST3::CEventList> outputEvents;
    Platform::VST3::TPtr<Platform::VST3::CParameterChanges> inputChanges;
    Platform::VST3::TPtr<Platform::VST3::CParameterChanges> outputChanges;
    std::unique_ptr<VelmoExt::VST3Plugin::VST3Utils::CVST3MIDITarget> midiTarget;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> zeroInputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> zeroOutputBuses;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    int audioInputs = 0;
    int audioOutputs = 0;
    int eventInputs = 0;
    int eventOutputs = 0;
    std::vector<CArrangementSet> sets;
    CArrangementSet activeSet;
    int bypassParam = -1;
    std::array<int, 16> programParams{};
    std::array<Steinberg::Vst::UnitID, 16> channelUnits{};
    std::array<bool, 16> channelUnitFound{};
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    int preparedSize = DefaultBlockSize;
    int inputTotal = 0;
    int outputTotal = 0;
    std::vector<std::vector<float>> inputStreams;
    std::vector<std::vector<float>> outputStreams;
    std::vector<float> silence;
    DSP::CAudioDelayLines bypassLines;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
    bool active = false;
    std::atomic<bool> bypassed{false};
    std::atomic<bool> bypassSyncSuppressed{false};
    std::atomic<bool> initialized{false};
    std::atomic<bool> processedSinceTick{false};
    std::atomic<bool> processedOnce{false};
    std::atomic<int> updateRequested{0};
    std::atomic<int> updatePosted{0};
    int idleTicks = 0;
    std::vector<double> sentValues;
    System::CMTEventProvider bypassChanged;
    System::CLockableBool processLock;
    GUI::CMainThreadInvoker invoker;
    std::shared_ptr<CLiveness> liveness = std::make_shared<CLiveness>();
    CLoopShare loopShare;
    System::ITimerProvider* tickProvider = nullptr;
    CTick* idleTick = nullptr;
    CTick* updateTick = nullptr;
    std::unique_ptr<Core::ICommand> bypassListener;
    Steinberg::Vst::ProcessContext processContext{};
    int eventCursor = 0;
    int eventsTaken = 0;
    bool eventScanStopped = false;
};

} // namespace Velmo::Audio::VST3Host
