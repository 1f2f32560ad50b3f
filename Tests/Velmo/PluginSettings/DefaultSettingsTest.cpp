/*
 * Tests the plug-in's global settings: the CC assignment given to parameters, the values kept in
 * an XML file, and the events sent on a change. The fixture supplies a temporary settings path and
 * parameter lists, and Make turns them into a settings object that has parameters but has loaded
 * nothing. Tests then change values through setters or write the file by hand, call Save or Load,
 * and look at the file or the getters. CC settings travel as whole lists: a test has them copied
 * into a CSettings, alters that copy and sets it back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <tinyxml2.h>

#include "Support/FunctionCommand.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnblockablePipe.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginFilePathsBase.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace
{
using namespace Velmo::Audio::Plugin;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using Velmo::DataModel::Objects::IParamPositionMapper;
namespace fs = std::filesystem;

// Data paths with only the two texts the settings use.
class CPaths : public CAudioPluginFilePathsBase
{
public:
    CPaths(const std::string& settingsFile, const std::string& defaultSkin)
    {
        globalSettingsFile = settingsFile.c_str();
        defaultSkinFile = defaultSkin.c_str();
    }
};

// Positions run from max down to min, so a range taken from the mapper shows.
class CReversedMapper : public IParamPositionMapper
{
public:
    // max must differ from min, or ValueToPosition divides by zero; the parameters here span 10.
    // For 2 .. 12, position 0 gives 12, position 1 gives 2, and the value 12 maps back to (12 -
    // 12) / 10 = 0.
    CReversedMapper(double min, double max) : min(min), max(max) {}
    double ValueToPosition(double value) const override { return (max - value) / (max - min); }
    double PositionToValue(double position) const override { return max - position * (max - min); }
    IParamPositionMapper* Clone() const override { return new CReversedMapper(min, max); }

private:
    double min, max;
};

class CParams : public Velmo::Containers::IConstVector<IConstParamInfo>
{
public:
    // Parameter i spans i .. 10 + i; every third one through a reversed mapper.
    explicit CParams(int count)
    {
        for (int i = 0; i < count; ++i)
            items.push_back(std::make_unique<CParamInfo>(2, i, 10 + i, i, "p", nullptr, nullptr, nullptr,
                                                         i % 3 == 2 ? new CReversedMapper(i, 10 + i) : nullptr));
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    // There is no bounds check: index has to lie in 0 .. GetCount() - 1. The list keeps ownership
    // of the object.
    const IConstParamInfo* GetAt(int index) const override { return items[index].get(); }

private:
    std::vector<std::unique_ptr<CParamInfo>> items;
};

// A plain vector of CC settings as the plug-in holds them.
class CSettings : public Velmo::Containers::IVector<IMIDICCSetting>
{
public:
    // Inputs get the derived setting type and outputs the base one, both held by base pointer. The
    // entries start with the defaults of their type, not with the assignment that a settings
    // object gives to its parameters.
    CSettings(int count, bool input)
    {
        for (int i = 0; i < count; ++i)
            items.push_back(input ? std::make_unique<CInputMIDICCSetting>() : std::make_unique<CMIDICCSetting>());
    }
    int GetCount() const override { return static_cast<int>(items.size()); }
    const IMIDICCSetting* GetAt(int index) const override { return items[index].get(); }
    IMIDICCSetting* GetAt(int index) override { return items[index].get(); }
    IMIDICCSetting& operator[](int index) { return *items[index]; }

private:
    std::vector<std::unique_ptr<CMIDICCSetting>> items;
};

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, so two contents can be compared exactly. A file
    // that cannot be opened gives an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string ModuleDataFolder()
{
    char* text = nullptr;
    // The caller owns the array it gets here, so the text is copied before the array is freed.
    Velmo::System::GetModuleDataFolderPath(text);
    std::string folder = text;
    delete[] text;
    return folder;
}

// Returns the skin as an owned string, so that the tests need not free the array that GetSkinFile
// hands over.
std::string SkinFile(const IAudioPluginDefaultSettings& settings)
{
    char* text = nullptr;
    settings.GetSkinFile(&text);
    std::string skin = text;
    delete[] text;
    return skin;
}

class DefaultSettings : public testing::Test
{
protected:
    DefaultSettings()
        : file(folder / "Acme/QX/global.pref"),
          paths(file, "/factory/Skins/default.xml"),
          inputs(3),
          outputs(2)
    {
    }

    // SetParamInfos has to come before the CC settings are read, since the assignment and the
    // ranges depend on the parameters. Values are the built-in defaults until a test calls Load.
    std::unique_ptr<CAudioPluginDefaultSettings> Make(const CParams& in, const CParams& out)
    {
        auto settings = std::make_unique<CAudioPluginDefaultSettings>(&paths);
        settings->SetParamInfos(in, out);
        return settings;
    }

    // The order matters: members are initialised as declared, and file is made from folder, then
    // paths from file.
    Velmo::Tests::CTemporaryFolder folder;
    std::string file;
    CPaths paths;
    CParams inputs;
    CParams outputs;
};

struct SExpected
{
    int channel;
    int number;
};

// Fetches the whole list but compares only samples: at[k] is what entry indexes[k] must hold, so
// both lists need the same length. MIDI starts off, and automation starts on for inputs only. The
// range check relies on the pattern in CParams: entry 2 must show minimum 12 and maximum 2, entry
// 3 minimum 3 and maximum 13.
void ExpectAssignment(CAudioPluginDefaultSettings& settings, bool input, int count, const std::vector<SExpected>& at,
                      const std::vector<int>& indexes)
{
    CSettings copy(count, input);
    if (input)
        settings.GetInputCCSettings(copy);
    else
        settings.GetOutputCCSettings(copy);
    for (std::size_t k = 0; k < indexes.size(); ++k)
    {
        const int i = indexes[k];
        SCOPED_TRACE(i);
        EXPECT_EQ(copy[i].GetChannel(), at[k].channel);
        EXPECT_EQ(copy[i].GetNumber(), at[k].number);
        EXPECT_FALSE(copy[i].IsMIDIEnabled());
        EXPECT_EQ(copy[i].IsAutomationEnabled(), input);
        // The range is that of the parameter's positions 0 and 1.
        const bool reversed = i % 3 == 2;
        EXPECT_EQ(copy[i].GetMin(), reversed ? 10 + i : i);
        EXPECT_EQ(copy[i].GetMax(), reversed ? i : 10 + i);
    }
}

TEST_F(DefaultSettings, DefaultAssignmentOfInputsAndOutputs)
{
    // The parameter lists are temporaries that end with this statement, so the settings have to
    // take what they need during SetParamInfos.
    auto few = Make(CParams(3), CParams(2));
    ExpectAssignment(*few, true, 3, {{0, 0}, {0, 1}, {0, 2}}, {0, 1, 2});
    ExpectAssignment(*few, false, 2, {{1, 1}, {1, 2}}, {0, 1});

    // From 128 input parameters on, the inputs spread over the channels.
    auto many = Make(CParams(130), CParams(130));
    // Inputs get channel 1 + i / 128 and number i % 128: entry 129 gives channel 2, number 1.
    // Outputs count from i + 1, so entry 127 gives 128 and thus channel 2, number 0. The short
    // input list above stays on channel 0 instead.
    ExpectAssignment(*many, true, 130, {{1, 0}, {1, 127}, {2, 0}, {2, 1}}, {0, 127, 128, 129});
    ExpectAssignment(*many, false, 130, {{1, 1}, {1, 127}, {2, 0}, {2, 2}}, {0, 126, 127, 129});

    // 16 channels of 128 numbers make 2048 places. Entry 2047 takes the last one, and entry 2048
    // starts over at channel 1, number 0, which it then shares with entry 0.
    auto wrap = Make(CParams(16 * 128 + 1), CParams(0));
    ExpectAssignment(*wrap, true, 16 * 128 + 1, {{16, 127}, {1, 0}}, {16 * 128 - 1, 16 * 128});
}

TEST_F(DefaultSettings, RoundTripThroughTheFile)
{
    const std::string moduleData = ModuleDataFolder();
    auto settings = Make(inputs, outputs);
    CSettings in(3, true);
    settings->GetInputCCSettings(in);
    // Only entry 1 and the minimum of entry 2 leave their defaults, so a mix-up of entries would
    // show on reading back.
    in[1].SetChannel(5);
    in[1].SetNumber(77);
    in[1].SetMIDIEnabled(true);
    in[1].SetCurve(MIDICCCurveExp2);
    in[2].SetMin(0.25);
    settings->SetInputCCSettings(in);
    CSettings out(2, false);
    settings->GetOutputCCSettings(out);
    out[0].SetAutomationEnabled(true);
    out[0].SetType(MIDICCTypeNote);
    settings->SetOutputCCSettings(out);
    // The path is absolute here and lies below the data folder; the file holds only
    // "Skins/custom.xml", and Load puts the folder in front again.
    settings->SetSkinFile((moduleData + "/Skins/custom.xml").c_str());
    settings->SetOutputRefreshRate(33.5);
    settings->SetProgramChangeChannel(9);
    settings->SetMidiOutForInputParamsEnabled(true);
    settings->Save();

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = document.RootElement();
    EXPECT_STREQ(root->Name(), "GlobalSettings");
    EXPECT_EQ(root->IntAttribute("version"), 4);
    EXPECT_STREQ(root->Attribute("skinFile"), "Skins/custom.xml");
    EXPECT_STREQ(root->Attribute("midiOutForInputParamsEnabled"), "1");
    ASSERT_NE(root->FirstChildElement("inputCCSettings"), nullptr);
    EXPECT_EQ(root->FirstChildElement("inputCCSettings")->IntAttribute("itemCount"), 3);
    EXPECT_NE(root->FirstChildElement("inputCCSettings")->FirstChildElement("item2"), nullptr);
    EXPECT_EQ(root->FirstChildElement("outputCCSettings")->IntAttribute("itemCount"), 2);

    // Read back by settings of five inputs and one output: the file fills what it has.
    auto loaded = Make(CParams(5), CParams(1));
    // The counts differ on both sides: three stored inputs fill the first three of five, and the
    // second stored output finds no place and is dropped.
    loaded->Load();
    EXPECT_EQ(SkinFile(*loaded), moduleData + "/Skins/custom.xml");
    EXPECT_EQ(loaded->GetOutputRefreshRate(), 33.5);
    EXPECT_EQ(loaded->GetProgramChangeChannel(), 9);
    EXPECT_TRUE(loaded->IsMidiOutForInputParamsEnabled());
    CSettings readIn(5, true);
    loaded->GetInputCCSettings(readIn);
    EXPECT_EQ(readIn[1].GetChannel(), 5);
    EXPECT_EQ(readIn[1].GetNumber(), 77);
    EXPECT_TRUE(readIn[1].IsMIDIEnabled());
    EXPECT_EQ(readIn[1].GetCurve(), MIDICCCurveExp2);
    EXPECT_EQ(readIn[2].GetMin(), 0.25);
    EXPECT_EQ(readIn[4].GetNumber(), 4); // not in the file: default assignment
    CSettings readOut(1, false);
    loaded->GetOutputCCSettings(readOut);
    EXPECT_TRUE(readOut[0].IsAutomationEnabled());
    EXPECT_EQ(readOut[0].GetType(), MIDICCTypeNote);

    // A skin outside the data folder is stored absolute; the comparison ignores case.
    std::string upper = moduleData;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct SSkin
    {
        std::string set;
        std::string stored;
    };
    // In the second case the upper-case folder still counts as the data folder, "/Skins/.."
    // cancels out, and "a.xml" remains.
    for (const SSkin& s : {SSkin{"/elsewhere/skin.xml", "/elsewhere/skin.xml"},
                           SSkin{upper + "/Skins/../a.xml", "a.xml"}})
    {
        settings->SetSkinFile(s.set.c_str());
        settings->Save();
        ASSERT_EQ(document.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(document.RootElement()->Attribute("skinFile"), s.stored);
    }
}

// A version 3 file gives the rate but not the channel, which becomes -1; a file without a version
// gives neither, though it names 20 and 5. In a version 4 file a bad rate falls back to the
// default, while a bad or absent channel keeps the 7 set before. Where a file of version 3 or 4
// lacks the MIDI-out flag, the flag goes off.
TEST_F(DefaultSettings, VersionDecidesWhichValuesAreRead)
{
    struct SCase
    {
        const char* attributes;
        double rate;
        int channel;
        bool midiOut;
    };
    // The default rate is 40 here; before each load the channel is 7, the MIDI-out flag on.
    const SCase cases[] = {
        {R"(outputRefreshRate="20" programChangeChannel="5" midiOutForInputParamsEnabled="1")", 40, -1, true},
        {R"(version="3" outputRefreshRate="20" programChangeChannel="5")", 20, -1, false},
        {R"(version="4" outputRefreshRate="20" programChangeChannel="5" midiOutForInputParamsEnabled="0")", 20, 5,
         false},
        {R"(version="4" outputRefreshRate="nan" programChangeChannel="x")", 40, 7, false},
        {R"(version="4" outputRefreshRate="-5")", 40, 7, false},
        {R"(version="4" outputRefreshRate="0")", 40, 7, false},
        {R"(version="4" outputRefreshRate="1e400")", 40, 7, false},
    };
    auto settings = Make(inputs, outputs);
    // 40 differs from the 20 in the file, the 12 set before each load and the built-in 50, so the
    // result tells where a rate came from.
    settings->SetDefaultOutputRefreshRate(40);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // The name of the root element does not matter on reading: "Anything" is taken like
        // "GlobalSettings".
        folder.WriteFile("Acme/QX/global.pref", std::string("<Anything ") + c.attributes + "/>");
        settings->SetOutputRefreshRate(12);
        settings->SetProgramChangeChannel(7);
        settings->SetMidiOutForInputParamsEnabled(true);
        settings->Load();
        EXPECT_EQ(settings->GetOutputRefreshRate(), c.rate);
        EXPECT_EQ(settings->GetProgramChangeChannel(), c.channel);
        EXPECT_EQ(settings->IsMidiOutForInputParamsEnabled(), c.midiOut);
    }
}

TEST_F(DefaultSettings, BadFilesGiveTheDefaults)
{
    // One text opens 20000 brackets without closing them, the other nests 5000 properly closed
    // elements. tinyxml2 parses children by recursion, so such depth costs stack; both texts must
    // end in the defaults.
    const std::string deep = std::string(20000, '<') + "a>";
    std::string nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<a>";
    for (int i = 0; i < 5000; ++i)
        nested += "</a>";
    // The explicit length 5 keeps the bytes behind the leading zero, which would otherwise end the
    // string at once. The last text is well-formed, but its counts and item values do not fit: it
    // announces 2000000000 inputs to settings that have three.
    const std::string cases[] = {
        "",
        "not xml at all",
        R"(<GlobalSettings version="4" skinFile="/x.xml" outputRefreshRate="20")",
        R"(<GlobalSettings version="4" outputRefreshRate="20"><inputCCSettings itemCount="3"><item0 )",
        std::string("\0\xff\xfe<\x01", 5),
        deep,
        nested,
        R"(<GlobalSettings version="4" skinFile="/x.xml"><inputCCSettings itemCount="2000000000">)"
        R"(<item0 channel="99999999999" number="-4" curve="NoSuchCurve" min="nan" type="??"/></inputCCSettings>)"
        R"(<outputCCSettings itemCount="-1"><item7 channel="3"/></outputCCSettings></GlobalSettings>)",
    };
    auto settings = Make(inputs, outputs);
    CSettings defaults(3, true);
    settings->GetInputCCSettings(defaults);
    for (const std::string& content : cases)
    {
        SCOPED_TRACE(content.substr(0, 60));
        folder.WriteFile("Acme/QX/global.pref", content);
        settings->SetSkinFile("/before.xml");
        settings->SetOutputRefreshRate(12);
        // Overwrites the assignment first: entries 1 and 2 now hold the number 0 of a fresh
        // setting, so finding 1 and 2 again shows that Load put the defaults back.
        CSettings changed(3, true);
        changed[0].SetNumber(100);
        settings->SetInputCCSettings(changed);
        settings->Load();

        // 50 is the built-in rate. Two of the broken texts name 20 before they break off, and that
        // value is not taken.
        EXPECT_EQ(settings->GetOutputRefreshRate(), 50.0);
        CSettings in(3, true);
        settings->GetInputCCSettings(in);
        for (int i = 1; i < 3; ++i)
        {
            EXPECT_EQ(in[i].GetNumber(), defaults[i].GetNumber());
            EXPECT_EQ(in[i].GetChannel(), defaults[i].GetChannel());
        }
        const std::string skin = SkinFile(*settings);
        // The last text parses and names "/x.xml", so this is a valid outcome beside the factory
        // skin. What was set before the load must not survive it.
        EXPECT_TRUE(skin == "/factory/Skins/default.xml" || skin == "/x.xml") << skin;
    }

    // A missing file, and data paths without a settings file.
    fs::remove(file);
    settings->SetSkinFile("/before.xml");
    settings->Load();
    EXPECT_EQ(SkinFile(*settings), "/factory/Skins/default.xml");
    // With an empty settings path, Load and Save leave the values alone: the skin stays as set,
    // whereas the missing file above resets it. Both calls also work without SetParamInfos.
    CPaths none("", "/factory/Skins/default.xml");
    CAudioPluginDefaultSettings noFile(&none);
    noFile.SetSkinFile("/kept.xml");
    noFile.Load();
    noFile.Save();
    EXPECT_EQ(SkinFile(noFile), "/kept.xml");
}

TEST_F(DefaultSettings, ChangeEventsFireOncePerRealChange)
{
    auto settings = Make(inputs, outputs);
    Velmo::Tests::CFunctionCommand inputCC, outputCC, changed, rate, midiOut;
    settings->GetInputCCSettingsChangedEvent().AddListener(inputCC);
    settings->GetOutputCCSettingsChangedEvent().AddListener(outputCC);
    settings->GetChangedEvent().AddListener(changed);
    settings->GetOutputRefreshRateChangedEvent().AddListener(rate);
    settings->GetMidiOutForInputParamsEnabledChangedEvent().AddListener(midiOut);

    // 50 is already the current rate and NaN is refused, so neither counts as a change. A plain
    // comparison would not do here, as NaN differs from every number and from itself.
    settings->SetOutputRefreshRate(50.0);
    settings->SetOutputRefreshRate(std::nan(""));
    EXPECT_EQ(rate.runs.load(), 0);
    EXPECT_EQ(settings->GetOutputRefreshRate(), 50.0);
    settings->SetOutputRefreshRate(25.0);
    settings->SetOutputRefreshRate(25.0);
    EXPECT_EQ(rate.runs.load(), 1);

    settings->SetMidiOutForInputParamsEnabled(false);
    settings->SetMidiOutForInputParamsEnabled(true);
    settings->SetMidiOutForInputParamsEnabled(true);
    EXPECT_EQ(midiOut.runs.load(), 1);

    // CC settings fire on every set, changed or not; a listener may read them again.
    CSettings in(3, true);
    settings->GetInputCCSettings(in);
    int numberSeen = -1;
    // The function is put in after the command was added as a listener; the command runs what it
    // holds when the event fires. Reading 64 below shows that the new values are stored before the
    // event goes out.
    inputCC.function = [&] {
        CSettings again(3, true);
        settings->GetInputCCSettings(again);
        numberSeen = again[0].GetNumber();
    };
    settings->SetInputCCSettings(in);
    in[0].SetNumber(64);
    settings->SetInputCCSettings(in);
    EXPECT_EQ(inputCC.runs.load(), 2);
    EXPECT_EQ(numberSeen, 64);
    CSettings out(2, false);
    settings->SetOutputCCSettings(out);
    EXPECT_EQ(outputCC.runs.load(), 1);

    settings->SetProgramChangeChannel(3);
    settings->SetSkinFile("/s.xml");
    // A new default leaves the current 25 alone; it comes into use when a load finds no valid
    // rate.
    settings->SetDefaultOutputRefreshRate(10);
    EXPECT_EQ(settings->GetOutputRefreshRate(), 25.0);

    // Load fires nothing, also when the file changes every value.
    folder.WriteFile("Acme/QX/global.pref",
                     R"(<GlobalSettings version="4" outputRefreshRate="70" midiOutForInputParamsEnabled="0"/>)");
    settings->Load();
    EXPECT_EQ(settings->GetOutputRefreshRate(), 70.0);
    EXPECT_FALSE(settings->IsMidiOutForInputParamsEnabled());
    EXPECT_EQ(inputCC.runs.load(), 2);
    EXPECT_EQ(outputCC.runs.load(), 1);
    EXPECT_EQ(rate.runs.load(), 1);
    EXPECT_EQ(midiOut.runs.load(), 1);
    // The general event has stayed silent through the setters and Load alike, so a listener on it
    // would not notice the new skin or channel set above.
    EXPECT_EQ(changed.runs.load(), 0);

    // The commands are locals declared after settings and so destroyed before it; they are taken
    // out while both sides still exist.
    settings->GetInputCCSettingsChangedEvent().RemoveListener(inputCC);
    settings->GetOutputCCSettingsChangedEvent().RemoveListener(outputCC);
    settings->GetChangedEvent().RemoveListener(changed);
    settings->GetOutputRefreshRateChangedEvent().RemoveListener(rate);
    settings->GetMidiOutForInputParamsEnabledChangedEvent().RemoveListener(midiOut);
}

TEST_F(DefaultSettings, FailedSaveKeepsThePreviousFile)
{
    auto settings = Make(inputs, outputs);
    settings->SetOutputRefreshRate(20);
    settings->Save();
    const std::string before = ReadFile(file);
    // Proves that there is old content to keep; otherwise the later comparison could pass with two
    // empty strings.
    ASSERT_NE(before.find("outputRefreshRate=\"20\""), std::string::npos);

    // Writes beyond 64 bytes fail, as on a full disk.
    settings->SetOutputRefreshRate(30);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit goes down, since a process without privileges could not raise a lowered
    // hard limit again. The limit holds for the whole process, so it is put back right after Save,
    // before other code writes files.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    settings->Save();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(ReadFile(file), before);
    // No temporary file is left behind.
    int entries = 0;
    // A partial file beside the target would count as a second entry; one entry means that only
    // global.pref is there.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1);

    // The object still holds 30 after the failed attempt, so Save can be repeated without setting
    // the value again.
    settings->Save();
    EXPECT_NE(ReadFile(file).find("outputRefreshRate=\"30\""), std::string::npos);
}

} // namespace

namespace
{

// Values outside their ranges are refused on load, as a state chunk refuses them: the
// defaults stay, and nothing out of range is stored or written back.
TEST_F(DefaultSettings, OutOfRangeValuesAreRefusedOnLoad)
{
    auto settings = Make(inputs, outputs);
    CSettings defaults(3, true);
    settings->GetInputCCSettings(defaults);
    settings->SetProgramChangeChannel(5);
    // item0 lies one above both limits, 16 and 127, item1 lies below the range, and item2 sits
    // exactly on the upper limits. The list carries no itemCount, and item2 is read all the same.
    folder.WriteFile("Acme/QX/global.pref",
                     R"(<GlobalSettings version="4" skinFile="/x.xml" programChangeChannel="9999">)"
                     R"(<inputCCSettings><item0 version="3" channel="17" number="128"/>)"
                     R"(<item1 version="3" channel="-1" number="-1"/><item2 version="3" channel="16" number="127"/>)"
                     R"(</inputCCSettings></GlobalSettings>)");
    settings->Load();
    EXPECT_EQ(settings->GetProgramChangeChannel(), 5);
    CSettings in(3, true);
    settings->GetInputCCSettings(in);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(in[i].GetChannel(), defaults[i].GetChannel()) << i;
        EXPECT_EQ(in[i].GetNumber(), defaults[i].GetNumber()) << i;
    }
    EXPECT_EQ(in[2].GetChannel(), 16);
    EXPECT_EQ(in[2].GetNumber(), 127);

    // The limits themselves are taken.
    for (const int channel : {-1, 0, 16})
    {
        // Each value differs from the one held before it (5, then -1, then 0), so a refused value
        // would show.
        folder.WriteFile("Acme/QX/global.pref", R"(<GlobalSettings version="4" programChangeChannel=")" +
                                                    std::to_string(channel) + R"("/>)");
        settings->Load();
        EXPECT_EQ(settings->GetProgramChangeChannel(), channel);
    }
}

// A pipe named like the settings file would block the plug-in's construction forever.
TEST_F(DefaultSettings, SettingsFileThatIsNoRegularFileIsNotRead)
{
    // mkfifo does not create missing parent folders.
    fs::create_directories(fs::path(file).parent_path());
    // Opening a pipe for reading normally waits until it is also opened for writing, so Load may
    // not open it like an ordinary file.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    auto settings = Make(inputs, outputs);
    settings->SetSkinFile("/before.xml");
    bool loaded = false;
    EXPECT_TRUE(Velmo::Tests::RunsWithoutBlockingOn(
        file, [&] { settings->Load(); return true; }, loaded));
    // The outcome is that of a missing file: the skin set before gives way to the factory one.
    EXPECT_EQ(SkinFile(*settings), "/factory/Skins/default.xml");
}

} // namespace
