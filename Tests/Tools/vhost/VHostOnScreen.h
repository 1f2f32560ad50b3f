#pragma once

// The walks' common steps over the product's editor: where its controls are, vhost started
// and its editor found, menus and plug-in editors opened as a user opens them, and what a
// saved state or a mix holds.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/ChildProcess.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostFiles.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostSlots.h"
#include "Tools/vhost/WavFile.h"
#include "VHostOnScreenFixture.h"
#include "XDriver.h"

namespace VHostOnScreenTests
{
namespace fs = std::filesystem;
using Velmo::Tests::CChildProcess;
using Velmo::Tests::CXDriver;

// Points on the product's editor (from its top left corner) in the layouts its skin
// has had: every input's strip shown, or only as many as INPUTS says (the default one). Which
// one shows is told by where IN1's fader thumb stands.
struct SPoint
{
    int x, y;
};
struct SLayout
{
    SPoint nickname, inputs, presets, in1Slot1, in1Pan, in1FaderThumb, in1FaderBottom, emptyArea;
};
constexpr SLayout EveryStrip{{527, 22}, {702, 22}, {920, 22}, {170, 82}, {191, 181}, {161, 295}, {161, 452}, {1140, 400}};
constexpr SLayout StripsInUse{{405, 22}, {579, 22}, {798, 22}, {133, 82}, {163, 181}, {133, 283}, {133, 398}, {1140, 400}};

inline const char* const UnattendedMenu = "Unattended menu cancelled";
inline const char* const UnattendedMessageBox = "Unattended message box cancelled";

inline std::string ShotsFolder()
{
    fs::create_directories(VHOST_TEST_SHOTS);
    return VHOST_TEST_SHOTS;
}

// A parameter's value text in a saved state.
inline std::string StateValue(const std::string& state, const char* name)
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

// A parameter's value ("p<n>") of the first built-in plug-in of `pluginId` in a saved state,
// where the mixer keeps each slot's own state escaped in an attribute.
inline std::string HostedValue(const std::string& state, const std::string& pluginId, const std::string& key)
{
    std::ifstream file(state, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const size_t plugin = text.find("pluginID=\"" + pluginId);
    const size_t params = text.find("inputParams", plugin);
    const size_t end = text.find("&gt;", params);
    const size_t at = text.find(" " + key + "=&quot;", params);
    if (plugin == std::string::npos || params == std::string::npos || at == std::string::npos || at > end)
        return "(no " + key + ")";
    const size_t from = at + key.size() + 8;
    return text.substr(from, text.find("&quot;", from) - from);
}

// RMS in dB of a mix's first channel from `from` for `seconds`.
inline double LevelDB(const VHost::SAudio& audio, double from, double seconds)
{
    const size_t start = size_t(from * audio.sampleRate), count = size_t(seconds * audio.sampleRate);
    if (audio.channels.empty() || audio.Frames() < start + count || count == 0)
        return -999.0;
    double sum = 0.0;
    for (size_t i = start; i < start + count; ++i)
        sum += double(audio.channels[0][i]) * double(audio.channels[0][i]);
    return 10.0 * std::log10(sum / double(count) + 1e-30);
}

class VHostOnScreen : public CVHostOnScreenFixture
{
protected:
    // Starts vhost with `arguments` and waits for the editor on the screen.
    ::testing::AssertionResult StartEditor(std::vector<std::string> arguments)
    {
        if (::testing::AssertionResult started = StartVhost(std::move(arguments)); !started)
            return started;
        // A fader thumb is light grey on the dark track, wherever it stands on it.
        const auto light = [&](SPoint point) {
            const std::vector<uint32_t> column = x->Grab(editor.x + point.x, editor.y + 235, 1, 225);
            for (const uint32_t pixel : column)
                if (((pixel >> 16) & 0xFF) > 150 && ((pixel >> 8) & 0xFF) > 150 && (pixel & 0xFF) > 150)
                    return true;
            return false;
        };
        // The skin's first paint shows a thumb (a slow build takes seconds to it); then its
        // first timers.
        const bool painted = WaitUntil([&] { return light(EveryStrip.in1FaderThumb) || light(StripsInUse.in1FaderThumb); });
        // Its first timers may still move the strips: until the thumbs' columns hold still (the
        // meters beside them move while a session plays).
        WaitForStill(
            [&] {
                std::vector<uint32_t> columns;
                for (const SPoint point : {EveryStrip.in1FaderThumb, StripsInUse.in1FaderThumb})
                {
                    const std::vector<uint32_t> column = x->Grab(editor.x + point.x, editor.y + 235, 1, 225);
                    columns.insert(columns.end(), column.begin(), column.end());
                }
                return columns;
            },
            500);
        if (painted && light(EveryStrip.in1FaderThumb))
            layout = EveryStrip;
        else if (painted && light(StripsInUse.in1FaderThumb))
            layout = StripsInUse;
        else
            return ::testing::AssertionFailure() << "the editor's layout is none the test knows (no IN1 fader thumb)";
        return ::testing::AssertionSuccess();
    }
    // Until what `grab` shows differs from `before` in more than `share` of its pixels.
    template <class Grab>
    bool WaitForChange(Grab grab, const std::vector<uint32_t>& before, double share, double seconds = WaitBound)
    {
        return WaitUntil([&] { return Velmo::Tests::DifferentShare(before, grab()) > share; }, seconds);
    }
    // Until what `grab` shows is within `share` of `reference`.
    template <class Grab>
    bool WaitForMatch(Grab grab, const std::vector<uint32_t>& reference, double share, double seconds = WaitBound)
    {
        return WaitUntil([&] { return Velmo::Tests::DifferentShare(reference, grab()) <= share; }, seconds);
    }
    // Until a menu (a window the window manager leaves alone, the mixer's own aside) shows and
    // has drawn itself.
    bool WaitForMenu() { return !Unattended(UnattendedMenu) && ShownBesideTheMixer(true).has_value(); }
    void Click(SPoint point, int button = 1) { x->Click(editor.x + point.x, editor.y + point.y, button); }
    // IN1's first slot's face, where it shows the name of the plug-in it holds.
    std::vector<uint32_t> SlotFace()
    {
        return x->Grab(editor.x + layout.in1Slot1.x - 30, editor.y + layout.in1Slot1.y - 8, 60, 16);
    }
    // A control dragged as a person drags it, watching it follow: after the first step, until
    // the control shows it moved (a window manager may hold the press until then).
    void Drag(SPoint from, SPoint to)
    {
        const auto control = [&] { return x->Grab(editor.x + from.x - 20, editor.y + from.y - 20, 40, 40); };
        const std::vector<uint32_t> before = control();
        x->Drag(editor.x + from.x, editor.y + from.y, editor.x + to.x, editor.y + to.y, 1,
                [&] { WaitForChange(control, before, 0.0); });
    }
    std::vector<uint32_t> Shot(const std::string& name)
    {
        const std::string suffix = GetParam() ? "-wm" : "-bare";
        x->Screenshot(ShotsFolder() + "/" + name + suffix + ".png", editor.x, editor.y, EditorWidth, EditorHeight);
        return x->Grab(editor.x, editor.y, EditorWidth, EditorHeight);
    }
    // Ends vhost as Ctrl+C does; its exit code.
    int Interrupt()
    {
        vhost.Signal(SIGINT);
        return vhost.Wait(WaitBound);
    }
    // A plug-in's editor window beside the mixer: its frame (a root child) and its own window.
    struct SShownEditor
    {
        CXDriver::SWindow frame;
        Window client = 0;
    };
    // "Show Editor", the first item of IN1's first slot's menu, and the one window it opens;
    // the failure message is "unattended" when the menu was cancelled unattended.
    ::testing::AssertionResult ShowIn1Editor(SShownEditor& shown)
    {
        Click(layout.in1Slot1);
        if (Unattended(UnattendedMenu))
            return ::testing::AssertionFailure() << "unattended";
        if (!ShownBesideTheMixer(true))
            return ::testing::AssertionFailure() << "no menu on the slot; " << vhost.Errors();
        x->Key(XK_Down);
        x->Key(XK_Return);
        OpenedWindow();
        const std::vector<CXDriver::SWindow> others = OtherWindows();
        if (others.size() != 1)
        {
            x->Screenshot(ShotsFolder() + "/show-editor-failed" + (GetParam() ? "-wm" : "-bare") + ".png", 0, 0, 1920,
                          1080);
            return ::testing::AssertionFailure() << others.size() << " windows beside the mixer; " << vhost.Errors();
        }
        shown.frame = others.front();
        shown.client = x->ClientOf(shown.frame.window);
        if (shown.client == 0)
            return ::testing::AssertionFailure() << "the editor's frame holds no window of vhost's";
        return ::testing::AssertionSuccess();
    }
    std::string Path(const std::string& name) const { return folder.Path() + "/" + name; }
    // A state as the module starts with `settings` and `slots`, written in-process.
    std::string ReferenceState(const std::vector<std::string>& settings, const std::vector<std::string>& slots = {})
    {
        const std::string path = Path("reference.state");
        VHost::CEditorSession session;
        std::string error;
        int code = 0;
        EXPECT_TRUE(session.Load(VHOST_TEST_MODULE, {.settings = settings}, error, code)) << error;
        for (const std::string& slot : slots)
            EXPECT_TRUE(VHost::SetSlot(session.Instance(), slot, error)) << error;
        EXPECT_TRUE(session.Instance().SaveState(path, error)) << error;
        return path;
    }
    // A stereo tone at -14 dBFS RMS, `seconds` long, in 16-bit samples written a block at a
    // time: a sanitizer build's sessions play for minutes, and their files are that long.
    std::string Tone(double seconds)
    {
        const std::string path = Path("tone.wav");
        const size_t frames = size_t(48000.0 * seconds);
        VHost::COutputFile file;
        std::string error;
        bool written = file.Begin(path, 48000.0, 2, VHost::ESampleFormat::Pcm16, frames, error);
        std::vector<float> block(4800);
        const float* const channels[2] = {block.data(), block.data()};
        for (size_t at = 0; written && at < frames; at += block.size())
        {
            const size_t count = std::min(block.size(), frames - at);
            for (size_t i = 0; i < count; ++i)
                block[i] = float(0.28 * std::sin(2.0 * M_PI * 440.0 * double(at + i) / 48000.0));
            written = file.Write(channels, count);
        }
        if (!written && error.empty())
            error = file.GetError();
        EXPECT_TRUE(written && file.Commit(error)) << error;
        return path;
    }

    SLayout layout = EveryStrip;
};

} // namespace VHostOnScreenTests
