// Plug-in state and preset files of hosted VST 2 effects: parameter and chunk states round
// trip, foreign states are refused, old states use program chunks; FXP/FXB files round
// trip, load in either byte order, and hostile files are refused without reaching the effect.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPresetFile.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "VST2TestModules.h"

namespace Velmo::Tests
{
namespace
{

using namespace Platform::VST2;
using Audio::VSTHost::CVSTPluginAdapter;
using Audio::VSTHost::CVSTPresetFile;
using Serialization::CMemDataObject;

// The four small helpers call the effect's own function pointers and bypass the adapter, so what a
// test sets or reads does not pass through the code it checks. The effect pointer is borrowed from
// the adapter, and Load must come first.
class VST2State : public ::testing::Test
{
protected:
    void Load(const char* name)
    {
        module = std::make_unique<CVST2TestModule>(name);
        adapter = Audio::VSTHost::LoadVSTPlugin(module->path.c_str(), 0);
        ASSERT_NE(adapter, nullptr);
        effect = adapter->GetEffect();
    }
    float Get(int index) const { return effect->getParameter(effect, index); }
    void Set(int index, float value) const { effect->setParameter(effect, index, value); }
    int Program() const { return int(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.f)); }
    void SelectProgram(int index) const { effect->dispatcher(effect, effSetProgram, 0, index, nullptr, 0.f); }

    std::unique_ptr<CVST2TestModule> module;
    std::unique_ptr<CVSTPluginAdapter> adapter;
    AEffect* effect = nullptr;
};

TEST_F(VST2State, ParameterStateRoundTripsAndMissingValuesFallToZero)
{
    Load("VST2TestParams");
    // The program is selected before the value is set, because each program keeps its own values;
    // the other order would put 0.125 into the program selected until now.
    SelectProgram(1);
    Set(3, 0.125f);
    adapter->GetVSTProcessor().SetBypass(true);
    CMemDataObject state;
    ASSERT_TRUE(adapter->Serialize(state));
    int version = 0;
    state.ReadInt("version", &version);
    EXPECT_EQ(version, 2);
    EXPECT_TRUE(state.HasValue("p3"));
    EXPECT_FALSE(state.HasValue("chunk"));

    SelectProgram(0);
    Set(3, 0.9f);
    adapter->GetVSTProcessor().SetBypass(false);
    ASSERT_TRUE(adapter->DeSerialize(state));
    EXPECT_EQ(Program(), 1);
    EXPECT_FLOAT_EQ(Get(3), 0.125f);
    EXPECT_TRUE(adapter->GetVSTProcessor().IsBypassed());

    // A missing value counts as 0 and does not keep what is there: 0.9 becomes 0.0, and the result
    // is still true.
    state.Remove("p3");
    Set(3, 0.9f);
    EXPECT_TRUE(adapter->DeSerialize(state));
    EXPECT_FLOAT_EQ(Get(3), 0.0f);
}

TEST_F(VST2State, ChunkStateRoundTripsBitExact)
{
    Load("VST2TestChunks");
    SelectProgram(2);
    Set(0, 0.3f);
    CMemDataObject state;
    ASSERT_TRUE(adapter->Serialize(state));
    EXPECT_FALSE(state.HasValue("p0"));
    std::uint64_t size = 0;
    ASSERT_TRUE(state.CopyBinary("chunk", nullptr, &size));
    EXPECT_GT(size, 0u);

    Set(0, 0.8f);
    SelectProgram(0);
    module->Clear();
    ASSERT_TRUE(adapter->DeSerialize(state));
    // Bypass (this effect bypasses itself), the chunk as a bank, then program number and name.
    std::vector<std::string> calls;
    for (const std::string& line : module->Lines("op "))
        calls.push_back(line.substr(0, 6));
    EXPECT_EQ(calls, (std::vector<std::string>{"op 44 ", "op 24 ", "op 2 0", "op 4 0"}));
    // The first argument of op 24 is 0 for a bank chunk and 1 for a program chunk, as the state
    // without a version shows below.
    EXPECT_EQ(module->Lines("op 24")[0].substr(0, 8), "op 24 0 ");
    EXPECT_EQ(Program(), 2);
    EXPECT_FLOAT_EQ(Get(0), 0.3f);

    CMemDataObject again;
    adapter->Serialize(again);
    std::vector<char> first(size), second(size);
    std::uint64_t n = size;
    state.CopyBinary("chunk", first.data(), &n);
    ASSERT_TRUE(again.CopyBinary("chunk", second.data(), &n));
    EXPECT_EQ(first, second);

    // A state without a version is version 1: its chunk is a program chunk, and the
    // program number is not applied.
    state.Remove("version");
    // The state holds program 2, so starting from 0 lets the last check show that the number was
    // not applied.
    SelectProgram(0);
    module->Clear();
    adapter->DeSerialize(state);
    ASSERT_EQ(module->Lines("op 24").size(), 1u);
    EXPECT_EQ(module->Lines("op 24")[0].substr(0, 8), "op 24 1 ");
    EXPECT_EQ(Program(), 0);
}

TEST_F(VST2State, ForeignStateAppliesOnlyTheBypass)
{
    Load("VST2TestParams");
    CMemDataObject state;
    adapter->Serialize(state);
    state.Remove("uniqueID");
    const std::int32_t foreign = 1234;
    state.WriteInt("uniqueID", foreign);
    state.Remove("bypassed");
    state.WriteBool("bypassed", true);
    state.Remove("p1");
    state.WriteDouble("p1", 0.7);
    // False does not mean that nothing changed: p1 stays at 0 instead of 0.7, yet the bypass is
    // taken from the state.
    EXPECT_FALSE(adapter->DeSerialize(state));
    EXPECT_TRUE(adapter->GetVSTProcessor().IsBypassed());
    EXPECT_FLOAT_EQ(Get(1), 0.0f);
}

// ----- preset files -----

std::vector<unsigned char> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector and no error, so callers notice it
    // through their size or content checks.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<unsigned char>& data)
{
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before a caller goes on to load it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Reads big-endian, the byte order of FXP and FXB files; at + 3 must lie inside d. The casts come
// before the shifts because a byte of 0x80 or more, shifted by 24 as int, would not fit.
std::uint32_t U32(const std::vector<unsigned char>& d, size_t at)
{
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}

// The inverse of U32, written in place: the vector does not grow, so at + 3 must lie inside it.
// 0x46504368 becomes the bytes 46 50 43 68.
void PutU32(std::vector<unsigned char>& d, size_t at, std::uint32_t v)
{
    d[at] = std::uint8_t(v >> 24);
    d[at + 1] = std::uint8_t(v >> 16);
    d[at + 2] = std::uint8_t(v >> 8);
    d[at + 3] = std::uint8_t(v);
}

TEST_F(VST2State, ProgramFileRoundTripAndHeader)
{
    Load("VST2TestParams");
    CTemporaryFolder folder;
    auto* saver = adapter->GetPresetFileSaver();
    SelectProgram(1);
    Set(2, 0.375f);
    ASSERT_TRUE(saver->Save((folder / "x.fxp").c_str()));
    const auto data = ReadAll(folder / "x.fxp");
    // A header of 56 bytes and one 4-byte float for each of the four parameters make 72 bytes.
    ASSERT_EQ(data.size(), 56u + 4 * 4);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "CcnK");
    EXPECT_EQ(U32(data, 4), 0u);
    EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 12), "FxCk");
    EXPECT_EQ(U32(data, 12), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + 28), "Bright");

    Set(2, 0.0f);
    ASSERT_TRUE(adapter->GetPresetFileLoader()->Load((folder / "x.fxp").c_str()));
    EXPECT_FLOAT_EQ(Get(2), 0.375f);

    // Upper-case extension: a program; lower case: a bank.
    ASSERT_TRUE(saver->Save((folder / "X.FXB").c_str()));
    EXPECT_EQ(ReadAll(folder / "X.FXB").size(), data.size());
    ASSERT_TRUE(saver->Save((folder / "b.fxb").c_str()));
    const auto bank = ReadAll(folder / "b.fxb");
    EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FxBk");
}

TEST_F(VST2State, BankSaveLeavesThePluginAsItWasAndLoadsBack)
{
    Load("VST2TestParams");
    CTemporaryFolder folder;
    SelectProgram(2);
    Set(0, 0.6f);
    ASSERT_TRUE(adapter->GetPresetFileSaver()->Save((folder / "b.fxb").c_str()));
    // The effect shows the values of the selected program only, so a bank save has to visit all
    // three; afterwards program 2 and its value must be back.
    EXPECT_EQ(Program(), 2);
    EXPECT_FLOAT_EQ(Get(0), 0.6f);
    const auto data = ReadAll(folder / "b.fxb");
    // The bank header of 156 bytes is followed by three complete program records of 72 bytes each:
    // 372 in all.
    EXPECT_EQ(data.size(), 156u + 3 * (56 + 16));

    for (int p = 0; p < 3; ++p)
    {
        SelectProgram(p);
        Set(0, 0.f);
    }
    SelectProgram(2);
    ASSERT_TRUE(adapter->GetPresetFileLoader()->Load((folder / "b.fxb").c_str()));
    EXPECT_EQ(Program(), 2);
    EXPECT_FLOAT_EQ(Get(0), 0.6f);
    SelectProgram(1);
    // This test did not edit program 1 before the save, so 0.75 is the value it had from the
    // start; programs other than the selected one come back too.
    EXPECT_FLOAT_EQ(Get(0), 0.75f);
}

TEST_F(VST2State, ChunkFilesRoundTripInEitherByteOrder)
{
    Load("VST2TestChunks");
    CTemporaryFolder folder;
    SelectProgram(1);
    Set(1, 0.45f);
    ASSERT_TRUE(adapter->GetPresetFileSaver()->Save((folder / "c.fxb").c_str()));
    ASSERT_TRUE(adapter->GetPresetFileSaver()->Save((folder / "c.fxp").c_str()));
    auto bank = ReadAll(folder / "c.fxb");
    EXPECT_EQ(std::string(bank.begin() + 8, bank.begin() + 12), "FBCh");
    // Magics written little-endian (reversed) load too.
    std::reverse(bank.begin(), bank.begin() + 4);
    std::reverse(bank.begin() + 8, bank.begin() + 12);
    WriteAll(folder / "r.fxb", bank);
    Set(1, 0.f);
    ASSERT_TRUE(adapter->GetPresetFileLoader()->Load((folder / "r.fxb").c_str()));
    EXPECT_FLOAT_EQ(Get(1), 0.45f);
    Set(1, 0.f);
    module->Clear();
    ASSERT_TRUE(adapter->GetPresetFileLoader()->Load((folder / "c.fxp").c_str()));
    EXPECT_FLOAT_EQ(Get(1), 0.45f);
    EXPECT_EQ(module->Lines("op 24")[0].substr(0, 8), "op 24 1 ");
}

TEST_F(VST2State, HostileFilesAreRefusedWithoutReachingTheEffect)
{
    Load("VST2TestParams");
    // Images built from the effect are the base that the cases below damage. In a program the kind
    // is at offset 8, the version at 12, the value count at 24, the name at 28 and the values or
    // the chunk size at 56.
    const std::vector<unsigned char> program = CVSTPresetFile::Build(effect, false);
    const std::vector<unsigned char> bank = CVSTPresetFile::Build(effect, true);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> data;
    };
    std::vector<Case> cases;
    cases.push_back({"27 bytes", std::vector<unsigned char>(program.begin(), program.begin() + 27)});
    auto wrongMagic = program;
    wrongMagic[0] = 'X';
    cases.push_back({"wrong chunk magic", wrongMagic});
    auto wrongKind = program;
    wrongKind[9] = 'Z';
    cases.push_back({"wrong kind", wrongKind});
    auto version2 = bank;
    PutU32(version2, 12, 2);
    cases.push_back({"bank version 2", version2});
    auto negativePrograms = bank;
    PutU32(negativePrograms, 24, 0xFFFFFFFF);
    cases.push_back({"negative program count", negativePrograms});
    auto hugeParams = program;
    // 0x40000000 values of 4 bytes need 0x100000000 bytes, which wraps to 0 in 32 bits, so the
    // bound check must not multiply in that width.
    PutU32(hugeParams, 24, 0x40000000);
    cases.push_back({"values past the end", hugeParams});
    auto negativeParams = program;
    PutU32(negativeParams, 24, 0x80000000);
    cases.push_back({"negative value count", negativeParams});
    // Keeps the 56 header bytes and the four that become the chunk size, so the chunk's data would
    // start exactly at the end.
    std::vector<unsigned char> chunkProgram(program.begin(), program.begin() + 60);
    PutU32(chunkProgram, 8, 0x46504368); // "FPCh"
    PutU32(chunkProgram, 56, 1);         // one byte of chunk, none present
    cases.push_back({"chunk one byte past the end", chunkProgram});
    auto hugeChunk = chunkProgram;
    // In 32 bits 60 + 0xFFFFFFF0 wraps to 44, which would look like a chunk ending inside the 60
    // bytes present.
    PutU32(hugeChunk, 56, 0xFFFFFFF0);
    cases.push_back({"huge chunk", hugeChunk});

    for (const Case& c : cases)
    {
        module->Clear();
        EXPECT_FALSE(CVSTPresetFile::Parse(effect, c.data.data(), c.data.size())) << c.name;
        // The space after the 4 keeps out ops such as 44. Neither a name nor a chunk may be set
        // for a file that is then refused.
        EXPECT_TRUE(module->Lines("op 4 ").empty()) << c.name;
        EXPECT_TRUE(module->Lines("op 24").empty()) << c.name;
    }

    // A bank whose programs run past the end stops there with false.
    auto truncated = std::vector<unsigned char>(bank.begin(), bank.begin() + 156 + 72 + 10);
    EXPECT_FALSE(CVSTPresetFile::Parse(effect, truncated.data(), truncated.size()));

    // A name without NUL reaches the effect terminated.
    auto longName = program;
    // Bytes 28 to 55 are the whole name field. The log must show exactly 28 letters, so the copy
    // needs a 29th byte for the NUL.
    std::fill(longName.begin() + 28, longName.begin() + 56, 'N');
    module->Clear();
    EXPECT_TRUE(CVSTPresetFile::Parse(effect, longName.data(), longName.size()));
    EXPECT_EQ(module->Lines("program name"), std::vector<std::string>{"program name " + std::string(28, 'N')});

    CTemporaryFolder folder;
    EXPECT_FALSE(adapter->GetPresetFileLoader()->Load((folder / "missing.fxp").c_str()));
    folder.WriteFile("empty.fxp");
    EXPECT_FALSE(adapter->GetPresetFileLoader()->Load((folder / "empty.fxp").c_str()));
}

TEST_F(VST2State, FailedSaveKeepsThePreviousFile)
{
    Load("VST2TestParams");
    CTemporaryFolder folder;
    folder.WriteFile("keep.fxp", "previous");
    // A full disk, played by a file size limit in a child process.
    const std::string path = folder / "keep.fxp";
    const auto save = [&] {
        // Writing past the limit raises SIGXFSZ, which would end the process; when it is ignored,
        // the write fails with an error that Save can report. The limit of 16 bytes is below the
        // 72 of a program file.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{16, 16};
        setrlimit(RLIMIT_FSIZE, &cap);
        return adapter->GetPresetFileSaver()->Save(path.c_str());
    };
    // The child keeps the lowered limit and the ignored signal away from the other tests. Its exit
    // code 0 stands for the expected outcome, a Save that returns false, and _Exit leaves without
    // running destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(save() ? 1 : 0), ::testing::ExitedWithCode(0), "");
    const auto data = ReadAll(folder / "keep.fxp");
    EXPECT_EQ(std::string(data.begin(), data.end()), "previous");
    // A single entry means that the failed save left no partly written file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    EXPECT_FALSE(adapter->GetPresetFileSaver()->Save((folder / "no/such/folder/x.fxp").c_str()));
}

TEST_F(VST2State, SaveFollowsLinksKeepsTheModeAndIgnoresPlantedLinks)
{
    Load("VST2TestParams");
    CTemporaryFolder folder;
    folder.WriteFile("victim", "untouched");
    folder.WriteFile("presets/real.fxp", "old");
    ASSERT_EQ(chmod((folder / "presets/real.fxp").c_str(), 0600), 0);
    std::filesystem::create_symlink("presets/real.fxp", folder / "link.fxp");
    // Links planted where a predictable temporary name would be.
    for (const char* name : {"link.fxp.tmp", "presets/real.fxp.tmp"})
        std::filesystem::create_symlink(folder / "victim", folder / (std::string(name) + std::to_string(::getpid())));

    ASSERT_TRUE(adapter->GetPresetFileSaver()->Save((folder / "link.fxp").c_str()));
    // Renaming a new file onto the given path would replace the link itself, so the save has to
    // work on the file behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.fxp"));
    EXPECT_EQ(ReadAll(folder / "presets/real.fxp").size(), 56u + 4 * 4);
    const auto victim = ReadAll(folder / "victim");
    EXPECT_EQ(std::string(victim.begin(), victim.end()), "untouched");
    struct stat info;
    ASSERT_EQ(stat((folder / "presets/real.fxp").c_str(), &info), 0);
    // The mask drops the file type bits. A replacement created with the usual default rights would
    // not show 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

} // namespace
} // namespace Velmo::Tests
