/*
 * Gives scripts "file" and "filesystem" objects whose path and write calls run through the free
 * functions here before they reach the add-on classes. A path is made absolute and checked by
 * CScriptFileRoots before the add-on is called. Calls that may grow the data folder charge the
 * quota up front, run the add-on call and give back what was not used. The roots and the quota are
 * found through the engine of the active script context, so these functions have to be called from
 * a running script. A refused path sets a script exception besides yielding a failure value, while
 * a refused charge yields -1 without one.
 */
#include "Velmo/AppEngine/Scripting/ScriptFileAddOns.h"

#include <angelscript.h>
#include <angelscript/datetime.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptfile.h>
#include <angelscript/scriptfilesystem.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>

#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// The add-ons' own registrations reach any path; these register the same script types over
// the add-ons' classes, with every path checked against the engine's file roots (read or
// write) and every write charged against the quota of the skin's data folder.

bool ResolveForActive(const std::string& path, const std::string& base, std::string& resolved,
                      bool forWriting = false)
{
    AS::asIScriptContext* active = AS::asGetActiveContext();
    // The base is put in front of relative paths: base "/skins/a" and path "img/x.png" give
    // "/skins/a/img/x.png". With an empty base a relative path stays relative, which leaves the
    // choice of start folder to CScriptFileRoots::Resolve. An empty path stays empty and is
    // refused there.
    const std::string candidate = !base.empty() && !path.empty() && path[0] != '/' ? base + "/" + path : path;
    // Outside a running script the engine is null, and ResolveForScript then refuses every path.
    resolved = CScriptFileRoots::ResolveForScript(active != nullptr ? active->GetEngine() : nullptr, candidate,
                                                  forWriting);
    return !resolved.empty();
}

// The add-on object is created with a reference count of one. The script engine takes that
// reference over and drops it through the registered release behaviour, so nothing here deletes
// it.
AS::CScriptFile* FileFactory()
{
    return new AS::CScriptFile();
}

// Something there that is not a regular file (a FIFO would block the open, a device never
// ends) is refused with a report line; a missing file is left to the open.
bool RefuseIfNotRegular(const char* what, const std::string& resolved)
{
    // stat follows links, so a link to a FIFO is refused like the FIFO itself.
    struct stat info{};
    if (stat(resolved.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return false;
    CScriptFileRoots::ReportRefusal(what, resolved, "not a regular file (a folder, pipe or device is never read)");
    return true;
}

// The order matters: the path is resolved and its kind checked first, then the quota is charged,
// and the file is opened last, because opening with "w" already truncates. The cost is measured
// again after the open to settle the difference.
int FileOpen(AS::CScriptFile* file, const std::string& path, const std::string& mode)
{
    // "r+" contains '+', so it counts as writing too. A relative path is then looked up under the
    // write folder instead of the start folder.
    const bool writing = mode.find_first_of("wa+") != std::string::npos;
    std::string resolved;
    if (!ResolveForActive(path, {}, resolved, writing) || RefuseIfNotRegular("file.open", resolved))
        return -1;
    if (!writing)
        return file->Open(resolved, mode);
    // The quota: a new file takes an entry, truncation gives back what the file held.
    const std::uint64_t before = CScriptFileRoots::ChargeOf(resolved);
    // The least the file will cost once open. Supposing an entry costs 4096: a new file (before 0)
    // gives 4096, "w" over a file charged 9000 gives 4096, and "a" on that file keeps 9000.
    const std::uint64_t after =
        mode.find('w') != std::string::npos || before == 0 ? AppEngine::SkinDataEntryBytes : before;
    if (after > before && !CScriptFileRoots::ChargeForScript(after - before, path))
        return -1;
    const int result = file->Open(resolved, mode);
    const std::uint64_t now = CScriptFileRoots::ChargeOf(resolved);
    // What the quota holds for this file by now, whether it was charged here or earlier. In the
    // "w" case above nothing is charged, paid is 9000 and now is 4096, so 4904 goes back. If
    // creating a new file fails, now is 0 and the whole entry is returned.
    const std::uint64_t paid = std::max(before, after);
    if (now < paid)
        CScriptFileRoots::ReleaseForScript(paid - now);
    return result;
}

// The quota's share of a write of `bytes` at the file's position: what it may add past the
// end is charged first, and what it did not add is given back.
template <class Write>
int ChargedWrite(AS::CScriptFile* file, std::uint64_t bytes, Write write)
{
    // Size and position have to be read before write() runs, since both move with it.
    const int size = file->GetSize();
    const int position = file->GetPos();
    // A file that is not open reports negative values. The add-on then answers the write itself,
    // and no charge is made.
    if (size < 0 || position < 0)
        return write();
    // A file costs at least one entry, however small it is. Supposing an entry of 4096, a file of
    // 100 bytes costs 4096, so growing it to 150 adds nothing.
    const std::uint64_t oldCost = std::max<std::uint64_t>(AppEngine::SkinDataEntryBytes, std::uint64_t(size));
    // Overwriting inside the file is free. With size 6000, position 5000 and 2000 bytes, end is
    // 7000 and the estimate is 1000, not 2000. The sum is taken in 64 bits so that it cannot
    // overflow an int.
    const std::uint64_t end = std::max<std::uint64_t>(std::uint64_t(size), std::uint64_t(position) + bytes);
    const std::uint64_t estimate = std::max<std::uint64_t>(AppEngine::SkinDataEntryBytes, end) - oldCost;
    // On refusal the write callback is not run, so the file stays as it was. The object's path is
    // not at hand here, so the warning names it just "file".
    if (estimate > 0 && !CScriptFileRoots::ChargeForScript(estimate, "file"))
        return -1;
    const int result = write();
    const int newSize = file->GetSize();
    // If the size cannot be read after the write, the growth counts as zero and the whole estimate
    // is returned. If 1000 was charged and the file grew by 400, 600 goes back.
    const std::uint64_t actual =
        newSize < 0 ? 0 : std::max<std::uint64_t>(AppEngine::SkinDataEntryBytes, std::uint64_t(newSize)) - oldCost;
    if (actual < estimate)
        CScriptFileRoots::ReleaseForScript(estimate - actual);
    return result;
}

int FileWriteString(AS::CScriptFile* file, const std::string& text)
{
    return ChargedWrite(file, text.size(), [&] { return file->WriteString(text); });
}

// The script chooses the byte count. A count the add-on rejects leaves the size unchanged, so
// ChargedWrite gives the whole estimate back.
int FileWriteInt(AS::CScriptFile* file, AS::asINT64 value, AS::asUINT bytes)
{
    return ChargedWrite(file, bytes, [&] { return file->WriteInt(value, bytes); });
}

int FileWriteUInt(AS::CScriptFile* file, AS::asQWORD value, AS::asUINT bytes)
{
    return ChargedWrite(file, bytes, [&] { return file->WriteUInt(value, bytes); });
}

int FileWriteFloat(AS::CScriptFile* file, float value)
{
    // The charged count has to match what the add-on writes for the type: four bytes here, eight
    // for a double.
    return ChargedWrite(file, 4, [&] { return file->WriteFloat(value); });
}

int FileWriteDouble(AS::CScriptFile* file, double value)
{
    return ChargedWrite(file, 8, [&] { return file->WriteDouble(value); });
}

// Reads at most what is left of the file, so that a huge length does not allocate.
std::string FileReadString(AS::CScriptFile* file, AS::asUINT length)
{
    const int size = file->GetSize();
    const int position = file->GetPos();
    // With size 100 and position 90, a request for 4000000000 is cut to 10. The test ensures that
    // the difference is not negative before it is cast to unsigned. A file that is not open skips
    // the cut, and the add-on answers.
    if (size >= 0 && position >= 0 && position <= size)
        length = std::min<AS::asUINT>(length, static_cast<AS::asUINT>(size - position));
    return file->ReadString(length);
}

AS::CScriptFileSystem* FileSystemFactory()
{
    auto* fileSystem = new AS::CScriptFileSystem();
    // The new object starts in the engine's start folder. Without an active context or a start
    // folder it keeps the current path the add-on gave it.
    if (AS::asIScriptContext* active = AS::asGetActiveContext())
    {
        const std::string root = CScriptFileRoots::Of(active->GetEngine())->GetStartFolder();
        if (!root.empty())
            fileSystem->ChangeCurrentPath(root);
    }
    return fileSystem;
}

// Compares the real paths, so two spellings of one folder, for example through a link, count as
// equal. An empty or missing path equals nothing, not even itself.
bool SamePlace(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    // With a null buffer realpath allocates the result with malloc, so it has to be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> first(realpath(a.c_str(), nullptr), &std::free);
    std::unique_ptr<char, decltype(&std::free)> second(realpath(b.c_str(), nullptr), &std::free);
    return first && second && std::strcmp(first.get(), second.get()) == 0;
}

// A path the script reads: relative ones start at the current path; at the engine's start
// folder they are resolved as the engine resolves them (so a file missing in the skin's folder
// is found in its data folder).
bool FsResolve(const AS::CScriptFileSystem* fileSystem, const std::string& path, std::string& resolved)
{
    const std::string current = fileSystem->GetCurrentPath();
    AS::asIScriptContext* active = AS::asGetActiveContext();
    const CScriptFileRoots* roots = active != nullptr ? CScriptFileRoots::Of(active->GetEngine()) : nullptr;
    // The current path may be spelled differently from the start folder, hence SamePlace instead
    // of a string comparison.
    const bool fromStart =
        roots != nullptr && !path.empty() && path[0] != '/' && SamePlace(current, roots->GetStartFolder());
    // An empty base hands over the relative path as it is, and only for such a path does Resolve
    // try the data folder as a fallback. From a subfolder such as "/skins/a/img" the path becomes
    // absolute, and that fallback does not apply.
    return ResolveForActive(path, fromStart ? std::string() : current, resolved);
}

// A path the script changes: relative ones start at the current path when that lies in the
// skin's data folder, else in the data folder itself.
bool FsResolveForWriting(const AS::CScriptFileSystem* fileSystem, const std::string& path, std::string& resolved)
{
    AS::asIScriptContext* active = AS::asGetActiveContext();
    const CScriptFileRoots* roots = active != nullptr ? CScriptFileRoots::Of(active->GetEngine()) : nullptr;
    const std::string current = fileSystem->GetCurrentPath();
    // With data folder "/data/s" and current path "/skins/s", "a.txt" gets no base and ends up as
    // "/data/s/a.txt". From "/data/s/sub" it becomes "/data/s/sub/a.txt". With no write folder
    // set, the current path is the base, and Resolve still decides whether writing there is
    // allowed.
    const bool fromCurrent = roots == nullptr || roots->GetWriteFolder().empty() || roots->IsInWriteFolder(current);
    return ResolveForActive(path, fromCurrent ? current : std::string(), resolved, true);
}

// The add-on gets the resolved path, so the current path that later calls use as their base has
// its links already followed.
bool FsChangeCurrentPath(AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    return FsResolve(fileSystem, path, resolved) && fileSystem->ChangeCurrentPath(resolved);
}

// The current path is checked again on each listing, because the engine's roots can be changed
// after the script moved there. On refusal the script gets a null handle along with the exception.
AS::CScriptArray* FsGetDirs(const AS::CScriptFileSystem* fileSystem)
{
    std::string resolved;
    return FsResolve(fileSystem, fileSystem->GetCurrentPath(), resolved) ? fileSystem->GetDirs() : nullptr;
}

AS::CScriptArray* FsGetFiles(const AS::CScriptFileSystem* fileSystem)
{
    std::string resolved;
    return FsResolve(fileSystem, fileSystem->GetCurrentPath(), resolved) ? fileSystem->GetFiles() : nullptr;
}

bool FsIsDir(const AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    return FsResolve(fileSystem, path, resolved) && fileSystem->IsDir(resolved);
}

bool FsIsLink(const AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    // A link is judged by where its folder lies; the link itself is not followed.
    std::string resolved;
    if (!FsResolve(fileSystem, path, resolved))
        return false;
    // The add-on needs the path as the script wrote it. In the resolved one an existing link has
    // been replaced by its target, so IsLink would answer false for it.
    const std::string absolute = path.empty() || path[0] != '/' ? fileSystem->GetCurrentPath() + "/" + path : path;
    return fileSystem->IsLink(absolute);
}

// -1 marks a refused path, so it cannot be mistaken for an empty file of size 0.
AS::asINT64 FsGetSize(const AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    return FsResolve(fileSystem, path, resolved) ? fileSystem->GetSize(resolved) : -1;
}

int FsMakeDir(AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    // The folder is charged as one entry before it is made. The path check stands first, so a
    // refused path is never charged.
    if (!FsResolveForWriting(fileSystem, path, resolved) ||
        !CScriptFileRoots::ChargeForScript(AppEngine::SkinDataEntryBytes, path))
        return -1;
    const int result = fileSystem->MakeDir(resolved);
    // A failed call made no folder, so the entry is given back.
    if (result < 0)
        CScriptFileRoots::ReleaseForScript(AppEngine::SkinDataEntryBytes);
    return result;
}

int FsRemoveDir(AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    if (!FsResolveForWriting(fileSystem, path, resolved))
        return -1;
    // The cost has to be read before the removal, since afterwards there is nothing left to
    // measure. It is returned only when the removal succeeded.
    const std::uint64_t before = CScriptFileRoots::ChargeOf(resolved);
    const int result = fileSystem->RemoveDir(resolved);
    if (result >= 0)
        CScriptFileRoots::ReleaseForScript(before);
    return result;
}

int FsDeleteFile(AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    if (!FsResolveForWriting(fileSystem, path, resolved))
        return -1;
    // Measured first for the same reason as in FsRemoveDir.
    const std::uint64_t before = CScriptFileRoots::ChargeOf(resolved);
    const int result = fileSystem->DeleteFile(resolved);
    if (result >= 0)
        CScriptFileRoots::ReleaseForScript(before);
    return result;
}

int FsCopyFile(AS::CScriptFileSystem* fileSystem, const std::string& source, const std::string& target)
{
    std::string from;
    std::string to;
    // The source needs read access alone, the target has to be writable. A target that does not
    // exist yet passes the check for a regular file.
    if (!FsResolve(fileSystem, source, from) || !FsResolveForWriting(fileSystem, target, to) ||
        RefuseIfNotRegular("copyFile", from) || RefuseIfNotRegular("copyFile", to))
        return -1;
    // The copy replaces the target, so just the difference is charged. A target of 5000
    // overwritten by a source of 8000 is charged 3000.
    const std::uint64_t before = CScriptFileRoots::ChargeOf(to);
    const std::uint64_t after = CScriptFileRoots::ChargeOf(from);
    if (after > before && !CScriptFileRoots::ChargeForScript(after - before, target))
        return -1;
    const int result = fileSystem->CopyFile(from, to);
    // Settles by what is really there. Had that copy stopped with a target charged at 6000, paid
    // is 8000 and 2000 goes back. A smaller source over a larger target frees the difference in
    // the same way.
    const std::uint64_t now = CScriptFileRoots::ChargeOf(to);
    const std::uint64_t paid = std::max(before, after);
    if (now < paid)
        CScriptFileRoots::ReleaseForScript(paid - now);
    return result;
}

int FsMove(AS::CScriptFileSystem* fileSystem, const std::string& source, const std::string& target)
{
    // Both ends change: the source leaves its place, so it must be the script's to change too.
    std::string from;
    std::string to;
    if (!FsResolveForWriting(fileSystem, source, from) || !FsResolveForWriting(fileSystem, target, to))
        return -1;
    // A move within the data folder carries its charge along, so nothing is charged. Only a target
    // that gets replaced frees its cost, and it has to be measured before the move. Moving a file
    // onto itself replaces nothing, hence the 0.
    const std::uint64_t replaced = from != to ? CScriptFileRoots::ChargeOf(to) : 0;
    const int result = fileSystem->Move(from, to);
    if (result >= 0)
        CScriptFileRoots::ReleaseForScript(replaced);
    return result;
}

// A refused path has already set the script exception, so the default CDateTime merely fills the
// return value.
AS::CDateTime FsGetCreateDateTime(const AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    return FsResolve(fileSystem, path, resolved) ? fileSystem->GetCreateDateTime(resolved) : AS::CDateTime();
}

AS::CDateTime FsGetModifyDateTime(const AS::CScriptFileSystem* fileSystem, const std::string& path)
{
    std::string resolved;
    return FsResolve(fileSystem, path, resolved) ? fileSystem->GetModifyDateTime(resolved) : AS::CDateTime();
}

} // namespace

// The declarations below use the script types string, string[] and datetime, so these have to be
// registered with the engine first, or the registrations that name them fail.
bool RegisterConfinedFileAddOns(AS::asIScriptEngine* engine)
{
    using AS::CScriptFile;
    using AS::CScriptFileSystem;
    int r = 0;
    // Keeps the latest failure and carries on, so one failed registration does not stop the later
    // ones. Positive results such as function ids are ignored.
    auto add = [&r](int result) {
        if (result < 0)
            r = result;
    };
    add(engine->RegisterObjectType("file", 0, AS::asOBJ_REF));
    add(engine->RegisterObjectBehaviour("file", AS::asBEHAVE_FACTORY, "file @f()", AS::asFUNCTION(FileFactory),
                                        AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour("file", AS::asBEHAVE_ADDREF, "void f()", AS::asMETHOD(CScriptFile, AddRef),
                                        AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour("file", AS::asBEHAVE_RELEASE, "void f()", AS::asMETHOD(CScriptFile, Release),
                                        AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "int open(const string &in, const string &in)",
                                     AS::asFUNCTION(FileOpen), AS::asCALL_CDECL_OBJFIRST));
    // Methods that neither take a path nor write are bound straight to the add-on class. Those
    // that open, write or read a string of a given length go through the functions above, which
    // receive the object as their first argument (asCALL_CDECL_OBJFIRST).
    add(engine->RegisterObjectMethod("file", "int close()", AS::asMETHOD(CScriptFile, Close), AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "int getSize() const", AS::asMETHOD(CScriptFile, GetSize),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "bool isEndOfFile() const", AS::asMETHOD(CScriptFile, IsEOF),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "string readString(uint)", AS::asFUNCTION(FileReadString),
                                     AS::asCALL_CDECL_OBJFIRST));
    add(engine->RegisterObjectMethod("file", "string readLine()", AS::asMETHOD(CScriptFile, ReadLine),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "int64 readInt(uint)", AS::asMETHOD(CScriptFile, ReadInt),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "uint64 readUInt(uint)", AS::asMETHOD(CScriptFile, ReadUInt),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "float readFloat()", AS::asMETHOD(CScriptFile, ReadFloat),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "double readDouble()", AS::asMETHOD(CScriptFile, ReadDouble),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "int writeString(const string &in)", AS::asFUNCTION(FileWriteString),
                                     AS::asCALL_CDECL_OBJFIRST));
    add(engine->RegisterObjectMethod("file", "int writeInt(int64, uint)", AS::asFUNCTION(FileWriteInt),
                                     AS::asCALL_CDECL_OBJFIRST));
    add(engine->RegisterObjectMethod("file", "int writeUInt(uint64, uint)", AS::asFUNCTION(FileWriteUInt),
                                     AS::asCALL_CDECL_OBJFIRST));
    add(engine->RegisterObjectMethod("file", "int writeFloat(float)", AS::asFUNCTION(FileWriteFloat),
                                     AS::asCALL_CDECL_OBJFIRST));
    add(engine->RegisterObjectMethod("file", "int writeDouble(double)", AS::asFUNCTION(FileWriteDouble),
                                     AS::asCALL_CDECL_OBJFIRST));
    add(engine->RegisterObjectMethod("file", "int getPos() const", AS::asMETHOD(CScriptFile, GetPos),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "int setPos(int)", AS::asMETHOD(CScriptFile, SetPos),
                                     AS::asCALL_THISCALL));
    add(engine->RegisterObjectMethod("file", "int movePos(int)", AS::asMETHOD(CScriptFile, MovePos),
                                     AS::asCALL_THISCALL));
    // Bound by offset: scripts read and write the member directly, without a call.
    add(engine->RegisterObjectProperty("file", "bool mostSignificantByteFirst",
                                       asOFFSET(CScriptFile, mostSignificantByteFirst)));

    add(engine->RegisterObjectType("filesystem", 0, AS::asOBJ_REF));
    add(engine->RegisterObjectBehaviour("filesystem", AS::asBEHAVE_FACTORY, "filesystem @f()",
                                        AS::asFUNCTION(FileSystemFactory), AS::asCALL_CDECL));
    add(engine->RegisterObjectBehaviour("filesystem", AS::asBEHAVE_ADDREF, "void f()",
                                        AS::asMETHOD(CScriptFileSystem, AddRef), AS::asCALL_THISCALL));
    add(engine->RegisterObjectBehaviour("filesystem", AS::asBEHAVE_RELEASE, "void f()",
                                        AS::asMETHOD(CScriptFileSystem, Release), AS::asCALL_THISCALL));
    struct SMethod
    {
        const char* declaration;
        AS::asSFuncPtr function;
    };
    // Each function here has to take the object first, as the loop below registers them all with
    // the same calling convention. A signature that does not match its declaration is not noticed
    // by the compiler.
    const SMethod methods[] = {
        {"bool changeCurrentPath(const string &in)", AS::asFUNCTION(FsChangeCurrentPath)},
        {"string[]@ getDirs() const", AS::asFUNCTION(FsGetDirs)},
        {"string[]@ getFiles() const", AS::asFUNCTION(FsGetFiles)},
        {"bool isDir(const string &in) const", AS::asFUNCTION(FsIsDir)},
        {"bool isLink(const string &in) const", AS::asFUNCTION(FsIsLink)},
        {"int64 getSize(const string &in) const", AS::asFUNCTION(FsGetSize)},
        {"int makeDir(const string &in)", AS::asFUNCTION(FsMakeDir)},
        {"int removeDir(const string &in)", AS::asFUNCTION(FsRemoveDir)},
        {"int deleteFile(const string &in)", AS::asFUNCTION(FsDeleteFile)},
        {"int copyFile(const string &in, const string &in)", AS::asFUNCTION(FsCopyFile)},
        {"int move(const string &in, const string &in)", AS::asFUNCTION(FsMove)},
        {"datetime getCreateDateTime(const string &in) const", AS::asFUNCTION(FsGetCreateDateTime)},
        {"datetime getModifyDateTime(const string &in) const", AS::asFUNCTION(FsGetModifyDateTime)},
    };
    // Takes no path and changes nothing, so it needs no wrapper and stays out of the table.
    add(engine->RegisterObjectMethod("filesystem", "string getCurrentPath() const",
                                     AS::asMETHOD(CScriptFileSystem, GetCurrentPath), AS::asCALL_THISCALL));
    for (const SMethod& method : methods)
        add(engine->RegisterObjectMethod("filesystem", method.declaration, method.function,
                                         AS::asCALL_CDECL_OBJFIRST));
    return r >= 0;
}

} // namespace Velmo::AngelScriptEngine
