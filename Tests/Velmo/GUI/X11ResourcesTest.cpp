// The display's "Xft.dpi" resource as the X11 presenter reads it: a number in the C locale
// whatever the process's numeric locale is, from its own line of the resource text only.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/X11/X11Presenter.h"
#include "Platform/X11/X11Resources.h"
#include "Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace Velmo::Tests::X11ResourcesTestLocal
{
namespace
{

// Sets the process's numeric locale to one that writes a decimal comma (when the system has
// one) and restores the previous one.
class CCommaLocale
{
public:
    CCommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        previous = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_NUMERIC, name))
            {
                active = true;
                break;
            }
    }
    ~CCommaLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    CCommaLocale(const CCommaLocale&) = delete;
    CCommaLocale& operator=(const CCommaLocale&) = delete;

    bool active = false;

private:
    std::string previous;
};

TEST(X11Resources, XftDpiIsReadInTheCLocaleFromItsOwnLine)
{
    const CCommaLocale comma;
    if (!comma.active)
        std::printf("no locale with a decimal comma here: the table runs in the C locale\n");
    const struct
    {
        const char* resources;
        unsigned dpi;
    } cases[] = {
        {"Xft.dpi:\t96\n", 96},
        {"Xft.dpi:\t144.6\n", 145},
        {"Xft.antialias:\t1\nXft.dpi:  120.4\nXft.hinting:\t1\n", 120},
        {"  Xft.dpi : 192", 192},
        {"Xft.dpi:\t95.5", 96},
        {"Xft.dpi:\t144,6\n", 144}, // the comma ends the number
        {"Xft.dpi:\tmany\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t0.2\n", 0},
        {"Xft.dpi:\t1e300\n", 0},
        {"Xft.dpi:\tnan\n", 0},
        {"Xft.dpi:", 0},
        {"Xft.dpix:\t96\n", 0},
        {"MyXft.dpi:\t96\n", 0},
        {"*foreground: Xft.dpi: 96\n", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::X11::Detail::XftDpi(c.resources), c.dpi) << (c.resources ? c.resources : "(null)");
}

// Through the presenter: a display whose resources give 144.6 dots per inch makes the system
// DPI 145 under a decimal-comma locale too (not 144, as "144" read up to the point would).
TEST(X11Resources, ThePresenterTakesTheDisplaysXftDpiUnderADecimalCommaLocale)
{
    CXvfbDisplay xvfb{{"-dpi", "96"}};
    if (!xvfb.IsRunning())
        GTEST_SKIP() << xvfb.GetProblem();
    const CCommaLocale comma;
    ::Display* display = XOpenDisplay(xvfb.GetName().c_str());
    ASSERT_NE(display, nullptr);
    static const char resources[] = "Xft.antialias:\t1\nXft.dpi:\t144.6\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources), int(sizeof(resources) - 1));
    XSync(display, False);
    ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
    const Win32::DPI_AWARENESS_CONTEXT before =
        Win32::SetThreadDpiAwarenessContext(Win32::DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    EXPECT_EQ(Win32::GetDpiForSystem(), 145u);
    Win32::SetThreadDpiAwarenessContext(before);
    Platform::X11::StopPresenter();
    XCloseDisplay(display);
    Win32::Testing::SetSystemDpi(96);
    Win32::Testing::SetScreenSize(1920, 1080);
}

} // namespace
} // namespace Velmo::Tests::X11ResourcesTestLocal
