#pragma once

#include "Platform/Win32/DialogServices.h"
#include "Platform/Win32/Win32.h"

// Dialogs of the in-process window system: dialogs made from in-memory templates, the
// dialog class and its default procedure and the dialog keyboard interface; the small
// services a dialog box needs are in DialogServices.h.
// The system controls the templates name live in Controls.h.
namespace Velmo::Win32
{
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;

// Dialog styles.
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;

// Command identifiers Enter and Escape send.
constexpr int kDialogOkId = 1;
constexpr int kDialogCancelId = 2;

// Template records, packed on 2-byte boundaries as in a resource file.
#pragma pack(push, 2)
struct DLGTEMPLATE
{
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
};

struct DLGITEMTEMPLATE
{
    DWORD style;
    DWORD dwExtendedStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    WORD id;
};
#pragma pack(pop)

// Items a template may hold before it is refused as hostile.
constexpr int kMaxDialogItems = 255;

// Makes a modeless dialog from a template in local memory (LocalAlloc) and sends its
// procedure WM_INITDIALOG with `initParam`. The template is: the header; a menu word 0 (no
// menu); a class word 0 (the dialog class) or a UTF-16 class name; the UTF-16 title; then
// per item, aligned to 4 bytes from the template's start, the item header, the class (0xFFFF
// and the atom 0x80 button or 0x82 static, or a UTF-16 class name), the text (UTF-16, or
// 0xFFFF and an ordinal, shown empty) and the creation-data word with its bytes. Every length
// is checked against the end of the local block: a template outside local memory, one that
// runs past its block, or one with more than kMaxDialogItems items gives null with
// ERROR_INVALID_PARAMETER; menus and DS_SETFONT give null with ERROR_NOT_SUPPORTED.
// Positions are dialog units (GetDialogBaseUnits); DS_CENTER centres the dialog over its
// owner's window rectangle (the screen without owner).
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam);
// The default procedure of the dialog class: the dialog procedure first; what it leaves
// gets the defaults (button-face background, WM_CLOSE as the Cancel command unless Close is
// greyed in the system menu).
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog keyboard interface: Tab and Shift+Tab move the focus between visible, enabled
// WS_TABSTOP controls; Enter sends the focused push button's command, else the default push
// button's (IDOK without one); Escape sends IDCANCEL. A disabled target button ignores the
// key. Every other message of the dialog or its controls is translated and dispatched.
// False for messages of other windows.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// UTF-8 text of a control.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int maxCount);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
} // namespace Velmo::Win32
