#include "Velmo/Audio/PluginHost/VST3/VST3PresetFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Shell/KnownFolders.h"
#include "Platform/VST3/MemoryStream.h"
#include "Platform/VST3/RefCounted.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/FileReplacement.h"
#include "Velmo/System/RegularFile.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Platform::VST3::CMemoryStream;
using Platform::VST3::QueryInterface;
using Platform::VST3::TPtr;

namespace
{

constexpr std::size_t ClassIdOffset = 8;
constexpr std::size_t ClassIdSize = 32;
constexpr std::size_t ListOffsetField = 40;
constexpr std::size_t ListHeaderSize = 8;
constexpr std::size_t EntrySize = 20;

std::uint32_t ReadU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

std::uint64_t ReadU64(const unsigned char* p) { return ReadU32(p) | (std::uint64_t(ReadU32(p + 4)) << 32); }

void PutU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

void PutU64(std::vector<unsigned char>& out, std::uint64_t v)
{
    PutU32(out, std::uint32_t(v));
    PutU32(out, std::uint32_t(v >> 32));
}

void PutId(std::vector<unsigned char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

bool SameChunkId(const char* a, const char* b) { return std::memcmp(a, b, 4) == 0; }

// kResultOk, or kNotImplemented from a plug-in that has nothing to say.
bool Accepted(tresult result) { return result == kResultOk || result == kNotImplemented; }

// A new stream over exactly the bytes of `chunk`.
TPtr<CMemoryStream> ChunkStream(const unsigned char* data, const CVST3PresetFile::SChunk& chunk)
{
    return TPtr<CMemoryStream>(new CMemoryStream(data + chunk.offset, std::size_t(chunk.size)));
}

void LogPresetError(const char* path, const char* what)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "VST3 preset file %s: %s", path, what);
}

} // namespace

// ----- programs -----

CVST3Preset::CVST3Preset(std::string name, std::int32_t parameterId, double value, IEditController* controller,
                         IComponentHandler* handler)
    : name(std::move(name)), parameterId(parameterId), value(value), controller(controller), handler(handler)
{
}

bool CVST3Preset::Load()
{
    if (parameterId == -1)
        return false;
    if (controller)
        controller->setParamNormalized(ParamID(parameterId), value);
    if (handler)
        handler->performEdit(ParamID(parameterId), value);
    return true;
}

CVST3PresetList::CVST3PresetList(IEditController* controller, IComponentHandler* handler)
{
    if (!controller)
        return;
    const int32 parameters = controller->getParameterCount();
    int32 programIndex = -1;
    ParamID programParameter = 0;
    for (int32 i = 0; i < parameters; ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        if ((info.flags & ParameterInfo::kIsProgramChange) && info.unitId == kRootUnitId)
        {
            programIndex = i;
            programParameter = info.id;
            break;
        }
    }
    if (programIndex <= 0)
        return;
    TPtr<IUnitInfo> units = QueryInterface<IUnitInfo>(controller);
    if (!units)
        return;
    ProgramListID listId = kNoProgramListId;
    bool rootFound = false;
    const int32 unitCount = units->getUnitCount();
    for (int32 i = 0; i < unitCount && !rootFound; ++i)
    {
        UnitInfo unit{};
        if (units->getUnitInfo(i, unit) == kResultOk && unit.id == kRootUnitId)
        {
            rootFound = true;
            listId = unit.programListId;
        }
    }
    if (!rootFound || listId == kNoProgramListId)
        return;
    int32 programs = 0;
    const int32 listCount = units->getProgramListCount();
    for (int32 i = 0; i < listCount; ++i)
    {
        ProgramListInfo list{};
        if (units->getProgramListInfo(i, list) == kResultOk && list.id == listId)
        {
            programs = list.programCount;
            break;
        }
    }
    if (programs <= 0)
        return;
    if (programs > MaxPresets)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "VST3 plug-in lists %d programs; the first %d are offered", int(programs),
                                     MaxPresets);
    const int listed = std::min<int>(programs, MaxPresets);
    items.reserve(std::size_t(listed));
    for (int l = 0; l < listed; ++l)
    {
        String128 text{};
        std::string name;
        if (units->getProgramName(listId, l, text) == kResultOk)
            name = TextFromUtf16(text, 128);
        else
            name = "Preset " + std::to_string(l);
        const double value = programs == 1 ? double(l) : double(l) / double(programs - 1);
        items.push_back(std::make_unique<CVST3Preset>(std::move(name), std::int32_t(programParameter), value,
                                                      controller, handler));
    }
}

const Plugin::IPreset* CVST3PresetList::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? items[std::size_t(index)].get() : nullptr;
}

Plugin::IPreset* CVST3PresetList::GetAt(int index)
{
    return index >= 0 && index < GetCount() ? items[std::size_t(index)].get() : nullptr;
}

// ----- files -----

const CVST3PresetFile::SChunk* CVST3PresetFile::SLayout::Find(const char (&id)[5]) const
{
    for (const SChunk& chunk : chunks)
        if (SameChunkId(chunk.id, id))
            return &chunk;
    return nullptr;
}

CVST3PresetFile::CVST3PresetFile(const FUID& classId, IComponent* component, IEditController* controller)
    : classId(classId), component(component), controller(controller)
{
    Platform::GetKnownFolderPath(Platform::EKnownFolder::Documents, false, defaultFolder);
    const std::string presets = defaultFolder + "/VST3 Presets";
    struct stat status{};
    if (::stat(presets.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        defaultFolder = presets;
}

bool CVST3PresetFile::ParseLayout(const unsigned char* data, std::size_t size, SLayout& layout, std::string& why)
{
    layout.chunks.clear();
    if (!data || size < HeaderSize)
    {
        why = "its header is truncated";
        return false;
    }
    if (!SameChunkId(reinterpret_cast<const char*>(data), "VST3"))
    {
        why = "it does not start with \"VST3\"";
        return false;
    }
    char idText[ClassIdSize + 1] = {};
    std::memcpy(idText, data + ClassIdOffset, ClassIdSize);
    if (!layout.classId.FromString(idText))
    {
        why = "its class id is not 32 hexadecimal digits";
        return false;
    }
    const std::uint64_t listOffset = ReadU64(data + ListOffsetField);
    // The list lies after the header; its own header must be there in full.
    if (listOffset < HeaderSize || listOffset > size || size - listOffset < ListHeaderSize)
    {
        why = "its chunk list lies outside the file";
        return false;
    }
    const unsigned char* list = data + listOffset;
    if (!SameChunkId(reinterpret_cast<const char*>(list), "List"))
    {
        why = "its chunk list does not start with \"List\"";
        return false;
    }
    const std::int32_t count = std::int32_t(ReadU32(list + 4));
    // Entries are read while they are whole in the file, as many as the list announces.
    const std::uint64_t room = (size - listOffset - ListHeaderSize) / EntrySize;
    const std::uint64_t entries = std::min<std::uint64_t>({std::uint64_t(std::max(count, 0)), room,
                                                          std::uint64_t(MaxEntries)});
    if (entries == 0)
    {
        why = "its chunk list holds no entry";
        return false;
    }
    const std::uint64_t listEnd = listOffset + ListHeaderSize + entries * EntrySize;
    for (std::uint64_t i = 0; i < entries; ++i)
    {
        const unsigned char* entry = list + ListHeaderSize + i * EntrySize;
        SChunk chunk{};
        std::memcpy(chunk.id, entry, 4);
        chunk.offset = ReadU64(entry + 4);
        chunk.size = ReadU64(entry + 12);
        if (chunk.offset > size || chunk.size > size - chunk.offset)
        {
            why = "a chunk runs past the end of the file";
            return false;
        }
        if (chunk.size > 0)
        {
            const std::uint64_t end = chunk.offset + chunk.size;
            if (chunk.offset < HeaderSize || (chunk.offset < listEnd && end > listOffset))
            {
                why = "a chunk overlaps the header or the chunk list";
                return false;
            }
            for (const SChunk& other : layout.chunks)
                if (other.size > 0 && chunk.offset < other.offset + other.size && other.offset < end)
                {
                    why = "two chunks overlap";
                    return false;
                }
        }
        layout.chunks.push_back(chunk);
    }
    return true;
}

bool CVST3PresetFile::Apply(const FUID& classId, IComponent* component, IEditController* controller,
                            const unsigned char* data, std::size_t size, std::string& why)
{
    if (!component)
    {
        why = "no plug-in takes it";
        return false;
    }
    SLayout layout;
    if (!ParseLayout(data, size, layout, why))
        return false;
    if (layout.classId != classId)
    {
        why = "it belongs to another plug-in (class " + layout.classId.ToString() + ")";
        return false;
    }
    const SChunk* componentChunk = layout.Find("Comp");
    if (!componentChunk)
    {
        why = "it holds no component state";
        return false;
    }
    if (!Accepted(component->setState(ChunkStream(data, *componentChunk).Get())))
    {
        why = "the plug-in refused its component state";
        return false;
    }
    if (!controller)
        return true;
    if (!Accepted(controller->setComponentState(ChunkStream(data, *componentChunk).Get())))
    {
        why = "the plug-in's controller refused the component state";
        return false;
    }
    const SChunk* controllerChunk = layout.Find("Cont");
    if (controllerChunk && !Accepted(controller->setState(ChunkStream(data, *controllerChunk).Get())))
    {
        why = "the plug-in's controller refused its state";
        return false;
    }
    return true;
}

bool CVST3PresetFile::Build(const FUID& classId, IComponent* component, IEditController* controller,
                            std::vector<unsigned char>& image)
{
    image.clear();
    if (!component)
        return false;
    PutId(image, "VST3");
    PutU32(image, 1);
    const std::string idText = classId.ToString();
    image.insert(image.end(), idText.begin(), idText.end());
    PutU64(image, 0);

    std::vector<SChunk> chunks;
    const auto addChunk = [&](const char* id, auto* owner)
    {
        TPtr<CMemoryStream> stream(new CMemoryStream);
        if (!Accepted(owner->getState(stream.Get())))
            return false;
        SChunk chunk{};
        std::memcpy(chunk.id, id, 4);
        chunk.offset = image.size();
        chunk.size = stream->GetData().size();
        image.insert(image.end(), stream->GetData().begin(), stream->GetData().end());
        chunks.push_back(chunk);
        return true;
    };
    if (!addChunk("Comp", component))
        return false;
    if (controller && !addChunk("Cont", controller))
        return false;

    const std::uint64_t listOffset = image.size();
    PutId(image, "List");
    PutU32(image, std::uint32_t(chunks.size()));
    for (const SChunk& chunk : chunks)
    {
        PutId(image, chunk.id);
        PutU64(image, chunk.offset);
        PutU64(image, chunk.size);
    }
    for (int i = 0; i < 8; ++i)
        image[ListOffsetField + std::size_t(i)] = std::uint8_t(listOffset >> (8 * i));
    return true;
}

bool CVST3PresetFile::Load(const char* path)
{
    if (!path)
        return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(System::OpenRegularFileStream(path, "preset file"), std::fclose);
    if (!file)
        return false;
    if (!component)
        return false;
    std::vector<unsigned char> data;
    const System::EReadResult read = System::ReadWholeStream(file.get(), MaxFileSize, data);
    if (read != System::EReadResult::Read)
    {
        LogPresetError(path, read == System::EReadResult::TooLarge ? "too large" : "cannot be read");
        return false;
    }
    std::string why;
    if (!Apply(classId, component, controller, data.data(), data.size(), why))
    {
        LogPresetError(path, ("not loaded: " + why).c_str());
        return false;
    }
    return true;
}

bool CVST3PresetFile::Save(const char* path)
{
    if (!path || !*path || !component)
        return false;
    std::vector<unsigned char> image;
    if (!Build(classId, component, controller, image))
    {
        LogPresetError(path, "not saved: the plug-in did not give its state");
        return false;
    }
    System::CFileReplacement file;
    return file.Begin(path, "preset file") && file.Write(image.data(), image.size()) && file.Commit();
}

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
