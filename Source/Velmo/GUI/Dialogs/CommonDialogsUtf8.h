#pragma once

#include "Platform/Win32/CommonDialogs.h"
#include "Velmo/GUI/WindowHelpers.h"

// UTF-8 forms of the window layer's file dialogs and folder picker. The records mirror the
// wide ones field for field (so their sizes are the same), with UTF-8 strings and byte
// buffers; the wrappers convert every string both ways and otherwise behave like the calls
// they wrap. GUI thread only.
namespace Velmo::GUI
{
class IObject;
}

namespace Velmo::GUI::Dialogs
{
// OPENFILENAMEW with UTF-8 strings: lpstrFile and lpstrFileTitle are buffers of nMaxFile and
// nMaxFileTitle bytes; nFileOffset and nFileExtension are byte offsets.
struct OPENFILENAME
{
    Win32::DWORD lStructSize;
    Win32::HWND hwndOwner;
    Win32::HINSTANCE hInstance;
    // Description and pattern pairs, each NUL-terminated, closed by one more NUL.
    const char* lpstrFilter;
    char* lpstrCustomFilter;
    Win32::DWORD nMaxCustFilter;
    Win32::DWORD nFilterIndex;
    char* lpstrFile;
    Win32::DWORD nMaxFile;
    char* lpstrFileTitle;
    Win32::DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    Win32::DWORD Flags;
    Win32::WORD nFileOffset;
    Win32::WORD nFileExtension;
    const char* lpstrDefExt;
    Win32::LPARAM lCustData;
    Win32::LPOFNHOOKPROC lpfnHook;
    const char* lpTemplateName;
    void* pvReserved;
    Win32::DWORD dwReserved;
    Win32::DWORD FlagsEx;
};

// BROWSEINFOW with UTF-8 strings: pszDisplayName is a buffer of MAX_PATH bytes.
struct BROWSEINFO
{
    Win32::HWND hwndOwner;
    Win32::PCIDLIST_ABSOLUTE pidlRoot;
    char* pszDisplayName;
    const char* lpszTitle;
    Win32::UINT ulFlags;
    Win32::BFFCALLBACK lpfn;
    Win32::LPARAM lParam;
    int iImage;
};

// The chosen path must fit nMaxFile bytes in UTF-8, terminator included: a longer one fails
// with FNERR_BUFFERTOOSMALL and the first two bytes of lpstrFile holding the size needed, as
// the wide call does in its own units. A file field that is not terminated inside its buffer
// fails with FNERR_INVALIDFILENAME without showing the dialog. A file title that does not fit
// comes back empty.
Win32::BOOL GetOpenFileNameUtf8(OPENFILENAME& ofn);
Win32::BOOL GetSaveFileNameUtf8(OPENFILENAME& ofn);
// The extended error of the last failed call above: the wrapper's own when it failed the call
// itself, else the dialog's (CommDlgExtendedError).
Win32::DWORD CommDlgExtendedErrorUtf8();

// SHBrowseForFolderW; a display name that does not fit comes back empty.
Win32::PIDLIST_ABSOLUTE SHBrowseForFolderUtf8(BROWSEINFO& info);
// The folder path of the list; false, with `path` empty, when it has none.
bool SHGetPathFromIDListUtf8(Win32::PCIDLIST_ABSOLUTE list, CText& path);

// The native window of a dialog's owner object (a widget's or window's own, else the object's
// top-level window); null without owner.
Win32::HWND GetDialogOwnerWindow(IObject* owner);
} // namespace Velmo::GUI::Dialogs
