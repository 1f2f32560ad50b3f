/*
 * Checks how a plug-in instance's state is written to XML and in-memory streams and read back. The
 * usual path is that one instance is changed by Customise and serialized, then a second, fresh
 * instance reads the stream and its values are compared with those constants. Tables of cases vary
 * the stream's context, its version number and malformed content, while single tests cover locks,
 * missing keys, undo history, MIDI setting lists and preset paths. Many expectations repeat the
 * numbers set in Customise, so the two have to change together. Starting values that match neither
 * the stored value nor the default show whether a key was read, reset or left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "Support/CaseName.h"
#include "PluginStateFixture.h"
#include "Support/PartialView.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace
{

using namespace Velmo;
using namespace Velmo::Tests;

// Switches on the optional parts of a test instance, so that there is a string, a curve, a custom
// property, a DSP state and an alternative I/O configuration to store. Customise, StringValue and
// CurveValue index the first string or curve directly and therefore need an instance built with
// these options.
CStateTestInstanceOptions RichOptions()
{
    CStateTestInstanceOptions options;
    options.core.inputString = true;
    options.core.inputCurve = true;
    options.core.inputCustomProperty = true;
    options.core.dspState = true;
    options.core.alternativeConfigurations = {{1, 1}};
    options.hasAudioIOConfig = true;
    return options;
}

// The array returned by GetValue belongs to the caller, and the unique_ptr of array type releases
// it with delete[]. A null string becomes "(null)", because building a std::string from a null
// pointer is undefined.
std::string StringValue(CStateTestInstance& instance)
{
    std::unique_ptr<const char[]> text(instance->GetInputStrings()[0].GetValue());
    return text ? text.get() : "(null)";
}

// One sample at 0.0 is enough because Customise stores a constant function. A missing curve gives
// NaN, which compares equal to nothing, so it fails an equality check as well as the explicit
// isnan check in the corrupt input test.
double CurveValue(CStateTestInstance& instance)
{
    std::unique_ptr<Math::IFunction> curve(instance->GetInputCurves()[0].GetValue());
    return curve ? curve->Evaluate(0.0) : std::nan("");
}

// A key can name either a plain value or a child object, so both kinds of lookup are tried. For
// example "progName" is found as a string, while "inputParams" is found as an object. The text
// itself is dropped, since presence is what counts, and delete[] on a null pointer does nothing.
bool HasKey(const Serialization::IReadDataStream& stream, const char* key)
{
    char* text = nullptr;
    const bool found = stream.ReadString(key, &text);
    delete[] text;
    // Accepts whatever content it is given, so a child object is not reported as absent because of
    // what it holds.
    struct CAny : Serialization::IDeSerialize
    {
        bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    } any;
    return found || stream.ReadObject(key, any);
}

// ToString hands over an array that the caller must free, hence the copy into a std::string before
// delete[]. A null result becomes an empty text.
std::string ToText(const Serialization::CXmlDataObject& xml)
{
    char* text = nullptr;
    xml.ToString(&text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// Puts A into a state that differs from a new instance in every part of the state.
void Customise(CStateTestInstance& a)
{
    // Parameter 0 is left alone, as it is the bypass that LockedBypassKeepsValueInPresets handles
    // separately.
    a.params[1].SetValue(0.8);
    a.params[2].SetValue(0.2);
    a->GetInputStrings()[0].SetValue("hello");
    a->GetInputCurves()[0].SetValue(Math::CConstantFunction(0.3));
    a.core->state.value = 42;
    // A new instance holds -1 here, so 1 shows that the selection was really stored and read.
    a->GetSelectedIOConfigValue().SetValue(1);
    // With the global default in force the instance's own CC setting list is not written, as
    // InputDefaultCopiesGlobalCCSettings shows. Turning it off is what lets the channel set on the
    // next line survive a round trip.
    a->GetMIDIInputDefaultValue().SetValue(false);
    a->GetMIDIController().InputCCSettings()[1].SetChannel(3);
    a->GetMIDIController().SetMidiOutForInputParamsEnabled(true);
    a->GetMIDIOutputDefaultValue().SetValue(false);
    a->GetMIDIController().OutputCCSettings()[0].SetNumber(77);
    a->GetProgramChangeChannelValue().SetValue(5);
    a->GetMIDIController().NextPresetSetting().SetNumber(20);
    a->GetMIDIController().PrevBankSetting().SetChannel(2);
    a->GetCycleNextPrevPresetInBankValue().SetValue(true);
    a->GetMIDIController().SetMidiOutForProgramChangeEnabled(true);
    a->GetMIDIController().SetMidiOutForBankSelectEnabled(true);
    a->currentPresetName = "Mine";
    // The file is placed below the user presets folder so that the path can be stored relative to
    // that root and rebuilt by an instance with its own settings.
    a->currentPresetFilePath = (a.settings.paths.userPresets + "Live/Set.preset").c_str();
}

// Goes through the XML text instead of handing the written object straight to the reader, so that
// formatting and parsing are covered too. The reader is a second instance with the same options,
// which means that a matching value can only have come from the stream.
TEST(PluginStateTest, FullStateRoundTripThroughXml)
{
    CStateTestInstance a(RichOptions());
    Customise(a);
    Serialization::CXmlDataObject written("Preset", 0);
    ASSERT_TRUE(a->Serialize(written));
    const std::string text = ToText(written);
    // The preset path is stored relative to its root folder.
    EXPECT_NE(text.find("currentPresetFilePath=\"Live/Set.preset\""), std::string::npos) << text;
    // Root 1 goes with the user presets folder. The factory presets folder is root 0, as used in
    // MovedFactoryPresetRelocatesOnlyInDefaultPresetMode.
    EXPECT_NE(text.find("currentPresetFileRoot=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("<inputCustomProperties count=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("<internalDSPState value=\"42\""), std::string::npos) << text;

    Serialization::CXmlDataObject parsed("Preset", 0);
    ASSERT_TRUE(parsed.Parse(text.c_str(), static_cast<std::size_t>(-1)));
    CStateTestInstance b(RichOptions());
    EXPECT_TRUE(b->DeSerialize(parsed));

    EXPECT_DOUBLE_EQ(b.params[1].GetValue(), 0.8);
    EXPECT_DOUBLE_EQ(b.params[2].GetValue(), 0.2);
    EXPECT_EQ(StringValue(b), "hello");
    EXPECT_DOUBLE_EQ(CurveValue(b), 0.3);
    EXPECT_EQ(b->GetSelectedIOConfigValue().GetValue(), 1);
    EXPECT_FALSE(b->GetMIDIInputDefaultValue().GetValue());
    EXPECT_EQ(b->GetMIDIController().InputCCSettings()[1].GetChannel(), 3);
    EXPECT_TRUE(b->GetMIDIController().IsMidiOutForInputParamsEnabled());
    EXPECT_FALSE(b->GetMIDIOutputDefaultValue().GetValue());
    EXPECT_EQ(b->GetMIDIController().OutputCCSettings()[0].GetNumber(), 77);
    EXPECT_EQ(b->GetProgramChangeChannelValue().GetValue(), 5);
    EXPECT_EQ(b->GetMIDIController().NextPresetSetting().GetNumber(), 20);
    EXPECT_EQ(b->GetMIDIController().PrevBankSetting().GetChannel(), 2);
    EXPECT_TRUE(b->GetCycleNextPrevPresetInBankValue().GetValue());
    EXPECT_TRUE(b->GetMIDIController().IsMidiOutForProgramChangeEnabled());
    EXPECT_TRUE(b->GetMIDIController().IsMidiOutForBankSelectEnabled());
    // Relocated below this machine's user presets folder.
    EXPECT_STREQ(b->currentPresetFilePath.GetCString(), (b.settings.paths.userPresets + "Live/Set.preset").c_str());
    // The DSP state waits for the next block; the host hears of it once.
    EXPECT_EQ(b.core->state.value, 42);
    EXPECT_TRUE(b->dspStateRestorePending.load());
    EXPECT_EQ(b.hostCommand.count, 1);
    EXPECT_FALSE(b->IsTornDown());
}

// Which keys each context writes, and which it reads from a complete stream.
struct ContextCase
{
    const char* name;
    // Passed to MakeStateContext. It is null in the "Absent" case, which expects the same keys as
    // a context with the name "Undo".
    const char* applicative;
    bool io;            // "selectedIOConfig"
    bool writesIdentity; // "progName", preset path
    // Kept apart from writesIdentity because "Init" writes the name and path keys but does not
    // restore them.
    bool readsIdentity;
    bool programChange; // channel, triggers, flags
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show the parameter.
// Without it the struct would be printed as raw bytes, pointers included.
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class PluginStateContextTest : public ::testing::TestWithParam<ContextCase>
{
};

// Checks the two directions separately. First the context is set before writing, and the stream is
// searched for the keys. Then a stream written without a context is read under the context, so
// that a value that stays unread was skipped by the reader and not merely absent.
TEST_P(PluginStateContextTest, ContextSelectsKeys)
{
    const ContextCase& c = GetParam();
    CStateTestInstance a(RichOptions());
    Customise(a);
    // With the path empty, both path keys are still expected wherever writesIdentity is set, so
    // their presence must not depend on there being a preset file.
    a->currentPresetFilePath = "";
    // SetContext is given the address of this object, so it has to outlive the reads and writes
    // below.
    const Containers::CNamedAttributes context = MakeStateContext(c.applicative);

    Serialization::CXmlDataObject withContext("Preset", 0);
    withContext.SetContext(&context);
    ASSERT_TRUE(a->Serialize(withContext));
    EXPECT_EQ(HasKey(withContext, "selectedIOConfig"), c.io);
    EXPECT_EQ(HasKey(withContext, "progName"), c.writesIdentity);
    EXPECT_EQ(HasKey(withContext, "currentPresetFilePath"), c.writesIdentity);
    EXPECT_EQ(HasKey(withContext, "currentPresetFileRoot"), c.writesIdentity);
    EXPECT_EQ(HasKey(withContext, "MIDIProgramChangeChannel"), c.programChange);
    EXPECT_EQ(HasKey(withContext, "MIDINextPresetSetting"), c.programChange);
    EXPECT_EQ(HasKey(withContext, "midiOutForBankSelectEnabled"), c.programChange);
    EXPECT_TRUE(HasKey(withContext, "inputParams"));

    Serialization::CXmlDataObject full("Preset", 0);
    // The context is set only after this write, which makes the stream complete whatever the case
    // says.
    ASSERT_TRUE(a->Serialize(full));
    full.SetContext(&context);
    CStateTestInstance b(RichOptions());
    // The stream holds 5, so a final 7 proves that an excluded key neither loads its stored value
    // nor resets the current one.
    b->GetProgramChangeChannelValue().SetValue(7);
    EXPECT_TRUE(b->DeSerialize(full));
    EXPECT_EQ(b->GetSelectedIOConfigValue().GetValue(), c.io ? 1 : -1);
    EXPECT_STREQ(b->currentPresetName.GetCString(), c.readsIdentity ? "Mine" : "Default Settings");
    EXPECT_EQ(b->GetProgramChangeChannelValue().GetValue(), c.programChange ? 5 : 7);
    // The flag doubles as the expected value: Customise stored true, while an instance that skips
    // the key keeps its initial false.
    EXPECT_EQ(b->GetCycleNextPrevPresetInBankValue().GetValue(), c.programChange);
    // The rest of the state is read in every context.
    EXPECT_DOUBLE_EQ(b.params[1].GetValue(), 0.8);
    EXPECT_EQ(StringValue(b), "hello");
}

// In this table "Preset" and "Init" are the names that narrow the state. "Init" leaves out the I/O
// configuration and does not read back the identity, yet keeps the program change keys that
// "Preset" drops. The lambda turns the label into part of the test name, so labels must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PluginStateContextTest,
                         ::testing::Values(ContextCase{"Preset", "Preset", false, false, false, false},
                                           ContextCase{"Init", "Init", false, true, false, true},
                                           ContextCase{"Absent", nullptr, true, true, true, true},
                                           ContextCase{"Other", "Undo", true, true, true, true}),
                         [](const ::testing::TestParamInfo<ContextCase>& info) { return std::string(info.param.name); });

// The master bypass is locked for presets: a preset neither sets nor resets it.
TEST(PluginStateTest, LockedBypassKeepsValueInPresets)
{
    CStateTestInstance a;
    a.params[0].SetValue(1.0);
    Serialization::CXmlDataObject stream("Preset", 0);
    ASSERT_TRUE(a->Serialize(stream));

    // The stream was written without a context and holds 1.0 for the bypass. The same stream is
    // read first as a preset and later as an ordinary state, so the context is the only difference
    // between the two reads.
    const Containers::CNamedAttributes preset = MakeStateContext("Preset");
    stream.SetContext(&preset);
    CStateTestInstance b;
    b->DeSerialize(stream);
    EXPECT_DOUBLE_EQ(b.params[0].GetValue(), 0.0);
    Serialization::CXmlDataObject empty("Preset", 0);
    empty.SetContext(&preset);
    // Starts from 1.0 so that a reset would show. In a complete stream a missing parameter
    // normally returns to its default, but the locked one has to stay at 1.0.
    b.params[0].SetValue(1.0);
    b->DeSerialize(empty);
    EXPECT_DOUBLE_EQ(b.params[0].GetValue(), 1.0);

    // Without the preset context the stored 1.0 is taken over. This also confirms that the earlier
    // 0.0 was not due to a value missing from the stream.
    stream.SetContext(nullptr);
    b.params[0].SetValue(0.0);
    b->DeSerialize(stream);
    EXPECT_DOUBLE_EQ(b.params[0].GetValue(), 1.0);
}

// Starts at -1.0, which matches neither the 0.0 nor the 1.0 the tests expect, so an attribute that
// leaves the variable untouched is not mistaken for an unlocked one.
double ControllerLocked(CStateTestInstance& instance)
{
    double locked = -1.0;
    DataModel::ReadParamAttribute(instance->GetMIDIControllerInfo().GetMetadata(), "locked", locked);
    return locked;
}

// Returns void because the ASSERT macros need that. A failed assertion leaves this helper only,
// and the calling test goes on.
void SetControllerLocked(CStateTestInstance& instance, double value)
{
    std::unique_ptr<DataModel::ICaptureParam> locked(
        DataModel::GetLockedAttribute(instance->GetMIDIControllerInfo().GetMetadata()));
    ASSERT_TRUE(locked);
    locked->SetValue(value);
}

// A controller setup held by an enclosing plug-in is not replaced, nor is its lock.
TEST(PluginStateTest, HostControllerLockedRestoresNoMIDIKey)
{
    CStateTestInstance a(RichOptions());
    Customise(a);
    SetControllerLocked(a, 1.0);
    Serialization::CXmlDataObject stream("Preset", 0);
    ASSERT_TRUE(a->Serialize(stream));
    // Guards the lock check below: if the stream did not carry the controller's metadata, the
    // reader's lock would stay at 0.0 for the wrong reason.
    ASSERT_NE(ToText(stream).find("MIDIController.meta"), std::string::npos);

    // The context has no applicative name, which would normally restore everything, so the second
    // argument alone must hold back the MIDI keys.
    const Containers::CNamedAttributes hostLocked = MakeStateContext(nullptr, true);
    stream.SetContext(&hostLocked);
    CStateTestInstance b;
    b->GetProgramChangeChannelValue().SetValue(7);
    b->DeSerialize(stream);
    // The stream carries a lock of 1.0, but the reader keeps its own 0.0. The checks that follow
    // expect a new instance's values for the MIDI switches, and the 7 set above for the channel.
    EXPECT_DOUBLE_EQ(ControllerLocked(b), 0.0);
    EXPECT_TRUE(b->GetMIDIInputDefaultValue().GetValue());
    EXPECT_FALSE(b->GetMIDIController().IsMidiOutForInputParamsEnabled());
    EXPECT_EQ(b->GetProgramChangeChannelValue().GetValue(), 7);
    EXPECT_FALSE(b->GetCycleNextPrevPresetInBankValue().GetValue());
    // State outside the MIDI section is still restored.
    EXPECT_DOUBLE_EQ(b.params[1].GetValue(), 0.8);
}

// A preset restores the MIDI controller section unless the instance's controller is locked.
TEST(PluginStateTest, LockedMIDIControllerKeepsSettingsInPresets)
{
    CStateTestInstance a(RichOptions());
    Customise(a);
    const Containers::CNamedAttributes preset = MakeStateContext("Preset");
    Serialization::CXmlDataObject stream("Preset", 0);
    stream.SetContext(&preset);
    ASSERT_TRUE(a->Serialize(stream));

    // The stream says false for the input default and true for MIDI out. With a lock of 0.0 the
    // reader takes both over. With 1.0 it keeps its own true and false, so the two expectations
    // are opposite comparisons on the same number. The lock itself has to come through unchanged
    // in both rounds.
    for (double locked : {0.0, 1.0})
    {
        SCOPED_TRACE(locked);
        CStateTestInstance b;
        SetControllerLocked(b, locked);
        b->DeSerialize(stream);
        EXPECT_EQ(b->GetMIDIInputDefaultValue().GetValue(), locked == 1.0);
        EXPECT_EQ(b->GetMIDIController().IsMidiOutForInputParamsEnabled(), locked == 0.0);
        EXPECT_DOUBLE_EQ(ControllerLocked(b), locked);
    }
}

// Missing keys: a complete stream returns each to its default, a partial one keeps it.
TEST(PluginStateTest, MissingKeysDefaultInFullStreamAndStayInPartial)
{
    for (bool partial : {false, true})
    {
        SCOPED_TRACE(partial ? "partial" : "full");
        CStateTestInstance b(RichOptions());
        Customise(b);
        // The instance's 9 and the configured default 4 differ, so the result tells whether the
        // value was kept or reset, and that a reset takes the default from the settings.
        b->GetProgramChangeChannelValue().SetValue(9);
        b.settings.defaults.SetProgramChangeChannel(4);
        Serialization::CMemDataObject nothing;
        // Older versions reset or skip some keys on their own account. Writing 4 rules this out
        // and leaves the missing keys as the cause of what follows.
        nothing.WriteInt("version", 4);
        const CPartialView partialNothing(nothing);
        // The cast gives both branches of the conditional a common reference type. The partial
        // view wraps the same stream, so the two rounds differ only in how the absence of keys is
        // understood.
        EXPECT_TRUE(b->DeSerialize(partial ? static_cast<const Serialization::IReadDataStream&>(partialNothing)
                                           : nothing));

        // In the full round the values fall back to 0.5, "initial", -1 and 4. In the partial round
        // they stay at 0.8, "hello", 1 and 9.
        EXPECT_DOUBLE_EQ(b.params[1].GetValue(), partial ? 0.8 : 0.5);
        EXPECT_EQ(StringValue(b), partial ? "hello" : "initial");
        EXPECT_EQ(b->GetSelectedIOConfigValue().GetValue(), partial ? 1 : -1);
        EXPECT_EQ(b->GetProgramChangeChannelValue().GetValue(), partial ? 9 : 4);
        EXPECT_EQ(b->GetCycleNextPrevPresetInBankValue().GetValue(), partial);
        EXPECT_EQ(b->GetMIDIController().IsMidiOutForProgramChangeEnabled(), partial);
        EXPECT_EQ(b->GetMIDIController().NextPresetSetting().GetNumber(), partial ? 20 : 0);
        EXPECT_EQ(b->GetMIDIController().IsMidiOutForInputParamsEnabled(), partial);
        EXPECT_EQ(b->currentPresetFilePath.IsEmpty(), !partial);
        // The DSP state is never reset by a missing key.
        EXPECT_EQ(b.core->state.value, 42);
        // The host is told about a DSP state that was read, and none was in this stream.
        EXPECT_EQ(b.hostCommand.count, 0);
    }
}

// Undo steps are snapshots of the state; with difference restore each step reads a partial
// stream holding only what changed.
TEST(PluginStateTest, UndoAndRedoThroughHistorySnapshots)
{
    for (bool differences : {false, true})
    {
        SCOPED_TRACE(differences ? "differences" : "whole snapshots");
        CStateTestInstance b(RichOptions());
        auto& history = b->GetHistory();
        history.SetRestoreDifferences(differences);
        b.params[1].SetValue(0.3);
        // Parameter 2 does not change between the two snapshots. When differences are restored,
        // its key is not part of the step, so 0.9 survives only if a missing key in a partial
        // stream means "keep" and not "use the default".
        b.params[2].SetValue(0.9);
        history.SaveState();
        b.params[1].SetValue(0.7);
        b->GetInputStrings()[0].SetValue("later");
        b->GetCycleNextPrevPresetInBankValue().SetValue(true);
        // The current state has to be saved as well, so that Undo steps back to the first snapshot
        // and Redo has a second one to return to.
        history.SaveState();

        history.Undo();
        EXPECT_DOUBLE_EQ(b.params[1].GetValue(), 0.3);
        EXPECT_DOUBLE_EQ(b.params[2].GetValue(), 0.9);
        EXPECT_EQ(StringValue(b), "initial");
        EXPECT_FALSE(b->GetCycleNextPrevPresetInBankValue().GetValue());
        history.Redo();
        EXPECT_DOUBLE_EQ(b.params[1].GetValue(), 0.7);
        EXPECT_DOUBLE_EQ(b.params[2].GetValue(), 0.9);
        EXPECT_EQ(StringValue(b), "later");
        EXPECT_TRUE(b->GetCycleNextPrevPresetInBankValue().GetValue());
    }
}

// The module's own plug-in keeps its program change channel when the key is missing.
TEST(PluginStateTest, SelfBuiltinKeepsProgramChangeChannel)
{
    CStateTestInstanceOptions options;
    // The format name is what sets this case apart: in
    // MissingKeysDefaultInFullStreamAndStayInPartial the same 9 becomes the default 4 when a
    // complete stream lacks the key.
    options.formatName = "SelfBuiltin";
    CStateTestInstance b(options);
    b->GetProgramChangeChannelValue().SetValue(9);
    b.settings.defaults.SetProgramChangeChannel(4);
    Serialization::CXmlDataObject nothing("Preset", 0);
    b->DeSerialize(nothing);
    EXPECT_EQ(b->GetProgramChangeChannelValue().GetValue(), 9);
}

// Old states: below 3 the input objects are reset instead of read, below 4 the DSP state
// is ignored; a partial stream reads both whatever its version.
struct VersionCase
{
    int version;
    bool partial;
    // When false, the string must end up as "initial", which is a reset, and not as the value the
    // reader held before.
    bool readsStrings;
    bool readsDSPState;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version << (c.partial ? ", partial" : ""); }

class PluginStateVersionTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(PluginStateVersionTest, VersionGatesKeys)
{
    const VersionCase& c = GetParam();
    CStateTestInstance a(RichOptions());
    Customise(a);
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(a->Serialize(stream));
    // Replaces the version that Serialize wrote, while the other keys stay as they are. The stream
    // therefore holds the strings and the DSP state even in the cases where the reader has to
    // ignore them.
    stream.WriteInt("version", c.version);

    CStateTestInstance b(RichOptions());
    // These values tell the outcomes apart. A string of "hello" was read, "initial" was reset and
    // "mine" would mean it was left alone. For the DSP state 42 was read and 7 was left alone.
    b->GetInputStrings()[0].SetValue("mine");
    b.core->state.value = 7;
    const CPartialView partial(stream);
    b->DeSerialize(c.partial ? static_cast<const Serialization::IReadDataStream&>(partial) : stream);
    EXPECT_EQ(StringValue(b), c.readsStrings ? "hello" : "initial");
    EXPECT_EQ(b.core->state.value, c.readsDSPState ? 42 : 7);
    EXPECT_EQ(b.hostCommand.count, c.readsDSPState ? 1 : 0);
    // Parameter values have no version gate and are read in every case of the table.
    EXPECT_DOUBLE_EQ(b.params[1].GetValue(), 0.8);
}

// Version 3 in a complete stream reads the strings but leaves the DSP state at 7, while the same
// version in a partial stream reads both. Version 9 behaves like 4, so a number above 4 is not
// turned away.
INSTANTIATE_TEST_SUITE_P(Table, PluginStateVersionTest,
                         ::testing::Values(VersionCase{2, false, false, false}, VersionCase{2, true, true, true},
                                           VersionCase{3, false, true, false}, VersionCase{3, true, true, true},
                                           VersionCase{4, false, true, true}, VersionCase{9, false, true, true}), Velmo::Tests::CaseName());

TEST(PluginStateTest, HostStateDisabledWritesNothing)
{
    CStateTestInstanceOptions options;
    options.hostStateEnabled = false;
    CStateTestInstance disabled(options);
    Serialization::CMemDataObject stream;
    // A disabled host state counts as success, not as an error. The empty stream is then used
    // again below, so the "version" found there must come from the enabled instance.
    EXPECT_TRUE(disabled->WriteHostState(stream));
    EXPECT_EQ(stream.GetCount(), 0u);

    CStateTestInstance enabled;
    EXPECT_TRUE(enabled->WriteHostState(stream));
    EXPECT_TRUE(stream.HasValue("version"));
    EXPECT_TRUE(enabled->ReadHostState(stream));
}

// A reader of a state writes MIDI out afresh.
TEST(PluginStateTest, ReadForgetsLastMIDIValues)
{
    CStateTestInstance b;
    // Fills both lists with a value other than the expected -1. The stream read afterwards has no
    // keys at all, so the reset has to come from the read itself and not from a stored value.
    std::fill(b->lastMidiOutputValue.begin(), b->lastMidiOutputValue.end(), 5);
    std::fill(b->lastMidiParamValue.begin(), b->lastMidiParamValue.end(), 5);
    Serialization::CMemDataObject nothing;
    b->DeSerialize(nothing);
    for (int value : b->lastMidiOutputValue)
        EXPECT_EQ(value, -1);
    for (int value : b->lastMidiParamValue)
        EXPECT_EQ(value, -1);
}

// With the global defaults in force the CC setting list is neither written nor read: the
// global default settings are copied instead.
TEST(PluginStateTest, InputDefaultCopiesGlobalCCSettings)
{
    // A new instance has the global input default in force, which is why neither the list nor the
    // MIDI out switch is expected in the stream.
    CStateTestInstance a;
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(a->Serialize(stream));
    EXPECT_FALSE(stream.HasValue("MIDIInputSettings"));
    EXPECT_FALSE(stream.HasValue("midiOutForInputParamsEnabled"));

    CStateTestInstance b;
    b->GetMIDIInputDefaultValue().SetValue(false);
    // The list is sized by the instance's own input parameter count, then filled from the same
    // defaults the reader is expected to copy.
    Audio::Plugin::CMIDIController::CInputCCSettings globalSettings(b->GetInputParamInfos().GetCount());
    b.settings.defaults.GetInputCCSettings(globalSettings);
    const int globalChannel = globalSettings[1].GetChannel();
    // Picks a channel that is sure to differ from the global one: 9, or 8 when the global channel
    // is itself 9. Otherwise the final check could pass without anything being copied.
    b->GetMIDIController().InputCCSettings()[1].SetChannel(globalChannel == 9 ? 8 : 9);
    b->DeSerialize(stream);
    EXPECT_TRUE(b->GetMIDIInputDefaultValue().GetValue());
    EXPECT_EQ(b->GetMIDIController().InputCCSettings()[1].GetChannel(), globalChannel);
}

// CC setting lists are read item by item into the current list; the stored count is ignored.
TEST(PluginStateTest, CCSettingListKeepsItsSize)
{
    CStateTestInstanceOptions large;
    // Five parameters give a list of six settings, so index 5 is the last one. The reader below is
    // built with two parameters and has three settings, the last at index 2.
    large.core.inputParams = 5;
    CStateTestInstance a(large);
    // Needed for the list to be written at all.
    a->GetMIDIInputDefaultValue().SetValue(false);
    a->GetMIDIController().InputCCSettings()[2].SetChannel(11);
    a->GetMIDIController().InputCCSettings()[5].SetChannel(12);
    Serialization::CXmlDataObject stream("Preset", 0);
    ASSERT_TRUE(a->Serialize(stream));
    ASSERT_NE(ToText(stream).find("settingCount=\"6\""), std::string::npos);

    CStateTestInstanceOptions small;
    small.core.inputParams = 2;
    CStateTestInstance b(small);
    b->DeSerialize(stream);
    // The stored count of 6 must not enlarge the list. The setting at index 2 exists on both sides
    // and takes channel 11, while the one at index 5 has no place in the reader.
    EXPECT_EQ(b->GetMIDIController().InputCCSettings().GetCount(), 3);
    EXPECT_EQ(b->GetMIDIController().InputCCSettings()[2].GetChannel(), 11);
}

// A factory preset that moved into "Factory Presets" is found there only when the default
// preset mode asks for it.
TEST(PluginStateTest, MovedFactoryPresetRelocatesOnlyInDefaultPresetMode)
{
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        CStateTestInstanceOptions options;
        options.defaultPresetMode = mode;
        CStateTestInstance b(options);
        // The file is created only in the subfolder, whereas the stream names it directly below
        // the factory root.
        WriteTestFile(b.settings.paths.factoryPresets + "Factory Presets/Old.preset", "<Preset/>");
        Serialization::CMemDataObject stream;
        stream.WriteString("currentPresetFilePath", "Old.preset");
        stream.WriteInt("currentPresetFileRoot", 0);
        b->DeSerialize(stream);
        // In mode 0 the plain joined path is expected even though this test creates no file there.
        // In mode 1 the path is redirected to where the file was found.
        const std::string expected = b.settings.paths.factoryPresets +
                                     (mode != 0 ? "Factory Presets/Old.preset" : "Old.preset");
        EXPECT_STREQ(b->currentPresetFilePath.GetCString(), expected.c_str());
    }
}

// Outside input of every wrong kind: the read completes, and what it stores stays in range.
struct CorruptCase
{
    const char* name;
    const char* xml;
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class PluginStateCorruptInputTest : public ::testing::TestWithParam<CorruptCase>
{
};

TEST_P(PluginStateCorruptInputTest, ReadSucceedsWithSaneValues)
{
    Serialization::CXmlDataObject stream("Preset", 0);
    // The text has to parse, because the damage under test lies in the content and not in the XML
    // syntax. A new case therefore needs well-formed XML.
    ASSERT_TRUE(stream.Parse(GetParam().xml, static_cast<std::size_t>(-1)));
    CStateTestInstance b(RichOptions());
    EXPECT_TRUE(b->DeSerialize(stream));
    // Valid selections run from -1 to one below this count, so a stored "99" or "-2" must not come
    // through as it stands.
    const int ioCount = b.core->GetProcessInfo().GetIOConfigurations().GetCount();
    EXPECT_GE(b->GetSelectedIOConfigValue().GetValue(), -1);
    EXPECT_LT(b->GetSelectedIOConfigValue().GetValue(), ioCount);
    EXPECT_GE(b->GetProgramChangeChannelValue().GetValue(), -1);
    EXPECT_LE(b->GetProgramChangeChannelValue().GetValue(), 16);
    for (int i = 0; i < b.params.GetCount(); ++i)
        EXPECT_FALSE(std::isnan(b.params[i].GetValue())) << i;
    // CurveValue also gives NaN when there is no curve, so this demands that a usable curve
    // remains after an unknown class or unreadable content.
    EXPECT_FALSE(std::isnan(CurveValue(b)));
    // The instance still writes a whole state afterwards.
    Serialization::CXmlDataObject written("Preset", 0);
    EXPECT_TRUE(b->Serialize(written));
}

// The cases cover wrong types, values out of range, counts that are negative or far larger than
// the items present, unknown classes and empty children. The labels become test names and follow
// the same naming rules as in the context table.
INSTANTIATE_TEST_SUITE_P(
    Table, PluginStateCorruptInputTest,
    ::testing::Values(
        CorruptCase{"WrongTypesAndRanges",
                    "<Preset version=\"abc\" selectedIOConfig=\"99\" MIDIProgramChangeChannel=\"1000\"/>"},
        CorruptCase{"NegativeRanges",
                    "<Preset version=\"4\" selectedIOConfig=\"-2\" MIDIProgramChangeChannel=\"-17\" progName=\"\"/>"},
        CorruptCase{"BadParamValues",
                    "<Preset version=\"4\"><inputParams count=\"-5\" p0=\"nan\" p1=\"1e308\" p2=\"x\" p9=\"1\"/></Preset>"},
        CorruptCase{"HugeCounts",
                    "<Preset version=\"4\"><inputParams count=\"2147483647\"/><inputStrings count=\"99999999\"/></Preset>"},
        CorruptCase{"UnknownCurveClass", "<Preset version=\"4\"><inputCurves count=\"3\"><obj0 isNull=\"0\" "
                                         "type=\"{bogus}\"/><obj1/></inputCurves></Preset>"},
        CorruptCase{"UnreadableCurveContent",
                    "<Preset version=\"4\"><inputCurves count=\"1\"><obj0 isNull=\"0\" "
                    "type=\"{72E2E475-5248-41cb-BBE2-9E1F1E4BAF30}\"><content value=\"x\"/></obj0></inputCurves></Preset>"},
        CorruptCase{"BadCCSettings",
                    "<Preset version=\"4\" MIDIInputDefault=\"0\" MIDIOutputDefault=\"0\"><MIDIInputSettings "
                    "settingCount=\"100000\"><setting0 channel=\"999\" curve=\"Nope\"/></MIDIInputSettings>"
                    "<MIDIOutputSettings settingCount=\"-1\"/></Preset>"},
        CorruptCase{"EscapingPathAndEmptyChildren",
                    "<Preset version=\"-7\" currentPresetFilePath=\"../../../../etc/passwd\" "
                    "currentPresetFileRoot=\"77\"><internalDSPState/><model/><GUI/><MIDINextPresetSetting "
                    "type=\"bogus\" channel=\"-3\"/></Preset>"},
        CorruptCase{"BadMetadata", "<Preset version=\"4\" currentPresetFilePath=\"\" currentPresetFileRoot=\"-9\">"
                                   "<MIDIController.meta locked=\"7\"/><inputParams><p0.meta "
                                   "locked=\"x\"/></inputParams></Preset>"},
        CorruptCase{"BadDSPStateAndOutputs", "<Preset version=\"4\"><internalDSPState value=\"zzz\"/><outputParams>"
                                             "<p0.meta/><p5.meta locked=\"1\"/></outputParams></Preset>"}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

} // namespace
