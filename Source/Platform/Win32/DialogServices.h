#pragma once

#include "Platform/Win32/Win32.h"

#include <cstddef>
#include <cstdint>

// The small services a dialog box needs, apart from the dialogs themselves: dialog base units,
// movable local memory, string resources, sounds, the non-client metrics and their message
// font, text drawing with DT_* formats and the system icons. The system controls draw their
// text with them too.
namespace Velmo::Win32
{
using HLOCAL = HANDLE;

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
