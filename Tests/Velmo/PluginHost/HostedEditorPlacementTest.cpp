// A hosted plug-in's editor on a private Xvfb display opens as a top-level window of its own:
// managed by the window manager, transient for the skin's window and beside it, not over it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/XvfbDisplay.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTEditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;

constexpr char ZamCompVST2[] = "/usr/lib/vst/ZamComp-vst.so";

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Messages posted to this thread's windows are handled only while it pumps them, so waiting has to
// dispatch as well as sleep. The condition is tested before the time limit, and after ten seconds
// without success the result is false.
bool PumpUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(HostedEditorPlacement, ARealEditorOpensBesideItsOwnerAndTransientForIt)
{
    if (access(ZamCompVST2, R_OK) != 0)
        GTEST_SKIP() << ZamCompVST2 << " is not installed (Debian package zam-plugins)";
    CXvfbDisplay xvfb{{"-screen", "0", "1600x900x24"}};
    if (!xvfb.IsRunning())
        GTEST_SKIP() << xvfb.GetProblem();
    // Copied into a string because setenv may invalidate the pointer that getenv returned. An
    // empty string stands for an unset variable when the value is put back.
    std::string savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", xvfb.GetName().c_str(), 1);
    // As the other real-editor tests: the plug-in stays mapped for the process.
    dlopen(ZamCompVST2, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The results are not checked: these calls are there to keep the libraries mapped, and a
    // missing one doesn't fail the test here.
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
    ::Display* display = XOpenDisplay(xvfb.GetName().c_str());
    // A connection of the test's own, so the checks below ask the X server directly and not
    // through the presenter.
    ASSERT_NE(display, nullptr);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &OwnerProc;
    windowClass.lpszClassName = u"HostedEditorPlacementOwner";
    RegisterClassExW(&windowClass);
    // The skin's window, as the module's editor host makes it.
    const HWND owner = CreateWindowExW(0, u"HostedEditorPlacementOwner", u"QX Gainhall",
                                       WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 30, 700, 500, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    {
        // Declared before the window and in an inner block: the window goes first, then the
        // adapter, and both are gone before the owner, the display and the presenter are shut
        // down.
        auto adapter = Audio::VSTHost::LoadVSTPlugin(ZamCompVST2, 0);
        ASSERT_TRUE(adapter);
        ASSERT_TRUE(adapter->GetVSTEditor());
        Audio::PluginHost::CPluginEditorWindow window(nullptr);
        ASSERT_TRUE(window.AttachEditor(adapter->GetVSTEditor(), nullptr, owner, false));
        window.PlaceBesideOwner();
        window.Show(true);
        const HWND handle = window.GetNativeHandle();
        const auto editorX = ::Window(Platform::X11::GetXWindow(handle));
        const auto ownerX = ::Window(Platform::X11::GetXWindow(owner));
        ASSERT_NE(editorX, 0u);
        ASSERT_NE(ownerX, 0u);
        // The window may become viewable only some time after Show, so the checks that follow wait
        // for it.
        EXPECT_TRUE(PumpUntil([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, editorX, &attributes) && attributes.map_state == IsViewable;
        }));

        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(display, editorX, &attributes));
        // Window managers leave a window with override_redirect set alone, so it must be false for
        // the editor to be managed.
        EXPECT_FALSE(attributes.override_redirect);
        ::Window transientFor = 0;
        EXPECT_TRUE(XGetTransientForHint(display, editorX, &transientFor));
        EXPECT_EQ(transientFor, ownerX);
        // Beside the owner: right of its window, at its top.
        RECT ownerRect{}, editorRect{};
        GetWindowRect(owner, &ownerRect);
        GetWindowRect(handle, &editorRect);
        // The owner was created at 20 with a width of 700, which puts its right edge at 720 and
        // leaves room beside it on the 1600 wide screen.
        EXPECT_GE(editorRect.left, ownerRect.right);
        EXPECT_EQ(editorRect.top, ownerRect.top);
        int x = 0, y = 0;
        ::Window child = 0;
        // Asks for the position on the root window, because the coordinates in the attributes are
        // relative to the parent, which may be a window manager's frame.
        XTranslateCoordinates(display, editorX, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        EXPECT_GE(x, ownerRect.right);
        // Placed once: where the user moves it later stays.
        SetWindowPos(handle, nullptr, 900, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // A second call must leave the window at 900 and not move it back beside the owner.
        window.PlaceBesideOwner();
        GetWindowRect(handle, &editorRect);
        EXPECT_EQ(editorRect.left, 900);
        SendMessageW(handle, WM_CLOSE, 0, 0);
        // Detaches the editor while the adapter that provides it still exists.
        window.AttachEditor(nullptr, nullptr, nullptr, false);
    }
    DestroyWindow(owner);
    XCloseDisplay(display);
    Platform::X11::StopPresenter();
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", savedDisplay.c_str(), 1);
}

} // namespace
} // namespace Velmo::Tests
