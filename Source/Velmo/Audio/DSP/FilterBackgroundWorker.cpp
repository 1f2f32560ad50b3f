/*
 * Hands a filter's audio-thread data to a slow command through two sides of one structure. Pushes
 * fill the audio side under the queue lock; PullBlock moves samples, MIDI, property changes and
 * the reset flag to the worker side, which the command then reads without that lock. The queue is
 * a flat buffer per channel whose front is index 0, so a partial pull moves the rest down. Posted
 * calls travel separately, through a pair of swapped lists under their own lock. InitBuffers,
 * InitProperties and SetMIDICapacity size everything before the first push, and StartTask or
 * PrepareTask then ties the command to a pool.
 */
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"

namespace Velmo::Audio::DSP
{

namespace
{

// Capacity in samples when the block size times the multiplier gives nothing positive.
constexpr int DefaultCapacity = 256;

// Releases the critical section on every way out of a scope; the push and pull methods return
// early in several places.
class CScopedLock
{
public:
    explicit CScopedLock(System::CCriticalSection& lock) : lock(lock) { lock.Lock(); }
    ~CScopedLock() { lock.Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    System::CCriticalSection& lock;
};

} // namespace

CFilterBackgroundWorker::CFilterBackgroundWorker() = default;

CFilterBackgroundWorker::~CFilterBackgroundWorker()
{
    // The task must be gone first: the lines below touch the worker side and the posted calls,
    // which belong to the command while it can run. Calls still posted then run on the destroying
    // thread.
    StopTask();
    audio.properties.ClearDirtyFlags();
    worker.properties.ClearDirtyFlags();
    RunPostedCalls();
}

int CFilterBackgroundWorker::Limit(int n) const
{
    // With streams the limit is what they hold. A limit of n blocks of the current size
    // would let one short block (hosts send them) drop a queue that still had room.
    if (audio.streams.GetCount() > 0)
        return capacity;
    // Without streams nothing is stored, so the limit follows the block: 64 samples with a
    // multiplier of 4 allow 256. The product is formed in 64 bits and capped, so it cannot
    // overflow an int.
    return int(std::min<int64_t>(int64_t(n) * std::max(multiplier, 1), INT_MAX));
}

// Leaves the streams at their old size, since `queued` alone tells how much is valid and the next
// Append writes from offset 0. Pending properties and the reset flag survive, so a full queue
// never loses a parameter change.
void CFilterBackgroundWorker::DropQueue()
{
    audio.queued = 0;
    audio.silent = false;
    audio.midi->Clear();
    blockEnds.clear();
}

void CFilterBackgroundWorker::Append(Containers::IVector<IAudioStream>* inputs, int n)
{
    const int start = audio.queued;
    const int total = start + n;
    for (int c = 0; c < audio.streams.GetCount(); ++c)
    {
        CDynamicAudioStream& stream = audio.streams[c];
        // Grows the stream before its pointer is taken below, as resizing may move the samples.
        // What is already queued has to stay in place in front of the new region.
        stream.SetSize(total);
        if (stream.IsSilent())
            stream.SetSilent(false);
        CAudioStream& view = regionViews[c];
        // The view covers just the new region, so CopyStreams writes behind the queued samples:
        // with 512 queued and n = 256 it fills 512 to 767.
        view.data = stream.GetSamplesForWrite();
        view.offset = start;
        view.length = n;
        view.stride = 1;
        view.owned = false;
        view.silent = false;
        if (!inputs || inputs->GetCount() < 1)
            std::fill_n(view.data + start, n, 0.0f);
    }
    if (inputs && inputs->GetCount() > 0 && n > 0)
        CopyStreams(*inputs, regionViews, n);
    audio.queued = total;
    // Never grows the vector, which would allocate on the audio thread. With streams the reserve
    // suffices, because each queued block holds at least one sample.
    if (blockEnds.size() < blockEnds.capacity())
        blockEnds.push_back(total);
}

bool CFilterBackgroundWorker::PushBlock(const CFilterProcessContext& context)
{
    const int n = context.samplesCount;
    if (!context.inputs || n < 1)
        return false;
    CScopedLock lock(queueLock);
    const int limit = Limit(n);
    // Real audio replaces queued silence.
    if (audio.silent)
    {
        audio.queued = 0;
        audio.silent = false;
    }
    // The whole queue goes, not just its oldest part: with a capacity of 1024, 900 queued and 256
    // arriving, the 900 are dropped and the queue restarts with the 256.
    if (int64_t(audio.queued) + n > limit)
    {
        droppedBlocks.fetch_add(int64_t(blockEnds.size()), std::memory_order_relaxed);
        DropQueue();
    }
    int count = n;
    // Reached only with an empty queue, as any queued data was dropped above. The block keeps its
    // first `limit` samples and counts as one dropped block.
    if (count > limit)
    {
        count = limit;
        droppedBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    const int offset = audio.queued;
    Append(context.inputs, count);
    if (context.midiInput && midiCapacity > 0)
    {
        for (int i = 0; i < context.midiInput->GetCount(); ++i)
        {
            if (audio.midi->GetEvents().GetCount() >= midiCapacity)
                break;
            const MIDI::IConstMIDIEvent* event = context.midiInput->GetAt(i);
            if (!event)
                continue;
            MIDI::CMIDIEvent copy(*event);
            // Event times in the queue count from its front, not from their block: an event at 10
            // in a block pushed behind 512 samples is stored at 522.
            copy.SetTime(event->GetTime() + offset);
            audio.midi->ReceiveEvent(copy);
        }
    }
    return true;
}

bool CFilterBackgroundWorker::PushSilence(int n)
{
    if (n < 1)
        return false;
    CScopedLock lock(queueLock);
    if (audio.queued > 0 && !audio.silent)
    {
        // Audio is queued: the silence follows it as zeros. Marking the whole queue silent
        // would make the worker skip that audio, or the next block drop it.
        const int limit = Limit(n);
        if (int64_t(audio.queued) + n <= limit)
        {
            Append(nullptr, std::min(n, limit));
            return true;
        }
        droppedBlocks.fetch_add(int64_t(blockEnds.size()), std::memory_order_relaxed);
        DropQueue();
    }
    // Pure silence is only a count and uses no stream storage, so the capacity does not bound it;
    // successive calls add up to at most INT_MAX.
    audio.queued = int(std::min<int64_t>(int64_t(audio.queued) + n, INT_MAX));
    audio.silent = true;
    return true;
}

bool CFilterBackgroundWorker::PushProperties(const IConstFilterProperties& properties)
{
    CScopedLock lock(queueLock);
    return audio.properties.MergeChanges(properties);
}

// Requests made before the next PullBlock merge into one, and the flag stays set through DropQueue
// and ClearPending.
bool CFilterBackgroundWorker::RequestReset()
{
    CScopedLock lock(queueLock);
    const bool wasSet = audio.reset;
    audio.reset = true;
    return !wasSet;
}

// A deliberate discard, so the samples are not added to the dropped blocks. Property changes and a
// pending reset stay for the next pull.
int CFilterBackgroundWorker::ClearPending()
{
    CScopedLock lock(queueLock);
    const int dropped = audio.queued;
    DropQueue();
    for (int c = 0; c < audio.streams.GetCount(); ++c)
        audio.streams[c].SetSize(0);
    return dropped;
}

bool CFilterBackgroundWorker::HasPendingProperties()
{
    CScopedLock lock(queueLock);
    return HasPropertiesVariations(audio.properties);
}

int CFilterBackgroundWorker::GetCapacity()
{
    CScopedLock lock(queueLock);
    return capacity;
}

int CFilterBackgroundWorker::GetQueuedCount()
{
    CScopedLock lock(queueLock);
    return audio.queued;
}

void CFilterBackgroundWorker::PostCall(PostedFunction function, void* argument)
{
    postedCalls.emplace_back(function, argument);
}

void CFilterBackgroundWorker::TriggerTask()
{
    // The acquire pairs with the release store made after the task was created, so the audio
    // thread sees a complete task or none.
    if (System::IPoolWorkerTask* running = started.load(std::memory_order_acquire))
        running->Signal();
}

void CFilterBackgroundWorker::PullBlock(int n)
{
    CScopedLock lock(queueLock);
    // Merged rather than replaced: changes the command has not yet cleared with
    // ClearWorkerVariations stay flagged. The reset flag, by contrast, is overwritten and lasts
    // for one pull.
    worker.properties.MergeChanges(audio.properties);
    audio.properties.ClearDirtyFlags();
    worker.reset = audio.reset;
    audio.reset = false;
    worker.queued = 0;
    worker.silent = false;
    worker.midi->Clear();
    // Too few samples leave the queue untouched and the worker side empty, though the properties
    // and the reset flag have already moved.
    if (n >= 1 && audio.queued < n)
        return;

    const int take = n < 1 ? audio.queued : n;
    worker.queued = take;
    worker.silent = audio.silent;
    const int channels = std::min(worker.streams.GetCount(), audio.streams.GetCount());
    for (int c = 0; c < channels; ++c)
    {
        CDynamicAudioStream& destination = worker.streams[c];
        if (audio.silent)
        {
            // Silence arrives without samples: the command has to check IsWorkerSilent and take
            // the length from GetWorkerQueuedCount, not from the streams.
            destination.SetSize(0);
            continue;
        }
        destination.SetSize(take);
        // An empty queue may have no buffers yet: nothing to copy.
        if (take > 0)
            std::memcpy(destination.GetSamplesForWrite(), audio.streams[c].GetSamples(), sizeof(float) * size_t(take));
    }
    audio.midi->Sort();
    const Containers::IConstVector<MIDI::IConstMIDIEvent>& events = audio.midi->GetEvents();
    for (int i = 0; i < events.GetCount(); ++i)
        if (n < 1 || events.GetAt(i)->GetTime() < n)
            worker.midi->ReceiveEvent(*events.GetAt(i));

    if (n < 1)
    {
        DropQueue();
        return;
    }
    const int rest = audio.queued - n;
    if (!audio.silent)
        for (int c = 0; c < audio.streams.GetCount(); ++c)
        {
            CDynamicAudioStream& stream = audio.streams[c];
            float* samples = stream.GetSamplesForWrite();
            // The regions overlap whenever more than n samples remain, hence memmove.
            std::memmove(samples, samples + n, sizeof(float) * size_t(rest));
            stream.SetSize(rest);
        }
    audio.midi->AdvanceTime(n);
    audio.queued = rest;
    if (rest == 0)
        audio.silent = false;
    // Blocks that ended within the pulled samples leave the queue.
    size_t kept = 0;
    // Compacts in place and rebases the ends on the new front: ends 256, 512 and 768 after a pull
    // of 300 become 212 and 468. A block pulled only in part keeps its end, so it still counts if
    // the rest is dropped later.
    for (int end : blockEnds)
        if (end > n)
            blockEnds[kept++] = end - n;
    blockEnds.resize(kept);
}

void CFilterBackgroundWorker::ClearWorkerVariations()
{
    worker.properties.ClearDirtyFlags();
}

void CFilterBackgroundWorker::RunPostedCalls()
{
    {
        CScopedLock lock(postedCallsLock);
        // The swap keeps the lock short and lets both vectors reuse their storage. A call posted
        // by a running function lands in the other list and waits for the next RunPostedCalls.
        runningCalls.swap(postedCalls);
    }
    for (const auto& [function, argument] : runningCalls)
        if (function)
            function(argument);
    runningCalls.clear();
}

void CFilterBackgroundWorker::InitBuffers(int channelsCount, int blockSize, int newMultiplier, int initialMultiplier)
{
    CScopedLock lock(queueLock);
    multiplier = newMultiplier;
    const int64_t wanted = int64_t(blockSize) * newMultiplier;
    fullCapacity = wanted < 1 ? DefaultCapacity : int(std::min<int64_t>(wanted, INT_MAX));
    capacity = fullCapacity;
    // For example, blocks of 512 with multipliers 16 and 4 give a full capacity of 8192 and a
    // start at 2048. An initial multiplier above the full one is cut to the full capacity.
    if (initialMultiplier > 0 && blockSize > 0)
        capacity = int(std::min<int64_t>(int64_t(blockSize) * initialMultiplier, fullCapacity));
    const int channels = std::max(channelsCount, 0);
    for (CSide* side : {&audio, &worker})
    {
        side->streams.Resize(channels);
        for (int c = 0; c < channels; ++c)
        {
            // Storage for `capacity` samples; only the queued ones are ever read.
            side->streams[c].SetSize(0, true);
            side->streams[c].SetSize(capacity);
        }
        side->queued = 0;
        side->silent = false;
    }
    regionViews.Resize(channels);
    blockEnds.clear();
    blockEnds.reserve(size_t(capacity));
    audio.midi->Clear();
}

void CFilterBackgroundWorker::GrowBuffers()
{
    int channels = 0, target = 0;
    {
        CScopedLock lock(queueLock);
        // Reads the shape under the lock, then releases it so that the allocations below do not
        // hold up the audio thread.
        if (capacity >= fullCapacity)
            return;
        channels = audio.streams.GetCount();
        target = fullCapacity;
    }
    StreamCollection grownAudio(channels), grownWorker(channels);
    for (int c = 0; c < channels; ++c)
    {
        grownAudio[c].SetSize(target);
        grownWorker[c].SetSize(target);
    }
    std::vector<int> grownEnds;
    grownEnds.reserve(size_t(target));
    {
        CScopedLock lock(queueLock);
        // Set-up may have changed the queue meanwhile; only the same shape is taken over.
        if (fullCapacity != target || audio.streams.GetCount() != channels || capacity >= target)
            return;
        for (int c = 0; c < channels; ++c)
        {
            // Both sides grow together, since a pull may now hand over up to the new capacity at
            // once.
            for (auto [from, to] : {std::pair{&audio.streams[c], &grownAudio[c]}, std::pair{&worker.streams[c], &grownWorker[c]}})
            {
                const int size = from->GetLength();
                if (size > 0)
                    std::memcpy(to->GetSamplesForWrite(), from->GetSamples(), sizeof(float) * size_t(size));
                to->SetSize(size);
                to->SetSilent(from->IsSilent());
            }
        }
        grownEnds.assign(blockEnds.begin(), blockEnds.end());
        audio.streams.items.swap(grownAudio.items);
        worker.streams.items.swap(grownWorker.items);
        blockEnds.swap(grownEnds);
        capacity = target;
    }
    // The old storage is freed here, outside the lock.
}

void CFilterBackgroundWorker::InitProperties(const IFilter& filter)
{
    CScopedLock lock(queueLock);
    for (CSide* side : {&audio, &worker})
    {
        side->properties.Resize(filter);
        // Resizing alone must not reach the command as a change of inputs.
        side->properties.ClearDirtyFlags();
    }
}

void CFilterBackgroundWorker::SetMIDICapacity(int newCapacity)
{
    CScopedLock lock(queueLock);
    midiCapacity = std::max(newCapacity, 0);
    // Replaces both targets, so queued events are lost and a reference from GetWorkerMIDI taken
    // earlier no longer holds.
    audio.midi = std::make_unique<MIDI::CBufferMIDITarget>(midiCapacity);
    worker.midi = std::make_unique<MIDI::CBufferMIDITarget>(midiCapacity);
}

void CFilterBackgroundWorker::ReservePostedCalls(int count)
{
    CScopedLock lock(postedCallsLock);
    postedCalls.reserve(size_t(std::max(count, 0)));
    runningCalls.reserve(size_t(std::max(count, 0)));
}

void CFilterBackgroundWorker::StartTask(Core::ICommand* command, System::CWorkerThreadsPool* pool)
{
    if (HasTask() || !command)
        return;
    if (!pool)
        pool = System::CWorkerThreadsPool::GetBackgroundInstance();
    task.reset(pool->CreateTask(command, 0));
    // Published only after `task` owns the object, as TriggerTask may signal it from another
    // thread at once.
    started.store(task.get(), std::memory_order_release);
}

// Registers the prepared tasks that were asked for, for every worker of the process, on one
// task of the background pool that exists while any worker is prepared.
class CPreparedTaskStarter
{
public:
    static CPreparedTaskStarter& Get()
    {
        static CPreparedTaskStarter starter;
        return starter;
    }

    // The starter's task, which the worker signals.
    System::IWorkerTask* Add(CFilterBackgroundWorker* worker)
    {
        std::lock_guard<std::mutex> hold(lock);
        workers.push_back(worker);
        if (!task)
            task.reset(System::CWorkerThreadsPool::GetBackgroundInstance()->CreateTask(&command, 0));
        return task.get();
    }

    // Once this returns the starter no longer touches the worker.
    void Remove(CFilterBackgroundWorker* worker)
    {
        std::unique_ptr<System::IPoolWorkerTask> last;
        {
            // Run holds this lock for its whole loop, so taking it here waits until no
            // StartPrepared is under way for the worker.
            std::lock_guard<std::mutex> hold(lock);
            workers.erase(std::remove(workers.begin(), workers.end(), worker), workers.end());
            // Moving leaves `task` null, so a worker added before the old task has ended gets a
            // new one.
            if (workers.empty())
                last = std::move(task);
        }
        // Waits for a run in progress, which takes the lock: outside it.
        last.reset();
    }

private:
    // The background pool first, so that it outlives this at the process's end.
    CPreparedTaskStarter() { System::CWorkerThreadsPool::GetBackgroundInstance(); }

    void Run()
    {
        std::lock_guard<std::mutex> hold(lock);
        // One signal does not tell which worker asked, so all are visited; StartPrepared returns
        // at once for those with no request.
        for (CFilterBackgroundWorker* worker : workers)
            worker->StartPrepared();
    }

    std::mutex lock; // guards workers and task
    std::vector<CFilterBackgroundWorker*> workers;
    std::unique_ptr<System::IPoolWorkerTask> task;
    Core::TCommand<CPreparedTaskStarter> command{this, &CPreparedTaskStarter::Run};
};

void CFilterBackgroundWorker::PrepareTask(Core::ICommand* command, System::CWorkerThreadsPool* pool)
{
    if (HasTask() || !command)
        return;
    // The starter runs on the background pool, which may not register its own tasks.
    if (!pool || pool == System::CWorkerThreadsPool::GetBackgroundInstance())
    {
        StartTask(command, pool);
        return;
    }
    preparedCommand = command;
    preparedPool = pool;
    // Clears any earlier request, so only one made after this point starts the task. These fields
    // are set before Add, because a run for another worker may visit this one as soon as it is
    // listed.
    startRequested.store(false);
    prepared = true;
    starter = CPreparedTaskStarter::Get().Add(this);
}

void CFilterBackgroundWorker::RequestTaskStart()
{
    if (started.load(std::memory_order_acquire) || startRequested.load(std::memory_order_relaxed))
        return;
    startRequested.store(true);
    if (starter)
        starter->Signal();
}

void CFilterBackgroundWorker::StartPrepared()
{
    if (!startRequested.load() || started.load() || !preparedCommand || !preparedPool)
        return;
    task.reset(preparedPool->CreateTask(preparedCommand, 0));
    started.store(task.get(), std::memory_order_release);
    // Triggers had no effect until now, so this run picks up what was queued while the task was
    // not registered.
    if (task)
        task->Signal();
}

void CFilterBackgroundWorker::StopTask()
{
    // The starter first: a registering in progress ends before the task goes.
    if (prepared)
        CPreparedTaskStarter::Get().Remove(this);
    prepared = false;
    starter = nullptr;
    // Cleared before the task is destroyed, so that later triggers find nothing to signal. The
    // remaining fields return to their initial state, after which a task can be started or
    // prepared anew.
    started.store(nullptr);
    task.reset();
    startRequested.store(false);
    preparedCommand = nullptr;
    preparedPool = nullptr;
}

} // namespace Velmo::Audio::DSP
