#pragma once

#include "Platform/Win32/Gdi.h"

// Painting of windows. Each top-level window has a backing store (an ARGB32
// cairo image surface of its client size, owned by the layer); a window DC
// (BeginPaint, GetDC) draws into the backing store of the window's top-level
// ancestor at the window's client origin, clipped to the window's visible
// client area: its ancestors' client areas, less its children with
// WS_CLIPCHILDREN and the siblings above it with WS_CLIPSIBLINGS. A paint DC
// is further clipped to the update region, which BeginPaint validates.
namespace Velmo::Win32
{
struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// WM_PRINT flags.
constexpr LPARAM PRF_CHECKVISIBLE = 0x0001;
constexpr LPARAM PRF_NONCLIENT = 0x0002;
constexpr LPARAM PRF_CLIENT = 0x0004;
constexpr LPARAM PRF_ERASEBKGND = 0x0008;
constexpr LPARAM PRF_CHILDREN = 0x0010;
constexpr LPARAM PRF_OWNED = 0x0020;

constexpr DWORD LWA_COLORKEY = 0x00000001;
constexpr DWORD LWA_ALPHA = 0x00000002;

// Sends WM_ERASEBKGND when the update region asked for erasing, validates the
// update region and answers a DC clipped to it (null for a dead window).
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A DC over the window's visible client area; null window: a memory DC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC hdc);
// Copies the update region (client coordinates) into `region`; the region type.
int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
// Layered windows: the alpha is kept and applied when the window is read back.
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags);
} // namespace Velmo::Win32
