/*
 * Builds a table of DPI entry points by looking them up in modules the process has already loaded.
 * Get hands out one shared table, or null when a required entry is absent, so callers need a
 * single null check. A test override takes precedence over that table until it is restored.
 */
#include "Velmo/GUI/DpiApi.h"

#include <atomic>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
std::atomic<bool> g_overridden{false};
std::atomic<const CDpiApi*> g_override{nullptr};

// Looks an entry up; true when found.
template <typename F>
bool Find(HMODULE module, const char* name, F& entry)
{
    // A module that is not loaded counts as an entry not found.
    entry = module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
    return entry != nullptr;
}
} // namespace

CDpiApi::CDpiApi()
{
    const HMODULE user32 = GetModuleHandleA("user32.dll");
    const HMODULE shcore = GetModuleHandleA("SHCore.dll");
    // The result is dropped, so a missing entry here leaves the table complete.
    Find(user32, "SetProcessDpiAwarenessContext", SetProcessDpiAwarenessContext); // optional
    bool all = true;
    all &= Find(user32, "SetThreadDpiAwarenessContext", SetThreadDpiAwarenessContext);
    all &= Find(user32, "GetDpiForWindow", GetDpiForWindow);
    all &= Find(user32, "GetWindowDpiAwarenessContext", GetWindowDpiAwarenessContext);
    all &= Find(user32, "GetThreadDpiAwarenessContext", GetThreadDpiAwarenessContext);
    all &= Find(user32, "GetAwarenessFromDpiAwarenessContext", GetAwarenessFromDpiAwarenessContext);
    all &= Find(user32, "AdjustWindowRectExForDpi", AdjustWindowRectExForDpi);
    all &= Find(user32, "AreDpiAwarenessContextsEqual", AreDpiAwarenessContextsEqual);
    all &= Find(user32, "EnableNonClientDpiScaling", EnableNonClientDpiScaling);
    all &= Find(user32, "GetSystemMetricsForDpi", GetSystemMetricsForDpi);
    all &= Find(shcore, "SetProcessDpiAwareness", SetProcessDpiAwareness);
    all &= Find(shcore, "GetProcessDpiAwareness", GetProcessDpiAwareness);
    all &= Find(shcore, "GetDpiForMonitor", GetDpiForMonitor);
    complete = all;
}

const CDpiApi* CDpiApi::Get()
{
    if (g_overridden.load())
        return g_override.load();
    // Built on the first call that gets here; modules loaded later do not change the outcome.
    static const CDpiApi table;
    return table.IsComplete() ? &table : nullptr;
}

void CDpiApi::OverrideForTesting(const CDpiApi* table)
{
    // An incomplete replacement is stored as null, just like a missing table. The pointer is
    // stored before the flag, so a Get that sees this flag finds the replacement.
    g_override.store(table && table->IsComplete() ? table : nullptr);
    g_overridden.store(true);
}

void CDpiApi::RestoreForTesting()
{
    g_overridden.store(false);
    g_override.store(nullptr);
}

} // namespace Velmo::GUI
