#pragma once

// The common ground of the on-screen cases: a private X display (under a small window manager
// when the case's parameter is true), a home folder of the case's own, and vhost started on
// that display as a child process, its editor's window found.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "XDriver.h"

namespace VHostOnScreenTests
{

// The product's editor window.
constexpr int EditorWidth = 1280, EditorHeight = 780;

// How many times longer than a plain build's a step may take: a sanitizer build on a busy
// machine (load 23 to 50) took minutes to a window that a plain one shows in seconds, and a
// hosted plug-in's OpenGL editor even longer.
constexpr double Patience = Velmo::Tests::SanitizedBuild ? 8.0 : 1.0;
// The most a walk waits for one thing it looks for (a window, pixels, a line, an exit).
constexpr double WaitBound = 30.0 * Patience;
// The most it waits for vhost's first window while vhost runs: a tsan build on a busy machine
// took 87 s to it.
constexpr double StartBound = Velmo::Tests::SanitizedBuild ? 900.0 : 300.0;

class CVHostOnScreenFixture : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!Velmo::Tests::CChildProcess::CanRedirectHome(why))
            GTEST_SKIP() << why;
        xvfb = std::make_unique<Velmo::Tests::CXvfbDisplay>(std::vector<std::string>{"-screen", "0", "1920x1080x24"});
        if (!xvfb->IsRunning())
            GTEST_SKIP() << xvfb->GetProblem();
        x = std::make_unique<Velmo::Tests::CXDriver>(xvfb->GetName());
        if (!x->IsReady())
            GTEST_SKIP() << x->GetProblem();
        if (GetParam())
        {
            if (access("/usr/bin/openbox", X_OK) != 0)
                GTEST_SKIP() << "openbox is not installed (Debian package openbox): the cases under a window "
                                "manager are skipped";
            ASSERT_TRUE(manager.Start({"/usr/bin/openbox", "--sm-disable"}, Options("openbox"))) << manager.GetProblem();
            for (int i = 0; i < 200 && !x->HasWindowManager(); ++i)
                x->Pause(50);
            ASSERT_TRUE(x->HasWindowManager()) << manager.Errors();
        }
    }
    void TearDown() override
    {
        if (vhost.IsRunning())
            vhost.Wait(0.0);
        if (manager.IsRunning())
        {
            manager.Signal(SIGTERM);
            manager.Wait(5.0);
        }
    }
    Velmo::Tests::CChildProcess::SOptions Options(const std::string& name)
    {
        Velmo::Tests::CChildProcess::SOptions options;
        options.environment = {{"DISPLAY", xvfb->GetName()}, {"VELMO_HEADLESS", ""}};
        options.home = home.Path();
        options.outputPath = home.Path() + "/" + name + ".out";
        options.errorPath = home.Path() + "/" + name + ".err";
        return options;
    }
    // Starts vhost with `arguments` and finds the editor's window on the screen (`editor`).
    ::testing::AssertionResult StartVhost(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), VHOST_TEST_PROGRAM);
        if (!vhost.Start(arguments, Options("vhost")))
            return ::testing::AssertionFailure() << vhost.GetProblem();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(StartBound);
        while (!x->WaitForWindow(EditorWidth, EditorHeight, 1.0, editor))
        {
            if (!vhost.IsRunning() || std::chrono::steady_clock::now() > limit)
                return ::testing::AssertionFailure() << "no editor window; vhost said: " << vhost.Output()
                                                     << vhost.Errors();
        }
        return ::testing::AssertionSuccess();
    }

    // Waits on events rather than for fixed times, so that a slow (sanitizer) build passes:
    // until `done` holds, polled every 20 ms, for at most `seconds`; whether it held.
    template <class Done>
    bool WaitUntil(Done done, double seconds = WaitBound)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            x->Pause(20);
        }
        return true;
    }

    // Until what `grab` shows (pixels, or any value) stays the same for `quietMs`: the program
    // has drawn what it had to draw there.
    template <class Grab>
    bool WaitForStill(Grab grab, int quietMs = 250, double seconds = WaitBound)
    {
        auto last = grab();
        auto since = std::chrono::steady_clock::now();
        return WaitUntil(
            [&] {
                auto now = grab();
                if (now != last)
                {
                    last = std::move(now);
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(quietMs);
            },
            seconds);
    }
    // Until `window`'s place and size hold still for `quietMs` (a window manager and a busy
    // program may move and size a window a while after it shows); whether they did.
    bool WaitForStillPlace(Window window, int quietMs = 500)
    {
        return WaitForStill(
            [&] {
                std::vector<int> geometry(4, 0);
                if (!x->GeometryOf(window, geometry[0], geometry[1], geometry[2], geometry[3]))
                    geometry.clear();
                return geometry;
            },
            quietMs);
    }
    // A top-level window other than the mixer's: a menu (a window the window manager leaves
    // alone) with `menu`, else a window (a dialog, an editor); none when there is none.
    std::optional<Velmo::Tests::CXDriver::SWindow> ShownBesideTheMixer(bool menu)
    {
        const Window mixer = x->TopLevelOf(editor.window);
        for (const Velmo::Tests::CXDriver::SWindow& window : x->TopLevelWindows())
            if (window.window != mixer && window.overrideRedirect == menu && window.width > 20)
                return window;
        return std::nullopt;
    }
    // Whether vhost cancelled the modal element a step opened unattended (`line` on its error
    // stream; it has no on-screen form for it here): a menu with `menu`, else a modal window.
    // Waited for until that line comes or the element shows and has drawn itself, so that the
    // next step goes to it.
    bool Unattended(const std::string& line, bool menu = true)
    {
        std::optional<Velmo::Tests::CXDriver::SWindow> shown;
        WaitUntil([&] {
            shown = ShownBesideTheMixer(menu);
            return shown || vhost.Errors().find(line) != std::string::npos;
        });
        if (shown)
            WaitForStill([&] { return x->Grab(shown->x, shown->y, shown->width, shown->height); }, 150);
        return vhost.Errors().find(line) != std::string::npos;
    }

    // The top-level windows other than the mixer's (or the frame around it) wider than
    // `otherMinimumWidth`, menus left out.
    std::vector<Velmo::Tests::CXDriver::SWindow> OtherWindows()
    {
        std::vector<Velmo::Tests::CXDriver::SWindow> found;
        for (const Velmo::Tests::CXDriver::SWindow& window : x->TopLevelWindows())
            if (!window.overrideRedirect && window.width > otherMinimumWidth &&
                !(window.x <= editor.x && window.y <= editor.y && window.x + window.width >= editor.x + EditorWidth &&
                  window.y + window.height >= editor.y + EditorHeight))
                found.push_back(window);
        return found;
    }
    // The window a step opened beside the mixer (a dialog, an editor): waited for until
    // `count` windows show there and the last of them has drawn itself (held still); none when
    // they did not.
    std::optional<Velmo::Tests::CXDriver::SWindow> OpenedWindow(size_t count = 1)
    {
        if (!WaitUntil([&] { return OtherWindows().size() >= count; }))
            return std::nullopt;
        const std::vector<Velmo::Tests::CXDriver::SWindow> others = OtherWindows();
        if (others.empty())
            return std::nullopt;
        const Velmo::Tests::CXDriver::SWindow window = others.back();
        // A plug-in's editor may animate: then it is taken as drawn after a while.
        WaitForStill([&] { return x->Grab(window.x, window.y, window.width, window.height); }, 150, 10.0 * Patience);
        return window;
    }
    // Until `window` is gone from the screen; whether it went.
    bool WaitForGone(const Velmo::Tests::CXDriver::SWindow& window)
    {
        return WaitUntil([&] {
            for (const Velmo::Tests::CXDriver::SWindow& shown : x->TopLevelWindows())
                if (shown.window == window.window)
                    return false;
            return true;
        });
    }
    // Until the keyboard is in `window`'s top-level window (a window manager, or vhost without
    // one, moves it there a while after a click); whether it came. Keys sent before would go
    // to the window that had it.
    bool WaitForKeyboard(Window window)
    {
        const Window top = x->TopLevelOf(window);
        return top != 0 && WaitUntil([&] {
                   const Window focus = x->KeyboardFocus();
                   return focus != 0 && x->TopLevelOf(focus) == top;
               });
    }
    // Until no menu shows beside the mixer; whether none did.
    bool WaitForNoMenu()
    {
        return WaitUntil([&] { return !ShownBesideTheMixer(true); });
    }

    // Windows beside the mixer narrower than this are not counted (OtherWindows).
    int otherMinimumWidth = 100;
    Velmo::Tests::CTemporaryFolder home, folder;
    std::unique_ptr<Velmo::Tests::CXvfbDisplay> xvfb;
    std::unique_ptr<Velmo::Tests::CXDriver> x;
    Velmo::Tests::CChildProcess manager, vhost;
    Velmo::Tests::CXDriver::SWindow editor;
};

} // namespace VHostOnScreenTests
