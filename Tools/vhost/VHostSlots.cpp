/*
 * Edits the plug-in slots and strings that a module keeps as XML in its state chunk, and reads
 * them back. Both setters take the same path: they resolve the key of the spec, parse the chunk
 * into a document, change one entry, load the document back with SetChunk, pump the instance and
 * read its state again to see whether the change held. SetSlot first turns its target into an
 * SSlotValue, which the writer classes then serialize. No document is kept between calls, so each
 * call starts from what the instance reports at that moment.
 */
#include "Tools/vhost/VHostSlots.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXPluginCustomData.h"
#include "Platform/AAX/AAXInterfaces.h"
#include "Platform/VST3/ForeignCalls.h"
#include "Platform/VST3/VST3Interface.h"
#include "Platform/VST3/VST3Module.h"
#include "Tools/vhost/VHostInstance.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/Core/Paths.h"

namespace VHost
{

namespace
{
using Velmo::Serialization::CXmlBaseDataObject;
using Velmo::Serialization::CXmlDataObject;
using Velmo::Serialization::IReadDataStream;
using Velmo::Serialization::IWriteDataStream;

// The class ids are stored as a slot's "type" and also go into the name of its content object, so
// a change of spelling, even of letter case, changes the name looked up.
constexpr char BuiltInClass[] = "{3E2902C6-FFDD-448D-8848-B2BE23C77690}";
constexpr char VST2Class[] = "{37B3E375-2258-4189-8507-350088B68F4C}";
constexpr char VST3Class[] = "{F3E2022D-A285-4F68-9D9A-9BD01C3C1479}";
// Compared byte for byte with the stored type, so the lower-case letters in it matter.
constexpr char EmptyClass[] = "{161949FE-1A10-44e5-80F6-0B946CA65F5B}";
constexpr char PropertiesName[] = "inputCustomProperties";
constexpr char StringsName[] = "inputStrings";
// The bytes of a chunk ahead of its fData; sizes given for a chunk include them.
constexpr int32_t HeaderSize = int32_t(sizeof(AAX_SPlugInChunkHeader));

// Standard Base64 with "=" padding. It builds the names of content objects: "content{3" becomes
// "Y29udGVudHsz". The callers cut the padding off; "content" with a 38-character class id is 45
// bytes, a multiple of 3, so the ids above give 60 digits and no padding at all.
std::string Base64(const std::string& text)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3)
    {
        const size_t n = std::min<size_t>(3, text.size() - i);
        uint32_t v = 0;
        // Bytes past the end count as zero, so a short last group still fills 24 bits and the
        // shifts below stay the same.
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? uint8_t(text[i + k]) : 0u);
        // A group of n bytes gives n + 1 digits and pads the rest: a lone "t" (0x74) becomes
        // 0x740000 and prints as "dA==".
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Leaves `text` as it was when it returns false; CSlotDescriber relies on this to keep a value set
// earlier.
bool ReadText(const IReadDataStream& stream, const char* name, std::string& text)
{
    char* value = nullptr;
    if (!stream.ReadString(name, &value) || !value)
        return false;
    text = value;
    // ReadString hands over an array that the caller must free, hence the copy into `text` first.
    delete[] value;
    return true;
}

// A hosted plug-in value as the slot stores it: its class, then its content object (named
// after the class) with the plug-in's kind, stored path and id, and no saved plug-in state.
struct SSlotValue
{
    std::string classId, type, path, pluginId;
    // Set for VST 2, whose id is a decimal number in `pluginId` and is written as an integer; the
    // other kinds write their class id as a string.
    bool idIsNumber = false;
};

class CContentWriter : public Velmo::Serialization::ISerialize
{
public:
    // Keeps a reference, so the value must outlive the writer; here the writers are temporaries
    // that last for one WriteObject call.
    explicit CContentWriter(const SSlotValue& value) : value(value) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        // The write stands to the left of "&& ok" in the lines below, so that the later fields are
        // still written after one has failed while the failure is kept.
        bool ok = stream.WriteString("type", value.type.c_str());
        // Built-in effects have no path, and their content then carries no "path" entry.
        if (!value.path.empty())
            ok = stream.WriteString("path", value.path.c_str()) && ok;
        if (value.idIsNumber)
            ok = stream.WriteInt("pluginID", int32_t(std::stol(value.pluginId))) && ok;
        else
            ok = stream.WriteString("pluginID", value.pluginId.c_str()) && ok;
        return stream.WriteBool("savedState", false) && ok;
    }

private:
    const SSlotValue& value;
};

class CSlotWriter : public Velmo::Serialization::ISerialize
{
public:
    explicit CSlotWriter(const SSlotValue& value) : value(value) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteBool("isNull", false);
        ok = stream.WriteString("type", value.classId.c_str()) && ok;
        // The content object is found by this derived name, so CSlotReader and CSlotDescriber must
        // build it in the same way, with the padding cut off.
        std::string content = Base64("content" + value.classId);
        while (!content.empty() && content.back() == '=')
            content.pop_back();
        return stream.WriteObject(content.c_str(), CContentWriter(value)) && ok;
    }

private:
    const SSlotValue& value;
};

// Runs `edit` on the custom properties' stream of the document (which the read hands over
// as a const stream over the document's own element).
template <class Edit>
class CPropertiesVisitor : public Velmo::Serialization::IDeSerialize
{
public:
    // The callable is copied, but the lambdas passed in capture by reference, so what they set is
    // seen by the caller.
    explicit CPropertiesVisitor(Edit edit) : edit(edit) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        // A stream of another type gives null here, and the visit fails without running `edit`.
        const auto* xml = dynamic_cast<const CXmlBaseDataObject*>(&stream);
        return xml && edit(const_cast<CXmlBaseDataObject&>(*xml));
    }

private:
    Edit edit;
};

// The result alone does not tell a missing object from an edit that returned false; the setters
// therefore record in a flag of their own whether the entry was there.
template <class Edit>
bool VisitProperties(CXmlDataObject& document, Edit edit, const char* name = PropertiesName)
{
    CPropertiesVisitor<Edit> visitor(edit);
    return document.ReadObject(name, visitor);
}

// Whether the slot's content shows a running plug-in: it names the plug-in and, for VST 3
// (whose value keeps its name when the class cannot be created), holds the plug-in's state.
class CContentReader : public Velmo::Serialization::IDeSerialize
{
public:
    // `running` belongs to the caller and must start as false, because the early returns leave it
    // untouched.
    explicit CContentReader(bool& running) : running(running) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        std::string type, id, name;
        if (!ReadText(stream, "type", type) || !ReadText(stream, "pluginName", name) || name.empty())
            return false;
        // An assignment, not a comparison: for kinds other than "vst3" a non-empty plug-in name is
        // proof enough.
        if (type != "vst3")
            return running = true;
        CChunkCheck check;
        // The state sits in an object named "plugin" followed by the stored id, so the id has to
        // be read before that object can be opened.
        running = ReadText(stream, "pluginID", id) && stream.ReadObject(("plugin" + id).c_str(), check) && check.found;
        return running;
    }

private:
    struct CChunkCheck : Velmo::Serialization::IDeSerialize
    {
        // Returns true whether or not there is a chunk; the answer is in `found`, which stays
        // false when the object is not there to be visited.
        bool DeSerialize(const IReadDataStream& stream) override
        {
            const auto* xml = dynamic_cast<const CXmlBaseDataObject*>(&stream);
            found = xml && xml->HasValue("chunk");
            return true;
        }
        bool found = false;
    };
    bool& running;
};

class CSlotReader : public Velmo::Serialization::IDeSerialize
{
public:
    // Opens one "obj<n>" entry and passes its content on to CContentReader, which decides.
    explicit CSlotReader(bool& running) : running(running) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        char* classId = nullptr;
        if (!stream.ReadString("type", &classId) || !classId)
            return false;
        std::string content = Base64(std::string("content") + classId);
        delete[] classId;
        while (!content.empty() && content.back() == '=')
            content.pop_back();
        CContentReader reader(running);
        return stream.ReadObject(content.c_str(), reader);
    }

private:
    bool& running;
};

// The kind, stored path or id and name of one custom property.
class CSlotDescriber : public Velmo::Serialization::IDeSerialize
{
public:
    explicit CSlotDescriber(SSlotInfo& info) : info(info) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        std::string classId;
        // An empty slot is a normal result, not an error: `info` keeps its empty kind and the
        // visit succeeds.
        if (!ReadText(stream, "type", classId) || classId == EmptyClass)
            return true;
        // The class id stands in as the kind until the content names a better one, so a value of
        // an unfamiliar class is still reported by its id.
        info.kind = classId;
        std::string content = Base64("content" + classId);
        while (!content.empty() && content.back() == '=')
            content.pop_back();
        CContent reader(info);
        // The result is ignored on purpose: a value without readable content keeps the class id as
        // its kind.
        stream.ReadObject(content.c_str(), reader);
        return true;
    }

private:
    struct CContent : Velmo::Serialization::IDeSerialize
    {
        explicit CContent(SSlotInfo& info) : info(info) {}
        bool DeSerialize(const IReadDataStream& stream) override
        {
            ReadText(stream, "type", info.kind);
            // The stored path comes first; a value without one, such as a built-in effect, is
            // shown by its id instead.
            if (!ReadText(stream, "path", info.plugin) || info.plugin.empty())
                ReadText(stream, "pluginID", info.plugin);
            ReadText(stream, "pluginName", info.name);
            return true;
        }
        SSlotInfo& info;
    };
    SSlotInfo& info;
};

// The instance's state chunk (the one carrying XML) parsed into `document`; its id in `id`.
bool ReadStateDocument(CInstance& instance, CXmlDataObject& document, AAX_CTypeID& id)
{
    // The first chunk whose text starts with "<?xml" decides: if it does not parse, the result is
    // false and later chunks are not tried. After a success `id` names that chunk and must be
    // passed on to WriteStateDocument; after a failure it means nothing.
    AAX_IEffectParameters* parameters = instance.Parameters();
    int32_t count = 0;
    parameters->GetNumberOfChunks(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t size = 0;
        parameters->GetChunkIDFromIndex(i, &id);
        parameters->GetChunkSize(id, &size);
        // A chunk no longer than its header has no text, and skipping it keeps the subtraction for
        // `room` from wrapping around.
        if (size <= uint32_t(HeaderSize))
            continue;
        // The buffer starts as zeros, so a GetChunk that writes no text leaves a length of 0 and
        // the loop moves on.
        std::vector<char> buffer(size + 1, 0);
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(buffer.data());
        chunk->fChunkID = id;
        parameters->GetChunk(id, chunk);
        const size_t room = size - uint32_t(HeaderSize);
        // The text ends at its NUL or at the end of the chunk, whichever comes first, so spare
        // bytes after the NUL do not reach the parser.
        const size_t length = strnlen(chunk->fData, room);
        if (length > 5 && std::strncmp(chunk->fData, "<?xml", 5) == 0)
            return document.Parse(chunk->fData, length);
    }
    return false;
}

bool WriteStateDocument(CInstance& instance, const CXmlDataObject& document, AAX_CTypeID id)
{
    char* printed = nullptr;
    if (!document.ToString(&printed) || !printed)
        return false;
    const std::string text = printed;
    delete[] printed;
    // Header, the text, its NUL and 4 spare bytes, as the module writes it.
    std::vector<char> buffer(size_t(HeaderSize) + text.size() + 5, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(buffer.data());
    chunk->fChunkID = id;
    // The size covers the whole buffer, header included: a text of 1000 bytes gives HeaderSize +
    // 1005.
    chunk->fSize = int32_t(buffer.size());
    std::memcpy(chunk->fData, text.c_str(), text.size() + 1);
    return instance.Parameters()->SetChunk(id, chunk) == AAX_SUCCESS;
}

// The text must be longer than the ending, so a bare ".so" does not count as a module path; the
// size test also comes before the subtraction that needs it.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Normalized(const std::string& path)
{
    Velmo::Core::CCharString text(path.c_str());
    Velmo::System::NormalizePath(text);
    return text.GetCString();
}

std::string JoinRoots(const Velmo::Audio::VSTHost::SearchRoots& roots)
{
    std::string joined;
    for (const std::string& root : roots)
        joined += (joined.empty() ? "" : ", ") + root;
    // "none" keeps the error messages readable when there are no roots to list.
    return joined.empty() ? "none" : joined;
}

bool DescribeVST2(const std::string& path, SSlotValue& value, std::string& error)
{
    namespace Host = Velmo::Audio::VSTHost;
    const Host::SearchRoots roots = Host::DefaultSearchRoots();
    // Checked before the load, so that a module outside the roots is refused without being opened.
    if (!Host::IsInsideAllowedFolders(path, roots))
    {
        error = "the VST 2 module " + path + " is outside the plug-in search roots (" + JoinRoots(roots) + ")";
        return false;
    }
    auto plugin = Host::LoadVSTPlugin(path.c_str(), 0);
    if (!plugin || !plugin->GetEffect())
    {
        error = "cannot load the VST 2 module " + path;
        return false;
    }
    // The unique id goes through decimal text because SSlotValue holds ids of all kinds as
    // strings; CContentWriter turns it back into a number.
    value = {VST2Class, "vst", Host::CVSTPluginPropertyValue::StoredPath(path, roots),
             std::to_string(plugin->GetEffect()->uniqueID), true};
    return true;
}

// The factory is the module's own object.
VELMO_VST3_FOREIGN_CALLS_BEGIN
bool DescribeVST3(const std::string& path, SSlotValue& value, std::string& error)
{
    namespace Platform = Velmo::Platform;
    const auto roots = Velmo::Audio::VST3Host::CVST3PluginPropertyValue::GetSearchRoots();
    if (!Velmo::Audio::VSTHost::IsInsideAllowedFolders(path, roots))
    {
        error = "the VST 3 module " + path + " is outside the plug-in search roots (" + JoinRoots(roots) + ")";
        return false;
    }
    std::string classId;
    // Only the class id is wanted from the module, so it is loaded, asked and freed again here;
    // `classId` stays empty if any of these steps yields nothing, and one test below covers all
    // those cases.
    if (Platform::VST3::ModuleHandle module = Platform::VST3::LoadVST3Module(path.c_str()))
    {
        if (Steinberg::IPluginFactory* factory = Platform::VST3::GetVST3Factory(module))
        {
            // Stops at the first audio class, so a bundle with several effects is represented by
            // the first one its factory lists.
            for (Steinberg::int32 i = 0; i < factory->countClasses() && classId.empty(); ++i)
            {
                Steinberg::PClassInfo info{};
                if (factory->getClassInfo(i, &info) == Steinberg::kResultOk &&
                    std::strcmp(info.category, "Audio Module Class") == 0)
                    classId = Steinberg::FUID(info.cid).ToString();
            }
            // Released before the module is freed, since the factory's code lives in that module.
            factory->release();
        }
        Platform::VST3::FreeVST3Module(module);
    }
    if (classId.empty())
    {
        error = "cannot load a VST 3 plug-in from " + path;
        return false;
    }
    std::string stored = Velmo::Audio::VSTHost::MakeRelativeToRoots(path, roots);
    // Needs a path that ends in ".vst3", which SetSlot has checked: "Folder/Name.vst3" has 16
    // characters, and cutting from position 11 leaves "Folder/Name".
    stored.erase(stored.size() - std::strlen(".vst3"));
    value = {VST3Class, "vst3", stored, classId, false};
    return true;
}
VELMO_VST3_FOREIGN_CALLS_END

// Splits "<key>=<value>" and finds the key among the published `names` (exactly, then as a
// folded name) or takes it as a number. `number` is -1 when the key names nothing; false for
// a spec without "=", an empty key, or a number of more than four digits.
bool ResolveKey(const std::string& spec, const std::vector<std::string>& names, std::string& key, std::string& value,
                int& number)
{
    // The split is at the first "=", so the value may hold more of them: "3=a=b" gives the key "3"
    // and the value "a=b".
    const size_t equals = spec.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    key = spec.substr(0, equals);
    value = spec.substr(equals + 1);
    number = -1;
    // A key of digits is taken as a number even if a published name looks the same. It is not
    // compared with the count of names; the setters find out from the document whether the entry
    // exists.
    if (key.find_first_not_of("0123456789") == std::string::npos)
    {
        // At most 9999, which keeps std::stoi in range and agrees with the limit of 10000 entries
        // in DescribeSlots and DescribeStrings.
        if (key.size() > 4)
            return false;
        number = std::stoi(key);
        return true;
    }
    // All names are tried exactly before any is tried folded, so an earlier name that is merely
    // similar cannot win over an exact one. Among equal names the first is taken.
    for (size_t i = 0; i < names.size() && number < 0; ++i)
        if (names[i] == key)
            number = int(i);
    const std::string wanted = FoldedName(key);
    // A key that folds to nothing is left unmatched, or it would pick a name that also folds to
    // nothing.
    for (size_t i = 0; i < names.size() && number < 0 && !wanted.empty(); ++i)
        if (FoldedName(names[i]) == wanted)
            number = int(i);
    return true;
}

// "slot 3 (IN1 Plug-in 1)" or "slot 3" when the module publishes no names.
std::string Called(const char* what, int number, const std::vector<std::string>& names)
{
    std::string text = std::string(what) + " " + std::to_string(number);
    if (number >= 0 && size_t(number) < names.size() && !names[size_t(number)].empty())
        text += " (" + names[size_t(number)] + ")";
    return text;
}

} // namespace

namespace
{
// The lines of one of the module's names blocks; empty when it publishes none.
std::vector<std::string> NameBlockLines(CInstance& instance, AAX_CTypeID type)
{
    // The first call passes no buffer and asks for the size, the second fetches the bytes. Blocks
    // over 16 MiB are refused, and a second call that writes another length than announced counts
    // as no names.
    uint32_t size = 0;
    if (instance.Parameters()->GetCustomData(type, 0, nullptr, &size) != AAX_SUCCESS || size == 0 || size > (1u << 24))
        return {};
    std::string text(size, '\0');
    uint32_t written = 0;
    if (instance.Parameters()->GetCustomData(type, size, text.data(), &written) != AAX_SUCCESS || written != size)
        return {};
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();)
    {
        // Empty lines are kept because a line's position is the number of its slot or string; a
        // final newline adds no line. "A\n\nB\n" gives "A", "" and "B".
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}
} // namespace

std::vector<std::string> ObjectNames(CInstance& instance, bool strings)
{
    return NameBlockLines(instance,
                          strings ? VelmoExt::AAXPlugin::StringNamesID : VelmoExt::AAXPlugin::CustomPropertyNamesID);
}

std::vector<std::pair<std::string, std::string>> BuiltInPlugins(CInstance& instance)
{
    std::vector<std::pair<std::string, std::string>> list;
    for (const std::string& line : NameBlockLines(instance, VelmoExt::AAXPlugin::BuiltInPluginsID))
    {
        // Each line is a name, a tab and a class id; a line without a tab is skipped.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            list.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return list;
}

// Nothing is loaded into the instance before WriteStateDocument, so the earlier errors leave its
// slots alone. The last check fails after the new state has gone in, and the previous state is not
// put back.
bool SetSlot(CInstance& instance, const std::string& spec, std::string& error)
{
    const std::vector<std::string> names = ObjectNames(instance, false);
    std::string key, target;
    int slot = -1;
    // An empty target is refused here, which the front() and back() calls below depend on.
    if (!ResolveKey(spec, names, key, target, slot) || target.empty())
    {
        error = "a slot is <name or number>=<VST 2 or VST 3 module path, or built-in class id>, not \"" + spec + "\"";
        return false;
    }
    if (slot < 0)
    {
        error = "the module has no slot named \"" + key + "\" (vhost describe lists them)";
        return false;
    }
    const std::string number = std::to_string(slot);
    const std::string called = Called("slot", slot, names);
    const std::string name = "obj" + number;
    SSlotValue value;
    // Anything with a slash or a module ending is a path, so "Comp.so" is not looked up as a
    // built-in name but refused below for not being absolute.
    const bool isPath = target.find('/') != std::string::npos || EndsWith(target, ".so") || EndsWith(target, ".vst3");
    // A class id in braces is taken as given, without a look at the module's list; an id the
    // module does not know has to show up in the check at the end.
    if (target.front() == '{' && target.back() == '}')
        value = {BuiltInClass, "Builtin", "", target, false};
    else if (!isPath)
    {
        const auto builtIns = BuiltInPlugins(instance);
        std::string classId;
        for (size_t i = 0; i < builtIns.size() && classId.empty(); ++i)
            if (builtIns[i].first == target)
                classId = builtIns[i].second;
        // The folded comparison runs only when no built-in name matched exactly.
        for (size_t i = 0; i < builtIns.size() && classId.empty(); ++i)
            if (FoldedName(builtIns[i].first) == FoldedName(target))
                classId = builtIns[i].second;
        if (classId.empty())
        {
            error = "the module has no built-in effect named \"" + target + "\" (vhost describe lists them)";
            return false;
        }
        value = {BuiltInClass, "Builtin", "", classId, false};
    }
    else if (target.front() != '/')
    {
        error = "a plug-in module path must be absolute: " + target;
        return false;
    }
    else
    {
        // The ending, the search roots and the stored path are all worked out from the normalized
        // form, not from what was typed.
        const std::string path = Normalized(target);
        if (EndsWith(path, ".vst3"))
        {
            if (!DescribeVST3(path, value, error))
                return false;
        }
        else if (EndsWith(path, ".so"))
        {
            if (!DescribeVST2(path, value, error))
                return false;
        }
        else
        {
            error = "not a VST 2 (.so) or VST 3 (.vst3) module: " + target;
            return false;
        }
    }

    CXmlDataObject document("Preset", CXmlBaseDataObject::ModeAttributes);
    AAX_CTypeID id = 0;
    if (!ReadStateDocument(instance, document, id))
    {
        error = "the module's state carries no model to set a slot in";
        return false;
    }
    bool found = false;
    // `found` separates a slot that is not there from one that could not be written. The old entry
    // is removed before the new one is written, so the two values are not mixed.
    const bool written = VisitProperties(document, [&](CXmlBaseDataObject& properties) {
        found = properties.HasValue(name.c_str());
        return found && properties.Remove(name.c_str()) && properties.WriteObject(name.c_str(), CSlotWriter(value));
    });
    if (!found)
    {
        error = "the module has no slot " + number + " (custom properties 0.." +
                std::to_string(CountCustomProperties(instance) - 1) + ")";
        return false;
    }
    if (!written || !WriteStateDocument(instance, document, id))
    {
        error = "cannot set " + called + " in the module's state";
        return false;
    }
    instance.Pump();
    // The instance must now run the plug-in, never silently keep an empty or parked slot.
    CXmlDataObject after("Preset", CXmlBaseDataObject::ModeAttributes);
    // Read from a fresh document, since the edited one would show just what was put into it.
    // `running` turns true if CContentReader finds the plug-in's name and, for VST 3, its chunk.
    bool running = false;
    if (!ReadStateDocument(instance, after, id) || !VisitProperties(after, [&](CXmlBaseDataObject& properties) {
            CSlotReader reader(running);
            return properties.ReadObject(name.c_str(), reader);
        }) || !running)
    {
        error = called + " did not take the plug-in " + target;
        return false;
    }
    return true;
}

int CountCustomProperties(CInstance& instance)
{
    CXmlDataObject document("Preset", CXmlBaseDataObject::ModeAttributes);
    AAX_CTypeID id = 0;
    int count = 0;
    if (ReadStateDocument(instance, document, id))
        VisitProperties(document, [&](CXmlBaseDataObject& properties) { return properties.ReadInt("count", &count); });
    // Also 0 when the state has no XML chunk or the count cannot be read.
    return count;
}

std::vector<SSlotInfo> DescribeSlots(CInstance& instance)
{
    CXmlDataObject document("Preset", CXmlBaseDataObject::ModeAttributes);
    AAX_CTypeID id = 0;
    std::vector<SSlotInfo> slots;
    if (!ReadStateDocument(instance, document, id))
        return slots;
    const std::vector<std::string> names = ObjectNames(instance, false);
    VisitProperties(document, [&](CXmlBaseDataObject& properties) {
        int count = 0;
        properties.ReadInt("count", &count);
        // The limit bounds the loop whatever count the state claims; slots 0 to 9999 are those a
        // four-digit key can name.
        for (int n = 0; n < count && n < 10000; ++n)
        {
            SSlotInfo info;
            info.number = n;
            if (size_t(n) < names.size())
                info.slotName = names[size_t(n)];
            CSlotDescriber describer(info);
            // The result is not tested: a slot that cannot be read is still added with an empty
            // kind, so the position in the list stays equal to the slot number.
            properties.ReadObject(("obj" + std::to_string(n)).c_str(), describer);
            slots.push_back(info);
        }
        return true;
    });
    return slots;
}

bool SetString(CInstance& instance, const std::string& spec, std::string& error)
{
    const std::vector<std::string> names = ObjectNames(instance, true);
    std::string key, text;
    int index = -1;
    // Unlike in SetSlot the value may be empty: "3=" sets string 3 to an empty text.
    if (!ResolveKey(spec, names, key, text, index))
    {
        error = "a string is <name or number>=<text>, not \"" + spec + "\"";
        return false;
    }
    if (index < 0)
    {
        error = "the module has no string named \"" + key + "\" (vhost describe lists them)";
        return false;
    }
    const std::string number = std::to_string(index), name = "s" + number;
    const std::string called = Called("string", index, names);
    CXmlDataObject document("Preset", CXmlBaseDataObject::ModeAttributes);
    AAX_CTypeID id = 0;
    bool found = false;
    if (!ReadStateDocument(instance, document, id))
    {
        error = "the module's state carries no model to set a string in";
        return false;
    }
    const bool written = VisitProperties(
        document,
        [&](CXmlBaseDataObject& strings) {
            // Strings that already exist can be changed but none are added, as the write is
            // reached only after the entry was found.
            found = strings.HasValue(name.c_str());
            return found && strings.WriteString(name.c_str(), text.c_str());
        },
        StringsName);
    if (!found)
    {
        error = "the module has no string " + number + " (strings 0.." +
                std::to_string(int(DescribeStrings(instance).size()) - 1) + ")";
        return false;
    }
    if (!written || !WriteStateDocument(instance, document, id))
    {
        error = "cannot set " + called + " in the module's state";
        return false;
    }
    // The instance is pumped before its state is read again, so the comparison is with what it
    // holds afterwards.
    instance.Pump();
    CXmlDataObject after("Preset", CXmlBaseDataObject::ModeAttributes);
    std::string now;
    // The text must come back exactly the same; one that the instance shortened or altered counts
    // as a failure, and the message shows what it holds instead.
    if (!ReadStateDocument(instance, after, id) ||
        !VisitProperties(after, [&](CXmlBaseDataObject& strings) { return ReadText(strings, name.c_str(), now); },
                         StringsName) ||
        now != text)
    {
        error = called + " did not keep \"" + text + "\" (it holds \"" + now + "\")";
        return false;
    }
    return true;
}

std::vector<std::string> DescribeStrings(CInstance& instance)
{
    CXmlDataObject document("Preset", CXmlBaseDataObject::ModeAttributes);
    AAX_CTypeID id = 0;
    std::vector<std::string> texts;
    if (!ReadStateDocument(instance, document, id))
        return texts;
    VisitProperties(
        document,
        [&](CXmlBaseDataObject& strings) {
            int count = 0;
            strings.ReadInt("count", &count);
            for (int n = 0; n < count && n < 10000; ++n)
            {
                std::string text;
                // A string that cannot be read goes in as an empty text, so that later strings
                // keep their numbers.
                ReadText(strings, ("s" + std::to_string(n)).c_str(), text);
                texts.push_back(text);
            }
            return true;
        },
        StringsName);
    return texts;
}

} // namespace VHost
