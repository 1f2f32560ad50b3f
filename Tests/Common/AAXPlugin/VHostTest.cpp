// End to end through vhost's library on the built module, loaded with dlopen as a host does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "HostFakes.h"
#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostModule.h"

namespace
{
using namespace VHost;

// Drives the built module through vhost's library and checks its description, parameters, state
// files, audio, command line and behaviour under threads. The fixture loads the module anew for
// each test, and MakeInstance creates running instances of it at 48 kHz. Parameter changes made
// with SetParameter are followed by Pump before a test relies on them, except in the traffic test,
// which hammers them during processing. Audio goes through a CEngine that borrows raw pointers to
// the instances, so these must outlive it. Signals are constant, which lets a test judge the gain
// from the last sample alone.
const char* const ModulePath = VHOST_TEST_MODULE;

class VHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests may use effect
        // without a check.
        ASSERT_TRUE(module.Load(ModulePath, error)) << error;
        effect = module.GetEffect();
        ASSERT_NE(effect, nullptr);
    }
    // Takes the same number of channels for input and output. The checks are EXPECTs because
    // ASSERT can only be used in functions that return void. The caller owns the instance and must
    // drop it before the fixture's module goes; a local in the test body does so by itself.
    std::unique_ptr<CInstance> MakeInstance(int channels = 2)
    {
        const CComponent* component = effect->FindComponent(channels, channels);
        EXPECT_NE(component, nullptr);
        auto instance = std::make_unique<CInstance>(*effect, *component, 48000.0);
        std::string error;
        EXPECT_TRUE(instance->Create(error)) << error;
        return instance;
    }
    static SAudio Constant(int channels, size_t frames, float value)
    {
        SAudio audio;
        audio.channels.assign(size_t(channels), std::vector<float>(frames, value));
        return audio;
    }

    CModule module;
    // Obtained from module in SetUp and not owned here.
    const CEffect* effect = nullptr;
};

TEST_F(VHostTest, DescriptionDeclaresEveryComponentWithItsStemsAndFields)
{
    const CCollection& collection = module.GetCollection();
    EXPECT_EQ(collection.manufacturer, "Ostrand Audio");
    EXPECT_EQ(collection.packageNames.size(), 5u);
    EXPECT_EQ(effect->id, "com.ostrandaudio.QXGainhall.so");
    ASSERT_EQ(effect->names.size(), 5u);
    EXPECT_EQ(effect->names[0], "Ostrand's Gainhall");
    EXPECT_EQ(effect->procs.count(AAX_eProcPtrID_Create_EffectParameters), 1u);
    EXPECT_EQ(effect->procs.count(AAX_eProcPtrID_Create_EffectGUI), 1u);
    ASSERT_NE(effect->properties, nullptr);
    int32_t value = 0;
    EXPECT_TRUE(effect->properties->GetProperty(AAX_eProperty_UsesMIDI, &value));
    EXPECT_TRUE(effect->properties->GetProperty(AAX_eProperty_UsesTransport, &value));
    ASSERT_FALSE(effect->components.empty());
    for (const CComponent* component : effect->components)
    {
        const AAX_EStemFormat in = component->InputStem(), out = component->OutputStem();
        ASSERT_NE(in, AAX_eStemFormat_None);
        ASSERT_NE(out, AAX_eStemFormat_None);
        EXPECT_NE(component->processProc, nullptr);
        EXPECT_EQ(uint32_t(component->Property(AAX_eProperty_ManufacturerID)), AAX_FourCC("ornd"));
        EXPECT_EQ(uint32_t(component->Property(AAX_eProperty_ProductID)), AAX_FourCC("zedu"));
        EXPECT_EQ(component->Property(AAX_eProperty_CanBypass), 1);
        // The property must be absent, whatever its value would be.
        EXPECT_FALSE(component->properties->GetProperty(AAX_eProperty_Constraint_AlwaysProcess, &value));
        // Identifiers: decimal four-character codes of the index and the index + 1000.
        const uint32_t native = uint32_t(component->Property(AAX_eProperty_PlugInID_Native));
        const uint32_t second = uint32_t(component->Property(AAX_eProperty_PlugInID_AudioSuite));
        // The two codes differ in their first character only: index 12 gives "0012" and "1012".
        // The distance is therefore the same for each component and can be checked without knowing
        // the index.
        EXPECT_EQ(second - native, AAX_FourCC("1000") - AAX_FourCC("0000"));
        ASSERT_EQ(component->dataInPorts.size(), 2u);
        EXPECT_EQ(component->dataInPorts[0], std::make_pair(AAX_CFieldIndex(0), 4u));
        EXPECT_EQ(component->dataInPorts[1], std::make_pair(AAX_CFieldIndex(1), 8u));
        EXPECT_EQ(component->audioIn, AAX_FieldAudioIn);
        EXPECT_EQ(component->audioOut, AAX_FieldAudioOut);
        EXPECT_EQ(component->bufferLength, AAX_FieldBufferLength);
        ASSERT_EQ(component->midiNodes.size(), 2u);
        EXPECT_EQ(component->midiNodes[1].name, effect->names[0] + " Out");
    }
    std::ostringstream out, err;
    // The printed description is compared with the loaded effect's own component count, so the
    // test needs no fixed number.
    EXPECT_EQ(RunDescribe(ModulePath, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("MasterBypassID"), std::string::npos);
    EXPECT_NE(out.str().find("Components: " + std::to_string(effect->components.size())), std::string::npos);

    // Without the host's stem-format record the same small layouts are described.
    CModule plain;
    std::string error;
    ASSERT_TRUE(plain.Load(ModulePath, error, false)) << error;
    EXPECT_EQ(plain.GetEffect()->components.size(), effect->components.size());
}

// Sets a level as text, reads it back in the module's own format, and then checks that an unknown
// name and an unreadable value are refused with different messages.
TEST_F(VHostTest, ParametersRoundTripThroughTheirTexts)
{
    auto instance = MakeInstance();
    AAX_IEffectParameters* parameters = instance->Parameters();
    ASSERT_GE(parameters->GetNumberOfParameters(), 2);
    EXPECT_STREQ(parameters->GetParameter(0)->Identifier(), "MasterBypassID");
    std::set<std::string> identifiers;
    for (int32_t i = 0; i < parameters->GetNumberOfParameters(); ++i)
    {
        const std::string id = parameters->GetParameter(i)->Identifier();
        // A host finds parameters by identifier: each stands for one parameter.
        EXPECT_TRUE(identifiers.insert(id).second) << id;
        // Index 0 is the master bypass, so an output parameter can never stand first.
        if (id.rfind("OUT:", 0) == 0)
        {
            EXPECT_GT(i, 0);
        }
    }
    std::string error;
    const char* level = AAXTests::LevelParameterId(*parameters);
    // The text carries no unit; the value read back does, with two decimals.
    ASSERT_TRUE(instance->SetParameter(level, "-12", error)) << error;
    instance->Pump();
    std::string text;
    instance->FindParameter(level)->GetValueString(32, &text);
    EXPECT_EQ(text, "-12.00 dB");
    EXPECT_FALSE(instance->SetParameter("Nope", "1", error));
    EXPECT_NE(error.find("unknown parameter"), std::string::npos);
    EXPECT_FALSE(instance->SetParameter(level, "loud", error));
    EXPECT_NE(error.find("bad value"), std::string::npos);
}

TEST_F(VHostTest, StateFilesRestoreAnInstanceAndRefuseDamage)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string path = folder.Path() + "/state.bin";
    std::string error;
    {
        // The source instance is gone before the target is made, so the level can reach the target
        // only through the file.
        auto source = MakeInstance();
        ASSERT_TRUE(source->SetParameter(AAXTests::LevelParameterId(*source->Parameters()), "-7.5", error));
        source->Pump();
        ASSERT_TRUE(source->SaveState(path, error)) << error;
    }
    auto target = MakeInstance();
    ASSERT_TRUE(target->LoadState(path, error)) << error;
    target->Pump();
    std::string text;
    const char* level = AAXTests::LevelParameterId(*target->Parameters());
    target->FindParameter(level)->GetValueString(32, &text);
    EXPECT_EQ(text, "-7.50 dB");

    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // In order: an empty file, a wrong signature, a cut in the first chunk before its size, a cut
    // halfway, and a count of 4294967295 with no chunk behind it. The last one would also expose a
    // reader that reserves memory by the count.
    const std::vector<std::string> damaged = {"", "XXXX", bytes.substr(0, 12), bytes.substr(0, bytes.size() / 2),
                                              "VHST\xff\xff\xff\xff"};
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        const std::string bad = folder.Path() + "/bad" + std::to_string(i);
        std::ofstream(bad, std::ios::binary) << damaged[i];
        EXPECT_FALSE(target->LoadState(bad, error)) << i;
    }
    EXPECT_FALSE(target->LoadState(folder.Path() + "/missing", error));
    // The good state was loaded before the bad files were tried. The level still standing at -7.50
    // dB shows that a refused file did not change it.
    target->FindParameter(level)->GetValueString(32, &text);
    EXPECT_EQ(text, "-7.50 dB");
}

TEST_F(VHostTest, InstancesInOneCallbackProcessKnownSignals)
{
    auto quiet = MakeInstance();
    auto loud = MakeInstance();
    std::string error;
    const char* level = AAXTests::LevelParameterId(*quiet->Parameters());
    // -6.0206 dB is a factor of 0.5 and +6.0206 dB a factor of 2.
    ASSERT_TRUE(quiet->SetParameter(level, "-6.0206", error));
    ASSERT_TRUE(loud->SetParameter(level, "6.0206", error));
    quiet->Pump();
    loud->Pump();
    const SAudio input = Constant(2, 48000, 0.25f);
    // 48000 frames make 750 full blocks of 64, but 11 full blocks of 4096 and a shorter rest,
    // which counts as the twelfth. The expected number is thus rounded up. The same two instances
    // serve both engines in turn.
    for (int block : {64, 4096})
    {
        CEngine engine({quiet.get(), loud.get()}, block, false);
        std::vector<SAudio> outputs;
        const SEngineStats stats = engine.Run({&input, &input}, outputs, 0);
        EXPECT_EQ(stats.blocks, int64_t((48000 + block - 1) / block));
        ASSERT_EQ(outputs.size(), 2u);
        // 12 dB apart: a factor of 4, whatever the core does at unity.
        for (int c = 0; c < 2; ++c)
        {
            const float loudLevel = outputs[1].channels[size_t(c)].back();
            // Without this, silence on both outputs would pass the ratio check, as 0 times 4 is 0.
            EXPECT_GT(std::fabs(loudLevel), 0.05f) << block;
            EXPECT_NEAR(outputs[0].channels[size_t(c)].back() * 4.0f, loudLevel, 2e-3f) << block;
        }
    }
}

// A module that cannot be loaded gives exit code 2; bad arguments, unknown parameters and
// unreadable audio files give 1. The err stream is not cleared between the calls, so each search
// looks for a message that no earlier call is expected to have written.
TEST_F(VHostTest, CommandLineReportsClearErrors)
{
    Velmo::Tests::CTemporaryFolder folder;
    const std::string notModule = folder.Path() + "/not.so";
    std::ofstream(notModule) << "not a module";
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLine({"describe", folder.Path() + "/missing.so"}, out, err), 2);
    EXPECT_NE(err.str().find("module not found"), std::string::npos);
    EXPECT_EQ(RunCommandLine({"describe", notModule}, out, err), 2);
    EXPECT_NE(err.str().find("cannot load module"), std::string::npos);
    EXPECT_EQ(RunCommandLine({"process", ModulePath, folder.Path() + "/none.wav", folder.Path() + "/o.wav"}, out, err),
              1);
    EXPECT_NE(err.str().find("cannot read audio file"), std::string::npos);
    EXPECT_EQ(RunCommandLine({"frobnicate"}, out, err), 1);
    EXPECT_EQ(RunCommandLine({"process", ModulePath, "a.wav", "b.wav", "--block", "0"}, out, err), 1);

    ASSERT_EQ(RunCommandLine({"demo", folder.Path(), "0.5"}, out, err), 0) << err.str();
    const std::string in = folder.Path() + "/clicks.wav", result = folder.Path() + "/out.wav";
    // Copied into a string because the instance is a temporary that dies at the end of this
    // statement, and the identifier may go with it.
    const std::string level = AAXTests::LevelParameterId(*MakeInstance()->Parameters());
    EXPECT_EQ(RunCommandLine({"process", ModulePath, in, result, "--set", level + "=-6"}, out, err), 0) << err.str();
    EXPECT_EQ(RunCommandLine({"process", ModulePath, in, result, "--set", "Volume=-6"}, out, err), 1);
    EXPECT_NE(err.str().find("unknown parameter \"Volume\""), std::string::npos);
    EXPECT_EQ(RunCommandLine({"process", ModulePath, in, result, "--set", level + "=x"}, out, err), 1);
    SAudio written;
    std::string error;
    ASSERT_TRUE(ReadWav(result, written, error)) << error;
    // The demo was asked for 0.5 seconds, which is 24000 frames at 48 kHz. The output must be as
    // long as the input.
    EXPECT_EQ(written.Frames(), size_t(24000));
}

// A real-time run: the audio thread, the feeder and the main thread meet a thread that posts
// set-value requests as a plug-in's own threads do. Each request wakes the main thread, which
// applies it while the run goes on; the whole input comes out.
TEST_F(VHostTest, RealTimeRunAppliesRequestsFromOtherThreadsWhileItPlays)
{
    auto instance = MakeInstance();
    AAX_IParameter* gain = instance->FindParameter("IN1 Gain");
    ASSERT_NE(gain, nullptr);
    // Stands in for a host's main loop. The woken flag is kept under the lock, so a wake that
    // comes before the wait is not lost: the wait then returns at once. Wakes that arrive close
    // together are merged into one return, yet wakes counts them all, and ended stays set once a
    // wake has reported the finish.
    class CCountingWaiter : public IMainWaiter
    {
    public:
        void WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline) override
        {
            std::unique_lock<std::mutex> guard(lock);
            if (deadline)
                condition.wait_until(guard, *deadline, [&] { return woken; });
            else
                condition.wait(guard, [&] { return woken; });
            woken = false;
        }
        void Wake(bool finished) override
        {
            std::lock_guard<std::mutex> guard(lock);
            woken = true;
            ended = ended || finished;
            ++wakes;
            condition.notify_one();
        }
        std::mutex lock;
        std::condition_variable condition;
        bool woken = false, ended = false;
        int wakes = 0;
    } waiter;
    const SAudio input = Constant(2, 24000, 0.25f);
    CEngine engine({instance.get()}, 256, true);
    // Set before Run, which then waits on this object; the waiter has to live until Run has
    // returned.
    engine.SetMainWaiter(&waiter);
    std::atomic<bool> running{true};
    std::atomic<int> applied{0}, posted{0};
    std::thread poster([&] {
        for (int i = 1; running.load(); ++i)
        {
            // The values step through seven levels from 0.2 to about 0.63, and neighbours always
            // differ: i = 1 gives about 0.271, i = 7 gives 0.2. Seeing the exact value on the
            // parameter therefore means that this request was applied, not the one before it.
            const double value = 0.2 + 0.5 * double(i % 7) / 7.0;
            instance->PostSetValueRequest(gain->Identifier(), value);
            ++posted;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Waits for one request to land before the next is posted. The limit of five seconds
            // keeps a lost request from hanging the test, and the end of the run breaks the wait
            // as well.
            while (running.load() && gain->GetNormalizedValue() != value && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (gain->GetNormalizedValue() == value)
                ++applied;
        }
    });
    std::vector<SAudio> outputs;
    const SEngineStats stats = engine.Run({&input}, outputs, 0);
    // Cleared only after Run has returned; the poster sees it at its next check, and join makes
    // its counters final.
    running = false;
    poster.join();
    EXPECT_FALSE(stats.failed) << stats.error;
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].Frames(), input.Frames());
    EXPECT_GT(applied.load(), 5);
    // The last request may be posted just as the run ends and is then never applied, so one may be
    // missing.
    EXPECT_GE(applied.load(), posted.load() - 1);
    std::lock_guard<std::mutex> guard(waiter.lock);
    EXPECT_TRUE(waiter.ended);
    // Wakes can outnumber the requests, as the finish is reported by a wake too.
    EXPECT_GE(waiter.wakes, applied.load());
}

// Stages that change nothing at their settings (unity trim and fader, centred pan, mute off)
// are left out of the blocks; a setting moved between blocks takes effect at once.
TEST_F(VHostTest, StagesLeftOutAtRestFollowTheirSettings)
{
    auto instance = MakeInstance();
    const SAudio input = Constant(2, 4800, 0.25f);
    std::string error;
    // Runs the whole input through a new engine on the same instance and returns the final sample
    // of one channel, 75 blocks of 64 after the start. The instance keeps its settings between
    // calls. -1 stands for a run without output.
    auto last = [&](int channel)
    {
        CEngine engine({instance.get()}, 64, false);
        std::vector<SAudio> outputs;
        engine.Run({&input}, outputs, 0);
        return outputs.empty() ? -1.0f : outputs[0].channels[size_t(channel)].back();
    };
    // The ASSERT returns from this lambda only, so the test goes on after a failure.
    auto set = [&](const char* name, const char* value)
    {
        ASSERT_TRUE(instance->SetParameter(name, value, error)) << error;
        instance->Pump();
    };
    const float unity = last(0);
    ASSERT_GT(std::fabs(unity), 0.05f);
    // Exact equality is meant: with nothing changed, a second run must give the same sample.
    EXPECT_EQ(last(0), unity);
    struct Case
    {
        const char* name;
        const char* value;
        const char* rest;
        float factor; // of the left channel; < 0: only that it moved
    };
    // -6.0206 dB halves the signal, so both gain stages expect 0.5 of the unity sample, and mute
    // expects silence within the tolerance. For the pan only a change of more than 0.01 is asked
    // for, so the test does not fix a pan law.
    const Case cases[] = {
        {"IN1 Trim", "-6.0206 dB", "+0 dB", 0.5f},
        {"IN1 Gain", "-6.0206 dB", "+0.0 dB", 0.5f},
        {"IN1 Pan", "+100 %", "+0 %", -1.0f},
        {"IN1  Mute", "On", "Off", 0.0f},
    };
    for (const Case& c : cases)
    {
        set(c.name, c.value);
        const float moved = last(0);
        if (c.factor >= 0.0f)
            EXPECT_NEAR(moved, unity * c.factor, 2e-3f) << c.name;
        else
            EXPECT_GT(std::fabs(moved - unity), 0.01f) << c.name;
        set(c.name, c.rest);
        // Each setting must return to rest within a much tighter tolerance than the one for the
        // moved value, since the next case is measured against the same unity sample.
        EXPECT_NEAR(last(0), unity, 1e-6f) << c.name;
    }
}

// The host's UI thread changes parameters and reads names and texts while the audio thread
// runs the callback.
TEST_F(VHostTest, ParameterTrafficDuringProcessing)
{
    auto instance = MakeInstance();
    const SAudio input = Constant(2, 48000 * 4, 0.1f);
    std::vector<SAudio> outputs;
    // started lets the audio thread go once the first change is made; running tells the loop below
    // that the audio has been processed. Until the join, outputs belongs to the audio thread
    // alone.
    std::atomic<bool> running{true}, started{false};
    std::thread audio([&] {
        // Processing starts once the traffic has (a busy machine could otherwise run the whole
        // input before this thread is scheduled).
        while (!started.load())
            std::this_thread::yield();
        CEngine engine({instance.get()}, 128, false);
        engine.Run({&input}, outputs, 0);
        running.store(false);
    });
    std::string error, text;
    const char* level = AAXTests::LevelParameterId(*instance->Parameters());
    int changes = 0;
    // The body must run at least once, because it sets started: without that the audio thread
    // would spin forever and running would never be cleared.
    do
    {
        // Sweeps from -20 to +19 dB in steps of 1 and starts over after 40 changes.
        const double gain = -20.0 + double(changes % 40);
        char value[16];
        std::snprintf(value, sizeof(value), "%.1f", gain);
        instance->SetParameter(level, value, error);
        instance->FindParameter(level)->GetValueString(32, &text);
        (void)instance->FindParameter(level)->Name();
        ++changes;
        started.store(true);
    } while (running.load());
    // Has to come before outputs is read, as the audio thread fills it.
    audio.join();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_GT(changes, 0);
    for (float sample : outputs[0].channels[0])
        ASSERT_TRUE(std::isfinite(sample));
}

} // namespace
