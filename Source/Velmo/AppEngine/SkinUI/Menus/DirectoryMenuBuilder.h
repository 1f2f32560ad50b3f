#pragma once

// Fills a menu with the files found under a list of folders: each sub-folder a sub-menu, each
// accepted file an item whose choice selects it. The selected file's path (relative to the
// first root folder that holds it), name, root index and entry index go to model objects, and
// the chosen item and the sub-menu items leading to it are checked.
//
// Folders are listed only inside the allowed folders (the product's data folder, the user's
// folders and those added, such as the skin's own); listing enters no link, takes only
// regular files and folders, and stops at a depth and an entry count. A path that a model
// string gives is only compared with the listed entries; one that lies outside the roots is
// refused with a log line. GUI thread only (the listing included); not copyable.

#include <set>
#include <string>
#include <vector>

#include "Velmo/AppEngine/SkinUI/Menus/FakeMenu.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/System/RootPathsList.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class CDirectoryMenuBuilder : public Core::IDisconnect
{
public:
    static constexpr int MaxFolderDepth = 32;
    // Files and folders listed per refresh, unless set lower.
    static constexpr int MaxEntries = 10000;

    struct SEnclosingItem
    {
        GUI::IMenu* menu = nullptr;
        int itemIndex = -1;
    };
    struct SFileEntry
    {
        std::string path; // relative to its root, else absolute
        std::string name; // without extension
        int itemIndex = -1;
        GUI::IMenu* menu = nullptr;
        int rootIndex = -1;
        std::vector<SEnclosingItem> enclosingItems;
    };

    // `target` (not owned) receives the listing; it must outlive the builder, which empties
    // it when it goes (the listing's items refer to the builder).
    explicit CDirectoryMenuBuilder(GUI::IMenu* target);
    CDirectoryMenuBuilder(const CDirectoryMenuBuilder&) = delete;
    CDirectoryMenuBuilder& operator=(const CDirectoryMenuBuilder&) = delete;
    ~CDirectoryMenuBuilder() override;

    // "directories", "file_types" and "root_path".
    void ReadAttributes(const Containers::IConstNamedAttributes& attributes);
    // Relative "directories" resolve against this folder (never the working folder), which
    // also becomes an allowed folder.
    void SetBaseFolder(const char* folder);
    void AddAllowedFolder(const char* folder);
    // Errors and refusals go here (not owned); without one, to the diagnostic log. The skin
    // load's log is given only for the load itself.
    void SetMessageLog(Core::IMessageLog* log) { messageLog = log; }

    void Refresh();
    // Writes the entry's root index, path, name and index into the connected objects and
    // moves the check marks; an index outside the entries only moves the check marks.
    void Select(int index);

    void SetFilePathString(DataModel::ICaptureString* string);
    void SetFileNameString(DataModel::ICaptureString* string) { fileNameString = string; }
    void SetSelectionParam(DataModel::ICaptureParam* param);
    void SetRootIndexParam(DataModel::ICaptureParam* param) { rootIndexParam = param; }
    void Disconnect() override;

    void SetMaxEntries(int count) { maxEntries = count < 0 ? 0 : count < MaxEntries ? count : MaxEntries; }
    void SetShowExtraItemsFirst(bool first) { extraItemsFirst = first; }
    // Items declared with the menu, copied in on each refresh.
    CFakeMenu& GetExtraItems() { return extraItems; }
    int GetSelection() const { return selected; }
    const std::vector<SFileEntry>& GetEntries() const { return entries; }

private:
    struct SWalk;
    void ListFolder(SWalk& walk, const std::string& folder, GUI::IMenu& menu, int depth);
    bool IsAllowedFolder(const std::string& folder) const;
    // The normalized model path, or "" when it is refused.
    std::string AcceptedModelPath(const char* text) const;
    int FindEntry(const std::string& path, int rootIndex) const;
    int CurrentRootIndex() const;
    void UpdateCheckMarks(int index);
    void OnSelectionParamChanged();
    void OnFilePathChanged();
    void Log(int type, const std::string& text) const;

    class CSelectCommand;

    std::vector<std::string> folders;
    std::set<std::string> fileTypes;
    CoreUtilities::CRootPathsList roots;
    std::vector<std::string> allowedFolders;
    std::string baseFolder;
    GUI::IMenu* target;
    bool checkMarks = true;
    bool extraItemsFirst = false;
    CFakeMenu extraItems;
    Core::TCommand<CDirectoryMenuBuilder> selectionListener{this, &CDirectoryMenuBuilder::OnSelectionParamChanged};
    Core::TCommand<CDirectoryMenuBuilder> pathListener{this, &CDirectoryMenuBuilder::OnFilePathChanged};
    std::vector<SFileEntry> entries;
    DataModel::ICaptureString* filePathString = nullptr;
    DataModel::ICaptureString* fileNameString = nullptr;
    DataModel::ICaptureParam* selectionParam = nullptr;
    DataModel::ICaptureParam* rootIndexParam = nullptr;
    int selected = -1;
    int maxEntries = MaxEntries;
    bool writing = false; // the builder is writing its own objects
    Core::IMessageLog* messageLog = nullptr;
    std::set<std::string> refusedReported; // folders whose refusal was logged
};


} // namespace Velmo::AppEngine
