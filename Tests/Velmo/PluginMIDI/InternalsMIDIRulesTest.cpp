/*
 * Exercises how the plug-in internals turn MIDI events into parameter moves and preset requests,
 * and how they send parameters and the current preset back out. Input tests feed single events and
 * then read the host params or the internals' counters and flags. Preset requests are only noted
 * at first; the tests call ApplyPendingMIDIRequests themselves where the timer would. Output tests
 * read a recording target or the returned event, and rely on a value that has gone out staying
 * silent until it changes. Two tests keep a lock or an event busy on a second thread to show that
 * the caller does not wait.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Support/FakeDSPCore.h"
#include "Support/FunctionCommand.h"
#include "Support/MIDIEvents.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDIEventAccessors.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/XMLPresetFile.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace
{

using namespace Velmo::Audio::Plugin;
using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Audio::MIDI::IConstMIDIEvent;
using Velmo::DataModel::TICaptureObject;
using Velmo::DataModel::Objects::CCaptureParam;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using Velmo::Tests::CFakeDSPCore;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::FakeDSPCoreOptions;
using Velmo::Tests::MidiEvent;

using IParam = TICaptureObject<double, IConstParamInfo>;

// The host's parameter objects: plain params over the internals' descriptors.
class CHostParams : public Velmo::Containers::IVector<IParam>
{
public:
    // Builds one param for each descriptor, in the same order, so an index means the same
    // parameter here and in the internals. Each param gets its own copy of the descriptor and
    // starts at that descriptor's default.
    explicit CHostParams(const Velmo::Containers::IConstVector<IConstParamInfo>& infos)
    {
        for (int i = 0; i < infos.GetCount(); ++i)
        {
            auto param = std::make_unique<CCaptureParam>();
            param->GetInfo() = CParamInfo(*infos.GetAt(i));
            param->SetValue(infos.GetAt(i)->GetDefault());
            params.push_back(std::move(param));
        }
    }
    int GetCount() const override { return int(params.size()); }
    const IParam* GetAt(int index) const override { return params[size_t(index)].get(); }
    IParam* GetAt(int index) override { return params[size_t(index)].get(); }
    // Gives the tests the concrete param by reference. The index is not checked, so it must lie
    // between 0 and GetCount() - 1.
    CCaptureParam& operator[](int index) { return *params[size_t(index)]; }

private:
    std::vector<std::unique_ptr<CCaptureParam>> params;
};

// Keeps a copy of each event it receives, in order of arrival, so tests can check count, order and
// bytes after the sending call has returned.
class CRecordingTarget : public Velmo::Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const IConstMIDIEvent& event) override
    {
        events.emplace_back(event);
        return true;
    }
    // Lists are fed through ReceiveEvent one by one, so a test sees the same record whether the
    // events came singly or together.
    bool ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& list) override
    {
        for (int i = 0; i < list.GetCount(); ++i)
            ReceiveEvent(*list.GetAt(i));
        return true;
    }
    // Hands over the recorded events and leaves an empty list behind. A second Take therefore
    // shows only what was sent since the first, which the "nothing more is sent" checks depend on.
    std::vector<CMIDIEvent> Take() { return std::exchange(events, {}); }

private:
    std::vector<CMIDIEvent> events;
};

// Opens the run-time MIDI state to the tests.
class CTestInternals : public CAudioPluginInternalsBase
{
public:
    using CAudioPluginInternalsBase::CAudioPluginInternalsBase;
    using CAudioPluginInternalsBase::bankSelectReceived;
    using CAudioPluginInternalsBase::bankStarts;
    using CAudioPluginInternalsBase::bankSteps;
    using CAudioPluginInternalsBase::captureHold;
    using CAudioPluginInternalsBase::currentBank;
    using CAudioPluginInternalsBase::currentBankIndex;
    using CAudioPluginInternalsBase::currentPresetRow;
    using CAudioPluginInternalsBase::factoryPresets;
    using CAudioPluginInternalsBase::userPresets;
    using CAudioPluginInternalsBase::lastProgramChannel;
    using CAudioPluginInternalsBase::lastProgramNumber;
    using CAudioPluginInternalsBase::presetSteps;
    using CAudioPluginInternalsBase::programChangeOutputAllowed;
    using CAudioPluginInternalsBase::programChangePending;
};

// Channels count from 1 to 16 here, while the status byte stores 0 to 15. CC(3, 7, 127) becomes
// the bytes 0xB2, 7, 127.
CMIDIEvent CC(int channel, int number, int value)
{
    return MidiEvent({0xB0 | (channel - 1), number, value});
}

// A program change has a single data byte, so the event is two bytes long: Program(1, 5) gives
// 0xC0, 5.
CMIDIEvent Program(int channel, int program)
{
    return MidiEvent({0xC0 | (channel - 1), program});
}

class InternalsMIDIRulesTest : public ::testing::Test
{
protected:
    InternalsMIDIRulesTest()
    {
        FakeDSPCoreOptions options;
        // The bypass occupies input index 0, so these three parameters are found at 1 to 3.
        options.inputParams = 3;
        options.outputParams = 2;
        CAudioPluginConfiguration configuration;
        configuration.dspCore = new CFakeDSPCore(options);
        // Requests wait for the main thread, which these tests never pump: the plug-in
        // thread's timer cannot take them between a test's steps.
        configuration.midiPresetRequestsOnMainThread = true;
        internals = std::make_unique<CTestInternals>(configuration, nullptr, "SelfBuiltin");
        // The params are made from the internals' descriptors, so the internals must exist first.
        // Connect then receives a plain pointer, and the fixture keeps ownership of the params.
        params = std::make_unique<CHostParams>(internals->GetInputParamInfos());
        internals->Connect(params.get(), nullptr, nullptr, nullptr);
    }

    // The destructor body runs before the members are destroyed, so Teardown still finds the
    // connected params alive. Without it they would go first, being declared after the internals.
    ~InternalsMIDIRulesTest() override { internals->Teardown(); }

    CMIDIController& Controller() { return internals->GetMIDIController(); }

    // Maps plug-in input parameter `index` (0 is the bypass) to controller `number`.
    IMIDICCSetting& MapInput(int index, int channel, int number)
    {
        // Channel 0 stands for every channel, 1 to 16 for a single one. The range 0 to 1 makes
        // controller value 0 set the parameter to 0.0 and 127 set it to 1.0. The setting is
        // returned so that a test can change it further, for example its type.
        IMIDICCSetting& setting = *Controller().GetInputCCSettings().GetAt(index);
        setting.SetMIDIEnabled(true);
        setting.SetChannel(channel);
        setting.SetNumber(number);
        setting.SetMin(0.0);
        setting.SetMax(1.0);
        return setting;
    }

    // Takes -1 for off, 0 for every channel, or 1 to 16 for one channel.
    void SetProgramChannel(int channel) { internals->GetProgramChangeChannelValue().SetValue(channel); }

    std::unique_ptr<CTestInternals> internals;
    std::unique_ptr<CHostParams> params;
    CRecordingTarget output;
};

// ---- input ----

TEST_F(InternalsMIDIRulesTest, ControlChangeMovesMappedParametersAndIsPublished)
{
    MapInput(1, 0, 7);
    MapInput(2, 2, 7);                     // another channel
    MapInput(3, 0, 7).SetType(MIDICCTypeNote); // never reacts
    const double before2 = (*params)[2].GetValue();
    const double before3 = (*params)[3].GetValue();

    CFunctionCommand changed;
    Controller().GetLastCCMessage().GetChangedEvent().AddListener(changed);
    EXPECT_TRUE(internals->ProcessMIDIInputEvent(CC(3, 7, 127)));
    EXPECT_DOUBLE_EQ((*params)[1].GetValue(), 1.0);
    // A move by MIDI also opens a capture on the parameter, which UpdateMIDICaptures closes later.
    // The bypass has no mapping here and must stay untouched.
    EXPECT_TRUE((*params)[1].IsCapturing());
    EXPECT_EQ((*params)[2].GetValue(), before2);
    EXPECT_EQ((*params)[3].GetValue(), before3);
    EXPECT_FALSE((*params)[0].IsCapturing());

    EXPECT_EQ(changed.runs, 0) << "published once per block, not per event";
    // Processing an event only stores it as the last message; listeners hear of it when the block
    // publishes. Several events in a block would thus lead to one notification.
    internals->PublishLastMIDIMessage();
    EXPECT_EQ(changed.runs, 1);
    EXPECT_EQ(Controller().GetLastCCMessage().GetChannel(), 3);
    EXPECT_EQ(Controller().GetLastCCMessage().GetNumber(), 7);
    EXPECT_EQ(Controller().GetLastCCMessage().GetValue(), 127);
    internals->PublishLastMIDIMessage();
    EXPECT_EQ(changed.runs, 1) << "nothing new arrived";

    EXPECT_TRUE(internals->ProcessMIDIInputEvent(CC(3, 7, 127)));
    internals->PublishLastMIDIMessage();
    EXPECT_EQ(changed.runs, 2) << "the same message again is still published";
    // The listener is a local of this test, while the event belongs to the internals and lives on
    // until the fixture is destroyed.
    Controller().GetLastCCMessage().GetChangedEvent().RemoveListener(changed);

    EXPECT_FALSE(internals->ProcessMIDIInputEvent(MidiEvent({0x92, 60, 100}))); // note on
}

TEST_F(InternalsMIDIRulesTest, MalformedEventsAreIgnored)
{
    // Both the mapping and the program channel accept every channel, so a misread event would show
    // up. For instance, 0x87 cut down to seven bits is 7, the mapped controller, and 0x85 would
    // become program 5.
    MapInput(1, 0, 7);
    SetProgramChannel(0);
    const double before = (*params)[1].GetValue();
    const CMIDIEvent events[] = {
        MidiEvent({}),                // no bytes
        MidiEvent({0xB0, 7}),          // control change without value
        MidiEvent({0xB0, 0x87, 100}),  // data byte above 127
        MidiEvent({0xB0, 7, 0xFF}),    // value above 127
        MidiEvent({0xC0}),             // program change without program
        MidiEvent({0xC0, 0x85}),       // program above 127
        MidiEvent({7, 100, 0}),        // running status without status byte
        MidiEvent({0xF8, 7, 100}),     // real time
        MidiEvent({0xF2, 7, 100}),     // song position: no channel
    };
    for (const CMIDIEvent& event : events)
    {
        EXPECT_FALSE(internals->ProcessMIDIInputEvent(event));
        EXPECT_EQ((*params)[1].GetValue(), before);
    }
    // Rejected events must leave no trace in the request state either, or a later timer call would
    // act on them.
    EXPECT_EQ(internals->programChangePending.load(), 0);
    EXPECT_EQ(internals->bankSelectReceived.load(), 0);
}

TEST_F(InternalsMIDIRulesTest, CaptureEndsOnceAfterTheHoldWithoutFurtherControlChanges)
{
    MapInput(1, 0, 7);
    internals->captureHold = 512 + 24000; // 48000 Hz, blocks of at most 512
    CFunctionCommand ended;
    (*params)[1].GetCaptureEndEvent().AddListener(ended);

    int block = 0;
    bool captured = true;
    // The limit of 100 blocks ends the loop even if the capture is never closed; the block count
    // below then fails the test.
    while (captured && block < 100)
    {
        ++block;
        if (block == 1)
            internals->ProcessMIDIInputEvent(CC(1, 7, 30));
        // Each block counts its samples in two calls, 1024 in all. The hold of 24512 is not used
        // up after 47 calls (24064) but is after 48 (24576), which is the second call of block 24.
        internals->UpdateMIDICaptures(512); // after the MIDI input
        internals->UpdateMIDICaptures(512); // end of block
        captured = (*params)[1].IsCapturing();
    }
    EXPECT_EQ(block, 24);
    EXPECT_EQ(ended.runs, 1);
    // With the capture already closed, more elapsed time must not raise the end event again.
    internals->UpdateMIDICaptures(512);
    EXPECT_EQ(ended.runs, 1);
    (*params)[1].GetCaptureEndEvent().RemoveListener(ended);
}

TEST_F(InternalsMIDIRulesTest, ProgramChangeWithBankSelectRequestsAPreset)
{
    struct Case
    {
        std::vector<CMIDIEvent> events;
        int bank;
    };
    // When both controllers arrive, the bank is 128 times controller 0 plus controller 32, so 1
    // and 3 give 131. When just one arrives, its value is the bank itself: controller 0 with 4
    // means bank 4, not 512.
    const Case cases[] = {
        {{CC(1, 0, 0), CC(1, 32, 2), Program(1, 5)}, 2},
        {{CC(1, 0, 1), CC(1, 32, 3), Program(1, 5)}, 131},
        {{CC(1, 0, 4), Program(1, 5)}, 4},
        {{CC(1, 32, 9), Program(1, 5)}, 9},
        {{Program(1, 5)}, 77}, // no bank select: the current bank stays
    };
    SetProgramChannel(0);
    for (const Case& c : cases)
    {
        // Starts each case from a bank that none of the bank selects produces, so a bank left over
        // from the previous case cannot pass.
        internals->currentBank = 77;
        for (const CMIDIEvent& event : c.events)
            internals->ProcessMIDIInputEvent(event);
        EXPECT_EQ(internals->currentBank.load(), c.bank);
        EXPECT_EQ(internals->lastProgramNumber.load(), 5);
        EXPECT_EQ(internals->lastProgramChannel.load(), 1);
        // The program change marks a request as pending and blocks program output in the same
        // step. It also uses up the bank select, so that a following program change without one
        // keeps the current bank.
        EXPECT_EQ(internals->programChangePending.load(), 1);
        EXPECT_EQ(internals->programChangeOutputAllowed.load(), 0);
        EXPECT_EQ(internals->bankSelectReceived.load(), 0);
        // Taken by the timer: nothing to load here, and output is allowed again.
        internals->ApplyPendingMIDIRequests();
        EXPECT_EQ(internals->programChangePending.load(), 0);
        EXPECT_EQ(internals->programChangeOutputAllowed.load(), 1);
    }

    // A control change on the channel before the timer withdraws the program change.
    internals->ProcessMIDIInputEvent(Program(1, 3));
    // Controller 74 is mapped to nothing in this test, yet it withdraws the request: the channel
    // matters, not the mapping.
    internals->ProcessMIDIInputEvent(CC(1, 74, 10));
    EXPECT_EQ(internals->programChangePending.load(), 0);

    // On another channel than the program change channel nothing is taken.
    SetProgramChannel(2);
    internals->ProcessMIDIInputEvent(Program(1, 9));
    EXPECT_EQ(internals->programChangePending.load(), 0);
}

TEST_F(InternalsMIDIRulesTest, ProgramChangeChannelOffStillLetsBankControllersMoveParameters)
{
    // With program changes off, controllers 0 and 32 are not held back as bank select. They act as
    // ordinary controllers and reach the mapped parameters.
    SetProgramChannel(-1);
    MapInput(1, 0, 0);
    MapInput(2, 0, 32);
    internals->ProcessMIDIInputEvent(CC(1, 0, 127));
    internals->ProcessMIDIInputEvent(CC(1, 32, 0));
    internals->ProcessMIDIInputEvent(Program(1, 5));
    EXPECT_DOUBLE_EQ((*params)[1].GetValue(), 1.0);
    EXPECT_DOUBLE_EQ((*params)[2].GetValue(), 0.0);
    EXPECT_EQ(internals->programChangePending.load(), 0);
    EXPECT_EQ(internals->bankSelectReceived.load(), 0);
    // Still -1, the value that means no program has been received.
    EXPECT_EQ(internals->lastProgramNumber.load(), -1);
}

TEST_F(InternalsMIDIRulesTest, TriggersCountEveryMatchingControlChange)
{
    auto arm = [](IMIDIActionTriggerSetting& trigger, int channel, int number) {
        trigger.SetMIDIEnabled(true);
        trigger.SetChannel(channel);
        trigger.SetNumber(number);
    };
    arm(Controller().GetNextPresetSetting(), 0, 64);
    arm(Controller().GetPrevBankSetting(), 5, 65);
    arm(Controller().GetNextBankSetting(), 0, 66);
    // This trigger answers to notes, so the control change with its number, 66, must not count as
    // a bank step.
    Controller().GetNextBankSetting().SetType(MIDIActionTriggerNoteOn);

    internals->ProcessMIDIInputEvent(CC(2, 64, 127)); // press
    internals->ProcessMIDIInputEvent(CC(2, 64, 0));   // release
    internals->ProcessMIDIInputEvent(CC(5, 65, 1));
    internals->ProcessMIDIInputEvent(CC(6, 65, 1));   // other channel
    internals->ProcessMIDIInputEvent(CC(1, 66, 1));   // not a CC trigger
    // The value plays no part: press and release each add one, giving 2. Steps are signed sums, so
    // the single previous-bank event gives -1, and the one on channel 6 is ignored.
    EXPECT_EQ(internals->presetSteps.load(), 2);
    EXPECT_EQ(internals->bankSteps.load(), -1);
}

// Seven presets, all one saved file: factory 0-1, user banks 1 [2, 4), 2 [4, 6), 3 [6, 7).
class InternalsMIDIPresetRequestsTest : public InternalsMIDIRulesTest
{
protected:
    // All seven rows point to the same file, so a load can succeed from any of them and the
    // current index alone tells which row was chosen. The file has to be saved before a request
    // tries to load it.
    InternalsMIDIPresetRequestsTest()
    {
        const std::string path = folder / "state.preset";
        EXPECT_TRUE(internals->SavePreset(path.c_str(), nullptr));
        for (int index = 0; index < 7; ++index)
        {
            auto* preset = new CXMLPresetFile();
            preset->SetOwner(internals.get());
            preset->SetPathAndIndex(index, path.c_str());
            (index < 2 ? internals->factoryPresets : internals->userPresets).push_back(preset);
        }
        // Holds the first row of each user bank. Rows below the first entry, 0 and 1 here, form
        // the factory bank, which has no entry of its own.
        internals->bankStarts = {2, 4, 6};
    }

    // Sets the row and the waiting steps directly, then does the timer's work on the calling
    // thread. The returned index is the row that was loaded, such as 4 for one step up from row 3.
    int StepBanks(int from, int steps)
    {
        internals->currentPresetRow = from;
        internals->bankSteps = steps;
        internals->ApplyPendingMIDIRequests();
        return internals->GetCurrentPresetIndex();
    }

    Velmo::Tests::CTemporaryFolder folder;
};

TEST_F(InternalsMIDIPresetRequestsTest, ProgramChangeLoadsThePresetAndIsNotEchoedToItsChannel)
{
    SetProgramChannel(0);
    Controller().SetMidiOutForProgramChangeEnabled(true);
    // Program 1 in the factory bank is row 1. The load is only requested here, so the current
    // preset changes with ApplyPendingMIDIRequests.
    internals->ProcessMIDIInputEvent(Program(1, 1));
    internals->SendMIDIOutput(output);
    EXPECT_TRUE(output.Take().empty()) << "nothing is sent while the program change waits";

    internals->ApplyPendingMIDIRequests();
    EXPECT_EQ(internals->GetCurrentPresetIndex(), 1);
    EXPECT_EQ(internals->programChangeOutputAllowed.load(), 1);

    internals->SendMIDIOutput(output);
    const std::vector<CMIDIEvent> sent = output.Take();
    // Program channel 0 sends on all 16 channels except the one the program came from. Leaving out
    // channel 1 keeps the sender from getting its own message back.
    ASSERT_EQ(sent.size(), 15u);
    for (const CMIDIEvent& event : sent)
    {
        EXPECT_NE(Velmo::Audio::MIDI::GetChannel(event), 1);
        EXPECT_EQ(Velmo::Audio::MIDI::GetFirstDataByte(event), 1);
    }

    internals->ProcessMIDIInputEvent(Program(1, 9)); // beyond the factory bank
    // The factory bank has two rows, so program 9 finds no preset. The request is dropped and row
    // 1 stays current instead of the nearest row being loaded.
    internals->ApplyPendingMIDIRequests();
    EXPECT_EQ(internals->GetCurrentPresetIndex(), 1);
}

TEST_F(InternalsMIDIPresetRequestsTest, BankAndPresetStepsFromTheTimer)
{
    EXPECT_EQ(StepBanks(3, 1), 4);  // bank 1 -> first preset of bank 2
    EXPECT_EQ(StepBanks(3, -1), 0); // bank 1 -> first preset of the list
    EXPECT_EQ(StepBanks(6, 1), 0);  // last bank wraps to the first preset
    EXPECT_EQ(StepBanks(0, -1), 6); // factory bank back to the last bank
    // Several waiting steps are applied together: two up from the factory bank pass bank 1 and
    // reach bank 2, which starts at row 4.
    EXPECT_EQ(StepBanks(1, 2), 4);

    internals->currentPresetRow = 4;
    internals->presetSteps = 2;
    // Preset steps move by rows and may cross into another bank: row 4 plus 2 is row 6, the only
    // row of bank 3. Both counters are back at zero afterwards, so the steps are not taken twice.
    internals->ApplyPendingMIDIRequests();
    EXPECT_EQ(internals->GetCurrentPresetIndex(), 6);
    EXPECT_EQ(internals->presetSteps.load(), 0);
    EXPECT_EQ(internals->bankSteps.load(), 0);
}

// ---- output ----

TEST_F(InternalsMIDIRulesTest, InputParametersAreEchoedOnceOnEachChannelButNotBack)
{
    MapInput(1, 0, 10);
    MapInput(2, 5, 11);
    Controller().SetMidiOutForInputParamsEnabled(true);
    internals->ResetMIDIOutputMemories();

    // Controller value 64 arrives on channel 3, so the echo of parameter 1 skips that channel.
    // Parameter 2 is moved without MIDI and has no source channel to skip.
    EXPECT_TRUE(internals->ProcessMIDIInputEvent(CC(3, 10, 64)));
    (*params)[2].SetValue(1.0);
    internals->SendMIDIOutput(output);
    std::vector<CMIDIEvent> sent = output.Take();
    ASSERT_EQ(sent.size(), 16u); // 15 channels for parameter 1, one for parameter 2
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ(Velmo::Audio::MIDI::GetMessageType(sent[size_t(i)]), Velmo::Audio::MIDI::ControlChange);
        EXPECT_NE(Velmo::Audio::MIDI::GetChannel(sent[size_t(i)]), 3);
        EXPECT_EQ(Velmo::Audio::MIDI::GetFirstDataByte(sent[size_t(i)]), 10);
        EXPECT_EQ(Velmo::Audio::MIDI::GetSecondDataByte(sent[size_t(i)]), 64);
        EXPECT_EQ(sent[size_t(i)].GetTime(), 0.0);
    }
    // Events follow the parameter order, so parameter 2 comes last. Its value 1.0 is sent as 127,
    // the top of the controller range.
    EXPECT_EQ(Velmo::Audio::MIDI::GetChannel(sent[15]), 5);
    EXPECT_EQ(Velmo::Audio::MIDI::GetFirstDataByte(sent[15]), 11);
    EXPECT_EQ(Velmo::Audio::MIDI::GetSecondDataByte(sent[15]), 127);

    internals->SendMIDIOutput(output);
    EXPECT_TRUE(output.Take().empty());

    CMIDIEvent event;
    // The last argument is the pass. A setting on every channel uses passes 0 to 15, so 16 has no
    // channel left.
    EXPECT_FALSE(internals->MakeInputParamMIDIEvent(1, event, 16));
    (*params)[2].SetValue(0.0);
    EXPECT_FALSE(internals->MakeInputParamMIDIEvent(2, event, 1)) << "a single channel only answers pass 0";
    // The refused pass 1 has not used up the change to 0.0, so pass 0 still delivers it.
    EXPECT_TRUE(internals->MakeInputParamMIDIEvent(2, event, 0));
    (*params)[2].SetValue(1.0);
    Controller().GetInputCCSettings().GetAt(2)->SetChannel(17); // no such channel: never sent
    // The value has changed again since the last event, so only the channel can be the reason for
    // the refusal.
    EXPECT_FALSE(internals->MakeInputParamMIDIEvent(2, event, 0));

    Controller().SetMidiOutForInputParamsEnabled(false);
    (*params)[1].SetValue(0.0);
    internals->SendMIDIOutput(output);
    EXPECT_TRUE(output.Take().empty());
}

TEST_F(InternalsMIDIRulesTest, ProgramAndBankOfTheCurrentPresetAreSentInOrder)
{
    Controller().SetMidiOutForProgramChangeEnabled(true);
    Controller().SetMidiOutForBankSelectEnabled(true);
    SetProgramChannel(2);
    // Bank 2 starts at row 6, so row 9 is program 9 - 6 = 3. Bank number 2 is split into
    // controller 0 with 0 and controller 32 with 2.
    internals->bankStarts = {2, 6};
    internals->currentPresetRow = 9;
    internals->currentBankIndex = 2;

    internals->SendMIDIOutput(output);
    std::vector<CMIDIEvent> sent = output.Take();
    ASSERT_EQ(sent.size(), 3u);
    using namespace Velmo::Audio::MIDI;
    // The bank select has to come before the program change, because a MIDI receiver applies a
    // bank with the next program it gets.
    EXPECT_EQ(GetMessageType(sent[0]), ControlChange);
    EXPECT_EQ(GetFirstDataByte(sent[0]), 0);
    EXPECT_EQ(GetSecondDataByte(sent[0]), 0);
    EXPECT_EQ(GetFirstDataByte(sent[1]), 32);
    EXPECT_EQ(GetSecondDataByte(sent[1]), 2);
    EXPECT_EQ(GetMessageType(sent[2]), ProgramChange);
    EXPECT_EQ(sent[2].GetSize(), 2);
    EXPECT_EQ(GetFirstDataByte(sent[2]), 3);
    for (const CMIDIEvent& event : sent)
        EXPECT_EQ(GetChannel(event), 2);

    internals->SendMIDIOutput(output);
    EXPECT_TRUE(output.Take().empty());

    // While a received program change waits, nothing is sent.
    internals->currentPresetRow = 10;
    internals->programChangeOutputAllowed = 0;
    internals->SendMIDIOutput(output);
    EXPECT_TRUE(output.Take().empty());
    internals->programChangeOutputAllowed = 1;
    internals->SendMIDIOutput(output);
    sent = output.Take();
    // Row 10 lies in the same bank, so the bank select is not repeated and only program 10 - 6 = 4
    // goes out. The change made while output was blocked was delayed, not lost.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(GetFirstDataByte(sent[0]), 4);

    SetProgramChannel(-1);
    EXPECT_FALSE(internals->HasProgramMIDIOutput());
    // Stored channels outside -1..16 send nothing.
    SetProgramChannel(23);
    internals->currentPresetRow = 11;
    // The new row makes a program change due, so the silence comes from channel 23 alone.
    internals->SendMIDIOutput(output);
    EXPECT_TRUE(output.Take().empty());
}

TEST_F(InternalsMIDIRulesTest, ProgramOutputNeverWaitsForABusyPresetsLock)
{
    Controller().SetMidiOutForProgramChangeEnabled(true);
    SetProgramChannel(1);
    internals->currentPresetRow = 2;
    internals->currentBankIndex = 0;

    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        internals->GetPresetsLock().Lock();
        locked.set_value();
        // The wait is limited so that a blocking call would not hang the test. It would get the
        // lock after ten seconds, return true and fail the check for false.
        release.get_future().wait_for(std::chrono::seconds(10));
        internals->GetPresetsLock().Unlock();
    });
    // Makes sure the other thread really owns the lock before the call below tries to get it.
    locked.get_future().wait();
    CMIDIEvent event;
    EXPECT_FALSE(internals->MakeProgramMIDIEvent(2, event, 0));
    release.set_value();
    holder.join();
    // The failed attempt did not mark the program as sent. In bank 0 the program number is the row
    // itself, here 2.
    EXPECT_TRUE(internals->MakeProgramMIDIEvent(2, event, 0)) << "the program goes out with a later block";
    EXPECT_EQ(Velmo::Audio::MIDI::GetFirstDataByte(event), 2);
}

// While another thread runs the last message's changed event, the block does not wait for it:
// the message stays due and a later block publishes it.
TEST_F(InternalsMIDIRulesTest, TheLastMessageNeverWaitsForABusyEvent)
{
    // Notify is called directly on this type below. If the event is of another type, the cast to a
    // reference throws and the test fails.
    auto& changedEvent = dynamic_cast<Velmo::System::CMTEventProvider&>(Controller().GetLastCCMessage().GetChangedEvent());
    std::promise<void> locked;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{true};
    CFunctionCommand blocker([&] {
        // Only the first run blocks. Later notifications also reach this listener, and a second
        // set_value on the same promise would throw.
        if (!holding.exchange(false))
            return;
        locked.set_value();
        released.wait_for(std::chrono::seconds(10));
    });
    CFunctionCommand changed;
    // Added ahead of the counting listener, since the check for zero runs needs the notification
    // to stop before it gets there.
    changedEvent.AddListener(blocker);
    changedEvent.AddListener(changed);
    std::thread holder([&] { changedEvent.Notify(); });
    locked.get_future().wait();

    EXPECT_TRUE(internals->ProcessMIDIInputEvent(CC(3, 7, 100)));
    internals->PublishLastMIDIMessage();
    EXPECT_EQ(changed.runs.load(), 0) << "the block waited for the other thread";
    release.set_value();
    holder.join();
    EXPECT_EQ(changed.runs.load(), 1); // the other thread's own notification

    // The message was kept when the event was busy, so this call publishes it and raises the count
    // from 1 to 2. The next call finds nothing due.
    internals->PublishLastMIDIMessage();
    EXPECT_EQ(changed.runs.load(), 2);
    EXPECT_EQ(Controller().GetLastCCMessage().GetChannel(), 3);
    EXPECT_EQ(Controller().GetLastCCMessage().GetNumber(), 7);
    EXPECT_EQ(Controller().GetLastCCMessage().GetValue(), 100);
    internals->PublishLastMIDIMessage();
    EXPECT_EQ(changed.runs.load(), 2);
    // Both listeners are locals and are destroyed before the internals that own the event, so they
    // must be taken off here.
    changedEvent.RemoveListener(blocker);
    changedEvent.RemoveListener(changed);
}

TEST_F(InternalsMIDIRulesTest, OutputParametersSendOnlyChangedControllerValues)
{
    IMIDICCSetting& setting = *Controller().GetOutputCCSettings().GetAt(1);
    setting.SetMIDIEnabled(true);
    setting.SetChannel(4);
    setting.SetNumber(20);
    setting.SetMin(0.0);
    setting.SetMax(1.0);
    internals->ResetMIDIOutputMemories();

    // 0.5 times 127 is 63.5, which is rounded up to 64. The 0.501 used next gives about 63.6 and
    // so 64 again, which is why it sends nothing.
    internals->MakeOutputParamMIDIEvent(1, 0.5, output);
    std::vector<CMIDIEvent> sent = output.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Velmo::Audio::MIDI::GetChannel(sent[0]), 4);
    EXPECT_EQ(Velmo::Audio::MIDI::GetFirstDataByte(sent[0]), 20);
    EXPECT_EQ(Velmo::Audio::MIDI::GetSecondDataByte(sent[0]), 64);

    internals->MakeOutputParamMIDIEvent(1, 0.501, output); // same controller value
    EXPECT_TRUE(output.Take().empty());
    internals->MakeOutputParamMIDIEvent(0, 0.9, output); // MIDI off for that one
    EXPECT_TRUE(output.Take().empty());

    setting.SetChannel(0);
    // Channel 0 reaches all 16 channels here. An output parameter has no source channel, so none
    // is left out.
    internals->MakeOutputParamMIDIEvent(1, 1.0, output);
    EXPECT_EQ(output.Take().size(), 16u);
    setting.SetChannel(40);
    // The value differs from the 1.0 sent before, so it is channel 40, outside 1 to 16, that keeps
    // this silent.
    internals->MakeOutputParamMIDIEvent(1, 0.0, output);
    EXPECT_TRUE(output.Take().empty());
}

} // namespace
