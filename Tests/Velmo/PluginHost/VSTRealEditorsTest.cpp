// Editors of real Debian VST 2 and VST 3 plug-ins opened in a window of the layer, shown on
// a private Xvfb display: the plug-in maps its window inside the native window we hand out,
// and a screenshot of the display is written under the test's output folder.
#include <gtest/gtest.h>

#include <cairo.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "Platform/VST3/ForeignCalls.h"
#include "Platform/VST3/VST3Module.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/XvfbDisplay.h"
#include "Velmo/Audio/PluginHost/VST2/VSTEditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3EditorAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;

constexpr char ZamCompVST2[] = "/usr/lib/vst/ZamComp-vst.so";
constexpr char ZamCompVST3[] = "/usr/lib/vst3/ZamComp.vst3";

class RealEditors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xvfb.IsRunning())
            GTEST_SKIP() << xvfb.GetProblem();
        // The plug-ins open their own connection to the display named by DISPLAY.
        if (const char* previous = std::getenv("DISPLAY"))
            savedDisplay = previous;
        setenv("DISPLAY", xvfb.GetName().c_str(), 1);
        ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
        display = XOpenDisplay(xvfb.GetName().c_str());
        ASSERT_NE(display, nullptr);

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = u"VelmoRealEditorTest";
        RegisterClassExW(&windowClass);
        top = CreateWindowExW(0, u"VelmoRealEditorTest", u"Editor", WS_POPUP | WS_VISIBLE, 0, 0, 760, 560, nullptr,
                              nullptr, nullptr, nullptr);
        slot = CreateWindowExW(0, u"VelmoRealEditorTest", u"", WS_CHILD | WS_VISIBLE, 10, 10, 740, 540, top, nullptr,
                               nullptr, nullptr);
        native = ::Window(GetNativeWindow(slot));
        ASSERT_NE(native, 0u);
    }

    void TearDown() override
    {
        if (top)
            DestroyWindow(top);
        if (display)
            XCloseDisplay(display);
        Platform::X11::StopPresenter();
        if (savedDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
    }

    int ChildCount()
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, native, &root, &parent, &children, &count))
            return -1;
        if (children)
            XFree(children);
        return int(count);
    }

    // Runs the layer's messages and `idle` until `done` holds (bounded).
    bool RunUntil(const std::function<void()>& idle, const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The display's whole screen as a PNG under the test's output folder.
    void Screenshot(const std::string& name)
    {
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height),
                                  AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data[y * stride + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        cairo_surface_mark_dirty(surface);
        XDestroyImage(image);
        // Beside the test program, wherever it is run from.
        const std::filesystem::path folder =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "editor-screenshots";
        mkdir(folder.c_str(), 0755);
        const std::string path = (folder / (name + ".png")).string();
        EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        EXPECT_EQ(access(path.c_str(), R_OK), 0);
    }

    // One server start serves both editors.
    void VST2EditorEmbedsInTheSlotWindow();
    void VST3EditorEmbedsAndRunsOnTheRunLoop();

    CXvfbDisplay xvfb;
    std::string savedDisplay;
    ::Display* display = nullptr;
    HWND top = nullptr;
    HWND slot = nullptr;
    ::Window native = 0;
};

void RealEditors::VST2EditorEmbedsInTheSlotWindow()
{
    if (access(ZamCompVST2, R_OK) != 0)
    {
        std::printf("%s is not installed (Debian package zam-plugins): not tried\n", ZamCompVST2);
        return;
    }
    auto adapter = Audio::VSTHost::LoadVSTPlugin(ZamCompVST2, 0);
    ASSERT_TRUE(adapter);
    Audio::VSTHost::CVSTEditorAdapter* editor = adapter->GetVSTEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->Open(slot));
    EXPECT_GT(editor->GetSize().width, 0);
    EXPECT_TRUE(RunUntil([&] { editor->Idle(); }, [&] { return ChildCount() > 0; }));
    // A few idle rounds let the editor draw before the screenshot.
    for (int i = 0; i < 10; ++i)
        editor->Idle();
    XSync(display, False);
    Screenshot("ZamComp-vst");
    editor->Close();
    EXPECT_TRUE(RunUntil([&] {}, [&] { return ChildCount() == 0; }));
    adapter.reset();
    // The slot's window survives the editor.
    EXPECT_TRUE(IsWindow(slot));
}

void RealEditors::VST3EditorEmbedsAndRunsOnTheRunLoop()
{
    if (access(ZamCompVST3, R_OK) != 0)
    {
        std::printf("%s is not installed (Debian package zam-plugins): not tried\n", ZamCompVST3);
        return;
    }
    // The module's audio class.
    Steinberg::FUID classId;
    {
        Platform::VST3::ModuleHandle module = Platform::VST3::LoadVST3Module(ZamCompVST3);
        ASSERT_TRUE(module);
        Steinberg::IPluginFactory* factory = Platform::VST3::GetVST3Factory(module);
        ASSERT_TRUE(factory);
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};
            if (factory->getClassInfo(i, &info) == Steinberg::kResultOk &&
                std::string(info.category, strnlen(info.category, sizeof info.category)) == "Audio Module Class")
                classId = Steinberg::FUID(info.cid);
        }
        factory->release();
        Platform::VST3::FreeVST3Module(module);
    }
    ASSERT_TRUE(classId.IsValid());
    auto adapter = Audio::VST3Host::LoadVST3Plugin(ZamCompVST3, classId);
    ASSERT_TRUE(adapter);
    Audio::VST3Host::CVST3EditorAdapter* editor = adapter->GetVST3Editor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->Open(slot));
    EXPECT_GT(editor->GetSize().width, 0);
    // The editor lives on the run loop's timers and descriptors, served by our messages.
    EXPECT_TRUE(RunUntil([] {}, [&] { return ChildCount() > 0; }));
    RunUntil([] {}, [n = 0]() mutable { return ++n > 10; });
    XSync(display, False);
    Screenshot("ZamComp-vst3");
    editor->Close();
    EXPECT_TRUE(RunUntil([] {}, [&] { return ChildCount() == 0; }));
    adapter.reset();
    EXPECT_TRUE(IsWindow(slot));
}

TEST_F(RealEditors, DebianEditorsEmbedInTheSlotWindow)
{
    // Kept mapped for the process, so that a leak a plug-in makes itself is reported under its
    // own module (which Tests/lsan.supp lets go) rather than an unknown one.
    dlopen(ZamCompVST2, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    dlopen(Platform::VST3::ResolveVST3Binary(ZamCompVST3).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The same for the GL libraries their editors draw with.
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    VST2EditorEmbedsInTheSlotWindow();
    VST3EditorEmbedsAndRunsOnTheRunLoop();
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
