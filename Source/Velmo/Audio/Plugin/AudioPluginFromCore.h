#pragma once

// The framework's generic plug-in object over one plug-in internals object: the object that
// self plug-ins and built-in effects are handed out as, driven by any host through
// IAudioPlugin. It owns the internals; its processor keeps the host-facing shadow
// parameters (bypass first, then the core's inputs, then its outputs), maps the host's
// channels onto the core's, merges buffered MIDI into the block and runs the block steps of
// the internals; its editor, present only when the internals have a GUI, forwards to it.
//
// Threads: construction, Initialize, StartProcessing, StopProcessing, the host-facing
// parameters and destruction on the host's main thread (the constructing thread becomes the
// internals' main thread); Process on one audio thread, where it allocates nothing (blocks up
// to the prepared maximum size) and waits for no lock but the internals' processing lock; the
// editor on the GUI thread. The internals, the audio thread and the GUI use thread-safe
// parameters; the host-facing shadows follow their changes on the main thread (through the
// main-thread invoker, checked every 50 ms). SetParamValue may also come from another thread
// or from inside a block (a mixer's macro): there it leaves the shadows alone and sets the
// thread-safe input without waiting; a value that finds its lock busy is kept and applied at
// the next block or plug-in thread check, and output parameters are ignored. Bypass
// listeners run on the thread that changed the bypass, or on the plug-in thread for changes
// made inside a block (MIDI). Not copyable.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginOverInternals.h"
#include "Velmo/Audio/Plugin/HostParamsLink.h"
#include "Velmo/Containers/VectorAdapter.h"
#include "Velmo/Containers/VectorMapper.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::Audio::Plugin
{

class CAudioPluginFromCore : public CAudioPluginOverInternals
{
public:
    class CAudioProcessor : public CAudioProcessorOverInternals
    {
    public:
        // Builds the shadow parameters, connects them to `internals` and loads the default
        // preset.
        explicit CAudioProcessor(CAudioPluginInternalsBase* internals);
        CAudioProcessor(const CAudioProcessor&) = delete;
        CAudioProcessor& operator=(const CAudioProcessor&) = delete;
        // Runs the internals' teardown; the internals themselves are left to their owner.
        ~CAudioProcessor() override;

        void Initialize(double sampleRate, const ProcessingSetup& setup) override;
        // Prepares the internals again with the stored rate and setup when a rate is known.
        void StartProcessing() override;
        // Every pointer of the context may be null. Before Initialize (or while the stream
        // mappers lag behind the core's channels) the host outputs are only set silent.
        void Process(const ProcessContext& context) override;
        void UpdateState() override;
        void StopProcessing() override;
        // The host-facing shadows: inputs first (the bypass at 0), then outputs.
        const Params& GetParams() const override { return allParams; }
        Params& GetParams() override { return allParams; }
        void SetParamValue(int index, double value) override;

        int GetInputParamsCount() const { return inputCount; }
        // The most events one block can merge; further buffered events of a block are dropped.
        static constexpr int MaxBlockMIDIEvents = 4096;

    private:
        using Param = DataModel::Objects::CCaptureParam;
        using SafeParam = DataModel::Objects::CMTCaptureParam;
        using IConstParam = DataModel::TIConstCaptureObject<double, DataModel::Objects::IConstParamInfo>;

        // The block's merged MIDI input: a fixed array that takes events until it is full.
        class CBlockEvents : public virtual MIDI::IMIDITarget, public virtual Containers::IConstVector<MIDI::IConstMIDIEvent>
        {
        public:
            CBlockEvents() : events(new MIDI::CMIDIEvent[MaxBlockMIDIEvents]) {}
            bool ReceiveEvent(const MIDI::IConstMIDIEvent& event) override;
            bool ReceiveEvents(const Containers::IConstVector<MIDI::IConstMIDIEvent>& list) override;
            int GetCount() const override { return count; }
            const MIDI::IConstMIDIEvent* GetAt(int index) const override { return &events[index]; }
            void Sort() { MIDI::SortMIDIEvents(events.get(), count); }
            void Clear() { count = 0; }

        private:
            std::unique_ptr<MIDI::CMIDIEvent[]> events;
            int count = 0;
        };

        void OnInputChanged() {}
        void UpdateStreams();
        void CopyOutputParamValues();
        void HandleMIDIInput(const Containers::IConstVector<MIDI::IConstMIDIEvent>& events);
        void RefreshOutputs(MIDI::IMIDITarget* midiOut);
        // Output parameters and objects brought up to date outside a block; the caller holds
        // the processing lock.
        void RefreshOutputsNow();
        // The host outputs of a block that cannot run, set silent.
        static void SilenceOutputs(const ProcessContext& context);
        // Plug-in thread, every 50 ms: posts a delivery of the shadows' changes to the main
        // thread when one waits and none is posted yet.
        void PostParamChanges();
        void OnParamChangesPosted();

        int inputCount = 0;
        int outputCount = 0;
        CHostParamsLink paramsLink;
        Param* params = nullptr;
        SafeParam* safeParams = nullptr;
        Containers::TVectorAdapter<SafeParam, IParam> safeInputParams;
        Containers::TVectorAdapter<SafeParam, IConstParam> safeOutputParams;
        Containers::TVectorAdapter<Param, IParam> inputParams;
        Containers::TVectorAdapter<Param, IConstParam> outputParams;
        Containers::TVectorAdapter<Param, IParam> allParams;
        Containers::TVectorMapper<DSP::IAudioStream> inputMapper;
        Containers::TVectorMapper<DSP::IAudioStream> outputMapper;
        DSP::TDynamicCollection<DSP::CDynamicAudioStream, DSP::IAudioStream> scratchOutputs;
        Core::TCommand<CAudioProcessor> onInputChangedCommand{this, &CAudioProcessor::OnInputChanged};
        Core::TCommand<CAudioProcessor> updateStreamsCommand{this, &CAudioProcessor::UpdateStreams};
        Core::TCommand<CAudioProcessor> copyOutputParamValuesCommand{this, &CAudioProcessor::CopyOutputParamValues};
        Core::TCommand<CAudioProcessor> postParamChangesCommand{this, &CAudioProcessor::PostParamChanges};
        Core::TCommand<CAudioProcessor> deliverParamChangesCommand{this, &CAudioProcessor::OnParamChangesPosted};
        std::atomic<bool> paramChangesPosted{false};
        double sampleRate = 0.0;
        ProcessingSetup setup{true, -1, 2, -1, -1, -1, false};
        CBlockEvents midiEvents;
    };

    // Takes ownership of `internals` (constructed, not yet connected) and connects them.
    explicit CAudioPluginFromCore(CAudioPluginInternalsBase* internals);
    CAudioPluginFromCore(const CAudioPluginFromCore&) = delete;
    CAudioPluginFromCore& operator=(const CAudioPluginFromCore&) = delete;
    // Deletes the editor, tears the internals down, then deletes them.
    ~CAudioPluginFromCore() override;

    IAudioProcessor* GetAudioProcessor() override { return &processor; }
    IPluginEditor* GetEditor() override { return editor.get(); }

private:
    Core::TOwnership<CAudioPluginInternalsBase> ownedInternals;
    CAudioProcessor processor;
    std::unique_ptr<CPluginEditor> editor;
};

} // namespace Velmo::Audio::Plugin
