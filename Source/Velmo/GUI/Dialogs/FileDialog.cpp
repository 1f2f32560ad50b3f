/*
 * Turns the settings collected by the setters into one file dialog record, runs it and gives the
 * chosen path back as a new string. Show does the shared work: it fills the record, switches the
 * thread's DPI awareness around the call and reports errors. The derived classes supply only
 * RunSystemDialog, which picks the open or the save wrapper. The setters must run before Show,
 * which reads the settings without changing them.
 */
#include "Velmo/GUI/Dialogs/FileDialog.h"

#include <cstring>
#include <string>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
// The OPENFILENAME size without its trailing reserved fields, which the dialogs accept from
// every system version.
constexpr Win32::DWORD kFileDialogRecordSize = Win32::OPENFILENAME_SIZE_VERSION_400W;

// GetVersion: major in the low byte, minor in the next.
bool IsWindows7OrLater()
{
    const Win32::DWORD version = Win32::GetVersion();
    const unsigned major = version & 0xFF;
    const unsigned minor = (version >> 8) & 0xFF;
    // Windows 7 is 6.1: 6.0 gives false, 6.1 and 10.0 give true.
    return major > 6 || (major == 6 && minor != 0);
}

bool EndsWithPathSeparator(const Core::CCharString& path)
{
    const int length = path.GetLength();
    return length > 0 && (path.GetCString()[length - 1] == '/' || path.GetCString()[length - 1] == '\\');
}

char* NewCopy(const char* text)
{
    // The terminator is copied too. The array comes from new[], so it must be released with
    // delete[].
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

void CFileDialog::AddFileType(const char* description, const char* pattern)
{
    if (!description || !*description || !pattern || !*pattern)
        return;
    filters.emplace_back(Core::CCharString(description), Core::CCharString(pattern));
}

void CFileDialog::SetDefaultExtension(const char* extension)
{
    // An empty extension is passed to the dialog as null, which makes it add none.
    defaultExtension = extension;
}

void CFileDialog::SetFileMustExist(bool mustExist)
{
    fileMustExist = mustExist;
}

void CFileDialog::SetInitialDirectory(const char* path)
{
    initialDirectory = path;
    if (initialDirectory.IsEmpty())
        return;
    System::NormalizePath(initialDirectory);
    // The root stays "/": a folder path needs its one separator.
    System::RemoveTrailingBackslashes(initialDirectory);
}

void CFileDialog::SetFileName(const char* path)
{
    fileName = path;
    if (!fileName.IsEmpty())
        System::NormalizePath(fileName);
}

void CFileDialog::SetTitle(const char* newTitle)
{
    title = newTitle;
    // Kept apart from the text, so that an empty title is still passed on, while null leaves the
    // system's default.
    hasTitle = newTitle != nullptr;
}

bool CFileDialog::Show(IObject* owner, char** path)
{
    if (!path)
        return false;
    *path = nullptr;
    const Win32::HWND ownerWindow = GetDialogOwnerWindow(owner);

    char file[kFileBufferSize] = {};
    char fileTitle[kFileBufferSize] = {};
    OPENFILENAME ofn{};
    ofn.lStructSize = kFileDialogRecordSize;
    ofn.hwndOwner = ownerWindow;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kFileBufferSize;
    ofn.lpstrFileTitle = fileTitle;
    ofn.nMaxFileTitle = kFileBufferSize;
    // The record counts filters from 1, with 0 standing for the custom filter, so the zero-based
    // index is shifted.
    ofn.nFilterIndex = Win32::DWORD(selectedFilter + 1);
    ofn.lpstrDefExt = defaultExtension.IsEmpty() ? nullptr : defaultExtension.GetCString();
    ofn.lpstrTitle = hasTitle ? title.GetCString() : nullptr;
    ofn.Flags = Win32::OFN_HIDEREADONLY | (fileMustExist ? Win32::OFN_FILEMUSTEXIST : 0);

    // The file field: on later systems the dialog opens in a folder named there as "<folder>/."
    // (it may prefer a folder of its own memory to lpstrInitialDir).
    Core::CCharString field;
    bool folderInField = false;
    if (!initialDirectory.IsEmpty())
    {
        ofn.lpstrInitialDir = initialDirectory.GetCString();
        if (IsWindows7OrLater() && forceInitialDirectory)
        {
            // "D:/Sets" becomes "D:/Sets/." in the field, and lpstrInitialDir is cleared so that
            // the field alone names the folder.
            field = initialDirectory;
            System::EnsureTrailingSeparator(field);
            field.Append(".");
            ofn.lpstrInitialDir = nullptr;
            folderInField = true;
        }
    }
    // Declared outside the block because lpstrInitialDir may point into it until the error text
    // below is built.
    Core::CCharString fileNameFolder;
    if (!fileName.IsEmpty())
    {
        // Replaces a folder put there above: the field holds one path, and the file name wins.
        field = fileName;
        if (EndsWithPathSeparator(field))
            field.Append(".");
        // The search skips the first character, so a lone leading separator, as in "/a.preset",
        // does not count as a folder. The name is not empty here, so the skip reaches the
        // terminator at most.
        if (!folderInField && std::strpbrk(fileName.GetCString() + 1, "/\\") != nullptr)
        {
            fileNameFolder = Core::CCharString(System::GetFolderPath(fileName.GetCString()), true);
            ofn.lpstrInitialDir = fileNameFolder.GetCString();
        }
    }
    // A longer field would be cut to a name that may be another file's: refuse it instead.
    if (field.GetLength() + 1 > kFileBufferSize)
    {
        // A field of 519 bytes still fits with its terminator; one of 520 ends here, with `*path`
        // already null.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "file dialog not shown: \"%s\" is longer than its %d-byte file field",
                                     field.GetCString(), kFileBufferSize);
        return false;
    }
    std::memcpy(file, field.GetCString(), size_t(field.GetLength()) + 1);

    std::string filterBlock;
    for (const auto& [description, pattern] : filters)
    {
        // The extra byte takes in each string's own NUL, giving description, NUL, pattern, NUL for
        // each pair.
        filterBlock.append(description.GetCString(), size_t(description.GetLength()) + 1);
        filterBlock.append(pattern.GetCString(), size_t(pattern.GetLength()) + 1);
    }
    filterBlock.push_back('\0');
    // The pointer is taken only after the last append, since growing the string can move its
    // storage.
    ofn.lpstrFilter = filters.empty() ? nullptr : filterBlock.data();

    // Applies to this thread only while the dialog runs. It is restored right after the call,
    // before the result is looked at, so every outcome leaves the thread as it was.
    const Win32::DPI_AWARENESS_CONTEXT previous =
        SetThreadDpiAwareness(Win32::DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const bool chosen = RunSystemDialog(ofn);
    SetThreadDpiAwareness(previous);
    if (chosen)
    {
        *path = NewCopy(file);
        return true;
    }

    // Read before the logging and the message box, whose calls may replace the thread's last
    // error.
    const Win32::DWORD lastError = Win32::GetLastError();
    // A cancelled dialog also returns false; only an error of zero tells it from a failure.
    const Win32::DWORD error = CommDlgExtendedErrorUtf8();
    if (error == 0)
        return false; // cancelled
    if (error == Win32::FNERR_BUFFERTOOSMALL)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "file dialog failed: the chosen path is longer than its %d-byte buffer",
                                     kFileBufferSize);
    else
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "file dialog failed: error %u / %u",
                                     unsigned(error), unsigned(lastError));
    // The field as it went in: after a buffer error the buffer's first bytes hold a size.
    const std::string text = "Failed to Open File Dialog. Error code:" + std::to_string(error) + " / " +
                             std::to_string(lastError) + ")\nFile:" + field.GetCString() + "\nDirectory:" +
                             (ofn.lpstrInitialDir ? ofn.lpstrInitialDir : "NULL");
    // When the folder went in through the field, the box shows it under File and "NULL" under
    // Directory.
    ShowErrorMessageBox(ownerWindow, text.c_str(), "System File Dialog Error");
    return false;
}

bool CFileOpenDialog::RunSystemDialog(OPENFILENAME& ofn)
{
    return GetOpenFileNameUtf8(ofn) != Win32::FALSE;
}

bool CFileSaveDialog::RunSystemDialog(OPENFILENAME& ofn)
{
    // Added to the flags Show has already set, just before the call, so the open dialog never gets
    // it.
    ofn.Flags |= Win32::OFN_OVERWRITEPROMPT;
    return GetSaveFileNameUtf8(ofn) != Win32::FALSE;
}
} // namespace Velmo::GUI::Dialogs
