// VST 3 presets: the program list of the root unit and how a program is applied; ".vstpreset"
// files saved and loaded with the test plug-ins and a real one from Debian, their layout, a
// file of another class, a file without controller state, a save that fails, the default
// folder, and a table of hostile files.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Platform/VST3/MemoryStream.h"
#include "Platform/VST3/VST3Module.h"
#include "Support/TemporaryFolder.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PresetFile.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"
#include "Velmo/PluginHost/ProcessorNoise.h"
#include "VST3TestModules.h"
#include "Platform/VST3/ForeignCalls.h"

// Plants known states in test plug-ins, turns them into preset bytes and checks what comes back
// when those bytes are applied. SetGain and SetExtra write the component and controller states
// directly, StateOf reads the component's back, and the module's log shows which calls reached the
// plug-in. Files are spoiled in memory at known offsets and go through both Apply and the
// adapter's loader. Programs are tested without a module, on a controller written here that
// records what it is told. The last test moves a parameter of an installed plug-in and carries it
// to a second instance through a file.
VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{

namespace fs = std::filesystem;
using namespace Audio::VST3Host;
using namespace Steinberg;
using namespace Steinberg::Vst;
using Platform::VST3::CMemoryStream;
using Platform::VST3::TPtr;
using Bytes = std::vector<unsigned char>;

// The 32 characters that stand in bytes 8 to 39 of a file saved by the test effect.
constexpr char PresetEffectClassText[] = "A1B2C3D4000140008000000000000001";

// A file that cannot be opened gives an empty vector, so callers notice through the size or a
// comparison.
Bytes ReadPreset(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The stream is a temporary, so the file is closed when the
// statement ends and can be read back at once.
void WritePreset(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the highest byte first and shifts it up, whatever the byte order of the machine: 6C
// followed by seven zeros gives 108. There is no range check, so at + 8 must not exceed the size.
std::uint64_t ReadLE64(const Bytes& d, size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | d[at + size_t(i)];
    return v;
}

// Overwrites eight bytes in place, lowest first; the vector does not grow, so the bytes must exist
// already.
void PutLE64(Bytes& d, size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        d[at + size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Same as above for the four-byte entry count of the chunk list.
void PutLE32(Bytes& d, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d[at + size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The test effect's component state: its magic and six normalized values, Gain first.
void SetGain(IComponent* component, double gain)
{
    // 4 + 6 * 8 = 52 bytes, the size the round trip expects of the component chunk.
    unsigned char bytes[4 + 6 * sizeof(double)] = {};
    const std::uint32_t magic = 0x33545356;
    std::memcpy(bytes, &magic, 4);
    const double values[6] = {gain, 0, 0, 0, 0, 0};
    // The doubles start at offset 4, where they are not aligned, so they are copied as bytes and
    // not stored through a pointer.
    std::memcpy(bytes + 4, values, sizeof values);
    TPtr<CMemoryStream> stream(new CMemoryStream(bytes, sizeof bytes));
    // A failed assertion here leaves this helper and not the calling test, which runs on with the
    // failure recorded.
    ASSERT_EQ(component->setState(stream.Get()), kResultOk);
}

// The test controller's own state: its magic and one number.
void SetExtra(IEditController* controller, std::int32_t extra)
{
    // Eight bytes, the size expected of the controller chunk.
    unsigned char bytes[8];
    const std::uint32_t magic = 0x43545356;
    std::memcpy(bytes, &magic, 4);
    std::memcpy(bytes + 4, &extra, 4);
    TPtr<CMemoryStream> stream(new CMemoryStream(bytes, sizeof bytes));
    ASSERT_EQ(controller->setState(stream.Get()), kResultOk);
}

// Returns a copy of the bytes, which stays valid after the stream is gone. The result of getState
// is not looked at.
Bytes StateOf(IComponent* component)
{
    TPtr<CMemoryStream> stream(new CMemoryStream);
    component->getState(stream.Get());
    return stream->GetData();
}

class VST3PresetFiles : public ::testing::Test
{
protected:
    // A failed load is recorded but still returned as null, so callers assert on the pointer
    // before using it.
    std::unique_ptr<CVST3PluginAdapter> Load(const char* name, const FUID& classId)
    {
        auto adapter = LoadVST3Plugin(VST3ModulePath(name).c_str(), classId);
        EXPECT_NE(adapter, nullptr) << name;
        return adapter;
    }

    // Gives access to the effect's call log and failure switches; the plug-ins under test are
    // loaded separately through Load.
    CVST3TestModule module{"VST3TestEffect"};
    CTemporaryFolder folder;
};

TEST_F(VST3PresetFiles, RoundTripWritesTheLayoutAndRestoresBothStates)
{
    auto adapter = Load("VST3TestEffect", VST3EffectClass);
    ASSERT_TRUE(adapter);
    SetGain(adapter->GetComponent(), 0.75);
    SetExtra(adapter->GetController(), 7);
    auto* saver = adapter->GetPresetFileSaver();
    ASSERT_NE(saver, nullptr);
    const std::string path = folder / "a.vstpreset";
    ASSERT_TRUE(saver->Save(path.c_str()));

    const Bytes file = ReadPreset(path);
    // Header 48, component state 52, controller state 8, list tag and count 8, and two entries of
    // 20 (id 4, offset 8, size 8): 156 bytes.
    ASSERT_EQ(file.size(), 48u + 52 + 8 + 8 + 2 * 20);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");
    EXPECT_EQ(file[4], 1);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 40), PresetEffectClassText);
    // The list follows both chunks: 48 + 52 + 8 = 108.
    EXPECT_EQ(ReadLE64(file, 40), 108u);
    CVST3PresetFile::SLayout layout;
    std::string why;
    ASSERT_TRUE(CVST3PresetFile::ParseLayout(file.data(), file.size(), layout, why)) << why;
    ASSERT_EQ(layout.chunks.size(), 2u);
    EXPECT_EQ(std::string(layout.chunks[0].id, 4), "Comp");
    EXPECT_EQ(layout.chunks[0].offset, 48u);
    EXPECT_EQ(layout.chunks[0].size, 52u);
    EXPECT_EQ(std::string(layout.chunks[1].id, 4), "Cont");
    EXPECT_EQ(layout.chunks[1].offset, 100u);
    EXPECT_EQ(layout.chunks[1].size, 8u);
    const Bytes saved = StateOf(adapter->GetComponent());

    // Both states are moved away from the saved ones, so that the values seen after loading can
    // come only from the file.
    SetGain(adapter->GetComponent(), 0.25);
    SetExtra(adapter->GetController(), 1);
    // Drops the calls made while preparing, so the counts below belong to the load alone.
    module.Clear();
    ASSERT_TRUE(adapter->GetPresetFileLoader()->Load(path.c_str()));
    EXPECT_EQ(StateOf(adapter->GetComponent()), saved);
    EXPECT_EQ(module.Count("controller.setComponentState gain=0.750"), 1u) << module.Log();
    EXPECT_EQ(module.Count("controller.setState 7"), 1u) << module.Log();
    // The model param asks the controller, which took the component state.
    EXPECT_DOUBLE_EQ(adapter->GetVST3Processor().GetParams().GetAt(0)->GetValue(), 1.5);

    // The program-change parameter of the test effect is not in the root unit: no programs.
    ASSERT_NE(adapter->GetFactoryPresets(), nullptr);
    // The list object exists even when there is nothing in it.
    EXPECT_EQ(adapter->GetFactoryPresets()->GetCount(), 0);
    EXPECT_STREQ(adapter->GetPresetFile()->GetFilter(), "*.vstpreset");
}

TEST_F(VST3PresetFiles, AnotherClassIsRefusedAndAFileWithoutControllerStateLoads)
{
    auto effect = Load("VST3TestEffect", VST3EffectClass);
    auto single = Load("VST3TestSingle", VST3SingleClass);
    ASSERT_TRUE(effect && single);
    SetGain(effect->GetComponent(), 0.75);
    const std::string path = folder / "effect.vstpreset";
    ASSERT_TRUE(effect->GetPresetFileSaver()->Save(path.c_str()));

    // The single-object plug-in keeps its state and refuses the other class's file.
    const Bytes before = StateOf(single->GetComponent());
    EXPECT_FALSE(single->GetPresetFileLoader()->Load(path.c_str()));
    EXPECT_EQ(StateOf(single->GetComponent()), before);
    // Its own files go both ways, the one object playing component and controller.
    const std::string own = folder / "single.vstpreset";
    ASSERT_TRUE(single->GetPresetFileSaver()->Save(own.c_str()));
    EXPECT_TRUE(single->GetPresetFileLoader()->Load(own.c_str()));

    // Without "Cont" the controller learns only the component state.
    Bytes file = ReadPreset(path);
    // The count stands 4 bytes into the list, at 112. Set to 1, it leaves the "Comp" entry listed
    // while the bytes of "Cont" stay in the file unread.
    PutLE32(file, size_t(ReadLE64(file, 40)) + 4, 1);
    // Differs from the 0.75 in the file, so the log line below proves that the file's state
    // arrived.
    SetGain(effect->GetComponent(), 0.25);
    module.Clear();
    std::string why;
    EXPECT_TRUE(CVST3PresetFile::Apply(effect->GetClassId(), effect->GetComponent(), effect->GetController(),
                                       file.data(), file.size(), why))
        << why;
    EXPECT_EQ(module.Count("controller.setComponentState gain=0.750"), 1u) << module.Log();
    // The text does not match controller.setComponentState, so the call counted just above does
    // not disturb this zero.
    EXPECT_EQ(module.Count("controller.setState"), 0u) << module.Log();
}

TEST_F(VST3PresetFiles, AFailedSaveKeepsThePreviousFile)
{
    auto adapter = Load("VST3TestEffect", VST3EffectClass);
    ASSERT_TRUE(adapter);
    const std::string path = folder / "kept.vstpreset";
    ASSERT_TRUE(adapter->GetPresetFileSaver()->Save(path.c_str()));
    const Bytes before = ReadPreset(path);
    // From here the effect fails to give its state, which makes the save fail after a good file
    // already exists under the same name.
    module.SetStateFailures(true, false);
    EXPECT_FALSE(adapter->GetPresetFileSaver()->Save(path.c_str()));
    module.SetStateFailures(false, false);
    EXPECT_EQ(ReadPreset(path), before);
    // One entry in the folder: the failed save left no partial or temporary file beside the old
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(adapter->GetPresetFileSaver()->Save((folder / "missing/x.vstpreset").c_str()));
    EXPECT_FALSE(adapter->GetPresetFileLoader()->Load((folder / "missing.vstpreset").c_str()));
}

// Each case spoils a valid file (gain 0.75, controller number 7) in one way; a refused file
// leaves the plug-in's state as it was and, unless the plug-in itself refused, unasked.
TEST_F(VST3PresetFiles, HostileFilesAreRefusedWithoutTouchingThePlugin)
{
    auto adapter = Load("VST3TestEffect", VST3EffectClass);
    ASSERT_TRUE(adapter);
    SetGain(adapter->GetComponent(), 0.75);
    SetExtra(adapter->GetController(), 7);
    std::vector<unsigned char> valid;
    ASSERT_TRUE(CVST3PresetFile::Build(adapter->GetClassId(), adapter->GetComponent(), adapter->GetController(),
                                       valid));
    // Offsets in the valid file: Comp at 48 (52 bytes), Cont at 100 (8), list at 108.
    constexpr size_t List = 108, CompEntry = List + 8, ContEntry = CompEntry + 20;
    // Besides the result, a case tells whether component.setState may be called at all. This
    // separates files refused by the parser from those refused by the plug-in.
    struct SCase
    {
        const char* name;
        std::function<void(Bytes&)> spoil;
        bool loads;
        bool reachesPlugin;
    };
    // Many cases sit right at a limit. A file of 47 bytes is one short of the header. Cont
    // starting at 96 cuts into Comp, which ends at 100, and Cont of 12 bytes ends at 112, inside
    // the list at 108. The huge chunk size is 2^64 - 41, so adding the offset 48 wraps to 7, which
    // a plain "offset + size" test would accept. The empty component chunk passes the layout check
    // and is refused by the plug-in itself.
    const SCase cases[] = {
        {"empty file", [](Bytes& d) { d.clear(); }, false, false},
        {"truncated header", [](Bytes& d) { d.resize(47); }, false, false},
        {"wrong magic", [](Bytes& d) { d[3] = '4'; }, false, false},
        {"class id not hexadecimal", [](Bytes& d) { d[20] = 'x'; }, false, false},
        {"class id of another plug-in", [](Bytes& d) { d[39] = '2'; }, false, false},
        {"list offset zero", [](Bytes& d) { PutLE64(d, 40, 0); }, false, false},
        {"list offset inside the header", [](Bytes& d) { PutLE64(d, 40, 16); }, false, false},
        {"list offset past the end", [](Bytes& d) { PutLE64(d, 40, d.size() + 1); }, false, false},
        {"list offset far past the end", [](Bytes& d) { PutLE64(d, 40, ~std::uint64_t(0) - 3); }, false, false},
        {"list header cut off", [](Bytes& d) { d.resize(List + 6); }, false, false},
        {"list without its tag", [](Bytes& d) { d[List] = 'l'; }, false, false},
        {"list of no entries", [](Bytes& d) { PutLE32(d, List + 4, 0); }, false, false},
        {"list of a negative count", [](Bytes& d) { PutLE32(d, List + 4, 0x80000000u); }, false, false},
        {"first entry cut off", [](Bytes& d) { d.resize(CompEntry + 19); }, false, false},
        {"chunk runs past the end", [](Bytes& d) { PutLE64(d, CompEntry + 12, d.size()); }, false, false},
        {"chunk starts past the end", [](Bytes& d) { PutLE64(d, CompEntry + 4, d.size() + 8); }, false, false},
        {"chunk size wraps around", [](Bytes& d) { PutLE64(d, CompEntry + 12, ~std::uint64_t(0) - 40); }, false,
         false},
        {"chunk over the header", [](Bytes& d) { PutLE64(d, CompEntry + 4, 0); }, false, false},
        {"chunk over the list", [](Bytes& d) { PutLE64(d, ContEntry + 12, 12); }, false, false},
        {"chunks overlap", [](Bytes& d) { PutLE64(d, ContEntry + 4, 96); }, false, false},
        {"no component chunk", [](Bytes& d) { d[CompEntry] = 'I'; }, false, false},
        {"empty component chunk", [](Bytes& d) { PutLE64(d, CompEntry + 12, 0); }, false, true},
        // Taken as the format's own reader takes them: the entries that are whole.
        {"second entry cut off", [](Bytes& d) { d.resize(ContEntry + 10); }, true, true},
        {"more entries announced than written", [](Bytes& d) { PutLE32(d, List + 4, 1000); }, true, true},
        {"unknown chunk beside the states", [](Bytes& d) { d[ContEntry] = 'I'; }, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The valid file holds 0.75, so a state applied by mistake would show against this 0.25.
        SetGain(adapter->GetComponent(), 0.25);
        const Bytes before = StateOf(adapter->GetComponent());
        // A fresh copy for each case, so the damage does not add up.
        Bytes file = valid;
        c.spoil(file);
        // Must follow SetGain, which itself calls component.setState and would be counted as the
        // file reaching the plug-in.
        module.Clear();
        std::string why;
        const bool loaded = CVST3PresetFile::Apply(adapter->GetClassId(), adapter->GetComponent(),
                                                   adapter->GetController(), file.data(), file.size(), why);
        EXPECT_EQ(loaded, c.loads) << why;
        EXPECT_EQ(module.Count("component.setState") > 0, c.reachesPlugin) << module.Log();
        if (!c.loads)
        {
            // A refusal has to give a reason, which callers can show.
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(StateOf(adapter->GetComponent()), before);
        }
        // Through the file as well: the reader sees the same bytes.
        const std::string path = folder / "hostile.vstpreset";
        // The same name is used again for each case; writing truncates, so a shorter file keeps no
        // tail of the previous one.
        WritePreset(path, file);
        EXPECT_EQ(adapter->GetPresetFileLoader()->Load(path.c_str()), c.loads);
    }
}

// The base class supplies the temporary home folder under which Documents is created.
class VST3PresetFileFolder : public CTemporaryHomeTest
{
};

TEST_F(VST3PresetFileFolder, DefaultFolderIsVST3PresetsInDocumentsWhenItExists)
{
    const std::string documents = home / "Documents";
    fs::create_directories(documents);
    // Documents exists but its subfolder does not yet, so the answer falls back to Documents
    // itself.
    EXPECT_EQ(CVST3PresetFile(FUID(), nullptr, nullptr).GetDefaultFolder(), documents);
    fs::create_directories(documents + "/VST3 Presets");
    // A new object, made after the subfolder appeared.
    CVST3PresetFile file(FUID(), nullptr, nullptr);
    EXPECT_EQ(file.GetDefaultFolder(), documents + "/VST3 Presets");
    // Nothing to save from or load into.
    EXPECT_FALSE(file.Save((home / "x.vstpreset").c_str()));
    // Longer than the 48-byte header but without its magic, so the size alone is no reason to
    // refuse it.
    WritePreset(home / "x.vstpreset", Bytes(200, 0));
    EXPECT_FALSE(file.Load((home / "x.vstpreset").c_str()));
}

// ----- programs -----

// A controller with one program-change parameter, optional unit information and a program
// list of the root unit; it records what a program sets.
class CProgramsController : public IEditController, public IUnitInfo, public IComponentHandler
{
public:
    // Parameter ids are 10 + index, so the default program parameter has the id 12. With -1 no
    // index matches and no parameter carries the flag.
    int programParamIndex = 2;
    UnitID programUnit = kRootUnitId;
    // Matches the id of the second program list; any other value would leave the root unit
    // pointing elsewhere.
    ProgramListID rootList = 5;
    int32 programs = 5;
    // The index whose name cannot be read; -1 means that every name of list 5 can be.
    int unreadableName = -1;
    // When false, queryInterface denies IUnitInfo although the class still implements it.
    bool hasUnits = true;
    // Kept apart, since applying a program must tell both the controller and the handler.
    std::vector<std::pair<ParamID, double>> controllerSets, handlerEdits;

    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = nullptr;
        // Each base has its own FUnknown part at its own address, so the casts pick one
        // explicitly; FUnknown itself is answered through IEditController.
        if (SameTUID(iid, IEditController::iid.bytes) || SameTUID(iid, FUnknown::iid.bytes))
            *obj = static_cast<IEditController*>(this);
        else if (hasUnits && SameTUID(iid, IUnitInfo::iid.bytes))
            *obj = static_cast<IUnitInfo*>(this);
        return *obj ? kResultOk : kNoInterface;
    }
    // Constant counts: the object lives on the test's stack, so no release may delete it.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult setComponentState(IBStream*) override { return kResultOk; }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return 4; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        // Clearing first leaves the other parameters without flags.
        info = {};
        info.id = ParamID(10 + index);
        if (index == programParamIndex)
        {
            info.flags = ParameterInfo::kIsProgramChange;
            info.unitId = programUnit;
        }
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue getParamNormalized(ParamID) override { return 0.0; }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        controllerSets.emplace_back(id, value);
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }

    int32 getUnitCount() override { return 2; }
    tresult getUnitInfo(int32 index, UnitInfo& info) override
    {
        // The root unit comes second, and the first unit points to another list. A reader that
        // took the first unit instead of looking for the root id would get the wrong programs.
        info = {};
        info.id = index == 0 ? 3 : kRootUnitId;
        info.programListId = index == 0 ? 1 : rootList;
        return kResultOk;
    }
    int32 getProgramListCount() override { return 2; }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override
    {
        info = {};
        info.id = index == 0 ? 1 : 5;
        // The decoy list claims 99 programs, so picking it would show at once in the count.
        info.programCount = index == 0 ? 99 : programs;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID list, int32 index, String128 name) override
    {
        // Names exist for list 5 alone. The refused index stands for a program without a readable
        // name, which the list must replace by "Preset" and its number.
        if (list != 5 || index == unreadableName)
            return kResultFalse;
        // One character after the P: '0' + 3 gives "P3". Past index 9 the characters are no longer
        // digits, but the text stays two characters long and fits the buffer.
        const std::u16string text = u"P" + std::u16string(1, char16_t(u'0' + index));
        // The added 1 copies the terminating zero too.
        std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(TChar));
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32, const char8*, String128) override { return kResultFalse; }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID getSelectedUnit() override { return 0; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return kResultFalse; }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }

    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        handlerEdits.emplace_back(id, value);
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
};

TEST(VST3Presets, ProgramsOfTheRootUnitAreListedAndApplied)
{
    // An empty names list means that no programs are expected; names and values run in parallel.
    struct SCase
    {
        const char* name;
        std::function<void(CProgramsController&)> setUp;
        std::vector<std::string> names;
        std::vector<double> values;
    };
    // The value of program i of n is i / (n - 1), so five programs give steps of 0.25. A single
    // program has to give 0, where the formula would divide by zero. A program change at parameter
    // 0 is expected to yield no list.
    const SCase cases[] = {
        {"five programs", [](CProgramsController&) {}, {"P0", "P1", "P2", "P3", "P4"}, {0, 0.25, 0.5, 0.75, 1}},
        {"one program", [](CProgramsController& c) { c.programs = 1; }, {"P0"}, {0}},
        {"unreadable name",
         [](CProgramsController& c) { c.unreadableName = 3; },
         {"P0", "P1", "P2", "Preset 3", "P4"},
         {0, 0.25, 0.5, 0.75, 1}},
        {"program change is parameter 0", [](CProgramsController& c) { c.programParamIndex = 0; }, {}, {}},
        {"program change outside the root unit", [](CProgramsController& c) { c.programUnit = 3; }, {}, {}},
        {"no program-change parameter", [](CProgramsController& c) { c.programParamIndex = -1; }, {}, {}},
        {"root unit without a list", [](CProgramsController& c) { c.rootList = kNoProgramListId; }, {}, {}},
        {"no unit information", [](CProgramsController& c) { c.hasUnits = false; }, {}, {}},
        {"empty list", [](CProgramsController& c) { c.programs = 0; }, {}, {}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New for each case, as setUp changes its fields.
        CProgramsController controller;
        c.setUp(controller);
        // The one object plays both controller and component handler; its two records keep the
        // calls apart.
        CVST3PresetList list(&controller, &controller);
        ASSERT_EQ(list.GetCount(), int(c.names.size()));
        for (int l = 0; l < list.GetCount(); ++l)
        {
            EXPECT_EQ(list.GetAt(l)->GetName(), c.names[size_t(l)]);
            EXPECT_DOUBLE_EQ(dynamic_cast<CVST3Preset*>(list.GetAt(l))->GetValue(), c.values[size_t(l)]);
        }
        // One past the last index answers null.
        EXPECT_EQ(list.GetAt(list.GetCount()), nullptr);
    }
    CProgramsController controller;
    CVST3PresetList list(&controller, &controller);
    // Program 2 of 5 is 2 / 4 = 0.5, sent to parameter 12 once through the controller and once
    // through the handler.
    ASSERT_TRUE(list.GetAt(2)->Load());
    using Set = std::vector<std::pair<ParamID, double>>;
    EXPECT_EQ(controller.controllerSets, (Set{{12, 0.5}}));
    EXPECT_EQ(controller.handlerEdits, (Set{{12, 0.5}}));
    EXPECT_EQ(CVST3PresetList(nullptr, nullptr).GetCount(), 0);

    // A plug-in that claims a billion programs gets a bounded list; values keep its count.
    CProgramsController huge;
    // 2^30 programs. Preset 2 must get 2 / 1073741823; dividing by the shortened list's length
    // instead would select a different program.
    huge.programs = 1 << 30;
    CVST3PresetList bounded(&huge, &huge);
    ASSERT_EQ(bounded.GetCount(), CVST3PresetList::MaxPresets);
    EXPECT_DOUBLE_EQ(dynamic_cast<CVST3Preset*>(bounded.GetAt(2))->GetValue(), 2.0 / ((1 << 30) - 1));
}

// ----- a real plug-in -----

// One block of silence through the processor, so that its component takes the parameter
// changes the model made.
void ProcessOneBlock(CVST3AudioProcessor& processor)
{
    constexpr int Block = 64;
    Audio::Plugin::ProcessingSetup setup;
    // Must cover the block processed below, which is why both use the same constant.
    setup.maxBlockSize = Block;
    processor.Initialize(48000.0, setup);
    SStereoBlock(Block).Process(processor);
    // Ends processing again, so the caller goes on to save the state of a plug-in that is not
    // running.
    processor.StopProcessing();
}

TEST(VST3RealPresetFiles, AZamPluginLoadsThePresetItSaved)
{
    const std::string bundle = "/usr/lib/vst3/ZamComp.vst3";
    if (!fs::exists(bundle))
        GTEST_SKIP() << bundle << " is not installed (package zam-plugins, scripts/setup installs it)";
    // Kept mapped for the process, so that a leak of the plug-in's own is reported under it.
    dlopen(Platform::VST3::ResolveVST3Binary(bundle).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    FUID classId;
    {
        // The iterator lives in its own block and is gone before the instances are loaded; the
        // class id is copied out first.
        CVST3ShellIterator classes(bundle);
        classes.Start();
        ASSERT_FALSE(classes.IsDone());
        classId = classes.GetCurrentClassId();
    }
    // Two instances of one class: the first is changed and saved, the second starts fresh and
    // loads.
    auto first = LoadVST3Plugin(bundle.c_str(), classId);
    auto second = LoadVST3Plugin(bundle.c_str(), classId);
    ASSERT_TRUE(first && second);
    // The flags are read from the controller below, so it has to exist.
    ASSERT_NE(first->GetController(), nullptr);
    // The first parameter the user can move goes from where it is to the other end.
    int moved = -1;
    for (int i = 0; i < first->GetVST3Processor().GetParams().GetCount() && moved < 0; ++i)
    {
        ParameterInfo info{};
        // Read-only, program-change and bypass parameters are passed over, since the value must be
        // free to move and to come back as it was set. The controller's index is used for the
        // model as well.
        if (first->GetController()->getParameterInfo(i, info) == kResultOk && (info.flags & info.kCanAutomate) &&
            !(info.flags & (info.kIsReadOnly | info.kIsProgramChange | info.kIsBypass)))
            moved = i;
    }
    ASSERT_GE(moved, 0);
    auto* param = first->GetVST3Processor().GetParams().GetAt(moved);
    const double low = param->GetInfo().GetMin(), high = param->GetInfo().GetMax();
    // Below the middle it goes to three quarters of the range, otherwise to one quarter. In a
    // range of 0 to 100, 20 becomes 75 and 60 becomes 25, so it moves by at least a quarter of the
    // range.
    param->SetValue(low + (param->GetValue() - low < 0.5 * (high - low) ? 0.75 : 0.25) * (high - low));
    // Read back and not assumed, as the parameter may not keep exactly what was set.
    const double value = param->GetValue();
    // Must come before the save: the file takes the component's state, which learns the change
    // while processing.
    ProcessOneBlock(first->GetVST3Processor());

    auto* fresh = second->GetVST3Processor().GetParams().GetAt(moved);
    // Shows that the second instance does not hold the value yet, without which the check after
    // loading would prove nothing. The move of at least a quarter leaves room above this tenth.
    EXPECT_GT(std::fabs(fresh->GetValue() - value), 0.1 * (high - low));

    CTemporaryFolder folder;
    const std::string path = folder / "zam.vstpreset";
    ASSERT_TRUE(first->GetPresetFileSaver()->Save(path.c_str()));
    ASSERT_TRUE(second->GetPresetFileLoader()->Load(path.c_str()));
    // The tolerance grows with the value: for 75 it is 1e-6 * 76. The 1 keeps it above zero when
    // the value is 0.
    EXPECT_NEAR(fresh->GetValue(), value, 1e-6 * (1 + std::fabs(value)));
    // The second instance now saves the same file.
    const std::string again = folder / "again.vstpreset";
    ASSERT_TRUE(second->GetPresetFileSaver()->Save(again.c_str()));
    // Equal byte for byte, so the whole state was carried over and not just the moved parameter.
    EXPECT_EQ(ReadPreset(again), ReadPreset(path));
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
