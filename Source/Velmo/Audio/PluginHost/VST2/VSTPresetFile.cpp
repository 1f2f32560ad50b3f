/*
 * Reads and writes VST 2 presets through the effect's dispatcher and parameter calls, in four
 * kinds: a program or a bank, as big-endian floats or as an opaque chunk. Load reads the file and
 * hands the bytes to Parse, which checks the header and picks a reader; Save has Build make the
 * whole image in memory and then replaces the file. Banks of values are walked by selecting one
 * program after another, so both directions note the effect's current program first and return to
 * it when the walk completes.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTPresetFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/FileReplacement.h"
#include "Velmo/System/RegularFile.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

namespace
{

// Seven four-byte fields make the 28 common bytes, the 28-byte name brings a program header to 56,
// and a bank header is padded to 156.
constexpr std::size_t HeaderSize = 28;
constexpr std::size_t ProgramHeaderSize = 56;
constexpr std::size_t BankHeaderSize = 156;
constexpr std::size_t NameFieldSize = 28;
constexpr std::uint32_t MaxChunkSize = 0x7fffffff;

// The fifth array element is the literal's NUL. "CcnK" gives 0x43636E4B, the value ReadU32 yields
// for those four bytes in file order.
constexpr std::uint32_t Magic(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t Swap(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

std::uint32_t ReadU32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

float ReadFloat(const unsigned char* p)
{
    // The bytes 3F 00 00 00 become the bits 0x3F000000, which is 0.5f; memcpy moves the bits
    // without an aliasing cast.
    const std::uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// True when `value` is `magic` in either byte order.
bool IsMagic(std::uint32_t value, std::uint32_t magic) { return value == magic || value == Swap(magic); }

void SendName(AEffect* effect, const unsigned char* field)
{
    // The stored field may fill its 28 bytes without a NUL; the four spare zero bytes end the
    // string in that case.
    char name[NameFieldSize + 4] = {};
    std::memcpy(name, field, NameFieldSize);
    effect->dispatcher(effect, effSetProgramName, 0, 0, name, 0.f);
}

// One "FxCk" record at data[0..size): its values are applied up to the effect's own count.
bool ReadProgram(AEffect* effect, const unsigned char* data, std::size_t size)
{
    if (size < ProgramHeaderSize)
        return false;
    if (!IsMagic(ReadU32(data), Magic("CcnK")) || !IsMagic(ReadU32(data + 8), Magic("FxCk")))
        return false;
    const std::int32_t count = std::int32_t(ReadU32(data + 24));
    // The product is taken in 64 bits so that a huge count cannot wrap, and the size check above
    // keeps the subtraction from wrapping. Three values need 12 bytes behind the 56-byte header. A
    // record refused up to here has sent nothing to the effect.
    if (count < 0 || std::uint64_t(count) * 4 > size - ProgramHeaderSize)
        return false;
    SendName(effect, data + 28);
    // A record of 10 values for an effect with 8 parameters applies 8; a shorter record leaves the
    // remaining parameters as they are.
    const std::int32_t applied = std::min(count, std::max(0, effect->numParams));
    for (std::int32_t i = 0; i < applied; ++i)
        effect->setParameter(effect, i, ReadFloat(data + ProgramHeaderSize + 4 * std::size_t(i)));
    return true;
}

// Relies on Parse having checked that the 28-byte header is present. The current program is left
// out of the loop and read last, after it has been selected again.
bool ReadBank(AEffect* effect, const unsigned char* data, std::size_t size)
{
    const std::int32_t programs = std::int32_t(ReadU32(data + 24));
    if (programs < 0)
        return false;
    if (programs == 0)
        return true;
    if (size < BankHeaderSize + ProgramHeaderSize)
        return false;
    const std::int32_t firstParams = std::int32_t(ReadU32(data + BankHeaderSize + 24));
    if (firstParams < 0)
        return false;
    // The first record's parameter count sets the distance between records: with 10 parameters a
    // record takes 96 bytes, and record 2 starts at 156 + 2 * 96 = 348.
    const std::uint64_t recordSize = ProgramHeaderSize + 4 * std::uint64_t(firstParams);
    const auto recordAt = [&](std::int64_t index) { return BankHeaderSize + std::uint64_t(index) * recordSize; };
    const std::int32_t current = std::int32_t(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.f));
    for (std::int32_t l = 0; l < programs; ++l)
    {
        if (l == current)
            continue;
        const std::uint64_t offset = recordAt(l);
        // Must come before the subtraction below, which would wrap for an offset beyond the end.
        if (offset >= size)
            return false;
        effect->dispatcher(effect, effSetProgram, 0, l, nullptr, 0.f);
        if (!ReadProgram(effect, data + offset, size - std::size_t(offset)))
            return false;
    }
    // setParameter acts on the selected program, so the starting program has to be selected before
    // its own record is applied.
    effect->dispatcher(effect, effSetProgram, 0, current, nullptr, 0.f);
    if (current >= 0 && current < programs && recordAt(current) < size)
        ReadProgram(effect, data + recordAt(current), size - std::size_t(recordAt(current)));
    return true;
}

void PutU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

// Appends the 28 bytes that open all four kinds. The count lands at offset 24, where the readers
// look for it, and holds parameters for a program and programs for a bank.
void PutHeader(std::vector<unsigned char>& out, AEffect* effect, std::uint32_t fxMagic, std::int32_t count)
{
    PutU32(out, Magic("CcnK"));
    PutU32(out, 0);
    PutU32(out, fxMagic);
    PutU32(out, 1);
    PutU32(out, std::uint32_t(effect->uniqueID));
    PutU32(out, std::uint32_t(effect->version));
    PutU32(out, std::uint32_t(count));
}

void PutProgramName(std::vector<unsigned char>& out, AEffect* effect)
{
    // Larger than the stored field, because a plug-in may write a longer name than the field
    // holds. The name is then cut to 27 characters and padded with zeros, so the field ends in a
    // NUL.
    char name[96] = {};
    effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.f);
    name[NameFieldSize - 1] = 0;
    unsigned char field[NameFieldSize] = {};
    std::memcpy(field, name, std::strlen(name));
    out.insert(out.end(), field, field + NameFieldSize);
}

// Serialises the selected program as header, name and values in 56 + 4 * count bytes, so 8
// parameters give 88. Build uses it both for a single program and for the records of a bank.
std::vector<unsigned char> ProgramRecord(AEffect* effect)
{
    std::vector<unsigned char> out;
    const std::int32_t count = std::max(0, effect->numParams);
    PutHeader(out, effect, Magic("FxCk"), count);
    PutProgramName(out, effect);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const float value = effect->getParameter(effect, i);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        PutU32(out, bits);
    }
    return out;
}

} // namespace

CVSTPresetFile::CVSTPresetFile(AEffect* effect) : effect(effect)
{
    if (!Platform::GetKnownFolderPath(Platform::EKnownFolder::Documents, true, defaultFolder))
    {
        Platform::GetKnownFolderPath(Platform::EKnownFolder::Documents, false, defaultFolder);
        const size_t slash = defaultFolder.rfind('/');
        // "/home/u/Documents" becomes "/home/u", while "/Documents" keeps its slash and becomes
        // "/".
        if (slash != std::string::npos)
            defaultFolder.erase(slash == 0 ? 1 : slash);
    }
}

bool CVSTPresetFile::Parse(AEffect* effect, const unsigned char* data, std::size_t size)
{
    if (!effect || !data || size < HeaderSize)
        return false;
    if (!IsMagic(ReadU32(data), Magic("CcnK")))
        return false;
    const std::uint32_t version = ReadU32(data + 12);
    // Versions are small numbers in either byte order; anything above 1 is refused.
    if (version > 1 && Swap(version) > 1)
        return false;
    const std::uint32_t kind = ReadU32(data + 8);
    if (IsMagic(kind, Magic("FxBk")))
        return ReadBank(effect, data, size);
    if (IsMagic(kind, Magic("FxCk")))
        return ReadProgram(effect, data, size);
    if (IsMagic(kind, Magic("FBCh")))
    {
        if (size < BankHeaderSize + 4)
            return false;
        const std::uint32_t chunkSize = ReadU32(data + BankHeaderSize);
        // Summed in 64 bits, so the length cannot wrap the check: a bank chunk of 100 bytes needs
        // at least 156 + 4 + 100 = 260 bytes of file. Bytes after the chunk are ignored.
        if (chunkSize > MaxChunkSize || BankHeaderSize + 4 + std::uint64_t(chunkSize) > size)
            return false;
        // Index 0 hands over a bank, and index 1 below a program. The chunk starts behind the
        // header and its length field: 156 + 4 here, 56 + 4 for a program.
        effect->dispatcher(effect, effSetChunk, 0, VstIntPtr(chunkSize), const_cast<unsigned char*>(data + 160), 0.f);
        return true;
    }
    if (IsMagic(kind, Magic("FPCh")))
    {
        if (size < ProgramHeaderSize + 4)
            return false;
        const std::uint32_t chunkSize = ReadU32(data + ProgramHeaderSize);
        if (chunkSize > MaxChunkSize || ProgramHeaderSize + 4 + std::uint64_t(chunkSize) > size)
            return false;
        effect->dispatcher(effect, effSetChunk, 1, VstIntPtr(chunkSize), const_cast<unsigned char*>(data + 60), 0.f);
        // Follows the chunk, so the stored name is the one set last.
        SendName(effect, data + 28);
        return true;
    }
    return false;
}

bool CVSTPresetFile::Load(const char* path)
{
    if (!path)
        return false;
    // The deleter closes the stream on each way out and is not called for a null pointer.
    std::unique_ptr<FILE, int (*)(FILE*)> file(System::OpenRegularFileStream(path, "preset file"), std::fclose);
    if (!file)
        return false;
    std::vector<unsigned char> data;
    const System::EReadResult read = System::ReadWholeStream(file.get(), MaxFileSize, data);
    if (read == System::EReadResult::TooLarge)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Preset file %s is too large", path);
        return false;
    }
    if (read == System::EReadResult::ReadFailed || data.empty())
        return false;
    if (!Parse(effect, data.data(), data.size()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Preset file %s is not a valid FXP/FXB file",
                                     path);
        return false;
    }
    return true;
}

std::vector<unsigned char> CVSTPresetFile::Build(AEffect* effect, bool bank)
{
    std::vector<unsigned char> out;
    if (effect->flags & effFlagsProgramChunks)
    {
        void* chunk = nullptr;
        // The memory behind the chunk stays the plug-in's, so its bytes are copied into the image
        // before this method returns.
        VstIntPtr size = effect->dispatcher(effect, effGetChunk, bank ? 0 : 1, 0, &chunk, 0.f);
        if (!chunk || size < 0 || size > VstIntPtr(MaxChunkSize))
            size = 0;
        if (bank)
        {
            PutHeader(out, effect, Magic("FBCh"), effect->numPrograms);
            // Pads the header's 28 bytes with zeros to 156, where Parse expects the chunk length.
            out.resize(BankHeaderSize, 0);
        }
        else
        {
            PutHeader(out, effect, Magic("FPCh"), effect->numParams);
            PutProgramName(out, effect);
        }
        PutU32(out, std::uint32_t(size));
        if (size > 0)
            out.insert(out.end(), static_cast<unsigned char*>(chunk), static_cast<unsigned char*>(chunk) + size);
        return out;
    }
    if (!bank)
        return ProgramRecord(effect);

    const std::int32_t programs = std::max(0, effect->numPrograms);
    PutHeader(out, effect, Magic("FxBk"), programs);
    out.resize(BankHeaderSize, 0);
    const std::int32_t current = std::int32_t(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.f));
    // Taken before another program is selected, so it holds the values as they stand now. The loop
    // reuses it as this program's record, and the end of the walk writes it back.
    const std::vector<unsigned char> currentRecord = ProgramRecord(effect);
    for (std::int32_t m = 0; m < programs; ++m)
    {
        if (m == current)
        {
            out.insert(out.end(), currentRecord.begin(), currentRecord.end());
            continue;
        }
        effect->dispatcher(effect, effSetProgram, 0, m, nullptr, 0.f);
        const std::vector<unsigned char> record = ProgramRecord(effect);
        out.insert(out.end(), record.begin(), record.end());
    }
    if (current >= 0)
    {
        // The plug-in ends as it began: its program and that program's values.
        effect->dispatcher(effect, effSetProgram, 0, current, nullptr, 0.f);
        ReadProgram(effect, currentRecord.data(), currentRecord.size());
    }
    return out;
}

bool CVSTPresetFile::Save(const char* path)
{
    if (!path || !*path)
        return false;
    const std::string target(path);
    const size_t dot = target.rfind('.');
    const size_t slash = target.rfind('/');
    // "set.v2.fxb" is a bank. "set.FXB" is not, as the comparison is case-sensitive, and a dot
    // inside a folder name does not count.
    const bool bank = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                      target.compare(dot, std::string::npos, ".fxb") == 0;
    const std::vector<unsigned char> image = Build(effect, bank);

    System::CFileReplacement file;
    // The chain stops at the first failure, so Commit is reached when both the start and the write
    // have succeeded.
    return file.Begin(path, "preset file") && file.Write(image.data(), image.size()) && file.Commit();
}

} // namespace Velmo::Audio::VSTHost
