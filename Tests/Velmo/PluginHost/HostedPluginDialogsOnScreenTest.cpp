// The VST 2 shell chooser and the load error box on a private Xvfb display, without hooks of
// the application's: the framework's own dialogs ask the person in front, who answers with
// real keys (XTEST).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "Platform/VST2/ModuleLoader.h"
#include "Platform/Win32/Win32.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "VST2TestModules.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;
using namespace Velmo::Audio::VSTHost;
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for the active window titled `title` to have the display's keyboard, then presses
// `keys` on its own connection; posts WM_QUIT to `thread` (ending the dialog) when it never
// comes.
std::thread Answer(const std::string& display, const char16_t* title, std::vector<KeySym> keys, DWORD thread)
{
    return std::thread([=] {
        ::Display* input = XOpenDisplay(display.c_str());
        const bool shown = input && WaitFor([&] {
            const HWND active = GetActiveWindow();
            WCHAR text[64] = {};
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(input, &focus, &revert);
            // Asked with a bound: the active window may be the test thread's, which stops
            // reading its messages when the dialog ends and then joins this thread.
            ULONG_PTR copied = 0;
            return active &&
                   SendMessageTimeoutW(active, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 200, &copied) &&
                   copied > 0 && std::u16string(text) == title && focus == ::Window(Platform::X11::GetXWindow(active));
        });
        if (!shown)
            PostThreadMessageW(thread, WM_QUIT, 0, 0);
        for (KeySym key : shown ? keys : std::vector<KeySym>{})
        {
            const KeyCode code = XKeysymToKeycode(input, key);
            XTestFakeKeyEvent(input, code, True, CurrentTime);
            XTestFakeKeyEvent(input, code, False, CurrentTime);
            XSync(input, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        if (input)
            XCloseDisplay(input);
    });
}

TEST(HostedPluginDialogsOnScreen, TheShellChooserAndTheLoadErrorAreAnsweredOnTheDisplay)
{
    CXvfbDisplay xvfb;
    if (!xvfb.IsRunning())
        GTEST_SKIP() << xvfb.GetProblem();
    CTemporaryFolder root;
    Platform::VST2::SetDefaultVST2Folders(root.Path().c_str());
    const auto install = [&](const std::string& module, const std::string& relative) {
        const std::string path = root / relative;
        fs::copy_file(VST2ModulePath(module), path, fs::copy_options::overwrite_existing);
        return path;
    };
    const std::string shell = install("VST2TestShell", "Shell.so");
    const std::string broken = install("VST2TestNoEntry", "Broken.so");
    SetHostedPluginChooser(nullptr);
    SetHostedPluginErrorReporter(nullptr);
    Platform::X11::SetLogSink([](const char*) {});
    ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
    const DWORD thread = GetCurrentThreadId();
    CVSTPluginPropertyLoader loader;

    // The second of the shell's plug-ins, chosen with Down and Return.
    std::thread driver = Answer(xvfb.GetName(), u"VST Plug-In Shell - Select", {XK_Down, XK_Return}, thread);
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> value(loader.Load(shell.c_str()));
    driver.join();
    ASSERT_NE(value, nullptr);
    auto* vst = static_cast<CVSTPluginPropertyValue*>(value->GetInterface(CVSTPluginPropertyValue::ClassId));
    EXPECT_EQ(vst->GetUniqueID(), -2);

    // Escape chooses none.
    driver = Answer(xvfb.GetName(), u"VST Plug-In Shell - Select", {XK_Escape}, thread);
    EXPECT_EQ(loader.Load(shell.c_str()), nullptr);
    driver.join();

    // A module that is no plug-in: the error box, dismissed with Return.
    driver = Answer(xvfb.GetName(), u"Error Loading the Plug-In", {XK_Return}, thread);
    EXPECT_EQ(loader.Load(broken.c_str()), nullptr);
    driver.join();
    MSG quit{};
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "a dialog was not shown";

    Platform::X11::StopPresenter();
    Platform::X11::SetLogSink(nullptr);
    Platform::VST2::SetDefaultVST2Folders(nullptr);
}

} // namespace
} // namespace Velmo::Tests
