#pragma once

// The "Convolver" effect: convolves each channel with an impulse response given as an audio
// data value (input custom property 0), after the IR has been trimmed, shifted in pitch,
// normalised, faded, reversed and mixed with a dry impulse as the eleven parameters ask.
// Preparing an IR is slow, so it runs as the background worker's task on the shared pool:
// the task builds a complete set of per-channel engines and the audio thread installs it at
// its next block, with a 40 ms crossfade from the previous set while audio runs. Long IRs
// have their tail stage, and the large head stages whose blocks complete at the end of a
// call, convolved in the background (CBgFFTConvolver): the head stages all channels handed
// over in a block are one task of BackgroundPool, done before the next block, their tails
// another, done before a tail result is due (handed over in the same block as heads, the
// tails' task is signalled by the heads' task, so that the block wakes a worker once); the
// other head stages of every channel run on the processing thread, except during a
// crossfade, whose two sets spread over the pool.
//
// Threads: ProcessBlock, UpdateInputs, Reset and InitCore on the processing thread; the
// output updates on the thread refreshing outputs; PrepareImpulseResponse on the pool. They
// meet only under the worker's posted-calls lock, held for pointer moves: the prepared
// engines with their generation, the pending curves and the prepared length (a block reads an
// atomic copy of the generation first, and locks only when it changed). Replaced
// engines and curves are freed by posted calls on the task, never on the audio thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/Algorithm/TwoStageFFTConvolver.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicParamsValues.h"
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Math/Function.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::DSP::Filters
{

// An engine whose tail stage and large head stages are handed to its owner: after each
// Process the owner takes what was handed over (TakeHandedHead, TakeHandedTail) and runs it
// on any one thread (ProcessHeadBackground, ProcessBackground). The head stages must be done
// before the engine's next Process; the tail before a Process that completes a tail block
// (TailDueWithin); both before Reset, Init or destruction. The effect gathers its engines'
// work into one pool task for the heads and one for the tails, so a block wakes a worker
// once, or twice when tails are handed over. Not copyable; a plain engine can be assigned
// from it.
class CBgFFTConvolver : public fftconvolver::TwoStageFFTConvolver
{
public:
    CBgFFTConvolver() = default;
    CBgFFTConvolver(const CBgFFTConvolver&) = delete;
    CBgFFTConvolver& operator=(const CBgFFTConvolver&) = delete;

    bool TakeHandedHead() { return Take(headHanded); }
    bool TakeHandedTail() { return Take(tailHanded); }

protected:
    void StartBackground() override { tailHanded = true; }
    void StartHeadBackground() override { headHanded = true; }

private:
    static bool Take(bool& flag)
    {
        const bool was = flag;
        flag = false;
        return was;
    }
    bool tailHanded = false;
    bool headHanded = false;
};

// The head stages, or the tails, the engines of one effect handed over in a block. A heads'
// batch given `then` signals that task once the heads are done, from the thread that ran
// them: a block that hands over both kinds wakes a worker once.
class CConvolverBackgroundBatch : public Core::ICommand
{
public:
    void Execute() override;

    bool tails = false;
    std::vector<CBgFFTConvolver*> engines; // sized once; `count` in use
    int count = 0;
    System::IWaitablePoolWorkerTask* then = nullptr;
};

// Convolves one channel's block: with no engine the input is copied.
class CConvolverProcessCommand : public Core::ICommand
{
public:
    void Execute() override;

    fftconvolver::TwoStageFFTConvolver* convolver = nullptr;
    const float* input = nullptr;
    float* output = nullptr;
    int samplesCount = 0;
};

class CConvolver : public CBaseCoreDSPFilter
{
public:
    using Engine = fftconvolver::TwoStageFFTConvolver;

    // What the preparation reads from the worker side's properties.
    struct ConvolverSettings
    {
        const DataModel::Objects::IDynamicPropertyValue* irValue = nullptr;
        double rateRatio = 1.0;
        double mix = 1.0;
        double start = 0.0;
        double length = 1.0;
        double fadeIn = 0.0;
        double fadeInRate = 0.0;
        double fadeOutRate = 0.0;
        double fadeOut = 0.0;
        float gain = 1.0f;
        int normalization = 0;
        bool reverse = false;
    };

    // An IR after the preparation's resampling, normalisation and shaping: `data` is either
    // the given IR (nothing had to change) or `copy`; `length` samples of it are used.
    struct SProcessedIR
    {
        std::unique_ptr<CAudioData> copy;
        const IAudioData* data = nullptr;
        int64_t length = 0;
    };

    explicit CConvolver(int channelsCount = 2);
    // Descriptors and output values; the copy prepares its IR afresh after Init.
    CConvolver(const CConvolver& source);
    CConvolver& operator=(const CConvolver&) = delete;
    ~CConvolver() override;

    IFilter* Clone() const override { return new CConvolver(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    void UpdateInputs(const IConstFilterProperties& properties) override;
    int GetTailSize() const override;
    void UpdateOutputParams() override;
    void UpdateOutputObjects() override;
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return outputValues; }
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return curveFlags; }

    // False, reading nothing, unless the properties hold a change.
    static bool ReadSettings(const IConstFilterProperties& properties, ConvolverSettings& settings);
    // Largest per-channel sum of squares; 1 without channels.
    static float MeasureEnergy(const IAudioData& data);
    // Largest magnitude over all channels; 0 without channels.
    static float MeasurePeak(const IAudioData& data);
    // Steps from the energy measure to the dry impulse for an effect at `sampleRate`; false
    // when resampling failed (nothing usable).
    static bool ProcessImpulseResponse(const IAudioData& ir, const ConvolverSettings& settings, double sampleRate,
                                       SProcessedIR& result);
    // Samples up to the last one above `threshold` in magnitude.
    static int64_t EffectiveLength(const IAudioData& data, int channel, int64_t length, double threshold);
    // The tail block the engines of an effect with `blockSize` use for an IR of `length`.
    static int TailBlockSize(int blockSize, int64_t length);
    // The pool the engines' background stages run on.
    static System::CWorkerThreadsPool* BackgroundPool();

    // The background task's body.
    void PrepareImpulseResponse();
    // Posted calls that free what the audio thread let go of.
    static void DeleteEngine(void* engine);
    static void DeleteFunction(void* function);

    // Test views of the audio-thread state.
    bool IsCrossfading() const { return crossfadePosition < 1.0f; }
    const Engine* GetCurrentEngine(int slot) const;
    int GetPreparedLength();
    // Sets published by the task since Init.
    int GetPreparedGeneration();

protected:
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    using EngineSet = std::vector<Engine*>;

    void BuildDescriptors();
    void ReleaseChannelTasks();
    void DeleteSet(EngineSet& set);
    // Lists the engines of both sets that hand work over, after a set changed.
    void ListBackgroundEngines();
    // Installs a newer prepared set; the caller holds the posted-calls lock. True when it did.
    bool TakePrepared(bool crossfade);
    void ProcessPart(const CFilterProcessContext& context, int offset, int count);
    void RunCommands(int count, bool parallel);
    // Hands what the engines handed over to the pool: their head stages as one task, due at
    // the next block, their tails as another, due when an engine next completes a tail block.
    void StartBackground();
    // Returns once the heads' (0) or the tails' (1) task is done, running it here when no
    // worker took it yet (tails chained behind the heads after the heads).
    void WaitBackground(int kind);
    void WaitBackground()
    {
        WaitBackground(0);
        WaitBackground(1);
    }

    Core::TCommand<CConvolver> prepareCommand{this, &CConvolver::PrepareImpulseResponse};
    CFilterBackgroundWorker worker;
    double preparedRate = 0.0;
    int blockSize = 512;
    // Guarded by the worker's posted-calls lock.
    EngineSet prepared;
    int generation = 0;
    // `generation` as last published, read by the audio thread without the lock: a block
    // takes the lock only when a newer set is there.
    std::atomic<int> publishedGeneration{0};
    Math::IFunction* pendingCurves[2] = {nullptr, nullptr};
    int64_t preparedLength = 0;
    // The rate and block size the task prepares for, set while it is stopped.
    double taskRate = 0.0;
    int taskBlockSize = 512;

    CProcessInfo processInfo;
    int channelsCount;
    EngineSet sets[2];
    // The engines of sets[0] and then sets[1] that are background engines, null elsewhere.
    std::vector<CBgFFTConvolver*> backgroundEngines;
    int currentSet = 0;
    float crossfadePosition = 1.0f;
    float crossfadeStep = 0.0f;
    int seenGeneration = 0;
    std::vector<std::vector<float>> streams;     // 2 x channels, block size each
    std::vector<std::vector<float>> inputCopies; // channels, for strided or missing inputs
    std::vector<CConvolverProcessCommand> commands;
    std::vector<std::unique_ptr<System::IWaitablePoolWorkerTask>> tasks;
    CConvolverBackgroundBatch batches[2];
    std::unique_ptr<System::IWaitablePoolWorkerTask> batchTasks[2];
    bool batchStarted[2] = {false, false};
    // The tails' task is signalled by the heads' task when that one has run.
    bool tailsChained = false;
    bool lastBlockHadSamples = false;

    CDynamicParamsValues outputValues{1};
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> curveFlags{2};
    std::unique_ptr<Math::IFunction> curves[2];
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves{2};
};

} // namespace Velmo::Audio::DSP::Filters
