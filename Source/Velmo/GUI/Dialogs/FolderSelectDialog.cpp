/*
 * Runs the shell folder picker modally and hands the chosen path back as a new string. Show fills
 * the picker's settings from the stored folder, and the picker calls SelectInitialFolder back to
 * preselect it. An item list that comes back is turned into a UTF-8 path and then freed.
 */
#include "Velmo/GUI/Dialogs/FolderSelectDialog.h"

#include <cstring>

#include "Platform/Ole/Ole.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::GUI::Dialogs
{
namespace
{
// Selects the initial folder (the data, a UTF-8 path) once the picker is up. The A form of
// the message carries UTF-8 here, so folders with any name get through.
int SelectInitialFolder(Win32::HWND dialog, Win32::UINT message, Win32::LPARAM, Win32::LPARAM data)
{
    if (message == Win32::BFFM_INITIALIZED && data != 0)
        Win32::SendMessageW(dialog, Win32::BFFM_SETSELECTIONA, Win32::TRUE, data);
    return 0;
}
} // namespace

void CFolderSelectDialog::SetInitialFolder(const char* path)
{
    initialFolder = path;
    if (!initialFolder.IsEmpty())
        System::NormalizePath(initialFolder);
}

bool CFolderSelectDialog::Show(IObject* owner, char** path)
{
    if (!path)
        return false;
    *path = nullptr;
    Ole::CoInitialize(nullptr);

    char displayName[Win32::MAX_PATH] = {};
    BROWSEINFO info{};
    info.hwndOwner = GetDialogOwnerWindow(owner);
    info.pszDisplayName = displayName;
    info.lpszTitle = hasTitle ? title.GetCString() : nullptr;
    info.ulFlags = Win32::BIF_RETURNONLYFSDIRS | Win32::BIF_NEWDIALOGSTYLE;
    info.lpfn = &SelectInitialFolder;
    // The callback gets a pointer into initialFolder, which must stay unchanged while the picker
    // is up. Zero makes the callback skip the selection.
    info.lParam = initialFolder.IsEmpty() ? 0 : reinterpret_cast<Win32::LPARAM>(initialFolder.GetCString());

    // The thread is DPI-unaware only while the picker runs; its previous context is put back
    // straight after.
    const Win32::DPI_AWARENESS_CONTEXT previous = SetThreadDpiAwareness(Win32::DPI_AWARENESS_CONTEXT_UNAWARE);
    Win32::PIDLIST_ABSOLUTE list = SHBrowseForFolderUtf8(info);
    SetThreadDpiAwareness(previous);

    if (list)
    {
        CText folder;
        if (SHGetPathFromIDListUtf8(list, folder))
        {
            // One extra byte carries the terminator: a path of 4 bytes takes 5.
            const size_t length = size_t(folder.GetLength());
            *path = new char[length + 1];
            std::memcpy(*path, folder.GetCString(), length + 1);
        }
        Ole::CoTaskMemFree(list);
    }
    Ole::CoUninitialize();
    return *path != nullptr;
}
} // namespace Velmo::GUI::Dialogs
