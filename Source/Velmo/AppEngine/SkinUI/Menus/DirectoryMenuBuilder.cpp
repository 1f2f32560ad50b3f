/*
 * Lists folders into a menu and keeps the chosen file in step with connected model objects.
 * Refresh empties the menu, walks the allowed folders with ListFolder, records one entry per file
 * and then looks for the formerly selected path among the new entries. Choices from a menu item,
 * the selection parameter or the path string all end in Select, which writes the model objects and
 * moves the check marks. The writing flag keeps those writes from coming back through the
 * builder's own listeners. Indices and menu pointers in the entries hold until the next Refresh.
 */
#include "Velmo/AppEngine/SkinUI/Menus/DirectoryMenuBuilder.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/GUI/MenuBase.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/SortedDirectoryWalker.h"

namespace Velmo::AppEngine
{

namespace
{

// The folders listed, a ";" list (the file types and root folders are the shared rules).
constexpr UIAttributeTables::SAttributeRule kDirectories{"directories", UIAttributeTables::ERead::kText};

// Empty pieces are kept, so "a;;b" gives "a", "" and "b", and an empty text gives one empty piece;
// ReadAttributes drops them. Null gives an empty list.
std::vector<std::string> SplitList(const char* text)
{
    std::vector<std::string> pieces;
    if (text == nullptr)
        return pieces;
    std::string piece;
    for (const char* c = text;; ++c)
    {
        // The terminating zero is handled like a separator so that the last piece is stored too.
        if (*c == ';' || *c == '\0')
        {
            pieces.push_back(piece);
            piece.clear();
            if (*c == '\0')
                break;
        }
        else
            piece += *c;
    }
    return pieces;
}

std::string NormalizedPath(const std::string& path)
{
    Core::CCharString text(path.c_str());
    System::NormalizePath(text);
    return text.GetCString();
}

// ".wav" for "*.wav"; ".*" for "*.*".
std::string FileType(const std::string& piece)
{
    std::string type = piece;
    for (std::size_t at = type.find("*."); at != std::string::npos; at = type.find("*.", at + 1))
        type.replace(at, 2, ".");
    return type;
}

// The path with links and dots resolved, or "" when it does not exist.
std::string RealFolderPath(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX)
        return std::string();
    // With a null buffer realpath allocates the result with malloc, hence the deleter that calls
    // free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool IsInside(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    // The root folder needs its own case, because the test below expects a slash right after the
    // folder's name.
    if (folder == "/" || path == folder)
        return true;
    // The slash check keeps names that merely start alike apart: "/skins/a" is inside "/skins",
    // but "/skins2" is not.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

// The command of a listed file's item.
class CDirectoryMenuBuilder::CSelectCommand : public Core::ICommand
{
public:
    // The index is the file's position in entries. Refresh empties the menu together with the
    // entries, so an item is not left pointing into a newer list.
    CSelectCommand(CDirectoryMenuBuilder& builder, int index) : builder(builder), index(index) {}
    void Execute() override { builder.Select(index); }

private:
    CDirectoryMenuBuilder& builder;
    int index;
};

// State of one Refresh, shared by its folders: the count limit applies to all of them together and
// each warning is logged once per refresh. The stack holds the sub-menu items that lead to the
// folder being listed.
struct CDirectoryMenuBuilder::SWalk
{
    std::vector<SEnclosingItem> stack;
    int listed = 0;
    bool depthReported = false;
    bool countReported = false;
};

CDirectoryMenuBuilder::CDirectoryMenuBuilder(GUI::IMenu* target) : allowedFolders(GetOpenUrlFolders()), target(target)
{
}

CDirectoryMenuBuilder::~CDirectoryMenuBuilder()
{
    // The listeners go first, so that no model change reaches the builder while it empties the
    // menu.
    Disconnect();
    // The listing's items run commands of this builder, and the extra items are this
    // builder's: none may stay in the menu.
    if (target != nullptr)
        target->Clear(false);
}

void CDirectoryMenuBuilder::ReadAttributes(const Containers::IConstNamedAttributes& attributes)
{
    for (const std::string& piece : SplitList(UIAttributeTables::ReadText(attributes, kDirectories)))
    {
        const std::string folder = NormalizedPath(piece);
        if (!folder.empty())
            folders.push_back(folder);
    }
    for (const std::string& piece :
         SplitList(UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kFileTypes)))
    {
        const std::string type = FileType(piece);
        // An empty set accepts every file, so one "*.*" clears what was collected and ends the
        // reading: "*.wav;*.*" lists all types.
        if (type == ".*")
        {
            fileTypes.clear();
            break;
        }
        if (!type.empty())
            fileTypes.insert(type);
    }
    if (const char* rootPaths = UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kRootPath))
        roots.AddPaths(rootPaths, ';');
}

void CDirectoryMenuBuilder::SetBaseFolder(const char* folder)
{
    baseFolder = folder != nullptr ? NormalizedPath(folder) : std::string();
    AddAllowedFolder(baseFolder.c_str());
}

void CDirectoryMenuBuilder::AddAllowedFolder(const char* folder)
{
    if (folder != nullptr && System::IsAbsolutePath(folder))
        allowedFolders.emplace_back(folder);
}

void CDirectoryMenuBuilder::Log(int type, const std::string& text) const
{
    // The diagnostic log takes a format string; the text goes in through "%s" because a path may
    // contain percent signs.
    if (messageLog != nullptr)
        messageLog->LogMessage(type, text.c_str(), 0);
    else
        CoreUtilities::LogDiagnostic(type, "%s", text.c_str());
}

bool CDirectoryMenuBuilder::IsAllowedFolder(const std::string& folder) const
{
    // Both sides are compared with their links resolved, so a link inside an allowed folder that
    // leads elsewhere does not count as inside. A missing folder resolves to "" and is refused,
    // and a missing allowed folder matches nothing.
    const std::string real = RealFolderPath(folder);
    if (real.empty())
        return false;
    for (const std::string& allowed : allowedFolders)
        if (IsInside(real, RealFolderPath(allowed)))
            return true;
    return false;
}

std::string CDirectoryMenuBuilder::AcceptedModelPath(const char* text) const
{
    if (text == nullptr || *text == '\0')
        return std::string();
    const std::string path = NormalizedPath(text);
    bool accepted = false;
    // This compares text and does not touch the disk. A relative path is accepted unless, once
    // normalized, it is ".." or starts with "../".
    if (System::IsAbsolutePath(path.c_str()))
    {
        // Listed absolute paths lie inside the allowed folders.
        for (const std::string& allowed : allowedFolders)
            accepted = accepted || IsInside(path, NormalizedPath(allowed));
    }
    else
        accepted = path != ".." && path.compare(0, 3, "../") != 0;
    if (accepted)
        return path;
    Log(Core::IMessageLog::MessageWarning, "'" + path + "': file path outside the root folders refused.");
    return std::string();
}

int CDirectoryMenuBuilder::CurrentRootIndex() const
{
    // -1 means that no root is known, which FindEntry takes as any root. NaN, infinities and
    // values beyond the int range must be caught before the cast, whose result would be undefined.
    if (rootIndexParam == nullptr || !std::isfinite(rootIndexParam->GetValue()))
        return -1;
    const double value = rootIndexParam->GetValue();
    return value < INT_MIN || value > INT_MAX ? -1 : static_cast<int>(value);
}

int CDirectoryMenuBuilder::FindEntry(const std::string& path, int rootIndex) const
{
    if (path.empty())
        return -1;
    // The same relative path can occur under several roots. With "a.wav" under roots 0 and 1, root
    // 1 picks the second entry, while root 5 matches neither and falls back to the first in the
    // loop below.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].path == path && (rootIndex == -1 || entries[i].rootIndex == rootIndex))
            return static_cast<int>(i);
    if (rootIndex != -1)
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].path == path)
                return static_cast<int>(i);
    return -1;
}

void CDirectoryMenuBuilder::Refresh()
{
    if (target == nullptr)
        return;
    // The path is saved before the entries are cleared, since an index means nothing in the new
    // list. A connected path string takes precedence over the current selection.
    std::string remembered;
    if (filePathString != nullptr)
        remembered = AcceptedModelPath(filePathString->GetValue());
    else if (selected >= 0 && std::size_t(selected) < entries.size())
        remembered = entries[std::size_t(selected)].path;
    else
        selected = -1;
    const int oldSelection = selected;

    // The menu is emptied before the extra items forget their copies and the entries go, as all
    // three refer to the same menu items.
    target->Clear(false);
    extraItems.ResetCopies();
    entries.clear();
    if (extraItemsFirst)
        extraItems.CopyTo(*target);
    SWalk walk;
    for (const std::string& folder : folders)
    {
        // A relative folder without a base folder stays relative and is refused by the next check,
        // so it is not looked up in the working folder.
        const std::string absolute = System::IsAbsolutePath(folder.c_str()) || baseFolder.empty()
                                         ? folder
                                         : NormalizedPath(Join(baseFolder, folder));
        if (!System::IsAbsolutePath(absolute.c_str()) || !IsAllowedFolder(absolute))
        {
            // Once per folder: the menu is listed again each time it opens.
            if (refusedReported.insert(folder).second)
                Log(Core::IMessageLog::MessageWarning,
                    "'" + folder + "': folder not listed (missing, or outside the skin's and the product's folders).");
            continue;
        }
        walk.stack.clear();
        ListFolder(walk, absolute, *target, 0);
    }
    // The size is cast before the subtraction, so an empty list gives a maximum of -1 and not a
    // wrapped unsigned value.
    if (selectionParam != nullptr)
        if (auto* info = dynamic_cast<DataModel::Objects::IParamInfo*>(&selectionParam->GetInfo()))
            info->SetMax(static_cast<double>(entries.size()) - 1.0);

    const int found = FindEntry(remembered, CurrentRootIndex());
    // The old index belongs to the old list. Resetting it keeps UpdateCheckMarks from unchecking
    // an unrelated new entry and lets it check the found one even when the index is unchanged. The
    // model objects are written only if the index differs: old 3 and found 5 goes through Select,
    // old 3 and found 3 just sets the marks.
    selected = -1;
    if (found == oldSelection)
        UpdateCheckMarks(found);
    else
        Select(found);
    if (!extraItemsFirst)
        extraItems.CopyTo(*target);
}

void CDirectoryMenuBuilder::ListFolder(SWalk& walk, const std::string& folder, GUI::IMenu& menu, int depth)
{
    // The first folder has depth 0, so the levels 0 to MaxFolderDepth - 1 are listed.
    if (depth >= MaxFolderDepth)
    {
        if (!walk.depthReported)
            Log(Core::IMessageLog::MessageWarning, "'" + folder + "': folders nested too deep are not listed.");
        walk.depthReported = true;
        return;
    }
    System::CSortedDirectoryWalker walker(folder.c_str(), 1);
    // Links and special files are never listed: lstat does not follow them.
    const auto kindOf = [&folder](const char* name) {
        struct stat info{};
        if (lstat(Join(folder, name).c_str(), &info) != 0)
            return 0;
        return S_ISDIR(info.st_mode) ? 1 : S_ISREG(info.st_mode) ? 2 : 0;
    };
    // Asked before each folder or file is counted, so a limit of 0 lists nothing. Both kinds count
    // towards the limit.
    const auto full = [&walk, &folder, this]() {
        if (walk.listed < maxEntries)
            return false;
        if (!walk.countReported)
            Log(Core::IMessageLog::MessageWarning,
                "'" + folder + "': too many files; the menu lists the first " + std::to_string(maxEntries) + ".");
        walk.countReported = true;
        return true;
    };
    // Folders and files take separate passes over the same walker, which puts the sub-menus above
    // the files.
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
    {
        const std::string name = walker.GetValue();
        if (name == "." || name == ".." || kindOf(name.c_str()) != 1)
            continue;
        if (full())
            return;
        ++walk.listed;
        auto* subMenu = new GUI::CMenu(name.c_str());
        const int index = menu.AddSubMenu(subMenu, 1);
        // Files found in the nested call copy this stack into their entry, which is how a check
        // mark reaches the enclosing items. The push and pop must stay paired around the call,
        // also when it stops early.
        walk.stack.push_back({&menu, index});
        ListFolder(walk, Join(folder, name), *subMenu, depth + 1);
        walk.stack.pop_back();
    }
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
    {
        const std::string name = walker.GetValue();
        if (kindOf(name.c_str()) != 2)
            continue;
        // The last dot decides: "take.one.wav" has extension ".wav" and base "take.one". A name
        // without a dot has an empty extension, so it is listed only when no types are set. For
        // ".wav" the base is empty and the file is skipped.
        const std::size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        if (!fileTypes.empty() && fileTypes.count(extension) == 0)
            continue;
        const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        if (base.empty())
            continue;
        if (full())
            return;
        ++walk.listed;
        SFileEntry entry;
        Core::CCharString path(Join(folder, name).c_str());
        // The lookup works on the path object, so the entry takes its path after the call, not
        // before.
        entry.rootIndex = roots.FindRootIndex(path);
        entry.path = path.GetCString();
        entry.name = base;
        // The command gets the index that the entry will have after push_back, so nothing may be
        // added to entries in between.
        auto* action = new DataModel::Objects::CAction(new CSelectCommand(*this, static_cast<int>(entries.size())), 1);
        action->GetInfo().SetName(base.c_str());
        entry.itemIndex = menu.AddItem(action, 1, nullptr);
        entry.menu = &menu;
        entry.enclosingItems = walk.stack;
        entries.push_back(std::move(entry));
    }
}

void CDirectoryMenuBuilder::Select(int index)
{
    if (index >= 0 && std::size_t(index) < entries.size())
    {
        const SFileEntry& entry = entries[std::size_t(index)];
        // The writes below trigger the builder's own listeners, which return at once while this is
        // set. The index is written last, after the root index, path and name that belong to it.
        writing = true;
        DataModel::SetInCapture(rootIndexParam, entry.rootIndex);
        DataModel::SetInCapture(filePathString, entry.path.c_str());
        DataModel::SetInCapture(fileNameString, entry.name.c_str());
        DataModel::SetInCapture(selectionParam, index);
        writing = false;
    }
    UpdateCheckMarks(index);
}

void CDirectoryMenuBuilder::UpdateCheckMarks(int index)
{
    if (!checkMarks || index == selected)
        return;
    const auto mark = [this](int i, bool on) {
        if (i < 0 || std::size_t(i) >= entries.size())
            return;
        const SFileEntry& entry = entries[std::size_t(i)];
        if (entry.menu != nullptr)
            entry.menu->SetItemChecked(entry.itemIndex, on);
        for (const SEnclosingItem& item : entry.enclosingItems)
            item.menu->SetItemChecked(item.itemIndex, on);
    };
    // Unchecking comes first because two files can share enclosing items: moving from one file to
    // another in the same sub-menu clears that sub-menu's mark and then sets it again. In the
    // other order it would end up unchecked.
    mark(selected, false);
    mark(index, true);
    selected = index;
}

void CDirectoryMenuBuilder::OnSelectionParamChanged()
{
    if (writing || selectionParam == nullptr || !std::isfinite(selectionParam->GetValue()))
        return;
    // Rounded to the nearest entry: 2.6 selects entry 3, and -0.4 becomes entry 0. Values outside
    // the list are ignored and leave the selection as it is.
    const double value = std::round(selectionParam->GetValue());
    if (value < 0 || value >= static_cast<double>(entries.size()))
        return;
    Select(static_cast<int>(value));
    // A change from the model is announced as if the item had been executed. A click on an item
    // does not come through here, as writing is set then.
    if (target != nullptr)
        if (auto* notify = dynamic_cast<Core::INotify*>(&target->GetItemExecutedEvent()))
            notify->Notify();
}

void CDirectoryMenuBuilder::OnFilePathChanged()
{
    if (writing || filePathString == nullptr)
        return;
    const std::string path = AcceptedModelPath(filePathString->GetValue());
    // Nothing is done when the selected entry already has this path. A refused, empty or unlisted
    // path gives -1, which takes the check marks away and writes nothing to the model.
    if (selected < 0 || std::size_t(selected) >= entries.size() || entries[std::size_t(selected)].path != path)
        Select(FindEntry(path, CurrentRootIndex()));
}

void CDirectoryMenuBuilder::SetFilePathString(DataModel::ICaptureString* string)
{
    if (filePathString != nullptr)
        filePathString->GetValueChangedEvent().RemoveListener(pathListener);
    filePathString = string;
    if (filePathString == nullptr)
        return;
    // The current value is taken over before the listener is added, since the listener reports
    // only later changes.
    OnFilePathChanged();
    filePathString->GetValueChangedEvent().AddListener(pathListener);
}

void CDirectoryMenuBuilder::SetSelectionParam(DataModel::ICaptureParam* param)
{
    if (selectionParam != nullptr)
        selectionParam->GetValueChangedEvent().RemoveListener(selectionListener);
    selectionParam = param;
    if (selectionParam != nullptr)
        selectionParam->GetValueChangedEvent().AddListener(selectionListener);
}

void CDirectoryMenuBuilder::Disconnect()
{
    // Both setters are called with null because they also remove the listeners; the other two
    // objects have none and are just dropped.
    SetFilePathString(nullptr);
    fileNameString = nullptr;
    SetSelectionParam(nullptr);
    rootIndexParam = nullptr;
}

} // namespace Velmo::AppEngine
