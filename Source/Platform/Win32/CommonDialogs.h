#pragma once

#include "Platform/Win32/Win32.h"

// The common file dialogs and the shell's folder picker of the window layer. Each dialog is a
// form (FileDialogForm.h) that a person browses and answers on the display when a presenter
// shows the windows; whenever its thread runs out of messages it asks the modal answerer
// (ModalAnswers.h; kinds FileOpenDialog, FileSaveDialog and FolderDialog, asked with the
// dialog's title, "Open", "Save As" or "Browse For Folder" without one), whose answer the form
// carries out as a person's keys would: a path typed into its file field (a relative one inside
// the folder the dialog opened in) and Return, or Escape. Between answers that say Wait the
// dialog keeps the thread's other windows running; a WM_QUIT taken meanwhile is posted again
// and dismisses the dialog. What the dialog shows besides its title (filters, folder, file
// field) can be read by tests through CommonDialogsTesting.h.
//
// The dialogs check an answer as the real ones check what the user types: a file that must
// exist and does not, or a folder that is not one, is refused (logged through the modal log
// sink) and the form is shown again with the reason: the answerer is asked again a few times at
// most, then the dialog is dismissed; a person may go on for as long as they like.
// A file dialog refuses a folder unless it is a bundle, a folder whose name passes one of the
// dialog's patterns that name an extension ("ZamComp.vst3" under "*.vst3"): plug-in bundles
// are folders here, and stand for one file. Strings are UTF-16; paths are native POSIX paths.
// GUI thread only.
namespace Velmo::Win32
{
using LPWSTR = WCHAR*;

constexpr DWORD MAX_PATH = 260;

// The system version as GetVersion packs it: major in the low byte, minor in the next.
// This layer reports 10.0 (later than Windows 7).
DWORD GetVersion();

// ---------------------------------------------------------------------------
// File dialogs.

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW
{
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of description and pattern, each NUL-terminated, closed by one more NUL.
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    // One-based index of the filter shown; kept as it is.
    DWORD nFilterIndex;
    // In: the file field. Out: the chosen path. nMaxFile counts UTF-16 units, NUL included.
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    // Out (optional): the chosen file's name without its folder.
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    // Out: offsets of the file name and of its extension in lpstrFile.
    WORD nFileOffset;
    WORD nFileExtension;
    // Added to a chosen name that has no extension.
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
// The record without its three trailing reserved fields; both sizes are accepted.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400W = 136;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// Extended errors of CommDlgExtendedError.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the chosen path in lpstrFile (and its name in lpstrFileTitle when given). FALSE
// when dismissed (extended error 0) or failed: a malformed record, an answer carrying an error,
// or a path that does not fit nMaxFile (FNERR_BUFFERTOOSMALL; the buffer's first unit then
// holds the size needed, NUL included). A relative answer is taken inside the folder the
// dialog opened in. The save dialog with OFN_OVERWRITEPROMPT asks the message box "Confirm
// Save As" before accepting an existing file; any answer but IDYES goes back to the dialog.
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// The extended error of the calling thread's last file dialog; 0 after success or dismissal.
DWORD CommDlgExtendedError();

// ---------------------------------------------------------------------------
// The shell's folder picker.

// An item id list: SHITEMID records (a 16-bit size counting itself, then data), closed by a
// record of size 0. Lists made here hold one record naming a file-system folder.
struct ITEMIDLIST;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using LPITEMIDLIST = ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND dialog, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOW
{
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    // Out: the chosen folder's display name (MAX_PATH units).
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

// Messages to the callback.
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
// Messages the callback sends to the dialog: wParam TRUE means lParam is a path (UTF-8 for the
// A form, since this system's code page is UTF-8; UTF-16 for the W form), FALSE an item list.
constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;
constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;

// Runs the picker: the callback, when given, gets BFFM_INITIALIZED with the dialog's window and
// lParam, and may send BFFM_SETSELECTION to choose the folder it opens on. Answers a new item
// list of the chosen folder (the caller frees it with CoTaskMemFree; the task allocator is the
// C heap), or null when dismissed. With BIF_RETURNONLYFSDIRS only existing folders are taken.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info);
// Copies the folder path of a list made by SHBrowseForFolderW into `path` (MAX_PATH units).
// FALSE, with an empty `path`, for null, a foreign or malformed list, or a path too long.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
} // namespace Velmo::Win32
