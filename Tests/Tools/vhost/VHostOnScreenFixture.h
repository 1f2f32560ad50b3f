#pragma once

// The common ground of the on-screen cases: a private X display (under a small window manager
// when the case's parameter is true), a home folder of the case's own, and vhost started on
// that display as a child process, its editor's window found.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "XDriver.h"

namespace VHostOnScreenTests
{

// The product's editor window.
constexpr int EditorWidth = 1280, EditorHeight = 780;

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
        if (!x->WaitForWindow(EditorWidth, EditorHeight, 30.0, editor))
            return ::testing::AssertionFailure() << "no editor window; vhost said: " << vhost.Output()
                                                 << vhost.Errors();
        return ::testing::AssertionSuccess();
    }

    // Waits on events rather than for fixed times, so that a slow (sanitizer) build passes:
    // until `done` holds, polled every 20 ms, for at most `seconds`; whether it held.
    template <class Done>
    bool WaitUntil(Done done, double seconds = 30.0)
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

    Velmo::Tests::CTemporaryFolder home, folder;
    std::unique_ptr<Velmo::Tests::CXvfbDisplay> xvfb;
    std::unique_ptr<Velmo::Tests::CXDriver> x;
    Velmo::Tests::CChildProcess manager, vhost;
    Velmo::Tests::CXDriver::SWindow editor;
};

} // namespace VHostOnScreenTests
