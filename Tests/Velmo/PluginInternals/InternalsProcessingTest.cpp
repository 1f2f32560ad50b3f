/*
 * Drives a plug-in internals object over a fake DSP core block by block and checks what each block
 * leaves in the core, the output buffers and the counters. Cases prepare the object with a rate
 * and block size, then send host values or setting changes through RunBlock. Where a lock or an
 * event is busy, a second thread holds it while the test thread calls the single steps itself.
 * Each test builds its own settings before the internals that point to them, so the settings are
 * destroyed last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Support/FunctionCommand.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/PluginInternals/InternalsTestSupport.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace InternalsTest
{
namespace
{

// At this rate slopes per second turn into short per-sample numbers: 100 / 50000 = 0.002, and a
// block of 500 samples can move such a parameter by 1.
constexpr double Rate = 50000.0;

// Host values for the block: plug-in parameter 0 (bypass) is never read.
struct HostValues
{
    // One slot more than the count, as slot 0 belongs to the bypass. The pointers start as null,
    // so a parameter that was never Set reaches the internals as a null pointer and not as the
    // value 0.
    explicit HostValues(int count) : values(size_t(count) + 1, 0.0), pointers(size_t(count) + 1, nullptr) {}
    void Set(int coreIndex, double value)
    {
        values[size_t(coreIndex) + 1] = value;
        // The address stays good because values is never resized after construction; growing it
        // later would leave the stored pointers dangling.
        pointers[size_t(coreIndex) + 1] = &values[size_t(coreIndex) + 1];
    }
    const double* const* Get() const { return pointers.data(); }
    std::vector<double> values;
    std::vector<const double*> pointers;
};

TEST(PluginInternalsProcessing, RampsAreLimitedBySlopesExceptInTheFirstBlock)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputParams = 3;
    options.paramMax = 10.0;
    options.paramDefault = 0.0;
    // Parameter 0: max_slope 100/s; parameter 1: max_slope 100/s and min_slope -50/s;
    // parameter 2: no limit.
    options.maxSlopes = {100.0, 100.0, 0.0};
    // Zero means no limit of its own: parameter 0 falls at the rate given for its rise, and
    // parameter 2 has no limit either way.
    options.minSlopes = {0.0, -50.0, 0.0};
    auto internals = MakeInternals(settings, options);
    internals->PrepareProcessing(Rate, BlockSetup(500));
    // Limits are kept per sample and as magnitudes: 100 / 50000 = 0.002, and -50 / 50000 is stored
    // as 0.001 without its sign.
    EXPECT_DOUBLE_EQ(internals->maxUpSlopes.GetValue(0), 0.002);
    EXPECT_DOUBLE_EQ(internals->maxDownSlopes.GetValue(0), 0.002);
    EXPECT_DOUBLE_EQ(internals->maxDownSlopes.GetValue(1), 0.001);
    EXPECT_EQ(internals->maxUpSlopes.GetValue(2), 0.0);

    FilterTest::Buffers in(2, 500, 1.0f), out(2, 500);
    HostValues host(3);
    // First block after the preparation: values jump whatever the limits.
    host.Set(0, 5.0);
    host.Set(1, 5.0);
    host.Set(2, 5.0);
    RunBlock(*internals, in, out, 500, host.Get());
    auto& core = internals->Core();
    EXPECT_EQ(core.paramValues[0], 5.0);
    EXPECT_EQ(core.paramValues[1], 5.0);
    // A jump carries no ramp, so the core sees the new value with a slope of zero.
    EXPECT_EQ(core.lastRamps[0], 0.0);

    // Rise by 5: both limited to 0.002 per sample; fall by 5: 0.002 and 0.001 per sample.
    host.Set(0, 10.0);
    host.Set(1, 0.0);
    host.Set(2, 0.0);
    RunBlock(*internals, in, out, 500, host.Get());
    EXPECT_NEAR(core.lastRamps[0], 0.002, 1e-12);
    EXPECT_NEAR(core.lastRamps[1], -0.001, 1e-12);
    EXPECT_NEAR(core.lastRamps[2], -0.01, 1e-12);
    // Over 500 samples the limits allow 5 + 500 * 0.002 = 6 and 5 - 500 * 0.001 = 4.5. The
    // unlimited parameter gets the full ramp, -5 / 500 = -0.01, and arrives within the block.
    EXPECT_NEAR(core.paramValues[0], 6.0, 1e-9);
    EXPECT_NEAR(core.paramValues[1], 4.5, 1e-9);
    EXPECT_NEAR(core.paramValues[2], 0.0, 1e-9);

    // The limited parameters go on towards their targets in the next blocks.
    RunBlock(*internals, in, out, 500, host.Get());
    // The host values are the same as before, yet the ramps continue: 6 + 1 = 7 and 4.5 - 0.5 = 4.
    EXPECT_NEAR(core.paramValues[0], 7.0, 1e-9);
    EXPECT_NEAR(core.paramValues[1], 4.0, 1e-9);
}

TEST(PluginInternalsProcessing, ABusyInputLockDefersTheChangesToTheNextBlock)
{
    Tests::CTestStaticSettings settings;
    auto internals = MakeInternals(settings);
    internals->PrepareProcessing(Rate, BlockSetup(100));
    FilterTest::Buffers in(2, 100), out(2, 100);
    HostValues host(2);
    RunBlock(*internals, in, out, 100, host.Get());

    host.Set(0, 0.25);
    // The two flags form a handshake: held proves that the other thread owns the lock before the
    // block starts, and release keeps it there until the block has ended.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        internals->GetInputObjectsLock().Lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        internals->GetInputObjectsLock().Unlock();
    });
    while (!held)
        std::this_thread::yield();
    internals->BeginBlock();
    // The collection gives up with null when the lock is taken. If it waited, the test would hang,
    // since release is set only after EndBlock.
    EXPECT_EQ(internals->CollectInputChanges(100, host.Get()), nullptr);
    // The commit runs after a null result too and must not mark the skipped change as delivered.
    internals->CommitInputChanges();
    internals->EndBlock(100);
    release = true;
    holder.join();

    internals->BeginBlock();
    const auto* changes = internals->CollectInputChanges(100, host.Get());
    ASSERT_NE(changes, nullptr);
    // The 0.25 set before the skipped block arrives now, although the host values were not touched
    // again.
    EXPECT_EQ(changes->GetEndProperties()->GetParamValues().GetValue(0), 0.25);
    internals->CommitInputChanges();
    internals->EndBlock(100);
}

TEST(PluginInternalsProcessing, BypassFadesToTheDrySignal)
{
    Tests::CTestStaticSettings settings;
    auto internals = MakeInternals(settings);
    internals->Core().gain = 0.5f;
    const double rate = 48000.0;
    // A block of 480 samples at 48000 Hz lasts 10 ms, as long as the fade time checked below, so
    // one block is enough for the whole fade.
    internals->PrepareProcessing(rate, BlockSetup(480));
    EXPECT_DOUBLE_EQ(internals->GetBypassManager().GetFadeTime(), 10.0);
    FilterTest::Buffers in(2, 480, 1.0f), out(2, 480);
    RunBlock(*internals, in, out, 480);
    EXPECT_FLOAT_EQ(out.At(0, 479), 0.5f);

    internals->GetBypassManager().SetBypass(true);
    RunBlock(*internals, in, out, 480);
    // The fade starts from the processed level, 1.0 * 0.5 = 0.5; a hard switch would put the dry
    // 1.0 in the first sample.
    EXPECT_GT(out.At(0, 0), 0.49f);
    EXPECT_LT(out.At(0, 0), 0.6f);
    // By the end of the second block after the switch the fade is over, and the gain of 0.5 no
    // longer shows in the output.
    RunBlock(*internals, in, out, 480);
    EXPECT_FLOAT_EQ(out.At(0, 479), 1.0f);
}

TEST(PluginInternalsProcessing, TheCpuMeterMeasuresOnlyWhenAskedAndConnected)
{
    struct Case
    {
        bool hasCpuMeter, connected, measures;
    };
    for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}})
    {
        Tests::CTestStaticSettings settings;
        CAudioPluginConfiguration configuration;
        configuration.hasCpuMeter = c.hasCpuMeter;
        auto internals = MakeInternals(settings, {}, "AAX", configuration);
        internals->SetConnected(c.connected);
        EXPECT_EQ(internals->IsGUIConnected(), c.connected);
        internals->PrepareProcessing(48000.0, BlockSetup(4096));
        FilterTest::Buffers in(2, 4096, 0.5f), out(2, 4096);
        // Eight blocks of 4096 samples make 32768 samples, about 0.68 s of audio at 48000 Hz, for
        // the load to be worked out from.
        for (int i = 0; i < 8; ++i)
            RunBlock(*internals, in, out, 4096);
        if (c.measures)
        {
            EXPECT_GT(internals->GetLoad(), 0.0);
            EXPECT_GT(internals->GetMaxLoad(), 0.0);
        }
        else
        {
            // Compared exactly, because without a meter or a connected GUI the loads must keep
            // their initial zero.
            EXPECT_EQ(internals->GetLoad(), 0.0);
            EXPECT_EQ(internals->GetMaxLoad(), 0.0);
        }
    }
}

TEST(PluginInternalsProcessing, OutputsAreRefreshedAtTheGlobalRate)
{
    Tests::CTestStaticSettings settings;
    settings.defaults.SetOutputRefreshRate(50.0);
    FakeDSPCoreOptions options;
    options.outputString = true;
    options.secondaryOutputParams = 1;
    auto internals = MakeInternals(settings, options);
    internals->PrepareProcessing(48000.0, BlockSetup(480));
    FilterTest::Buffers in(2, 480), out(2, 480);
    // The results of these blocks are dropped, so that the start after the preparation does not
    // affect the count. With a period of two blocks, any 20 blocks in a row then hold ten
    // refreshes.
    for (int i = 0; i < 4; ++i)
        RunBlock(*internals, in, out, 480);
    // 48000 / 50 = 960 samples between refreshes: every second block of 480.
    int refreshes = 0;
    for (int i = 0; i < 20; ++i)
        refreshes += RunBlock(*internals, in, out, 480) ? 1 : 0;
    EXPECT_EQ(refreshes, 10);

    // A changed rate applies at once through the global settings.
    settings.defaults.SetOutputRefreshRate(25.0);
    refreshes = 0;
    for (int i = 0; i < 20; ++i)
        refreshes += RunBlock(*internals, in, out, 480) ? 1 : 0;
    // At 25 Hz the period is 48000 / 25 = 1920 samples, or four blocks, which gives five refreshes
    // in 20 blocks. Time already counted when the rate changed can bring one more.
    EXPECT_GE(refreshes, 5);
    EXPECT_LE(refreshes, 6);

    // The output string follows the core at a refresh.
    internals->Core().SetOutputText("busy");
    // Four blocks cover one whole period at 25 Hz, so at least one refresh falls among them.
    for (int i = 0; i < 4; ++i)
        RunBlock(*internals, in, out, 480);
    // The caller owns the returned text and has to free it with delete[].
    const char* text = internals->GetOutputStrings()[0].GetValue();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "busy");
    delete[] text;
}

// Every output object whose own dirty flag is set is notified and its flag cleared, so the
// first refresh announces every output whether or not the core flagged it. A refresh on the
// audio thread never waits for an event that another thread is notifying: it leaves that
// notification to a later refresh.
TEST(PluginInternalsProcessing, OutputRefreshNotifiesDirtyOutputObjectsWithoutWaiting)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.outputString = true;
    auto internals = MakeInternals(settings, options);
    auto& output = internals->GetOutputStrings()[0];
    ASSERT_TRUE(output.IsDirty());

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::atomic<int> notifications{0};
    // Until the second thread stores its id here, the default id matches no running thread, so the
    // listener only counts and returns.
    std::thread::id holder;
    Tests::CFunctionCommand listener([&] {
        ++notifications;
        if (std::this_thread::get_id() != holder)
            return;
        // Waiting inside the listener keeps the event in the middle of its notification, which is
        // the state the refresh below has to meet.
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        // Bounded, so that a refresh that waits for the event cannot hang the test.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    });
    output.GetValueChangedEvent().AddListener(listener);

    internals->PrepareProcessing(48000.0, BlockSetup(64));
    // The preparation itself refreshes the outputs, so the object that was dirty from the start
    // has been announced once.
    EXPECT_EQ(notifications.load(), 1);
    EXPECT_FALSE(output.IsDirty());
    // With nothing dirty the refresh still reports success but notifies nobody, so the count stays
    // at 1.
    EXPECT_TRUE(internals->RefreshOutputObjects(true));
    EXPECT_EQ(notifications.load(), 1);

    // Another thread runs the object's listeners while the core changes the text.
    std::thread other([&] {
        holder = std::this_thread::get_id();
        output.GetValueChangedEvent().Notify();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Once holding is seen, the other thread is known to be inside the listener, and the event
        // is busy for the refresh that follows.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    internals->Core().SetOutputText("busy");
    const bool refreshed = internals->RefreshOutputObjects(false);
    const bool releasedBefore = release;
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    other.join();
    EXPECT_FALSE(releasedBefore);
    // False tells that a notification was left over. The count of 2 is the preparation's plus the
    // one sent by the other thread.
    EXPECT_FALSE(refreshed);
    EXPECT_EQ(notifications.load(), 2);

    // With the event free again, the postponed notification goes out without another change of the
    // text.
    EXPECT_TRUE(internals->RefreshOutputObjects(false));
    EXPECT_EQ(notifications.load(), 3);
    const char* text = output.GetValue();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "busy");
    delete[] text;
    // The listener is declared after the internals and so destroyed before them; it must not stay
    // registered.
    output.GetValueChangedEvent().RemoveListener(listener);
}

TEST(PluginInternalsProcessing, ASelectedIOConfigurationOverridesTheHostSetup)
{
    Tests::CTestStaticSettings settings;
    CAudioPluginConfiguration configuration;
    configuration.hasAudioIOConfig = true;
    FakeDSPCoreOptions options;
    options.alternativeConfigurations = {{1, 1}}; // configuration 1; 0 is the main one
    auto internals = MakeInternals(settings, options, "AAX", configuration);
    int reinitialised = 0;
    struct Counter : Core::ICommand
    {
        int* count;
        void Execute() override { ++*count; }
    } counter;
    counter.count = &reinitialised;
    internals->GetIOConfigReinitialisedEvent().AddListener(counter);

    // Before the first preparation a change does nothing but forward the state change.
    internals->GetSelectedIOConfigValue().SetValue(0);
    EXPECT_EQ(reinitialised, 0);

    internals->PrepareProcessing(Rate, BlockSetup(256));
    // The change prepares the core again within SetValue, so the results can be checked right
    // after the call.
    internals->GetSelectedIOConfigValue().SetValue(1);
    EXPECT_EQ(reinitialised, 1);
    auto& core = internals->Core();
    EXPECT_EQ(core.lastInitConfig.ioConfigurationIndex, 1);
    EXPECT_EQ(core.lastInitConfig.inputsCount, 1);
    EXPECT_EQ(core.lastInitConfig.outputsCount, 1);
    // The override applies to what the core receives; the setup kept from the host still has its
    // own index, -1.
    EXPECT_EQ(internals->GetProcessingSetup().ioConfigurationIndex, -1);
    EXPECT_EQ(internals->GetConnectedInputsCountValue().GetValue(), 1);

    // An index beyond the configurations is ignored.
    internals->GetSelectedIOConfigValue().SetValue(7);
    // The core falls back to the host's setup, not to configuration 1 that was selected before.
    EXPECT_EQ(core.lastInitConfig.ioConfigurationIndex, -1);
    internals->GetIOConfigReinitialisedEvent().RemoveListener(counter);
}

// A negative selection other than -1 never indexes the core's configurations: a stored one is
// refused and the previous selection kept; one set directly is ignored like one beyond them.
TEST(PluginInternalsProcessing, NegativeIOSelectionsAreRefused)
{
    Tests::CTestStaticSettings settings;
    CAudioPluginConfiguration configuration;
    configuration.hasAudioIOConfig = true;
    FakeDSPCoreOptions options;
    options.alternativeConfigurations = {{1, 1}};
    auto internals = MakeInternals(settings, options, "AAX", configuration);
    internals->PrepareProcessing(Rate, BlockSetup(256));
    internals->GetSelectedIOConfigValue().SetValue(1);
    auto& core = internals->Core();

    Serialization::CMemDataObject state;
    state.WriteInt("version", 4);
    state.WriteInt("selectedIOConfig", -2);
    internals->DeSerialize(state);
    EXPECT_EQ(internals->GetSelectedIOConfigValue().GetValue(), 1);
    // Preparing again shows that the core, too, still gets the kept selection and not the refused
    // -2.
    internals->PrepareProcessing(Rate, BlockSetup(256));
    EXPECT_EQ(core.lastInitConfig.ioConfigurationIndex, 1);

    internals->GetSelectedIOConfigValue().SetValue(-2); // re-prepares at once
    EXPECT_EQ(core.lastInitConfig.ioConfigurationIndex, -1);
    // The count returns from the single input of configuration 1 to two.
    EXPECT_EQ(internals->GetConnectedInputsCountValue().GetValue(), 2);
    internals->Teardown();
}

TEST(PluginInternalsProcessing, TheDSPStateIsCapturedAfterEveryBlockUnlessARestoreIsPending)
{
    Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.dspState = true;
    auto internals = MakeInternals(settings, options);
    EXPECT_TRUE(internals->HasDSPState());
    internals->PrepareProcessing(Rate, BlockSetup(64));
    FilterTest::Buffers in(2, 64), out(2, 64);
    auto& core = internals->Core();
    core.liveState = 42;
    RunBlock(*internals, in, out, 64);
    // RunBlock captures at the end of each block, so the saved value follows the live one without
    // a separate call.
    EXPECT_EQ(core.state.value, 42);

    // Busy lock: no capture for that block.
    core.liveState = 43;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        internals->GetDSPStateLock().Lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        internals->GetDSPStateLock().Unlock();
    });
    while (!held)
        std::this_thread::yield();
    const int saves = core.saveStateCount;
    // Called directly, as only the capture matters here. It must return while the lock is taken,
    // because release is set after it.
    internals->CaptureDSPState();
    EXPECT_EQ(core.saveStateCount, saves);
    release = true;
    holder.join();
    // A skipped capture is not made up for by itself; the next one simply saves the live value of
    // that moment.
    internals->CaptureDSPState();
    EXPECT_EQ(core.state.value, 43);
}

TEST(PluginInternalsProcessing, TheWatchdogRunsIdleBlocksWhenTheHostStopsProcessing)
{
    Tests::CTestStaticSettings settings;
    auto first = MakeInternals(settings);
    auto internals = MakeInternals(settings);
    // Atomic, because the watchdog raises the count on another thread while this one polls it.
    std::atomic<int> hostCalls{0};
    struct Host : Core::ICommand
    {
        std::atomic<int>* calls;
        void Execute() override { ++*calls; }
    } host;
    host.calls = &hostCalls;
    internals->Connect(nullptr, nullptr, nullptr, &host);
    internals->PrepareProcessing(48000.0, BlockSetup(480));
    FilterTest::Buffers in(2, 480), out(2, 480);
    RunBlock(*internals, in, out, 480);
    // Destroying another instance leaves this one's timers running.
    first.reset();

    // The deadline makes a watchdog that never fires fail the test instead of hanging it, while a
    // slow machine still has time for three calls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hostCalls < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(hostCalls, 3);
    // The flag is read under its lock, since the watchdog may change it from its own thread. False
    // means that the host is no longer processing.
    internals->GetProcessingLock().Lock();
    EXPECT_FALSE(internals->GetProcessingLock().value);
    internals->GetProcessingLock().Unlock();

    // The next real block makes it stop again.
    RunBlock(*internals, in, out, 480);
    internals->GetProcessingLock().Lock();
    EXPECT_TRUE(internals->GetProcessingLock().value);
    internals->GetProcessingLock().Unlock();
    // The host command is destroyed before the internals, so the teardown has to come first, while
    // the command can still be called.
    internals->Teardown();
}

} // namespace
} // namespace InternalsTest
