// Editors shown in the plug-in editor window (the window a slot opens its plug-in's editor in)
// on a private Xvfb display: the editors of real Debian VST 2 and VST 3 plug-ins and a test
// VST 3 module's view map their own windows inside the native window we hand out, and a
// screenshot of the display is written under the test's output folder for each.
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
#include "VST3TestModules.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Audio/Plugin/PluginEditor.h"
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
    }

    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        Platform::X11::StopPresenter();
        if (savedDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE);
    }

    // The first window inside `parent`; 0 when there is none.
    ::Window FirstChild(::Window parent)
    {
        ::Window root = 0, up = 0, *children = nullptr, first = 0;
        unsigned count = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) && count > 0)
            first = children[0];
        if (children)
            XFree(children);
        return first;
    }

    // Runs the layer's messages (the editor window's idle timer and the VST 3 run loop among
    // them) until `done` holds (bounded).
    static bool PumpUntil(const std::function<bool()>& done)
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

    // The screen's pixel at the centre of `window`.
    uint32_t PixelAtCentre(::Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), attributes.width / 2,
                              attributes.height / 2, &x, &y, &child);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
        const uint32_t pixel = image ? uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF : 0;
        if (image)
            XDestroyImage(image);
        return pixel;
    }

    // Opens `editor` in a plug-in editor window on the display: the editor maps its own window
    // inside ours and draws; the screenshot shows it. The close box closes the editor, whose
    // window then goes. `expectedColour` (when not 0) is the colour the editor fills with.
    void ShowInEditorWindow(Audio::Plugin::IPluginEditor* editor, const std::string& shot,
                            uint32_t expectedColour = 0)
    {
        Audio::PluginHost::CPluginEditorWindow window(nullptr);
        ASSERT_TRUE(window.AttachEditor(editor, nullptr, nullptr, false));
        window.Show(true);
        const HWND handle = window.GetNativeHandle();
        const ::Window native = ::Window(GetNativeWindow(handle));
        ASSERT_NE(native, 0u);
        EXPECT_GT(editor->GetSize().width, 0);
        ::Window own = 0;
        EXPECT_TRUE(PumpUntil([&] {
            own = FirstChild(native);
            XWindowAttributes attributes{};
            return own && XGetWindowAttributes(display, own, &attributes) && attributes.map_state == IsViewable;
        }));
        // A few idle rounds let the editor draw before the screenshot.
        PumpUntil([n = 0]() mutable { return ++n > 20; });
        XSync(display, False);
        Screenshot(shot);
        if (expectedColour != 0 && own)
        {
            EXPECT_EQ(PixelAtCentre(own), expectedColour);
        }
        SendMessageW(handle, WM_CLOSE, 0, 0);
        EXPECT_EQ(window.GetNativeHandle(), nullptr);
        EXPECT_EQ(editor->GetSize().width, 0);
        window.AttachEditor(nullptr, nullptr, nullptr, false);
    }

    // One server start serves every editor.
    void DebianVST2Editor();
    void DebianVST3Editor();
    void TestModuleVST3View();

    CXvfbDisplay xvfb;
    std::string savedDisplay;
    ::Display* display = nullptr;
};

void RealEditors::DebianVST2Editor()
{
    if (access(ZamCompVST2, R_OK) != 0)
    {
        std::printf("%s is not installed (Debian package zam-plugins): not tried\n", ZamCompVST2);
        return;
    }
    auto adapter = Audio::VSTHost::LoadVSTPlugin(ZamCompVST2, 0);
    ASSERT_TRUE(adapter);
    ASSERT_TRUE(adapter->GetVSTEditor());
    ShowInEditorWindow(adapter->GetVSTEditor(), "ZamComp-vst");
}

void RealEditors::DebianVST3Editor()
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
    ASSERT_TRUE(adapter->GetVST3Editor());
    ShowInEditorWindow(adapter->GetVST3Editor(), "ZamComp-vst3");
}

void RealEditors::TestModuleVST3View()
{
    CVST3TestModule module("VST3TestEffect");
    module.Call<void (*)(int)>("VST3TestSetView", 4); // maps a window of its own
    auto adapter = Audio::VST3Host::LoadVST3Plugin(VST3ModulePath("VST3TestEffect").c_str(), VST3EffectClass);
    ASSERT_TRUE(adapter);
    ASSERT_TRUE(adapter->GetVST3Editor());
    // The view's timer runs on the frame's run loop while the editor is shown.
    const int ticks = module.Symbol<int (*)()>("VST3TestViewTimerTicks")();
    ShowInEditorWindow(adapter->GetVST3Editor(), "VST3TestEffect", 0x2E8B57);
    EXPECT_GT(module.Symbol<int (*)()>("VST3TestViewTimerTicks")(), ticks);
    EXPECT_EQ(module.Lines("view.removed").size(), 1u) << module.Log();
}

TEST_F(RealEditors, EditorsMapTheirWindowsInsideTheEditorWindow)
{
    // Kept mapped for the process, so that a leak a plug-in makes itself is reported under its
    // own module (which Tests/lsan.supp lets go) rather than an unknown one.
    dlopen(ZamCompVST2, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    dlopen(Platform::VST3::ResolveVST3Binary(ZamCompVST3).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The same for the GL libraries their editors draw with.
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    DebianVST2Editor();
    DebianVST3Editor();
    TestModuleVST3View();
}

} // namespace
} // namespace Velmo::Tests

VELMO_VST3_FOREIGN_CALLS_END
