#pragma once

// The exchange between a filter's audio-thread side and a command that does the filter's
// slow work on a worker pool (file writing, network sending, spectrum computing). The audio
// thread queues samples, MIDI events and changed input properties; the command pulls them.
// The audio thread also posts deferred calls (function, argument), mostly to free objects
// away from the audio thread; the command runs them.
//
// Threads: the push operations, RequestReset, ClearPending and PostCall run on the audio
// thread; PullBlock, ClearWorkerVariations, RunPostedCalls and the worker-side getters on the
// one pool thread running the command; set-up and control outside processing. The queue lock
// guards the audio side and the transfer; it is held only for copies and is re-entrant, so
// an owner may hold it around several pushes. Posted calls run outside every lock, so a
// posted function may post again. Pushes allocate nothing: buffers are sized by InitBuffers
// and the MIDI queue by SetMIDICapacity.
//
// When the queue would overflow the queued data is dropped rather than blocking the audio
// thread; the dropped blocks are counted (GetDroppedBlocksCount, any thread).
//
// Not copyable.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace Velmo::Audio::DSP
{

class CFilterBackgroundWorker
{
public:
    using PostedFunction = void (*)(void* argument);
    using StreamCollection = TDynamicCollection<CDynamicAudioStream, IAudioStream>;

    CFilterBackgroundWorker();
    CFilterBackgroundWorker(const CFilterBackgroundWorker&) = delete;
    CFilterBackgroundWorker& operator=(const CFilterBackgroundWorker&) = delete;
    // Stops the task, then runs every call still posted.
    ~CFilterBackgroundWorker();

    // Audio thread.
    // Appends the block's inputs and MIDI input; false without inputs or samples.
    bool PushBlock(const CFilterProcessContext& context);
    // Queues n samples of silence; false when n < 1.
    bool PushSilence(int n);
    // Merges the flagged entries of a property set; true when anything was taken.
    bool PushProperties(const IConstFilterProperties& properties);
    // True when no reset was pending yet.
    bool RequestReset();
    // Drops what is queued; returns how many samples that was.
    int ClearPending();
    bool HasPendingProperties();
    // The caller holds GetPostedCallsLock().
    void PostCall(PostedFunction function, void* argument);
    // Runs the command once more on its pool (triggers before it starts make one run).
    void TriggerTask();

    // Worker command.
    // Moves what is queued (n < 1: everything; else exactly n samples, or nothing when fewer
    // are queued) to the worker side; property changes and the reset flag always move.
    void PullBlock(int n);
    void ClearWorkerVariations();
    void RunPostedCalls();

    int GetWorkerQueuedCount() const { return worker.queued; }
    StreamCollection& GetWorkerStreams() { return worker.streams; }
    bool IsWorkerSilent() const { return worker.silent; }
    const MIDI::CBufferMIDITarget& GetWorkerMIDI() const { return *worker.midi; }
    const CFilterProperties& GetWorkerProperties() const { return worker.properties; }
    bool IsWorkerResetRequested() const { return worker.reset; }

    // Set-up and control, outside processing.
    // Queue capacity = blockSize x multiplier samples (256 when below 1) per channel. A
    // positive initialMultiplier below it starts the queue at blockSize x initialMultiplier
    // samples; GrowBuffers takes it to the full capacity.
    void InitBuffers(int channelsCount, int blockSize, int multiplier, int initialMultiplier = 0);
    // Off the audio thread: takes the queue to its full capacity, keeping what is queued.
    // Storage is made outside the queue lock and swapped in under it; nothing when full.
    void GrowBuffers();
    void InitProperties(const IFilter& filter);
    // Events beyond the capacity are dropped; 0 queues no MIDI.
    void SetMIDICapacity(int capacity);
    void ReservePostedCalls(int count);
    // Registers the command as a task on the pool (the background pool when null); nothing
    // when a task exists. The command must outlive the task.
    void StartTask(Core::ICommand* command, System::CWorkerThreadsPool* pool);
    // Like StartTask, but the task is registered (and the pool's thread made) only once
    // RequestTaskStart asks for it; it then runs once. One task of the background pool,
    // shared by every prepared worker of the process, does the registering. Until then
    // TriggerTask does nothing and what is pushed stays queued. A task for the background
    // pool itself (or a null pool) is started at once.
    void PrepareTask(Core::ICommand* command, System::CWorkerThreadsPool* pool);
    // Any thread, the audio thread included: has the prepared task registered soon. Takes no
    // lock, allocates nothing, does not wait; nothing once it is asked for or registered.
    void RequestTaskStart();
    // Waits for a run in progress (and for a registering of a prepared task), then the
    // command no longer runs.
    void StopTask();
    bool HasTask() const { return prepared || started.load(std::memory_order_acquire) != nullptr; }
    // Any thread: whether the task is registered (a prepared one once its start was done).
    bool IsTaskStarted() const { return started.load(std::memory_order_acquire) != nullptr; }

    // Any thread.
    System::CCriticalSection& GetQueueLock() { return queueLock; }
    System::CCriticalSection& GetPostedCallsLock() { return postedCallsLock; }
    int GetQueuedCount();
    int GetCapacity();
    // Blocks whose samples were lost, wholly or in part, because the queue was full.
    int64_t GetDroppedBlocksCount() const { return droppedBlocks.load(std::memory_order_relaxed); }

private:
    struct CSide
    {
        int queued = 0;
        StreamCollection streams;
        bool silent = false;
        std::unique_ptr<MIDI::CBufferMIDITarget> midi = std::make_unique<MIDI::CBufferMIDITarget>(0);
        CFilterProperties properties;
        bool reset = false;
    };

    // Empties the audio side's queue; the caller holds the queue lock.
    void DropQueue();
    // Appends n samples from `inputs` (zeros when null); the caller holds the queue lock and
    // has made room.
    void Append(Containers::IVector<IAudioStream>* inputs, int n);
    int Limit(int n) const;
    // The shared starter, under its lock: registers the prepared task when asked.
    void StartPrepared();
    friend class CPreparedTaskStarter;

    CSide audio;
    CSide worker;
    System::CCriticalSection queueLock;
    System::CCriticalSection postedCallsLock;
    std::unique_ptr<System::IPoolWorkerTask> task;
    // `task` once registered: what TriggerTask signals (a prepared task is registered on
    // another thread while the audio thread runs).
    std::atomic<System::IPoolWorkerTask*> started{nullptr};
    Core::ICommand* preparedCommand = nullptr;
    System::CWorkerThreadsPool* preparedPool = nullptr;
    bool prepared = false; // registered with the shared starter
    std::atomic<bool> startRequested{false};
    System::IWorkerTask* starter = nullptr; // the shared starter's task while prepared
    std::vector<std::pair<PostedFunction, void*>> postedCalls;
    std::vector<std::pair<PostedFunction, void*>> runningCalls;
    TDynamicCollection<CAudioStream, IAudioStream> regionViews;
    // End offsets of the pushed blocks still queued; reserved for the capacity.
    std::vector<int> blockEnds;
    int multiplier = 1;
    int capacity = 0;
    int fullCapacity = 0;
    int midiCapacity = 0;
    std::atomic<int64_t> droppedBlocks{0};
};

} // namespace Velmo::Audio::DSP
