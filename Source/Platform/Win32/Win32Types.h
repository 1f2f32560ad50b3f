#pragma once

#include <cstddef>
#include <cstdint>

// The basic types of the in-process window system: handles, integer and text types,
// points, rectangles and sizes. The window (Win32.h) and GDI (Gdi.h) parts both build on it.
namespace Velmo::Win32
{
struct HWND__;
struct HINSTANCE__;
struct HMENU__;
struct HICON__;
struct HBRUSH__;
struct HMONITOR__;
struct DPI_AWARENESS_CONTEXT__;

using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HICON;
using HBRUSH = HBRUSH__*;
using HMONITOR = HMONITOR__*;
using HANDLE = void*;
using HGLOBAL = HANDLE;
using FARPROC = void (*)();
// Thread and window DPI awareness; the predefined values are small negative numbers.
using DPI_AWARENESS_CONTEXT = DPI_AWARENESS_CONTEXT__*;

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using ATOM = WORD;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
using HRESULT = int32_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct POINT
{
    LONG x;
    LONG y;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct SIZE
{
    LONG cx;
    LONG cy;
};

} // namespace Velmo::Win32
