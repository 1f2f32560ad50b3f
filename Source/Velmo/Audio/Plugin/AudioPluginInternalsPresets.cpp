// The presets manager of the plug-in internals: the factory and user preset lists and
// folder trees, the global index and the user banks, the current preset, stepping, program
// changes, saving and loading preset files, and the default preset.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/AudioPluginModel.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/Audio/Plugin/XMLPresetFile.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/Serialization/XmlDataObject.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/SortedDirectoryWalker.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// The dot belongs to the constant because it is compared with the whole extension that
// GetFileExtension returns. The comparison is case-sensitive, so a file ending in ".PRESET" is not
// listed.
constexpr char PresetExtension[] = ".preset";
constexpr char DefaultPresetFileName[] = "Default.preset";
// Has to stay in step with DefaultPresetFileName: SaveDefaultPreset writes the file under that
// name, and RefreshUserPresets then looks for a preset whose name equals this text.
constexpr char DefaultPresetName[] = "Default";
constexpr char ContextAttribute[] = "ApplicativeContext";
constexpr char PresetContext[] = "Preset";
constexpr char InitContext[] = "Init";
// Deeper preset trees are not scanned further: nobody files presets that deep, and it
// bounds the recursion whatever the folder holds.
constexpr size_t MaxPresetFolderDepth = 32;
// Folder entries listed by one scan at most (it runs while the plug-in is being built): far
// more than any preset collection, and a bound on a folder tree of any shape.
constexpr size_t MaxPresetScanEntries = 100000;

// Takes a recursive lock for a scope.
class CLockHolder
{
public:
    // Holds nest on one thread: StepPreset keeps the lock while LoadPresetByIndex takes it again,
    // so a non-recursive lock would deadlock here.
    explicit CLockHolder(Core::ILock& lock) : lock(lock) { lock.Lock(); }
    ~CLockHolder() { lock.Unlock(); }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;

private:
    Core::ILock& lock;
};

// A null matches nothing, not even another null, so a call without a context is never taken for an
// Init one.
bool IsSameText(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// A user or factory presets folder of the data paths; "" when there is none.
const char* GetPresetsRoot(const IAudioPluginDataPath* paths, int root)
{
    // Root 0 is the factory folder and any other value the user folder. The result is never null,
    // so callers only test its first character.
    if (paths == nullptr)
        return "";
    return TextOrEmpty(root == 0 ? paths->GetFactoryPresetsPath() : paths->GetUserPresetsPath());
}

// The file name of `path` without its extension into `out` ("" when there is none).
void AssignFileTitle(Core::CCharString& out, const char* path)
{
    // The function hands over an array allocated with new[], which the unique_ptr frees after the
    // copy into `out`.
    std::unique_ptr<char[]> title(System::GetFileNameWithoutExtension(TextOrEmpty(path)));
    out = title ? title.get() : "";
}

// Identifies a folder by device and inode. stat follows links, so a link yields the key of the
// folder it points to, which is what exposes loops. On false, `key` is left untouched.
bool GetFolderKey(const char* path, std::pair<uint64_t, uint64_t>& key)
{
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    key = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

// stat follows links, so a link to a regular file passes too.
bool IsRegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// No range check: the index must lie within this one list. It is a position in that list, not the
// global index that GetPresetAt takes.
const IPreset* CAudioPluginInternalsBase::CPresetsView::GetAt(int index) const
{
    return list[static_cast<size_t>(index)];
}

IPreset* CAudioPluginInternalsBase::CPresetsView::GetAt(int index)
{
    return list[static_cast<size_t>(index)];
}

// ---- lists and trees ----

Containers::IVector<IPreset>& CAudioPluginInternalsBase::GetFactoryPresets()
{
    return factoryPresetsView;
}

const IFolder<int>& CAudioPluginInternalsBase::GetFactoryPresetsFolder()
{
    return factoryPresetsFolder;
}

Containers::IVector<IPreset>& CAudioPluginInternalsBase::GetUserPresets()
{
    return userPresetsView;
}

const IFolder<int>& CAudioPluginInternalsBase::GetUserPresetsFolder()
{
    return userPresetsFolder;
}

// Takes no lock itself. The methods here that combine it with the lists hold presetsLock, so that
// the count and the lists agree.
int CAudioPluginInternalsBase::GetPresetsCount() const
{
    return static_cast<int>(factoryPresets.size() + userPresets.size());
}

// Maps a global index, which counts the factory presets first and the user presets after them.
// With 10 factory and 5 user presets, index 12 is userPresets[2], and 15 or -1 gives null.
CXMLPresetFile* CAudioPluginInternalsBase::GetPresetAt(int index) const
{
    const int factoryCount = static_cast<int>(factoryPresets.size());
    if (index < 0 || index >= GetPresetsCount())
        return nullptr;
    return index < factoryCount ? factoryPresets[static_cast<size_t>(index)]
                                : userPresets[static_cast<size_t>(index - factoryCount)];
}

// Within a folder the presets of its sub-folders come first, sub-folder by sub-folder in
// sorted order, then the folder's own files in sorted order. With `banks`, every
// sub-folder starts a bank (even an empty one), and so does the folder's first own file.
// Every folder is scanned once at most, by device and inode: links to folders (back up, or
// across to one another) can neither loop nor multiply the paths scanned. Depth and the number
// of entries listed are bounded too.
struct CAudioPluginInternalsBase::SPresetScan
{
    // Shared by the whole recursion, so a folder reached by two routes is listed only under the
    // first one.
    std::set<std::pair<uint64_t, uint64_t>> visited;
    // Folders open at the moment, the root included: it is 1 while the root itself is being
    // listed.
    size_t depth = 0;
    size_t entries = 0;

    // Counts one listed entry; false once the scan has listed its share.
    bool Count(const char* root)
    {
        // Equality rather than "greater" logs the message once per scan, although each enclosing
        // folder may call Count again while the recursion unwinds.
        if (++entries == MaxPresetScanEntries + 1)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "presets scan of \"%s\" stopped after %zu entries", root, MaxPresetScanEntries);
        return entries <= MaxPresetScanEntries;
    }
};

// Returns the number of presets added by this folder and everything below it. `baseIndex` is the
// global index of list[0], and it is passed down unchanged because the whole recursion appends to
// the same list. The caller must hold presetsLock, since the lists and trees are changed in place.
int CAudioPluginInternalsBase::ScanPresetFolder(const char* folderPath, Folder<int>& node,
                                                std::vector<CXMLPresetFile*>& list, int baseIndex,
                                                std::vector<int32_t>* banks, SPresetScan& scan)
{
    std::pair<uint64_t, uint64_t> key;
    // The insertion marks the folder as visited before its entries are read, so a link back to it
    // from below is already recognised. This return comes before the depth is raised and so leaves
    // it balanced.
    if (!GetFolderKey(folderPath, key) || !scan.visited.insert(key).second)
        return 0;
    ++scan.depth;

    int count = 0;
    bool complete = true;
    System::CSortedDirectoryWalker walker(folderPath, 1);
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
    {
        // The result is kept in `complete` because it also switches off the file pass below for
        // this folder.
        if (!(complete = scan.Count(folderPath)))
            break;
        const char* name = walker.GetValue();
        if (!walker.IsFolder() || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // '\' counts as a separator in stored paths, so such a name could not be found again.
        if (std::strchr(name, '\\') != nullptr)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "presets folder \"%s\" skipped: its name holds '\\'", name);
            continue;
        }
        Core::CCharString subPath(folderPath);
        System::AppendPathComponent(subPath, name);
        std::pair<uint64_t, uint64_t> subKey;
        // Runs before AddSubFolder, as do the checks below, so a folder that has vanished or is
        // skipped leaves no empty node in the tree.
        if (!GetFolderKey(subPath.GetCString(), subKey))
            continue;
        if (scan.visited.count(subKey) != 0)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "presets folder \"%s\" skipped: it links to a folder scanned already", subPath.GetCString());
            continue;
        }
        // The root counts as level 1, so folders at level 32 are still listed but their
        // sub-folders are not.
        if (scan.depth >= MaxPresetFolderDepth)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "presets folder \"%s\" skipped: more than %zu levels deep",
                subPath.GetCString(), MaxPresetFolderDepth);
            continue;
        }
        Folder<int>& subFolder = node.AddSubFolder(name);
        // No banks are passed down: presets in nested folders belong to the bank of the top-level
        // folder that holds them.
        const int found = ScanPresetFolder(subPath.GetCString(), subFolder, list, baseIndex, nullptr, scan);
        // `count` does not yet include `found`, so this is the index of the sub-folder's first
        // preset. With 10 factory presets, a user folder holding A (3 presets), an empty B and 2
        // files of its own gives the starts 10, 13 and 13.
        if (banks != nullptr)
            banks->push_back(baseIndex + count);
        count += found;
    }

    bool bankStarted = false;
    // A second pass over the same entries, since all sub-folders have to be placed in the list
    // before the folder's own files. The first pass has already counted the files, so Count is not
    // called again.
    for (walker.Begin(); complete && !walker.IsAtEnd(); walker.Next())
    {
        const char* name = walker.GetValue();
        if (walker.IsFolder())
            continue;
        std::unique_ptr<char[]> extension(System::GetFileExtension(name));
        if (!extension || std::strcmp(extension.get(), PresetExtension) != 0)
            continue;
        if (std::strchr(name, '\\') != nullptr)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "preset file \"%s\" skipped: its name holds '\\'", name);
            continue;
        }
        Core::CCharString path(folderPath);
        System::AppendPathComponent(path, name);
        // A device or pipe would block the loading thread.
        if (!IsRegularFile(path.GetCString()))
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "preset \"%s\" skipped: not a regular file", path.GetCString());
            continue;
        }
        // The list owns the object through a raw pointer. DeletePresetObjects deletes both kinds,
        // and RefreshUserPresets deletes the user ones.
        auto* preset = new CXMLPresetFile();
        preset->SetOwner(this);
        // Before the push the list size is the position of the new preset, and adding `baseIndex`
        // makes it global. With base 10 and two presets listed, it gets index 12.
        preset->SetPathAndIndex(baseIndex + static_cast<int>(list.size()), path.GetCString());
        if (banks != nullptr && !bankStarted)
        {
            banks->push_back(baseIndex + count);
            bankStarted = true;
        }
        list.push_back(preset);
        // Tree items are positions in their own list, without `baseIndex`: the preset with global
        // index 12 in the example above is item 2.
        node.AddItem(static_cast<int>(list.size()) - 1);
        ++count;
    }

    // Gives the level back, so the next sibling folder is measured from the same depth.
    --scan.depth;
    return count;
}

// Has to run before the user scan, which starts its global indexes at factoryPresets.size().
// Without a factory folder the list stays as it is. Factory presets are given no bank starts,
// because bank 0 stands for all of them.
void CAudioPluginInternalsBase::ScanFactoryPresets()
{
    CLockHolder hold(presetsLock);
    const char* root = GetPresetsRoot(GetDataPath(), 0);
    if (*root == 0)
        return;
    SPresetScan scan;
    ScanPresetFolder(root, factoryPresetsFolder, factoryPresets, 0, nullptr, scan);
}

void CAudioPluginInternalsBase::SetUpPresets()
{
    RefreshUserPresets();
}

// The trees and bank starts hold only numbers that refer to the lists, so they are emptied
// together with them. defaultPreset points to an object owned by one of the lists and is cleared
// before that object goes.
void CAudioPluginInternalsBase::DeletePresetObjects()
{
    CLockHolder hold(presetsLock);
    defaultPreset = nullptr;
    for (CXMLPresetFile* preset : userPresets)
        delete preset;
    userPresets.clear();
    for (CXMLPresetFile* preset : factoryPresets)
        delete preset;
    factoryPresets.clear();
    userPresetsFolder.Clear();
    factoryPresetsFolder.Clear();
    bankStarts.clear();
}

// Rebuilds the user side from the disk. Every user preset object is deleted and created anew, so a
// pointer or user index obtained earlier must not be used after this call. Factory objects
// survive.
void CAudioPluginInternalsBase::RefreshUserPresets()
{
    {
        CLockHolder hold(presetsLock);
        // Beyond avoiding a pointer to a deleted object, the null is what lets the two searches
        // below start, as both stop once a default is found.
        defaultPreset = nullptr;
        for (CXMLPresetFile* preset : userPresets)
            delete preset;
        userPresets.clear();
        userPresetsFolder.Clear();
        bankStarts.clear();

        const char* root = GetPresetsRoot(GetDataPath(), 1);
        if (*root != 0)
        {
            SPresetScan scan;
            ScanPresetFolder(root, userPresetsFolder, userPresets, static_cast<int>(factoryPresets.size()),
                             &bankStarts, scan);
        }
        userPresets.shrink_to_fit();

        // Only a "Default" directly in the user folder counts; otherwise the last factory one.
        for (int i = 0; i < userPresetsFolder.GetItemCount() && defaultPreset == nullptr; ++i)
        {
            // The root node's items are positions in userPresets, so they index that list
            // directly, without the factory count.
            CXMLPresetFile* preset = userPresets[static_cast<size_t>(userPresetsFolder.GetItem(i))];
            if (std::strcmp(preset->GetName(), DefaultPresetName) == 0)
                defaultPreset = preset;
        }
        for (auto it = factoryPresets.rbegin(); it != factoryPresets.rend() && defaultPreset == nullptr; ++it)
        {
            if (std::strcmp((*it)->GetName(), DefaultPresetName) == 0)
                defaultPreset = *it;
        }
    }
    // Files may have come or gone, so the old row can now mean another preset. The row is found
    // again by path, and listeners are notified even if it stays the same.
    LocateCurrentPreset();
}

// ---- current preset ----

char* CAudioPluginInternalsBase::GetProgramName()
{
    // The copy is made under the lock because loads, saves and rescans rewrite the string.
    CLockHolder hold(presetsLock);
    return CoreUtilities::DuplicateString(currentPresetName.GetCString());
}

char* CAudioPluginInternalsBase::GetCurrentPresetFilePath()
{
    CLockHolder hold(presetsLock);
    return CoreUtilities::DuplicateString(currentPresetFilePath.GetCString());
}

int CAudioPluginInternalsBase::GetCurrentPresetIndex()
{
    // Read without the lock, so it can be polled without waiting for a scan or a load. A value of
    // -1 means that the current preset is in neither list.
    return currentPresetRow.load(std::memory_order_acquire);
}

Core::IEventProvider& CAudioPluginInternalsBase::GetPresetsChangedEvent()
{
    return presetsChangedEvent;
}

void CAudioPluginInternalsBase::SetCurrentPresetFilePath(const char* path)
{
    // Held across the location, so listeners of the change run inside this hold.
    CLockHolder hold(presetsLock);
    // Records the path and finds its row, but does not load the file. A null path is stored as an
    // empty one.
    currentPresetFilePath = TextOrEmpty(path);
    LocateCurrentPreset();
}

// Finds the row of the current path in the lists and makes it current. A path outside both
// folders, or one whose file is not listed, gives -1, which still goes through SetCurrentPreset so
// that name, bank and listeners are updated.
void CAudioPluginInternalsBase::LocateCurrentPreset()
{
    int row = -1;
    {
        CLockHolder hold(presetsLock);
        if (currentPresetFilePath.GetSize() > 1)
        {
            const IAudioPluginDataPath* paths = GetDataPath();
            for (int root = 0; root < 2; ++root)
            {
                // MakeRelativePath works on a copy and serves only as the test of whether the path
                // lies under this root. The relative text is not used.
                Core::CCharString relative(currentPresetFilePath);
                if (!System::MakeRelativePath(relative, GetPresetsRoot(paths, root)))
                    continue;
                const std::vector<CXMLPresetFile*>& list = root == 0 ? factoryPresets : userPresets;
                for (size_t i = 0; i < list.size(); ++i)
                {
                    // Compares full paths as text, so another spelling of the same file's path
                    // does not match.
                    if (currentPresetFilePath == list[i]->GetPath())
                    {
                        // Turns the list position into a global index: user position 2 behind 10
                        // factory presets is row 12.
                        row = static_cast<int>(i) + (root == 0 ? 0 : static_cast<int>(factoryPresets.size()));
                        break;
                    }
                }
                // The first root that contains the path decides, even when no entry matched. The
                // other list is not searched.
                break;
            }
        }
    }
    SetCurrentPreset(row);
}

// Bank 0 is the factory list and user banks count from 1. The bank is the number of starts at or
// below the index: with starts 10, 13 and 13, index 11 gives 1 and index 13 gives 3, which steps
// over the empty bank 2. An index outside the lists gives -1.
int CAudioPluginInternalsBase::GetPresetBank(int index) const
{
    const int factoryCount = static_cast<int>(factoryPresets.size());
    if (index < 0 || index >= GetPresetsCount())
        return -1;
    if (index < factoryCount)
        return 0;
    return static_cast<int>(std::count_if(bankStarts.begin(), bankStarts.end(),
                                          [index](int32_t start) { return start <= index; }));
}

// The range is half open, from `start` up to but not including `end`. With starts 10, 13 and 13
// and 15 presets in all, bank 1 is 10 to 13, bank 2 is empty and bank 3 is 13 to 15. Bank -1,
// which GetPresetBank returns for no valid index, covers all presets, and an unknown bank is
// empty.
void CAudioPluginInternalsBase::GetBankRange(int bank, int& start, int& end) const
{
    const int total = GetPresetsCount();
    const int banks = static_cast<int>(bankStarts.size());
    start = 0;
    end = 0;
    if (bank == -1)
        end = total;
    else if (bank == 0)
        end = static_cast<int>(factoryPresets.size());
    else if (bank > 0 && bank <= banks)
    {
        start = bankStarts[static_cast<size_t>(bank - 1)];
        end = bank < banks ? bankStarts[static_cast<size_t>(bank)] : total;
    }
}

// Publishes which preset is current, without loading anything. Callers that changed the path set
// it beforehand, because the name for a negative index is taken from it.
void CAudioPluginInternalsBase::SetCurrentPreset(int index)
{
    {
        CLockHolder hold(presetsLock);
        const int factoryCount = static_cast<int>(factoryPresets.size());
        const int total = GetPresetsCount();
        int bank = 0;
        if (index < 0)
        {
            // A preset outside the lists is named after its file. Without a path the previous name
            // stays.
            if (currentPresetFilePath.GetSize() > 1)
                AssignFileTitle(currentPresetName, currentPresetFilePath.GetCString());
        }
        else if (index < factoryCount)
            currentPresetName = factoryPresets[static_cast<size_t>(index)]->GetName();
        else if (index < total)
        {
            currentPresetName = userPresets[static_cast<size_t>(index - factoryCount)]->GetName();
            bank = GetPresetBank(index);
        }
        currentBankIndex = bank;
        // Stored before the row: a thread that reads the new row with acquire order then also sees
        // this bank.
        currentBank.store(bank, std::memory_order_release);
        currentPresetRow.store(index, std::memory_order_release);
    }
    // Sent after this method's own hold ends, but callers such as StepPreset may still hold the
    // lock, so listeners can run inside it.
    presetsChangedEvent.Notify();
}

// ---- stepping and program changes ----

void CAudioPluginInternalsBase::LoadPresetByIndex(int index)
{
    {
        CLockHolder hold(presetsLock);
        const int total = GetPresetsCount();
        // Indexes wrap around the whole list: with 15 presets, 15 becomes 0 and -1 becomes 14.
        if (index >= total)
            index = 0;
        if (index < 0)
            index = total > 0 ? total - 1 : 0;
        if (CXMLPresetFile* preset = GetPresetAt(index))
        {
            // The lock stays held for the whole load, so a rescan cannot delete the entry.
            preset->Load(nullptr);
            return;
        }
    }
    // Reached only when both lists are empty, since the index was otherwise brought into range
    // above. The name stays and listeners are still notified.
    SetCurrentPreset(index);
}

void CAudioPluginInternalsBase::StepPreset(int current, int step)
{
    // Held to the end: a rescan on another thread may not change the lists in between.
    CLockHolder hold(presetsLock);
    // Widened before the addition, so an extreme step cannot overflow an int.
    long long target = static_cast<long long>(current) + step;
    if (cycleInBank.load(std::memory_order_relaxed))
    {
        int start = 0;
        int end = 0;
        // If no listed preset is current, the bank is -1 and the range covers all presets.
        GetBankRange(GetPresetBank(current), start, end);
        const long long size = end - start;
        // Guards the modulo against a division by zero when there are no presets at all.
        if (size > 0)
        {
            // Wraps within the bank. In a bank from 10 to 13, stepping forward from 12 gives (13 -
            // 10) % 3 = 0 and so 10. Stepping back from 10 gives -1, which C++ leaves negative, so
            // the size is added: offset 2, index 12.
            long long offset = (target - start) % size;
            if (offset < 0)
                offset += size;
            target = start + offset;
        }
    }
    // Keeps the target an int: LoadPresetByIndex treats every index past an end alike.
    if (target > GetPresetsCount())
        target = GetPresetsCount();
    if (target < -1)
        target = -1;
    LoadPresetByIndex(static_cast<int>(target));
}

void CAudioPluginInternalsBase::PreviousPreset()
{
    StepPreset(currentPresetRow.load(std::memory_order_acquire), -1);
}

void CAudioPluginInternalsBase::NextPreset()
{
    StepPreset(currentPresetRow.load(std::memory_order_acquire), 1);
}

// Loads preset number `program`, counted from 0, of a bank. Returns true if such a preset exists,
// and does not report how its loading went. Negative numbers are refused before anything is
// recorded.
bool CAudioPluginInternalsBase::ApplyProgramChange(int bank, int program, int channel)
{
    if (bank < 0 || program < 0)
        return false;
    // User banks follow the folders on disk, so they are scanned again first. Bank 0 depends only
    // on the factory list and needs no scan.
    if (bank > 0)
        RefreshUserPresets();
    bool loaded = false;
    {
        CLockHolder hold(presetsLock);
        int start = 0;
        int end = 0;
        GetBankRange(bank, start, end);
        const long long target = static_cast<long long>(start) + program;
        // With bank 1 from 10 to 13, program 2 loads index 12, while program 3 would reach 13, in
        // the next bank, and loads nothing.
        if (target < end)
        {
            LoadPresetByIndex(static_cast<int>(target));
            loaded = true;
        }
        // Channels count from 1 and the arrays from 0. The numbers are recorded even when no
        // preset matched; a channel outside 1 to 16 records nothing.
        if (channel >= 1 && channel <= 16)
        {
            lastProgramSent[channel - 1].store(program, std::memory_order_relaxed);
            lastBankSent[channel - 1].store(bank, std::memory_order_relaxed);
        }
    }
    return loaded;
}

// ---- files ----

bool CAudioPluginInternalsBase::SavePreset(const char* path, const char* context)
{
    // The path comes from the GUI's file dialog; a relative one would land in the host's
    // working folder.
    if (path == nullptr || !System::IsAbsolutePath(path))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "preset not saved: \"%s\" is not an absolute path", TextOrEmpty(path));
        return false;
    }
    // The normalized form is used only for comparisons. The file is written, and the current path
    // recorded, under the path as given.
    Core::CCharString normalized(path);
    System::NormalizePath(normalized);
    // A context given by the caller stands. Only a missing one is worked out: it becomes Init for
    // the user default file or for the file last loaded as Init, and Preset otherwise.
    if (context == nullptr)
    {
        const char* userRoot = GetPresetsRoot(GetDataPath(), 1);
        if (*userRoot != 0)
        {
            Core::CCharString defaultPath(userRoot);
            System::AppendPathComponent(defaultPath, DefaultPresetFileName);
            System::NormalizePath(defaultPath);
            if (normalized == defaultPath)
                context = InitContext;
        }
    }
    {
        CLockHolder hold(presetsLock);
        AssignFileTitle(currentPresetName, path);
        // Has to be set before RefreshUserPresets below, which finds the row of the saved file by
        // this path.
        currentPresetFilePath = path;
        if (context == nullptr && normalized == initPresetFilePath)
            context = InitContext;
    }

    // Declared before the document, which is given its address, so it is destroyed after it.
    Containers::CNamedAttributes attributes;
    attributes.SetValue(ContextAttribute, context != nullptr ? context : PresetContext);
    Serialization::CXmlDataObject document(PresetContext, Serialization::CXmlBaseDataObject::ModeAttributes);
    document.SetContext(&attributes);
    bool saved = false;
    // With host state enabled, a failed Serialize stops before SaveFile, so a file already at that
    // path is not overwritten. Without it, the document is written with no state serialized into
    // it.
    if (configurationBlock.hostStateEnabled)
        saved = Serialize(document) && document.SaveFile(path);
    else
        saved = document.SaveFile(path);
    if (!saved)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "preset \"%s\" not saved", path);

    // Brings a newly created file into the lists and moves the current row to it. It notifies
    // listeners as well, so they hear of one save more than once and must cope with repeats.
    RefreshUserPresets();
    presetsChangedEvent.Notify();
    return saved;
}

bool CAudioPluginInternalsBase::LoadPreset(const char* path, const char* context)
{
    // Index -1 asks the other overload to find the row by path.
    return LoadPreset(path, context, -1);
}

bool CAudioPluginInternalsBase::LoadPreset(const char* path, const char* context, int index)
{
    Containers::CNamedAttributes attributes;
    attributes.SetValue(ContextAttribute, context != nullptr ? context : PresetContext);
    Serialization::CXmlDataObject document(PresetContext, Serialization::CXmlBaseDataObject::ModeAttributes);
    document.SetContext(&attributes);
    // The file is read before any member changes, so a missing or malformed one leaves the current
    // preset as it was.
    if (path == nullptr || *path == 0 || !document.LoadFile(path))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "preset \"%s\" not loaded: missing or not an XML document", TextOrEmpty(path));
        return false;
    }
    {
        CLockHolder hold(presetsLock);
        currentPresetFilePath = path;
        // Remembered so that a later SavePreset to this path without a context writes Init again.
        if (IsSameText(context, InitContext))
            initPresetFilePath = path;
    }
    // A caller that knows the global index passes it and spares the search. It must fit the
    // present lists, because it is not checked against the path.
    if (index == -1)
        LocateCurrentPreset();
    else
        SetCurrentPreset(index);
    // Runs after the selection has moved, so listeners notified above may still see the old
    // values. The notification below follows the new ones.
    const bool result = DeSerialize(document);
    presetsChangedEvent.Notify();
    return result;
}

// Writes directly into the user folder, the first place RefreshUserPresets looks for a default.
// The rescan inside SavePreset therefore picks the file up at once.
bool CAudioPluginInternalsBase::SaveDefaultPreset()
{
    const char* userRoot = GetPresetsRoot(GetDataPath(), 1);
    if (*userRoot == 0)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "default preset not saved: there is no user presets folder");
        return false;
    }
    Core::CCharString path(userRoot);
    System::AppendPathComponent(path, DefaultPresetFileName);
    return SavePreset(path.GetCString(), InitContext);
}

bool CAudioPluginInternalsBase::LoadDefaultPreset()
{
    {
        CLockHolder hold(presetsLock);
        // The lock is kept during the load, so a rescan on another thread cannot delete the object
        // in use.
        if (defaultPreset != nullptr)
        {
            defaultPreset->Load(InitContext);
            return true;
        }
    }
    // Without a default preset the declared defaults are applied instead. The model is disabled
    // while its inputs are rewritten one by one, and enabled again only if it was enabled before.
    const bool wasEnabled = model != nullptr && model->IsEnabled();
    if (wasEnabled)
        model->Enable(false);
    ResetToDefaults();
    if (wasEnabled)
        model->Enable(true);
    return true;
}

void CAudioPluginInternalsBase::ApplyInitialPresetState()
{
    LoadDefaultPreset();
}

void CAudioPluginInternalsBase::DeleteDefaultPreset()
{
    const char* userRoot = GetPresetsRoot(GetDataPath(), 1);
    if (*userRoot != 0)
    {
        Core::CCharString path(userRoot);
        System::AppendPathComponent(path, DefaultPresetFileName);
        // unlink never removes a folder of that name.
        if (unlink(path.GetCString()) != 0 && errno != ENOENT)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "default preset \"%s\" not deleted: %s", path.GetCString(), std::strerror(errno));
    }
    // Drops the deleted file from the lists and chooses the default again: a factory "Default" if
    // there is one, otherwise none, in which case LoadDefaultPreset falls back to ResetToDefaults.
    RefreshUserPresets();
}

// ---- resets ----

void CAudioPluginInternalsBase::ResetToDefaults()
{
    if (inputParams != nullptr)
    {
        const ParamInfos& infos = GetInputParamInfos();
        // The smaller count bounds the loop, so neither the descriptions nor the parameters are
        // read past their end.
        const int count = std::min(infos.GetCount(), inputParams->GetCount());
        for (int i = 0; i < count; ++i)
        {
            const DataModel::Objects::IConstParamInfo* info = infos.GetAt(i);
            auto* param = inputParams->GetAt(i);
            if (info != nullptr && param != nullptr)
                param->SetValue(info->GetDefault());
        }
    }
    ResetInputObjectsToDefaults();
}

// Sets each input object to the default held in its own info. A collection that does not exist is
// skipped, so this can be called whatever kinds of input the plug-in has.
void CAudioPluginInternalsBase::ResetInputObjectsToDefaults()
{
    if (inputStrings)
        for (int i = 0; i < inputStrings->GetCount(); ++i)
        {
            auto& factory = (*inputStrings)[i];
            factory.SetValue(factory.GetInfo().GetDefaultValue());
        }
    if (inputCurves)
        for (int i = 0; i < inputCurves->GetCount(); ++i)
        {
            auto& factory = (*inputCurves)[i];
            factory.SetValue(factory.GetInfo().GetDefaultFunction());
        }
    if (inputSurfaces)
        for (int i = 0; i < inputSurfaces->GetCount(); ++i)
        {
            auto& factory = (*inputSurfaces)[i];
            factory.SetValue(factory.GetInfo().GetDefaultFunction());
        }
    if (inputCustomProperties)
        for (int i = 0; i < inputCustomProperties->GetCount(); ++i)
        {
            auto& factory = (*inputCustomProperties)[i];
            const DataModel::Objects::IConstCustomPropertyInfo& info = factory.GetInfo();
            // A property that holds the plug-in itself keeps its value.
            double selfPlugin = 0.0;
            // The property is skipped only if the attribute is present and non-zero; a value of 0
            // counts like a missing one.
            if (DataModel::ReadParamAttribute(info.GetMetadata(), "self_plugin", selfPlugin) && selfPlugin != 0.0)
                continue;
            // The factory's post-create callback connects the copy to the model's context.
            factory.SetValue(info.GetDefaultValue());
        }
}

} // namespace Velmo::Audio::Plugin
