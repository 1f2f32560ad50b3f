/*
 * Runs the plugin's preset handling against real files in a temporary folder. The fixture makes a
 * factory and a user folder, a test writes preset files there, and Create builds the plugin
 * object, whose construction scans both trees. Presets share one running index, factory ones first
 * and user ones after them, and an index of -1 means that no listed preset is current. Banks
 * divide the same index range, while the program name and file path describe the current
 * selection. Saving scans the folders again, so indexes can shift after a save.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Shell/KnownFolders.h"
#include "Support/FakeDSPCore.h"
#include "Support/FunctionCommand.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnblockablePipe.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/XMLPresetFile.h"
#include "Velmo/Serialization/XmlDataObject.h"

namespace
{
using namespace Velmo;
using namespace Velmo::Audio::Plugin;
using Velmo::Tests::CFakeDSPCore;
using Velmo::Tests::CTemporaryFolder;
using Velmo::Tests::CTestStaticSettings;
using Velmo::Tests::FakeDSPCoreOptions;

// Takes ownership of the array and frees it. Null becomes an empty string, so a comparison with ""
// accepts both.
std::string Text(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

class PresetsManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SetKnownFoldersRoot((temp / "home").c_str());
        settings = std::make_unique<CTestStaticSettings>(temp.Path() + "/");
        std::filesystem::create_directories(settings->paths.factoryPresets);
        std::filesystem::create_directories(settings->paths.userPresets);
    }
    void TearDown() override
    {
        // The plugin object was given a raw pointer to the settings, so it must go first. This
        // also ends its event before the listener in the fixture is destroyed.
        internals.reset();
        settings.reset();
        Platform::SetKnownFoldersRoot(nullptr);
    }

    // The folder paths must end in a slash, because the relative part is appended without a
    // separator.
    std::string Factory(const std::string& relative) const { return settings->paths.factoryPresets + relative; }
    std::string User(const std::string& relative) const { return settings->paths.userPresets + relative; }
    void WriteFactory(const std::string& relative, const std::string& content = "<Preset/>")
    {
        Velmo::Tests::WriteTestFile(Factory(relative), content);
    }
    void WriteUser(const std::string& relative, const std::string& content = "<Preset/>")
    {
        Velmo::Tests::WriteTestFile(User(relative), content);
    }

    // Preset files have to be written before this call to be found by the first scan. The options
    // choose what the fake core offers, such as an input string.
    CAudioPluginInternalsBase& Create(FakeDSPCoreOptions options = {}, bool hostStateEnabled = true,
                                      bool hasAudioIOConfig = false)
    {
        CAudioPluginConfiguration configuration;
        configuration.dspCore = new CFakeDSPCore(options);
        configuration.hostStateEnabled = hostStateEnabled;
        configuration.hasAudioIOConfig = hasAudioIOConfig;
        internals = std::make_unique<CAudioPluginInternalsBase>(configuration, settings.get(), "SelfBuiltin");
        // The listener is attached after construction, so events raised by the constructor are not
        // counted in changed.
        internals->GetPresetsChangedEvent().AddListener(changed);
        return *internals;
    }

    // Five factory presets; user banks Live (2), Studio (1) and the user folder's own file.
    void WriteBankedTree()
    {
        // The resulting indexes are F1 to F5 at 0 to 4, L1 at 5, L2 at 6, S1 at 7 and Mine at 8.
        // The banks are 0 for factory, 1 for Live, 2 for Studio and 3 for the user folder's own
        // file.
        for (const char* name : {"F1", "F2", "F3", "F4", "F5"})
            WriteFactory(std::string(name) + ".preset");
        WriteUser("Live/L1.preset");
        WriteUser("Live/L2.preset");
        WriteUser("Studio/S1.preset");
        WriteUser("Mine.preset");
    }

    std::string InputText() const
    {
        auto& strings = internals->GetInputStrings();
        // GetValue returns a const pointer although the array belongs to the caller, so the const
        // is cast away for Text to free it.
        return Text(const_cast<char*>(strings[0].GetValue()));
    }
    void SetInputText(const char* text) { internals->GetInputStrings()[0].SetValue(text); }

    // A file that cannot be loaded gives false as well, so the tests assert that the save
    // succeeded before they check that a key is absent.
    static bool FileHasKey(const std::string& path, const char* key)
    {
        Serialization::CXmlDataObject document("Preset", 0);
        return document.LoadFile(path.c_str()) && document.HasValue(key);
    }

    CTemporaryFolder temp;
    std::unique_ptr<CTestStaticSettings> settings;
    std::unique_ptr<CAudioPluginInternalsBase> internals;
    Velmo::Tests::CFunctionCommand changed;
};

std::vector<std::string> Names(Containers::IVector<IPreset>& presets)
{
    std::vector<std::string> names;
    for (int i = 0; i < presets.GetCount(); ++i)
        names.emplace_back(presets.GetAt(i)->GetName());
    return names;
}

// The items are indexes into the common preset numbering. Only the folder's own presets are
// listed, not those of its sub-folders.
std::vector<int> Items(const IFolder<int>& folder)
{
    std::vector<int> items;
    for (int i = 0; i < folder.GetItems().GetCount(); ++i)
        items.push_back(folder.GetItems().GetValue(i));
    return items;
}

TEST_F(PresetsManagerTest, FactoryScanPutsSubFolderPresetsBeforeTheFolderOwnFiles)
{
    WriteFactory("A.preset");
    // Y is written before X, so the expected X, Y shows that the scan sorts by name and does not
    // depend on creation order.
    WriteFactory("Bass/Y.preset");
    WriteFactory("Bass/X.preset");
    // Neither this name nor the .bak one is listed: the extension is compared with its case, and
    // it must be at the end.
    WriteFactory("x.PRESET");
    WriteFactory("z.preset.bak");
    auto& presets = Create();

    EXPECT_EQ(Names(presets.GetFactoryPresets()), (std::vector<std::string>{"X", "Y", "A"}));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(presets.GetPresetBank(i), 0);
        EXPECT_EQ(static_cast<CXMLPresetFile*>(presets.GetFactoryPresets().GetAt(i))->GetIndex(), i);
    }
    const IFolder<int>& root = presets.GetFactoryPresetsFolder();
    EXPECT_STREQ(root.GetName(), "Factory Presets");
    // The root holds only A, at index 2, since the presets in Bass were numbered 0 and 1 before
    // it.
    EXPECT_EQ(Items(root), (std::vector<int>{2}));
    ASSERT_EQ(root.GetSubFolders().GetCount(), 1);
    EXPECT_STREQ(root.GetSubFolders().GetAt(0)->GetName(), "Bass");
    EXPECT_EQ(Items(*root.GetSubFolders().GetAt(0)), (std::vector<int>{0, 1}));
    EXPECT_STREQ(presets.GetUserPresetsFolder().GetName(), "User Presets");
    EXPECT_EQ(presets.GetCurrentPresetIndex(), -1);
    EXPECT_EQ(Text(presets.GetProgramName()), "Default Settings");
}

TEST_F(PresetsManagerTest, UserPresetsFollowTheFactoryOnesAndFormBanks)
{
    WriteBankedTree();
    auto& presets = Create();

    ASSERT_EQ(presets.GetUserPresets().GetCount(), 4);
    EXPECT_EQ(Names(presets.GetUserPresets()), (std::vector<std::string>{"L1", "L2", "S1", "Mine"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<CXMLPresetFile*>(presets.GetUserPresets().GetAt(i))->GetIndex(), 5 + i);
    const int expectedBanks[] = {0, 0, 0, 0, 0, 1, 1, 2, 3};
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(presets.GetPresetBank(r), expectedBanks[r]) << "index " << r;
    // Nine presets use the indexes 0 to 8, so 9 and -1 are both outside and belong to no bank.
    EXPECT_EQ(presets.GetPresetBank(9), -1);
    EXPECT_EQ(presets.GetPresetBank(-1), -1);

    struct
    {
        // The end is exclusive: bank 1 covers 5 and 6 and is given as 5, 7. Bank -1 stands for the
        // whole list, and a bank that does not exist gives 0, 0.
        int bank, start, end;
    } ranges[] = {{-1, 0, 9}, {0, 0, 5}, {1, 5, 7}, {2, 7, 8}, {3, 8, 9}, {4, 0, 0}};
    for (const auto& range : ranges)
    {
        // No expected range contains -2, so an output that was left unset is noticed.
        int start = -2, end = -2;
        presets.GetBankRange(range.bank, start, end);
        EXPECT_EQ(start, range.start) << "bank " << range.bank;
        EXPECT_EQ(end, range.end) << "bank " << range.bank;
    }
}

TEST_F(PresetsManagerTest, EmptyUserSubFolderIsABankWithNothingToLoad)
{
    WriteFactory("F1.preset");
    std::filesystem::create_directories(User("Empty"));
    WriteUser("Full/U1.preset");
    auto& presets = Create();

    // Banks: 1 = Empty (starts and ends at index 1), 2 = Full.
    int start = 0, end = 0;
    presets.GetBankRange(1, start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    // An empty bank has no first program, so the change is refused and no preset becomes current.
    EXPECT_FALSE(presets.ApplyProgramChange(1, 0, 1));
    EXPECT_EQ(presets.GetCurrentPresetIndex(), -1);

    // The index is the start of the bank plus the program number: bank 2 starts at 1, so program 0
    // selects index 1.
    EXPECT_TRUE(presets.ApplyProgramChange(2, 0, 1));
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 1);
    EXPECT_EQ(Text(presets.GetProgramName()), "U1");

    EXPECT_TRUE(presets.ApplyProgramChange(0, 0, 0));
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 0);
    // Bank 0 holds a single preset, so program 1 is past its end even though index 1 exists in the
    // next bank. This and the following refusals leave the current index at 0.
    EXPECT_FALSE(presets.ApplyProgramChange(0, 1, 0));
    EXPECT_FALSE(presets.ApplyProgramChange(-1, 0, 0));
    EXPECT_FALSE(presets.ApplyProgramChange(0, -1, 0));
    EXPECT_FALSE(presets.ApplyProgramChange(9, 0, 0));
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 0);
}

TEST_F(PresetsManagerTest, NextAndPreviousWithAndWithoutCyclingInBank)
{
    WriteBankedTree();
    auto& presets = Create();

    // Live covers the range 5 to 7, end excluded. Going on from 6 reaches 7, which is the first of
    // Studio without cycling, but wraps to 5 with it.
    struct Step
    {
        bool cycle;
        int from;
        int step;
        int expected;
    } steps[] = {
        {false, -1, -1, 8}, // no current preset: previous goes to the last one overall
        {false, -1, 1, 0},
        {false, 6, 1, 7},   // last of bank 1 (Live) to the first of bank 2 (Studio)
        {true, 6, 1, 5},    // wraps to the first of Live
        {true, 5, -1, 6},
        {false, 8, 1, 0},   // the very last goes to the first overall
        {true, 8, 1, 8},    // bank 3 holds one preset
        {true, 4, 1, 0},    // factory bank
        {false, 0, -1, 8},
        {true, -1, 1, 0},   // no valid current preset: the whole list is the range
    };
    for (const Step& s : steps)
    {
        presets.GetCycleNextPrevPresetInBankValue().SetValue(s.cycle);
        // Each row sets its own start, so no row depends on where the one before it ended.
        presets.SetCurrentPreset(s.from);
        ASSERT_EQ(presets.GetCurrentPresetIndex(), s.from);
        if (s.step > 0)
            presets.NextPreset();
        else
            presets.PreviousPreset();
        EXPECT_EQ(presets.GetCurrentPresetIndex(), s.expected)
            << "cycle " << s.cycle << " from " << s.from << " step " << s.step;
    }
}

TEST_F(PresetsManagerTest, SetCurrentPresetNamesTheBankAndRaisesTheEvent)
{
    WriteBankedTree();
    auto& presets = Create();
    // Events may already have been counted by now, so the test compares with this number and not
    // with zero.
    const int before = changed.runs;

    presets.SetCurrentPreset(7);
    EXPECT_EQ(Text(presets.GetProgramName()), "S1");
    EXPECT_EQ(changed.runs, before + 1);

    // A path that is in the list is turned back into its index, here 6.
    presets.SetCurrentPresetFilePath(User("Live/L2.preset").c_str());
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 6);
    EXPECT_EQ(Text(presets.GetProgramName()), "L2");

    const std::string outside = temp / "elsewhere/Loose One.preset";
    // This file does not exist and is in neither folder. The path is still kept, the name is the
    // file name without its extension, and the index becomes -1.
    presets.SetCurrentPresetFilePath(outside.c_str());
    EXPECT_EQ(presets.GetCurrentPresetIndex(), -1);
    EXPECT_EQ(Text(presets.GetProgramName()), "Loose One");
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), outside);
}

TEST_F(PresetsManagerTest, NoPresetsAtAllSteppingLoadsNothing)
{
    auto& presets = Create();
    presets.NextPreset();
    // Stepping on from -1 gives index 0 even in an empty list, so an index of 0 does not prove
    // that there is a preset. The name stays at the default text.
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 0);
    EXPECT_EQ(Text(presets.GetProgramName()), "Default Settings");
    EXPECT_FALSE(presets.ApplyProgramChange(0, 0, 1));
}

TEST_F(PresetsManagerTest, SaveThenLoadRoundTripsTheState)
{
    FakeDSPCoreOptions options;
    options.inputString = true;
    auto& presets = Create(options);
    const std::string path = User("Mine.preset");

    SetInputText("saved text");
    ASSERT_TRUE(presets.SavePreset(path.c_str(), nullptr));
    EXPECT_EQ(Text(presets.GetProgramName()), "Mine");
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), path);
    // The save rescans: the new file is the current (first user) preset.
    ASSERT_EQ(presets.GetUserPresets().GetCount(), 1);
    // There are no factory presets here, so the first user preset has index 0.
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 0);
    // Context "Preset": none of the instance's identity keys.
    EXPECT_FALSE(FileHasKey(path, "progName"));

    SetInputText("changed");
    // Clearing the selection first means that the index 0 checked below must have been found again
    // by the load, from the path.
    presets.SetCurrentPreset(-1);
    ASSERT_TRUE(presets.LoadPreset(path.c_str(), nullptr));
    EXPECT_EQ(InputText(), "saved text");
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 0);

    SetInputText("changed again");
    // Loading through the list entry has to restore the same state as loading by path.
    ASSERT_TRUE(presets.GetUserPresets().GetAt(0)->Load());
    EXPECT_EQ(InputText(), "saved text");
}

TEST_F(PresetsManagerTest, DefaultPresetFileAndLastInitPathAreSavedWithInitContext)
{
    WriteUser("Other.preset");
    // The IO configuration is switched on here, so the checks for a missing selectedIOConfig key
    // are made on a plugin that has one.
    auto& presets = Create({}, true, true);

    const std::string defaultPath = User("Default.preset");
    // The target is the default preset's own path, and that alone makes the save include progName.
    // The same call for Other.preset below leaves the key out.
    ASSERT_TRUE(presets.SavePreset(defaultPath.c_str(), nullptr));
    EXPECT_TRUE(FileHasKey(defaultPath, "progName"));
    EXPECT_FALSE(FileHasKey(defaultPath, "selectedIOConfig"));

    const std::string other = User("Other.preset");
    ASSERT_TRUE(presets.SavePreset(other.c_str(), nullptr));
    EXPECT_FALSE(FileHasKey(other, "progName"));

    // Loading with "Init" makes the manager remember this path. The next save to it then writes
    // progName, which the earlier save to the same file did not.
    ASSERT_TRUE(presets.LoadPreset(other.c_str(), "Init"));
    ASSERT_TRUE(presets.SavePreset(other.c_str(), nullptr));
    EXPECT_TRUE(FileHasKey(other, "progName"));
    EXPECT_FALSE(FileHasKey(other, "selectedIOConfig"));

    ASSERT_TRUE(presets.SaveDefaultPreset());
    EXPECT_TRUE(FileHasKey(defaultPath, "progName"));
}

TEST_F(PresetsManagerTest, WithoutHostStateTheFileHoldsAnEmptyPresetElement)
{
    FakeDSPCoreOptions options;
    options.inputString = true;
    auto& presets = Create(options, false);
    const std::string path = User("Empty.preset");
    // Saving still succeeds with the host state disabled; only the content of the element is left
    // out.
    ASSERT_TRUE(presets.SavePreset(path.c_str(), nullptr));

    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_NE(content.str().find("<Preset/>"), std::string::npos) << content.str();
}

TEST_F(PresetsManagerTest, UserDefaultWinsOverFactoryDefaultUntilDeleted)
{
    FakeDSPCoreOptions options;
    options.inputString = true;
    // A factory default is found even inside a sub-folder, unlike a user default, which must be in
    // the user folder itself.
    WriteFactory("Factory/Default.preset");
    WriteUser("Sub/Default.preset");
    auto& presets = Create(options);

    // Only the factory "Default" counts: one in a user sub-folder does not.
    ASSERT_TRUE(presets.LoadDefaultPreset());
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), Factory("Factory/Default.preset"));

    // Writes Default.preset directly into the user folder, and from then on that file is preferred
    // to the factory one.
    ASSERT_TRUE(presets.SaveDefaultPreset());
    ASSERT_TRUE(presets.LoadDefaultPreset());
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), User("Default.preset"));
    EXPECT_EQ(Text(presets.GetProgramName()), "Default");

    presets.DeleteDefaultPreset();
    EXPECT_FALSE(std::filesystem::exists(User("Default.preset")));
    // The factory default is found again on the same object, without building the plugin anew.
    ASSERT_TRUE(presets.LoadDefaultPreset());
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), Factory("Factory/Default.preset"));
}

TEST_F(PresetsManagerTest, WithoutDefaultPresetTheInputsReturnToTheirDefaults)
{
    FakeDSPCoreOptions options;
    options.inputString = true;
    WriteUser("Named.preset");
    auto& presets = Create(options);
    presets.SetCurrentPreset(0);
    SetInputText("edited");

    // Having no default file is not a failure: the call returns true and resets the input to
    // "initial". The current preset and its name stay as they were.
    EXPECT_TRUE(presets.LoadDefaultPreset());
    EXPECT_EQ(InputText(), "initial");
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 0);
    EXPECT_EQ(Text(presets.GetProgramName()), "Named");
}

TEST_F(PresetsManagerTest, CorruptOrMissingFileFailsAndChangesNothing)
{
    FakeDSPCoreOptions options;
    options.inputString = true;
    WriteUser("Good.preset");
    WriteUser("Bad.preset", "<Preset inputStrings=\"x\"><unclosed");
    // The length is passed because the content begins with a zero byte, at which a plain C string
    // would end. Three control bytes and seven letters make 10.
    WriteUser("Binary.preset", std::string("\0\1\2garbage", 10));
    auto& presets = Create(options);
    presets.SetCurrentPreset(2); // Bad, Binary, Good
    SetInputText("kept");
    // Selecting a preset raises an event, so the count is taken after it. The failed loads below
    // must not add to it.
    const int events = changed.runs;

    for (const std::string& path : {User("Bad.preset"), User("Binary.preset"), User("Missing.preset")})
    {
        EXPECT_FALSE(presets.LoadPreset(path.c_str(), nullptr)) << path;
        EXPECT_FALSE(presets.LoadPreset(path.c_str(), "Init")) << path;
    }
    // A null path is refused in the same way as a file that cannot be read.
    EXPECT_FALSE(presets.LoadPreset(nullptr, nullptr));
    // Through the list entry as well (Bad is the first user preset).
    EXPECT_FALSE(presets.GetUserPresets().GetAt(0)->Load());

    EXPECT_EQ(InputText(), "kept");
    EXPECT_EQ(presets.GetCurrentPresetIndex(), 2);
    EXPECT_EQ(Text(presets.GetProgramName()), "Good");
    // Neither the selection by index nor a failed load leaves a file path behind.
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), "");
    EXPECT_EQ(changed.runs, events);
}

TEST_F(PresetsManagerTest, HostileFolderEntriesAreSkippedWithoutHanging)
{
    WriteUser("Real.preset");
    WriteUser("a\\..\\..\\evil.preset");
    // The link leads back to the folder that holds it, so a scan that followed it would find the
    // same entries at every depth.
    std::filesystem::create_directory_symlink(settings->paths.userPresets, User("Loop"));
    // Opening a pipe for reading normally waits for a writer, so the scan must not open this entry
    // as if it were a file.
    ASSERT_EQ(mkfifo(User("Pipe.preset").c_str(), 0600), 0);
    auto& presets = Create();

    // The link back up, the name holding '\\' and the pipe are all left out.
    EXPECT_EQ(Names(presets.GetUserPresets()), (std::vector<std::string>{"Real"}));
    // The link does not show up as an empty sub-folder either.
    EXPECT_EQ(presets.GetUserPresetsFolder().GetSubFolders().GetCount(), 0);
}

// Links across a tree fan out: level i holds two links to level i + 1, so following them
// reaches the last level 2^12 times. Every folder is scanned once.
TEST_F(PresetsManagerTest, LinksToFoldersAreScannedOnceWhateverTheirCount)
{
    constexpr int Levels = 12;
    // The bound is inclusive: 12 levels of links need 13 folders, 0 to 12, since the last one is
    // only a target.
    for (int level = 0; level <= Levels; ++level)
        std::filesystem::create_directories(User("tree/" + std::to_string(level)));
    for (int level = 0; level < Levels; ++level)
        for (const char* link : {"a", "b"})
            std::filesystem::create_directory_symlink("../" + std::to_string(level + 1),
                                                      User("tree/" + std::to_string(level) + "/" + link));
    WriteUser("tree/" + std::to_string(Levels) + "/Deep.preset");
    WriteFactory("Factory.preset");
    std::filesystem::create_directory_symlink(settings->paths.userPresets + "tree/0", Factory("Shared"));
    auto& presets = Create();

    EXPECT_EQ(Names(presets.GetUserPresets()), (std::vector<std::string>{"Deep"}));
    // Deep is listed here as well as among the user presets, so a folder scanned for one tree is
    // still open to the other. It comes first because sub-folders precede the folder's own files.
    EXPECT_EQ(Names(presets.GetFactoryPresets()), (std::vector<std::string>{"Deep", "Factory"}));
}

// A pipe named like a preset blocks no load: it is refused at once.
TEST_F(PresetsManagerTest, LoadingAPipeNamedLikeAPresetFailsWithoutBlocking)
{
    // The plugin is created before the pipe exists, so only the load, and not the first scan, can
    // meet it.
    auto& presets = Create();
    const std::string pipe = User("Pipe.preset");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Starts as true, so the false expected below has to come from the load itself.
    bool loaded = true;
    EXPECT_TRUE(Velmo::Tests::RunsWithoutBlockingOn(
        pipe, [&] { return presets.LoadPreset(pipe.c_str(), nullptr); }, loaded));
    EXPECT_FALSE(loaded);
}

TEST_F(PresetsManagerTest, SavingToARelativePathOrWithoutUserFolderIsRefused)
{
    auto& presets = Create();
    // A relative path would depend on the working directory of the process. A refused path leaves
    // the program name and the file path untouched, unlike a write that fails.
    EXPECT_FALSE(presets.SavePreset("relative.preset", nullptr));
    EXPECT_FALSE(presets.SavePreset("", nullptr));
    EXPECT_FALSE(presets.SavePreset(nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists("relative.preset"));
    EXPECT_EQ(Text(presets.GetProgramName()), "Default Settings");
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), "");

    // The folder is cleared after construction, so the save must look at the settings when it is
    // called. With no folder in front, the name alone would be a relative path, hence the check in
    // the working directory.
    settings->paths.userPresets.clear();
    EXPECT_FALSE(presets.SaveDefaultPreset());
    EXPECT_FALSE(std::filesystem::exists("Default.preset"));
}

TEST_F(PresetsManagerTest, DeletingTheDefaultPresetLeavesAFolderOfThatNameAlone)
{
    // A folder takes the exact path that the default preset would have, and the deletion must
    // leave it in place.
    std::filesystem::create_directories(User("Default.preset"));
    auto& presets = Create();
    presets.DeleteDefaultPreset();
    EXPECT_TRUE(std::filesystem::is_directory(User("Default.preset")));
}

TEST_F(PresetsManagerTest, FailedSaveStillNamesTheTargetAndRescans)
{
    auto& presets = Create();
    // The parent folder does not exist and the save does not create it, so the write fails.
    const std::string path = temp / "missing-folder/Lost.preset";
    // Written after the first scan, so it can only be counted if the failed save scans the folders
    // again.
    WriteUser("Appeared.preset");
    EXPECT_FALSE(presets.SavePreset(path.c_str(), nullptr));
    // The name and path already point to the target although the save returned false, so they do
    // not show that the file exists.
    EXPECT_EQ(Text(presets.GetProgramName()), "Lost");
    EXPECT_EQ(Text(presets.GetCurrentPresetFilePath()), path);
    EXPECT_EQ(presets.GetUserPresets().GetCount(), 1);
}
} // namespace
