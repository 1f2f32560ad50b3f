/*
 * Runs each channel through its own convolution engine and swaps in newly prepared engines while
 * audio plays. New properties arrive through UpdateInputs or a block's variations and wake the
 * worker's task, which leaves a finished set in `prepared` under a raised generation. ProcessBlock
 * sees the new number, makes the spare one of two engine sets current and fades over to it,
 * cutting the block into parts that fit the internal buffers. Within a part the order is fixed:
 * wait for the background work that is due, run the engines, hand over their new background work,
 * then write the outputs. Code that frees or resets engines first waits for both background
 * batches.
 */
#include "Velmo/Audio/DSP/Filters/Convolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pthread.h>
#include <sched.h>

#include "Velmo/Audio/AudioFilePropertyLoaders.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/System/Thread.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CCustomPropertyInfo;
using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;

void CConvolverBackgroundBatch::Execute()
{
    for (int k = 0; k < count; ++k)
        if (tails)
            engines[size_t(k)]->ProcessBackground();
        else
            engines[size_t(k)]->ProcessHeadBackground();
    // The chained task is signalled after the loop, so the tails start only when each head stage
    // in the list is done.
    if (System::IWaitablePoolWorkerTask* next = then)
    {
        // Unlinked before the signal, so that one link gives one signal; StartBackground sets it
        // afresh for the next batch.
        then = nullptr;
        next->Signal();
    }
}

void CConvolverProcessCommand::Execute()
{
    // Without an engine the block passes through dry. The ranges may overlap, hence memmove, and
    // an in-place block needs no copy at all.
    if (convolver)
        convolver->Process(input, output, size_t(samplesCount));
    else if (output != input)
        std::memmove(output, input, size_t(samplesCount) * sizeof(float));
}

namespace
{
// Puts the thread that runs it in the real-time FIFO class at its lowest priority, where the
// system allows it: ahead of every ordinary thread on the core, behind any real-time audio
// thread.
class CLowestRealtime : public Core::ICommand
{
public:
    void Execute() override
    {
        sched_param param{};
        // SCHED_FIFO accepts only priorities within the system's own range, so the lowest is asked
        // for instead of written as a number. The result is dropped because a refused call leaves
        // the thread in its present class, where it can still do the work.
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
};
} // namespace

System::CWorkerThreadsPool* CConvolver::BackgroundPool()
{
    System::CWorkerThreadsPool* shared = System::CWorkerThreadsPool::GetSharedInstance();
    if (shared->GetThreadCount() > 0)
        return shared;
    // A process allowed one core has no shared workers, and run inline the background stages
    // would land whole on the blocks that wait for them. One thread of its own, below the
    // audio thread, runs them in the time that thread leaves between blocks and never ahead
    // of it. A task kept registered holds the thread for the process's life; its one run
    // gives the thread its class (a thread started ordinary where that is refused).
    static System::CWorkerThreadsPool own(1, float(System::CThread::PriorityHighest) / 6.0f + 0.01f);
    // These statics are built in this order by the first call to get here and destroyed in
    // reverse, so the kept task goes before the command it runs and the pool it belongs to.
    static CLowestRealtime lowest;
    static const std::unique_ptr<System::IWaitablePoolWorkerTask> keeper = [] {
        std::unique_ptr<System::IWaitablePoolWorkerTask> task(own.CreateWaitableTask(&lowest, 0));
        // Without a started worker the wait would run it here, on the caller's thread.
        if (own.GetWorkerCount() > 0)
        {
            task->Signal();
            task->Wait();
        }
        // With no started worker the task is kept unsignalled, and the calling thread keeps its
        // own scheduling class.
        return task;
    }();
    return &own;
}

// The pointer must have been posted as an Engine*, the type it is cast back to: a void* carries no
// type, so delete relies on this match. The same holds for DeleteFunction and IFunction*.
void CConvolver::DeleteEngine(void* engine) { delete static_cast<Engine*>(engine); }

void CConvolver::DeleteFunction(void* function) { delete static_cast<Math::IFunction*>(function); }

CConvolver::CConvolver(int channels)
    : processInfo(MakeSymmetricProcessInfo(std::max(channels, 0))), channelsCount(std::max(channels, 0))
{
    BuildDescriptors();
}

CConvolver::CConvolver(const CConvolver& source)
    : IFilter(source), CBaseCoreDSPFilter(source), processInfo(source.processInfo),
      channelsCount(source.channelsCount), outputValues(source.outputValues)
{
    // The curves are owned by each instance, so a copy starts with constant ones, 0 for the
    // waveform and 1 for the spectrum, and outputCurves must point at these and not at the
    // source's.
    curves[0].reset(new Math::CConstantFunction(0.0));
    curves[1].reset(new Math::CConstantFunction(1.0));
    for (int k = 0; k < 2; ++k)
    {
        outputCurves.data[k] = curves[k].get();
        if (source.curveFlags[k].IsDirty())
            curveFlags[k].SetDirty();
    }
}

CConvolver::~CConvolver()
{
    // The order matters. Background batches and channel tasks work on the engines, and the
    // preparation task writes `prepared` and `pendingCurves`; once all are stopped, everything can
    // be freed without the lock.
    WaitBackground();
    for (auto& task : batchTasks)
        task.reset();
    worker.StopTask();
    ReleaseChannelTasks();
    DeleteSet(prepared);
    DeleteSet(sets[0]);
    DeleteSet(sets[1]);
    for (Math::IFunction*& pending : pendingCurves)
    {
        delete pending;
        pending = nullptr;
    }
}

void CConvolver::BuildDescriptors()
{
    inputParamInfos.Resize(11);
    inputParamInfos[0] = MakeFormattedParam(ContinuousParam, "IR Mix", "%", 0, 100, 100, "%.0f", "");
    inputParamInfos[1] = MakeFormattedParam(ContinuousParam, "IR Shift", "Oct", -2, 2, 0, "%+.2f", "");
    inputParamInfos[2] = CParamInfo(1, 0, 2, 1, "IR Normalize", "", "", new CEnumToText("None;Energy;Amplitude", 0, false));
    inputParamInfos[3] = MakeFormattedParam(ContinuousParam, "IR Gain", "dB", -20, 20, 0, "%+.1f", "");
    inputParamInfos[4] = CParamInfo(0, 0, 1, 0, "IR Reverse", "", "", new CEnumToText("No;Yes", 0, false));
    inputParamInfos[5] = MakeFormattedParam(ContinuousParam, "IR Start", "%", 0, 100, 0, "%.1f", "");
    inputParamInfos[6] = MakeFormattedParam(ContinuousParam, "IR Length", "%", 0, 100, 100, "%.1f", "");
    inputParamInfos[7] = MakeFormattedParam(ContinuousParam, "IR Fade In", "%", 0, 100, 0, "%.1f", "");
    inputParamInfos[8] = MakeFormattedParam(ContinuousParam, "IR Fade In Rate", "%", -100, 100, 0, "%.0f", "");
    // The fade-out control runs backwards: full at its start.
    inputParamInfos[9] = MakeFormattedParam(ContinuousParam, "IR Fade Out", "%", 0, 100, 0, "%.0f", "",
                                            new DataModel::Objects::CLinearPositionMapper(2, 100, 0));
    inputParamInfos[10] = MakeFormattedParam(ContinuousParam, "IR Fade Out Rate", "%", -100, 100, 0, "%.0f", "");

    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddIsReferenceAttribute();
    DataModel::Objects::CNamedObjectsFactoryAggregate loaders;
    // The effect resamples the IR itself: the loaders keep the file's rate.
    RegisterAudioFileLoaders(loaders, false);
    metadata.AddFactory(loaders);
    DataModel::Objects::CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    inputCustomPropertyInfos.Resize(1);
    const CCustomPropertyInfo irInfo(nullptr, nullptr, &metadata);
    inputCustomPropertyInfos[0].CopyFrom(static_cast<const DataModel::Objects::IConstCustomPropertyInfo*>(&irInfo));

    secondaryOutputParamInfos.Resize(1);
    secondaryOutputParamInfos[0] = MakeFormattedParam(ContinuousParam, "IR Length", "s", 0, 9999999, 0, "%.3f", "");
    outputCurveInfos.Resize(2);
    outputCurveInfos[0] = CCurveInfo("Waveform", "", CParamInfo(2, 0, 1, 0, "time"), CParamInfo(2, -1, 1, 0, "value"),
                                     nullptr);
    outputCurveInfos[1] = CCurveInfo("Spectrum", "", CParamInfo(2, 20, 22000, 0, "frequency"),
                                     CParamInfo(2, 0, 1, 1, "value"), nullptr);
    curves[0].reset(new Math::CConstantFunction(0.0));
    curves[1].reset(new Math::CConstantFunction(1.0));
    for (int k = 0; k < 2; ++k)
        outputCurves.data[k] = curves[k].get();
}

const IConstFilterProductInfo& CConvolver::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Convolver");
    return info;
}

void CConvolver::UpdateInputs(const IConstFilterProperties& properties)
{
    // A push that brings no change wakes nobody. Before InitCore has started the task there is
    // nothing to trigger; InitCore itself asks for pending properties when it decides whether the
    // engines can stay.
    if (worker.PushProperties(properties) && worker.HasTask())
        worker.TriggerTask();
}

int CConvolver::GetTailSize() const
{
    // The longest IR among the current engines, in samples: 0 when no engine is installed, and
    // capped at the largest int. The set being faded out is not counted.
    size_t longest = 0;
    for (const Engine* engine : sets[currentSet])
        if (engine)
            longest = std::max(longest, engine->GetIRLength());
    return int(std::min<size_t>(longest, 0x7fffffff));
}

const CConvolver::Engine* CConvolver::GetCurrentEngine(int slot) const
{
    const EngineSet& set = sets[currentSet];
    return slot >= 0 && size_t(slot) < set.size() ? set[size_t(slot)] : nullptr;
}

int CConvolver::GetPreparedLength()
{
    Core::CLockScope guard(worker.GetPostedCallsLock());
    return int(preparedLength);
}

int CConvolver::GetPreparedGeneration()
{
    Core::CLockScope guard(worker.GetPostedCallsLock());
    return generation;
}

void CConvolver::UpdateOutputParams()
{
    // The length is only copied under the lock; the division and the store happen outside it. For
    // example, 96000 samples at 48000 Hz are reported as 2 s, and a rate of 0 gives 0.
    int64_t length;
    {
        Core::CLockScope guard(worker.GetPostedCallsLock());
        length = preparedLength;
    }
    outputValues.SetValue(0, sampleRate > 0.0 ? double(length) / sampleRate : 0.0);
}

void CConvolver::UpdateOutputObjects()
{
    bool replaced = false;
    {
        Core::CLockScope guard(worker.GetPostedCallsLock());
        for (int k = 0; k < 2; ++k)
            if (pendingCurves[k])
            {
                // Ownership moves in two steps: the old curve goes to the posted calls, then the
                // pending one to `curves`. Clearing the pending pointer afterwards keeps the
                // destructor and InitCore from deleting the same curve again.
                worker.PostCall(DeleteFunction, curves[k].release());
                curves[k].reset(pendingCurves[k]);
                pendingCurves[k] = nullptr;
                outputCurves.data[k] = curves[k].get();
                curveFlags[k].SetDirty();
                replaced = true;
            }
    }
    // The task is woken to run the posted deletions, and only after the lock, which it needs too,
    // has been released.
    if (replaced && worker.HasTask())
        worker.TriggerTask();
}

void CConvolver::DeleteSet(EngineSet& set)
{
    for (Engine*& engine : set)
    {
        // The slots are nulled but the set keeps its size, so deleting a set twice does no harm.
        delete engine;
        engine = nullptr;
    }
}

void CConvolver::ReleaseChannelTasks() { tasks.clear(); }

void CConvolver::InitCore()
{
    // Until both batches and the task have stopped, engines and lock-guarded members may be in use
    // elsewhere. After these calls the rest of InitCore can change them without the lock.
    WaitBackground();
    worker.StopTask();
    ReleaseChannelTasks();
    const size_t channels = size_t(std::max(inputsCount, outputsCount));
    const int newBlockSize = maxBlockSize > 0 ? maxBlockSize : 512;
    // Engines are built for one rate, block size and channel count, so a change in any of these,
    // or properties still waiting, discards them. Otherwise the current set survives, and a set
    // published but not yet installed is moved in directly, without a fade.
    const bool changed = channels != sets[currentSet].size() || sampleRate != preparedRate ||
                         newBlockSize != blockSize || worker.HasPendingProperties();
    preparedRate = sampleRate;
    blockSize = newBlockSize;
    // The set that is not current only matters to a running crossfade, and InitCore ends that by
    // putting the position at 1.
    DeleteSet(sets[currentSet ^ 1]);
    if (changed)
    {
        DeleteSet(sets[currentSet]);
        for (EngineSet& set : sets)
            set.assign(channels, nullptr);
        for (Math::IFunction*& pending : pendingCurves)
        {
            delete pending;
            pending = nullptr;
        }
    }
    else if (generation != seenGeneration)
        for (size_t j = 0; j < channels && j < prepared.size(); ++j)
            if (prepared[j])
            {
                delete sets[currentSet][j];
                sets[currentSet][j] = prepared[j];
                prepared[j] = nullptr;
            }
    sets[currentSet ^ 1].assign(channels, nullptr);
    backgroundEngines.assign(2 * channels, nullptr);
    // The list holds raw pointers into both sets, so it has to be rebuilt after they change and
    // before the next part runs.
    ListBackgroundEngines();

    lastBlockHadSamples = false;
    crossfadePosition = 1.0f;
    seenGeneration = 0;
    // One step per sample, 1 / (0.04 s x rate): at 48000 Hz, 25 / 48000 reaches 1 after 1920
    // samples. Without a valid rate the fade is over after one sample.
    crossfadeStep = sampleRate > 0.0 ? float(25.0 / sampleRate) : 1.0f;

    streams.assign(2 * channels, std::vector<float>(size_t(blockSize), 0.0f));
    inputCopies.assign(channels, std::vector<float>(size_t(blockSize), 0.0f));
    // Each task keeps the address of its command, so this vector must not be resized while tasks
    // exist. The old tasks were released above, and the new ones are created only once it has its
    // final size.
    commands.assign(2 * channels, CConvolverProcessCommand());
    System::CWorkerThreadsPool* pool = System::CWorkerThreadsPool::GetSharedInstance();
    for (CConvolverProcessCommand& command : commands)
        tasks.emplace_back(pool->CreateWaitableTask(&command, 0));
    for (int kind = 0; kind < 2; ++kind)
    {
        CConvolverBackgroundBatch& batch = batches[kind];
        batch.tails = kind == 1;
        // Room for the engines of both sets, so StartBackground fills the list without allocating
        // on the audio thread.
        batch.engines.assign(2 * channels, nullptr);
        batch.count = 0;
        // Created by the first InitCore and kept by later ones: the batches are members, so the
        // address given to the task stays valid.
        if (!batchTasks[kind])
            batchTasks[kind].reset(BackgroundPool()->CreateWaitableTask(&batch, 0));
    }

    DeleteSet(prepared);
    prepared.assign(channels, nullptr);
    // Back to 0 together with seenGeneration, so that nothing looks new until the task publishes
    // again. A relaxed store is enough while the task is stopped.
    generation = 0;
    publishedGeneration.store(0, std::memory_order_relaxed);

    // Engines and curves let go of earlier are freed now, while no task is there to do it.
    worker.RunPostedCalls();
    // Room for posted calls is set aside ahead of processing: 2 channels give max(128, 20) + 64 =
    // 192, 16 channels 160 + 64 = 224.
    worker.ReservePostedCalls(int(std::max<size_t>(128, 10 * channels) + 64));
    worker.InitProperties(*this);
    taskRate = sampleRate;
    taskBlockSize = blockSize;
    // The preparation creates and destroys tasks of the shared pool, which a task of that
    // pool must not do: it runs on the background pool.
    worker.StartTask(&prepareCommand, nullptr);
}

void CConvolver::Reset()
{
    // Both sets are cleared, since during a crossfade the older one is still heard. The fade's
    // position and the installed engines stay as they are.
    WaitBackground();
    for (EngineSet& set : sets)
        for (Engine* engine : set)
            if (engine)
                engine->Reset();
}

bool CConvolver::TakePrepared(bool crossfade)
{
    if (generation == seenGeneration)
        return false;
    seenGeneration = generation;
    // The set heard so far becomes the previous one, the source of the fade. The other takes the
    // new engines, and its old ones are posted for deletion. This is why ProcessBlock comes here
    // only when no fade is running: those engines must be silent by then.
    currentSet ^= 1;
    crossfadePosition = crossfade ? 0.0f : 1.0f;
    EngineSet& now = sets[currentSet];
    for (size_t j = 0; j < now.size() && j < prepared.size(); ++j)
    {
        if (now[j])
            worker.PostCall(DeleteEngine, now[j]);
        now[j] = prepared[j];
        // The set owns the engine from here on; a pointer left in `prepared` would be deleted
        // twice.
        prepared[j] = nullptr;
    }
    ListBackgroundEngines();
    return true;
}

void CConvolver::ListBackgroundEngines()
{
    size_t k = 0;
    for (const EngineSet& set : sets)
        for (Engine* engine : set)
            if (k < backgroundEngines.size())
                backgroundEngines[k++] = dynamic_cast<CBgFFTConvolver*>(engine);
}

void CConvolver::ProcessBlock(const CFilterProcessContext& context)
{
    // Engines may be replaced below: their head stages are done first (due now anyway), and
    // their tails before a replacement.
    WaitBackground(0);
    bool changed = false;
    // The end properties are pushed after the start ones, so they are the latest the worker has
    // when it is triggered below.
    if (context.variations)
    {
        if (const IConstFilterProperties* start = context.variations->GetStartProperties())
            changed |= worker.PushProperties(*start);
        if (const IConstFilterProperties* end = context.variations->GetEndProperties())
            changed |= worker.PushProperties(*end);
    }
    // A newer set waits until the running crossfade is over, as there are only two sets. The
    // acquire load lets most blocks get by without the lock.
    if (crossfadePosition >= 1.0f && publishedGeneration.load(std::memory_order_acquire) != seenGeneration)
    {
        bool install = false;
        {
            Core::CLockScope guard(worker.GetPostedCallsLock());
            install = generation != seenGeneration;
            // With a tails' task out, the install is put off: waiting for it under the lock would
            // hold up the preparation and the output updates. The lock is dropped, the tails
            // awaited and the lock taken again; TakePrepared then compares the generations anew
            // and installs whatever is the latest.
            if (install && !batchStarted[1])
            {
                changed |= TakePrepared(lastBlockHadSamples);
                install = false;
            }
        }
        if (install)
        {
            WaitBackground(1);
            Core::CLockScope guard(worker.GetPostedCallsLock());
            changed |= TakePrepared(lastBlockHadSamples);
        }
    }
    // One trigger serves both purposes, preparing for changed properties and freeing the engines
    // just replaced.
    if (changed && worker.HasTask())
        worker.TriggerTask();

    // The internal buffers hold blockSize samples, so longer blocks are cut up: 1200 samples at a
    // block size of 512 run as 512, 512 and 176.
    if (context.inputs && context.outputs && context.samplesCount > 0)
        for (int offset = 0; offset < context.samplesCount; offset += blockSize)
            ProcessPart(context, offset, std::min(blockSize, context.samplesCount - offset));
    // Decides how the next install is made: after a block with samples it fades, otherwise it
    // switches at once.
    lastBlockHadSamples = context.samplesCount > 0;
}

void CConvolver::ProcessPart(const CFilterProcessContext& context, int offset, int count)
{
    // Needed for every part and not just every block, since the part before may have handed over
    // head stages of the same engines.
    WaitBackground(0);
    // Tails may run on across parts until one of them is due. The previous set is checked too,
    // because its engines can be in the batch; after the first wait, further ones return at once.
    if (batchStarted[1])
        for (const EngineSet& set : sets)
            for (const Engine* engine : set)
                if (engine && engine->TailDueWithin(size_t(count)))
                    WaitBackground(1);
    const int slots = int(sets[currentSet].size());
    const int inputs = std::min(context.inputs->GetCount(), inputsCount);
    const int outputs = std::min(context.outputs->GetCount(), outputsCount);
    const bool crossfading = crossfadePosition < 1.0f;
    const EngineSet& now = sets[currentSet];
    const EngineSet& before = sets[currentSet ^ 1];
    int used = 0;
    for (int i = 0; i < slots && i < outputs; ++i)
    {
        IAudioStream* out = context.outputs->GetAt(i);
        if (!out)
            continue;
        // Inputs the engines can read in place, else a contiguous copy (silence when missing).
        const float* in = nullptr;
        IAudioStream* source = i < inputs ? context.inputs->GetAt(i) : nullptr;
        std::vector<float>& copy = inputCopies[size_t(i)];
        if (source && source->GetStride() == 1 && source->GetLength() >= offset + count)
            in = source->GetSamples() + offset;
        else
        {
            if (source && source->GetLength() >= offset + count)
            {
                const float* samples = source->GetSamples();
                const int stride = source->GetStride();
                // Offsets count frames, so they are scaled by the stride: with offset 512 and
                // stride 2, k = 3 reads sample 1030.
                for (int k = 0; k < count; ++k)
                    copy[size_t(k)] = samples[size_t(offset + k) * size_t(stride)];
            }
            else
                std::fill(copy.begin(), copy.begin() + count, 0.0f);
            in = copy.data();
        }
        if (crossfading)
        {
            // A fading channel takes two commands that read the same input. Both write to buffers,
            // because the output may share memory with the input the second one still has to read.
            // `used` counts commands and not channels, as channels without an output take none.
            CConvolverProcessCommand& old = commands[size_t(used++)];
            old.convolver = size_t(i) < before.size() ? before[size_t(i)] : nullptr;
            old.input = in;
            old.output = streams[size_t(2 * i)].data();
            old.samplesCount = count;
            CConvolverProcessCommand& fresh = commands[size_t(used++)];
            fresh.convolver = size_t(i) < now.size() ? now[size_t(i)] : nullptr;
            fresh.input = in;
            fresh.output = streams[size_t(2 * i + 1)].data();
            fresh.samplesCount = count;
        }
        else
        {
            CConvolverProcessCommand& command = commands[size_t(used++)];
            command.convolver = now[size_t(i)];
            command.input = in;
            const bool direct = out->GetStride() == 1 && out->GetLength() >= offset + count;
            // A contiguous output is written in place; any other goes through the channel's buffer
            // and is spread out after the commands have run.
            command.output = direct ? out->GetSamplesForWrite() + offset : streams[size_t(2 * i)].data();
            command.samplesCount = count;
        }
    }
    // The channels' head stages run here, one after another: handing them to the pool and
    // waiting costs more than they do at small blocks (a wake-up and a wait per block). Only
    // each engine's tail stage runs in the background. A crossfade, which runs two sets for a
    // few blocks, still spreads its commands over the pool.
    RunCommands(used, crossfading);
    // Follows the commands because the engines mark their background work while processing.
    StartBackground();

    float position = crossfadePosition;
    used = 0;
    for (int i = 0; i < slots && i < outputs; ++i)
    {
        IAudioStream* out = context.outputs->GetAt(i);
        if (!out)
            continue;
        const int stride = out->GetStride();
        if (out->GetLength() < offset + count || stride < 1)
            continue;
        float* target = out->GetSamplesForWrite() + size_t(offset) * size_t(stride);
        if (crossfading)
        {
            const float* old = streams[size_t(2 * i)].data();
            const float* fresh = streams[size_t(2 * i + 1)].data();
            // Each channel starts from the same position, so all of them fade alike; the member is
            // updated once, after the loop.
            position = crossfadePosition;
            for (int k = 0; k < count; ++k)
            {
                // Position 0 gives the old engine alone, 0.5 the mean of both and 1 the new engine
                // alone.
                target[size_t(k) * size_t(stride)] = FlushToZero(old[k] + (fresh[k] - old[k]) * position);
                position = std::min(1.0f, std::max(0.0f, position + crossfadeStep));
            }
        }
        else if (stride != 1)
        {
            // Contiguous outputs need nothing here, as their engine wrote straight into them.
            const float* result = streams[size_t(2 * i)].data();
            for (int k = 0; k < count; ++k)
                target[size_t(k) * size_t(stride)] = result[k];
        }
    }
    if (crossfading)
    {
        // Advances even when no output was written.
        if (position == crossfadePosition)
            position = std::min(1.0f, crossfadePosition + crossfadeStep * float(count));
        // ProcessBlock installs no newer set before this reaches 1, so a fade that stood still
        // would lock out later IRs.
        crossfadePosition = position;
    }
}

void CConvolver::StartBackground()
{
    int counts[2] = {0, 0};
    for (int kind = 0; kind < 2; ++kind)
    {
        if (!batchTasks[kind])
            continue;
        CConvolverBackgroundBatch& batch = batches[kind];
        int& count = counts[kind];
        const int capacity = int(batch.engines.size());
        for (CBgFFTConvolver* background : backgroundEngines)
        {
            // The capacity is tested before the Take call, which clears the engine's flag: work
            // taken without a place in the list would be lost.
            if (!background || count >= capacity ||
                !(kind == 0 ? background->TakeHandedHead() : background->TakeHandedTail()))
                continue;
            // A tails' task still out (engines with unequal tails) finishes before its
            // list changes; the heads' one finished before this part.
            if (count == 0)
                WaitBackground(kind);
            batch.engines[size_t(count++)] = background;
        }
        if (count > 0)
        {
            batch.count = count;
            batchStarted[kind] = true;
        }
    }
    // Waking a worker costs the calling thread a system call: with both kinds handed over,
    // the heads' task, due first, hands the tails on when it is done.
    const bool chain = counts[0] > 0 && counts[1] > 0;
    // Must be set before the heads' signal below, after which a worker may already be reading it.
    batches[0].then = chain ? batchTasks[1].get() : nullptr;
    tailsChained = chain;
    if (counts[0] > 0)
        batchTasks[0]->Signal();
    if (counts[1] > 0 && !chain)
        batchTasks[1]->Signal();
}

void CConvolver::WaitBackground(int kind)
{
    if (!batchStarted[kind])
        return;
    // Chained tails are signalled only once the heads have run.
    if (kind == 1 && tailsChained)
        WaitBackground(0);
    // Nobody may have picked it up yet (every worker busy): then it runs here.
    batchTasks[kind]->RunIfSignalled();
    // Still needed after RunIfSignalled, since a worker may have taken the task and be in the
    // middle of it.
    batchTasks[kind]->Wait();
    batchStarted[kind] = false;
    // The heads have run and so have passed on their signal; the tails can now be awaited on their
    // own.
    if (kind == 0)
        tailsChained = false;
}

void CConvolver::RunCommands(int count, bool parallel)
{
    if (!parallel)
    {
        for (int k = 0; k < count; ++k)
            commands[size_t(k)].Execute();
        return;
    }
    // All engine commands are signalled first so that workers can start, then this thread runs
    // those nobody has taken, and last it waits for the rest. With no free worker everything runs
    // here. Commands without an engine are mere copies and skip the pool.
    for (int k = 0; k < count; ++k)
        if (commands[size_t(k)].convolver)
            tasks[size_t(k)]->Signal();
    for (int k = 0; k < count; ++k)
        if (commands[size_t(k)].convolver)
            tasks[size_t(k)]->RunIfSignalled();
        else
            commands[size_t(k)].Execute();
    for (int k = 0; k < count; ++k)
        if (commands[size_t(k)].convolver)
            tasks[size_t(k)]->Wait();
}

} // namespace Velmo::Audio::DSP::Filters
