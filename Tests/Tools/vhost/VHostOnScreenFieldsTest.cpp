// The editor's text fields and dialogs as a user meets them on a private X display (bare and
// under a small window manager), driven only by synthetic mouse and keyboard input: the
// fine-edit window of a control, the fields of "Global Settings" and of the colour dialog, and
// the dialogs' bodies and keys. Judged by the saved state, the user's settings file and the screen's pixels.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32/ModalForms.h"
#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostSlots.h"
#include "VHostOnScreen.h"
#include "VHostOnScreenFixture.h"
#include "XDriver.h"

namespace VHostOnScreenFieldsTests
{
namespace fs = std::filesystem;
using Velmo::Tests::CChildProcess;
using Velmo::Tests::CXDriver;
using VHostOnScreenTests::CVHostOnScreenFixture;

using VHostOnScreenTests::EditorHeight;
using VHostOnScreenTests::EditorWidth;
using VHostOnScreenTests::Patience;
using VHostOnScreenTests::ShotsFolder;
using VHostOnScreenTests::WaitBound;
using VHostOnScreenTests::SPoint;
// Points of the editor with every strip and bus shown (from its top left corner).
constexpr SPoint B1SendPort{370, 581};
constexpr SPoint In1Slot1{128, 82};
constexpr SPoint HeaderSpace{1050, 22};
// The parts of the editor that hold still once it is drawn: the strips' heads (left of the DSP
// load readout, above the meters) and the busses' settings (left of their readouts).
constexpr int HeadsWidth = 1080, HeadsHeight = 230;
constexpr int BussesTop = 540, BussesWidth = 780;
const std::vector<std::string> EveryStrip{"--set", "Inputs=8 strips", "--set", "Busses=7 busses"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class VHostOnScreenFields : public CVHostOnScreenFixture
{
protected:
    // A fine-edit window is narrower than the windows the other cases look for.
    VHostOnScreenFields() { otherMinimumWidth = 60; }
    ::testing::AssertionResult StartEditor(std::vector<std::string> arguments)
    {
        if (::testing::AssertionResult started = StartVhost(std::move(arguments)); !started)
            return started;
        // The skin's first paint and its first timers, done once the strips' heads and the
        // busses' settings hold still: not the meters nor the DSP load and the busses' readouts,
        // which change with what the machine does while a session plays.
        const auto heads = [&] { return x->Grab(editor.x, editor.y, HeadsWidth, HeadsHeight); };
        const auto busses = [&] { return x->Grab(editor.x, editor.y + BussesTop, BussesWidth, EditorHeight - BussesTop); };
        const auto still = [&] {
            std::vector<uint32_t> pixels = heads();
            const std::vector<uint32_t> more = busses();
            pixels.insert(pixels.end(), more.begin(), more.end());
            return pixels;
        };
        if (!WaitForStill(still, 500))
        {
            // What keeps changing, for the report: two grabs of each part half a second apart.
            const std::vector<uint32_t> firstHeads = heads(), firstBusses = busses();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            x->Screenshot(ShotsFolder() + "/never-still" + (GetParam() ? "-wm" : "-bare") + ".png", editor.x,
                          editor.y, EditorWidth, EditorHeight);
            return ::testing::AssertionFailure()
                   << "the editor never held still (changed in half a second: "
                   << Velmo::Tests::ChangedRegion(firstHeads, heads(), HeadsWidth) << " of the strips' heads, "
                   << Velmo::Tests::ChangedRegion(firstBusses, busses(), BussesWidth) << " of the busses' settings, "
                   << BussesTop << " down); " << vhost.Errors();
        }
        return ::testing::AssertionSuccess();
    }
    void Click(SPoint point, int button = 1) { x->Click(editor.x + point.x, editor.y + point.y, button); }
    int Interrupt()
    {
        vhost.Signal(SIGINT);
        return vhost.Wait(WaitBound);
    }
    // The one window beside the mixer, waited for; its own window (inside a frame) in `client`.
    ::testing::AssertionResult OneOtherWindow(CXDriver::SWindow& client)
    {
        OpenedWindow();
        const std::vector<CXDriver::SWindow> others = OtherWindows();
        if (others.size() != 1)
            return ::testing::AssertionFailure() << others.size() << " windows beside the mixer; " << vhost.Errors();
        client.window = x->ClientOf(others.front().window);
        if (client.window == 0 || !x->GeometryOf(client.window, client.x, client.y, client.width, client.height))
            return ::testing::AssertionFailure() << "no window of vhost's in the frame";
        return ::testing::AssertionSuccess();
    }
    // The share of black pixels inside a window once it painted (within 5% black; waited for,
    // as a slow build paints late), written to a screenshot as well: an unpainted body is black.
    double BlackShare(const CXDriver::SWindow& window, const std::string& name)
    {
        const auto share = [&] {
            const std::vector<uint32_t> pixels = x->Grab(window.x, window.y, window.width, window.height);
            if (pixels.empty())
                return 1.0;
            size_t black = 0;
            for (const uint32_t pixel : pixels)
                if ((pixel & 0xFFFFFF) == 0)
                    ++black;
            return double(black) / double(pixels.size());
        };
        WaitUntil([&] { return share() < 0.05; });
        x->Screenshot(ShotsFolder() + "/" + name + (GetParam() ? "-wm" : "-bare") + ".png", window.x, window.y,
                      window.width, window.height);
        return share();
    }
    // Whether a dialog's window is centred over the mixer's (a frame's title bar aside).
    ::testing::AssertionResult CentredOverTheMixer(const CXDriver::SWindow& dialog)
    {
        int mixerX = 0, mixerY = 0, mixerWidth = 0, mixerHeight = 0;
        if (!x->GeometryOf(editor.window, mixerX, mixerY, mixerWidth, mixerHeight))
            return ::testing::AssertionFailure() << "the mixer's window is gone";
        const int dx = dialog.x + dialog.width / 2 - (mixerX + mixerWidth / 2);
        const int dy = dialog.y + dialog.height / 2 - (mixerY + mixerHeight / 2);
        if (std::abs(dx) > 40 || std::abs(dy) > 40)
            return ::testing::AssertionFailure() << "the dialog at " << dialog.x << "," << dialog.y << " ("
                                                 << dialog.width << " x " << dialog.height << "), its centre "
                                                 << dx << "," << dy << " off the mixer's";
        return ::testing::AssertionSuccess();
    }
    std::vector<uint32_t> Inside(const CXDriver::SWindow& window)
    {
        return x->Grab(window.x, window.y, window.width, window.height);
    }
    // Whether a window shows a focused field's selection (its blue; an edit field without the
    // keyboard shows none): the field has the keyboard.
    bool ShowsSelection(const CXDriver::SWindow& window)
    {
        size_t count = 0;
        for (const uint32_t pixel : Inside(window))
            count += (pixel & 0xFFFFFF) == 0x0078D7 ? 1 : 0;
        return count >= 20;
    }
    // A key into the field with the keyboard in `window`, held down with its modifiers until
    // the window shows what it did: a slow (sanitizer) build then handles each key before the
    // next one comes and reads the modifiers as they were for it. False when nothing changed.
    bool KeyIn(const CXDriver::SWindow& window, unsigned long keysym, const std::vector<unsigned long>& modifiers = {})
    {
        const std::vector<uint32_t> before = Inside(window);
        bool shown = false;
        x->Key(keysym, modifiers, [&] { shown = WaitUntil([&] { return Inside(window) != before; }); });
        return shown;
    }
    // Printable text typed into that field a key at a time, each waited for as KeyIn does.
    ::testing::AssertionResult TypeIn(const CXDriver::SWindow& window, const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            const std::vector<uint32_t> before = Inside(window);
            x->Type(text.substr(i, 1));
            if (!WaitUntil([&] { return Inside(window) != before; }))
                return ::testing::AssertionFailure() << "the field did not show '" << text[i] << "' (at " << i
                                                     << " of \"" << text << "\")";
        }
        return ::testing::AssertionSuccess();
    }
    std::string Path(const std::string& name) const { return folder.Path() + "/" + name; }
    std::string SavedValue(const std::string& state, const char* name)
    {
        VHost::CEditorSession session;
        std::string error, text;
        int code = 0;
        if (!session.Load(VHOST_TEST_MODULE, {.loadStatePath = state}, error, code))
            return "(" + error + ")";
        if (AAX_IParameter* parameter = session.Instance().FindParameter(name))
            parameter->GetValueString(32, &text);
        return text;
    }
    std::string SettingsFile()
    {
        for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
            if (entry.path().filename() == "global.pref")
                return ReadFile(entry.path());
        return {};
    }

    // The class a window names (WM_CLASS, "name/class") and the actions a window manager
    // allows on it (_NET_WM_ALLOWED_ACTIONS, names joined by spaces).
    void ReadWindowProperties(Window window, std::string& windowClass, std::string& actions)
    {
        Display* display = XOpenDisplay(xvfb->GetName().c_str());
        if (display == nullptr)
            return;
        XClassHint hint{};
        if (XGetClassHint(display, window, &hint) != 0)
        {
            windowClass = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False,
                               XA_ATOM, &type, &format, &count, &left, &data) == Success &&
            data != nullptr)
        {
            for (unsigned long i = 0; i < count; ++i)
                if (char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]))
                {
                    actions += std::string(name) + " ";
                    XFree(name);
                }
            XFree(data);
        }
        XCloseDisplay(display);
    }

};

// A double click on B1's send port opens its fine-edit window: a painted field holding the
// port, all of it selected, so that 9123 typed and Return make the port 9123. Escape in a
// second one changes nothing, and both windows are gone once closed. The mixer's window
// names the product and offers no maximize.
TEST_P(VHostOnScreenFields, APortTypedIntoTheFineEditWindowReplacesTheOldValue)
{
    const std::string state = Path("port.state");
    std::vector<std::string> arguments{"edit", VHOST_TEST_MODULE, "--save-state", state};
    arguments.insert(arguments.end(), EveryStrip.begin(), EveryStrip.end());
    ASSERT_TRUE(StartEditor(arguments));
    // A double click; on a busy machine its clicks may reach vhost too far apart to make one,
    // and the user clicks twice again.
    const auto openFineEdit = [&] {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            Click(B1SendPort);
            x->Pause(100);
            Click(B1SendPort);
            const auto answered = [&] {
                return !OtherWindows().empty() || vhost.Errors().find("Unattended") != std::string::npos;
            };
            if (WaitUntil(answered, 10.0 * Patience))
                return;
        }
    };
    openFineEdit();
    if (Unattended("Unattended", false))
        GTEST_SKIP() << "needs on-screen modal windows";
    CXDriver::SWindow field;
    ASSERT_TRUE(OneOtherWindow(field));
    EXPECT_GE(field.width, 150);
    EXPECT_LT(BlackShare(field, "fine-edit"), 0.05) << "an unpainted window";
    ASSERT_TRUE(TypeIn(field, "9123"));
    x->Screenshot(ShotsFolder() + "/fine-edit-typed" + (GetParam() ? "-wm" : "-bare") + ".png", field.x, field.y,
                  field.width, field.height);
    x->Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Return left the fine-edit window";

    openFineEdit();
    ASSERT_TRUE(OneOtherWindow(field));
    ASSERT_TRUE(TypeIn(field, "77"));
    x->Key(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Escape left the fine-edit window";
    // The mixer's window is classed by the product's module; of fixed size, it is offered
    // neither maximize nor resize.
    std::string windowClass, actions;
    ReadWindowProperties(x->ClientOf(x->TopLevelOf(editor.window)), windowClass, actions);
    EXPECT_EQ(windowClass, "QXGainhall/QXGainhall");
    if (GetParam())
    {
        EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    }
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_EQ(SavedValue(state, "B1 Send Port"), "9123");
}

// Global Settings opens centred over the mixer. A long skin path replaces the field's text
// (all of it selected when the dialog opens), and is edited at both ends: Shift+Left selects
// its end, which typing replaces; Home reaches its start. Ctrl+A selects everything again. OK
// writes the path to the user's settings file. The dialog's body is painted.
TEST_P(VHostOnScreenFields, ALongSkinPathIsTypedAndEditedInGlobalSettings)
{
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE}));
    Click(HeaderSpace, 3);
    if (Unattended("Unattended"))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Return);
    CXDriver::SWindow dialog;
    ASSERT_TRUE(OneOtherWindow(dialog));
    EXPECT_LT(BlackShare(dialog, "global-settings-body"), 0.05) << "an unpainted body";
    EXPECT_TRUE(CentredOverTheMixer(dialog));
    // Each key is waited for on the screen (a slow build would otherwise take some of them
    // with the modifiers as they were later, or before its field has the keyboard).
    ASSERT_TRUE(WaitUntil([&] { return ShowsSelection(dialog); })) << "the skin field shows no selection";
    const std::string folderPath = Path("a-folder-with-a-rather-long-name/and-another-one-below-it/skins");
    ASSERT_TRUE(TypeIn(dialog, folderPath + "/skin-one.xml"));
    // The end: "one.xml" selected and replaced.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(KeyIn(dialog, XK_Left, {XK_Shift_L})) << "Shift+Left " << i;
    ASSERT_TRUE(TypeIn(dialog, "two.xml"));
    // The start: its "/" removed and typed again.
    EXPECT_TRUE(KeyIn(dialog, XK_Home));
    EXPECT_TRUE(KeyIn(dialog, XK_Delete));
    ASSERT_TRUE(TypeIn(dialog, "/"));
    x->Screenshot(ShotsFolder() + "/global-settings-long-path" + (GetParam() ? "-wm" : "-bare") + ".png", dialog.x,
                  dialog.y, dialog.width, dialog.height);
    x->Key(XK_Return);
    const std::string written = "\"" + folderPath + "/skin-two.xml\"";
    EXPECT_TRUE(WaitUntil([&] { return SettingsFile().find(written) != std::string::npos; })) << SettingsFile();

    // Ctrl+A and typing replace the whole path.
    ASSERT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Return left the dialog";
    Click(HeaderSpace, 3);
    ASSERT_FALSE(Unattended("Unattended"));
    x->Key(XK_Down);
    x->Key(XK_Return);
    ASSERT_TRUE(OneOtherWindow(dialog));
    ASSERT_TRUE(WaitUntil([&] { return ShowsSelection(dialog); })) << "the skin field shows no selection";
    EXPECT_TRUE(KeyIn(dialog, XK_End));
    EXPECT_TRUE(KeyIn(dialog, XK_a, {XK_Control_L}));
    ASSERT_TRUE(TypeIn(dialog, Path("other.xml")));
    x->Key(XK_Return);
    const std::string other = "\"" + Path("other.xml") + "\"";
    EXPECT_TRUE(WaitUntil([&] { return SettingsFile().find(other) != std::string::npos; })) << SettingsFile();
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// MIDI Setup opens centred over the mixer, shows a painted body and closes with Escape.
TEST_P(VHostOnScreenFields, MIDISetupOpensCentredWithAPaintedBodyAndClosesWithEscape)
{
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE}));
    Click(HeaderSpace, 3);
    if (Unattended("Unattended"))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    CXDriver::SWindow dialog;
    ASSERT_TRUE(OneOtherWindow(dialog));
    EXPECT_LT(BlackShare(dialog, "midi-setup-body"), 0.05) << "an unpainted body";
    EXPECT_TRUE(CentredOverTheMixer(dialog));
    x->Key(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Escape left MIDI Setup";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// A slot's "Audio I/O..." opens centred over the mixer with a painted body, and Escape closes it.
TEST_P(VHostOnScreenFields, AudioIOOpensCentredOverTheMixerAndClosesWithEscape)
{
    std::vector<std::string> arguments{"edit", VHOST_TEST_MODULE, "--slot", "IN1 Slot 1=Chorus"};
    arguments.insert(arguments.end(), EveryStrip.begin(), EveryStrip.end());
    ASSERT_TRUE(StartEditor(arguments));
    Click(In1Slot1);
    if (Unattended("Unattended"))
        GTEST_SKIP() << "needs on-screen menus";
    // The first item beginning with "A" of a live plug-in's menu.
    x->Type("a");
    x->Key(XK_Return);
    CXDriver::SWindow dialog;
    ASSERT_TRUE(OneOtherWindow(dialog));
    EXPECT_LT(BlackShare(dialog, "audio-io-body"), 0.05) << "an unpainted body";
    EXPECT_TRUE(CentredOverTheMixer(dialog));
    x->Key(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Escape left Audio I/O";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// The file dialog's file name field edits as the other fields do: Ctrl+A selects what was
// typed, which typing replaces; Home reaches the start of a path typed without its leading
// "/"; Shift+Left selects its wrong last character (shown selected), which typing replaces.
// Return takes the mended path: the plug-in is in the slot.
TEST_P(VHostOnScreenFields, APathIsEditedInTheFileDialogsNameField)
{
    const std::string plugin = std::string(VHOST_TEST_PLUGINS) + "/VST3TestEffect.vst3", state = Path("file.state");
    ASSERT_EQ(access(plugin.c_str(), R_OK), 0) << plugin;
    ASSERT_TRUE(StartEditor({"edit", VHOST_TEST_MODULE, "--save-state", state}));
    Click(In1Slot1);
    if (Unattended("Unattended"))
        GTEST_SKIP() << "needs on-screen menus";
    // An empty slot's menu: "Load VST...", "Load VST3...", ...
    x->Key(XK_Down);
    x->Key(XK_Down);
    x->Key(XK_Return);
    CXDriver::SWindow dialog;
    ASSERT_TRUE(OneOtherWindow(dialog));
    // Each step waited for on the screen, as in the other fields.
    ASSERT_TRUE(TypeIn(dialog, "junk"));
    EXPECT_TRUE(KeyIn(dialog, XK_a, {XK_Control_L}));
    ASSERT_TRUE(TypeIn(dialog, plugin.substr(1, plugin.size() - 2) + "x"));
    EXPECT_TRUE(KeyIn(dialog, XK_Home));
    ASSERT_TRUE(TypeIn(dialog, "/"));
    EXPECT_TRUE(KeyIn(dialog, XK_End));
    // The selection's blue, counted before and after one character is selected.
    const auto selectedPixels = [&] {
        size_t count = 0;
        for (const uint32_t pixel : x->Grab(dialog.x, dialog.y, dialog.width, dialog.height))
            count += (pixel & 0xFFFFFF) == 0x0078D7 ? 1 : 0;
        return count;
    };
    const size_t before = selectedPixels();
    size_t after = before;
    x->Key(XK_Left, {XK_Shift_L}, [&] { WaitUntil([&] { return (after = selectedPixels()) >= before + 20; }); });
    x->Screenshot(ShotsFolder() + "/file-name-selected" + (GetParam() ? "-wm" : "-bare") + ".png", dialog.x, dialog.y,
                  dialog.width, dialog.height);
    EXPECT_GE(after, before + 20) << "no selection shown in the file name field";
    ASSERT_TRUE(TypeIn(dialog, "3"));
    x->Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return x->TopLevelOf(dialog.window) == 0; }))
        << "the file dialog stayed; " << vhost.Errors();
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    VHost::CEditorSession saved;
    std::string error;
    int code = 0;
    ASSERT_TRUE(saved.Load(VHOST_TEST_MODULE, {.loadStatePath = state}, error, code)) << error;
    EXPECT_EQ(VHost::DescribeSlots(saved.Instance()).at(0).kind, "vst3") << vhost.Errors();
}

// A slot's "Rename..." opens the fine-edit window for its name, with the name selected: a
// new one typed and Return rename the slot on screen and in the saved state.
TEST_P(VHostOnScreenFields, ASlotIsRenamedInItsFineEditWindow)
{
    const std::string state = Path("renamed.state");
    std::vector<std::string> arguments{"edit", VHOST_TEST_MODULE, "--slot", "IN1 Slot 1=Chorus", "--save-state", state};
    arguments.insert(arguments.end(), EveryStrip.begin(), EveryStrip.end());
    ASSERT_TRUE(StartEditor(arguments));
    const auto slot = [&] { return x->Grab(editor.x + In1Slot1.x - 30, editor.y + In1Slot1.y - 8, 60, 16); };
    const std::vector<uint32_t> before = slot();
    Click(In1Slot1);
    if (Unattended("Unattended"))
        GTEST_SKIP() << "needs on-screen menus";
    // "Remove Plug-in", then "Rename...": the items beginning with "R".
    x->Type("rr");
    x->Key(XK_Return);
    CXDriver::SWindow field;
    ASSERT_TRUE(OneOtherWindow(field));
    EXPECT_GE(field.width, 100);
    EXPECT_LT(BlackShare(field, "rename"), 0.05) << "an unpainted window";
    ASSERT_TRUE(TypeIn(field, "Lead"));
    x->Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Return left the rename window";
    EXPECT_TRUE(WaitUntil([&] { return Velmo::Tests::DifferentShare(before, slot()) > 0.02; }))
        << "the slot shows its old name";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_NE(ReadFile(state).find("Lead"), std::string::npos);
}

// A slot's "Select Color..." (the item above its menu's last, "Track Undo") opens the colour
// dialog, painted: the red field holds the slot's colour selected (shown highlighted), so that
// 255 typed replaces it; in the green and the blue End leaves the caret at the end, Ctrl+A
// selects the text again and 0 replaces it. Return colours the slot's name red.
TEST_P(VHostOnScreenFields, ASlotsColourIsTypedIntoTheColourDialogsFields)
{
    std::vector<std::string> arguments{"edit", VHOST_TEST_MODULE, "--slot", "IN1 Slot 1=Chorus"};
    arguments.insert(arguments.end(), EveryStrip.begin(), EveryStrip.end());
    ASSERT_TRUE(StartEditor(arguments));
    const auto redPixels = [&] {
        size_t count = 0;
        // The name's thin letters are blended with the slot's dark face: reddish, not pure red.
        for (const uint32_t pixel : x->Grab(editor.x + In1Slot1.x - 30, editor.y + In1Slot1.y - 8, 60, 16))
        {
            const int red = int((pixel >> 16) & 0xFF), green = int((pixel >> 8) & 0xFF), blue = int(pixel & 0xFF);
            if (red > green + 60 && red > blue + 60)
                ++count;
        }
        return count;
    };
    const size_t redBefore = redPixels();
    Click(In1Slot1);
    if (Unattended("Unattended"))
        GTEST_SKIP() << "needs on-screen menus";
    x->Key(XK_End);
    x->Key(XK_Up);
    x->Key(XK_Return);
    CXDriver::SWindow dialog;
    ASSERT_TRUE(OneOtherWindow(dialog));
    EXPECT_LT(BlackShare(dialog, "colour"), 0.05) << "an unpainted window";
    // The pixels of the selection's highlight inside field `part` (0 red, 1 green, 2 blue).
    const auto highlighted = [&](int part) {
        const int top = 10 + part * (Velmo::Win32::Detail::GetFormMetrics().rowHeight + 12);
        size_t count = 0;
        for (const uint32_t pixel : x->Grab(dialog.x + 194, dialog.y + top + 4, 92, 14))
        {
            const int red = int((pixel >> 16) & 0xFF), green = int((pixel >> 8) & 0xFF), blue = int(pixel & 0xFF);
            if (red < 60 && std::abs(green - 120) < 50 && blue > 170)
                ++count;
        }
        return count;
    };
    EXPECT_GT(highlighted(0), 30u) << "the red field's text is not selected";
    ASSERT_TRUE(TypeIn(dialog, "255"));
    for (int part = 1; part < 3; ++part)
    {
        // Tab selects the next field's text; End then shows the caret at its end.
        EXPECT_TRUE(KeyIn(dialog, XK_Tab));
        x->Key(XK_End, {}, [&] { WaitUntil([&] { return highlighted(part) < 10u; }); });
        EXPECT_LT(highlighted(part), 10u) << "End kept the selection of field " << part;
        x->Key(XK_a, {XK_Control_L}, [&] { WaitUntil([&] { return highlighted(part) > 30u; }); });
        EXPECT_GT(highlighted(part), 30u) << "Ctrl+A selected nothing in field " << part;
        ASSERT_TRUE(TypeIn(dialog, "0"));
    }
    x->Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Return left the colour dialog";
    EXPECT_TRUE(WaitUntil([&] { return redPixels() > redBefore + 10; })) << "the slot's name is not red";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
}

// The fine-edit window of B1's send port is open while the mixer has the keyboard: a click back
// in its field, and Ctrl+A, 9125 and Return typed at once after it (before the program has
// handled the click), reach the field: the port is 9125 and the window closed.
TEST_P(VHostOnScreenFields, KeysTypedRightAfterAClickOnAFieldReachThatField)
{
    const std::string state = Path("hurried.state");
    std::vector<std::string> arguments{"edit", VHOST_TEST_MODULE, "--save-state", state};
    arguments.insert(arguments.end(), EveryStrip.begin(), EveryStrip.end());
    ASSERT_TRUE(StartEditor(arguments));
    Click(B1SendPort);
    x->Pause(100);
    Click(B1SendPort);
    if (Unattended("Unattended", false))
        GTEST_SKIP() << "needs on-screen modal windows";
    CXDriver::SWindow field;
    ASSERT_TRUE(OneOtherWindow(field));
    EXPECT_LT(BlackShare(field, "fine-edit-hurried"), 0.05) << "an unpainted window";
    // The mixer takes the keyboard (a click on its header, where nothing is).
    Click(HeaderSpace);
    ASSERT_TRUE(WaitForKeyboard(editor.window)) << "the mixer did not get the keyboard";
    x->Hurry(true);
    x->Click(field.x + field.width / 2, field.y + field.height / 2);
    // A window manager handles the press itself first and moves the display's keyboard when it
    // has; keys typed before then it may keep (that is the display's, not the program's).
    if (GetParam())
    {
        ASSERT_TRUE(WaitForKeyboard(field.window)) << "the window manager gave the window no keyboard";
    }
    x->Key(XK_a, {XK_Control_L});
    x->Type("9125");
    x->Key(XK_Return);
    x->Hurry(false);
    const bool closed = WaitUntil([&] { return OtherWindows().empty(); });
    if (!closed) // what the field and the mixer show, for the one who reads the failure
        x->Screenshot(ShotsFolder() + "/fine-edit-hurried-left" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0,
                      1920, 1080);
    EXPECT_TRUE(closed) << "Return did not reach the field's window";
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_EQ(SavedValue(state, "B1 Send Port"), "9125");
}

// The fine-edit window of B1's send port and the Rename window of a slot leave the mixer in
// use while they are open: a click on a strip's switch (IN1 Mute, IN1 Solo) changes it, and the
// window, clicked again, still takes what is typed. Each window names what it edits in its
// title ("B1 Send Port", "Rename"), wide enough for a window manager to show the whole title.
TEST_P(VHostOnScreenFields, TheMixerTakesClicksWhileAnEditWindowIsOpen)
{
    const std::string state = Path("beside.state");
    std::vector<std::string> arguments{"edit", VHOST_TEST_MODULE, "--slot", "IN1 Slot 1=Chorus", "--save-state", state};
    arguments.insert(arguments.end(), EveryStrip.begin(), EveryStrip.end());
    ASSERT_TRUE(StartEditor(arguments));
    const struct
    {
        const char* title;
        std::function<void()> open;
        SPoint mixerSwitch;
        const char* typed;
    } windows[] = {
        {"B1 Send Port",
         [&] {
             Click(B1SendPort);
             x->Pause(100);
             Click(B1SendPort);
         },
         {115, 442}, "9124"},
        {"Rename",
         [&] {
             Click(In1Slot1);
             // Its keys go to the menu once it shows (an unattended one is told below).
             if (Unattended("Unattended"))
                 return;
             x->Type("rr");
             x->Key(XK_Return);
         },
         {142, 442}, "Lead"},
    };
    for (const auto& window : windows)
    {
        SCOPED_TRACE(window.title);
        window.open();
        if (Unattended("Unattended", false))
            GTEST_SKIP() << "needs on-screen modal windows";
        CXDriver::SWindow field;
        ASSERT_TRUE(OneOtherWindow(field));
        std::string title;
        if (Display* display = XOpenDisplay(xvfb->GetName().c_str()))
        {
            char* name = nullptr;
            if (XFetchName(display, field.window, &name) && name)
            {
                title = name;
                XFree(name);
            }
            XCloseDisplay(display);
        }
        EXPECT_EQ(title, window.title);
        // Room for the title in a window manager's bolder font beside its buttons.
        EXPECT_GE(field.width, int(9 * title.size()) + 100) << "a title cut short";

        const auto around = [&] {
            return x->Grab(editor.x + window.mixerSwitch.x - 12, editor.y + window.mixerSwitch.y - 8, 24, 16);
        };
        const std::vector<uint32_t> before = around();
        Click(window.mixerSwitch);
        EXPECT_TRUE(WaitUntil([&] { return Velmo::Tests::DifferentShare(before, around()) > 0.05; }))
            << "the mixer took no click";
        EXPECT_EQ(OtherWindows().size(), 1u) << "the window went";

        // Back in the window: its field takes the keyboard again once the window has it, and
        // each typed key shows before the next comes.
        x->Click(field.x + field.width / 2, field.y + field.height / 2);
        EXPECT_TRUE(WaitForKeyboard(field.window)) << "the window did not get the keyboard back";
        x->Key(XK_a, {XK_Control_L});
        ASSERT_TRUE(TypeIn(field, window.typed));
        x->Key(XK_Return);
        EXPECT_TRUE(WaitUntil([&] { return OtherWindows().empty(); })) << "Return left the window";
    }
    ASSERT_EQ(Interrupt(), 0) << vhost.Errors();
    EXPECT_EQ(SavedValue(state, "B1 Send Port"), "9124");
    EXPECT_NE(ReadFile(state).find("Lead"), std::string::npos);
    for (const char* name : {"IN1 Mute", "IN1 Solo"})
        EXPECT_EQ(SavedValue(state, name), "On") << name;
}

INSTANTIATE_TEST_SUITE_P(Display, VHostOnScreenFields, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderAWindowManager" : "Bare";
                         });

} // namespace VHostOnScreenFieldsTests
