/*
 * Runs file, folder and object dialogs for skins and carries the user's choice back into the
 * model. For path dialogs, the base's Execute works out a proposal from the connected strings and
 * roots, calls the subclass's RunDialog, then writes root index, path, name and result in that
 * order. The object dialogs share the file dialog helper but pass the chosen path directly to a
 * save or a load. Connect must come before Execute, since it fills the model pointers; those that
 * stay null are skipped, except that an object dialog without its object does nothing.
 */
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIDialogActions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIColorDialogAction.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/Dialogs/FileDialog.h"
#include "Velmo/GUI/Dialogs/FolderSelectDialog.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine::GUIActions
{

namespace
{

// A dialog's answer, freed when it goes.
struct SDialogPath
{
    // Show hands back an array that the caller frees, so this holder covers every return path.
    char* text = nullptr;
    ~SDialogPath() { delete[] text; }
};

// The first pattern of a ';' list with every "*." removed: what a save dialog appends to a
// name typed without extension.
std::string DefaultExtension(const std::string& types)
{
    // "*.abc;*.xyz" gives "abc"; without a ';' the whole text is the first pattern.
    std::string extension = types.substr(0, types.find(';'));
    for (std::size_t at = extension.find("*."); at != std::string::npos; at = extension.find("*."))
        extension.erase(at, 2);
    return extension;
}

// Runs an open or save dialog: one filter showing the whole ';' list of patterns, the title,
// the folder it starts in and the file name proposed (either may be empty).
bool RunFileDialog(bool save, const std::string& types, const std::string& title, const std::string& file,
                   const std::string& folder, std::string& chosen)
{
    std::unique_ptr<GUI::Dialogs::CFileDialog> dialog;
    if (save)
        dialog = std::make_unique<GUI::Dialogs::CFileSaveDialog>();
    else
        dialog = std::make_unique<GUI::Dialogs::CFileOpenDialog>();
    // Opening needs an existing file, while saving may name a new one.
    dialog->SetFileMustExist(!save);
    if (save)
    {
        const std::string extension = DefaultExtension(types);
        if (!extension.empty())
            dialog->SetDefaultExtension(extension.c_str());
    }
    if (!folder.empty())
        dialog->SetInitialDirectory(folder.c_str());
    if (!file.empty())
        dialog->SetFileName(file.c_str());
    // The same list serves as the filter's label and as its patterns.
    dialog->AddFileType(types.c_str(), types.c_str());
    if (!title.empty())
        dialog->SetTitle(title.c_str());
    SDialogPath path;
    // On a cancel `chosen` is left as it was.
    if (!dialog->Show(nullptr, &path.text) || path.text == nullptr)
        return false;
    chosen = path.text;
    return true;
}

bool FolderExists(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // "/a/b" gives "/a" and "/b" gives "/"; a bare name gives an empty text, which FolderExists
    // refuses.
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameWithoutExtension(const std::string& path)
{
    // The returned array is owned here; a null one becomes an empty name.
    const std::unique_ptr<char[]> name(System::GetFileNameWithoutExtension(path.c_str()));
    return name != nullptr ? name.get() : "";
}

} // namespace

CLaunchPathDialogActionBase::CLaunchPathDialogActionBase(const Containers::IConstNamedAttributes& source)
    : roots(ReadRootFolders(UIAttributeTables::ReadText(source, UIAttributeTables::Rules::kRootPath)))
{
    // Text reads this copy during Connect and Execute, long after the constructor's source may be
    // gone.
    source.CopyWithPrefix(attributes, nullptr);
}

std::string CLaunchPathDialogActionBase::Text(const UIAttributeTables::SAttributeRule& rule) const
{
    return UIAttributeTables::ReadString(attributes, rule);
}

// Without a message log the text goes to the diagnostic log, so it is not lost.
void CLaunchPathDialogActionBase::LogError(const std::string& text) const
{
    if (Core::IMessageLog* log = GetMessageLog())
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
}

bool CLaunchPathDialogActionBase::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    bool ok = true;
    // Finds one optional object, taking its type from the pointer passed in. An attribute that is
    // absent or empty is no failure, but an id that finds nothing is. The lookup comes before `ok`
    // is updated, so an earlier failure does not skip the later ones.
    const auto connect = [&](const UIAttributeTables::SAttributeRule& attribute, auto*& target, const char* typeWord) {
        using T = std::remove_reference_t<decltype(*target)>;
        const std::string id = Text(attribute);
        target = GetOptionalObjectById<T>(model, id, log, typeWord);
        ok = (id.empty() || target != nullptr) && ok;
    };
    connect(UIAttributeTables::Rules::kFilePathStringId, pathString, "writable string");
    connect(UIAttributeTables::Rules::kFileNameStringId, nameString, "writable string");
    connect(GUIActions::ActionRules::kRootPathIndexParamId, rootIndex, "writable parameter");
    connect(GUIActions::ActionRules::kResultParamId, result, "writable parameter");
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
    // The root the string's path is relative to; out of range counts as none.
    int index = -1;
    // NaN and infinities must not reach the cast to int, whose result would be undefined.
    if (rootIndex != nullptr && std::isfinite(rootIndex->GetValue()))
    {
        // The fraction is dropped before the range check: with two roots 1.9 picks root 1 and -0.5
        // picks root 0, while 2 and -1 leave the index at -1.
        const double value = std::trunc(rootIndex->GetValue());
        if (value >= 0 && value < static_cast<double>(roots.size()))
            index = static_cast<int>(value);
    }
    // The string's path is proposed when its folder exists; otherwise the dialog starts in the
    // default path or the root. Without the string the dialog keeps its own start.
    std::string file, folder, reason;
    if (pathString != nullptr)
    {
        const char* current = pathString->GetValue();
        if (current != nullptr && *current != '\0')
        {
            // A relative path is tried under its own root first, then under every root in
            // order; the first root that holds its folder takes it.
            std::vector<int> tried;
            // An absolute path needs just one try. A relative one with index 1 and three roots is
            // tried under 1, 0, 1, 2; the repeat changes nothing. With no roots a relative path is
            // not tried at all.
            if (index >= 0 || System::IsAbsolutePath(current))
                tried.push_back(std::max(index, 0));
            if (!System::IsAbsolutePath(current))
                for (std::size_t i = 0; i < roots.size(); ++i)
                    tried.push_back(static_cast<int>(i));
            for (const int root : tried)
            {
                // Resolving changes its argument, so each round starts from a fresh copy. The path
                // comes from the model and is therefore passed as not trusted.
                std::string candidate = current;
                if (ResolveObjectPath(candidate, roots, root, false, reason) && FolderExists(FolderOf(candidate)))
                {
                    file = candidate;
                    break;
                }
            }
        }
        if (file.empty())
        {
            folder = Text(GUIActions::ActionRules::kDefaultPath);
            // The default path is the element's own attribute, so it is passed as trusted: an
            // absolute one works even when no roots are declared.
            if (!folder.empty() && !ResolveObjectPath(folder, roots, std::max(index, 0), true, reason))
                folder.clear();
            // An index of -1 falls back to the first root; the check for empty roots keeps this
            // access in range.
            if (folder.empty() && !roots.empty())
                folder = roots[std::size_t(std::max(index, 0))];
            const std::string name = nameString != nullptr && nameString->GetValue() != nullptr ? nameString->GetValue() : "";
            // A name with a slash is not proposed, since it could point outside the folder.
            // Without a folder the bare name is proposed.
            if (ProposesName() && !name.empty() && name.find('/') == std::string::npos)
                file = folder.empty() ? name : folder + "/" + name;
        }
    }

    std::string chosen;
    // From here on only the result param is written when the user cancels; strings and root index
    // keep their values.
    const bool accepted = RunDialog(file, folder, chosen);
    if (accepted)
    {
        // Written relative to the root that holds it, with that root's index; a choice outside
        // every root is written as it is, with -1. What reads such a path later is confined
        // there (a path from the model must lie inside a root).
        if (System::IsAbsolutePath(chosen.c_str()))
            ResolveObjectPath(chosen, {}, 0, true, reason); // normalised only
        std::string written = chosen;
        int chosenRoot = -1;
        for (std::size_t i = 0; i < roots.size() && chosenRoot < 0; ++i)
        {
            const std::string& root = roots[i];
            // The closing slash makes the match end at a folder border: root "/data/a" does not
            // hold "/data/ab/x". The root "/" already ends in one.
            const std::string prefix = root == "/" ? root : root + "/";
            // The path must be longer than the prefix, so picking a root folder itself is written
            // in full with -1. With roots "/a" and "/b", "/b/c/d.txt" becomes "c/d.txt" with index
            // 1. When roots overlap, the first match in order wins.
            if (written.size() > prefix.size() && written.compare(0, prefix.size(), prefix) == 0)
            {
                written.erase(0, prefix.size());
                chosenRoot = static_cast<int>(i);
            }
        }
        // The index goes first, so it already fits the new path when the path string changes.
        if (rootIndex != nullptr)
        {
            rootIndex->BeginCapture();
            rootIndex->SetValue(chosenRoot);
            rootIndex->EndCapture();
        }
        if (pathString != nullptr)
            pathString->SetValue(written.c_str());
        // Taken from the full choice, not from the shortened path; the folder is not part of it
        // either way.
        if (nameString != nullptr)
            nameString->SetValue(NameWithoutExtension(chosen).c_str());
    }
    // Written last, so the path and the name are already in place when the result changes.
    if (result != nullptr)
    {
        result->BeginCapture();
        result->SetValue(accepted ? 1 : 0);
        result->EndCapture();
    }
}

CLaunchFileDialogAction::CLaunchFileDialogAction(const Containers::IConstNamedAttributes& attributes, bool save,
                                                 const std::string& filePathStringId, const std::string& fileTypes)
    : CLaunchPathDialogActionBase(attributes), save(save), fileTypes(fileTypes)
{
    // The base's Connect looks up the path string through this attribute, so the id handed in has
    // to be stored there. `this->` is needed because the parameter hides the member.
    this->attributes.SetValue("file_path_string_id", filePathStringId.c_str());
}

bool CLaunchFileDialogAction::RunDialog(const std::string& file, const std::string& folder, std::string& chosen)
{
    return RunFileDialog(save, fileTypes, Text(GUIActions::ActionRules::kTitle), file, folder, chosen);
}

ICustomAction* CLaunchFileDialogActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    // No file types: any file.
    const char* types = UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kFileTypes);
    return DoCreateAction(attributes,
                          UIAttributeTables::ReadString(attributes, UIAttributeTables::Rules::kFilePathStringId),
                          types != nullptr ? types : "*");
}

bool CLaunchFolderSelectDialogAction::RunDialog(const std::string& file, const std::string& folder,
                                                std::string& chosen)
{
    GUI::Dialogs::CFolderSelectDialog dialog;
    // A path that resolved from the string wins over the fallback folder; with neither, the dialog
    // keeps its own start.
    if (!file.empty() || !folder.empty())
        dialog.SetInitialFolder(file.empty() ? folder.c_str() : file.c_str());
    SDialogPath path;
    if (!dialog.Show(nullptr, &path.text) || path.text == nullptr)
        return false;
    chosen = path.text;
    return true;
}

// The direction also picks which context attribute the base reads, so the object's data is marked
// differently for loading and saving.
CLaunchObjectFileDialogAction::CLaunchObjectFileDialogAction(const Containers::IConstNamedAttributes& attributes,
                                                             bool save)
    : CObjectActionBase(attributes, save ? ActionRules::kSaveContext : ActionRules::kLoadContext), save(save)
{
}

bool CLaunchObjectFileDialogAction::Connect(IAppModelConnect& model)
{
    bool ok = CObjectActionBase::Connect(model);
    const std::string id = Text(ActionRules::kResultParamId);
    // Looked up even when the base failed to connect; the base's outcome is joined in only at the
    // return.
    result = GetOptionalObjectById<DataModel::ICaptureParam>(model, id, GetMessageLog(), "writable parameter");
    return (id.empty() || result != nullptr) && ok;
}

void CLaunchObjectFileDialogAction::Disconnect()
{
    CObjectActionBase::Disconnect();
    result = nullptr;
}

void CLaunchObjectFileDialogAction::Execute()
{
    // Without a connected object no dialog opens and the result param stays untouched.
    if (object == nullptr)
        return;
    // The skin's own default path, when it is a usable absolute path.
    std::string folder = Text(GUIActions::ActionRules::kDefaultPath), reason;
    if (!folder.empty() && !ResolveObjectPath(folder, {}, 0, true, reason))
        folder.clear();
    const char* typesText = UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kFileTypes);
    const std::string types = typesText != nullptr ? typesText : "*";
    std::string path;
    // `done` first means that a file was chosen and then, below, that the save or load worked. A
    // cancel skips both branches and ends as 0.
    bool done = RunFileDialog(save, types, Text(GUIActions::ActionRules::kTitle), std::string(), folder, path);
    if (done && save)
    {
        done = SaveObjectToFile(object, path.c_str(), applicativeType, context);
        if (!done)
            LogError("'" + path + "': the object could not be saved to this file.");
    }
    else if (done)
    {
        // The loader gets its type, context, object and alive param before Load, which takes only
        // the path.
        CObjectFileLoader loader;
        loader.SetApplicativeType(applicativeType.c_str());
        loader.SetLoadContext(context.c_str());
        loader.SetObject(object);
        loader.SetAliveParam(alive);
        done = loader.Load(path.c_str());
        if (!done)
        {
            // A failed load is both logged and shown in a box, while a failed save is only logged.
            LogError("'" + path + "': the object could not be loaded from this file.");
            GUI::Dialogs::ShowErrorMessageBox(nullptr, "Could not load data from file.", "Load File Error");
        }
    }
    if (result != nullptr)
        result->SetValue(done ? 1 : 0);
}

void RegisterDialogActionFactories(CSkinModelFactory& factory)
{
    // Skins refer to these actions by the names given here, so changing a name breaks the skins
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
