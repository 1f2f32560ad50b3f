/*
 * Supplies audio buffers, a fake transport and a probe effect whose output can be predicted sample
 * by sample. A test builds streams, wraps them with MakeContext and runs the probe through its
 * base class, which calls the protected hooks. The probe logs those calls and delays each input
 * through a history line that carries over between blocks. The order and counts of the hooks and
 * the delayed samples then show what the base class did.
 */
#pragma once

// Streams and a configurable effect for the tests of the effect base, the bypass manager and
// the built-in effects.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace FilterTest
{

using namespace Velmo::Audio::DSP;

// `channels` contiguous streams of `length` samples.
class Buffers : public Velmo::Containers::IVector<IAudioStream>
{
public:
    // Each stream owns its samples, so writing one channel cannot touch another.
    Buffers(int channels, int length, float value = 0.0f) : streams(size_t(channels))
    {
        for (CDynamicAudioStream& stream : streams)
        {
            stream.SetSize(length);
            std::fill_n(stream.GetSamplesForWrite(), length, value);
        }
    }

    int GetCount() const override { return int(streams.size()); }
    const IAudioStream* GetAt(int index) const override { return &streams[index]; }
    IAudioStream* GetAt(int index) override { return &streams[index]; }

    // Neither this nor At checks the channel or sample index.
    float* operator[](int channel) { return streams[channel].GetSamplesForWrite(); }
    float At(int channel, int k) { return streams[channel].GetSamples()[k]; }
    bool IsSilent(int channel) const { return streams[channel].IsSilent(); }
    void Fill(int channel, const std::vector<float>& values)
    {
        // Copies the whole vector, so it must not be longer than the stream; with a shorter one
        // the remaining samples keep their values.
        std::copy(values.begin(), values.end(), (*this)[channel]);
    }

    std::vector<CDynamicAudioStream> streams;
};

// `channels` streams over one interleaved buffer of `length` frames.
struct Interleaved : Velmo::Containers::IVector<IAudioStream>
{
    // Stream c begins at frame offset c and steps by the channel count, so with two channels
    // stream 1 covers frames[1], frames[3] and so on. The caller's buffer must hold channels *
    // length samples and outlive this object.
    Interleaved(float* frames, int channels, int length)
    {
        for (int c = 0; c < channels; ++c)
            streams.push_back(std::make_unique<CAudioStream>(frames, length, c, channels, false));
    }
    int GetCount() const override { return int(streams.size()); }
    const IAudioStream* GetAt(int i) const override { return streams[size_t(i)].get(); }
    IAudioStream* GetAt(int i) override { return streams[size_t(i)].get(); }

    std::vector<std::unique_ptr<CAudioStream>> streams;
};

inline CFilterProcessContext MakeContext(AudioStreamVector* inputs, AudioStreamVector* outputs, int samplesCount)
{
    // The context only points to the vectors, so they must outlive it. Fields not set here, such
    // as the MIDI ones, keep their defaults.
    CFilterProcessContext context;
    context.inputs = inputs;
    context.outputs = outputs;
    context.samplesCount = samplesCount;
    return context;
}

// A host transport in 4/4 at 120 beats per minute, playing, recording and at the sample
// position the test sets.
class CFakeTransport : public ITransportInfo
{
public:
    double GetTempo() const override { return 120.0; }
    int GetTimeSignatureNumerator() const override { return 4; }
    int GetTimeSignatureDenominator() const override { return 4; }
    bool IsPlaying() const override { return playing; }
    bool IsLooping() const override { return false; }
    bool IsRecording() const override { return recording; }
    int64_t GetPositionInSamples() const override { return position; }
    // Moving `position` changes only the position in samples; seconds and quarters stay at 0.
    double GetPositionInSeconds() const override { return 0.0; }
    double GetSongPositionInQuarters() const override { return 0.0; }
    double GetBarStartInQuarters() const override { return 0.0; }
    double GetLoopStartInQuarters() const override { return 0.0; }
    double GetLoopEndInQuarters() const override { return 0.0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }

    bool playing = false;
    bool recording = false;
    int64_t position = 0;
};

// Settings of the probe effect below.
struct ProbeOptions
{
    int inputs = 2;
    int outputs = 2;
    // When true, the channel layout is built from `inputs` alone and `outputs` is ignored.
    bool symmetric = true;
    int latency = 0;
    int tail = -2; // -2: the latency
    float factor = 1.0f;
    // Param i gets the default 0.5 + i, so each one can be told apart by its value.
    int params = 1;
    bool producesOutput = false;
    bool passesMIDI = false;
    bool keepsTail = false;
    bool passesMIDIWhenBypassed = false;
    bool handlesBypass = false;
};

// An effect whose output channel c is input channel min(c, inputs - 1), delayed by its
// latency and multiplied by `factor`; its tail is its latency. It records its hook calls and
// forwards its MIDI input, tagged 99, to its MIDI output.
class CProbeFilter : public CBaseCoreDSPFilter
{
public:
    using Options = ProbeOptions;

    explicit CProbeFilter(const Options& options = Options{})
        : options(options),
          processInfo(options.symmetric ? MakeSymmetricProcessInfo(options.inputs)
                                        : CProcessInfo(options.inputs, options.outputs))
    {
        latency = options.latency;
        // With latency 3, a tail of -2 becomes 3, while an explicit 0 stays 0.
        tailSize = options.tail == -2 ? options.latency : options.tail;
        inputParamInfos.Resize(options.params);
        for (int i = 0; i < options.params; ++i)
            inputParamInfos[i] = Velmo::DataModel::Objects::CParamInfo(2, -10.0, 10.0, 0.5 + i, "P");
    }

    // Copies everything, including the delay history and the calls logged so far.
    IFilter* Clone() const override { return new CProbeFilter(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override
    {
        static const CFilterProductInfo info(nullptr, "Probe");
        return info;
    }
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    bool KeepsTailWhenBypassed() const override { return options.keepsTail; }
    bool PassesMIDIWhenBypassed() const override { return options.passesMIDIWhenBypassed; }
    bool HandlesBypass() const override { return options.handlesBypass; }

    void SetTail(int value) { tailSize = value; }
    // Changes the reported latency only. The history lines keep their old length, and so the real
    // delay, until InitCore runs again.
    void SetLatency(int value) { latency = value; }
    // Returned by reference so that a test can set the counter as well as read it.
    int64_t& SamplesSinceInput() { return samplesSinceInput; }
    bool HasProcessedAudio() const { return hasProcessedAudio; }
    bool ProcessingSilence() const { return processingSilence; }
    int InputsCount() const { return inputsCount; }
    int OutputsCount() const { return outputsCount; }
    bool Bypassed() const { return bypassed; }

    Options options;
    CProcessInfo processInfo;
    // Hook names in call order. Nothing here empties the list, so a test clears it before checking
    // a later phase.
    std::vector<std::string> calls;
    std::vector<double> lastParams;
    int skipped = 0;
    int processedBlocks = 0;
    bool lastBlockInputSilent = false;

protected:
    void OnInputParamsChanged(const Velmo::Containers::IConstValueVector<double>& values) override
    {
        calls.push_back("params");
        // Keeps its own copy because the vector belongs to the caller.
        lastParams.clear();
        for (int i = 0; i < values.GetCount(); ++i)
            lastParams.push_back(values.GetValue(i));
    }
    void SkipSamples(int samplesCount) override
    {
        calls.push_back("skip");
        skipped += samplesCount;
    }
    void InitCore() override
    {
        calls.push_back("initcore");
        // One line per input, prefilled with as many zeros as the latency, so the first samples
        // out are silent. At least one line exists even without inputs.
        history.assign(size_t(std::max(inputsCount, 1)), std::vector<float>(size_t(latency), 0.0f));
    }
    void OnInit(const CFilterInitConfig& config, bool changed) override
    {
        // Logged before the base call, so hooks that run inside it would come later in the list.
        calls.push_back(changed ? "oninit changed" : "oninit same");
        CBaseCoreDSPFilter::OnInit(config, changed);
    }
    void Reset() override
    {
        calls.push_back("reset");
        // Zeroes the lines without shortening them, since their length is the delay.
        for (std::vector<float>& line : history)
            std::fill(line.begin(), line.end(), 0.0f);
    }
    bool ProducesOutputWithoutInput() const override { return options.producesOutput; }
    bool PassesMIDIThrough() const override { return options.passesMIDI; }

    void ProcessBlock(const CFilterProcessContext& context) override
    {
        // Counted before the early return, so blocks without audio are included.
        ++processedBlocks;
        if (context.midiInput && context.midiOutput)
            for (int i = 0; i < context.midiInput->GetCount(); ++i)
            {
                // The tag is set on a copy, leaving the input event as it was. MIDI is forwarded
                // before the audio check and so works without streams.
                Velmo::Audio::MIDI::CMIDIEvent event(*context.midiInput->GetAt(i));
                event.SetTag(99);
                context.midiOutput->ReceiveEvent(event);
            }
        // Without inputs there is no history to read from, so the outputs are left untouched.
        if (!context.inputs || !context.outputs || inputsCount < 1)
            return;
        const int n = context.samplesCount;
        lastBlockInputSilent = context.inputs->GetAt(0)->IsSilent();
        // Read every input before writing: the caller may process in place.
        std::vector<std::vector<float>> delayed;
        delayed.assign(size_t(inputsCount), std::vector<float>(size_t(n)));
        for (int c = 0; c < inputsCount; ++c)
        {
            IAudioStream* in = context.inputs->GetAt(c);
            const float* x = in->GetSamples();
            // Input samples may be interleaved, so neighbours in time lie `stride` apart.
            const int stride = in->GetStride();
            std::vector<float>& line = history[size_t(c)];
            for (int k = 0; k < n; ++k)
            {
                line.push_back(x[k * stride]);
                delayed[size_t(c)][size_t(k)] = line.front();
                line.erase(line.begin());
            }
        }
        for (int c = 0; c < outputsCount && c < context.outputs->GetCount(); ++c)
        {
            float* y = context.outputs->GetAt(c)->GetSamplesForWrite();
            // Extra outputs repeat the last input: with one input and two outputs, both read
            // channel 0.
            const std::vector<float>& source = delayed[size_t(std::min(c, inputsCount - 1))];
            for (int k = 0; k < n; ++k)
                y[k] = source[size_t(k)] * options.factor;
        }
    }

private:
    // One delay line per input, holding the samples not yet output. It persists between blocks, so
    // splitting a signal into blocks does not change the result.
    std::vector<std::vector<float>> history;
};

} // namespace FilterTest
