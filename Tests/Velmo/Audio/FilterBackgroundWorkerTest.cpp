/*
 * Checks a worker queue that one side fills with audio, silence, MIDI events, parameter changes
 * and reset requests, and the other side empties with PullBlock before reading the GetWorker
 * accessors. Most tests play both sides on one thread, so the outcome of each push and pull is
 * exact; the later ones run a command on a pool thread. Audio tests push a running count, which
 * makes a lost, repeated or misplaced sample visible by its value. Buffers are set up before
 * pushes, and a task is started or prepared before it is triggered and stopped before its command
 * goes away.
 */
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/System/WaitableEvent.h"

namespace
{

using namespace Velmo::Audio::DSP;
using FilterTest::Buffers;
using FilterTest::CProbeFilter;
using FilterTest::MakeContext;
using Velmo::Audio::MIDI::CBufferMIDITarget;
using Velmo::Audio::MIDI::CMIDIEvent;

// Pushes a block whose samples continue a running count (channel 1 negated).
void PushCounting(CFilterBackgroundWorker& worker, int n, int& next,
                  const Velmo::Containers::IConstVector<Velmo::Audio::MIDI::IConstMIDIEvent>* midi = nullptr)
{
    // This buffer is gone when the helper returns, while the tests read the samples later through
    // the worker's own streams.
    Buffers in(2, n);
    for (int k = 0; k < n; ++k)
    {
        // The opposite sign tells a swapped channel from a right one. The counts used here stay
        // below 2^24, so a float holds each of them exactly and the tests can compare with
        // equality.
        in[0][k] = float(next + k);
        in[1][k] = -float(next + k);
    }
    // The count moves on even when the queue drops audio, so a loss shows as a gap in the values
    // and not as reused numbers.
    next += n;
    CFilterProcessContext context = MakeContext(&in, nullptr, n);
    context.midiInput = midi;
    // A push that overflows the queue must still return true: the drop cases below go through this
    // check too.
    EXPECT_TRUE(worker.PushBlock(context));
}

TEST(FilterBackgroundWorker, QueueCapacityAndDroppedBlocks)
{
    struct Case
    {
        int blockSize;
        int multiplier;
        int pushes;
        int pushSize;
        int capacity;
        int queued;
        int dropped;
        float firstQueued;
    };
    // Capacity is 512 * 19 = 9728, so 19 blocks of 512 fit exactly. The 20th does not fit: the 19
    // waiting blocks are dropped and it is queued alone, starting at 19 * 512 = 9728. With a block
    // size of -1 the capacity is 256 whatever the multiplier; the third block of 128 drops the two
    // before it and starts at 256.
    const Case cases[] = {
        {512, 19, 19, 512, 9728, 9728, 0, 0.0f},
        {512, 19, 20, 512, 9728, 512, 19, 9728.0f},
        {-1, 19, 1, 128, 256, 128, 0, 0.0f},
        {-1, 19, 3, 128, 256, 128, 2, 256.0f},
        // A block larger than the queue keeps its first samples; it counts as dropped.
        {64, 2, 1, 200, 128, 128, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        CFilterBackgroundWorker worker;
        worker.InitBuffers(2, c.blockSize, c.multiplier);
        // Read before the first push, so the capacity has to come from InitBuffers alone and not
        // from the size of the pushed blocks.
        EXPECT_EQ(worker.GetCapacity(), c.capacity);
        int next = 0;
        for (int p = 0; p < c.pushes; ++p)
            PushCounting(worker, c.pushSize, next);
        EXPECT_EQ(worker.GetQueuedCount(), c.queued) << c.blockSize << " x " << c.multiplier;
        EXPECT_EQ(worker.GetDroppedBlocksCount(), c.dropped) << c.blockSize << " x " << c.multiplier;
        // Zero asks for all that is queued. The pull must come first, since the worker streams
        // show what the last pull moved.
        worker.PullBlock(0);
        // An assertion that ends the test, because the lines below index the streams up to queued
        // - 1.
        ASSERT_EQ(worker.GetWorkerQueuedCount(), c.queued);
        EXPECT_EQ(worker.GetWorkerStreams()[0].GetSamples()[0], c.firstQueued);
        EXPECT_EQ(worker.GetWorkerStreams()[1].GetSamples()[c.queued - 1], -(c.firstQueued + float(c.queued - 1)));
    }
}

TEST(FilterBackgroundWorker, RefusesEmptyPushes)
{
    CFilterBackgroundWorker worker;
    worker.InitBuffers(1, 64, 4);
    Buffers in(1, 64);
    // A missing input, a block of no samples and a silence of no samples each return false and
    // leave the queue at zero.
    EXPECT_FALSE(worker.PushBlock(MakeContext(nullptr, nullptr, 64)));
    EXPECT_FALSE(worker.PushBlock(MakeContext(&in, nullptr, 0)));
    EXPECT_FALSE(worker.PushSilence(0));
    EXPECT_EQ(worker.GetQueuedCount(), 0);
}

TEST(FilterBackgroundWorker, PullTakesExactlyTheAskedCountOrNothing)
{
    struct Case
    {
        int queued;
        int pull;
        int taken;
        int left;
    };
    // 1500 queued minus 1024 pulled leaves 476. With 1000 queued, a pull of 1024 takes nothing and
    // leaves all 1000, as there are no partial pulls. The 1024 case is pushed as 500, 500 and 24.
    const Case cases[] = {
        {1500, 1024, 1024, 476},
        {1000, 1024, 0, 1000},
        {1500, 0, 1500, 0},
        // The last push is a short block: the queue still has room for it.
        {1024, 1024, 1024, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        CFilterBackgroundWorker worker;
        worker.InitBuffers(2, 512, 8);
        int next = 0;
        for (int pushed = 0; pushed < c.queued; pushed += 500)
            PushCounting(worker, std::min(500, c.queued - pushed), next);
        worker.PullBlock(c.pull);
        ASSERT_EQ(worker.GetWorkerQueuedCount(), c.taken) << c.queued << "/" << c.pull;
        EXPECT_EQ(worker.GetQueuedCount(), c.left) << c.queued << "/" << c.pull;
        if (c.taken > 0)
        {
            EXPECT_EQ(worker.GetWorkerStreams()[0].GetSamples()[c.taken - 1], float(c.taken - 1));
        }
        // What stays continues where the pull stopped.
        worker.PullBlock(0);
        // The second pull also proves that a refused pull lost nothing: in the 1000 case it
        // returns all 1000 samples, starting at 0. After 1024 of 1500 were taken, it starts at
        // 1500 - 476 = 1024 and ends at 1499.
        EXPECT_EQ(worker.GetWorkerQueuedCount(), c.left);
        if (c.left > 0)
        {
            EXPECT_EQ(worker.GetWorkerStreams()[0].GetSamples()[0], float(c.queued - c.left));
            EXPECT_EQ(worker.GetWorkerStreams()[1].GetSamples()[c.left - 1], -float(c.queued - 1));
        }
    }
}

TEST(FilterBackgroundWorker, SilenceIsACountThatRealAudioReplaces)
{
    CFilterBackgroundWorker worker;
    worker.InitBuffers(2, 256, 4);
    int next = 0;

    EXPECT_TRUE(worker.PushSilence(256));
    worker.PullBlock(0);
    EXPECT_EQ(worker.GetWorkerQueuedCount(), 256);
    EXPECT_TRUE(worker.IsWorkerSilent());

    // The waiting silence gives way to the audio: the pull returns 128 samples, not 384, and the
    // replaced silence does not count as a dropped block.
    worker.PushSilence(256);
    PushCounting(worker, 128, next);
    worker.PullBlock(0);
    EXPECT_EQ(worker.GetWorkerQueuedCount(), 128);
    EXPECT_FALSE(worker.IsWorkerSilent());
    EXPECT_EQ(worker.GetDroppedBlocksCount(), 0);
}

// Silence after queued audio is appended as zeros: marking the queue silent would make the
// worker skip the audio, or the next block drop it.
TEST(FilterBackgroundWorker, SilenceAfterAudioKeepsTheAudio)
{
    CFilterBackgroundWorker worker;
    worker.InitBuffers(2, 256, 4);
    // Counting starts at 1 so that no audio sample equals the zeros of the silence.
    int next = 1;
    PushCounting(worker, 128, next);
    worker.PushSilence(64);
    PushCounting(worker, 32, next);
    worker.PullBlock(0);
    // 128 audio + 64 silent + 32 audio samples make 224. The zeros fill indices 128 to 191, and
    // the audio resumes at 192 with 129, because PushSilence does not advance the count.
    ASSERT_EQ(worker.GetWorkerQueuedCount(), 224);
    EXPECT_FALSE(worker.IsWorkerSilent());
    const float* samples = worker.GetWorkerStreams()[0].GetSamples();
    EXPECT_EQ(samples[0], 1.0f);
    EXPECT_EQ(samples[127], 128.0f);
    EXPECT_EQ(samples[128], 0.0f);
    EXPECT_EQ(samples[191], 0.0f);
    EXPECT_EQ(samples[192], 129.0f);
    EXPECT_EQ(worker.GetDroppedBlocksCount(), 0);
}

TEST(FilterBackgroundWorker, PropertiesAndResetMoveWithEveryPull)
{
    CProbeFilter filter({.params = 2});
    CFilterBackgroundWorker worker;
    worker.InitBuffers(1, 64, 2);
    worker.InitProperties(filter);
    EXPECT_FALSE(worker.HasPendingProperties());

    CFilterProperties changes;
    changes.Resize(filter);
    // Clears whatever flags Resize leaves, so that parameter 1 is the only one marked and the
    // check that parameter 0 stays clean means something.
    changes.ClearDirtyFlags();
    changes.GetParamValues().SetValue(1, 7.5);
    changes.GetDirtyFlags(FilterObjectParams).GetAt(1)->SetDirty();
    EXPECT_TRUE(worker.PushProperties(changes));
    EXPECT_TRUE(worker.HasPendingProperties());
    EXPECT_TRUE(worker.RequestReset());
    // A second request returns false while the first still waits for a pull.
    EXPECT_FALSE(worker.RequestReset());

    // No audio was pushed, yet this pull must still hand over the properties and the reset
    // request.
    worker.PullBlock(0);
    EXPECT_EQ(worker.GetWorkerQueuedCount(), 0);
    EXPECT_FALSE(worker.HasPendingProperties());
    EXPECT_TRUE(worker.IsWorkerResetRequested());
    const CFilterProperties& pulled = worker.GetWorkerProperties();
    EXPECT_TRUE(pulled.GetDirtyFlags(FilterObjectParams).GetAt(1)->IsDirty());
    EXPECT_FALSE(pulled.GetDirtyFlags(FilterObjectParams).GetAt(0)->IsDirty());
    EXPECT_EQ(pulled.GetParamValues().GetValue(1), 7.5);

    // The worker side keeps its changes until it clears them; a pull that finds fewer
    // samples than asked still moves the reset flag.
    worker.PullBlock(16);
    // The two kinds of state end differently: the reset flag describes the last pull only, while
    // dirty flags stay over later pulls until ClearWorkerVariations.
    EXPECT_TRUE(worker.GetWorkerProperties().GetDirtyFlags(FilterObjectParams).GetAt(1)->IsDirty());
    EXPECT_FALSE(worker.IsWorkerResetRequested());
    worker.ClearWorkerVariations();
    EXPECT_FALSE(worker.GetWorkerProperties().GetDirtyFlags(FilterObjectParams).GetAt(1)->IsDirty());
}

TEST(FilterBackgroundWorker, MIDIEventsFollowTheirSamples)
{
    CFilterBackgroundWorker worker;
    worker.InitBuffers(1, 512, 4);
    worker.SetMIDICapacity(4);
    int next = 0;
    PushCounting(worker, 300, next);

    CBufferMIDITarget events(8);
    // Times are relative to their block and deliberately out of order. The 300 samples already
    // queued shift them to 310, 400, 320 and 330; 40 and 50 exceed the capacity of four.
    for (double time : {10.0, 100.0, 20.0, 30.0, 40.0, 50.0})
    {
        CMIDIEvent event;
        event.SetTime(time);
        events.ReceiveEvent(event);
    }
    PushCounting(worker, 200, next, &events.GetEvents());

    // Four fit; the rest are dropped. Pulling 390 samples takes 310, 320 and 330.
    worker.PullBlock(390);
    const auto& pulled = worker.GetWorkerMIDI().GetEvents();
    ASSERT_EQ(pulled.GetCount(), 3);
    EXPECT_EQ(pulled.GetAt(0)->GetTime(), 310.0);
    EXPECT_EQ(pulled.GetAt(1)->GetTime(), 320.0);
    EXPECT_EQ(pulled.GetAt(2)->GetTime(), 330.0);
    worker.PullBlock(0);
    ASSERT_EQ(worker.GetWorkerMIDI().GetEvents().GetCount(), 1);
    // The event at 400 stayed behind although it arrived second, so events are chosen by time and
    // not by position. After 390 samples left the queue its time is 400 - 390 = 10.
    EXPECT_EQ(worker.GetWorkerMIDI().GetEvents().GetAt(0)->GetTime(), 10.0);
}

// Shared by the posted calls. Record logs value when it runs, not when it is posted, so the
// numbers give the order of execution; 100 marks the call that posts again.
struct CallLog
{
    CFilterBackgroundWorker* worker = nullptr;
    std::vector<int> calls;
    int value = 0;
};

void Record(void* argument)
{
    auto* log = static_cast<CallLog*>(argument);
    log->calls.push_back(log->value++);
}

// A posted call may post again: it runs on the next RunPostedCalls.
void RecordAndRepost(void* argument)
{
    auto* log = static_cast<CallLog*>(argument);
    log->calls.push_back(100);
    // PostCall is made with this lock held, here as in the test body. A call can take it because
    // calls run outside the lock.
    log->worker->GetPostedCallsLock().Lock();
    log->worker->PostCall(&Record, log);
    log->worker->GetPostedCallsLock().Unlock();
}

TEST(FilterBackgroundWorker, PostedCallsRunInOrderOutsideTheLock)
{
    // Declared outside the block so that it outlives the worker, whose destructor still runs a
    // call that writes to it.
    CallLog log;
    {
        CFilterBackgroundWorker worker;
        log.worker = &worker;
        worker.ReservePostedCalls(4);
        worker.GetPostedCallsLock().Lock();
        worker.PostCall(&Record, &log);
        worker.PostCall(&RecordAndRepost, &log);
        worker.PostCall(&Record, &log);
        worker.GetPostedCallsLock().Unlock();
        // Runs just the three calls waiting at its start. The call posted meanwhile lands behind
        // them and logs 2 on the next run.
        worker.RunPostedCalls();
        EXPECT_EQ(log.calls, (std::vector<int>{0, 100, 1}));
        worker.RunPostedCalls();
        EXPECT_EQ(log.calls, (std::vector<int>{0, 100, 1, 2}));
        worker.GetPostedCallsLock().Lock();
        worker.PostCall(&Record, &log);
        worker.GetPostedCallsLock().Unlock();
    }
    // The destructor ran the last one.
    EXPECT_EQ(log.calls, (std::vector<int>{0, 100, 1, 2, 3}));
}

// The command on a pool thread pulls what the audio thread pushes; every sample arrives in
// order, or is counted in a dropped block.
TEST(FilterBackgroundWorker, WorkerThreadReceivesEverySampleOrCountsItsLoss)
{
    constexpr int Block = 64;
    constexpr int Pushes = 4000;
    Velmo::System::CWorkerThreadsPool pool(1, 0.5f);
    CFilterBackgroundWorker worker;
    // The queue holds four blocks of 64, so the pushing loop can overrun it. Capacity and pushes
    // are whole blocks, which lets a dropped block count as exactly 64 lost samples.
    worker.InitBuffers(2, Block, 4);

    struct Consumer : Velmo::Core::ICommand
    {
        void Execute() override
        {
            worker->PullBlock(0);
            const int n = worker->GetWorkerQueuedCount();
            const float* samples = n > 0 ? worker->GetWorkerStreams()[0].GetSamples() : nullptr;
            for (int k = 0; k < n; ++k)
            {
                // Values must rise but may jump, since dropped blocks leave gaps. Starting last at
                // -1 lets the first sample, 0, pass.
                if (samples[k] <= last)
                    ordered = false;
                last = samples[k];
            }
            received += n;
            worker->RunPostedCalls();
            // Lost samples count towards the total of 64 * 4000 = 256000; otherwise a single drop
            // would keep the event from being set.
            if (received.load() + worker->GetDroppedBlocksCount() * Block >= int64_t(Block) * Pushes)
                done.Set();
        }
        CFilterBackgroundWorker* worker = nullptr;
        float last = -1.0f;
        bool ordered = true;
        std::atomic<int64_t> received{0};
        Velmo::System::CWaitableEvent done{false};
    } consumer;
    consumer.worker = &worker;
    worker.StartTask(&consumer, &pool);
    ASSERT_TRUE(worker.HasTask());

    int next = 0;
    for (int p = 0; p < Pushes; ++p)
    {
        PushCounting(worker, Block, next);
        worker.TriggerTask();
        if (p % 64 == 0)
            std::this_thread::yield();
    }
    worker.TriggerTask();
    // Bounded wait: a failure guard only.
    EXPECT_TRUE(consumer.done.Wait(20000));
    // The consumer is declared after the worker and so is destroyed before it; the task must stop
    // first. The plain ordered flag is also read only after this.
    worker.StopTask();
    EXPECT_FALSE(worker.HasTask());
    EXPECT_TRUE(consumer.ordered);
    // Received, dropped and still queued samples must add up to what was pushed, so none vanishes
    // uncounted or is counted twice.
    EXPECT_EQ(consumer.received.load() + worker.GetDroppedBlocksCount() * Block + worker.GetQueuedCount(),
              int64_t(Block) * Pushes);
}

} // namespace

namespace
{

struct CountingCommand : Velmo::Core::ICommand
{
    void Execute() override
    {
        // Counted before the event is set, so a thread woken by the event already sees this run.
        ++runs;
        ran.Set();
    }
    std::atomic<int> runs{0};
    Velmo::System::CWaitableEvent ran{false};
};

// A prepared task makes no thread of its pool and ignores triggers until its start is asked
// for; then it is registered and runs once. For the background pool it starts at once.
TEST(FilterBackgroundWorker, PreparedTaskMakesItsThreadOnlyWhenAsked)
{
    Velmo::System::CWorkerThreadsPool pool(1, 0.5f);
    CountingCommand command;
    CFilterBackgroundWorker worker;
    worker.InitBuffers(1, 64, 4);
    worker.PrepareTask(&command, &pool);
    EXPECT_TRUE(worker.HasTask());
    EXPECT_FALSE(worker.IsTaskStarted());
    worker.TriggerTask();
    EXPECT_EQ(pool.GetWorkerCount(), 0);

    worker.RequestTaskStart();
    // Asking twice must not start the task twice: the run count checked below would exceed two.
    worker.RequestTaskStart();
    // Bounded wait: a failure guard only.
    ASSERT_TRUE(command.ran.Wait(10000));
    EXPECT_TRUE(worker.IsTaskStarted());
    EXPECT_EQ(pool.GetWorkerCount(), 1);
    worker.TriggerTask();
    // Nothing resets the event between the two waits, so this one shows a new run only because the
    // first wait used up the signal.
    ASSERT_TRUE(command.ran.Wait(10000));
    worker.StopTask();
    EXPECT_FALSE(worker.HasTask());
    // One run came from the start and one from the trigger after it. The trigger sent before the
    // start was not saved up, or there would be three.
    EXPECT_EQ(command.runs.load(), 2);

    CountingCommand background;
    // The same worker takes a new command after StopTask. A null pool selects the background pool,
    // where no start request is needed.
    worker.PrepareTask(&background, nullptr);
    EXPECT_TRUE(worker.IsTaskStarted());
    worker.TriggerTask();
    ASSERT_TRUE(background.ran.Wait(10000));
    worker.StopTask();
}

// Several workers, each prepared and stopped again and again on its host thread while its
// audio thread asks for the start and triggers: the shared starter's list changes while it
// starts others' tasks. Every asked start runs its command.
TEST(FilterBackgroundWorker, PreparedTasksStartWhileOthersComeAndGo)
{
    constexpr int Workers = 4;
    constexpr int Rounds = 40;
    std::atomic<int> missed{0};
    std::vector<std::thread> hosts;
    for (int w = 0; w < Workers; ++w)
        hosts.emplace_back([&missed] {
            Velmo::System::CWorkerThreadsPool pool(1, 0.5f);
            for (int round = 0; round < Rounds; ++round)
            {
                // Declared before the worker so that it outlives it. Both are new in each round,
                // while the pool serves all rounds of its host.
                CountingCommand command;
                CFilterBackgroundWorker worker;
                worker.PrepareTask(&command, &pool);
                std::thread audio([&] {
                    // Keeps asking and triggering until the command has run, so requests overlap
                    // with the start itself. The limit of 20000 lets the thread end even if no run
                    // comes.
                    for (int k = 0; k < 20000 && command.runs.load() == 0; ++k)
                    {
                        worker.RequestTaskStart();
                        worker.TriggerTask();
                        std::this_thread::yield();
                    }
                });
                // Bounded wait: a failure guard only.
                if (!command.ran.Wait(10000))
                    ++missed;
                // The audio thread uses both worker and command, so it must end before the task is
                // stopped and they are destroyed.
                audio.join();
                worker.StopTask();
            }
        });
    for (std::thread& host : hosts)
        host.join();
    EXPECT_EQ(missed.load(), 0);
}

} // namespace
