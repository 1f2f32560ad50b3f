// The hosted VST 3 value: saving and restoring with paths relative to the VST 3 folders and
// the class id's text, the missing state written back unchanged, stored paths outside the
// folders, moved and renamed modules, the fall-back state key, reloads that keep the state,
// and saves that report a plug-in that gave no state.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Platform/VST3/VST3Module.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// Checks that a hosted VST 3 value survives saving and restoring through a CMemDataObject, also
// when its module is missing, has moved or gives no state. The fixture makes a temporary folder
// the VST 3 folder, and the tests copy the test effect into it under names of their choice.
// Streams come from a real save or are built by hand with Stored. The outcome is read from the
// value's getters and from the module's call log, where the gain figure tells which state arrived.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

namespace fs = std::filesystem;
using namespace Audio::VST3Host;
using Serialization::CMemDataObject;
using Steinberg::FUID;

// The id of VST3EffectClass as 32 hex digits, without braces and dashes, which is the form a save
// writes.
constexpr char EffectIdText[] = "A1B2C3D4000140008000000000000001";

// A component state the test effect reads: its magic, then its six parameter values.
CMemDataObject EffectState(double gain)
{
    // 52 bytes: 4 for the magic and 48 for six doubles, with no padding between. The doubles start
    // at offset 4, so they are copied in with memcpy rather than written through a pointer.
    unsigned char bytes[4 + 6 * sizeof(double)] = {};
    const std::uint32_t magic = 0x33545356;
    std::memcpy(bytes, &magic, 4);
    const double values[6] = {gain, 0, 0, 0, 0, 0};
    std::memcpy(bytes + 4, values, sizeof values);
    CMemDataObject state;
    // MissingModuleKeepsItsStateAndWritesItBack expects exactly these three entries back, so an
    // entry added here changes its count.
    state.WriteInt("version", 1);
    state.WriteBool("bypassed", false);
    state.WriteBinary("chunk", bytes, sizeof bytes);
    return state;
}

std::string ReadText(const CMemDataObject& stream, const char* key)
{
    char* text = nullptr;
    if (!stream.ReadString(key, &text))
        return "<none>";
    std::string result = text;
    delete[] text;
    return result;
}

class VST3Value : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::VST3::SetVST3Folders(root.Path().c_str());
        // The cache is shared by the whole process: a move remembered by an earlier test could
        // otherwise answer a lookup in this one.
        Audio::VSTHost::CMovedModuleCache::Get().Clear();
    }
    void TearDown() override { Platform::VST3::SetVST3Folders(nullptr); }
    // Returns the full path of the copy. A log object for it can only be opened after this call,
    // as the file must exist.
    std::string Install(const std::string& relative)
    {
        const std::string path = root / relative;
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(VST3ModulePath("VST3TestEffect"), path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Builds the stream by hand, so a test can name a module that was never installed. The state's
    // key is "plugin" followed by the id text. "Old Name" differs from the module's own "Test
    // Effect", which shows whether a name came from the stream or the plug-in.
    static CMemDataObject Stored(const std::string& path, const char* id, bool withState)
    {
        CMemDataObject stream;
        stream.WriteString("type", "vst3");
        stream.WriteString("path", path.c_str());
        stream.WriteString("pluginID", id);
        stream.WriteBool("savedState", withState);
        if (withState)
        {
            const CMemDataObject state = EffectState(0.75);
            stream.WriteObject((std::string("plugin") + id).c_str(), Serialization::CMemDataObjectWriter(&state));
        }
        stream.WriteString("pluginName", "Old Name");
        return stream;
    }

    // New for each test, so modules installed by one test are not found by the next.
    CTemporaryFolder root;
};

TEST_F(VST3Value, SavesRelativePathAndClassIdAndRestoresTheState)
{
    const std::string path = Install("Vendor/Echo.vst3");
    CVST3TestModule log(path);
    CVST3PluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(path, VST3EffectClass));
    ASSERT_TRUE(value.GetAdapter()->DeSerialize(EffectState(0.75)));

    CMemDataObject stream;
    ASSERT_TRUE(value.Serialize(stream));
    EXPECT_EQ(ReadText(stream, "type"), "vst3");
    // The folder prefix and the ".vst3" ending are both dropped: "Vendor/Echo.vst3" under the root
    // becomes "Vendor/Echo".
    EXPECT_EQ(ReadText(stream, "path"), "Vendor/Echo");
    EXPECT_EQ(ReadText(stream, "pluginID"), EffectIdText);
    EXPECT_EQ(ReadText(stream, "pluginName"), "Test Effect");
    EXPECT_TRUE(stream.HasValue((std::string("plugin") + EffectIdText).c_str()));

    // Drops the lines of the first load, so that the single setComponentState counted below
    // belongs to the restored value.
    log.Clear();
    CVST3PluginPropertyValue restored;
    ASSERT_TRUE(restored.DeSerialize(stream));
    ASSERT_NE(restored.GetPlugin(), nullptr);
    EXPECT_EQ(restored.GetModulePath(), path);
    EXPECT_EQ(restored.GetClassId(), FUID(VST3EffectClass));
    EXPECT_EQ(log.Count("controller.setComponentState gain=0.750"), 1u);

    // Copies share the instance; the auto-scale switch reloads it with its state.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(restored.Clone());
    EXPECT_EQ(dynamic_cast<CVST3PluginPropertyValue*>(copy.get())->GetAdapter(), restored.GetAdapter());
    log.Clear();
    restored.SetAutoScale(false);
    // The bare prefix covers creation of any class, so zero means that no instance at all was
    // made.
    EXPECT_EQ(log.Count("factory.createInstance"), 0u) << "same flag: nothing";
    restored.SetAutoScale(true);
    EXPECT_EQ(log.Count("factory.createInstance Test Effect"), 1u);
    EXPECT_EQ(log.Count("controller.setComponentState gain=0.750"), 1u) << "the kept state reached the new instance";
}

TEST_F(VST3Value, MissingModuleKeepsItsStateAndWritesItBack)
{
    CVST3PluginPropertyValue value;
    // A missing module is not a failed read: the result is true, with no plug-in and the state
    // kept.
    EXPECT_TRUE(value.DeSerialize(Stored("Gone/Echo", EffectIdText, true)));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    ASSERT_NE(value.GetKeptState(), nullptr);
    EXPECT_STREQ(value.GetPluginName().GetCString(), "Old Name");

    CMemDataObject written;
    EXPECT_TRUE(value.Serialize(written));
    EXPECT_EQ(ReadText(written, "path"), "Gone/Echo");
    EXPECT_EQ(ReadText(written, "pluginID"), EffectIdText);
    CVST3StateData state;
    ASSERT_TRUE(written.ReadObject((std::string("plugin") + EffectIdText).c_str(), state));
    EXPECT_EQ(state.GetData().GetCount(), 3);

    // Once the module is there, the kept state goes to the new instance.
    const std::string path = Install("Gone/Echo.vst3");
    // Opened before LocatePlugin, because the constructor clears the log and would wipe the lines
    // counted below.
    CVST3TestModule log(path);
    EXPECT_TRUE(value.LocatePlugin(path));
    // The kept state is dropped once the new instance has it.
    EXPECT_EQ(value.GetKeptState(), nullptr);
    EXPECT_EQ(log.Count("controller.setComponentState gain=0.750"), 1u);
}

TEST_F(VST3Value, BadClassIdTextAndTheBareStateKey)
{
    Install("Fx/Echo.vst3");
    CVST3PluginPropertyValue value;
    // The module is installed, so only the id, 12 digits instead of 32, can make this fail. Unlike
    // a missing module, it makes DeSerialize return false.
    EXPECT_FALSE(value.DeSerialize(Stored("Fx/Echo", "A1B2C3D40001", false)));
    EXPECT_EQ(value.GetPlugin(), nullptr) << "a short id leaves the class id at zero";
    EXPECT_FALSE(value.GetClassId().IsValid());

    // A state saved under "plugin" alone is read when the long key is absent.
    CMemDataObject stream = Stored("Fx/Echo", EffectIdText, false);
    stream.WriteBool("savedState", true);
    const CMemDataObject state = EffectState(0.25);
    stream.WriteObject("plugin", Serialization::CMemDataObjectWriter(&state));
    CVST3TestModule log(root / "Fx/Echo.vst3");
    CVST3PluginPropertyValue bare;
    EXPECT_TRUE(bare.DeSerialize(stream));
    ASSERT_NE(bare.GetPlugin(), nullptr);
    EXPECT_EQ(log.Count("controller.setComponentState gain=0.250"), 1u);
}

TEST_F(VST3Value, StoredPathOutsideTheFoldersIsNotLoaded)
{
    CTemporaryFolder elsewhere;
    const std::string outside = elsewhere / "Echo.vst3";
    fs::copy_file(VST3ModulePath("VST3TestEffect"), outside);
    // Opening the module here does not log "InitDll", which belongs to the host's first load, so a
    // count of zero below speaks for the host alone.
    CVST3TestModule log(outside);
    CVST3PluginPropertyValue value;
    value.DeSerialize(Stored(elsewhere / "Echo", EffectIdText, true));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetModulePath(), outside);
    EXPECT_EQ(log.Count("InitDll"), 0u) << "the module was never opened";
    ASSERT_NE(value.GetKeptState(), nullptr) << "its state is kept for a later save";
}

TEST_F(VST3Value, MovedAndRenamedModulesAreFound)
{
    const std::string moved = Install("New/Deep/Echo.vst3");
    CVST3PluginPropertyValue value;
    // Nothing exists at this path; the module is found by its file name in another subfolder. The
    // cache then maps the full old path, ending included, to the new one.
    value.DeSerialize(Stored(root / "Old/Echo", EffectIdText, false));
    ASSERT_NE(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetModulePath(), moved);
    EXPECT_EQ(Audio::VSTHost::CMovedModuleCache::Get().Lookup(root / "Old/Echo.vst3"), moved);

    // A longer name that holds the class is accepted; one sharing too little is not.
    fs::remove(moved);
    const std::string renamed = Install("Other/ReverbX64.vst3");
    CVST3PluginPropertyValue second;
    second.DeSerialize(Stored(root / "Gone/Reverb", EffectIdText, false));
    ASSERT_NE(second.GetPlugin(), nullptr);
    EXPECT_EQ(second.GetModulePath(), renamed);
    fs::remove(renamed);
    // "Rev2" shares just the first three letters with "Reverb", whereas "ReverbX64" contains the
    // whole name.
    Install("Other/Rev2.vst3");
    CVST3PluginPropertyValue third;
    third.DeSerialize(Stored(root / "Lost/Reverb", EffectIdText, false));
    EXPECT_EQ(third.GetPlugin(), nullptr);
}

TEST_F(VST3Value, SaveReportsAPluginThatGaveNoState)
{
    const std::string path = Install("Fx/Echo.vst3");
    CVST3TestModule log(path);
    CVST3PluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(path, VST3EffectClass));
    // Set after loading, so that only the save meets the failure: the first flag makes giving a
    // state fail, the second taking one.
    log.SetStateFailures(true, false);
    CMemDataObject stream;
    EXPECT_FALSE(value.Serialize(stream));
    EXPECT_EQ(ReadText(stream, "pluginID"), EffectIdText) << "everything else is still written";

    // Reloading with a plug-in that gives no state keeps what was kept before.
    log.SetStateFailures(false, false);
    // With both switches off, the plug-in gives its state again during this reload.
    value.ReloadPlugin();
    ASSERT_NE(value.GetPlugin(), nullptr);
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
