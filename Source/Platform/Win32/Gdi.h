#pragma once

#include "Platform/Win32/Win32Types.h"

// The GDI part of the in-process window system: device contexts, bitmaps and
// DIB sections, regions, brushes, pens and fonts, with the constant values,
// record layouts and call sequences of Windows GDI for the subset the
// framework uses. Pixels live in memory and are drawn by cairo.
//
// Pixel layouts:
// - 32-bit DIB sections and device-dependent bitmaps: one uint32 per pixel,
//   0xAARRGGBB (bytes B, G, R, A in memory), premultiplied alpha; GDI drawing
//   writes opaque pixels (alpha 255). This is cairo's ARGB32, so cairo draws
//   straight into the pixel memory.
// - 24-bit: bytes B, G, R; 16-bit: 5-5-5 (bit 15 unused); 8-bit and 1-bit:
//   palette indexes. Rows are padded to 4 bytes.
// - 1-bit: the first pixel of a byte is its least significant bit (the bit
//   order of cairo's A1 format on this little-endian platform); bit value 1
//   is palette entry 1. GetPixel, SetPixel, BitBlt and cairo agree on it.
// - A DIB section with a negative biHeight is top-down (row 0 first in
//   memory), with a positive one bottom-up.
//
// Thread rules: a GDI object is used by one thread at a time; handles may be
// created and deleted on any thread (the handle table is locked).
namespace Velmo::Win32
{
struct HDC__;
struct HBITMAP__;
struct HRGN__;
struct HFONT__;
struct HPEN__;

using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;
using HFONT = HFONT__*;
using HPEN = HPEN__*;
using HGDIOBJ = void*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Bitmaps.
struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD
{
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The header followed by the colour table (biClrUsed entries, or 2^depth for
// depths up to 8 when biClrUsed is 0). Callers allocate room for the table.
struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct DIBSECTION
{
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    void* dshSection;
    DWORD dsOffset;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

// Regions.
struct RGNDATAHEADER
{
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};

struct RGNDATA
{
    RGNDATAHEADER rdh;
    char Buffer[1]; // nCount RECTs
};
constexpr DWORD RDH_RECTANGLES = 1;

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Object types of GetObjectType and GetCurrentObject.
constexpr UINT OBJ_PEN = 1;
constexpr UINT OBJ_BRUSH = 2;
constexpr UINT OBJ_DC = 3;
constexpr UINT OBJ_REGION = 8;
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_MEMDC = 10;
constexpr UINT OBJ_BITMAP = 7;

struct LOGBRUSH
{
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;

// Fonts.
constexpr int LF_FACESIZE = 32;
struct LOGFONTW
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
    WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Pens.
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Device contexts.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
int SaveDC(HDC hdc);
// A negative level counts back from the latest save (-1: the latest).
BOOL RestoreDC(HDC hdc, int savedLevel);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC hdc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* previous);
// The window a DC draws for; null for memory DCs.
HWND WindowFromDC(HDC hdc);

// Clipping (device coordinates; the viewport origin does not apply to regions).
// 1 with a copy of the clip in `region`, 0 without a clip, -1 on failure.
int GetClipRgn(HDC hdc, HRGN region);
// Null removes the clip.
int SelectClipRgn(HDC hdc, HRGN region);
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
// Logical coordinates.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);

// Bitmaps.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
// A device-dependent bitmap (no addressable bits): monochrome for a memory DC
// that holds a monochrome bitmap of its own, else 32-bit (the screen's format,
// also for a memory DC still holding its initial bitmap).
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// Picture files (GdiImageFile.cpp). LoadImageW reads Windows BMP files
// (IMAGE_BITMAP with LR_LOADFROMFILE; no resources, no stretching: cx and cy
// must be 0): BITMAPINFOHEADER, V4 or V5 headers, 1, 4, 8, 16, 24 or 32 bits,
// BI_RGB or BI_BITFIELDS (16-bit pixels become 5-5-5; 32-bit ones keep their
// bytes with the usual masks, else become B, G, R, A as masked, alpha 255
// without an alpha mask). With LR_CREATEDIBSECTION
// the result is a DIB section of the file's depth and row order, else a
// 32-bit device-dependent bitmap. Null on failure, with the last error
// ERROR_FILE_NOT_FOUND (unreadable), ERROR_INVALID_DATA (damaged: any size or
// offset outside the file or the picture caps) or ERROR_NOT_SUPPORTED (RLE and
// other encodings, headers of other sizes).
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// The BMP reader of LoadImageW over a file's bytes (a DIB section when
// `dibSection`); null with the last error set as above.
HBITMAP CreateBitmapFromBMP(const BYTE* data, size_t size, bool dibSection);

// GDI objects.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ object);

// Brushes and pens.
HBRUSH CreateSolidBrush(COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);

// Fonts. Faces are found through fontconfig by face name; a name it does not
// know falls back to its default sans-serif face.
HFONT CreateFontIndirectW(const LOGFONTW* logFont);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, SIZE* size);
// Draws with the DC's font, text colour and (in OPAQUE mode) background colour; (x, y) is the top-left of the cell.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length);

// Drawing (logical coordinates).
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);

// Regions.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
int CombineRgn(HRGN target, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, LPRECT rect);
// Bytes needed for `size` 0 or a null buffer; else bytes written, 0 when the buffer is too small.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);

// Rectangles.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);

} // namespace Velmo::Win32
