/*
 * Skin actions that show a file or folder dialog and carry the answer back into the model. The
 * path actions share one Execute: it works out a starting path, has the derived class run its
 * dialog through RunDialog, checks the answer against the allowed roots, then writes the path, its
 * last component and a success flag. The object actions save or load an object with the picked
 * file instead. Connect turns attribute ids into the pointers Execute uses, so it comes first;
 * Disconnect clears them.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIDialogActions.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Velmo/AppEngine/ModelFactory/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinUI/ObjectDataTransfer.h"
#include "Velmo/AppEngine/SkinUI/SkinUIColorDialogAction.h"
#include "Velmo/AppEngine/SkinUI/SkinUIActions.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/Dialogs/FileDialog.h"
#include "Velmo/GUI/Dialogs/FolderSelectDialog.h"

namespace Velmo::AppEngine::GUIActions
{

namespace
{

template <class I>
I* DialogInterfaceOf(IAppModelConnect& model, const std::string& id, const char* interfaceId)
{
    Runtime::IDynamicObject* object = id.empty() ? nullptr : model.GetObject(id.c_str());
    return object != nullptr ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
}

// A dialog's answer, freed when it goes.
struct SDialogPath
{
    char* text = nullptr;
    // delete[] does nothing on the null left by a dialog without an answer. Copying this struct
    // would free the buffer twice.
    ~SDialogPath() { delete[] text; }
};

// Runs an open or save dialog with the ';' list of patterns, the title and the starting path
// (the whole path in the file field: the dialog opens in its folder with its name typed).
bool RunFileDialog(bool save, const std::string& types, const std::string& title, const std::string& start,
                   std::string& chosen)
{
    std::unique_ptr<GUI::Dialogs::CFileDialog> dialog;
    if (save)
        dialog = std::make_unique<GUI::Dialogs::CFileSaveDialog>();
    else
        dialog = std::make_unique<GUI::Dialogs::CFileOpenDialog>();
    dialog->SetFileMustExist(!save);
    std::size_t begin = 0;
    while (begin <= types.size())
    {
        // Without the clamp to size(), npos + 1 would wrap to 0 and the loop would start over. For
        // *.a;*.b (7 characters) the passes cut 0 to 3 and 4 to 7, then begin is 8 and the loop
        // ends. Empty pieces add no filter.
        const std::size_t end = std::min(types.find(';', begin), types.size());
        const std::string pattern = types.substr(begin, end - begin);
        if (!pattern.empty())
            dialog->AddFileType(pattern.c_str(), pattern.c_str());
        begin = end + 1;
    }
    if (!title.empty())
        dialog->SetTitle(title.c_str());
    if (!start.empty())
        dialog->SetFileName(start.c_str());
    SDialogPath path;
    if (!dialog->Show(nullptr, &path.text) || path.text == nullptr)
        return false;
    chosen = path.text;
    return true;
}

} // namespace

CLaunchPathDialogActionBase::CLaunchPathDialogActionBase(const Containers::IConstNamedAttributes& source)
    : roots(ReadRootFolders(source.GetValue("root_path")))
{
    source.CopyWithPrefix(attributes, nullptr);
}

std::string CLaunchPathDialogActionBase::Text(const char* name) const
{
    return ModelAttributes::GetText(attributes, name);
}

void CLaunchPathDialogActionBase::LogError(const std::string& text) const
{
    if (Core::IMessageLog* log = GetMessageLog())
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
}

// Each id is tried even after one has failed, so a single call reports all the unknown ones. An
// attribute left out is no error: its pointer is not touched, and Execute does without that
// object.
bool CLaunchPathDialogActionBase::Connect(IAppModelConnect& model)
{
    bool ok = true;
    auto connect = [&](const char* attribute, auto*& target, const char* interfaceId, const char* what) {
        using T = std::remove_reference_t<decltype(*target)>;
        const std::string id = Text(attribute);
        if (id.empty())
            return;
        target = DialogInterfaceOf<T>(model, id, interfaceId);
        if (target == nullptr)
        {
            LogError(id + ": Unknown " + what + " identifier.");
            ok = false;
        }
    };
    connect("file_path_string_id", pathString, DataModel::InterfaceIds::CaptureString, "string");
    connect("file_name_string_id", nameString, DataModel::InterfaceIds::CaptureString, "string");
    connect("root_path_index_param_id", rootIndex, DataModel::InterfaceIds::ConstCaptureParam, "parameter");
    connect("result_param_id", result, DataModel::InterfaceIds::CaptureParam, "parameter");
    return ok;
}

void CLaunchPathDialogActionBase::Disconnect()
{
    pathString = nullptr;
    nameString = nullptr;
    rootIndex = nullptr;
    result = nullptr;
}

void CLaunchPathDialogActionBase::Execute()
{
    int index = 0;
    // lround takes the parameter to the nearest index, so 1.6 selects 2. Without a parameter, or
    // with NaN or infinity, index stays 0.
    if (rootIndex != nullptr && std::isfinite(rootIndex->GetValue()))
        index = static_cast<int>(std::lround(rootIndex->GetValue()));
    // Where the dialog opens: the string's path inside the roots, else the skin's default path.
    std::string start, reason;
    const char* current = pathString != nullptr ? pathString->GetValue() : nullptr;
    if (current != nullptr && *current != '\0')
    {
        start = current;
        if (!ResolveObjectPath(start, roots, index, false, reason))
            start.clear();
    }
    // Reached both when the string was empty and when its path did not resolve. If the default
    // fails as well, start stays empty and the dialog opens without a preset.
    if (start.empty() && !Text("default_path").empty())
    {
        start = Text("default_path");
        if (!ResolveObjectPath(start, roots, index, true, reason))
            start.clear();
    }

    std::string chosen;
    bool accepted = RunDialog(start, chosen);
    // An empty root list means no restriction: the answer is used as it came. Otherwise a path
    // that does not resolve ends like a cancelled dialog, apart from the logged error.
    if (accepted && !roots.empty())
    {
        const std::string given = chosen;
        accepted = ResolveObjectPath(chosen, roots, index, true, reason);
        if (!accepted)
            LogError("'" + given + "': this path is outside the allowed folders (" + reason + ").");
    }
    if (accepted)
    {
        if (pathString != nullptr)
            pathString->SetValue(chosen.c_str());
        if (nameString != nullptr)
        {
            // /a/b.txt has its last slash at 2, so the name starts at 3 and reads b.txt; a path
            // without a slash is its own name.
            const std::size_t slash = chosen.find_last_of('/');
            nameString->SetValue(slash == std::string::npos ? chosen.c_str() : chosen.c_str() + slash + 1);
        }
    }
    // Written last, so the strings already hold the new path when this turns 1. After a cancel or
    // a refused path it gets 0 and the strings keep their old values.
    if (result != nullptr)
        result->SetValue(accepted ? 1 : 0);
}

CLaunchFileDialogAction::CLaunchFileDialogAction(const Containers::IConstNamedAttributes& attributes, bool save)
    : CLaunchPathDialogActionBase(attributes), save(save)
{
}

bool CLaunchFileDialogAction::RunDialog(const std::string& start, std::string& chosen)
{
    // A missing attribute means the pattern *, but one that is present and empty gives
    // RunFileDialog no pattern at all.
    const std::string types = attributes.GetValue("file_types") != nullptr ? Text("file_types") : "*";
    return RunFileDialog(save, types, Text("title"), start, chosen);
}

bool CLaunchFolderSelectDialogAction::RunDialog(const std::string& start, std::string& chosen)
{
    GUI::Dialogs::CFolderSelectDialog dialog;
    if (!start.empty())
        dialog.SetInitialFolder(start.c_str());
    SDialogPath path;
    if (!dialog.Show(nullptr, &path.text) || path.text == nullptr)
        return false;
    chosen = path.text;
    return true;
}

CLaunchObjectFileDialogAction::CLaunchObjectFileDialogAction(const Containers::IConstNamedAttributes& attributes,
                                                             bool save)
    : CObjectActionBase(attributes, save ? "save_context" : "load_context"), save(save)
{
}

bool CLaunchObjectFileDialogAction::Connect(IAppModelConnect& model)
{
    bool ok = CObjectActionBase::Connect(model);
    // The parameter is looked up even if the base failed, and either failure makes the whole
    // Connect fail.
    const std::string id = Text("result_param_id");
    if (!id.empty())
    {
        result = DialogInterfaceOf<DataModel::ICaptureParam>(model, id, DataModel::InterfaceIds::CaptureParam);
        if (result == nullptr)
            LogError(id + ": Unknown parameter identifier.");
        ok = result != nullptr && ok;
    }
    return ok;
}

void CLaunchObjectFileDialogAction::Disconnect()
{
    CObjectActionBase::Disconnect();
    result = nullptr;
}

void CLaunchObjectFileDialogAction::Execute()
{
    // Without a connected object there is nothing to save or load, so no dialog opens and the
    // result parameter is left alone.
    if (object == nullptr)
        return;
    // The skin's own default path, when it is a usable absolute path.
    std::string start = Text("default_path"), reason;
    if (!start.empty() && !ResolveObjectPath(start, {}, 0, true, reason))
        start.clear();
    const std::string types = attributes.GetValue("file_types") != nullptr ? Text("file_types") : "*";
    std::string path;
    bool done = RunFileDialog(save, types, Text("title"), start, path);
    if (done && save)
    {
        // From here done stands for the transfer, no longer for the dialog, so a picked file that
        // could not be written still gives 0.
        done = SaveObjectToFile(object, path.c_str());
        if (!done)
            LogError("'" + path + "': the object could not be saved to this file.");
    }
    else if (done)
    {
        CObjectFileLoader loader;
        loader.SetApplicativeType(applicativeType.c_str());
        loader.SetObject(object);
        loader.SetAliveParam(alive);
        done = loader.Load(path.c_str());
        if (!done)
            LogError("'" + path + "': the object could not be loaded from this file.");
    }
    if (result != nullptr)
        result->SetValue(done ? 1 : 0);
}

void RegisterDialogActionFactories(CSkinModelFactory& factory)
{
    // These names are the keys the actions are registered under, so renaming one cuts off skins
    // that use it.
    factory.RegisterBuiltInActionFactory("DisplayColorDialog", new CLaunchColorDialogActionFactory, true);
    factory.RegisterBuiltInActionFactory("DisplayObjectLoadDialog", new CLaunchObjectLoadDialogActionFactory, true);
    factory.RegisterBuiltInActionFactory("DisplayObjectSaveDialog", new CLaunchObjectSaveDialogActionFactory, true);
    factory.RegisterBuiltInActionFactory("DisplayFileOpenDialog", new CLaunchFileOpenDialogActionFactory, true);
    factory.RegisterBuiltInActionFactory("DisplayFileSaveDialog", new CLaunchFileSaveDialogActionFactory, true);
    factory.RegisterBuiltInActionFactory("DisplayFolderSelectDialog", new CLaunchFolderSelectDialogActionFactory,
                                         true);
}

} // namespace Velmo::AppEngine::GUIActions
