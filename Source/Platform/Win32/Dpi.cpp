// DPI awareness, the monitor, system metrics and the lookup of optional
// system functions by module and name.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowSystemState.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// The calling thread's override; null means the thread has set none and follows the process
// setting.
thread_local DPI_AWARENESS_CONTEXT t_dpiContext = nullptr;

// These handle values are compared for equality here and not dereferenced.
const HMONITOR kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x4D4F4E));
const HMODULE kUser32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x55534552));
const HMODULE kShcore = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x53484352));

bool IsValidContext(DPI_AWARENESS_CONTEXT context)
{
    const auto value = reinterpret_cast<intptr_t>(context);
    // The contexts are small negative pseudo-handles from -1 to -5, so null and real pointers are
    // refused.
    return value <= -1 && value >= -5;
}

int Scaled(int value, UINT dpi)
{
    // Sizes are given for 96 DPI and rounded to the nearest pixel: 22 at 144 DPI becomes 33, and 4
    // at 120 DPI becomes 5.
    return static_cast<int>(std::lround(value * static_cast<double>(dpi) / 96.0));
}

struct Entry
{
    HMODULE module;
    const char* name;
    FARPROC procedure;
};

template <typename F>
FARPROC AsProc(F* function)
{
    // The signature is lost here, so a caller has to cast the pointer back to the function's exact
    // type before calling it.
    return reinterpret_cast<FARPROC>(function);
}

const Entry* FindEntry(HMODULE module, LPCSTR name)
{
    static const Entry entries[] = {
        {kUser32, "SetProcessDpiAwarenessContext", AsProc(&SetProcessDpiAwarenessContext)},
        {kUser32, "SetThreadDpiAwarenessContext", AsProc(&SetThreadDpiAwarenessContext)},
        {kUser32, "GetDpiForWindow", AsProc(&GetDpiForWindow)},
        {kUser32, "GetWindowDpiAwarenessContext", AsProc(&GetWindowDpiAwarenessContext)},
        {kUser32, "GetThreadDpiAwarenessContext", AsProc(&GetThreadDpiAwarenessContext)},
        {kUser32, "GetAwarenessFromDpiAwarenessContext", AsProc(&GetAwarenessFromDpiAwarenessContext)},
        {kUser32, "AdjustWindowRectExForDpi", AsProc(&AdjustWindowRectExForDpi)},
        {kUser32, "AreDpiAwarenessContextsEqual", AsProc(&AreDpiAwarenessContextsEqual)},
        {kUser32, "EnableNonClientDpiScaling", AsProc(&EnableNonClientDpiScaling)},
        {kUser32, "GetSystemMetricsForDpi", AsProc(&GetSystemMetricsForDpi)},
        {kShcore, "SetProcessDpiAwareness", AsProc(&SetProcessDpiAwareness)},
        {kShcore, "GetProcessDpiAwareness", AsProc(&GetProcessDpiAwareness)},
        {kShcore, "GetDpiForMonitor", AsProc(&GetDpiForMonitor)},
    };
    // Module and name must both match, and the name is case-sensitive. The result points into a
    // static table, so it stays valid and must not be freed.
    for (const Entry& entry : entries)
        if (entry.module == module && std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

// Sends WM_DPICHANGED_AFTERPARENT to every descendant, parents first.
void NotifyDescendants(HWND hwnd)
{
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        SendMessageW(child, WM_DPICHANGED_AFTERPARENT, 0, 0);
        NotifyDescendants(child);
    }
}
} // namespace

DPI_AWARENESS_CONTEXT CurrentDpiContext()
{
    // The thread's own context wins, then the process's, then unaware, so callers do not get null
    // for a thread that has set nothing.
    if (t_dpiContext)
        return t_dpiContext;
    State& state = GetState();
    return state.processDpiContext.load() ? state.processDpiContext.load() : DPI_AWARENESS_CONTEXT_UNAWARE;
}

UINT WindowDpiLocked(const Window& window)
{
    // An invalid context ranks below unaware and so also gives 96. This takes no lock, so the
    // caller must keep the window record from changing meanwhile.
    return GetAwarenessFromDpiAwarenessContext(window.dpiContext) <= DPI_AWARENESS_UNAWARE ? 96u
                                                                                            : GetState().systemDpi.load();
}
} // namespace Detail

using namespace Detail;

DPI_AWARENESS_CONTEXT SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    if (!IsValidContext(context))
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    // This is the context in effect, not the raw override: the first call on a thread returns the
    // process setting. Passing it back later therefore sets an explicit override instead of
    // clearing it.
    const DPI_AWARENESS_CONTEXT previous = CurrentDpiContext();
    t_dpiContext = context;
    return previous;
}

DPI_AWARENESS_CONTEXT GetThreadDpiAwarenessContext()
{
    return CurrentDpiContext();
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    if (!IsValidContext(context))
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A later valid call replaces the value. Threads with their own context and windows that
    // already hold one are not touched.
    state.processDpiContext = context;
    return TRUE;
}

DPI_AWARENESS_CONTEXT GetWindowDpiAwarenessContext(HWND hwnd)
{
    return WithWindow(hwnd, DPI_AWARENESS_CONTEXT{nullptr}, [](Window& window) { return window.dpiContext; });
}

int GetAwarenessFromDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    // Contexts -3 and -4 both map to per-monitor, so code that must tell the second version apart
    // has to compare the contexts themselves.
    switch (reinterpret_cast<intptr_t>(context))
    {
    case -1:
    case -5: return DPI_AWARENESS_UNAWARE;
    case -2: return DPI_AWARENESS_SYSTEM_AWARE;
    case -3:
    case -4: return DPI_AWARENESS_PER_MONITOR_AWARE;
    default: return DPI_AWARENESS_INVALID;
    }
}

BOOL AreDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT a, DPI_AWARENESS_CONTEXT b)
{
    // Compares the handles, not the awareness they stand for: -3 and -4 are unequal although both
    // are per-monitor.
    return a == b ? TRUE : FALSE;
}

UINT GetDpiForWindow(HWND hwnd)
{
    return WithWindow(hwnd, UINT{0}, [](Window& window) { return WindowDpiLocked(window); });
}

UINT GetDpiForSystem()
{
    // Depends on the calling thread's context, so two threads can get different answers.
    // AdjustWindowRectEx and GetSystemMetrics inherit this.
    return GetAwarenessFromDpiAwarenessContext(CurrentDpiContext()) <= DPI_AWARENESS_UNAWARE ? 96u
                                                                                               : GetState().systemDpi.load();
}

BOOL EnableNonClientDpiScaling(HWND hwnd)
{
    // Changes no state; the answer just says whether the handle is a window.
    return IsWindow(hwnd);
}

BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi)
{
    if (!rect || dpi == 0)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The frame holds the thickness of each side, and the rectangle grows outwards by it. A frame
    // of 8, 31, 8, 8 turns 0, 0, 400, 300 into -8, -31, 408, 308.
    const RECT frame = FrameFor(style, exStyle, menu != FALSE, dpi);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    return AdjustWindowRectExForDpi(rect, style, menu, exStyle, GetDpiForSystem());
}

int GetSystemMetricsForDpi(int index, UINT dpi)
{
    SIZE screen;
    {
        // Locked just long enough to copy width and height as a matching pair.
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        screen = state.screen;
    }
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screen.cy;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    // The caption height and the drag distance grow with the DPI, while borders, the double-click
    // area and the screen size do not. An unknown index gives 0.
    case SM_CYCAPTION: return Scaled(22, dpi);
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return Scaled(4, dpi);
    default: return 0;
    }
}

int GetSystemMetrics(int index)
{
    return GetSystemMetricsForDpi(index, GetDpiForSystem());
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    // There is a single monitor, so a valid window belongs to it wherever it lies; the flags
    // matter just for an invalid handle.
    if (IsWindow(hwnd))
        return kMonitor;
    return flags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    // The screen size ignores the DPI argument, so 96 has no effect on it. The right and bottom
    // edges are exclusive: on a screen 1920 wide, x = 1919 is inside and 1920 is outside.
    const SIZE screen{GetSystemMetricsForDpi(SM_CXSCREEN, 96), GetSystemMetricsForDpi(SM_CYSCREEN, 96)};
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < screen.cx && point.y < screen.cy;
    return inside || flags != MONITOR_DEFAULTTONULL ? kMonitor : nullptr;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY)
{
    // The three accepted types give the same answer, which is the system DPI whatever the caller's
    // own awareness.
    if (monitor != kMonitor || !dpiX || !dpiY || type < 0 || type > 2)
        return E_INVALIDARG;
    *dpiX = *dpiY = GetState().systemDpi;
    return S_OK;
}

HRESULT SetProcessDpiAwareness(int awareness)
{
    // Indexed by the awareness value, so the order 0 unaware, 1 system, 2 per-monitor must be
    // kept.
    static const DPI_AWARENESS_CONTEXT contexts[] = {DPI_AWARENESS_CONTEXT_UNAWARE,
                                                     DPI_AWARENESS_CONTEXT_SYSTEM_AWARE,
                                                     DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE};
    if (awareness < 0 || awareness > 2)
        return E_INVALIDARG;
    SetProcessDpiAwarenessContext(contexts[awareness]);
    return S_OK;
}

HRESULT GetProcessDpiAwareness(HANDLE, int* awareness)
{
    if (!awareness)
        return E_INVALIDARG;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const DPI_AWARENESS_CONTEXT context = state.processDpiContext.load();
    *awareness = GetAwarenessFromDpiAwarenessContext(context ? context : DPI_AWARENESS_CONTEXT_UNAWARE);
    return S_OK;
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    if (!name)
        return nullptr;
    if (strcasecmp(name, "user32.dll") == 0 || strcasecmp(name, "user32") == 0)
        return kUser32;
    // Found only while the shcoreLoaded flag is set, so callers can meet a system without it.
    // Names match in any letter case, with or without ".dll".
    if ((strcasecmp(name, "shcore.dll") == 0 || strcasecmp(name, "shcore") == 0) && GetState().shcoreLoaded)
        return kShcore;
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (!module || !name)
        return Fail(ERROR_INVALID_PARAMETER, nullptr);
    const Entry* entry = FindEntry(module, name);
    return entry ? entry->procedure : nullptr;
}

namespace Testing
{
void SetSystemDpi(UINT dpi)
{
    // The windows are collected under the lock and told after it is released, because their
    // handlers may call functions such as GetSystemMetricsForDpi that take the same mutex.
    std::vector<HWND> aware;
    {
        State& state = GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Zero or an unchanged value sends no messages.
        if (dpi == 0 || dpi == state.systemDpi)
        {
            if (dpi)
                state.systemDpi = dpi;
            return;
        }
        state.systemDpi = dpi;
        for (HWND hwnd : state.topLevels)
            if (const Window* window = FindWindowLocked(hwnd))
                if (GetAwarenessFromDpiAwarenessContext(window->dpiContext) == DPI_AWARENESS_PER_MONITOR_AWARE)
                    aware.push_back(hwnd);
    }
    // Per-monitor windows are told, as when moved to a monitor of another DPI.
    for (HWND hwnd : aware)
    {
        // The suggested rectangle is the window's present one, not scaled to the new DPI.
        RECT suggested{};
        GetWindowRect(hwnd, &suggested);
        SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(static_cast<int>(dpi), static_cast<int>(dpi)),
                     reinterpret_cast<LPARAM>(&suggested));
        // Only windows of the second per-monitor version have the change passed on to their
        // descendants.
        if (GetWindowDpiAwarenessContext(hwnd) == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
            NotifyDescendants(hwnd);
    }
}

void SetScreenSize(int width, int height)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.screen = SIZE{width, height};
}

void SetShcoreLoaded(bool loaded)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.shcoreLoaded = loaded;
}

void ResetDpiAwareness()
{
    // Clears the calling thread's override alone; other threads keep theirs.
    t_dpiContext = nullptr;
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.processDpiContext = nullptr;
}
} // namespace Testing

} // namespace Velmo::Win32
