// vhost as a user meets it: `vhost edit` and `vhost session --edit` run as processes on a
// private X display (once bare, once under a small window manager), driven only by synthetic
// mouse and keyboard input through the X server, and judged by what they leave behind: the
// saved state, the global settings file, the session's mix, and screenshots. Each vhost gets
// a home folder of its own, so nothing touches the real one.
//
// Some cases need modal elements (menus, dialogs, message boxes) on screen. Where vhost's
// errors show that such an element was cancelled unattended instead, the case is skipped with
// the reason.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostSlots.h"
#include "Tools/vhost/WavFile.h"
#include "VHostOnScreen.h"
#include "VHostOnScreenFixture.h"
#include "XDriver.h"

namespace VHostOnScreenTests
{

// Mouse and keyboard on the editor: IN1's fader dragged down, its pan knob dragged, a name
// typed into NICKNAME; the screen shows it, and Ctrl+C ends vhost with the state saved.
TEST_P(VHostOnScreen, EditTakesMouseAndKeyboardAndSavesTheStateOnCtrlC)
{
    const std::string state = Path("edited.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", state}));
    const std::vector<uint32_t> before = Shot("edit-before");
    EXPECT_EQ(editor.framed, GetParam() && !editor.overrideRedirect);

    Drag(layout.in1FaderThumb, {layout.in1FaderThumb.x, layout.in1FaderThumb.y + 60});
    Drag(layout.in1Pan, {layout.in1Pan.x, layout.in1Pan.y - 40});
    // A window manager gives the keyboard only to the windows it manages.
    const bool typing = !GetParam() || !editor.overrideRedirect;
    if (typing)
    {
        // The field shows that it took the keyboard (its caret) before the keys go to it.
        const auto field = [&] {
            return x->Grab(editor.x + layout.nickname.x - 70, editor.y + layout.nickname.y - 8, 140, 16);
        };
        const std::vector<uint32_t> untouched = field();
        Click(layout.nickname);
        EXPECT_TRUE(WaitForChange(field, untouched, 0.0)) << "the name field shows no caret";
        x->Key(XK_End);
        for (int i = 0; i < 16; ++i)
            x->Key(XK_BackSpace);
        x->Type("Stage Left");
        x->Key(XK_Return);
    }
    Click(layout.emptyArea);
    WaitForStill([&] { return x->Grab(editor.x, editor.y, EditorWidth, EditorHeight); });
    const std::vector<uint32_t> after = Shot("edit-after");
    // The fader, the knob and the name moved on screen; most of the editor did not.
    const double changed = Velmo::Tests::DifferentShare(before, after);
    EXPECT_GT(changed, 0.0005);
    EXPECT_LT(changed, 0.2);

    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_NE(vhost.Output().find("state saved to " + state), std::string::npos) << vhost.Output();
    const std::string gain = StateValue(state, "IN1 Gain");
    EXPECT_NE(gain, "+0.0 dB");
    EXPECT_EQ(gain.find('+'), std::string::npos) << gain;
    EXPECT_NE(StateValue(state, "IN1 Pan"), StateValue(Path("none"), "IN1 Pan"));
    VHost::CEditorSession saved;
    std::string error;
    int code = 0;
    ASSERT_TRUE(saved.Load(VHOST_TEST_MODULE, {.loadStatePath = state}, error, code)) << error;
    if (!typing)
        GTEST_SKIP() << "typing needs managed windows (the editor is not framed by the window manager)";
    const std::vector<std::string> strings = VHost::DescribeStrings(saved.Instance());
    ASSERT_GT(strings.size(), 9u);
    EXPECT_EQ(strings[9], "Stage Left");
}

// The command line's set-up shows in the editor and is in the state written when it ends.
TEST_P(VHostOnScreen, EditShowsTheCommandLinesSetUpAndSavesIt)
{
    const std::string first = Path("first.state"), second = Path("second.state");
    {
        VHost::CEditorSession session;
        std::string error;
        int code = 0;
        ASSERT_TRUE(session.Load(VHOST_TEST_MODULE, {.settings = {"IN2 Gain=+3 dB"}}, error, code)) << error;
        ASSERT_TRUE(session.Instance().SaveState(first, error)) << error;
    }
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--load-state", first, "--slot", "IN1 Slot 1=Chorus", "--string",
                             "Nickname=From The Line", "--set", "IN1 Gain=-12 dB", "--save-state", second}));
    Shot("edit-setup");
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_EQ(StateValue(second, "IN1 Gain"), "-12.0 dB");
    EXPECT_EQ(StateValue(second, "IN2 Gain"), "+3.0 dB");
    VHost::CEditorSession saved;
    std::string error;
    int code = 0;
    ASSERT_TRUE(saved.Load(VHOST_TEST_MODULE, {.loadStatePath = second}, error, code)) << error;
    EXPECT_EQ(VHost::DescribeSlots(saved.Instance()).at(0).name, "Chorus");
    EXPECT_EQ(VHost::DescribeStrings(saved.Instance()).at(9), "From The Line");
}

// A session plays in real time with instance 1's editor on screen: IN1's fader pulled to the
// bottom while it plays silences the rest of the mix, also after the editor is closed.
TEST_P(VHostOnScreen, SessionMixFollowsAFaderMovedInItsEditor)
{
    // The session plays in real time from the editor's first showing, and the walk must close
    // the editor before it ends: a sanitizer build on a busy machine took longer than 8 s to
    // paint the editor, drag a fader and see the meters fall.
    const double toneSeconds = 8.0 * Patience;
    const std::string input = Tone(toneSeconds), mix = Path("mix.wav");
    ASSERT_TRUE(StartEditor(
        {"session", VHOST_TEST_MODULE, "--instance", input, mix, "--format", "pcm16", "--edit", "1"}));
    const auto walkStart = std::chrono::steady_clock::now();
    // MASTER's meters, lit by the tone, fall on the screen once the fader is down.
    const auto masterMeters = [&] { return x->Grab(editor.x + 884, editor.y + 237, 24, 220); };
    const auto lit = [&] {
        size_t bright = 0;
        for (const uint32_t pixel : masterMeters())
            bright += std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF}) > 100 ? 1 : 0;
        return bright;
    };
    EXPECT_TRUE(WaitUntil([&] { return lit() > 200; })) << "MASTER's meters never showed the tone";
    const std::vector<uint32_t> playing = masterMeters();
    Drag(layout.in1FaderThumb, layout.in1FaderBottom);
    EXPECT_TRUE(WaitForChange(masterMeters, playing, 0.1)) << "MASTER's meters did not fall";
    Shot("session-fader-down");
    // Closing the editor leaves the session playing to its end.
    x->RequestClose(editor.window);
    std::printf("note: the walk took %.1f s of the session's %.0f s after the editor showed\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count(), toneSeconds);
    EXPECT_EQ(vhost.Wait(toneSeconds + WaitBound), 0) << vhost.Errors();
    EXPECT_NE(vhost.Output().find("editor closed; the session plays on"), std::string::npos) << vhost.Output();
    VHost::SAudio written;
    std::string error;
    ASSERT_TRUE(VHost::ReadWav(mix, written, error)) << error << vhost.Errors();
    const double early = LevelDB(written, 0.1, 0.5), late = LevelDB(written, toneSeconds - 2.0, 1.5);
    EXPECT_GT(early, -20.0);
    EXPECT_LT(late, early - 30.0) << "early " << early << " dB, late " << late << " dB";
}

// Closing the editor's window ends vhost edit with the state saved: under a window manager
// that manages it, with the manager's close command (Alt+F4 in its key bindings, as its close
// box); otherwise with the close request such a close box sends.
TEST_P(VHostOnScreen, ClosingTheWindowEndsEditAndSavesTheState)
{
    const std::string state = Path("closed.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", state, "--set", "IN1 Gain=-3 dB"}));
    if (GetParam() && !editor.overrideRedirect)
    {
        // As a person closes it: the window clicked and holding the keyboard, Alt+F4, and Alt+F4
        // again while the window stays. A display's first synthetic key changes its keyboard map,
        // and a manager that is still binding its keys again for that (openbox on a busy machine)
        // lets the key through to the window unseen: the first press was lost in 1 to 4 runs of 30.
        const auto gone = [&] { return x->TopLevelOf(editor.window) == 0; };
        for (int attempt = 0; attempt < 3 && !gone(); ++attempt)
        {
            if (attempt > 0)
                std::printf("note: the editor's window stayed after Alt+F4; pressed again\n");
            Click(layout.emptyArea);
            if (!WaitForKeyboard(editor.window))
                continue;
            x->Key(XK_F4, {XK_Alt_L});
            WaitUntil(gone, WaitBound / 3);
        }
        EXPECT_TRUE(gone()) << "the window manager's close command left the editor's window";
    }
    else
        x->RequestClose(editor.window);
    EXPECT_EQ(vhost.Wait(WaitBound), 0) << vhost.Errors();
    EXPECT_EQ(StateValue(state, "IN1 Gain"), "-3.0 dB");
}

// The slot menu's "Load VST3...", a Debian VST3 plug-in's path typed into the file dialog and
// Return: the plug-in is in the slot and changes the session's mix; "Show Editor" from the
// same menu opens the plug-in's editor in a window of its own.
TEST_P(VHostOnScreen, ASlotTakesAVST3ChosenInItsFileDialog)
{
    const char* const plugin = "/usr/lib/vst3/ZamDelay.vst3";
    if (access(plugin, R_OK) != 0)
        GTEST_SKIP() << plugin << " is missing (Debian package zam-plugins)";
    // The session plays the tone in real time: long enough for the walk below, which must end
    // before the session does (a sanitizer build on a busy machine took minutes to it).
    const double toneSeconds = Velmo::Tests::SanitizedBuild ? 240.0 : 40.0;
    const std::string input = Tone(toneSeconds), mix = Path("mix.wav"), state = Path("slot.state");
    ASSERT_TRUE(StartEditor(
        {"session", VHOST_TEST_MODULE, "--instance", input, mix, "--format", "pcm16", "--edit", "1"}));
    const auto walkStart = std::chrono::steady_clock::now();
    const std::vector<uint32_t> emptySlot = SlotFace();
    Click(layout.in1Slot1);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    // An empty slot's menu: "Load VST...", "Load VST3...", ...
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    const std::optional<CXDriver::SWindow> fileDialog = OpenedWindow();
    ASSERT_TRUE(fileDialog) << "no file dialog; " << vhost.Errors();
    Shot("slot-file-dialog");
    EXPECT_TRUE(WaitForKeyboard(fileDialog->window)) << "the file dialog has no keyboard";
    x->Type(plugin);
    x->Key(XK_Return);
    ASSERT_TRUE(WaitForGone(*fileDialog)) << "the file dialog stayed";
    // The slot shows the plug-in's name once it is loaded (a plug-in may show its editor as it
    // loads: the windows beside the mixer are waited for until their number holds too).
    EXPECT_TRUE(WaitForChange([&] { return SlotFace(); }, emptySlot, 0.05)) << "the slot stayed empty";
    WaitForStill([&] { return OtherWindows().size(); }, 500);
    Shot("slot-loaded");
    // The editor item heads a live plug-in's menu: "Hide Editor" while its editor shows,
    // "Show Editor" otherwise.
    const auto toggleEditor = [&] {
        const size_t before = OtherWindows().size();
        Click(layout.in1Slot1);
        if (!WaitForMenu())
            return ADD_FAILURE() << "no menu on the slot; " << vhost.Errors();
        x->Key(XK_Down);
        x->Key(XK_Return);
        if (WaitUntil([&] { return OtherWindows().size() != before; }) && OtherWindows().size() > before)
            OpenedWindow(before + 1);
    };
    if (!OtherWindows().empty())
    {
        toggleEditor();
        EXPECT_TRUE(OtherWindows().empty()) << "Hide Editor left the plug-in's editor";
    }
    toggleEditor();
    x->Screenshot(ShotsFolder() + "/slot-editor" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    // A window of its own, whole on the screen and not at its corner over the mixer: beside
    // the mixer, or (with the skin's position params bound but never set) centred.
    const std::vector<CXDriver::SWindow> shown = OtherWindows();
    EXPECT_FALSE(shown.empty()) << "no plug-in editor window";
    for (const CXDriver::SWindow& window : shown)
    {
        EXPECT_TRUE(window.x > 0 && window.y > 0 && window.x + window.width <= 1920 && window.y + window.height <= 1080)
            << "the plug-in's editor at " << window.x << "," << window.y;
        const bool beside = window.x >= editor.x + EditorWidth || window.y >= editor.y + EditorHeight ||
                            window.x + window.width <= editor.x || window.y + window.height <= editor.y;
        if (!beside)
            std::printf("note: the plug-in's editor opened over the mixer, at %d,%d\n", window.x, window.y);
    }
    std::printf("note: the walk took %.1f s of the session's %.0f s after the editor showed\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - walkStart).count(), toneSeconds);
    ASSERT_TRUE(vhost.IsRunning()) << "the session ended before the walk did; " << vhost.Errors();
    EXPECT_EQ(vhost.Wait(toneSeconds + WaitBound), 0) << vhost.Errors();
    VHost::SAudio written, plain;
    std::string error;
    ASSERT_TRUE(VHost::ReadWav(mix, written, error)) << error;
    // The delay's echoes make the mix differ from the dry tone after the plug-in went in.
    ASSERT_TRUE(VHost::ReadWav(input, plain, error)) << error;
    double difference = 0.0;
    const size_t from = size_t((toneSeconds - 2.0) * 48000.0), to = size_t((toneSeconds - 1.0) * 48000.0);
    for (size_t i = from; i < to && i < written.Frames(); ++i)
        difference += std::fabs(double(written.channels[0][i]) - double(plain.channels[0][i]));
    EXPECT_GT(difference, 100.0);
}

// A file that is not a plug-in: "Error Loading the Plug-In", dismissed with Return, and the
// slot stays empty; Escape cancels a file dialog.
TEST_P(VHostOnScreen, ANonPluginFileGivesTheLoadErrorAndEscapeCancels)
{
    const std::string notPlugin = Path("notes.vst3"), state = Path("error.state");
    std::ofstream(notPlugin) << "not a plug-in";
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", state}));
    Click(layout.in1Slot1);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    std::optional<CXDriver::SWindow> fileDialog = OpenedWindow();
    ASSERT_TRUE(fileDialog) << "no file dialog; " << vhost.Errors();
    x->Key(XK_Escape);
    ASSERT_TRUE(WaitForGone(*fileDialog)) << "Escape left the file dialog";
    Click(layout.in1Slot1);
    ASSERT_FALSE(Unattended(UnattendedMenu));
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    fileDialog = OpenedWindow();
    ASSERT_TRUE(fileDialog) << "no file dialog; " << vhost.Errors();
    x->Type(notPlugin);
    x->Key(XK_Return);
    ASSERT_TRUE(WaitForGone(*fileDialog)) << "the file dialog stayed";
    if (Unattended(UnattendedMessageBox, false))
        GTEST_SKIP() << "needs on-screen message boxes";
    const std::optional<CXDriver::SWindow> message = OpenedWindow();
    ASSERT_TRUE(message) << "no message; " << vhost.Errors();
    Shot("load-error");
    x->Key(XK_Return);
    EXPECT_TRUE(WaitForGone(*message)) << "Return left the message";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    VHost::CEditorSession saved;
    std::string error;
    int code = 0;
    ASSERT_TRUE(saved.Load(VHOST_TEST_MODULE, {.loadStatePath = state}, error, code)) << error;
    EXPECT_EQ(VHost::DescribeSlots(saved.Instance()).at(0).kind, "");
}

// A VST 3 module of three classes gives the chooser "VST3 Plug-In Shell - Select"; Return
// takes its first.
TEST_P(VHostOnScreen, AMultiClassVST3GivesTheChooser)
{
    const std::string three = std::string(VHOST_TEST_PLUGINS) + "/VST3TestThree.vst3", state = Path("three.state");
    ASSERT_EQ(access(three.c_str(), R_OK), 0) << three;
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", state}));
    Click(layout.in1Slot1);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    const std::optional<CXDriver::SWindow> fileDialog = OpenedWindow();
    ASSERT_TRUE(fileDialog) << "no file dialog; " << vhost.Errors();
    x->Type(three);
    x->Key(XK_Return);
    ASSERT_TRUE(WaitForGone(*fileDialog)) << "the file dialog stayed";
    if (Unattended("no choice can be shown", false))
        GTEST_SKIP() << "needs the plug-in chooser on screen";
    x->Screenshot(ShotsFolder() + "/chooser" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    // After the file dialog the mixer is active again: the chooser is its dialog.
    const std::vector<CXDriver::SWindow> chooser = OtherWindows();
    ASSERT_EQ(chooser.size(), 1u);
    EXPECT_EQ(x->TopLevelOf(x->TransientFor(x->ClientOf(chooser.front().window))), x->TopLevelOf(editor.window));
    x->Key(XK_Return);
    EXPECT_TRUE(WaitForGone(chooser.front())) << "Return left the chooser";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    VHost::CEditorSession saved;
    std::string error;
    int code = 0;
    ASSERT_TRUE(saved.Load(VHOST_TEST_MODULE, {.loadStatePath = state}, error, code)) << error;
    EXPECT_EQ(VHost::DescribeSlots(saved.Instance()).at(0).kind, "vst3") << vhost.Errors();
}

// The header's lists and menus: a value chosen from INPUTS is in the saved state; PRESETS
// opens its menu (Escape closes it).
TEST_P(VHostOnScreen, AValueChosenFromTheInputsListIsKept)
{
    const std::string state = Path("inputs.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", state}));
    const std::string inputsBefore = StateValue(Path("none"), "Inputs");
    Click(layout.inputs);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    ASSERT_TRUE(WaitForNoMenu()) << "the list's menu stayed";
    Click(layout.presets);
    EXPECT_FALSE(Unattended(UnattendedMenu)) << "no presets menu";
    Shot("presets-menu");
    x->Key(XK_Escape);
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_NE(StateValue(state, "Inputs"), inputsBefore);
}

// A right click, "Global Settings...", a new output refresh rate typed into its field, OK: the
// user's settings file holds it.
TEST_P(VHostOnScreen, GlobalSettingsChangedOnScreenReachTheSettingsFile)
{
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE}));
    // A control's right-click menu, headed by "Global Settings...".
    Click(layout.in1Pan, 3);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Return);
    const std::optional<CXDriver::SWindow> dialog = OpenedWindow();
    ASSERT_TRUE(dialog) << "no Global Settings; " << vhost.Errors();
    x->Screenshot(ShotsFolder() + "/global-settings" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    // The dialog's first field (the skin file) has the keyboard; Tab moves to the refresh rate.
    x->Key(XK_Tab);
    x->Key(XK_End);
    for (int i = 0; i < 10; ++i)
        x->Key(XK_BackSpace);
    x->Type("25");
    x->Key(XK_Return);
    EXPECT_TRUE(WaitForGone(*dialog)) << "Return left Global Settings";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    std::string settings;
    for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
        if (entry.path().filename() == "global.pref")
        {
            std::ifstream file(entry.path());
            settings.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(settings.find("outputRefreshRate=\"25"), std::string::npos) << settings << vhost.Errors();
}

// Every kind of switch of the skin, clicked: it shows the other state, a second click shows it
// as before, and a third leaves it changed in the saved state. The bus strip's MST and AUX are
// on the lower panel's "Mix" page, chosen from its PANEL list.
TEST_P(VHostOnScreen, EachKindOfSwitchTogglesItsParameter)
{
    const std::vector<std::string> counts{"Inputs=8 strips", "Busses=7 busses"};
    const std::string state = Path("switches.state"), reference = ReferenceState(counts);
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--set", counts[0], "--set", counts[1], "--save-state", state}));
    struct SSwitch
    {
        const char* parameter;
        SPoint point;
        bool mixPage;
    };
    const SSwitch switches[] = {{"IN1 Mute", {115, 442}, false},   {"IN1 Solo", {142, 442}, false},
                                {"IN1 Arm", {166, 442}, false},    {"Aux", {970, 223}, false},
                                {"Limiter", {895, 490}, false},    {"B1 Send", {220, 583}, false},
                                {"B1 Receive", {601, 583}, false}, {"IN1 Bypass 1", {175, 82}, false},
                                {"B1->Master", {556, 583}, true},  {"B1->Aux", {589, 583}, true}};
    bool mixPage = false;
    for (const SSwitch& item : switches)
    {
        const auto around = [&] { return x->Grab(editor.x + item.point.x - 12, editor.y + item.point.y - 8, 24, 16); };
        if (item.mixPage && !mixPage)
        {
            const std::vector<uint32_t> otherPage = around();
            Click({928, 22});
            if (Unattended(UnattendedMenu))
                GTEST_SKIP() << "needs on-screen menus";
            x->Key(XK_Down);
            x->Key(XK_Down);
            x->Key(XK_Return);
            EXPECT_TRUE(WaitForChange(around, otherPage, 0.05)) << "the Mix page did not show";
            mixPage = true;
        }
        x->MoveTo(editor.x + item.point.x, editor.y + item.point.y);
        WaitForStill(around);
        const std::vector<uint32_t> before = around();
        Click(item.point);
        EXPECT_TRUE(WaitForChange(around, before, 0.05)) << item.parameter << ": first click";
        WaitForStill(around);
        Click(item.point);
        EXPECT_TRUE(WaitForMatch(around, before, 0.02)) << item.parameter << ": second click";
        WaitForStill(around);
        Click(item.point);
        EXPECT_TRUE(WaitForChange(around, before, 0.05)) << item.parameter << ": third click";
    }
    WaitForStill([&] { return x->Grab(editor.x, editor.y, EditorWidth, EditorHeight); });
    Shot("switches");
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    for (const SSwitch& item : switches)
    {
        const std::string was = StateValue(reference, item.parameter);
        ASSERT_FALSE(was.empty() || was[0] == '(') << item.parameter << ": " << was;
        EXPECT_NE(StateValue(state, item.parameter), was) << item.parameter;
    }
}

// A right click where no control is, on the header, one of its labels, a strip's panel, the
// settings panel's label and the bus panel: the editor's menu shows and Escape closes it; its
// first item, "Global Settings...", opens the settings window.
TEST_P(VHostOnScreen, ARightClickOnAPanelOpensTheEditorsMenu)
{
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--set", "Inputs=8 strips", "--set", "Busses=7 busses"}));
    const auto screen = [&] { return x->Grab(0, 0, 1920, 1080); };
    for (const SPoint point : {SPoint{1050, 22}, SPoint{300, 22}, SPoint{140, 60}, SPoint{1145, 82}, SPoint{143, 560}})
    {
        // The pointer's hover drawn before the screen is taken.
        x->MoveTo(editor.x + point.x, editor.y + point.y);
        WaitForStill(screen);
        const std::vector<uint32_t> before = screen();
        Click(point, 3);
        if (Unattended(UnattendedMenu))
            GTEST_SKIP() << "needs on-screen menus";
        EXPECT_TRUE(WaitForChange(screen, before, 0.002)) << "no menu at " << point.x << "," << point.y;
        x->Key(XK_Escape);
        EXPECT_TRUE(WaitForMatch(screen, before, 0.0005)) << "the menu stayed at " << point.x << "," << point.y;
    }
    ASSERT_TRUE(OtherWindows().empty());
    // A few pixels beside the last click: a second right press where the first was, within the
    // double-click time, is a double click, which opens no menu.
    Click({150, 560}, 3);
    ASSERT_FALSE(Unattended(UnattendedMenu));
    x->Key(XK_Down);
    x->Key(XK_Return);
    const std::optional<CXDriver::SWindow> settings = OpenedWindow();
    x->Screenshot(ShotsFolder() + "/panel-menu-settings" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    ASSERT_TRUE(settings) << "no settings window";
    x->Key(XK_Escape);
    EXPECT_TRUE(WaitForGone(*settings)) << "Escape left the settings window";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// Chorus in IN1's first slot: "Show Editor" from the slot's menu opens the generic editor in a
// window of its own, and its Rate knob, dragged, changes the Chorus's Rate in the saved state.
TEST_P(VHostOnScreen, ABuiltInEffectIsEditedInTheGenericEditor)
{
    const std::vector<std::string> counts{"Inputs=8 strips", "Busses=7 busses"};
    const char* const slot = "IN1 Slot 1=Chorus";
    const char* const chorus = "{CB42E04B-F771-4880-82AC-57A284CDB8D0}";
    const std::string state = Path("chorus.state"), reference = ReferenceState(counts, {slot});
    const std::string rateBefore = HostedValue(reference, chorus, "p3");
    ASSERT_NE(rateBefore[0], '(') << rateBefore;
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--set", counts[0], "--set", counts[1], "--slot", slot,
                             "--save-state", state}));
    Click({128, 82});
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Return);
    OpenedWindow();
    const std::vector<CXDriver::SWindow> shown = OtherWindows();
    ASSERT_EQ(shown.size(), 1u) << vhost.Errors();
    // The generic editor takes the size of its controls: Chorus's two rows of them.
    const Window client = x->ClientOf(shown.front().window);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(x->GeometryOf(client != 0 ? client : shown.front().window, left, top, width, height));
    EXPECT_LE(width, 892);
    EXPECT_LT(height, 300);
    // Rate, the fourth of Chorus's parameters: where its knob stands in the generic editor.
    const int knobX = left + 314, knobY = top + 61;
    const auto knob = [&] { return x->Grab(knobX - 30, knobY - 30, 60, 60); };
    // The value written under the knob changes with Rate alone: a knob held down looks
    // different before it turns, and a slow program may not have taken the drag yet.
    const auto value = [&] { return x->Grab(knobX - 30, knobY + 20, 60, 20); };
    const std::vector<uint32_t> knobBefore = knob(), valueBefore = value();
    x->Drag(knobX, knobY, knobX, knobY - 40);
    EXPECT_TRUE(WaitForChange(knob, knobBefore, 0.01)) << "the Rate knob did not turn on the screen";
    EXPECT_TRUE(WaitForChange(value, valueBefore, 0.01)) << "the Rate shown did not change";
    x->Screenshot(ShotsFolder() + "/generic-editor" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    const std::string rateAfter = HostedValue(state, chorus, "p3");
    EXPECT_NE(rateAfter[0], '(') << rateAfter;
    EXPECT_NE(rateAfter, rateBefore);
    EXPECT_EQ(HostedValue(state, chorus, "p2"), HostedValue(reference, chorus, "p2")) << "Depth";
}

// The text of a saved state (or preset) file.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// PRESETS, "Save Preset...", a name typed into the file dialog: the preset lands in the
// user's presets folder and is listed in PRESETS' "Presets" sub-menu from then on; chosen
// there after IN1's fader moved, it brings IN1's gain back, which the saved state keeps.
TEST_P(VHostOnScreen, APresetSavedFromPresetsIsListedThereAndLoadsBack)
{
    const std::string state = Path("preset-walk.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--set", "IN1 Gain=+6 dB", "--save-state", state}));
    Click(layout.presets);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    Shot("presets-menu-empty");
    // The "Presets" sub-menu (empty yet), then "Save Preset...".
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    const std::optional<CXDriver::SWindow> fileDialog = OpenedWindow();
    ASSERT_TRUE(fileDialog) << "no file dialog; " << vhost.Errors();
    x->Screenshot(ShotsFolder() + "/preset-save-dialog" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    x->Type("Walk Preset");
    x->Key(XK_Return);
    EXPECT_TRUE(WaitForGone(*fileDialog)) << "the file dialog stayed";
    std::string saved;
    WaitUntil([&] {
        for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
            if (entry.path().filename() == "Walk Preset.preset")
                saved = entry.path().string();
        return !saved.empty();
    });
    ASSERT_FALSE(saved.empty()) << "no preset saved under the home folder; " << vhost.Errors();
    EXPECT_EQ(fs::path(saved).parent_path().filename(), "Presets") << saved;
    EXPECT_NE(saved.find("/Documents/"), std::string::npos) << saved;

    const auto fader = [&] { return x->Grab(editor.x + layout.in1FaderThumb.x - 10, editor.y + 235, 20, 225); };
    const std::vector<uint32_t> faderUp = fader();
    Drag(layout.in1FaderThumb, layout.in1FaderBottom);
    EXPECT_TRUE(WaitForChange(fader, faderUp, 0.01)) << "the fader did not move";
    WaitForStill(fader);
    const std::vector<uint32_t> faderDown = fader();
    Click(layout.presets);
    ASSERT_FALSE(Unattended(UnattendedMenu));
    Shot("presets-menu-listed");
    // The preset is the first item of the "Presets" sub-menu now.
    const auto menus = [&] {
        size_t count = 0;
        for (const CXDriver::SWindow& window : x->TopLevelWindows())
            count += window.overrideRedirect && window.window != x->TopLevelOf(editor.window) ? 1 : 0;
        return count;
    };
    x->Key(XK_Down);
    x->Key(XK_Right);
    EXPECT_TRUE(WaitUntil([&] { return menus() >= 2; })) << "the Presets sub-menu did not open";
    WaitForStill([&] { return x->Grab(0, 0, 1920, 1080); }, 150);
    Shot("presets-menu-listed-open");
    x->Key(XK_Return);
    // The preset loaded moves the fader back up.
    EXPECT_TRUE(WaitForChange(fader, faderDown, 0.01)) << "the preset did not move IN1's fader";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_EQ(StateValue(state, "IN1 Gain"), "+6.0 dB");
    EXPECT_EQ(vhost.Errors().find("VUIML"), std::string::npos) << vhost.Errors();
    EXPECT_EQ(vhost.Errors().find("outside the skin's and the product's folders"), std::string::npos)
        << vhost.Errors();
}

// A right click, "MIDI Setup...": the first parameter's MIDI turned on, on channel 5 and
// controller 7, OK. The state written at the end keeps it, `vhost edit --load-state` brings it
// back (the dialog shows it, and the state that session writes still has it).
TEST_P(VHostOnScreen, MIDISetupSurvivesTheSavedStateAndLoadState)
{
    const std::string first = Path("midi-first.state"), second = Path("midi-second.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", first}));
    // Keyboard focus needs a managed window under a window manager.
    if (GetParam() && editor.overrideRedirect)
        GTEST_SKIP() << "typing needs managed windows";
    Click(layout.in1Pan, 3);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    OpenedWindow();
    const std::vector<CXDriver::SWindow> forms = OtherWindows();
    ASSERT_EQ(forms.size(), 1u) << "no MIDI Setup window";
    Window form = x->ClientOf(forms.front().window);
    if (form == 0)
        form = forms.front().window;
    int left = 0, top = 0;
    ASSERT_TRUE(x->PlaceOf(form, left, top));
    // The first row: its switch, then its channel and controller fields.
    const auto field = [&](int fieldX, const std::string& text) {
        x->Click(left + fieldX, top + 53);
        x->Key(XK_End);
        for (int i = 0; i < 4; ++i)
            x->Key(XK_BackSpace);
        x->Type(text);
    };
    x->Click(left + 26, top + 53);
    field(280, "5");
    field(350, "7");
    x->Screenshot(ShotsFolder() + "/midi-setup" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    x->Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "the MIDI Setup window stayed";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    // The first input setting as stored, after the flag that it is the instance's own.
    const auto firstSetting = [](const std::string& text) {
        const size_t list = text.find("MIDIInputSettings");
        const size_t item = text.find("<setting0", list == std::string::npos ? text.size() : list);
        return item == std::string::npos ? std::string("(none)") : text.substr(item, text.find('>', item) - item);
    };
    const auto hasSetting = [&](const std::string& text) {
        const std::string item = firstSetting(text);
        return item.find("channel=\"5\"") != std::string::npos && item.find("number=\"7\"") != std::string::npos &&
               (item.find("midiEnabled=\"1\"") != std::string::npos ||
                item.find("midiEnabled=\"true\"") != std::string::npos);
    };
    const std::string firstText = FileText(first);
    EXPECT_TRUE(hasSetting(firstText)) << firstSetting(firstText);

    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--load-state", first, "--save-state", second}));
    Click(layout.in1Pan, 3);
    ASSERT_FALSE(Unattended(UnattendedMenu));
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    const std::optional<CXDriver::SWindow> loaded = OpenedWindow();
    x->Screenshot(ShotsFolder() + "/midi-setup-loaded" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920, 1080);
    ASSERT_TRUE(loaded) << "no MIDI Setup window";
    x->Key(XK_Escape);
    EXPECT_TRUE(WaitForGone(*loaded)) << "Escape left MIDI Setup";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    const std::string secondText = FileText(second);
    EXPECT_TRUE(hasSetting(secondText)) << firstSetting(secondText);
}

// BUSSES counts the self strip: from 8 (all seven network busses shown) down to 2 chosen from
// its list, the lower panel shows B1 alone, and nothing of the rows that went (B7's host box
// among them) stays painted.
TEST_P(VHostOnScreen, TheBusRowsShownFollowTheBussesCount)
{
    const std::string state = Path("busses.state");
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--set", "Busses=8 busses", "--save-state", state}));
    // The network page's rows: B1 at 583, then one every 26 pixels.
    const auto row = [&](int n) { return x->Grab(editor.x + 100, editor.y + 583 + 26 * (n - 1) - 9, 1160, 18); };
    const auto plain = [](const std::vector<uint32_t>& pixels) {
        for (const uint32_t pixel : pixels)
            if ((pixel & 0xFFFFFF) != (pixels.front() & 0xFFFFFF))
                return false;
        return !pixels.empty();
    };
    for (int n = 1; n <= 7; ++n)
        EXPECT_FALSE(plain(row(n))) << "B" << n << " is not shown with 8 busses";
    const SPoint busses{layout.inputs.x + 134, layout.inputs.y};
    Click(busses);
    if (Unattended(UnattendedMenu))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    // Until the rows beyond B1 are gone (a slow build repaints late).
    WaitUntil([&] {
        for (int n = 2; n <= 7; ++n)
            if (!plain(row(n)))
                return false;
        return true;
    });
    Shot("busses-two");
    EXPECT_FALSE(plain(row(1))) << "B1 runs with 2 busses";
    for (int n = 2; n <= 7; ++n)
        EXPECT_TRUE(plain(row(n))) << "B" << n << " still shows with 2 busses";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_EQ(StateValue(state, "Busses"), "2 busses");
}

// Ctrl+C while the skin's report box holds the editor's thread (before the editor opens)
// ends vhost as it does once the editor runs.
TEST_P(VHostOnScreen, CtrlCEndsTheEditorWhileASkinReportBoxIsUp)
{
    const fs::path module = fs::path(Path("module")) / "QXGainhall.so";
    const fs::path data = fs::path(Path("module")) / "QXGainhall data";
    fs::create_directories(module.parent_path());
    fs::copy_file(VHOST_TEST_MODULE, module);
    fs::copy(fs::path(VHOST_TEST_MODULE).parent_path() / "QXGainhall data", data, fs::copy_options::recursive);
    std::ofstream(data / "Skins" / "default.xml", std::ios::trunc)
        << "<SKIN width='200' height='100'><TEXT value='x' misspelt_attribute='1'/></SKIN>";
    ASSERT_TRUE(vhost.Start({VHOST_TEST_PROGRAM, "edit", module.string()}, Options("vhost"))) << vhost.GetProblem();
    // The report box of the load that shows on the display (the first, off screen, is cancelled).
    ASSERT_TRUE(WaitUntil([&] {
        for (const CXDriver::SWindow& window : x->TopLevelWindows())
            if (!window.overrideRedirect && window.width > 100)
                return true;
        return !vhost.IsRunning();
    }, StartBound)) << vhost.Errors();
    x->Pause(500);
    ASSERT_TRUE(vhost.IsRunning()) << vhost.Output() << vhost.Errors();
    EXPECT_EQ(vhost.Output().find("editor open"), std::string::npos) << "the box did not hold the editor";
    EXPECT_EQ(Interrupt(), 0) << vhost.Errors();
}

INSTANTIATE_TEST_SUITE_P(Display, VHostOnScreen, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderAWindowManager" : "Bare";
                         });

} // namespace VHostOnScreenTests
