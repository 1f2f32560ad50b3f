/*
 * Execute copies the settings into a fresh SScan, Work walks the folders into its record lists,
 * and Publish writes those records into collection items. Without threading these steps run inside
 * one call; with it, Work runs on the worker and the publication comes back as a command posted
 * through the invoker. The atomic running flag is what ends a walk early: Execute and Disconnect
 * clear it, then wait for the worker before they change anything it uses. Shared ownership of the
 * SScan keeps the records alive until a queued publication is done with them.
 */
#include "Velmo/AppEngine/Actions/ScanDirectoryAction.h"

#include <sys/stat.h>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/Actions/CancellableThreadInvoker.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/System/RootPathsList.h"
#include "Velmo/CoreUtilities/Wildcard.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/CollectionItem.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/SortedDirectoryWalker.h"

namespace Velmo::AppEngine::ModelActions
{

namespace
{

// An empty part adds no separator, so Join("", "a.png") stays relative, and a slash already there
// is not doubled: "/skins/" and "a.png" give "/skins/a.png".
std::string Join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// True when `path` matches one of the patterns, or there are none.
bool MatchesAnyPattern(const std::string& path, const std::vector<std::string>& wildcards)
{
    for (const std::string& pattern : wildcards)
        if (CoreUtilities::WildcardMatch(path.c_str(), pattern.c_str(), false, '\0'))
            return true;
    return wildcards.empty();
}

} // namespace

// Execute fills the inputs before the worker starts and Publish reads the lists after the walk has
// ended, so the two threads do not use them at the same time.
struct CScanDirectoryAction::SScan
{
    // `folder` is relative to `root` and empty at the top level: "/skins", "a/b" and "c.png" stand
    // for /skins/a/b/c.png.
    struct SRecord
    {
        std::string root, folder, name;
    };
    // What the run scans, fixed by Execute on the model's thread.
    std::vector<std::string> folders; // each scanned as its own root
    std::vector<std::string> roots;   // for the "path" item object
    std::vector<std::string> wildcards;
    std::string fileTypes;
    bool wantFiles = false, wantDirs = false, dirsIntoFiles = false;
    // The results of the run, handed whole to its publication.
    std::vector<SRecord> files, dirs;
};

// Shares the scan but holds the action by plain pointer, so it must not run once the action is
// gone; Disconnect cancels what is still queued for that reason.
class CScanDirectoryAction::CPublishCommand : public Core::ICommand
{
public:
    CPublishCommand(CScanDirectoryAction* action, std::shared_ptr<SScan> scan) : action(action), scan(std::move(scan))
    {
    }
    void Execute() override { action->Publish(*scan); }

private:
    CScanDirectoryAction* action;
    std::shared_ptr<SScan> scan;
};

CScanDirectoryAction::CScanDirectoryAction(SConfig config) : config(std::move(config))
{
}

CScanDirectoryAction::~CScanDirectoryAction()
{
    // The worker must have left Work before the members it uses are destroyed.
    Disconnect();
}

bool CScanDirectoryAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    // Only a threaded run posts its results, so only then is an invoker made; Disconnect frees it
    // and a later Connect makes a new one.
    if (config.threaded && !invoker)
        invoker = std::make_unique<System::CCancellableThreadInvoker>(model.GetThreadInvoker());
    if (!config.wildcardsStringId.empty())
        wildcardsString =
            GetObjectById<DataModel::IConstCaptureString>(model, config.wildcardsStringId.c_str(), log, "string");
    if (!config.directoryStringId.empty())
        directoryString =
            GetObjectById<DataModel::IConstCaptureString>(model, config.directoryStringId.c_str(), log, "string");
    for (auto [collection, id] : {std::pair{&files, &config.filesCollectionId}, std::pair{&dirs, &config.dirsCollectionId}})
    {
        // An empty id leaves the pointer null, which Execute takes to mean that this list is not
        // wanted.
        if (id->empty())
            continue;
        *collection = GetObjectById<DataModel::ICollection>(model, id->c_str(), log, "collection");
        if (*collection == nullptr)
            for (const char* child : {"[].name", "[].path", "[].relative_path", "[].absolute_path"})
                model.GetObject((*id + child).c_str());
    }
    return files != nullptr;
}

void CScanDirectoryAction::Disconnect()
{
    // The order matters: the cleared flag cuts the walk short, and the wait ensures the worker is
    // out of Work before the invoker it posts through is cancelled and freed.
    running = false;
    worker.Wait(-1);
    if (invoker)
    {
        invoker->SetEnabled(false);
        invoker->CancelAll();
    }
    directoryString = wildcardsString = nullptr;
    files = dirs = nullptr;
    invoker.reset();
}

void CScanDirectoryAction::Execute()
{
    std::string wildcards = config.wildcards;
    // A connected string object replaces the configured patterns entirely, even when its text is
    // empty; the two are not merged.
    if (wildcardsString != nullptr)
        wildcards = NormalizedPath(TextOf(wildcardsString));
    // "*.*" has to become "no filter" here, because the later test compares whole tokens: "a.png"
    // yields "*.png", which would not equal "*.*".
    const std::string fileTypes = config.fileTypes == "*.*" ? "" : config.fileTypes;
    if (files == nullptr && dirs == nullptr)
        return;
    // The flag may be raised again only after the wait; otherwise the old walk would see it set
    // and carry on. The wait also keeps `current` from being replaced while Work reads it.
    running = false;
    worker.Wait(-1);
    running = true;

    auto scan = std::make_shared<SScan>();
    if (!wildcards.empty())
        scan->wildcards = SplitAll(wildcards, ';');
    scan->fileTypes = fileTypes;
    scan->wantFiles = files != nullptr;
    scan->wantDirs = dirs != nullptr;
    // When both ids name the same collection, folders are recorded in the files list, in walk
    // order among the files.
    scan->dirsIntoFiles = dirs != nullptr && dirs == files;
    scan->roots = config.roots;
    // The folder is read here, on the model's thread, also for a threaded run.
    const std::string directory = TextOf(directoryString);
    // Every root is scanned when there is no directory object, or when its text is empty and roots
    // exist. Otherwise a single folder is scanned, resolved with the help of the roots.
    if (directoryString == nullptr || (directory.empty() && !config.roots.empty()))
        scan->folders = config.roots;
    else
    {
        Core::CCharString path(NormalizedPath(directory).c_str());
        CoreUtilities::CRootPathsList roots;
        for (const std::string& root : config.roots)
            roots.AddPaths(root.c_str(), ';');
        roots.ResolvePath(path, true, -1);
        scan->folders.push_back(path.GetCString() != nullptr ? path.GetCString() : "");
    }
    // Must be set before the start, since Work takes no argument and picks its scan up from here.
    current = scan;
    if (config.threaded)
        worker.Start(-1.0f);
    else
        Work();
}

void CScanDirectoryAction::Work()
{
    std::shared_ptr<SScan> scan = current;
    if (!scan)
        return;
    Scan(*scan);
    // A stopped walk leaves partial lists, so they are dropped rather than published.
    if (!running)
        return;
    if (!config.threaded)
        Publish(*scan);
    else if (invoker)
    {
        // A refused post stays the caller's.
        auto* command = new CPublishCommand(this, scan);
        if (!invoker->InvokeAsync(command, 1))
            delete command;
    }
}

void CScanDirectoryAction::Scan(SScan& scan)
{
    for (const std::string& folder : scan.folders)
    {
        if (!running)
            return;
        ScanFolder(scan, folder, "", 0);
    }
}

// Calls itself for subfolders with the same `root` and a longer `folder`: "" first, then "a", then
// "a/b". Records of every depth thus keep a path relative to the root they were found under.
void CScanDirectoryAction::ScanFolder(SScan& scan, const std::string& root, const std::string& folder, int depth)
{
    // The root is depth 0, so depths 0 to 31 are listed and a folder at depth 32 is not opened.
    if (depth >= MaxFolderDepth)
        return;
    const std::string listed = Join(root, folder);
    System::CSortedDirectoryWalker walker(listed.c_str(), 1);
    std::vector<SScan::SRecord>& dirList = scan.dirsIntoFiles ? scan.files : scan.dirs;
    for (walker.Begin(); !walker.IsAtEnd() && running; walker.Next())
    {
        const std::string name = walker.GetValue();
        // Entering "." or ".." would list the same or the parent folder again at each level down
        // to the depth limit.
        if (name == "." || name == "..")
            continue;
        const std::string relative = Join(folder, name);
        struct stat info;
        // lstat describes the link itself where stat would describe its target. If the call fails,
        // the entry counts as not being a link.
        const bool isLink = lstat(Join(listed, name).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        const bool isFolder = walker.IsFolder();
        if (isFolder || !scan.wantFiles)
        {
            // The patterns decide only what is recorded: a folder that matches none is still
            // entered below, so matching entries inside it are found.
            if (scan.wantDirs && MatchesAnyPattern(relative, scan.wildcards))
                dirList.push_back({root, folder, name});
            // Links to folders are listed, never entered.
            if (config.recursive && isFolder && !isLink)
                ScanFolder(scan, root, relative, depth + 1);
            continue;
        }
        // The pattern is tested against the path below the root, such as "icons/a.png", not
        // against the bare name.
        if (!MatchesAnyPattern(NormalizedPath(relative), scan.wildcards))
            continue;
        if (!scan.fileTypes.empty())
        {
            const std::size_t dot = name.rfind('.');
            // Only the last extension counts: "a.tar.gz" gives "*.gz", and a name without a dot
            // gives "*". The token must equal one of the listed types exactly, case included.
            const std::string token = "*" + (dot == std::string::npos ? std::string() : name.substr(dot));
            bool accepted = false;
            for (const std::string& type : SplitAll(scan.fileTypes, ';'))
                accepted = accepted || type == token;
            if (!accepted)
                continue;
        }
        scan.files.push_back({root, folder, name});
    }
}

void CScanDirectoryAction::Publish(SScan& scan)
{
    const auto fill = [this, &scan](DataModel::ICollection& collection, std::vector<SScan::SRecord>& records)
    {
        collection.SetCount(static_cast<int>(records.size()));
        for (int i = 0; i < static_cast<int>(records.size()); ++i)
        {
            // Does not rely on the first SetCount having given the full size: the count is checked
            // for each record, raised if short, and the record is left out if there is still no
            // item for it.
            if (i >= collection.GetCount())
                collection.SetCount(i + 1);
            if (i >= collection.GetCount())
                continue;
            DataModel::ICollectionItem* item = collection.GetItem(i);
            if (item == nullptr)
                continue;
            const SScan::SRecord& record = records[i];
            std::string name = record.name;
            // Only the "name" text loses its extension, and only the last one: "a.tar.gz" becomes
            // "a.tar". The three path texts are built from the full name.
            if (!config.fileExtensions)
            {
                const std::size_t dot = name.rfind('.');
                if (dot != std::string::npos)
                    name.resize(dot);
            }
            const std::string absolute = NormalizedPath(Join(Join(record.root, record.folder), record.name));
            std::string path = absolute;
            // The first root that yields a relative path wins, so the order of the roots matters;
            // if none does, "path" stays equal to the absolute path.
            for (const std::string& root : scan.roots)
            {
                Core::CCharString relative(absolute.c_str());
                if (System::MakeRelativePath(relative, root.c_str()))
                {
                    path = relative.GetCString() != nullptr ? relative.GetCString() : "";
                    break;
                }
            }
            const std::pair<const char*, std::string> values[] = {
                {"name", name}, {"relative_path", Join(record.folder, record.name)}, {"path", path},
                {"absolute_path", absolute}};
            for (const auto& [child, text] : values)
            {
                Runtime::IDynamicObject* object = item->GetObject(child);
                auto* string = object != nullptr ? static_cast<DataModel::ICaptureString*>(object->GetInterface(
                                                       Runtime::TInterfaceId<DataModel::ICaptureString>::Get()))
                                                 : nullptr;
                DataModel::SetInCapture(string, text.c_str());
            }
        }
        records.clear();
    };
    // A shared collection is filled once, from the files list. Filling it from `dirs` as well
    // would be wasted work, as that list is empty then and would set the count to zero.
    if (dirs != nullptr && dirs != files)
        fill(*dirs, scan.dirs);
    if (files != nullptr)
        fill(*files, scan.files);
}

namespace
{

using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;

constexpr SAttributeRule kRecursive{"recursive", ERead::kOnWhenTrue};
constexpr SAttributeRule kThreaded{"threaded", ERead::kOnWhenTrue};
constexpr SAttributeRule kFileExtensions{"file_extensions", ERead::kOnWhenTrue};
constexpr SAttributeRule kDirectoryStringId{"directory_string_id", ERead::kText};
constexpr SAttributeRule kFilesCollectionId{"files_collection_id", ERead::kText};
constexpr SAttributeRule kDirsCollectionId{"dirs_collection_id", ERead::kText};

} // namespace

// The ids are only stored here and looked up in Connect. The configured patterns are normalized
// once at this point, while those from a string object are normalized at each Execute.
ICustomAction* CScanDirectoryActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    using ModelAttributes::ReadAttribute;
    using ModelAttributes::ReadString;
    CScanDirectoryAction::SConfig config;
    config.recursive = ReadAttribute(attributes, kRecursive).flag;
    config.threaded = ReadAttribute(attributes, kThreaded).flag;
    config.fileExtensions = ReadAttribute(attributes, kFileExtensions).flag;
    config.directoryStringId = ReadString(attributes, kDirectoryStringId);
    config.wildcardsStringId = ReadString(attributes, ActionRules::kWildcardsStringId);
    config.wildcards = NormalizedPath(ReadString(attributes, ActionRules::kWildcards));
    config.fileTypes = ReadString(attributes, ActionRules::kFileTypes);
    config.filesCollectionId = ReadString(attributes, kFilesCollectionId);
    config.dirsCollectionId = ReadString(attributes, kDirsCollectionId);
    config.roots = RootPaths(ReadString(attributes, ActionRules::kRootPath));
    return new CScanDirectoryAction(std::move(config));
}

} // namespace Velmo::AppEngine::ModelActions
