// Object files of a slot ("load_save_" attributes): a save-dialog action behind "Save As...",
// a load-object action that loads the file chosen in the object-file submenu, and that
// submenu, a directory menu shared by every slot action of the process configured alike.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIDialogActions.h"
#include "Velmo/AppEngine/SkinUI/Menus/DirectoryMenuBuilder.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/GUI/MenuBase.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

// Builds and drives the load and save side of a slot from its "load_save_" attributes.
// CreateObjectFiles makes the two sub-actions and takes a shared directory menu, and
// ConnectObjectFiles connects them to the skin's model with two private objects added. While the
// slot's menu is in use, the shared builder is bound to this action's path string and root index;
// a chosen file lands in that string, whose change event leads to the load action. Binding must be
// undone by UnbindObjectFilesMenu, since the directory menu can outlive this action.
constexpr char SelectedPathId[] = "load_plugin_action.selected_path";
constexpr char RootIndexId[] = "load_plugin_action.root_index";

// The directory menu of one load configuration; the builder goes before its menu.
struct SDirectoryMenu
{
    GUI::CMenu menu{"Select"};
    AppEngine::CDirectoryMenuBuilder builder{&menu};
};

// Directory menus by load configuration, alive while an action holds one.
struct SDirectoryMenuRegistry
{
    std::mutex mutex;
    // Weak pointers, so the registry keeps no menu alive: one goes with the last action that holds
    // it, and its dead entry stays until the next Take sweeps it out.
    std::map<std::string, std::weak_ptr<SDirectoryMenu>> menus;

    static SDirectoryMenuRegistry& Get()
    {
        static SDirectoryMenuRegistry registry;
        return registry;
    }
    // Only the first taker's attributes are read; later takers with an equal key get the menu as
    // it was made then. The mutex guards the map, not later use of the menu.
    std::shared_ptr<SDirectoryMenu> Take(const std::string& key, const Containers::IConstNamedAttributes& attributes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = menus.begin(); it != menus.end();)
            it = it->second.expired() ? menus.erase(it) : std::next(it);
        // A new key gets an empty weak pointer here, whose lock() gives null, so the code falls
        // through and fills that entry.
        if (std::shared_ptr<SDirectoryMenu> found = menus[key].lock())
            return found;
        auto made = std::make_shared<SDirectoryMenu>();
        made->builder.ReadAttributes(attributes);
        menus[key] = made;
        return made;
    }
};

// The model seen by the sub-actions: the skin's objects plus the action's own path string and
// root index.
class CModelWithOwnObjects : public AppEngine::IAppModelConnect
{
public:
    CModelWithOwnObjects(AppEngine::IAppModelConnect& inner, Runtime::IDynamicObject& path, Runtime::IDynamicObject& root)
        : inner(inner), path(path), root(root)
    {
    }
    Runtime::IDynamicObject* GetObject(const char* id) override
    {
        // The two own ids win over skin objects of the same name; a null id goes straight on to
        // the inner model.
        if (id && std::string(id) == SelectedPathId)
            return &path;
        if (id && std::string(id) == RootIndexId)
            return &root;
        return inner.GetObject(id);
    }
    System::IThreadInvoker* GetThreadInvoker() override { return inner.GetThreadInvoker(); }
    System::ITimerProvider* GetTimerProvider() override { return inner.GetTimerProvider(); }

private:
    AppEngine::IAppModelConnect& inner;
    Runtime::IDynamicObject& path;
    Runtime::IDynamicObject& root;
};

} // namespace

// Members are destroyed in reverse order, so the path and root objects go before the two actions
// that were connected to them. DisconnectObjectFiles therefore belongs before destruction.
struct CLoadAudioPluginAction::SObjectFiles
{
    std::unique_ptr<AppEngine::GUIActions::CLaunchObjectSaveDialogAction> saveAction;
    std::unique_ptr<AppEngine::GUIActions::CLoadObjectAction> loadAction;
    std::shared_ptr<SDirectoryMenu> directory;
    DataModel::Objects::CCaptureString selectedPath{""};
    DataModel::Objects::CCaptureParam rootIndex;
    Runtime::CDynamicObject pathObject;
    Runtime::CDynamicObject rootObject;
    bool bound = false;

    SObjectFiles()
    {
        rootIndex.GetInfo().SetMax(1e6);
        // Registered under both the writable and the constant interface, so a lookup by either one
        // reaches the same string; the root index below is treated alike.
        pathObject.AddInterface<DataModel::ICaptureString>(&selectedPath, 0);
        pathObject.AddInterface<DataModel::IConstCaptureString>(&selectedPath, 0);
        rootObject.AddInterface<DataModel::ICaptureParam>(&rootIndex, 0);
        rootObject.AddInterface<DataModel::IConstCaptureParam>(&rootIndex, 0);
    }
};

// Defined here because SObjectFiles is complete only in this source; other code can then destroy
// the owning pointer without seeing the type.
void CLoadAudioPluginAction::SObjectFilesDeleter::operator()(SObjectFiles* files) const { delete files; }

void CLoadAudioPluginAction::CreateObjectFiles(const Containers::IConstNamedAttributes& source)
{
    constexpr AppEngine::ModelAttributes::SAttributeRule kLoadSaveObjectId{"load_save_object_id",
                                                                           AppEngine::ModelAttributes::ERead::kText};
    // Without an object id the slot has no object files: objectFiles stays null, and the methods
    // below treat that as nothing to do.
    if (!AppEngine::ModelAttributes::ReadText(source, kLoadSaveObjectId))
        return;
    Containers::CNamedAttributes attributes;
    source.CopyWithPrefix(attributes, "load_save_");
    // Built in a local and moved into the member at the end, so an exception on the way leaves
    // objectFiles untouched.
    std::unique_ptr<SObjectFiles, SObjectFilesDeleter> files(new SObjectFiles);
    files->saveAction = std::make_unique<AppEngine::GUIActions::CLaunchObjectSaveDialogAction>(attributes);
    Containers::CNamedAttributes loadAttributes;
    // A second copy, so that the two private ids reach only the load action and not the attributes
    // used for the menu.
    attributes.CopyWithPrefix(loadAttributes, nullptr);
    loadAttributes.SetValue("file_path_string_id", SelectedPathId);
    loadAttributes.SetValue("root_path_index_param_id", RootIndexId);
    files->loadAction = std::make_unique<AppEngine::GUIActions::CLoadObjectAction>(loadAttributes);
    using AppEngine::ModelAttributes::ReadString;
    constexpr AppEngine::ModelAttributes::SAttributeRule kDirectories{"directories",
                                                                      AppEngine::ModelAttributes::ERead::kText};
    // The load configuration: its folders, file types and root path.
    const std::string key = ReadString(attributes, kDirectories) + "|" +
                            ReadString(attributes, AppEngine::ActionRules::kFileTypes) + "|" +
                            ReadString(attributes, AppEngine::ActionRules::kRootPath);
    // Folders "A", file types "x" and root "R" give the key "A|x|R"; another action with the same
    // three shares this menu.
    files->directory = SDirectoryMenuRegistry::Get().Take(key, attributes);
    objectFiles = std::move(files);
}

bool CLoadAudioPluginAction::ConnectObjectFiles(AppEngine::IAppModelConnect& model)
{
    if (!objectFiles)
        return true;
    // The wrapper lives only for this call, while the objects it hands out live on in objectFiles.
    CModelWithOwnObjects own(model, objectFiles->pathObject, objectFiles->rootObject);
    objectFiles->saveAction->SetMessageLog(GetMessageLog());
    objectFiles->loadAction->SetMessageLog(GetMessageLog());
    // Both results are taken before they are combined, so a failed save connection does not skip
    // the load connection.
    const bool saved = objectFiles->saveAction->Connect(own);
    const bool loaded = objectFiles->loadAction->Connect(own);
    return saved && loaded;
}

void CLoadAudioPluginAction::DisconnectObjectFiles()
{
    if (!objectFiles)
        return;
    // Comes first so that the shared builder drops its pointers into this action.
    UnbindObjectFilesMenu();
    objectFiles->saveAction->Disconnect();
    objectFiles->loadAction->Disconnect();
}

Core::IMessageLog* CLoadAudioPluginAction::SetMessageLog(Core::IMessageLog* log)
{
    if (objectFiles)
    {
        objectFiles->saveAction->SetMessageLog(log);
        objectFiles->loadAction->SetMessageLog(log);
    }
    return CBaseCustomAction::SetMessageLog(log);
}

void CLoadAudioPluginAction::AddObjectFilesMenu(GUI::IMenu& menu)
{
    if (!objectFiles)
        return;
    AppEngine::CDirectoryMenuBuilder& builder = objectFiles->directory->builder;
    builder.Refresh();
    // The shared builder holds one target at a time, so a choice goes to the action that bound it
    // last.
    builder.SetFilePathString(&objectFiles->selectedPath);
    builder.SetRootIndexParam(&objectFiles->rootIndex);
    // Listening starts after the binding calls, so a value written during them is not taken for a
    // choice.
    objectFiles->selectedPath.GetValueChangedEvent().AddListener(objectFileChosen);
    objectFiles->bound = true;
    GUI::IMenu& directory = objectFiles->directory->menu;
    const int index = menu.AddSubMenu(&directory, 0);
    // With no entries the submenu is still added, but greyed out.
    menu.SetItemEnabled(index, directory.GetItemCount() > 0);
}

void CLoadAudioPluginAction::UnbindObjectFilesMenu()
{
    // The flag makes repeated calls harmless and keeps an action that never bound the builder from
    // clearing another action's binding.
    if (!objectFiles || !objectFiles->bound)
        return;
    objectFiles->selectedPath.GetValueChangedEvent().RemoveListener(objectFileChosen);
    objectFiles->directory->builder.SetFilePathString(nullptr);
    objectFiles->directory->builder.SetRootIndexParam(nullptr);
    objectFiles->bound = false;
}

void CLoadAudioPluginAction::SaveObjectFileAs()
{
    if (objectFiles)
        objectFiles->saveAction->Execute();
}

void CLoadAudioPluginAction::OnObjectFileChosen()
{
    if (!objectFiles)
        return;
    objectFiles->loadAction->Execute();
    SetAssignment(-1);
    // The bypass param is written only while the slot is alive.
    if (bypassParam && SlotIsAlive())
        DataModel::SetInCapture(bypassParam, 0.0);
    // An editor window that is already open is left alone.
    if (!IsEditorWindowShown())
        ShowEditorOrReportError(true, true);
}

} // namespace Velmo::Audio::PluginHost
