#pragma once

#include "Platform/Win32/Win32.h"

// Dialogs of the in-process window system: dialogs made from in-memory templates, the
// dialog class and its default procedure, the dialog keyboard interface, and the small
// services a dialog box needs (dialog base units, movable local memory, string resources,
// the non-client metrics and their message font, text drawing with DT_* formats).
// The system controls the templates name live in Controls.h.
namespace Velmo::Win32
{
using HLOCAL = HANDLE;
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
// Average character width (low word) and height (high word) of the system font.
LONG GetDialogBaseUnits();
int MulDiv(int number, int numerator, int denominator);

// Movable local memory, kept apart from the global blocks; a template's bounds are checked
// against its block.
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
HLOCAL LocalAlloc(UINT flags, size_t bytes);
LPVOID LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
size_t LocalSize(HLOCAL block);
// Null when freed; the handle when it names no block.
HLOCAL LocalFree(HLOCAL block);
// Bytes from `address` to the end of the local block that holds it; 0 outside local memory.
size_t LocalBytesFrom(const void* address);

// The layer has no string resources: 0, with an empty string in the buffer.
int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int maxCount);
// There is no system sound: TRUE.
BOOL MessageBeep(UINT type);

// Non-client metrics with the layer's fonts.
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
struct LOGFONTA
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
struct NONCLIENTMETRICSA
{
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTA lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTA lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTA lfMenuFont;
    LOGFONTA lfStatusFont;
    LOGFONTA lfMessageFont;
    int iPaddedBorderWidth;
};
// SPI_GETNONCLIENTMETRICS only, with cbSize and uiParam at least the record's size.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);
HFONT CreateFontIndirectA(const LOGFONTA* logFont);

// DrawText formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
// Draws (or with DT_CALCRECT only measures, setting the rectangle's right and bottom) text
// with the DC's font and text colour; "&x" shows as "x" unless DT_NOPREFIX. Answers the
// height of the text, 0 on failure. `length` -1: up to the terminating zero. DrawTextA takes
// UTF-8.
int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format);
int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format);

// System icons (instance null): the hand, question, exclamation and asterisk icons, drawn by
// DrawIcon as a 32 x 32 coloured disc. Shared: DestroyIcon leaves them alone.
inline LPCSTR MAKEINTRESOURCEA(int id)
{
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)));
}
constexpr int IDI_HAND = 32513;
constexpr int IDI_QUESTION = 32514;
constexpr int IDI_EXCLAMATION = 32515;
constexpr int IDI_ASTERISK = 32516;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
} // namespace Velmo::Win32
