// The hosted plug-in editor window on a private Xvfb display: a test VST 2 module's editor
// opens inside the X window that shows the editor window, which follows the editor's size,
// idles it on its timer, and closes it with the window; an editor whose own X window is
// destroyed under it is closed, and the editor window stays. A VST 3 view that asks its frame
// for another size gets it on the display, with the size hints a window manager holds to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "Platform/VST2/VST2Interface.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/XvfbDisplay.h"
#include "VST2TestModules.h"
#include "VST3TestModules.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Audio/PluginHost/VST2/VSTEditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3EditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;

// Runs the layer's messages until `done` holds (bounded).
bool PumpUntilDone(const std::function<bool()>& done)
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

// A private display with the presenter on it, and a connection of the test's own.
class PluginEditorWindowDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        if (Platform::X11::IsDisplaySwitchedOff())
            GTEST_SKIP() << "VELMO_HEADLESS switches the display off";
        if (!xvfb.IsRunning())
            GTEST_SKIP() << xvfb.GetProblem();
        ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
        presenting = true;
        display = XOpenDisplay(xvfb.GetName().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
        if (presenting)
            Platform::X11::StopPresenter();
    }

    CXvfbDisplay xvfb;
    ::Display* display = nullptr;
    bool presenting = false;
};

TEST_F(PluginEditorWindowDisplay, OpensATestModulesEditorInsideItsXWindow)
{
    {
        CVST2TestModule module("VST2TestEditor");
        module.Symbol<void (*)(int, int)>("VST2TestSetEditorSize")(320, 240);
        auto idles = module.Symbol<int (*)()>("VST2TestEditIdleCount");
        auto adapter = Audio::VSTHost::LoadVSTPlugin(VST2ModulePath("VST2TestEditor").c_str(), 0);
        ASSERT_TRUE(adapter && adapter->GetVSTEditor());

        Audio::PluginHost::CPluginEditorWindow window(nullptr);
        ASSERT_TRUE(window.AttachEditor(adapter->GetVSTEditor(), nullptr, nullptr, false));
        const HWND handle = window.GetNativeHandle();
        ASSERT_NE(handle, nullptr);
        // The effect got the native window that covers the window's client area.
        const std::uintptr_t native = GetNativeWindow(handle);
        ASSERT_NE(native, 0u);
        char line[64];
        std::snprintf(line, sizeof line, "editor window %lx", static_cast<unsigned long>(native));
        EXPECT_EQ(module.Lines(line).size(), 1u) << module.Log();
        auto nativeSize = [&] {
            XWindowAttributes attributes{};
            XSync(display, False);
            return XGetWindowAttributes(display, ::Window(native), &attributes) != 0
                       ? Core::C2DSize(attributes.width, attributes.height)
                       : Core::C2DSize();
        };
        EXPECT_TRUE(PumpUntilDone([&] { return nativeSize() == Core::C2DSize(320, 240); }))
            << nativeSize().width << " x " << nativeSize().height;

        // The effect sizes its window: the window and its X window follow.
        module.CallHost(Platform::VST2::audioMasterCanDo, 0, 0, const_cast<char*>("sizeWindow"));
        module.CallHost(Platform::VST2::audioMasterSizeWindow, 400, 300);
        EXPECT_TRUE(PumpUntilDone([&] { return nativeSize() == Core::C2DSize(400, 300); }))
            << nativeSize().width << " x " << nativeSize().height;

        // Idle calls arrive on the window's timer.
        const int before = idles();
        EXPECT_TRUE(PumpUntilDone([&] { return idles() >= before + 2; }));

        // The close box closes the effect's editor.
        module.Clear();
        SendMessageW(handle, WM_CLOSE, 0, 0);
        EXPECT_EQ(module.Lines("op 15 ").size(), 1u) << module.Log();
        EXPECT_EQ(window.GetNativeHandle(), nullptr);

        // The editor destroys the window it made inside ours (made here from another display
        // connection, as the editor's own would be): its editor is closed, the window stays.
        ASSERT_TRUE(window.AttachEditor(adapter->GetVSTEditor(), nullptr, nullptr, false));
        const HWND second = window.GetNativeHandle();
        const ::Window host = ::Window(GetNativeWindow(second));
        ASSERT_NE(host, 0u);
        const ::Window own = XCreateSimpleWindow(display, host, 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(display, own);
        XSync(display, False);
        module.Clear();
        XDestroyWindow(display, own);
        XSync(display, False);
        EXPECT_TRUE(PumpUntilDone([&] { return window.GetEditor() == nullptr; }));
        EXPECT_EQ(module.Lines("op 15 ").size(), 1u) << module.Log();
        EXPECT_EQ(window.GetNativeHandle(), second);
        EXPECT_TRUE(IsWindow(second));
        EXPECT_NE(GetNativeWindow(second), 0u);
        window.AttachEditor(nullptr, nullptr, nullptr, false);
    }
}

TEST_F(PluginEditorWindowDisplay, AVST3ViewsResizeRequestResizesItsXWindowAndHints)
{
    {
        CVST3TestModule module("VST3TestEffect");
        module.Call<void (*)(int)>("VST3TestSetView", 1);
        auto adapter = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
        ASSERT_TRUE(adapter && adapter->GetVST3Editor());
        Audio::PluginHost::CPluginEditorWindow window(nullptr);
        ASSERT_TRUE(window.AttachEditor(adapter->GetVST3Editor(), nullptr, nullptr, false));
        window.Show(true);
        const ::Window native = ::Window(GetNativeWindow(window.GetNativeHandle()));
        ASSERT_NE(native, 0u);
        // The X window's size and the fixed size its hints give.
        auto shown = [&] {
            XWindowAttributes attributes{};
            XSizeHints hints{};
            long supplied = 0;
            XSync(display, False);
            if (!XGetWindowAttributes(display, native, &attributes) ||
                !XGetWMNormalHints(display, native, &hints, &supplied) || !(hints.flags & PMinSize) ||
                !(hints.flags & PMaxSize))
                return std::string("(none)");
            return std::to_string(attributes.width) + "x" + std::to_string(attributes.height) + " hints " +
                   std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height) + ".." +
                   std::to_string(hints.max_width) + "x" + std::to_string(hints.max_height);
        };
        EXPECT_TRUE(PumpUntilDone([&] { return shown() == "400x300 hints 400x300..400x300"; })) << shown();
        ASSERT_EQ(module.Symbol<int (*)(int, int)>("VST3TestRequestViewSize")(640, 480), Steinberg::kResultOk);
        EXPECT_TRUE(PumpUntilDone([&] { return shown() == "640x480 hints 640x480..640x480"; })) << shown();
        window.AttachEditor(nullptr, nullptr, nullptr, false);
    }
}

} // namespace
} // namespace Velmo::Tests
