#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::GUI
{

// The optional per-monitor DPI functions of "user32.dll" and "SHCore.dll",
// looked up by name among the modules already loaded (nothing is loaded).
// The table exists only when every entry but SetProcessDpiAwarenessContext
// was found; without it every DPI helper behaves as without DPI support.
// Made once per process on first use; immutable afterwards.
class CDpiApi
{
public:
    // Looks every entry point up now.
    CDpiApi();
    CDpiApi(const CDpiApi&) = delete;
    CDpiApi& operator=(const CDpiApi&) = delete;

    // True when the table may be used (all required entries found).
    bool IsComplete() const { return complete; }

    // The process table; null when it is not complete.
    static const CDpiApi* Get();
    // Tests replace the process table (null: as if it were missing) until Restore.
    static void OverrideForTesting(const CDpiApi* table);
    static void RestoreForTesting();

    Win32::BOOL (*SetProcessDpiAwarenessContext)(Win32::DPI_AWARENESS_CONTEXT) = nullptr;
    Win32::DPI_AWARENESS_CONTEXT (*SetThreadDpiAwarenessContext)(Win32::DPI_AWARENESS_CONTEXT) = nullptr;
    Win32::UINT (*GetDpiForWindow)(Win32::HWND) = nullptr;
    Win32::DPI_AWARENESS_CONTEXT (*GetWindowDpiAwarenessContext)(Win32::HWND) = nullptr;
    Win32::DPI_AWARENESS_CONTEXT (*GetThreadDpiAwarenessContext)() = nullptr;
    int (*GetAwarenessFromDpiAwarenessContext)(Win32::DPI_AWARENESS_CONTEXT) = nullptr;
    Win32::BOOL (*AdjustWindowRectExForDpi)(Win32::LPRECT, Win32::DWORD, Win32::BOOL, Win32::DWORD,
                                            Win32::UINT) = nullptr;
    Win32::BOOL (*AreDpiAwarenessContextsEqual)(Win32::DPI_AWARENESS_CONTEXT, Win32::DPI_AWARENESS_CONTEXT) = nullptr;
    Win32::BOOL (*EnableNonClientDpiScaling)(Win32::HWND) = nullptr;
    int (*GetSystemMetricsForDpi)(int, Win32::UINT) = nullptr;
    Win32::HRESULT (*SetProcessDpiAwareness)(int) = nullptr;
    Win32::HRESULT (*GetProcessDpiAwareness)(Win32::HANDLE, int*) = nullptr;
    Win32::HRESULT (*GetDpiForMonitor)(Win32::HMONITOR, int, Win32::UINT*, Win32::UINT*) = nullptr;

private:
    bool complete = false;
};

} // namespace Velmo::GUI
