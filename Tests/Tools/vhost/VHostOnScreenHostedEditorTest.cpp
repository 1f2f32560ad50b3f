// vhost's mixer hosting another maker's plug-in editor, as a user meets it on a private X
// display (once bare, once under a small window manager): where the editor's window opens and
// stays, that it keeps drawing under the mixer's menus and dialogs, and that its own resize
// handle resizes its window.

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VHostOnScreen.h"
#include "XDriver.h"

namespace VHostOnScreenTests
{
using Velmo::Tests::CXDriver;

// A Debian VST3 in IN1's first slot, its editor shown from the slot's menu: a window of its
// own, transient for the mixer and centred over it (its position params are bound but not
// set). Under a window manager the user drags it elsewhere; the saved state keeps the place,
// the next `vhost edit --load-state` opens the editor there, and "Center Editor" centres it.
TEST_P(VHostOnScreen, AHostedEditorOpensCentredOverTheMixerAndKeepsItsPlace)
{
    const char* const plugin = "/usr/lib/vst3/ZamComp.vst3";
    if (access(plugin, R_OK) != 0)
        GTEST_SKIP() << plugin << " is missing (Debian package zam-plugins)";
    const std::string slot = std::string("IN1 Slot 1=") + plugin, state = Path("placed.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--slot", slot, "--save-state", state}));
    const Window mixerTop = x->TopLevelOf(editor.window);
    CXDriver::SWindow mixer;
    for (const CXDriver::SWindow& window : x->TopLevelWindows())
        if (window.window == mixerTop)
            mixer = window;
    ASSERT_NE(mixer.window, 0u);
    SShownEditor first;
    const ::testing::AssertionResult opened = ShowIn1Editor(first);
    if (!opened && std::string(opened.message()) == "unattended")
        GTEST_SKIP() << "needs on-screen menus";
    ASSERT_TRUE(opened);
    x->Screenshot(ShotsFolder() + "/hosted-editor-centred" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    EXPECT_EQ(x->TopLevelOf(x->TransientFor(first.client)), mixerTop) << "not transient for the mixer";
    // Centred over the mixer (the screen's centre lies 320 and 140 pixels away).
    const auto centre = [](const CXDriver::SWindow& window) {
        return SPoint{window.x + window.width / 2, window.y + window.height / 2};
    };
    const auto centred = [&] {
        const std::vector<CXDriver::SWindow> shown = OtherWindows();
        return shown.size() == 1 && std::abs(centre(shown.front()).x - centre(mixer).x) <= 16 &&
               std::abs(centre(shown.front()).y - centre(mixer).y) <= 16;
    };
    // A busy window manager may frame and place the editor a while after it shows: where it
    // comes to rest is judged, and grabbed below.
    const CXDriver::SWindow shownAt = first.frame;
    WaitUntil(centred);
    WaitForStillPlace(first.client);
    if (const std::vector<CXDriver::SWindow> shown = OtherWindows(); shown.size() == 1)
        first.frame = shown.front();
    if (shownAt.x != first.frame.x || shownAt.y != first.frame.y)
        std::printf("note: the editor showed at %d,%d and came to rest at %d,%d\n", shownAt.x, shownAt.y, first.frame.x,
                    first.frame.y);
    EXPECT_NEAR(centre(first.frame).x, centre(mixer).x, 16);
    EXPECT_NEAR(centre(first.frame).y, centre(mixer).y, 16);
    if (!GetParam())
    {
        ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
        return;
    }
    // The user drags the editor by its title bar (the frame's top, above its own window).
    int insideX = 0, insideY = 0;
    ASSERT_TRUE(x->PlaceOf(first.client, insideX, insideY));
    const int grabX = first.frame.x + first.frame.width / 2, grabY = (first.frame.y + insideY) / 2;
    x->Drag(grabX, grabY, grabX + 400, grabY + 200);
    int movedX = 0, movedY = 0;
    WaitUntil([&] {
        return x->PlaceOf(first.client, movedX, movedY) && std::abs(movedX - insideX - 400) <= 2 &&
               std::abs(movedY - insideY - 200) <= 2;
    });
    ASSERT_TRUE(x->PlaceOf(first.client, movedX, movedY));
    EXPECT_NEAR(movedX - insideX, 400, 2);
    EXPECT_NEAR(movedY - insideY, 200, 2);
    // vhost takes the new place from the display's events in their order: a menu opened and
    // closed after the move shows that it has had them all before it is asked to end.
    // (A click the busy window manager swallowed only costs the wait.)
    Click({1050, 22}, 3);
    if (WaitForMenu())
    {
        x->Key(XK_Escape);
        WaitForNoMenu();
    }
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();

    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--load-state", state}));
    SShownEditor second;
    ASSERT_TRUE(ShowIn1Editor(second));
    int againX = 0, againY = 0;
    if (x->PlaceOf(second.client, againX, againY) && (againX != movedX || againY != movedY))
        std::printf("note: the reopened editor showed at %d,%d before its kept place\n", againX, againY);
    // Until the editor stands where it was left (a busy window manager may first show it where
    // it places a window by itself).
    WaitUntil([&] {
        return x->PlaceOf(second.client, againX, againY) && std::abs(againX - movedX) <= 2 &&
               std::abs(againY - movedY) <= 2;
    });
    ASSERT_TRUE(x->PlaceOf(second.client, againX, againY));
    EXPECT_NEAR(againX, movedX, 2);
    EXPECT_NEAR(againY, movedY, 2);
    // "Center Editor", the sixth item of a live plug-in's menu, brings it back over the mixer.
    Click(layout.in1Slot1);
    ASSERT_TRUE(WaitForMenu()) << "no menu on the slot; " << vhost.Errors();
    for (int i = 0; i < 6; ++i)
        x->Key(XK_Down);
    x->Key(XK_Return);
    ASSERT_TRUE(WaitForNoMenu()) << "the slot's menu stayed after Return";
    WaitUntil(centred);
    const std::vector<CXDriver::SWindow> again = OtherWindows();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NEAR(centre(again.front()).x, centre(mixer).x, 16);
    EXPECT_NEAR(centre(again.front()).y, centre(mixer).y, 16);
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// ZamComp's editor over the mixer keeps drawing and taking the mouse while the mixer's menus
// and dialogs come and go over it: 50 rounds of a panel menu (every fifth round the slot's
// menu, every tenth the Global Settings dialog) closed with Escape, then a drag on the
// editor's Attack knob that must show on the screen.
TEST_P(VHostOnScreen, AHostedEditorKeepsDrawingAfterMenusAndDialogsOverIt)
{
    const char* const plugin = "/usr/lib/vst3/ZamComp.vst3";
    if (access(plugin, R_OK) != 0)
        GTEST_SKIP() << plugin << " is missing (Debian package zam-plugins)";
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--slot", std::string("IN1 Slot 1=") + plugin}));
    SShownEditor shown;
    const ::testing::AssertionResult opened = ShowIn1Editor(shown);
    if (!opened && std::string(opened.message()) == "unattended")
        GTEST_SKIP() << "needs on-screen menus";
    ASSERT_TRUE(opened);
    // A busy window manager may still be placing the editor: its knob and the ground above it
    // are taken where it comes to rest.
    WaitForStillPlace(shown.client);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x->GeometryOf(shown.client, left, top, width, height));
    // The Attack knob, the editor's first, and the mixer's empty ground just above the editor.
    const int knobX = left + 44, knobY = top + 65;
    const SPoint ground{left - editor.x + 200, top - editor.y - 40};
    const auto knob = [&] { return x->Grab(knobX - 35, knobY - 35, 70, 70); };
    // The slot's menu that opened the editor is gone before the pop-ups standing are noted: a
    // later menu may reuse its window.
    WaitForNoMenu();
    std::vector<Window> baseline;
    for (const CXDriver::SWindow& window : x->TopLevelWindows())
        if (window.overrideRedirect)
            baseline.push_back(window.window);
    const auto menuShown = [&] {
        for (const CXDriver::SWindow& window : x->TopLevelWindows())
            if (window.overrideRedirect && std::find(baseline.begin(), baseline.end(), window.window) == baseline.end())
                return true;
        return false;
    };
    // What the screen shows when a step finds no menu: the windows standing, whether a second
    // right click there shows one (the first one's loss passes), and vhost's words.
    const auto noMenu = [&](int round) {
        x->Screenshot(ShotsFolder() + "/hosted-editor-no-menu" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920,
                      1080);
        std::string windows;
        for (const CXDriver::SWindow& window : x->TopLevelWindows())
            windows += " " + std::to_string(window.window) + (window.overrideRedirect ? " (pop-up)" : "") + " at " +
                       std::to_string(window.x) + "," + std::to_string(window.y) + " " +
                       std::to_string(window.width) + "x" + std::to_string(window.height);
        Click(ground, 3);
        const bool again = WaitUntil(menuShown);
        return testing::Message() << "round " << round << ": no menu; windows:" << windows << "; a second click "
                                  << (again ? "shows one" : "shows none either") << "; " << vhost.Errors();
    };
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 50; ++round)
    {
        if (round % 10 == 9)
        {
            Click(ground, 3);
            ASSERT_TRUE(WaitUntil(menuShown)) << noMenu(round);
            x->Key(XK_Down);
            x->Key(XK_Return);
            ASSERT_TRUE(WaitUntil([&] { return OtherWindows().size() == 2; }))
                << "round " << round << ": no settings dialog";
            x->Key(XK_Escape);
            ASSERT_TRUE(WaitUntil([&] { return OtherWindows().size() == 1; }))
                << "round " << round << ": the settings dialog stayed";
        }
        else
        {
            if (round % 5 == 4)
                Click(layout.in1Slot1);
            else
                Click(ground, 3);
            ASSERT_TRUE(WaitUntil(menuShown)) << noMenu(round);
            x->Key(XK_Escape);
            ASSERT_TRUE(WaitUntil([&] { return !menuShown(); })) << "round " << round << ": the menu stayed";
        }
        // A menu or dialog that stood over the knob leaves its place to be redrawn, and the
        // last drag's drawing may still be on its way: the knob is taken once it holds still.
        WaitForStill(knob);
        const std::vector<uint32_t> before = knob();
        const int along = round % 2 == 0 ? -40 : 40;
        x->Drag(knobX, knobY, knobX, knobY + along);
        if (!WaitForChange(knob, before, 0.01))
        {
            x->Screenshot(ShotsFolder() + "/hosted-editor-frozen" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0,
                          1920, 1080);
            FAIL() << "round " << round << ": the hosted editor did not redraw its dragged knob (" << OtherWindows().size()
                   << " windows beside the mixer, its own " << (x->TopLevelOf(shown.client) != 0 ? "still there" : "gone")
                   << "); " << vhost.Errors();
        }
    }
    std::printf("note: 50 rounds in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// A Debian VST 2 whose editor has a resize handle at its bottom-right corner: dragging it
// makes the plug-in ask its host for another size, and the editor's own top-level window
// (with the size hints a window manager holds it to) follows.
TEST_P(VHostOnScreen, AHostedEditorResizedByItsHandleResizesItsWindow)
{
    const char* const plugin = "/usr/lib/vst/glBars-vst.so";
    if (access(plugin, R_OK) != 0)
        GTEST_SKIP() << plugin << " is missing (Debian package dpf-plugins-vst)";
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--slot", std::string("IN1 Slot 1=") + plugin}));
    SShownEditor shown;
    const ::testing::AssertionResult opened = ShowIn1Editor(shown);
    if (!opened && std::string(opened.message()) == "unattended")
        GTEST_SKIP() << "needs on-screen menus";
    ASSERT_TRUE(opened);
    const Window client = shown.client;
    // A busy machine may size and place the editor after it first shows: the handle is where
    // the window has come to rest.
    ASSERT_TRUE(WaitForStillPlace(client)) << "the editor's window kept moving";
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x->GeometryOf(client, left, top, width, height));
    x->Screenshot(ShotsFolder() + "/resize-before" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    std::string sizes; // each size the window took on the way, for the log
    const auto resized = [&](bool toTheEnd) {
        int l = 0, t = 0, w = 0, h = 0, fixedW = 0, fixedH = 0;
        if (!x->GeometryOf(client, l, t, w, h))
            return false;
        const std::string seen = std::to_string(w) + "x" + std::to_string(h);
        if (sizes.size() < seen.size() || sizes.compare(sizes.size() - seen.size(), seen.size(), seen) != 0)
            sizes += " " + seen;
        if (!toTheEnd)
            return w != width || h != height;
        return std::abs(w - width - 80) <= 6 && std::abs(h - height - 80) <= 6 && x->FixedSizeOf(client, fixedW, fixedH) &&
               fixedW == w && fixedH == h;
    };
    // The plug-in keeps its editor square: a diagonal drag, which goes on once the window
    // follows its first step, as a person watches it follow (bounded: a window that does not
    // follow is judged at the end).
    const auto drag = [&] {
        x->Drag(left + width - 4, top + height - 4, left + width + 76, top + height + 76, 1,
                [&] { WaitUntil([&] { return resized(false); }, 5.0); });
    };
    drag();
    // Each step of the drag asks for a size of its own, and a busy host takes them one by one:
    // until the window took the size of the drag's end and holds it, its hints with it. On a
    // crowded machine the plug-in has been seen to take no notice of a whole drag (about once
    // in thirty runs, its press apparently lost before it reached it; not reproduced with
    // tracing): as a person would, the test drags once more when nothing moved at all.
    if (!WaitUntil([&] { return resized(true); }) && !resized(false))
    {
        std::printf("note: the editor took no notice of the first drag (sizes:%s); dragging again\n", sizes.c_str());
        drag();
        WaitUntil([&] { return resized(true); });
    }
    WaitForStillPlace(client);
    std::printf("note: the editor's sizes during the drag:%s\n", sizes.c_str());
    x->Screenshot(ShotsFolder() + "/resize-after" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    int newLeft = 0, newTop = 0, newWidth = 0, newHeight = 0;
    ASSERT_TRUE(x->GeometryOf(client, newLeft, newTop, newWidth, newHeight));
    EXPECT_NEAR(newWidth - width, 80, 6) << width << "x" << height << " became " << newWidth << "x" << newHeight
                                         << "; " << vhost.Errors();
    EXPECT_NEAR(newHeight - height, 80, 6);
    EXPECT_EQ(newLeft, left);
    EXPECT_EQ(newTop, top);
    // A window of fixed size: the hints a manager holds it to follow.
    int fixedWidth = 0, fixedHeight = 0;
    EXPECT_TRUE(x->FixedSizeOf(client, fixedWidth, fixedHeight));
    EXPECT_EQ(fixedWidth, newWidth);
    EXPECT_EQ(fixedHeight, newHeight);
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

} // namespace VHostOnScreenTests
