// The hosted VST 2 value: saving and restoring with paths relative to the plug-in folders,
// the missing state, stored paths outside the folders, moved modules and their cache, shell
// plug-ins and their iteration, the module file loader, the search's name checks, and stored
// slots whose module path names something that is no module file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/VST3/VST3Module.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST2/VSTShellIterator.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "VST2TestModules.h"

namespace Velmo::Tests
{
namespace
{

namespace fs = std::filesystem;
using namespace Audio::VSTHost;
using Serialization::CMemDataObject;

// Gives each test a temporary folder of its own as the default VST 2 folder and an empty
// moved-module cache. The folder setting, the cache and the two callbacks outlive a single test,
// so SetUp and TearDown have to put them back.
class VST2Value : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::VST2::SetDefaultVST2Folders(root.Path().c_str());
        CMovedModuleCache::Get().Clear();
    }
    void TearDown() override
    {
        Platform::VST2::SetDefaultVST2Folders(nullptr);
        // The file loader test installs lambdas that capture its locals by reference. Dropping
        // them here keeps a later test from calling into variables that are gone.
        SetHostedPluginChooser(nullptr);
        SetHostedPluginErrorReporter(nullptr);
    }
    // Copies a test module into the plug-in folder and returns its path there.
    std::string Install(const std::string& module, const std::string& relative)
    {
        const std::string path = root / relative;
        // copy_file does not create folders, so the parents of a nested path such as
        // New/Deep/Echo.so have to exist first.
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(VST2ModulePath(module), path, fs::copy_options::overwrite_existing);
        return path;
    }
    static float Param(CVSTPluginPropertyValue& value, int index)
    {
        // The chain is walked on each call and nothing is kept, so the helper still reads the
        // right object after a reload has replaced the plug-in. It needs a loaded plug-in.
        auto* processor = value.GetPlugin()->GetValue()->GetAudioProcessor();
        return float(processor->GetParams().GetAt(index)->GetValue());
    }
    static void SetParam(CVSTPluginPropertyValue& value, int index, double v)
    {
        value.GetPlugin()->GetValue()->GetAudioProcessor()->GetParams().GetAt(index)->SetValue(v);
    }

    // GoogleTest builds a new fixture for each test, so modules installed by one test are not
    // found by another's search.
    CTemporaryFolder root;
};

// The round trip: a value loaded from the plug-in folder is written to a memory stream, and a
// second value rebuilds the plug-in and its parameter from that stream alone.
TEST_F(VST2Value, SavesRelativePathAndRestoresStateIntoAFreshValue)
{
    const std::string path = Install("VST2TestParams", "Fx/Echo.so");
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(path, 0));
    const int id = value.GetUniqueID();
    EXPECT_NE(id, 0);
    SetParam(value, 1, 0.625);

    CMemDataObject stream;
    ASSERT_TRUE(value.Serialize(stream));
    char* stored = nullptr;
    ASSERT_TRUE(stream.ReadString("path", &stored));
    // Both the plug-in folder and the extension are cut: root/Fx/Echo.so is stored as Fx/Echo, and
    // reading puts them back, as the GetModulePath() check below shows.
    EXPECT_STREQ(stored, "Fx/Echo");
    // ReadString hands over an array that the caller has to delete.
    delete[] stored;
    EXPECT_TRUE(stream.HasValue(CVSTPluginPropertyValue::StateKey(id).c_str()));

    CVSTPluginPropertyValue restored;
    ASSERT_TRUE(restored.DeSerialize(stream));
    ASSERT_NE(restored.GetPlugin(), nullptr);
    EXPECT_EQ(restored.GetModulePath(), path);
    EXPECT_FLOAT_EQ(Param(restored, 1), 0.625f);
    EXPECT_STREQ(restored.GetPluginName().GetCString(), "Test Effect");

    // The same path and ID again: the plug-in stays, only its state is applied.
    CVST2TestModule log("VST2TestParams");
    // Moves the parameter away from the stored 0.625, so that finding 0.625 again proves the
    // second read applied the state even though the plug-in object stayed.
    SetParam(restored, 1, 0.0);
    void* before = restored.GetPlugin()->GetValue();
    ASSERT_TRUE(restored.DeSerialize(stream));
    EXPECT_EQ(restored.GetPlugin()->GetValue(), before);
    EXPECT_FLOAT_EQ(Param(restored, 1), 0.625f);
}

// A slot whose module is not there has to survive a load and a save without loss: the value parks
// the record it read and writes the same path, ID and state back.
TEST_F(VST2Value, MissingModuleKeepsPathIDAndStateVerbatim)
{
    CMemDataObject stream;
    stream.WriteString("type", "vst");
    stream.WriteString("path", "Gone/Echo");
    // The ID also names the state's key: 42 here goes with the object "plugin42" below.
    stream.WriteInt("pluginID", 42);
    stream.WriteBool("savedState", true);
    CMemDataObject state;
    state.WriteInt("version", 2);
    state.WriteBool("bypassed", false);
    state.WriteInt("uniqueID", 42);
    state.WriteDouble("p0", 0.25);
    state.WriteInt("programNumber", 1);
    state.WriteString("programName", "Warm");
    stream.WriteObject("plugin42", Serialization::CMemDataObjectWriter(&state));
    stream.WriteString("pluginName", "Old Echo");

    CVSTPluginPropertyValue value;
    // Reading succeeds although no plug-in results; a missing module is not a failed read.
    EXPECT_TRUE(value.DeSerialize(stream));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_TRUE(value.HasParkedState());
    EXPECT_STREQ(value.GetPluginName().GetCString(), "Old Echo");

    CMemDataObject written;
    value.Serialize(written);
    char* path = nullptr;
    written.ReadString("path", &path);
    EXPECT_STREQ(path, "Gone/Echo");
    delete[] path;
    std::int32_t id = 0;
    written.ReadInt("pluginID", &id);
    EXPECT_EQ(id, 42);
    CVSTStateData writtenState;
    ASSERT_TRUE(written.ReadObject("plugin42", writtenState));
    double p0 = 0.0;
    writtenState.GetData().ReadDouble("p0", &p0);
    EXPECT_DOUBLE_EQ(p0, 0.25);
    // Comparing the counts shows that entries not checked one by one, such as programNumber and
    // programName, are kept too: six went in and six must come out.
    EXPECT_EQ(writtenState.GetData().GetCount(), state.GetCount());

    // The unsigned form of negative IDs names the key; a key without the ID is still read.
    EXPECT_EQ(CVSTPluginPropertyValue::StateKey(-2), "plugin4294967294");
    // The ID is taken modulo 2^32, so -1 becomes 4294967296 - 1 = 4294967295.
    EXPECT_EQ(CVSTPluginPropertyValue::StateKey(-1), "plugin4294967295");
}

// Checks the folder rule twice over: directly through IsInsideAllowedFolders, and through
// DeSerialize, which must leave the value without a plug-in even though the stored path names a
// real module.
TEST_F(VST2Value, StoredPathOutsideThePluginFoldersIsNotLoaded)
{
    CTemporaryFolder elsewhere;
    const std::string outside = elsewhere / "Echo.so";
    fs::copy_file(VST2ModulePath("VST2TestParams"), outside);
    CMemDataObject stream;
    stream.WriteString("type", "vst");
    stream.WriteString("path", (elsewhere / "Echo").c_str());
    stream.WriteInt("pluginID", 0);
    stream.WriteBool("savedState", false);
    CVSTPluginPropertyValue value;
    value.DeSerialize(stream);
    EXPECT_EQ(value.GetPlugin(), nullptr);
    // The refused path is still kept, with the extension added back.
    EXPECT_EQ(value.GetModulePath(), outside);

    // Climbing out of a root is refused the same way.
    Install("VST2TestParams", "Fx/Echo.so");
    // Fx/.. leads back to the root and the second .. leaves it, so the path ends in a sibling
    // folder x, although its text begins with the root.
    EXPECT_FALSE(IsInsideAllowedFolders(root / "Fx/../../x/Echo.so", {root.Path()}));
    EXPECT_TRUE(IsInsideAllowedFolders(root / "Fx/Echo.so", {root.Path()}));
    // A relative path is not inside any folder here, not even one that would exist under the root.
    EXPECT_FALSE(IsInsideAllowedFolders("Fx/Echo.so", {root.Path()}));

    // Folders are compared as the system resolves them: another letter case is another
    // folder, and a link inside a root that leads out of it is outside.
    CTemporaryFolder home;
    fs::create_directories(home / ".vst");
    fs::create_directories(home / ".VST");
    fs::copy_file(VST2ModulePath("VST2TestParams"), home / ".VST/Echo.so");
    // The link makes .vst/Out/Echo.so a path to the real module in the other temporary folder, so
    // its refusal is not due to a missing file.
    fs::create_directory_symlink(elsewhere.Path(), home / ".vst/Out");
    // DeSerialize takes its folders from this setting, so it has to name .vst for the loop below;
    // the fixture's root is put back after it.
    Platform::VST2::SetDefaultVST2Folders((home / ".vst").c_str());
    EXPECT_FALSE(IsInsideAllowedFolders(home / ".VST/Echo.so", {home / ".vst"}));
    EXPECT_FALSE(IsInsideAllowedFolders(home / ".vst/Out/Echo.so", {home / ".vst"}));
    fs::copy_file(VST2ModulePath("VST2TestParams"), home / ".vst/Echo.so");
    EXPECT_TRUE(IsInsideAllowedFolders(home / ".vst/Echo.so", {home / ".vst"}));
    // Both stored paths lead to existing modules, and .vst/Echo.so, copied just above, has the
    // same file name inside the allowed folder. A null plug-in therefore also shows that the
    // allowed one was not loaded in their place.
    for (const std::string& stored : {home / ".VST/Echo", home / ".vst/Out/Echo"})
    {
        CMemDataObject cased;
        cased.WriteString("type", "vst");
        cased.WriteString("path", stored.c_str());
        cased.WriteInt("pluginID", 0);
        cased.WriteBool("savedState", false);
        CVSTPluginPropertyValue refused;
        refused.DeSerialize(cased);
        EXPECT_EQ(refused.GetPlugin(), nullptr) << stored;
    }
    Platform::VST2::SetDefaultVST2Folders(root.Path().c_str());

    // A module the user pointed at opens its folder for this run.
    CVSTPluginPropertyValue located;
    CMemDataObject missing;
    missing.WriteString("path", (elsewhere / "Echo").c_str());
    missing.WriteInt("pluginID", 0);
    missing.WriteBool("savedState", false);
    // Reading the record first gives the value the ID that LocatePlugin compares with. The test
    // effect reports 0x51785431, so the file is refused although it exists.
    located.DeSerialize(missing);
    EXPECT_FALSE(located.LocatePlugin(outside)); // the effect's ID is not 0
}

// Nothing exists at the stored path Old/Echo, so the value searches the plug-in folders for the
// file name Echo.so and takes the one in New/Deep. The ID 0 in the record does not prevent the
// load.
TEST_F(VST2Value, MovedModuleIsFoundByNameAndCached)
{
    const std::string moved = Install("VST2TestParams", "New/Deep/Echo.so");
    CMemDataObject stream;
    stream.WriteString("type", "vst");
    stream.WriteString("path", (root / "Old/Echo").c_str());
    stream.WriteInt("pluginID", 0);
    stream.WriteBool("savedState", false);
    CVSTPluginPropertyValue value;
    value.DeSerialize(stream);
    ASSERT_NE(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetModulePath(), moved);
    // The cache key is the saved path with its extension, not the shorter form that was stored in
    // the stream.
    EXPECT_EQ(CMovedModuleCache::Get().Lookup(root / "Old/Echo.so"), moved);
}

// Echo_x64.so resembles the saved name, and its ID matches the record, but finding that out would
// mean running the module's code. Reading a slot must not do that; only a search with the last
// argument true may.
TEST_F(VST2Value, RenamedModuleIsNotLoadedWhileReadingASlot)
{
    const std::string renamed = Install("VST2TestParams", "Fx/Echo_x64.so");
    CMemDataObject stream;
    stream.WriteString("path", "Fx/Echo");
    stream.WriteInt("pluginID", 0x51785431);
    stream.WriteBool("savedState", false);
    // Has to come before DeSerialize: constructing it clears the log, so an "entry" line found
    // afterwards could only come from the load under test.
    CVST2TestModule log("VST2TestParams");
    CVSTPluginPropertyValue value;
    value.DeSerialize(stream);
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_TRUE(log.Lines("entry").empty());

    // An explicit search by unique ID (the slot menu's) does load the candidates.
    EXPECT_EQ(FindMovedModule(root / "Fx/Echo.so", 0x51785431, {root.Path()}, true), renamed);
    // The hit comes from the path alone: 1234 is not the effect's ID and loading candidates is
    // off, yet the entry cached by the call above answers.
    EXPECT_EQ(FindMovedModule(root / "Fx/Echo.so", 1234, {root.Path()}, false), renamed); // cached
    // Without this the cached entry would answer the next call as well, and the comparison of IDs
    // would not be reached.
    CMovedModuleCache::Get().Clear();
    EXPECT_EQ(FindMovedModule(root / "Fx/Echo.so", 1234, {root.Path()}, true), "");
}

// Setting the option to the value it already has must keep the same plug-in object. After the real
// change only the parameter is compared, because the object may be a new one.
TEST_F(VST2Value, AutoScaleToggleReloadsWithTheState)
{
    const std::string path = Install("VST2TestParams", "Echo.so");
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(path, 0));
    SetParam(value, 2, 0.375);
    void* first = value.GetPlugin()->GetValue();
    value.SetAutoScale(false);
    EXPECT_EQ(value.GetPlugin()->GetValue(), first);
    value.SetAutoScale(true);
    ASSERT_NE(value.GetPlugin(), nullptr);
    EXPECT_FLOAT_EQ(Param(value, 2), 0.375f);

    // A clone shares the plug-in and outlives the original's reference.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> clone(value.Clone());
    // The static_cast checks nothing, so the ID asked for has to be that of the class it casts to.
    auto* copy = static_cast<CVSTPluginPropertyValue*>(clone->GetInterface(CVSTPluginPropertyValue::ClassId));
    EXPECT_EQ(copy->GetPlugin(), value.GetPlugin());
}

// Switching the factor in either direction must carry the parameters over, and they stay reachable
// under the same index while the plug-in is wrapped.
TEST_F(VST2Value, OversamplingWrapsAFreshPluginThatKeepsTheState)
{
    const std::string path = Install("VST2TestParams", "Echo.so");
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(path, 0));
    SetParam(value, 3, 0.25);
    value.SetOversampling(2.0, 1);
    ASSERT_NE(value.GetPlugin(), nullptr);
    EXPECT_FLOAT_EQ(Param(value, 3), 0.25f);
    CMemDataObject stream;
    value.Serialize(stream);
    // The state is still filed under the plug-in's own ID while oversampling is on.
    EXPECT_TRUE(stream.HasValue(CVSTPluginPropertyValue::StateKey(value.GetUniqueID()).c_str()));
    // Changed while wrapped, so the 0.5 expected after switching back can only come from the
    // wrapped plug-in's current state, not from the 0.25 set at the start.
    SetParam(value, 3, 0.5);
    value.SetOversampling(1.0, 1);
    EXPECT_FLOAT_EQ(Param(value, 3), 0.5f);
}

// One shell file holds several effects, and the second argument of LoadPlugin picks one by its ID.
// The iterator lists them as factories, in the shell's order.
TEST_F(VST2Value, ShellSubPluginsLoadByIDAndIterate)
{
    const std::string path = Install("VST2TestShell", "Shell.so");
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(path, 1000));
    EXPECT_STREQ(value.GetPluginName().GetCString(), "Shell One");
    EXPECT_EQ(value.GetUniqueID(), 1000);

    CVSTPluginIterator iterator(path);
    std::vector<std::pair<std::string, int>> found;
    for (iterator.Begin(); !iterator.IsAtEnd(); iterator.Next())
        found.emplace_back(iterator.Get()->GetName(), static_cast<const CVSTPluginPropertyValueFactory*>(iterator.Get())->GetUniqueID());
    // The ID -2 checks that a negative ID is listed like the others and does not end the
    // enumeration.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{
                         {"Shell One", 1000}, {"Shell Two", -2}, {"Shell Three", 0x51785333}}));
    // Every start enumerates from the first again.
    iterator.Begin();
    EXPECT_STREQ(iterator.Get()->GetName(), "Shell One");
    iterator.Stop();
    EXPECT_TRUE(iterator.IsAtEnd());

    // An ordinary module: one factory with ID 0 whose value takes the real ID.
    const std::string plain = Install("VST2TestParams", "Plain.so");
    CVSTPluginIterator single(plain);
    single.Begin();
    ASSERT_FALSE(single.IsAtEnd());
    EXPECT_STREQ(single.Get()->GetName(), "Test Effect");
    std::unique_ptr<Audio::PluginHost::IAudioPluginPropertyValue> created(single.Get()->CreateValue());
    ASSERT_NE(created, nullptr);
    // The created value is held on its own and is still used after the iterator has moved past the
    // factory that made it.
    single.Next();
    EXPECT_TRUE(single.IsAtEnd());
    auto* vst = static_cast<CVSTPluginPropertyValue*>(created->GetInterface(CVSTPluginPropertyValue::ClassId));
    EXPECT_EQ(vst->GetUniqueID(), 0x51785431);
}

// Follows the loader through its three outcomes: a choice made, a choice cancelled, and a module
// that cannot be loaded. Only the last one may report an error.
TEST_F(VST2Value, FileLoaderChoosesAmongAShellAndReportsBrokenModules)
{
    const std::string shell = Install("VST2TestShell", "Shell.so");
    std::vector<std::string> shown;
    std::string title;
    // The chooser returns an index into the names it was shown, so 1 picks the second, "Shell
    // Two", whose ID is -2. The lambda captures this variable by reference, so assigning it later
    // changes the next answer.
    int answer = 1;
    SetHostedPluginChooser([&](const char* t, const char* prompt, const std::vector<std::string>& names)
                           {
                               title = t;
                               shown = names;
                               return answer;
                           });
    std::vector<std::string> errors;
    SetHostedPluginErrorReporter([&](const char* caption, const char* text)
                                 { errors.push_back(std::string(caption) + "|" + text); });

    CVSTPluginPropertyLoader loader;
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> value(loader.Load(shell.c_str()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(title, "VST Plug-In Shell - Select");
    EXPECT_EQ(shown.size(), 3u);
    auto* vst = static_cast<CVSTPluginPropertyValue*>(value->GetInterface(CVSTPluginPropertyValue::ClassId));
    EXPECT_EQ(vst->GetUniqueID(), -2);

    // A negative answer means cancelled: Load returns null and, as the user did this on purpose,
    // stays silent.
    answer = -1;
    EXPECT_EQ(loader.Load(shell.c_str()), nullptr);
    EXPECT_TRUE(errors.empty());

    const std::string broken = Install("VST2TestNoEntry", "Broken.so");
    EXPECT_EQ(loader.Load(broken.c_str()), nullptr);
    // An ASSERT, since errors[0] is read next and must exist.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error Loading the Plug-In|Could not load \"Broken\"\n\nPlease check that this is a "
                         "compatible 64-bit Intel VST plug-in.");

    DataModel::Objects::CNamedObjectsFactoryAggregate registry;
    RegisterVST2Loaders(registry);
    for (const char* name : {"so_file_loader", "dll_file_loader"})
    {
        void* object = registry.CreateObject(name, DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId, nullptr);
        ASSERT_NE(object, nullptr) << name;
        // The object is destroyed under the same interface ID it was created with, as the registry
        // only has an untyped pointer to go by.
        registry.DestroyObject(object, DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId);
    }
}

TEST(VST2Search, NameChecksRootsAndCache)
{
    CVSTPluginFileChecker checker("Echo.so", 7);
    EXPECT_EQ(checker.GetMinimumPrefix(), 2u);
    // "Ec.so" shares two letters with "Echo.so", which is the minimum prefix, and still fails, so
    // the prefix is not the only test. The extension is compared with its case: "Echo.SO" fails
    // too.
    const std::pair<const char*, bool> names[] = {
        {"Ech.so", true}, {"Echo_x64.so", true}, {"Ec.so", false}, {"Echo.SO", false}, {"Other.so", false}};
    for (auto [name, passes] : names)
        EXPECT_EQ(checker.PassesNameTests(name), passes) << name;

    // Empty entries are dropped, a slash at the end is cut and backslashes become slashes, so
    // seven characters of separators leave just two roots.
    EXPECT_EQ(MakeSearchRoots(";/a/b/;;/c\\d;"), (SearchRoots{"/a/b", "/c/d"}));
    // Here the root matches without regard to letter case, unlike in IsInsideAllowedFolders, and
    // the part that is left keeps its own spelling.
    EXPECT_EQ(MakeRelativeToRoots("/A/B/Fx/Echo.so", {"/x", "/a/b"}), "Fx/Echo.so");
    EXPECT_EQ(MakeRelativeToRoots("/elsewhere/Echo.so", {"/a/b"}), "/elsewhere/Echo.so");
    EXPECT_EQ(CVSTPluginPropertyValue::StoredPath("/a/b/Fx.v2/Echo.so", {"/a/b"}), "Fx.v2/Echo");
    // The dot in the folder name Fx.v2 must not be taken for the start of an extension when the
    // file itself has none.
    EXPECT_EQ(CVSTPluginPropertyValue::StoredPath("/a/b/Fx.v2/Echo", {"/a/b"}), "Fx.v2/Echo");

    CMovedModuleCache& cache = CMovedModuleCache::Get();
    cache.Clear();
    for (int i = 0; i < 65; ++i)
        cache.Insert("/saved/" + std::to_string(i), "/found/" + std::to_string(i));
    // The cache holds 64 entries: the 65th insert, number 64, pushed out number 0.
    EXPECT_EQ(cache.GetSize(), 64u);
    EXPECT_EQ(cache.Lookup("/saved/0"), "");
    // This lookup also makes entry 1 the most recently used, which is why the next insert drops 2
    // and not 1.
    EXPECT_EQ(cache.Lookup("/saved/1"), "/found/1");
    cache.Insert("/saved/65", "/found/65"); // drops 2, the least recent now
    EXPECT_EQ(cache.Lookup("/saved/2"), "");
    EXPECT_EQ(cache.Lookup("/saved/1"), "/found/1");
    cache.Clear();
}

TEST(VST2Search, WalkDoesNotFollowLinksToFolders)
{
    CTemporaryFolder root, other;
    // The only Echo.so lies behind the link at first, so an empty result proves that the link was
    // not followed.
    other.WriteFile("Sub/Echo.so", "x");
    fs::create_directory_symlink(other.Path(), root / "link");
    EXPECT_EQ(FindModuleInRoots({root.Path()}, "Echo.so"), "");
    root.WriteFile("b/Echo.so", "x");
    root.WriteFile("a/c/Echo.so", "x");
    // The walk finishes folder a with its subfolders before it turns to b, so a/c/Echo.so wins
    // although b/Echo.so was written first and lies one level higher.
    EXPECT_EQ(FindModuleInRoots({root.Path()}, "Echo.so"), root / "a/c/Echo.so");
}

// A stored slot whose module path (or the file the moved-module search meets) is a FIFO, a
// device, a dangling link or a folder: the load neither blocks nor loads it; the slot keeps
// its record, and a real module further on is still found. Run in a child under an alarm:
// a loader that opened a FIFO would wait for a writer for ever.
TEST_F(VST2Value, StoredSlotsNamingNoModuleFileLoadNothingAndNeverBlock)
{
    struct SCase
    {
        const char* name;
        // Makes the entry at `path` (without the extension: the stored record adds it).
        void (*make)(const std::string& path);
    };
    // Lambdas without captures convert to the plain function pointer in SCase, so each gets all it
    // needs from the path.
    const SCase cases[] = {
        {"fifo", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
        {"device", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
        {"dangling link", [](const std::string& path) { fs::create_symlink(path + ".gone", path); }},
        {"folder", [](const std::string& path) { fs::create_directories(path); }},
    };
    EXPECT_EXIT(
        {
            alarm(30);
            int failures = 0;
            auto check = [&](bool ok, const std::string& what)
            {
                // A failed EXPECT in the child would not count in the parent, so failures are
                // printed and counted here and reach the test through the exit code.
                if (!ok)
                {
                    std::fprintf(stderr, "failed: %s\n", what.c_str());
                    ++failures;
                }
            };
            int n = 0;
            for (const SCase& c : cases)
            {
                // Each case has its own folder, so the stored path Case0/Echo is not affected by
                // what another case leaves behind.
                const std::string folder = "Case" + std::to_string(n++);
                fs::create_directories(root / folder);
                c.make(root / (folder + "/Echo.so"));
                // At the stored path itself.
                CMemDataObject stream;
                stream.WriteString("type", "vst");
                stream.WriteString("path", (folder + "/Echo").c_str());
                stream.WriteInt("pluginID", 42);
                stream.WriteBool("savedState", false);
                CVSTPluginPropertyValue value;
                value.DeSerialize(stream);
                check(value.GetPlugin() == nullptr, std::string(c.name) + ": loaded");
                CMemDataObject written;
                value.Serialize(written);
                char* path = nullptr;
                written.ReadString("path", &path);
                // The record has to come back unchanged even though nothing was loaded from it.
                check(path && std::string(path) == folder + "/Echo", std::string(c.name) + ": path lost");
                delete[] path;

                // Met by the moved-module search before the real module.
                CMovedModuleCache::Get().Clear();
                const std::string moved = folder + "/Z/Echo.so";
                fs::create_directories(root / (folder + "/Z"));
                fs::copy_file(VST2ModulePath("VST2TestParams"), root / moved);
                CMemDataObject elsewhere;
                elsewhere.WriteString("type", "vst");
                // All cases search for this same saved path, so the cache has to be cleared above:
                // otherwise it could answer with the previous case's module, which is deleted
                // below.
                elsewhere.WriteString("path", (root / "Old/Echo").c_str());
                elsewhere.WriteInt("pluginID", 0);
                elsewhere.WriteBool("savedState", false);
                CVSTPluginPropertyValue found;
                found.DeSerialize(elsewhere);
                check(found.GetModulePath() == root / moved, std::string(c.name) + ": search gave " + found.GetModulePath());
                fs::remove_all(root / (folder + "/Z"));
                // With Z removed and the entry no longer called Echo.so, the next case's search by
                // name meets only its own files.
                fs::rename(root / (folder + "/Echo.so"), root / (folder + "/Gone.so"));
            }

            // A VST 3 bundle whose binary is a FIFO.
            const std::string bundle = root / "Fifo.vst3/Contents/x86_64-linux";
            fs::create_directories(bundle);
            mkfifo((bundle + "/Fifo.so").c_str(), 0600);
            Platform::VST3::SetVST3Folders(root.Path().c_str());
            CMemDataObject stream;
            stream.WriteString("type", "vst3");
            stream.WriteString("path", "Fifo");
            stream.WriteString("pluginID", "{00000000-0000-0000-0000-000000000001}");
            stream.WriteBool("savedState", false);
            Audio::VST3Host::CVST3PluginPropertyValue value;
            value.DeSerialize(stream);
            check(value.GetPlugin() == nullptr, "VST 3 bundle with a FIFO: loaded");
            std::_Exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Velmo::Tests
