#pragma once

// The audio processor of a hosted VST 2 effect: turns the framework's blocks (streams, MIDI,
// transport) into processReplacing, effProcessEvents and VstTimeInfo, bypasses with or
// without the plug-in's help, and carries MIDI the plug-in sends back to the block's MIDI
// output (MIDI sent between blocks waits in a bounded buffer for the next block).
//
// Blocks longer than the size announced to the plug-in (1024 while the host gave none) go to
// it in slices of that size.
//
// Threads: Process and the time information run on the audio thread and allocate nothing;
// Initialize, Start/StopProcessing and SetBypass come from the thread that configures the
// plug-in (the bypass state is read, and its event listened to, from any thread). The
// buffers are sized there, under a lock that Process only tries (a block that meets a
// resize is silent). A channel change the plug-in announces (audioMasterIOChanged)
// never waits: from another thread it is applied when the lock is free at once, otherwise
// (and always from inside processReplacing, where the block holds the lock) it is recorded
// and applied at the start of the next block. A block that finds more plug-in channels than
// its buffers passes by the plug-in as when bypassed. The plug-in may send MIDI from any
// thread: a short spin lock orders those calls against the start and end of each block.
// Not copyable.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/DSP/AudioDelayLines.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTHostParamsAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTMIDITarget.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::VSTHost
{

class CVSTAudioProcessor : public virtual Plugin::IAudioProcessor
{
public:
    static constexpr int DefaultBlockSize = 1024;
    static constexpr int MaxBufferedEvents = 32000;

    CVSTAudioProcessor(AEffect* effect, audioMasterCallback host);
    CVSTAudioProcessor(const CVSTAudioProcessor&) = delete;
    CVSTAudioProcessor& operator=(const CVSTAudioProcessor&) = delete;
    ~CVSTAudioProcessor() override;

    const DSP::IProcessInfo& GetProcessInfo() const override { return processInfo; }
    const DSP::IIOConfiguration& GetCurrentIOConfiguration() const override { return currentConfiguration; }
    // effGetTailSize: 0 unknown (endless, -1), 1 none (0), else the samples.
    int GetTailSize() const override;
    int GetLatency() const override { return effect->initialDelay; }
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
    // setParameter without any notification; an index out of range is ignored.
    void SetParamValue(int index, double value) override;

    // For audioMasterGetTime: from now on every block fills the time information.
    Platform::VST2::VstTimeInfo* RequestTimeInfo();
    // For audioMasterIOChanged: sizes the buffers for the plug-in's current channel counts,
    // at once when that needs no wait, else at the start of the next block. Never blocks.
    // Returns 1.
    Platform::VST2::VstIntPtr OnIOChanged();
    // Whether the calling thread is inside Process of this processor (the plug-in calls the
    // host from its processReplacing).
    bool IsProcessingThread() const { return processingThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // For audioMasterProcessEvents: 1 when every event reached a target.
    Platform::VST2::VstIntPtr ReceivePluginEvents(const Platform::VST2::VstEvents* events);

    double GetSampleRate() const { return sampleRate; }
    // The block size, or 1024 while it is not known.
    int GetBlockSize() const { return blockSize > 0 ? blockSize : DefaultBlockSize; }
    int GetProcessLevel() const { return processLevel; }
    bool IsRunning() const { return running; }
    bool PluginBypasses() const { return pluginBypass; }
    CVSTHostParamsAdapter& GetParamsAdapter() { return params; }

private:
    class CSpinLock
    {
    public:
        void lock()
        {
            while (flag.test_and_set(std::memory_order_acquire))
                flag.wait(true, std::memory_order_relaxed);
        }
        void unlock()
        {
            flag.clear(std::memory_order_release);
            flag.notify_one();
        }

    private:
        std::atomic_flag flag = ATOMIC_FLAG_INIT;
    };

    // Pointer tables, own buffers (the prepared size each) and bypass lines for the plug-in's
    // current channel counts. Under the buffers lock.
    // On the audio thread (a change recorded during a block) only what the new counts need is
    // made: the buffers never shrink and the bypass lines keep their length.
    void UpdateBuffers(bool onAudioThread = false);
    void FillTimeInfo(const DSP::ITransportInfo* transport);
    void ProcessBypassed(const Plugin::ProcessContext& context);
    // The block through the plug-in (or the bypass lines), under the buffers lock.
    void ProcessWithBuffers(const Plugin::ProcessContext& context);

    CVSTHostParamsAdapter params;
    AEffect* effect;
    DSP::CProcessInfo processInfo;
    DSP::CIOConfiguration currentConfiguration;
    double sampleRate = 44100.0;
    DSP::CAudioDelayLines bypassLines;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<std::unique_ptr<float[]>> ownBuffers;
    std::vector<int> ownCapacity;
    // The size the plug-in was told: the longest slice it is given.
    int preparedSize = DefaultBlockSize;
    std::mutex buffersLock;
    // A channel change announced while the buffers could not be sized at once.
    std::atomic<bool> ioChanged{false};
    std::atomic<std::thread::id> processingThread{};
    int blockSize = -1;
    VelmoExt::VSTPlugin::VSTUtils::CVSTMIDITarget midiTarget;
    bool running = false;
    std::atomic<bool> bypassed{false};
    System::CMTEventProvider bypassChanged;
    int processLevel = 0;
    CSpinLock midiOutputLock;
    MIDI::IMIDITarget* midiOutputTarget = nullptr;
    MIDI::CBufferMIDITarget betweenBlocks{MaxBufferedEvents};
    bool insideBlock = false;
    std::atomic<std::uint64_t> droppedOutput{0};
    bool pluginBypass = false;
    std::atomic<bool> timeInfoWanted{false};
    Platform::VST2::VstTimeInfo timeInfo{};
    int previousTransportBits = 0;
};

} // namespace Velmo::Audio::VSTHost
