// Impulse-response capture: the capture of a processor (length, channels, block counts, the
// 30-second cap, refusals of NaN and runaway responses) and the action over a slot holding a
// project test VST 2 module, whose file loaded into the Convolver convolves as the plug-in does.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeAudioPlugin.h"
#include "FakeModelConnect.h"
#include "Support/TemporaryFolder.h"
#include "Support/TemporaryHomeTest.h"
#include "VST2TestModules.h"
#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/ConvolverTestSupport.h"
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/SkinActions/ImpulseCaptureAction.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{
namespace
{

namespace fs = std::filesystem;
using Audio::PluginHost::CaptureImpulseResponse;
using Audio::PluginHost::CCapturePluginAsImpulseAction;
using Audio::PluginHost::ECaptureResult;

// A processor whose output channel c at `t` samples after the impulse is response(c, t).
class CResponseProcessor : public CFakeAudioProcessor
{
public:
    using Response = std::function<float(int channel, int64_t t)>;
    CResponseProcessor(int channels, Response response) : CFakeAudioProcessor(channels), response(std::move(response))
    {
    }
    void StartProcessing() override { ++starts; }
    void StopProcessing() override { ++stops; }
    // Watches input channel 0 for a non-zero sample and answers with response(c, t) counted from
    // it. The clock runs on across blocks, so a tail longer than one block continues where the
    // last call stopped.
    void Process(const Audio::Plugin::ProcessContext& context) override
    {
        ++processCount;
        lastSamplesCount = context.samplesCount;
        const float* in = context.inputs->GetAt(0)->GetSamples();
        for (int i = 0; i < context.samplesCount; ++i, ++clock)
        {
            // A later non-zero sample would move impulseAt and restart the response, so the answer
            // is right for a single impulse alone.
            if (in[i] != 0.f)
                impulseAt = clock;
            // Until the impulse arrives the outputs are zero, which keeps the settling blocks
            // silent. At the impulse sample itself t is 0, so a response can answer without delay.
            for (int c = 0; c < context.outputs->GetCount(); ++c)
                context.outputs->GetAt(c)->GetSamplesForWrite()[i] = impulseAt < 0 ? 0.f : response(c, clock - impulseAt);
        }
    }

    Response response;
    int64_t clock = 0;
    int64_t impulseAt = -1;
    int starts = 0;
    int stops = 0;
};

// Gives one vector of samples per stream of the file. A file that cannot be loaded gives no
// channels and leaves `rate` untouched, so the caller notices it by the channel count.
std::vector<std::vector<float>> ReadChannels(const std::string& path, double* rate = nullptr)
{
    std::vector<std::vector<float>> channels;
    std::unique_ptr<Audio::CAudioData> data = Audio::LoadAudioFile(path.c_str(), 0.0, nullptr, 1);
    if (!data)
        return channels;
    if (rate)
        *rate = data->GetSampleRate();
    for (int c = 0; c < data->GetStreams().GetCount(); ++c)
    {
        const float* samples = data->GetStreams().GetAt(c)->GetSamples();
        channels.emplace_back(samples, samples + data->GetSamplesCount());
    }
    return channels;
}

TEST(ImpulseCapture, ResponsesAreTrimmedFoldedAndCappedAndBadOnesRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        const char* name;
        double rate;
        int block;
        int latency;
        CResponseProcessor::Response response;
        ECaptureResult result;
        int channels;       // of the file
        // One past the last sample that is not zero: a last value at t = 250 gives 251, and pure
        // silence gives 0. The capped case ends on a whole block instead: 30 s at 1000 Hz plus 50
        // samples of latency is 30050, which takes 301 blocks of 100, hence 30100.
        int64_t length;     // of the file
        // At 1000 Hz with blocks of 100, ten blocks make a second. The tail at t = 250 lies in the
        // third block counted from the impulse, so after the impulse block come 2 blocks to reach
        // it and 10 silent ones, the 12 of the second case. At 44.1 kHz a second is 44100 / 4096 =
        // 10.8, rounded up to 11 blocks, and t = 5000 falls in the second block.
        int processCount;   // blocks run: settling, impulse, the rest
    };
    // The refusals differ in when they stop. NaN from t = 150 is met in the second block after
    // settling. The value 1.01^t grows from about 7,700 to about 20,800 during the tenth block,
    // where the capture gives up. A rate of 0, and 30 s at 1e8 Hz, which is 3,000,000,000 samples
    // per channel, are turned down before a single block runs.
    const std::vector<SCase> cases = {
        {"pass-through folds to one sample of one channel", 1000.0, 100, 0,
         [](int, int64_t t) { return t == 0 ? 1.f : 0.f; }, ECaptureResult::Written, 1, 1, 10 + 1 + 10},
        {"different outputs keep both, the longer tail sets the length", 1000.0, 100, 0,
         [](int c, int64_t t) { return (c == 0 && t == 0) || (c == 1 && t == 250) ? 0.5f : 0.f; },
         ECaptureResult::Written, 2, 251, 10 + 1 + 12},
        {"an endless tail stops at 30 s plus the latency", 1000.0, 100, 50,
         [](int, int64_t) { return 0.25f; }, ECaptureResult::Written, 1, 30100, 10 + 301},
        {"block size 0 runs 4096-sample blocks, 11 to the second at 44.1 kHz", 44100.0, 0, 0,
         [](int, int64_t t) { return t == 5000 ? -0.75f : 0.f; }, ECaptureResult::Written, 1, 5001, 11 + 1 + 1 + 11},
        {"silence gives an empty file", 1000.0, 100, 0, [](int, int64_t) { return 0.f; }, ECaptureResult::Written, 1,
         0, 10 + 1 + 10},
        {"NaN is refused at once", 1000.0, 100, 0, [nan](int, int64_t t) { return t >= 150 ? nan : 0.1f; },
         ECaptureResult::Refused, 0, 0, 10 + 2},
        {"a runaway feedback is refused", 1000.0, 100, 0,
         [](int, int64_t t) { return float(std::pow(1.01, double(t))); }, ECaptureResult::Refused, 0, 0, 10 + 10},
        {"no sample rate is refused", 0.0, 100, 0, [](int, int64_t) { return 1.f; }, ECaptureResult::Refused, 0, 0, 0},
        {"a response too long to hold is refused before running", 1e8, 100, 0, [](int, int64_t) { return 1.f; },
         ECaptureResult::Refused, 0, 0, 0},
    };
    CTemporaryFolder folder;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CResponseProcessor processor(2, c.response);
        processor.latency = c.latency;
        const std::string path = folder / "ir.wav";
        // The cases share one path, so a file left by the case before would make the check for a
        // refused capture fail.
        fs::remove(path);
        std::string message;
        EXPECT_EQ(c.result, CaptureImpulseResponse(processor, c.rate, c.block, path.c_str(), &message));
        EXPECT_EQ(c.processCount, processor.processCount);
        // Holds for refusals too: a capture that gives up halfway must still stop what it started,
        // and one refused beforehand leaves both counts at 0.
        EXPECT_EQ(processor.starts, processor.stops);
        if (c.result != ECaptureResult::Written)
        {
            EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(message.empty());
            continue;
        }
        EXPECT_EQ(c.block > 0 ? c.block : 4096, processor.lastSamplesCount);
        double rate = 0.0;
        const std::vector<std::vector<float>> file = ReadChannels(path, &rate);
        ASSERT_EQ(size_t(c.channels), file.size());
        EXPECT_EQ(c.rate, rate);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            ASSERT_EQ(size_t(c.length), file[size_t(ch)].size());
            // The comparison is exact up to the last sample, so a capture that normalised the
            // response or faded out the capped tail would fail here.
            for (int64_t t = 0; t < c.length; ++t)
                ASSERT_EQ(c.response(ch, t), file[size_t(ch)][size_t(t)]) << ch << " " << t;
        }
    }
}

TEST(ImpulseCapture, AFileThatCannotBeWrittenFails)
{
    CResponseProcessor processor(1, [](int, int64_t t) { return t == 0 ? 1.f : 0.f; });
    CTemporaryFolder folder;
    // The folder "missing" is not created, so the capture itself succeeds and the failure comes
    // from opening the file. The message has to name the path.
    const std::string path = folder / "missing/ir.wav";
    std::string message;
    EXPECT_EQ(ECaptureResult::WriteFailed, CaptureImpulseResponse(processor, 1000.0, 100, path.c_str(), &message));
    EXPECT_NE(message.find(path), std::string::npos);
}

// The objects of a skin that the action looks up.
struct SSlotModel : SFakeModelConnect
{
    // Held by pointer because the model keeps the raw addresses given to Add, and these must stay
    // put while the vector grows.
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> params;
    DataModel::Objects::CCaptureCustomProperty slot{nullptr};

    SSlotModel()
    {
        Add<DataModel::IConstCaptureCustomProperty>("dsp.input_property3", &slot);
    }
    System::IThreadInvoker* GetThreadInvoker() override { return nullptr; }
    void AddParam(const std::string& id, double value)
    {
        params.push_back(std::make_unique<DataModel::Objects::CCaptureParam>());
        // The range is widened first, so that 44100 lies inside it when the value is set.
        params.back()->GetInfo().SetMax(1e9);
        params.back()->SetValue(value);
        Add<DataModel::IConstCaptureParam>(id.c_str(), params.back().get());
    }
};

class ImpulseCaptureAction : public CTemporaryHomeTest
{
protected:
    void SetUp() override
    {
        CTemporaryHomeTest::SetUp();
        Platform::VST2::SetDefaultVST2Folders(plugins.Path().c_str());
        model.AddParam("dsp.sample_rate", 44100.0);
        model.AddParam("dsp.max_block_size", 512.0);
        action.SetIds("dsp.input_property3", "", nullptr);
        action.SetMessageLog(&log);
    }
    void TearDown() override
    {
        // The folder setting is global to the process and would otherwise go on naming this
        // fixture's temporary folder in later tests.
        Platform::VST2::SetDefaultVST2Folders(nullptr);
        CTemporaryHomeTest::TearDown();
    }
    std::string Documents(const std::string& name) const { return home / ("Documents/" + name); }
    // Predicts the path of the next capture. It has to be read before Execute, since a written
    // capture moves the number on.
    std::string NextFile() const
    {
        return Documents("IRCapture" + std::to_string(CCapturePluginAsImpulseAction::GetNextCaptureNumber()) + ".wav");
    }

    CTemporaryFolder plugins;
    CoreUtilities::CMemMessageLog log;
    SSlotModel model;
    // Declared last and so destroyed first, while the model and the log that it was connected to
    // still exist.
    CCapturePluginAsImpulseAction action;
};

// The linear test module (output = input x 2 x parameter 0) in a slot: two captures number
// their files, the IR loaded into the Convolver gives what the plug-in gives, and the
// playing instance is left as it was.
TEST_F(ImpulseCaptureAction, CapturesASlotsPluginAndTheConvolverReproducesIt)
{
    const std::string module = plugins / "Gain.so";
    fs::copy_file(VST2ModulePath("VST2TestParams"), module);
    Audio::VSTHost::CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(module, 0));
    Audio::Plugin::IAudioProcessor* playing = value.GetPlugin()->GetValue()->GetAudioProcessor();
    // With parameter 0 at 0.3 the module multiplies by 2 x 0.3 = 0.6, the figure checked at the
    // end of the test.
    playing->GetParams().GetAt(0)->SetValue(0.3);
    model.slot.SetValue(value);

    ASSERT_TRUE(action.Connect(model));
    std::string messages;
    // The model has no object for the connected inputs count. Connect still succeeds and merely
    // logs the missing id, which makes that object optional.
    for (const auto& entry : log.GetEntries())
        messages += std::string(entry.text.GetCString()) + "\n";
    EXPECT_NE(messages.find("dsp.connected_inputs_count: Unknown identifier (object does not exist)."),
              std::string::npos);

    // The plug-in's own answer to an impulse, from the playing instance, which keeps running
    // while the captures run on their duplicate.
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 64;
    playing->Initialize(44100.0, setup);
    playing->StartProcessing();
    FilterTest::Buffers in(2, 64), out(2, 64);
    // The impulse goes into both channels, so `out` becomes the reference answer of the plug-in:
    // 0.6 at sample 0 of each.
    in[0][0] = 1.f;
    in[1][0] = 1.f;
    playing->Process(FilterTest::MakeContext(&in, &out, 64));

    const std::string first = NextFile();
    action.Execute();
    ASSERT_EQ(ECaptureResult::Written, action.GetLastResult()) << action.GetLastMessage();
    EXPECT_EQ(first, action.GetLastPath());
    const std::string second = NextFile();
    EXPECT_NE(first, second);
    action.Execute();
    ASSERT_EQ(ECaptureResult::Written, action.GetLastResult());
    EXPECT_EQ(second, action.GetLastPath());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_FLOAT_EQ(0.3f, float(playing->GetParams().GetAt(0)->GetValue()));
    EXPECT_TRUE(dynamic_cast<Audio::VSTHost::CVSTAudioProcessor&>(*playing).IsRunning());
    playing->StopProcessing();

    std::unique_ptr<Audio::CAudioData> ir = Audio::LoadAudioFile(second.c_str(), 0.0, nullptr, 1);
    ASSERT_NE(ir, nullptr);
    // A pure gain answers an impulse with one sample, and its two equal outputs fold into one
    // channel.
    EXPECT_EQ(1, ir->GetStreams().GetCount());
    EXPECT_EQ(1, ir->GetSamplesCount());
    Audio::DSP::Filters::CConvolver convolver(2);
    ConvolverTestSupport::InitAndSettle(convolver, 44100.0, 64);
    ConvolverTestSupport::SetIR(convolver, std::move(ir));
    // The wait is needed before processing, or the block below could still be convolved with what
    // the convolver held earlier.
    ASSERT_TRUE(ConvolverTestSupport::WaitForGeneration(convolver, 2));
    FilterTest::Buffers none(2, 0), convolved(2, 64);
    // A block without samples carries no audio, so the impulse stays the first sample given to the
    // convolver after the load.
    convolver.Process(FilterTest::MakeContext(&none, &none, 0));
    convolver.Process(FilterTest::MakeContext(&in, &convolved, 64));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 64; ++k)
            ASSERT_NEAR(out.At(c, k), convolved.At(c, k), 1e-6) << c << " " << k;
    // Ties the result to an absolute figure, because the loop above would also pass if both sides
    // were silent.
    EXPECT_NEAR(0.6f, convolved.At(0, 0), 1e-6);
}

// A slot whose plug-in runs away or gives NaN, and an empty slot, write nothing and keep the
// number; a refusal says why.
TEST_F(ImpulseCaptureAction, EmptySlotsAndBadResponsesWriteNothing)
{
    ASSERT_TRUE(action.Connect(model));
    const uint32_t number = CCapturePluginAsImpulseAction::GetNextCaptureNumber();
    action.Execute();
    EXPECT_EQ(ECaptureResult::NoPlugin, action.GetLastResult());

    for (double gain : {1e6, double(std::numeric_limits<float>::quiet_NaN())})
    {
        SCOPED_TRACE(gain);
        Audio::PluginHost::CBuiltInPluginPropertyValue value;
        ASSERT_TRUE(value.LoadPlugin(CFakeAudioPlugin::ClassId));
        auto* plugin = static_cast<Audio::Plugin::IAudioPlugin*>(value.GetInterface(Audio::Plugin::IAudioPlugin::InterfaceId));
        // Set before the value goes into the slot, so that the slot's plug-in already has the bad
        // gain when the capture starts.
        dynamic_cast<CFakeAudioProcessor&>(*plugin->GetAudioProcessor()).gain = gain;
        model.slot.SetValue(value);
        action.Execute();
        EXPECT_EQ(ECaptureResult::Refused, action.GetLastResult());
        EXPECT_NE(action.GetLastMessage().find("Fake Gain"), std::string::npos) << action.GetLastMessage();
    }
    // Three attempts have run by now, one on the empty slot and two refused, and none of them may
    // use up a number.
    EXPECT_EQ(number, CCapturePluginAsImpulseAction::GetNextCaptureNumber());
    EXPECT_FALSE(fs::exists(NextFile()));
}

} // namespace
} // namespace Velmo::Tests
