// The parameters of a hosted VST 3 plug-in and its component handler: which parameters are
// exposed, types, texts with and without the controller's help, unchanged values, edits
// made by the plug-in itself, capture gestures; and a stress run where the audio thread,
// another thread setting values, the plug-in's own edits and the update thread meet.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "../GUI/Win32TestHelpers.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ComponentHandler.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// Drives the parameters of one hosted test effect from several sides and checks that they agree.
// The fixture loads the effect behind an adapter and hands out its processor and parameter model.
// Values then enter through a parameter's own setter, the processor's setter, a component handler,
// or an edit the test module makes itself. The results are read back from the model, from event
// counters and from the call log kept by the module. Time moves when a test advances the manual
// tick source, so pending values travel to the controller at moments the tests choose.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

using namespace Steinberg;
using Audio::VST3Host::CVST3AudioProcessor;
using Audio::VST3Host::CVST3ComponentHandler;
using Audio::VST3Host::CVST3HostParamsAdapter;
using Audio::VST3Host::CVST3PluginAdapter;

// Atomic, so that an event raised on another thread could be counted without a data race.
struct CCounter : Core::ICommand
{
    void Execute() override { ++count; }
    std::atomic<int> count{0};
};

// Takes over a buffer made with new[] and frees it. Null becomes a readable word, so a missing
// text fails the comparison instead of crashing the test.
std::string Text(char* owned)
{
    std::string text = owned ? owned : "<null>";
    delete[] owned;
    return text;
}

class VST3Params : public ::testing::Test
{
protected:
    // The tick source is a static hook of the processor class, so it is set before the plug-in is
    // loaded and cleared after the adapter is gone.
    void SetUp() override
    {
        CVST3AudioProcessor::SetTickProviderForTests(&ticks);
        adapter = Audio::VST3Host::LoadVST3Plugin(module.path.c_str(), VST3EffectClass);
        ASSERT_NE(adapter, nullptr);
        processor = &adapter->GetVST3Processor();
        params = &processor->GetParamsAdapter();
    }
    // The adapter goes first: a living processor must not be left with a tick source about to be
    // destroyed.
    void TearDown() override
    {
        adapter.reset();
        CVST3AudioProcessor::SetTickProviderForTests(nullptr);
    }

    // Declared before the adapter and therefore destroyed after it.
    CVST3TestModule module{"VST3TestEffect"};
    CManualTimerProvider ticks;
    std::unique_ptr<CVST3PluginAdapter> adapter;
    CVST3AudioProcessor* processor = nullptr;
    CVST3HostParamsAdapter* params = nullptr;
};

TEST_F(VST3Params, ExposedUpToTheLastAutomatableWithTypesAndTexts)
{
    ASSERT_EQ(params->GetTotalCount(), 6);
    // The exposed range is cut after the last automatable parameter. Hidden at index 2 stays
    // inside it, since Bypass follows at index 3, yet it has no automatable index.
    EXPECT_EQ(params->GetCount(), 4) << "Gain, Mode, Hidden, Bypass; not Program and Meta";
    EXPECT_EQ(params->IndexOfAutomatable(102), -1);
    EXPECT_EQ(params->IndexOf(102), 2);
    EXPECT_EQ(params->IndexOf(999), -1);

    auto& gain = *params->GetAt(0);
    EXPECT_STREQ(gain.GetInfo().GetName(), "Gain");
    EXPECT_STREQ(gain.GetInfo().GetUnit(), "x");
    EXPECT_EQ(gain.GetInfo().GetType(), 2);
    EXPECT_EQ(gain.GetInfo().GetMax(), 2.0);
    EXPECT_EQ(gain.GetInfo().GetDefault(), 1.0);
    EXPECT_EQ(gain.GetValue(), 1.0);
    EXPECT_EQ(Text(gain.GetValueAsText()), "1.000 x");
    EXPECT_EQ(params->GetAt(1)->GetInfo().GetType(), 1);
    EXPECT_EQ(params->GetAt(3)->GetInfo().GetType(), 0);
    // With a maximum of 2, the plain value 1.5 sits at 1.5 / 2 = 0.75.
    EXPECT_DOUBLE_EQ(gain.GetInfo().GetPositionMapper()->ValueToPosition(1.5), 0.75);

    // Without the controller's text: the plain value, two decimals when continuous.
    char* text = nullptr;
    params->GetAt(2)->GetInfo().GetValueToText()->ValueToText(0.5, &text);
    EXPECT_EQ(Text(text), "0.50");
    // Index 4 lies past the four exposed parameters but can still be found; its stepped value
    // prints without decimals.
    params->Find(4)->GetInfo().GetValueToText()->ValueToText(2.0, &text);
    EXPECT_EQ(Text(text), "2");

    // The controller parses the text: "C" is 2/3 of Mode, the plain value 2.
    auto& mode = *params->GetAt(1);
    double plain = 0.0;
    ASSERT_TRUE(mode.GetInfo().GetValueToText()->TextToValue("C", &plain));
    EXPECT_DOUBLE_EQ(plain, 2.0);
    EXPECT_FALSE(mode.GetInfo().GetValueToText()->TextToValue("Z", &plain));
    module.Clear();
    mode.SetValueFromText("C");
    EXPECT_EQ(module.Count("controller.set 101 0.6667"), 1u);
    mode.SetValueFromText("Z");
    // The blank at the end keeps calls such as controller.setState out of the count, which stays
    // at the one set made for "C".
    EXPECT_EQ(module.Count("controller.set "), 1u) << "a refused text keeps the value";
}

TEST_F(VST3Params, UnchangedValuesDoNothingAndChangesNotifyOnce)
{
    auto& gain = *params->GetAt(0);
    CCounter changed;
    gain.GetValueChangedEvent().AddListener(changed);
    module.Clear();
    // The value is 1.0 already, so neither a listener nor the controller may hear of it.
    gain.SetValue(1.0);
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(module.Count("controller.set "), 0u);
    gain.SetValue(0.5);
    EXPECT_EQ(changed.count, 1);
    // Plain 0.5 in a range up to 2 is 0.5 / 2 = 0.25 normalized.
    EXPECT_DOUBLE_EQ(params->GetNormalized(0), 0.25);

    // The processor's setter forwards without notifying.
    processor->SetParamValue(0, 2.0);
    EXPECT_EQ(changed.count, 1);
    EXPECT_DOUBLE_EQ(params->GetNormalized(0), 1.0);
    processor->SetParamValue(5, 1.0); // beyond the exposed parameters: ignored
    gain.GetValueChangedEvent().RemoveListener(changed);
}

TEST_F(VST3Params, PluginEditsComeThroughTheComponentHandler)
{
    auto& gain = *params->GetAt(0);
    CCounter changed;
    CCounter begun;
    CCounter ended;
    gain.GetValueChangedEvent().AddListener(changed);
    gain.GetCaptureBeginEvent().AddListener(begun);
    gain.GetCaptureEndEvent().AddListener(ended);
    // One edit by the plug-in arrives as a whole gesture: begin, change and end count once each.
    module.Edit(100, 0.125);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(begun.count, 1);
    EXPECT_EQ(ended.count, 1);
    EXPECT_DOUBLE_EQ(params->GetNormalized(0), 0.125);

    // Gestures count once; an end without a begin is nothing.
    CVST3ComponentHandler* handler = new CVST3ComponentHandler(params);
    handler->beginEdit(100);
    handler->beginEdit(100);
    // One begin came from the module's edit and one from here; the repeated begin adds nothing.
    EXPECT_EQ(begun.count, 2);
    EXPECT_TRUE(gain.IsCapturing());
    handler->endEdit(100);
    handler->endEdit(100);
    EXPECT_EQ(ended.count, 2);
    handler->beginEdit(104); // not automatable
    EXPECT_EQ(handler->restartComponent(0x7FFFFFFF), kResultOk);
    EXPECT_EQ(handler->requestOpenEditor("editor"), kNotImplemented);

    // A parameter that is not exposed still reaches the processor.
    handler->performEdit(104, 0.75);
    // Id 104 is index 5, an index the processor's setter ignores but an edit by the plug-in does
    // not.
    EXPECT_DOUBLE_EQ(params->GetNormalized(5), 0.75);
    void* answered = nullptr;
    EXPECT_EQ(handler->queryInterface(Vst::IUnitHandler::iid.bytes, &answered), kResultOk);
    // Gives back the reference queryInterface added; the one from creation remains, so the handler
    // can still be called below.
    EXPECT_EQ(handler->release(), 1u);
    handler->Forget();
    handler->performEdit(100, 1.0);
    EXPECT_DOUBLE_EQ(params->GetNormalized(0), 0.125) << "a handler that forgot its parameters does nothing";
    handler->release();

    // The counters live on this stack frame while the parameters live until TearDown, so they must
    // be unhooked first.
    gain.GetValueChangedEvent().RemoveListener(changed);
    gain.GetCaptureBeginEvent().RemoveListener(begun);
    gain.GetCaptureEndEvent().RemoveListener(ended);
}

TEST_F(VST3Params, AudioOtherThreadsPluginEditsAndUpdatesMeet)
{
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 64;
    processor->Initialize(48000.0, setup);
    module.Quiet(true);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            std::vector<float> a(64, 0.5f), b(64, 0.5f), c(64), d(64);
            Audio::DSP::CAudioStream* ins = new Audio::DSP::CAudioStream[2]{{a.data(), 64, 0, 1, false},
                                                                             {b.data(), 64, 0, 1, false}};
            Audio::DSP::CAudioStream* outs = new Audio::DSP::CAudioStream[2]{{c.data(), 64, 0, 1, false},
                                                                              {d.data(), 64, 0, 1, false}};
            Audio::DSP::CAudioStreams inputs(2, ins, true);
            Audio::DSP::CAudioStreams outputs(2, outs, true);
            Audio::Plugin::ProcessContext context;
            // The context points to streams on this thread's stack, which outlive the loop.
            context.inputs = &inputs;
            context.outputs = &outputs;
            context.samplesCount = 64;
            while (!stop)
                processor->Process(context);
        });
    std::thread setter(
        [&]
        {
            // Gain and Mode take turns with plain values 0 to 2. Gain gets 0, 2, 1 at i = 0, 2, 4,
            // so this thread does not repeat its last value.
            for (int i = 0; !stop; ++i)
                params->GetAt(i % 2)->SetValue(double(i % 3));
        });
    std::thread plugin(
        [&]
        {
            // Walks through 0, 0.25, 0.5, 0.75 and 1 on Gain, the parameter the setter thread also
            // writes.
            for (int i = 0; !stop; ++i)
                module.Edit(100, double(i % 5) / 4.0);
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end)
    {
        // This thread plays the update side: a full period passes by hand, then the waiting
        // messages are handled.
        ticks.Advance(CVST3AudioProcessor::UpdatePeriodMs);
        PumpMessages();
    }
    // The three loops end on this flag, and joining them before the last update means that no new
    // value can become pending after it.
    stop = true;
    audio.join();
    setter.join();
    plugin.join();
    // Whatever is left pending reaches the controller at the next update.
    ticks.Advance(CVST3AudioProcessor::UpdatePeriodMs);
    PumpMessages();
    for (int i = 0; i < params->GetCount(); ++i)
        EXPECT_FALSE(params->Find(i)->IsPending()) << i;
    module.Quiet(false);
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
