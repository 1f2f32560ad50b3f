// A stored mixer state whose plug-in slots hold one plug-in of each kind (built-in, a Debian
// VST 2 and VST 3 plug-in, and a VST 2 module that is not there), loaded through the module
// as a host does. The loading runs in a child process under an alarm, so a restore that
// hangs fails the test instead of the suite; the state must come back with every slot as
// stored and round-trip unchanged.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Support/TemporaryFolder.h"
#include "Tools/vhost/VHostEngine.h"
#include "Tools/vhost/VHostModule.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Platform/VST3/ForeignCalls.h"
#include "Platform/VST3/VST3Interface.h"
#include "Platform/VST3/VST3Module.h"

namespace StoredSlotsTest
{
namespace
{
using namespace VHost;
namespace Platform = Velmo::Platform;

// Builds stored states by hand, pushes them through the built module and compares what comes back.
// Both tests save the state of a fresh instance as a template, edit its XML through SStateFile,
// write it out and have Restore load and save it twice in a child process. The first output feeds
// the second pass, so equal texts show that a saved state is stable. The parent process sees the
// children's work only through their exit code and the files in the temporary folder. The slot
// test needs the ZamComp plug-ins installed and is skipped otherwise; the parameter test needs
// only the module.
const char* const ModulePath = VHOST_TEST_MODULE;
constexpr char ZamVST2[] = "/usr/lib/vst/ZamComp-vst.so";
constexpr char ZamVST3[] = "/usr/lib/vst3/ZamComp.vst3";
// The built-in "Chorus".
constexpr char BuiltInClass[] = "{CB42E04B-F771-4880-82AC-57A284CDB8D0}";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// vhost's state file: "VHST", a count, then per chunk its id, its size and the host chunk
// (a 56-byte header, then the model's XML text, NUL-terminated, for the state chunk).
struct SStateFile
{
    std::vector<std::pair<std::string, std::string>> chunks;

    // The numbers are copied with memcpy in the machine's byte order, as Write puts them back.
    // Sizes are checked before the bytes are taken, and the sum is done in size_t, so a huge
    // 32-bit size cannot wrap past the check. On false the chunks read so far stay in the vector.
    // Calling it twice appends, so use a fresh object for each file.
    bool Read(const std::string& path)
    {
        const std::string bytes = ReadAll(path);
        if (bytes.size() < 8 || bytes.compare(0, 4, "VHST") != 0)
            return false;
        uint32_t count = 0;
        std::memcpy(&count, bytes.data() + 4, 4);
        size_t at = 8;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t size = 0;
            if (at + 8 > bytes.size())
                return false;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            if (at + 8 + size > bytes.size())
                return false;
            chunks.emplace_back(bytes.substr(at, 4), bytes.substr(at + 8, size));
            at += 8 + size;
        }
        return true;
    }
    // The count and the sizes are taken from the chunks as they are now, so an edited text may
    // change length freely. The id goes out without a length: it must be exactly the four bytes
    // that Read cut out.
    void Write(const std::string& path) const
    {
        std::string bytes = "VHST";
        const uint32_t count = uint32_t(chunks.size());
        bytes.append(reinterpret_cast<const char*>(&count), 4);
        for (const auto& [id, data] : chunks)
        {
            const uint32_t size = uint32_t(data.size());
            bytes += id;
            bytes.append(reinterpret_cast<const char*>(&size), 4);
            bytes += data;
        }
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Finds the chunk by its content, not by its id, and gives the first match. The pointer leads
    // into the vector and is stale once chunks are added. Null means that no chunk holds XML.
    std::string* XmlChunk()
    {
        for (auto& chunk : chunks)
            if (chunk.second.find("<?xml") != std::string::npos)
                return &chunk.second;
        return nullptr;
    }
    std::string Text()
    {
        const std::string* chunk = XmlChunk();
        // The string is built from a C pointer, so it ends at the first NUL and leaves out the
        // zero bytes that SetText appends. A missing or too short chunk gives an empty text.
        return chunk && chunk->size() > 56 ? std::string(chunk->c_str() + 56) : std::string();
    }
    // Needs a chunk with XML in it, since the pointer is used unchecked; the tests make sure of
    // one before they get here.
    void SetText(const std::string& text)
    {
        std::string& chunk = *XmlChunk();
        // 61 is the 56-byte header plus the five zero bytes put after the text, so a text of 1000
        // characters gives 1061, the length of the whole chunk. The header's first four bytes
        // repeat this length and have to follow every change of the text.
        const int32_t size = int32_t(text.size()) + 61;
        chunk = chunk.substr(0, 56) + text + std::string(5, '\0');
        std::memcpy(chunk.data(), &size, 4);
    }
};

// Takes three bytes at a time as a 24-bit number and writes its 6-bit digits from the top. A short
// last group is filled with zero bits and gives one digit more than it has bytes: "Man" becomes
// "TWFu", "A" becomes "QQ". No "=" padding is written, because Slot uses the result within an
// element name.
std::string Base64(const std::string& text)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3)
    {
        const size_t n = std::min<size_t>(3, text.size() - i);
        uint32_t v = 0;
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? uint8_t(text[i + k]) : 0u);
        for (size_t k = 0; k < n + 1; ++k)
            out += digits[(v >> (18 - 6 * k)) & 63];
    }
    return out;
}

// Slot `n` of the stored custom properties as a hosted value of `classId` with `attributes`.
std::string Slot(int n, const std::string& classId, const std::string& attributes)
{
    // The inner element's name is the encoded word "content" joined with the class id, so it
    // differs from one class to another and has to be computed along with the type attribute.
    const std::string obj = "obj" + std::to_string(n);
    return "<" + obj + " isNull=\"0\" type=\"" + classId + "\"><" + Base64("content" + classId) + " " + attributes +
           "/></" + obj + ">";
}

std::string SlotOf(const std::string& text, int n)
{
    const std::string obj = "obj" + std::to_string(n);
    std::smatch match;
    // The space after the name keeps obj1 from matching obj10, and the lazy ".*?" stops at the
    // first closing tag instead of running on to a later one. "." does not match a line break, so
    // a slot must stand on one line. An empty result means the slot was not found.
    return std::regex_search(text, match, std::regex("<" + obj + " isNull.*?</" + obj + ">")) ? match.str()
                                                                                               : std::string();
}

// Restores `from` into a fresh instance of the module and saves it to `to`.
bool Restore(const std::string& from, const std::string& to)
{
    // Declared before the instance, so it is destroyed after it: the instance runs code and uses
    // the effect that belong to this module.
    CModule module;
    std::string error;
    if (!module.Load(ModulePath, error) || !module.GetEffect())
        return false;
    const CComponent* component = module.GetEffect()->FindComponent(2, 2);
    if (!component)
        return false;
    CInstance instance(*module.GetEffect(), *component, 48000.0);
    // The order counts: the state is loaded only into an instance that was created, and "||" stops
    // at the first step that fails.
    if (!instance.Create(error) || !instance.LoadState(from, error))
        return false;
    instance.Pump();
    return instance.SaveState(to, error);
}

// The test asks the VST 3 module's own factory for its class.
VELMO_VST3_FOREIGN_CALLS_BEGIN
TEST(VHostStoredSlots, EveryKindOfSlotRestoresAndRoundTripsUnchanged)
{
    if (!std::filesystem::exists(ZamVST2) || !std::filesystem::exists(ZamVST3))
        GTEST_SKIP() << "the zam-plugins package is not installed";
    // The plug-ins' ids, as the host finds them.
    auto vst2 = Velmo::Audio::VSTHost::LoadVSTPlugin(ZamVST2, 0);
    ASSERT_NE(vst2, nullptr);
    // The id is stored as decimal text, the form that the pluginID attribute gets below.
    const std::string vst2Id = std::to_string(vst2->GetEffect()->uniqueID);
    vst2.reset();
    std::string vst3Id;
    {
        Platform::VST3::ModuleHandle module = Platform::VST3::LoadVST3Module(ZamVST3);
        ASSERT_NE(module, nullptr);
        if (Steinberg::IPluginFactory* factory = Platform::VST3::GetVST3Factory(module))
        {
            // Stops at the first class of the audio module category; a factory may list other
            // classes, such as edit controllers, before or after it.
            for (Steinberg::int32 i = 0; i < factory->countClasses() && vst3Id.empty(); ++i)
            {
                Steinberg::PClassInfo info{};
                if (factory->getClassInfo(i, &info) == Steinberg::kResultOk &&
                    std::strcmp(info.category, "Audio Module Class") == 0)
                    vst3Id = Steinberg::FUID(info.cid).ToString();
            }
            // The factory's code lives in the module, so the reference is given up before the
            // module is freed.
            factory->release();
        }
        Platform::VST3::FreeVST3Module(module);
    }
    // Checked only after the module is freed, because a failing ASSERT returns from the test at
    // once and would skip the release. It also catches a module without a factory.
    ASSERT_FALSE(vst3Id.empty());

    const Velmo::Tests::CTemporaryFolder folder;
    const std::string empty = folder / "empty.state", stored = folder / "stored.state";
    const std::string first = folder / "first.state", second = folder / "second.state";
    {
        // The block ends the instance and then the module before any child process is started.
        CModule module;
        std::string error;
        ASSERT_TRUE(module.Load(ModulePath, error)) << error;
        CInstance instance(*module.GetEffect(), *module.GetEffect()->FindComponent(2, 2), 48000.0);
        ASSERT_TRUE(instance.Create(error)) << error;
        ASSERT_TRUE(instance.SaveState(empty, error)) << error;
    }
    SStateFile state;
    ASSERT_TRUE(state.Read(empty));
    ASSERT_NE(state.XmlChunk(), nullptr);
    std::string text = state.Text();
    // All four slots are stored with savedState="0" and without a pluginName. A "1" or a name in
    // the result can therefore only come from the restore and the save that follow.
    const std::string slots[] = {
        Slot(0, "{3E2902C6-FFDD-448D-8848-B2BE23C77690}",
             "type=\"Builtin\" pluginID=\"" + std::string(BuiltInClass) + "\" savedState=\"0\""),
        Slot(1, "{37B3E375-2258-4189-8507-350088B68F4C}",
             "type=\"vst\" path=\"ZamComp-vst\" pluginID=\"" + vst2Id + "\" savedState=\"0\""),
        Slot(2, "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}",
             "type=\"vst3\" path=\"ZamComp\" pluginID=\"" + vst3Id + "\" savedState=\"0\""),
        Slot(3, "{37B3E375-2258-4189-8507-350088B68F4C}",
             "type=\"vst\" path=\"NoSuchModule\" pluginID=\"1234\" savedState=\"0\""),
    };
    for (int n = 0; n < 4; ++n)
    {
        const std::string old = SlotOf(text, n);
        // An empty match must stop the test here: find would report position 0 for it, and the new
        // slot would be inserted in front of the whole document.
        ASSERT_FALSE(old.empty()) << n;
        text.replace(text.find(old), old.size(), slots[n]);
    }
    state.SetText(text);
    state.Write(stored);

    // Restored and saved twice, each time by a fresh instance in a child process.
    EXPECT_EXIT(
        {
            alarm(60);
            std::_Exit(Restore(stored, first) && Restore(first, second) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    SStateFile once, twice;
    ASSERT_TRUE(once.Read(first));
    ASSERT_TRUE(twice.Read(second));
    const std::string onceText = once.Text(), twiceText = twice.Text();
    // With both ends given, the search stops at the end of the shorter text. If one text is the
    // start of the other, the position is the shorter length, and both substr calls below stay in
    // range.
    const auto differ = std::mismatch(onceText.begin(), onceText.end(), twiceText.begin(), twiceText.end());
    const size_t at = size_t(differ.first - onceText.begin());
    EXPECT_TRUE(onceText == twiceText) << "first difference at " << at << ": \""
                                       << onceText.substr(at > 200 ? at - 200 : 0, 400) << "\" then \""
                                       << twiceText.substr(at > 200 ? at - 200 : 0, 400) << "\"";

    // Every slot as stored: the built-in, VST 2 and VST 3 plug-ins were created (their state
    // is saved), the missing module is kept as it was stored.
    const std::string builtIn = SlotOf(onceText, 0), v2 = SlotOf(onceText, 1), v3 = SlotOf(onceText, 2),
                      missing = SlotOf(onceText, 3);
    EXPECT_NE(builtIn.find("type=\"Builtin\" pluginID=\"" + std::string(BuiltInClass) + "\" savedState=\"1\""),
              std::string::npos)
        << builtIn.substr(0, 400);
    EXPECT_NE(v2.find("type=\"vst\" path=\"ZamComp-vst\" pluginID=\"" + vst2Id + "\" savedState=\"1\""),
              std::string::npos)
        << v2.substr(0, 400);
    EXPECT_NE(v2.find("pluginName=\"ZamComp\""), std::string::npos);
    EXPECT_NE(v3.find("type=\"vst3\" path=\"ZamComp\" pluginID=\"" + vst3Id + "\" savedState=\"1\""),
              std::string::npos)
        << v3.substr(0, 400);
    EXPECT_NE(v3.find("pluginName=\"ZamComp\""), std::string::npos);
    // Only kind, path and id are compared here, not savedState.
    EXPECT_NE(missing.find("type=\"vst\" path=\"NoSuchModule\" pluginID=\"1234\""), std::string::npos)
        << missing.substr(0, 400);
}
VELMO_VST3_FOREIGN_CALLS_END

TEST(VHostStoredSlots, StoredParameterValuesAreLimitedToTheirRange)
{
    const Velmo::Tests::CTemporaryFolder folder;
    const std::string empty = folder / "empty.state", stored = folder / "stored.state";
    const std::string first = folder / "first.state", second = folder / "second.state";
    {
        CModule module;
        std::string error;
        ASSERT_TRUE(module.Load(ModulePath, error)) << error;
        CInstance instance(*module.GetEffect(), *module.GetEffect()->FindComponent(2, 2), 48000.0);
        ASSERT_TRUE(instance.Create(error)) << error;
        ASSERT_TRUE(instance.SaveState(empty, error)) << error;
    }
    SStateFile state;
    ASSERT_TRUE(state.Read(empty));
    std::string text = state.Text();
    // Every parameter value of the mixer replaced by one that no range holds.
    const char* const hostile[] = {"inf", "-inf", "1e308", "-1e308", "nan"};
    // Group 1 is the parameter's number, which is written back unchanged while the quoted value is
    // replaced.
    const std::regex value(" p([0-9]+)=\"[^\"]*\"");
    std::string replaced;
    size_t count = 0, last = 0;
    // The search is held to the opening tag of inputParams, so attributes of the same form
    // elsewhere in the document keep their values.
    const size_t params = text.find("<inputParams"), paramsEnd = text.find('>', params);
    ASSERT_NE(params, std::string::npos);
    for (auto it = std::sregex_iterator(text.begin() + long(params), text.begin() + long(paramsEnd), value);
         it != std::sregex_iterator(); ++it, ++count)
    {
        // Match positions count from the start of the tag, so params is added to get a position in
        // the text. With the tag at 1000 and a first match at 13 of length 8, text up to 1013 is
        // copied, and last moves to 1021.
        replaced += text.substr(last, size_t(it->position(0)) + params - last);
        replaced += " p" + (*it)[1].str() + "=\"" + hostile[count % 5] + "\"";
        last = size_t(it->position(0)) + params + size_t(it->length(0));
    }
    replaced += text.substr(last);
    // Guards against a pattern that no longer fits the format: with no matches the test would
    // store the template unchanged and prove nothing.
    ASSERT_GT(count, 100u);
    state.SetText(replaced);
    state.Write(stored);

    EXPECT_EXIT(
        {
            alarm(60);
            std::_Exit(Restore(stored, first) && Restore(first, second) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    SStateFile once, twice;
    ASSERT_TRUE(once.Read(first));
    ASSERT_TRUE(twice.Read(second));
    const std::string onceText = once.Text();
    EXPECT_TRUE(onceText == twice.Text());
    const size_t saved = onceText.find("<inputParams"), savedEnd = onceText.find('>', saved);
    size_t checked = 0;
    for (auto it = std::sregex_iterator(onceText.begin() + long(saved), onceText.begin() + long(savedEnd), value);
         it != std::sregex_iterator(); ++it, ++checked)
    {
        const std::string field = it->str();
        // strtod stops at the closing quote. It also reads "inf" and "nan" as such, so a value
        // that was passed through is caught by isfinite, and 1e308 by the bound of 1e12.
        const double number = std::strtod(field.substr(field.find('"') + 1).c_str(), nullptr);
        EXPECT_TRUE(std::isfinite(number) && std::fabs(number) < 1e12) << field;
    }
    // As many values must be saved as were replaced; otherwise a dropped parameter would escape
    // the loop above.
    EXPECT_EQ(checked, count);
}

} // namespace
} // namespace StoredSlotsTest
