#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/CaseName.h"
#include "Support/FunctionCommand.h"
#include "Support/OwnedText.h"
#include "Support/PartialView.h"
#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/Plugin/MIDIActionTriggerSetting.h"
#include "Velmo/Audio/Plugin/MIDICCMessage.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/ScaleFunctions.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace
{

using namespace Velmo::Audio::Plugin;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::Serialization::CMemDataObject;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CPartialView;
using Velmo::Tests::OwnedText;

// Counts the notifications of an event provider while alive.
class CEventCounter
{
public:
    explicit CEventCounter(Velmo::Core::IEventProvider& provider) : provider(provider) { provider.AddListener(command); }
    ~CEventCounter() { provider.RemoveListener(command); }
    int Count() const { return command.runs; }

private:
    Velmo::Core::IEventProvider& provider;
    CFunctionCommand command;
};

// ---- curves and ranges ----

struct RangeCase
{
    double min;
    double max;
};

class MIDICCCurveTest : public ::testing::TestWithParam<int>
{
};

TEST_P(MIDICCCurveTest, ControllerValuesMapThroughTheCurveAndBack)
{
    const int curve = GetParam();
    const CParamInfo info(2, -20.0, 80.0, 0.0, "gain");
    Velmo::Math::IFunction* forward = nullptr;
    Velmo::Math::IFunction* inverse = nullptr;
    Velmo::Math::GetScaleFunctions(curve, forward, inverse);

    for (const RangeCase& range : {RangeCase{-20.0, 80.0}, RangeCase{10.0, 30.0}, RangeCase{60.0, -10.0}})
    {
        CInputMIDICCSetting setting;
        setting.SetCurve(curve);
        setting.SetMin(range.min);
        setting.SetMax(range.max);
        SCOPED_TRACE(testing::Message() << "curve " << curve << " range " << range.min << ".." << range.max);

        EXPECT_NEAR(CCValueToParamValue(info, setting, 0), range.min, 1e-9);
        EXPECT_NEAR(CCValueToParamValue(info, setting, 127), range.max, 1e-9);
        const double x = 64 / 127.0;
        EXPECT_NEAR(CCValueToParamValue(info, setting, 64), range.min + forward->Evaluate(x) * (range.max - range.min),
                    1e-9);
        // The inverse function undoes the forward one, so every controller value comes back.
        for (int cc = 0; cc <= 127; ++cc)
            ASSERT_EQ(ParamValueToCCValue(info, setting, CCValueToParamValue(info, setting, cc)), cc) << "cc " << cc;
        // Values beyond the range clamp to its ends.
        const double below = range.min < range.max ? -1000.0 : 1000.0;
        EXPECT_EQ(ParamValueToCCValue(info, setting, below), 0);
        EXPECT_EQ(ParamValueToCCValue(info, setting, -below), 127);
    }
}

INSTANTIATE_TEST_SUITE_P(AllCurves, MIDICCCurveTest, ::testing::Range(0, MIDICCCurveCount + 1), Velmo::Tests::CaseName());

TEST(MIDICCMappingTest, EmptyRangeAndUnusualInputs)
{
    const CParamInfo info(2, 0.0, 100.0, 50.0, "mix");
    CMIDICCSetting setting;
    setting.SetMin(50.0);
    setting.SetMax(50.0);
    for (int cc : {0, 1, 64, 127})
        EXPECT_DOUBLE_EQ(CCValueToParamValue(info, setting, cc), 50.0);
    // Positions 0.5 apart: the unscaled difference is clamped, not divided.
    EXPECT_EQ(ParamValueToCCValue(info, setting, 100.0), 64);
    EXPECT_EQ(ParamValueToCCValue(info, setting, 0.0), 0);

    setting.SetMin(0.0);
    setting.SetMax(100.0);
    EXPECT_EQ(ParamValueToCCValue(info, setting, std::numeric_limits<double>::quiet_NaN()), 0);
    setting.SetCurve(99);
    EXPECT_DOUBLE_EQ(CCValueToParamValue(info, setting, 127), 100.0);
    EXPECT_EQ(ParamValueToCCValue(info, setting, 50.0), 64);
}

// ---- CC settings ----

TEST(MIDICCSettingTest, DefaultsOfInputAndOutputSettings)
{
    const CInputMIDICCSetting input;
    const CMIDICCSetting output;
    EXPECT_TRUE(input.IsAutomationEnabled());
    EXPECT_FALSE(output.IsAutomationEnabled());
    for (const CMIDICCSetting* setting : {static_cast<const CMIDICCSetting*>(&input), &output})
    {
        EXPECT_FALSE(setting->IsMIDIEnabled());
        EXPECT_EQ(setting->GetCurve(), MIDICCCurveLinear);
        EXPECT_EQ(setting->GetType(), MIDICCTypeCC);
        EXPECT_EQ(setting->GetChannel(), 0);
        EXPECT_EQ(setting->GetNumber(), 0);
        EXPECT_EQ(setting->GetMin(), 0.0);
        EXPECT_EQ(setting->GetMax(), 0.0);
    }
}

TEST(MIDICCSettingTest, SettersNotifyOnlyRealChanges)
{
    CMIDICCSetting setting;
    CEventCounter changes(setting.GetChangedEvent());
    setting.SetChannel(0);
    setting.SetNumber(0);
    setting.SetMIDIEnabled(false);
    setting.SetAutomationEnabled(false);
    setting.SetCurve(MIDICCCurveLinear);
    setting.SetType(MIDICCTypeCC);
    setting.SetMin(0.0);
    setting.SetMax(0.0);
    EXPECT_EQ(changes.Count(), 0);

    setting.SetMin(std::numeric_limits<double>::quiet_NaN());
    setting.SetMax(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(changes.Count(), 0);
    EXPECT_EQ(setting.GetMin(), 0.0);

    setting.SetChannel(17); // stored unchecked
    setting.SetNumber(7);
    setting.SetMIDIEnabled(true);
    setting.SetAutomationEnabled(true);
    setting.SetCurve(3);
    setting.SetType(2);
    setting.SetMin(-1.0);
    setting.SetMax(2.0);
    EXPECT_EQ(changes.Count(), 8);
    EXPECT_EQ(setting.GetChannel(), 17);
}

void FillDistinct(CMIDICCSetting& setting, int curve)
{
    setting.SetChannel(5);
    setting.SetNumber(74);
    setting.SetMIDIEnabled(true);
    setting.SetAutomationEnabled(!setting.IsAutomationEnabled());
    setting.SetCurve(curve);
    setting.SetMin(-12.5);
    setting.SetMax(6.25);
    setting.SetType(MIDICCTypeNote);
}

TEST(MIDICCSettingTest, StoredFormRoundTripsEveryCurve)
{
    for (int curve = 0; curve < MIDICCCurveCount; ++curve)
    {
        CInputMIDICCSetting source;
        FillDistinct(source, curve);
        CMemDataObject data;
        ASSERT_TRUE(source.Serialize(data));

        int version = 0;
        ASSERT_TRUE(data.ReadInt("version", &version));
        EXPECT_EQ(version, 3);
        char* text = nullptr;
        ASSERT_TRUE(data.ReadString("curve", &text));
        EXPECT_EQ(OwnedText(text), GetMIDICCCurveName(curve));
        ASSERT_TRUE(data.ReadString("type", &text));
        EXPECT_EQ(OwnedText(text), "Note");

        CInputMIDICCSetting target;
        CEventCounter changes(target.GetChangedEvent());
        ASSERT_TRUE(target.DeSerialize(data));
        EXPECT_EQ(changes.Count(), 1) << "one notification for the whole read";
        EXPECT_EQ(target.GetChannel(), 5);
        EXPECT_EQ(target.GetNumber(), 74);
        EXPECT_TRUE(target.IsMIDIEnabled());
        EXPECT_FALSE(target.IsAutomationEnabled());
        EXPECT_EQ(target.GetCurve(), curve) << "reading the type must not reset the curve";
        EXPECT_EQ(target.GetMin(), -12.5);
        EXPECT_EQ(target.GetMax(), 6.25);
        EXPECT_EQ(target.GetType(), MIDICCTypeNote);

        ASSERT_TRUE(target.DeSerialize(data));
        EXPECT_EQ(changes.Count(), 1) << "an unchanged read notifies nothing";
    }
}

CMemDataObject OldData(int version)
{
    CMemDataObject data;
    data.WriteInt("version", version);
    data.WriteInt("channel", 3);
    data.WriteInt("number", 11);
    data.WriteBool("enabled", true);
    data.WriteBool("midiEnabled", false);
    data.WriteBool("automationEnabled", false);
    data.WriteString("curve", "Exp");
    data.WriteString("type", "NoteOnOff");
    return data;
}

TEST(MIDICCSettingTest, OldVersionsInFullAndIncrementalStreams)
{
    struct Case
    {
        int version;
        bool incremental;
        bool midiEnabled;
        bool automationEnabled; // of an input setting, default true
        int type;
    };
    const Case cases[] = {
        {1, false, true, true, MIDICCTypeCC},        // "enabled", default automation, no type yet
        {2, false, true, true, MIDICCTypeNoteOnOff}, // type read from version 2 up
        {3, false, false, false, MIDICCTypeNoteOnOff},
        {1, true, false, false, MIDICCTypeNoteOnOff}, // incremental: current keys
        {2, true, false, false, MIDICCTypeNoteOnOff},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.incremental ? " incremental" : " full"));
        const CMemDataObject data = OldData(c.version);
        CInputMIDICCSetting setting;
        setting.SetAutomationEnabled(false);
        setting.SetMIDIEnabled(!c.midiEnabled);
        const bool read = c.incremental ? setting.DeSerialize(CPartialView(data)) : setting.DeSerialize(data);
        EXPECT_TRUE(read);
        EXPECT_EQ(setting.IsMIDIEnabled(), c.midiEnabled);
        EXPECT_EQ(setting.IsAutomationEnabled(), c.automationEnabled);
        EXPECT_EQ(setting.GetType(), c.type);
        EXPECT_EQ(setting.GetChannel(), 3);
        EXPECT_EQ(setting.GetNumber(), 11);
        EXPECT_EQ(setting.GetCurve(), MIDICCCurveExp);
    }
}

TEST(MIDICCSettingTest, UnknownNamesAreRefusedAndOtherFieldsStillRead)
{
    CMemDataObject data;
    data.WriteInt("version", 3);
    data.WriteInt("channel", 9);
    data.WriteString("curve", "Wobble");
    data.WriteString("type", "Aftertouch");
    CMIDICCSetting setting;
    setting.SetCurve(MIDICCCurveSquare);
    EXPECT_FALSE(setting.DeSerialize(data));
    EXPECT_EQ(setting.GetCurve(), MIDICCCurveSquare);
    EXPECT_EQ(setting.GetType(), MIDICCTypeCC);
    EXPECT_EQ(setting.GetChannel(), 9);

    CMemDataObject nanRange;
    nanRange.WriteInt("version", 3);
    nanRange.WriteDouble("min", std::numeric_limits<double>::quiet_NaN());
    setting.SetMin(4.0);
    EXPECT_TRUE(setting.DeSerialize(nanRange));
    EXPECT_EQ(setting.GetMin(), 4.0);
}

TEST(MIDICCSettingTest, VectorCopyGoesThroughTheSettersOfTheShorterCount)
{
    Velmo::Audio::DSP::TDynamicCollection<CInputMIDICCSetting, IMIDICCSetting> source(3);
    Velmo::Audio::DSP::TDynamicCollection<CMIDICCSetting, IMIDICCSetting> destination(2);
    FillDistinct(source[0], MIDICCCurveLog2);
    source[1].SetNumber(20); // only the number and the automation switch differ
    FillDistinct(source[2], MIDICCCurveExp3);

    CEventCounter first(destination[0].GetChangedEvent());
    CEventCounter second(destination[1].GetChangedEvent());
    CopyMIDICCSettings(source, destination);
    EXPECT_EQ(first.Count(), 7); // the automation switches already agree
    EXPECT_EQ(second.Count(), 2);
    EXPECT_EQ(destination[0].GetCurve(), MIDICCCurveLog2);
    EXPECT_EQ(destination[0].GetMin(), -12.5);
    EXPECT_EQ(destination[0].GetMax(), 6.25);
    EXPECT_EQ(destination[0].GetType(), MIDICCTypeNote);
    EXPECT_TRUE(destination[1].IsAutomationEnabled());
    EXPECT_EQ(destination[1].GetNumber(), 20);

    CopyMIDICCSettings(source, destination);
    EXPECT_EQ(first.Count(), 7);
    EXPECT_EQ(second.Count(), 2);
}

TEST(MIDICCSettingTest, CopiesCarryValuesButNeitherListenersNorAutomationDefault)
{
    CInputMIDICCSetting source;
    FillDistinct(source, MIDICCCurveLog);
    CEventCounter sourceChanges(source.GetChangedEvent());
    CInputMIDICCSetting copy(source);
    CMIDICCSetting output;
    output = source;
    for (const CMIDICCSetting* setting : {static_cast<const CMIDICCSetting*>(&copy), static_cast<const CMIDICCSetting*>(&output)})
    {
        EXPECT_EQ(setting->GetNumber(), 74);
        EXPECT_EQ(setting->GetCurve(), MIDICCCurveLog);
        EXPECT_EQ(setting->GetMax(), 6.25);
    }
    EXPECT_FALSE(output.GetDefaultAutomation());
    copy.SetNumber(1);
    EXPECT_EQ(sourceChanges.Count(), 0);
}

// ---- trigger settings ----

TEST(MIDIActionTriggerSettingTest, DefaultsSettersAndStoredForm)
{
    CMIDIActionTriggerSetting trigger;
    EXPECT_EQ(trigger.GetType(), MIDIActionTriggerCC);
    EXPECT_EQ(trigger.GetChannel(), 0);
    EXPECT_EQ(trigger.GetNumber(), 0);
    EXPECT_FALSE(trigger.IsMIDIEnabled());

    CEventCounter changes(trigger.GetChangedEvent());
    trigger.SetNumber(0);
    EXPECT_EQ(changes.Count(), 0);
    trigger.SetType(MIDIActionTriggerPaused);
    trigger.SetChannel(16);
    trigger.SetNumber(64);
    trigger.SetMIDIEnabled(true);
    EXPECT_EQ(changes.Count(), 4);

    CMemDataObject data;
    ASSERT_TRUE(trigger.Serialize(data));
    char* text = nullptr;
    ASSERT_TRUE(data.ReadString("type", &text));
    EXPECT_EQ(OwnedText(text), "paused");

    CMIDIActionTriggerSetting read;
    CEventCounter readChanges(read.GetChangedEvent());
    ASSERT_TRUE(read.DeSerialize(data));
    EXPECT_EQ(readChanges.Count(), 1);
    EXPECT_EQ(read.GetType(), MIDIActionTriggerPaused);
    EXPECT_EQ(read.GetChannel(), 16);
    EXPECT_EQ(read.GetNumber(), 64);
    EXPECT_TRUE(read.IsMIDIEnabled());

    CMemDataObject bad;
    bad.WriteString("type", "Pedal");
    bad.WriteInt("number", 3);
    EXPECT_FALSE(read.DeSerialize(bad));
    EXPECT_EQ(read.GetType(), MIDIActionTriggerPaused);
    EXPECT_EQ(read.GetNumber(), 3);

    CMIDIActionTriggerSetting assigned;
    assigned = read;
    EXPECT_EQ(assigned.GetNumber(), 3);
    EXPECT_EQ(assigned.GetChannel(), 16);
}

// ---- last CC message ----

TEST(MIDICCMessageTest, ChangedOnlyOnDifferenceOrForceUpdatedAlways)
{
    CMIDICCMessage message;
    CEventCounter changed(message.GetChangedEvent());
    CEventCounter updated(message.GetUpdatedEvent());

    message.SetChannel(0);
    EXPECT_EQ(changed.Count(), 0);
    EXPECT_EQ(updated.Count(), 1);
    message.SetValue(100);
    EXPECT_EQ(changed.Count(), 1);
    EXPECT_EQ(updated.Count(), 2);

    message.Set(CCMessageRecord{2, 7, 100}, false);
    EXPECT_EQ(changed.Count(), 2);
    message.Set(CCMessageRecord{2, 7, 100}, false);
    EXPECT_EQ(changed.Count(), 2);
    message.Set(CCMessageRecord{2, 7, 100}, true);
    EXPECT_EQ(changed.Count(), 3);
    EXPECT_EQ(updated.Count(), 5);

    CMIDICCMessage other;
    other.SetFrom(message, false);
    EXPECT_EQ(other.GetChannel(), 2);
    EXPECT_EQ(other.GetNumber(), 7);
    EXPECT_EQ(other.GetValue(), 100);
}

// ---- controller ----

TEST(MIDIControllerTest, SizesDefaultsAndStableMembers)
{
    CMIDIController controller(3, 2);
    IMIDIController& api = controller;
    EXPECT_EQ(api.GetInputCCSettings().GetCount(), 3);
    EXPECT_EQ(api.GetOutputCCSettings().GetCount(), 2);
    EXPECT_TRUE(api.GetInputCCSettings().GetAt(2)->IsAutomationEnabled());
    EXPECT_FALSE(api.GetOutputCCSettings().GetAt(1)->IsAutomationEnabled());
    EXPECT_FALSE(api.IsMidiOutForInputParamsEnabled());
    EXPECT_FALSE(api.IsMidiOutForProgramChangeEnabled());
    EXPECT_FALSE(api.IsMidiOutForBankSelectEnabled());
    api.SetMidiOutForBankSelectEnabled(true);
    EXPECT_TRUE(api.IsMidiOutForBankSelectEnabled());
    EXPECT_FALSE(api.IsMidiOutForProgramChangeEnabled());

    const IMIDIController& constApi = controller;
    EXPECT_EQ(&constApi.GetInputCCSettings(), &api.GetInputCCSettings());
    EXPECT_EQ(&constApi.GetNextBankSetting(), &api.GetNextBankSetting());
    EXPECT_NE(&api.GetNextPresetSetting(), &api.GetPrevPresetSetting());
    EXPECT_EQ(&api.GetLastCCMessage(), static_cast<IConstMIDICCMessage*>(&controller.LastCCMessage()));
    EXPECT_EQ(api.GetPrevBankSetting().GetType(), MIDIActionTriggerCC);
    EXPECT_FALSE(api.GetPrevBankSetting().IsMIDIEnabled());

    const CMIDIController empty(-1, 0);
    EXPECT_EQ(empty.GetInputCCSettings().GetCount(), 0);
}

} // namespace
