/*
 * Carries out the built-in actions by which a skin copies, pastes, loads and saves model objects,
 * shows message boxes and opens URLs. An action reads attributes when constructed, looks up its
 * model objects in Connect, uses them in Execute and drops the pointers in Disconnect. The file
 * actions first settle their path in ResolvePath, which holds it to the configured root folders,
 * and then apply a check of their own on where the file lies. Saving also passes the skin's data
 * quota and a temporary file before the target changes. RegisterGUIActionFactories ties the action
 * names to their factories.
 */
#include "Velmo/AppEngine/SkinUI/Actions/SkinUIActions.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/Clipboard.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/TimerProvider.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/GUI/MessageBoxes.h"

namespace Velmo::AppEngine::GUIActions
{

namespace
{

// The null test matters because a std::string must not be built from a null pointer; a null result
// becomes an empty path, which Inside accepts for no root.
std::string Normalized(const std::string& path)
{
    Core::CCharString text(path.c_str());
    System::NormalizePath(text);
    return text.GetCString() != nullptr ? text.GetCString() : "";
}

// Compares text only, so both arguments must already be normalized or link-resolved. The root
// itself is not inside: with root "/a/b", "/a/b/c" passes, while "/a/b" and "/a/bc" fail, the last
// because the character after the prefix is not a slash.
bool Inside(const std::string& path, const std::string& root)
{
    // The root "/" already ends in the slash that the general test expects after the prefix: for
    // "/x" it would look at 'x' and refuse.
    if (root == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

template <class I>
I* ActionInterfaceOf(Runtime::IDynamicObject* object, const char* id)
{
    return object != nullptr ? static_cast<I*>(object->GetInterface(id)) : nullptr;
}

} // namespace

// Splits a semicolon-separated list and normalizes each piece. Empty pieces are dropped and take
// no index: "/a;;/b" gives two roots, with "/b" at index 1. A null text gives no roots.
std::vector<std::string> ReadRootFolders(const char* text)
{
    std::vector<std::string> roots;
    if (text == nullptr)
        return roots;
    std::string piece;
    for (const char* c = text;; ++c)
    {
        // The terminating zero counts as a separator too, so the last piece is stored before the
        // loop ends.
        if (*c == ';' || *c == '\0')
        {
            if (!piece.empty())
                roots.push_back(Normalized(piece));
            piece.clear();
            if (*c == '\0')
                break;
        }
        else
            piece += *c;
    }
    return roots;
}

// Turns `path` into a normalized path and decides whether it may be used. `path` is rewritten even
// when the answer is false, so a caller that wants to report the original must keep a copy.
// `reason` is set on each refusal. `trusted` matters only when there are no roots: it then lets an
// absolute path through.
bool ResolveObjectPath(std::string& path, const std::vector<std::string>& roots, int rootIndex, bool trusted,
                       std::string& reason)
{
    if (path.empty())
        return reason = "no file path", false;
    const bool absolute = System::IsAbsolutePath(path.c_str());
    if (!absolute)
    {
        if (roots.empty())
            return reason = "a relative path needs a root folder", false;
        // An index outside the list falls back to the first root: with two roots, both -1 and 2
        // select root 0.
        const std::size_t index = rootIndex >= 0 && std::size_t(rootIndex) < roots.size() ? std::size_t(rootIndex) : 0;
        path = roots[index] + "/" + path;
    }
    // Normalized after the join and before the test below, because Inside compares characters and
    // must see the final form of the path.
    path = Normalized(path);
    if (roots.empty())
        return trusted || (reason = "a path from the model needs a root folder", false);
    // One matching root is enough, and it need not be the one `rootIndex` selected. A root that is
    // not absolute can serve as a prefix above but admits nothing here.
    for (const std::string& root : roots)
        if (System::IsAbsolutePath(root.c_str()) && Inside(path, root))
            return true;
    reason = "outside the root folders";
    return false;
}

// Common part.

CObjectActionBase::CObjectActionBase(const Containers::IConstNamedAttributes& source,
                                     const UIAttributeTables::SAttributeRule& contextRule)
    : attributes(source)
{
    objectId = Text(ActionRules::kObjectId);
    applicativeType = Text(ActionRules::kApplicativeType);
    context = Text(contextRule);
}

// Reads the attribute at the time of the call; Connect and ResolvePath use it too, so the
// attributes are still needed after construction.
std::string CObjectActionBase::Text(const UIAttributeTables::SAttributeRule& rule) const
{
    return UIAttributeTables::ReadString(attributes, rule);
}

void CObjectActionBase::LogError(const std::string& text) const
{
    // The action's log is set only while it connects; runs report to the diagnostic log.
    if (Core::IMessageLog* log = GetMessageLog())
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
}

// Succeeds only when the target object is found. The "alive" parameter is optional: without it
// `alive` stays null and the result does not change.
bool CObjectActionBase::Connect(IAppModelConnect& model)
{
    // Lookups report only to the log set around Connect: none is set in the pre-parse pass.
    object = objectId.empty() ? nullptr : model.GetObject(objectId.c_str());
    alive = ActionInterfaceOf<DataModel::ICaptureParam>(model.GetObject("alive"), DataModel::InterfaceIds::CaptureParam);
    // LogError would fall back to the diagnostic log when no message log is set, so the test keeps
    // the pre-parse pass silent.
    if (object == nullptr && GetMessageLog() != nullptr)
        LogError(objectId + ": Unknown identifier (object does not exist).");
    return object != nullptr;
}

void CObjectActionBase::Disconnect()
{
    object = nullptr;
    alive = nullptr;
}

void CCopyObjectAction::Execute()
{
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (object == nullptr || clipboard == nullptr)
        return;
    CObjectDataProvider provider;
    provider.SetApplicativeContext(context.c_str());
    provider.SetApplicativeType(applicativeType.c_str());
    provider.SetObject(object);
    // Cleared only after the provider is set up, but before the save: when the save fails, the
    // earlier contents are not put back.
    clipboard->Clear();
    if (!provider.SaveDataForType(*clipboard, provider.GetFormatName().c_str()))
        LogError(objectId + ": cannot copy the object.");
}

CPasteObjectAction::CPasteObjectAction(const Containers::IConstNamedAttributes& source)
    : CObjectActionBase(source, ActionRules::kPasteContext)
{
    // The parameter that shows whether pasting is possible takes its name from the action's id:
    // "paste1" gives "paste1.enabled". Without an id the name stays empty, and Connect neither
    // looks a parameter up nor starts the timer.
    if (const char* id = UIAttributeTables::ReadText(source, ModelAttributes::Rules::kId); id != nullptr && *id != '\0')
        enableParamName = std::string(id) + ".enabled";
    receiver.SetApplicativeContext(context.c_str());
    receiver.SetApplicativeType(applicativeType.c_str());
}

bool CPasteObjectAction::Connect(IAppModelConnect& model)
{
    // Must come first, since it fills `object` and `alive`, which the receiver is given next. A
    // failed result is kept and returned at the end, so the rest is still set up.
    const bool ok = CObjectActionBase::Connect(model);
    receiver.SetObject(object);
    receiver.SetAliveParam(alive);
    timers = model.GetTimerProvider();
    enabled = enableParamName.empty()
                  ? nullptr
                  : ActionInterfaceOf<DataModel::ICaptureParam>(model.GetObject(enableParamName.c_str()),
                                                                DataModel::InterfaceIds::CaptureParam);
    if (enabled != nullptr)
    {
        // Forgets the number seen in an earlier connection, so that the UpdateEnabled call below
        // sets the parameter at once instead of finding the clipboard unchanged.
        lastSequenceNumber = -1;
        if (timers != nullptr)
            timers->AddTimer(500, &updateCommand);
        UpdateEnabled();
    }
    return ok;
}

void CPasteObjectAction::Disconnect()
{
    // Same condition as for AddTimer in Connect, and it has to be tested before the two pointers
    // are cleared below; otherwise the timer would stay registered for an action that is no longer
    // connected.
    if (enabled != nullptr && timers != nullptr)
        timers->RemoveTimer(&updateCommand, false);
    CObjectActionBase::Disconnect();
    // The receiver holds its own pointers to the object and the alive parameter, so clearing those
    // of the base class is not enough.
    receiver.SetObject(nullptr);
    receiver.SetAliveParam(nullptr);
    enabled = nullptr;
    timers = nullptr;
}

void CPasteObjectAction::UpdateEnabled()
{
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (enabled == nullptr || clipboard == nullptr)
        return;
    const int sequence = clipboard->GetSequenceNumber();
    // Asking the receiver whether it can load the data is skipped while the clipboard's number
    // stays the same, which keeps the repeated timer calls cheap.
    if (sequence == lastSequenceNumber)
        return;
    lastSequenceNumber = sequence;
    // Noted before BeginCapture, which would hide the answer. A capture that was already running
    // is left open; one begun here is ended after the value is set.
    const bool wasCaptured = enabled->IsCapturing();
    enabled->BeginCapture();
    enabled->SetValue(receiver.CanLoadData(*clipboard) ? 1.0 : 0.0);
    if (!wasCaptured)
        enabled->EndCapture();
}

// A missing clipboard and data that the receiver cannot load end in the same message box; nothing
// is logged here.
void CPasteObjectAction::Execute()
{
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (clipboard == nullptr || !receiver.LoadData(*clipboard))
        GUI::Dialogs::ShowErrorMessageBox(nullptr, "Could not paste data from clipboard.", "Paste Error");
}

// Load and save.

CFileObjectActionBase::CFileObjectActionBase(const Containers::IConstNamedAttributes& source,
                                             const UIAttributeTables::SAttributeRule& contextRule)
    : CObjectActionBase(source, contextRule),
      roots(ReadRootFolders(UIAttributeTables::ReadText(source, UIAttributeTables::Rules::kRootPath)))
{
}

bool CFileObjectActionBase::Connect(IAppModelConnect& model)
{
    if (const char* skin = model.GetSkinPath())
        skinPath = skin;
    // The result is only kept, not returned at once, so that the two lookups below still run and
    // report their own missing objects in the same pass.
    bool result = CObjectActionBase::Connect(model);
    Core::IMessageLog* log = GetMessageLog();
    const std::string stringId = Text(UIAttributeTables::Rules::kFilePathStringId);
    pathString = GetOptionalObjectById<DataModel::IConstCaptureString>(model, stringId, log, "object");
    const std::string indexId = Text(ActionRules::kRootPathIndexParamId);
    rootIndex = GetOptionalObjectById<DataModel::IConstCaptureParam>(model, indexId, log, "parameter");
    // An empty id means the attribute is not used and is no error; an id that was given but not
    // found makes the connection fail.
    return (stringId.empty() || pathString != nullptr) && (indexId.empty() || rootIndex != nullptr) && result;
}

void CFileObjectActionBase::Disconnect()
{
    CObjectActionBase::Disconnect();
    pathString = nullptr;
    rootIndex = nullptr;
}

// A non-empty value of the connected string wins over the fixed file path attribute. The source
// also decides the trust: only the fixed attribute may name an absolute path when no root folders
// are set, a value from the model may not.
bool CFileObjectActionBase::ResolvePath(std::string& path) const
{
    const char* fromString = pathString != nullptr ? pathString->GetValue() : nullptr;
    const bool fromModel = fromString != nullptr && *fromString != '\0';
    path = fromModel ? fromString : Text(ActionRules::kFilePath);
    int index = 0;
    // The index parameter is a floating-point value, rounded to the nearest integer: 1.6 selects
    // root 2. Without a parameter, or with an infinite value or NaN, index 0 is used.
    if (rootIndex != nullptr && std::isfinite(rootIndex->GetValue()))
        index = static_cast<int>(std::lround(rootIndex->GetValue()));
    std::string reason;
    // Kept because ResolveObjectPath changes `path`, and the error should show the path as it was
    // given.
    const std::string given = path;
    if (ResolveObjectPath(path, roots, index, !fromModel, reason))
        return true;
    LogError("'" + given + "': cannot use this file path (" + reason + ").");
    return false;
}

namespace
{
// Whether the file `path` names, links resolved, lies where the skin `skin` may read: its own
// folder, its data folder, the folder it saves object files into or one of the product's
// folders.
bool IsReadableBySkin(const std::string& path, const std::string& skin)
{
    std::error_code error;
    // Fails for a file that does not exist, so a missing file is refused here and never reaches
    // the loader.
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error || skin.empty())
        return false;
    std::vector<std::string> folders = AngelScriptEngine::GetScriptFileRoots();
    // The skin path may name a folder or a file; for a file, the folder that holds it counts as
    // the skin's own.
    const bool skinIsFolder = std::filesystem::is_directory(skin, error);
    folders.push_back(skinIsFolder ? skin : std::filesystem::path(skin).parent_path().string());
    folders.push_back(GetSkinDataFolder(skin, false));
    folders.push_back(GetSkinDocumentsFolder()); // where it saves object files
    for (const std::string& folder : folders)
    {
        // The folders are link-resolved like the file, since otherwise a folder reached through a
        // link would not match as a prefix. A folder that cannot be resolved is passed over, and
        // the search goes on.
        const std::filesystem::path root = std::filesystem::canonical(folder, error);
        if (!error && !folder.empty() && Inside(file.string(), root.string()))
            return true;
    }
    return false;
}
} // namespace

void CLoadObjectAction::Execute()
{
    std::string path;
    // ResolvePath has already logged its reason when it fails, so nothing more is reported here.
    if (object == nullptr || !ResolvePath(path))
        return;
    // A path the skin names is outside input: nothing else of the user's is opened for it.
    if (!IsReadableBySkin(path, skinPath))
    {
        LogError("'" + path + "': a skin loads object files only from its own folders and the product's.");
        return;
    }
    CObjectFileLoader loader;
    loader.SetApplicativeType(applicativeType.c_str());
    loader.SetLoadContext(context.c_str());
    loader.SetObject(object);
    loader.SetAliveParam(alive);
    // A failed load is both logged and shown to the user, while the refusals above are only
    // logged.
    if (!loader.Load(path.c_str()))
    {
        LogError("'" + path + "': the object could not be loaded from this file.");
        GUI::Dialogs::ShowErrorMessageBox(nullptr, "Could not load data from file.", "Load File Error");
    }
}

namespace
{
// The file `path` names once its links are resolved (`path` when it does not exist yet, its
// folder resolved).
std::string ResolvedFile(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file(path);
    // Uses symlink_status so that a link counts as existing even when its target is gone. For such
    // a link canonical fails and gives an empty path, which the caller refuses, instead of
    // treating the name as a new file.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return std::filesystem::canonical(file, error).string();
    const std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), error);
    // Empty when the parent folder does not exist or cannot be resolved; no folder is created
    // here.
    return error ? std::string() : (folder / file.filename()).string();
}
} // namespace

void CSaveObjectAction::Execute()
{
    std::string path;
    if (object == nullptr || !ResolvePath(path))
        return;
    // A path the skin names is outside input: its files go only into the product's documents
    // folder (SkinDataFolders.h), never over settings or other programs' files.
    if (!IsInSkinDocumentsFolder(path))
    {
        LogError("'" + path + "': a skin saves object files only inside the product's documents folder \"" +
                 GetSkinDocumentsFolder() + "\".");
        return;
    }
    // From here on the link-resolved target is used for the quota and the rename, so a link given
    // as the path stays in place and the file it points to is replaced.
    const std::string target = ResolvedFile(path);
    const std::shared_ptr<CSkinDataQuota> quota = GetSkinDataQuota(GetSkinDataFolder(skinPath, false));
    if (target.empty() || quota == nullptr)
    {
        LogError("'" + path + "': the skin has no data folder to charge the file to: nothing is saved.");
        return;
    }
    // Only a new file, or one this skin saved or downloaded itself: never the user's own.
    const bool isNew = !std::filesystem::exists(std::filesystem::symlink_status(target));
    // Asked before anything is written, so a refusal leaves no temporary file behind.
    if (!quota->MayWrite(target))
    {
        LogError("'" + path + "': a skin replaces only files that it wrote itself: nothing is saved.");
        return;
    }
    // Written beside the target first (keeping its name's end, which a saver may go by), so
    // that a file past the quota never replaces the one there.
    static std::atomic<unsigned> serial{0};
    // The same folder keeps the rename within one file system, where it replaces the target in a
    // single step. Process id and counter keep names apart: "take.obj" saved first by process 4120
    // becomes ".saving-4120-0-take.obj".
    const std::filesystem::path file(target);
    const std::string temporary = (file.parent_path() / (".saving-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(serial++) + "-" + file.filename().string()))
                                      .string();
    if (!SaveObjectToFile(object, temporary.c_str(), applicativeType, context))
    {
        // A failed save may have left part of the file behind. Each later failure path removes the
        // temporary file as well.
        unlink(temporary.c_str());
        LogError("'" + path + "': the object could not be saved to this file.");
        return;
    }
    const std::uint64_t size = SkinDataChargeOf(temporary);
    // Read before the charge below changes the books, as the undo after a failed rename needs the
    // old amount.
    const std::uint64_t before = quota->ChargedFor(target);
    // Charged while the new data is still in the temporary file: past the quota, that file is
    // deleted and the target stays as it was.
    if (!ChargeSkinFileReplacement(*quota, before, size))
    {
        unlink(temporary.c_str());
        LogError("'" + path + "': saving it would pass the skin's quota of " + std::to_string(SkinDataQuotaBytes >> 20) +
                 " MiB (its data folder \"" + quota->GetFolder() + "\" and the files it downloaded and saved): "
                 "nothing is saved.");
        return;
    }
    // A new file stays new: a file that appeared meanwhile is not replaced either.
    const bool renamed = isNew ? renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0
                               : quota->MayWrite(target) && rename(temporary.c_str(), target.c_str()) == 0;
    if (!renamed)
    {
        unlink(temporary.c_str());
        // Takes back the net change of the charge. With 300 bytes charged before and a new size of
        // 500, 200 are released; with a new size of 100, the 200 that the smaller file had freed
        // are charged again.
        if (size > before)
            quota->Release(size - before);
        else
            quota->Charge(before - size);
        LogError("'" + path + "': the object could not be saved to this file.");
        return;
    }
    // Recorded only after the rename succeeded, so a failed save does not mark the target as
    // written by this skin.
    quota->Record(target);
}

// Message box.

CShowMessageBoxAction::CShowMessageBoxAction(const Containers::IConstNamedAttributes& attributes)
{
    using UIAttributeTables::ReadString;
    title = ReadString(attributes, ActionRules::kTitle);
    message = ReadString(attributes, ActionRules::kMessage);
    style = UIAttributeTables::ReadInt(attributes, ActionRules::kStyle);
    timeout = UIAttributeTables::ReadInt(attributes, ActionRules::kTimeout);
    // Labels count up to the first one missing.
    for (int i = 0; i < 4 && UIAttributeTables::ReadText(attributes, ActionRules::kButtons[i]) != nullptr; ++i)
    {
        // An empty label still counts as a button; only an absent attribute ends the loop. With
        // labels 0 and 2 given but 1 absent, the count is 1.
        buttons[i] = ReadString(attributes, ActionRules::kButtons[i]);
        buttonCount = i + 1;
    }
    for (int i = 0; i < 4; ++i)
        buttonActionIds[i] = ReadString(attributes, ActionRules::kButtonActionIds[i]);
    closeButton = UIAttributeTables::ReadInt(attributes, ActionRules::kCloseButton);
    resultParamId = ReadString(attributes, ActionRules::kResultParamId);
}

bool CShowMessageBoxAction::Connect(IAppModelConnect& model)
{
    // Clears what an earlier connection left, so that buttons skipped below, and a result
    // parameter without an id, are null rather than stale.
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    bool ok = true;
    // Buttons beyond the count are never shown: their actions are not looked up.
    for (int i = 0; i < buttonCount; ++i)
    {
        if (buttonActionIds[i].empty())
            continue;
        auto* action = GetObjectById<DataModel::Objects::IConstAction>(model, buttonActionIds[i], log, "action");
        // A null lookup result stays null through the cast, so a missing action and an action that
        // is not a command both make Connect fail. The loop goes on all the same, to look up the
        // remaining buttons.
        buttonActions[i] = dynamic_cast<Core::ICommand*>(action);
        ok = buttonActions[i] != nullptr && ok;
    }
    if (!resultParamId.empty())
    {
        result = GetObjectById<DataModel::ICaptureParam>(model, resultParamId, log, "writable parameter");
        ok = result != nullptr && ok;
    }
    return ok;
}

void CShowMessageBoxAction::Disconnect()
{
    for (Core::ICommand*& action : buttonActions)
        action = nullptr;
    result = nullptr;
}

void CShowMessageBoxAction::Execute()
{
    GUI::Dialogs::MessageBoxDescription description;
    description.text = message.c_str();
    description.caption = title.c_str();
    description.buttonCount = buttonCount;
    for (int i = 0; i < buttonCount; ++i)
        description.buttons[i] = buttons[i].c_str();
    description.timeout = timeout;
    description.kind = style;
    int pressed = GUI::Dialogs::ShowMessageBox(description);
    // A negative answer means no button was chosen; the configured close button then stands in for
    // it, both for the result parameter and for the action run.
    if (pressed < 0)
        pressed = closeButton;
    // The result is written before the button's action runs, so that the action can already read
    // which button was pressed.
    if (result != nullptr)
    {
        result->BeginCapture();
        result->SetValue(pressed);
        result->EndCapture();
    }
    // The range test is needed because `closeButton` comes unchecked from an attribute. A number
    // within 0 to 3 but beyond the shown buttons finds a null action and runs nothing.
    if (pressed >= 0 && pressed <= 3 && buttonActions[pressed] != nullptr)
        buttonActions[pressed]->Execute();
}

// URL and folder opening.

COpenURLAction::COpenURLAction(const Containers::IConstNamedAttributes& attributes)
    : roots(ReadRootFolders(UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kRootPath)))
{
    url = UIAttributeTables::ReadString(attributes, ActionRules::kUrl);
    urlStringId = UIAttributeTables::ReadString(attributes, ActionRules::kUrlStringId);
    rootIndexParamId = UIAttributeTables::ReadString(attributes, ActionRules::kRootPathIndexParamId);
}

bool COpenURLAction::Connect(IAppModelConnect& model)
{
    // Whatever is missing only leaves the fixed attributes in use.
    Core::IMessageLog* log = GetMessageLog();
    urlString = GetOptionalObjectById<DataModel::IConstCaptureString>(model, urlStringId, log, "string");
    rootIndex = GetOptionalObjectById<DataModel::IConstCaptureParam>(model, rootIndexParamId, log, "parameter");
    return true;
}

void COpenURLAction::Disconnect()
{
    urlString = nullptr;
    rootIndex = nullptr;
}

void COpenURLAction::Execute()
{
    const char* fromString = urlString != nullptr ? urlString->GetValue() : nullptr;
    // As with the file actions, a non-empty value of the connected string wins over the fixed
    // attribute; if both are empty, nothing is opened.
    std::string target = fromString != nullptr && *fromString != '\0' ? fromString : url;
    if (target.empty())
        return;
    // A target with "://" in it is passed on as it stands; the root folders apply only to plain
    // paths.
    if (target.find("://") == std::string::npos)
    {
        // A plain path: inside the roots, then as a file URL.
        int index = 0;
        if (rootIndex != nullptr && std::isfinite(rootIndex->GetValue()))
            index = static_cast<int>(std::lround(rootIndex->GetValue()));
        std::string reason;
        if (!ResolveObjectPath(target, roots, index, false, reason))
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "Cannot open '%s': %s", target.c_str(),
                                         reason.c_str());
            return;
        }
        target = "file://" + target;
    }
    // The opener takes its URL from a capture string object, so the final target is wrapped in a
    // local one. Disconnect comes before that local goes out of scope.
    DataModel::Objects::CCaptureString text(target.c_str());
    COpenUrlFunctionWrapperCommand opener(GetMessageLog());
    opener.Connect(text);
    opener.Execute();
    opener.Disconnect();
}

// The strings are the action type names under which the factory finds these classes, and some
// differ from the class names, as "DisplayMessageBox" does. A new action has to be added here to
// become available under a name.
void RegisterGUIActionFactories(CSkinModelFactory& factory)
{
    factory.RegisterBuiltInActionFactory("OpenUrl", new COpenURLActionFactory, true);
    factory.RegisterBuiltInActionFactory("OpenDirectory", new COpenDirectoryActionFactory, true);
    factory.RegisterBuiltInActionFactory("DisplayMessageBox", new CShowMessageBoxActionFactory, true);
    factory.RegisterBuiltInActionFactory("CopyObject", new CCopyObjectActionFactory, true);
    factory.RegisterBuiltInActionFactory("PasteObject", new CPasteObjectActionFactory, true);
    factory.RegisterBuiltInActionFactory("LoadObject", new CLoadObjectActionFactory, true);
    factory.RegisterBuiltInActionFactory("SaveObject", new CSaveObjectActionFactory, true);
}

} // namespace Velmo::AppEngine::GUIActions
