/*
 * Runs the open, save and folder dialogs by showing a form that a person or an answerer fills in,
 * then checking the answer and writing it back in the caller's record. A refused answer sets the
 * reason and goes round the loop again; only refusals of the answerer count towards the limit. The
 * folder dialog also creates a window for the caller's callback, takes the start folder from it,
 * and returns the path packed in an item list that SHGetPathFromIDListW unpacks. The last error is
 * kept per thread, while the records of the latest dialogs are shared under one lock.
 */
#include "Platform/Win32/CommonDialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <utf8.h>

#include "Platform/Win32/CommonDialogsTesting.h"
#include "Platform/Win32/FileDialogForm.h"
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"

namespace Velmo::Win32
{
namespace
{
// Refused answers after which a dialog gives up, so a test or host that keeps answering the
// same wrong path cannot hold the thread forever.
constexpr int kCommonDialogMaxRefusals = 3;
// Caps what is read of a caller's filter block: pairs and units.
constexpr int kCommonDialogMaxFilters = 256;
// Counted over the whole block, terminators included.
constexpr size_t kCommonDialogMaxFilterUnits = 1 << 16;

// Cleared when a file dialog starts and set by FailFileDialog, so zero after a FALSE result means
// that the dialog was dismissed. The folder dialog leaves it alone.
thread_local DWORD t_commonDialogError = 0;

// Guards both records and is held only while they are read or written. It must not be held across
// the form or the caller's callback, since a callback that sets the selection locks it again in
// NoteFolderSelection.
std::mutex commonDialogRecordLock;
Testing::FileDialogRecord lastFileDialog;
Testing::FolderDialogRecord lastFolderDialog;

// Stops at maxUnits without reading further, so a buffer without a terminator is fine; null counts
// as length 0.
size_t DialogTextLength(LPCWSTR text, size_t maxUnits)
{
    size_t length = 0;
    while (text && length < maxUnits && text[length])
        ++length;
    return length;
}

// The limit of 2^30 units keeps the length within an int for the conversion.
std::string NarrowDialogText(LPCWSTR text, size_t maxUnits = size_t(1) << 30)
{
    return Detail::ToUtf8(text, int(DialogTextLength(text, std::min<size_t>(maxUnits, size_t(1) << 30))));
}

// File names here are plain bytes and need not be valid UTF-8. Bad sequences are replaced first,
// because utf8to16 throws on them.
std::u16string WidenDialogPath(const std::string& text)
{
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
    std::u16string wide;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    return wide;
}

// Sets isDirectory only when the path exists, so callers initialise it. A symbolic link is
// followed to its target.
bool DialogPathExists(const std::string& path, bool& isDirectory)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool IsDialogFolder(const std::string& path)
{
    bool isDirectory = false;
    return DialogPathExists(path, isDirectory) && isDirectory;
}

// `name` inside `folder`, unless it is absolute or there is no folder.
std::string JoinDialogPath(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '/' || folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where the last part of a path begins: 3 for "/a/b.txt" and 0 for "b.txt". A path that ends in a
// slash gives its own length, which RunFileDialog takes as having no file name.
size_t DialogNameOffset(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The answerer's answer for a dialog's form, a relative path taken inside `folder` (the folder
// the dialog opened in, whatever the form shows after a person browsed).
ModalAnswer AskTypedInside(const ModalRequest& request, const std::string& folder)
{
    ModalAnswer answer = AskModalAnswer(request);
    if (answer.action == ModalAnswer::Action::Choose)
        answer.path = JoinDialogPath(folder, answer.path);
    return answer;
}

// Stores the error and returns FALSE, so a caller can fail in a single return statement.
BOOL FailFileDialog(DWORD error)
{
    t_commonDialogError = error;
    return FALSE;
}

// The block is a row of description and pattern pairs, each string ended by a zero, and an empty
// description ends the block. "Text", "*.txt" and the end give one pair and add 4 + 5 + 2 = 11 to
// the units used.
std::vector<std::pair<std::string, std::string>> DecodeDialogFilters(LPCWSTR block)
{
    std::vector<std::pair<std::string, std::string>> filters;
    size_t used = 0;
    while (block && *block && int(filters.size()) < kCommonDialogMaxFilters && used < kCommonDialogMaxFilterUnits)
    {
        const size_t descriptionLength = DialogTextLength(block, kCommonDialogMaxFilterUnits - used);
        LPCWSTR pattern = block + descriptionLength + 1;
        const size_t patternLength = DialogTextLength(pattern, kCommonDialogMaxFilterUnits - used);
        filters.emplace_back(Detail::ToUtf8(block, int(descriptionLength)), Detail::ToUtf8(pattern, int(patternLength)));
        used += descriptionLength + patternLength + 2;
        block = pattern + patternLength + 1;
    }
    return filters;
}

// The folder a file dialog opens in: the file field's "<folder>/." or its folder part, else
// the initial directory.
std::string OpeningFolder(const std::string& fileField, const std::string& initialDirectory)
{
    // The folder forms are tried first: "/home/u/." gives "/home/u" and "/." gives "/".
    if (fileField == ".")
        return ".";
    if (fileField.size() >= 2 && fileField.compare(fileField.size() - 2, 2, "/.") == 0)
        return fileField.size() == 2 ? "/" : fileField.substr(0, fileField.size() - 2);
    // A field that names an existing folder opens that folder, not its parent.
    if (IsDialogFolder(fileField))
        return fileField;
    const size_t slash = fileField.find_last_of('/');
    // Otherwise the part before the last slash counts: "/home/u/a.txt" gives "/home/u" and
    // "/a.txt" gives "/". A bare name such as "a.txt" falls back to the initial directory.
    if (slash != std::string::npos)
        return slash == 0 ? "/" : fileField.substr(0, slash);
    return initialDirectory;
}

bool ConfirmDialogReplace(HWND owner, const std::string& path)
{
    // The question shows only the file's name, not its folder.
    const std::u16string text = WidenDialogPath(path.substr(DialogNameOffset(path)) + " already exists.\nDo you want to replace it?");
    return MessageBoxW(owner, text.c_str(), u"Confirm Save As", MB_YESNO | MB_ICONWARNING) == IDYES;
}

void LogDialogRefusal(const char* dialog, const std::string& path, const char* reason)
{
    const std::string line = std::string(dialog) + " refused \"" + path + "\": " + reason;
    LogModalLine(line.c_str());
}

BOOL RunFileDialog(OPENFILENAMEW* ofn, bool save)
{
    t_commonDialogError = 0;
    // Two record sizes are accepted, the short one and the full one; any other size means the
    // fields cannot be relied on.
    if (!ofn || (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W && ofn->lStructSize != sizeof(OPENFILENAMEW)))
        return FailFileDialog(CDERR_STRUCTSIZE);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0)
        return FailFileDialog(CDERR_INITIALIZATION);

    // Only the fields of the short record are read, so a 136-byte record is never over-read.
    Testing::FileDialogRecord record;
    record.kind = save ? ModalKind::FileSaveDialog : ModalKind::FileOpenDialog;
    record.owner = ofn->hwndOwner;
    record.structSize = ofn->lStructSize;
    record.flags = ofn->Flags;
    record.hasTitle = ofn->lpstrTitle != nullptr;
    record.title = NarrowDialogText(ofn->lpstrTitle);
    record.filters = DecodeDialogFilters(ofn->lpstrFilter);
    record.filterIndex = ofn->nFilterIndex;
    // Bounded by the buffer's size, as the caller's text may fill it without a terminator.
    record.fileField = NarrowDialogText(ofn->lpstrFile, ofn->nMaxFile);
    record.hasInitialDirectory = ofn->lpstrInitialDir != nullptr;
    record.initialDirectory = NarrowDialogText(ofn->lpstrInitialDir);
    record.hasDefaultExtension = ofn->lpstrDefExt != nullptr;
    record.defaultExtension = NarrowDialogText(ofn->lpstrDefExt);
    {
        // Stored before the form runs, so the record describes the dialog even if it is cancelled.
        std::lock_guard<std::mutex> lock(commonDialogRecordLock);
        lastFileDialog = record;
    }

    const char* dialogName = save ? "Save dialog" : "Open dialog";
    const std::string folder = OpeningFolder(record.fileField, record.initialDirectory);
    ModalRequest request;
    request.kind = record.kind;
    request.window = ofn->hwndOwner;
    request.text = record.hasTitle && !record.title.empty() ? record.title : (save ? "Save As" : "Open");

    // The dialog's form is answered by a person, shown again with the reason after a refused
    // answer for as long as they like, or by the answerer, whose relative answer is typed
    // inside the folder the dialog opened in, and which gets a few tries.
    Detail::CFileDialogForm form;
    Detail::CFileDialogForm::Setup setup;
    setup.kind = save ? Detail::CFileDialogForm::Kind::Save : Detail::CFileDialogForm::Kind::Open;
    setup.title = request.text;
    setup.folder = folder;
    // A field that names just a folder leaves the name box empty; otherwise the last part is
    // offered, "a.txt" for "/home/u/a.txt".
    if (!IsDialogFolder(record.fileField) && record.fileField != "." &&
        (record.fileField.size() < 2 || record.fileField.compare(record.fileField.size() - 2, 2, "/.") != 0))
        setup.fileName = record.fileField.substr(DialogNameOffset(record.fileField));
    setup.filters = record.filters;
    // The caller counts filters from 1 and the form from 0, so 2 becomes 1; 0 also selects the
    // first filter.
    setup.filterIndex = record.filterIndex > 0 ? record.filterIndex - 1 : 0;
    // Logs the refusal and leaves the reason in setup, which the next run of the form receives.
    auto refuse = [&](const std::string& path, const char* reason) {
        LogDialogRefusal(dialogName, path, reason);
        setup.problem = "\"" + path.substr(DialogNameOffset(path)) + "\": " + reason;
    };

    const auto ask = [&] { return AskTypedInside(request, folder); };
    bool byAnswerer = false;
    // The step runs after each continue and uses byAnswerer from the round just ended, so a
    // person's refused answers do not bring the limit closer.
    for (int refusals = 0; refusals < kCommonDialogMaxRefusals; refusals += byAnswerer ? 1 : 0)
    {
        const Detail::CFileDialogForm::Ending ending = form.Run(ofn->hwndOwner, setup, ask);
        const ModalAnswer& answer = ending.answer;
        byAnswerer = ending.byAnswerer;
        {
            std::lock_guard<std::mutex> lock(commonDialogRecordLock);
            ++lastFileDialog.asked;
        }
        // A cancelled dialog returns FALSE with the error still zero, which sets it apart from a
        // failure.
        if (answer.action != ModalAnswer::Action::Choose)
            return FALSE;
        if (answer.error != 0)
            return FailFileDialog(answer.error);

        std::string path = JoinDialogPath(folder, answer.path);
        const size_t nameOffset = DialogNameOffset(path);
        // Catches both an empty answer and a path that ends in a slash.
        if (nameOffset == path.size())
        {
            refuse(path, "no file name");
            continue;
        }
        // The default extension is added only to a name without a dot: "report" becomes
        // "report.txt", while "a.b" stays. It comes before the checks below, so they see the final
        // name.
        if (!record.defaultExtension.empty() && path.find('.', nameOffset) == std::string::npos)
            path += "." + record.defaultExtension;

        bool isDirectory = false;
        const bool exists = DialogPathExists(path, isDirectory);
        // A folder that IsBundle recognises under the caller's filters passes as a file; other
        // folders are refused.
        if (exists && isDirectory && !Detail::CFileDialogForm::IsBundle(path, record.filters))
        {
            refuse(path, "a folder, not a file");
            continue;
        }
        if ((ofn->Flags & OFN_FILEMUSTEXIST) && !exists)
        {
            refuse(path, "the file does not exist");
            continue;
        }
        // Asked last, so the question appears only for a path that passed the other checks.
        // Answering no leads back to the form.
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists && !ConfirmDialogReplace(ofn->hwndOwner, path))
        {
            refuse(path, "the file was not replaced");
            continue;
        }

        const std::u16string wide = WidenDialogPath(path);
        // The terminator needs a unit of its own, so a path of exactly nMaxFile units does not
        // fit.
        if (wide.size() + 1 > ofn->nMaxFile)
        {
            // Like the system dialog: the first unit tells the size the buffer would need.
            ofn->lpstrFile[0] = WCHAR(std::min<size_t>(wide.size() + 1, 0xFFFF));
            return FailFileDialog(FNERR_BUFFERTOOSMALL);
        }
        std::memcpy(ofn->lpstrFile, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        const std::u16string name = WidenDialogPath(path.substr(nameOffset));
        // The caller expects offsets in UTF-16 units, while nameOffset counts UTF-8 bytes. For
        // "/é/a.txt" the name starts at byte 4 but at unit 8 - 5 = 3.
        const size_t nameStart = wide.size() - name.size();
        const size_t dot = name.find_last_of(u'.');
        ofn->nFileOffset = WORD(nameStart);
        // Points just behind the last dot of the name: 8 for "/home/a.txt", whose name starts at
        // 6. Without a dot it points at the terminator.
        ofn->nFileExtension = WORD(dot == std::u16string::npos ? wide.size() : nameStart + dot + 1);
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
        {
            // A title that does not fit is left empty rather than cut.
            if (name.size() + 1 <= ofn->nMaxFileTitle)
                std::memcpy(ofn->lpstrFileTitle, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
            else
                ofn->lpstrFileTitle[0] = 0;
        }
        return TRUE;
    }
    // Reached once the answerer has used up its tries. The error stays zero, so the caller sees
    // the same result as a cancel.
    LogModalLine((std::string(dialogName) + " dismissed after refused answers").c_str());
    return FALSE;
}

// ---------------------------------------------------------------------------
// Folder picker.

constexpr char kFolderListMark[4] = {'V', 'F', 'L', 'D'};
// Two bytes of size and four of mark, so the path starts at byte 6.
constexpr size_t kFolderListHeader = sizeof(uint16_t) + sizeof(kFolderListMark);
constexpr LPCWSTR kFolderPickerClass = u"Velmo.Win32.BrowseForFolder";

// Lives on the stack of SHBrowseForFolderW; the dialog window's user data points to it while the
// picker runs.
struct FolderPickerState
{
    std::string selection;
};

// The path of a list made by MakeFolderList; false for anything else.
bool ReadFolderList(PCIDLIST_ABSOLUTE list, std::u16string& path)
{
    if (!list)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(list);
    uint16_t size = 0;
    // Copied byte by byte, so the list need not be aligned for 16-bit reads.
    std::memcpy(&size, bytes, sizeof(size));
    // The size is tested before the mark is read, so a record that claims to be too short is not
    // looked into further. It has to hold the header and a whole number of units, at least the
    // terminator.
    if (size < kFolderListHeader + sizeof(WCHAR) || (size - kFolderListHeader) % sizeof(WCHAR) != 0 ||
        std::memcmp(bytes + sizeof(uint16_t), kFolderListMark, sizeof(kFolderListMark)) != 0)
        return false;
    const size_t units = (size - kFolderListHeader) / sizeof(WCHAR);
    path.resize(units);
    std::memcpy(path.data(), bytes + kFolderListHeader, units * sizeof(WCHAR));
    uint16_t end = 1;
    std::memcpy(&end, bytes + size, sizeof(end));
    // Both ends are checked: the zero size that closes the list and the zero unit that closes the
    // path, which is then dropped from the result.
    if (end != 0 || path.back() != 0)
        return false;
    path.pop_back();
    return true;
}

// Packs a path as one record: size, mark, text with terminator, then a zero size as end. "/tmp"
// takes 6 + 5 * 2 = 16 bytes plus 2 for the end. The memory comes from malloc and passes to the
// caller; null means that the path is too long or memory ran out.
PIDLIST_ABSOLUTE MakeFolderList(const std::u16string& path)
{
    const size_t size = kFolderListHeader + (path.size() + 1) * sizeof(WCHAR);
    // The size field has 16 bits, which limits a path to 32763 units before its terminator.
    if (size > 0xFFFF)
        return nullptr;
    auto* bytes = static_cast<unsigned char*>(std::malloc(size + sizeof(uint16_t)));
    if (!bytes)
        return nullptr;
    const uint16_t recordSize = uint16_t(size);
    const uint16_t end = 0;
    std::memcpy(bytes, &recordSize, sizeof(recordSize));
    std::memcpy(bytes + sizeof(uint16_t), kFolderListMark, sizeof(kFolderListMark));
    std::memcpy(bytes + kFolderListHeader, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    std::memcpy(bytes + size, &end, sizeof(end));
    return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

void NoteFolderSelection(HWND dialog, UINT message, const std::string& selection)
{
    // The user data is zero until the picker attaches its state and again once it has finished, so
    // a selection sent outside that time changes no state.
    if (auto* state = reinterpret_cast<FolderPickerState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)))
        state->selection = selection;
    std::lock_guard<std::mutex> lock(commonDialogRecordLock);
    // Another picker may have replaced the shared record by now; it is updated only while it still
    // belongs to this window.
    if (lastFolderDialog.dialog == dialog)
    {
        lastFolderDialog.selectionSet = true;
        lastFolderDialog.selectionMessage = message;
        lastFolderDialog.selection = selection;
    }
}

LRESULT FolderPickerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == BFFM_SETSELECTIONA || message == BFFM_SETSELECTIONW) && lParam != 0)
    {
        std::string selection;
        // A nonzero wParam says that lParam is a path string, read as bytes or UTF-16 depending on
        // the message; zero says it is an item list, and one that MakeFolderList did not build is
        // ignored.
        if (!wParam)
        {
            std::u16string path;
            if (!ReadFolderList(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path))
                return 0;
            selection = Detail::ToUtf8(path.c_str(), int(path.size()));
        }
        else if (message == BFFM_SETSELECTIONA)
            selection.assign(reinterpret_cast<const char*>(lParam), strnlen(reinterpret_cast<const char*>(lParam), 1 << 16));
        else
            selection = NarrowDialogText(reinterpret_cast<LPCWSTR>(lParam), 1 << 16);
        NoteFolderSelection(window, message, selection);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Creates a window of no size that is not shown. It exists so that the caller's callback has a
// handle to send its selection messages to.
HWND CreateFolderPickerWindow(HWND owner, const std::u16string& title)
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &FolderPickerProcedure;
        windowClass.lpszClassName = kFolderPickerClass;
        RegisterClassExW(&windowClass);
    });
    return CreateWindowExW(0, kFolderPickerClass, title.c_str(), WS_POPUP, 0, 0, 0, 0,
                           IsWindow(owner) ? owner : nullptr, nullptr, nullptr, nullptr);
}

PIDLIST_ABSOLUTE RunFolderPicker(BROWSEINFOW& info, HWND dialog, FolderPickerState& state, const ModalRequest& request)
{
    Detail::CFileDialogForm form;
    Detail::CFileDialogForm::Setup setup;
    setup.kind = Detail::CFileDialogForm::Kind::Folder;
    setup.title = request.text;
    // Read after the callback has run, so a folder it selected is where the form opens.
    setup.folder = state.selection;
    const auto ask = [&] { return AskTypedInside(request, state.selection); };
    bool byAnswerer = false;
    for (int refusals = 0; refusals < kCommonDialogMaxRefusals; refusals += byAnswerer ? 1 : 0)
    {
        const Detail::CFileDialogForm::Ending ending = form.Run(info.hwndOwner, setup, ask);
        const ModalAnswer& answer = ending.answer;
        byAnswerer = ending.byAnswerer;
        {
            std::lock_guard<std::mutex> lock(commonDialogRecordLock);
            ++lastFolderDialog.asked;
        }
        if (answer.action != ModalAnswer::Action::Choose || answer.error != 0)
            return nullptr;
        std::string path = JoinDialogPath(state.selection, answer.path);
        // Strips trailing slashes but keeps the root: "/tmp/" becomes "/tmp" and "/" stays.
        // Without this the display name below would come out empty.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // Existence is checked only when the caller asked for file system folders; otherwise a
        // path that does not exist is accepted.
        if (path.empty() || ((info.ulFlags & BIF_RETURNONLYFSDIRS) && !IsDialogFolder(path)))
        {
            LogDialogRefusal("Folder dialog", path, "not a folder");
            setup.problem = "\"" + path + "\": not a folder";
            continue;
        }
        const std::u16string wide = WidenDialogPath(path);
        PIDLIST_ABSOLUTE list = MakeFolderList(wide);
        if (!list)
        {
            LogDialogRefusal("Folder dialog", path, "the path is too long");
            setup.problem = "The path is too long.";
            continue;
        }
        if (info.pszDisplayName)
        {
            // The root has no last part, so its whole path serves as the name.
            const std::u16string name = WidenDialogPath(path == "/" ? path : path.substr(DialogNameOffset(path)));
            // The caller's buffer is taken to hold MAX_PATH units; a name that does not fit is
            // left empty, not cut.
            if (name.size() < MAX_PATH)
                std::memcpy(info.pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
            else
                info.pszDisplayName[0] = 0;
        }
        return list;
    }
    LogModalLine("Folder dialog dismissed after refused answers");
    return nullptr;
}
} // namespace

DWORD GetVersion()
{
    // The low byte holds the major version, so this reads as 10.0.
    return 10;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn)
{
    return RunFileDialog(ofn, false);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* ofn)
{
    return RunFileDialog(ofn, true);
}

DWORD CommDlgExtendedError()
{
    return t_commonDialogError;
}

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info)
{
    if (!info)
        return nullptr;
    const std::u16string title = info->lpszTitle ? std::u16string(info->lpszTitle, DialogTextLength(info->lpszTitle, 1 << 16))
                                                 : std::u16string(u"Browse For Folder");
    FolderPickerState state;
    const HWND dialog = CreateFolderPickerWindow(info->hwndOwner, title);
    // Attached before the callback runs, since the callback may select a folder straight away.
    if (dialog)
        SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    {
        // The record gets the new window's handle before the callback runs; NoteFolderSelection
        // compares against it.
        std::lock_guard<std::mutex> lock(commonDialogRecordLock);
        lastFolderDialog = Testing::FolderDialogRecord{};
        lastFolderDialog.owner = info->hwndOwner;
        lastFolderDialog.dialog = dialog;
        lastFolderDialog.hasTitle = info->lpszTitle != nullptr;
        lastFolderDialog.title = Detail::ToUtf8(title.c_str(), int(title.size()));
        lastFolderDialog.flags = info->ulFlags;
    }
    // Runs to its end before the form appears, which is the caller's chance to choose the start
    // folder.
    if (info->lpfn)
        info->lpfn(dialog, BFFM_INITIALIZED, 0, info->lParam);

    ModalRequest request;
    request.kind = ModalKind::FolderDialog;
    request.window = info->hwndOwner;
    request.text = Detail::ToUtf8(title.c_str(), int(title.size()));
    PIDLIST_ABSOLUTE list = RunFolderPicker(*info, dialog, state, request);
    if (dialog)
    {
        // The state is a local variable, so the window lets go of it before it is destroyed.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
        DestroyWindow(dialog);
    }
    return list;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path)
{
    if (!path)
        return FALSE;
    // Emptied first, so a failure leaves an empty string. The buffer must hold MAX_PATH units, and
    // a path of that length or more is refused because its terminator would not fit.
    path[0] = 0;
    std::u16string folder;
    if (!ReadFolderList(list, folder) || folder.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

namespace Testing
{
// Returns a copy made under the lock, so a dialog on another thread cannot change it while the
// test reads it.
FileDialogRecord GetLastFileDialog()
{
    std::lock_guard<std::mutex> lock(commonDialogRecordLock);
    return lastFileDialog;
}

FolderDialogRecord GetLastFolderDialog()
{
    std::lock_guard<std::mutex> lock(commonDialogRecordLock);
    return lastFolderDialog;
}

void ResetCommonDialogRecords()
{
    std::lock_guard<std::mutex> lock(commonDialogRecordLock);
    lastFileDialog = FileDialogRecord{};
    lastFolderDialog = FolderDialogRecord{};
}
} // namespace Testing
} // namespace Velmo::Win32
