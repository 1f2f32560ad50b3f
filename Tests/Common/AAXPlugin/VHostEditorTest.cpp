// The module's editor through vhost's library, on copies of the built module whose data folder
// holds a small test skin (or none, or the product's own): the snapshot at two scales, a fader
// dragged with the mouse reaching the host as a gesture and a value, a module without a skin to
// show, and on the product's skin a preset chosen from its menu, undo and redo of a fader move,
// and MIDI learn of a knob.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ControlChangeBlock.h"
#include "Support/SanitizedBuild.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostSlots.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/ReferenceImage.h"

#include <fstream>
#include <vector>

namespace VHostEditorTests
{
using namespace VHost;
namespace fs = std::filesystem;

const char* const ModulePath = VHOST_TEST_MODULE;

// Every distinct copy of the module that a process loads keeps a share of the static TLS
// block: the tests share one copy and take its skin away where they need none.
class VHostEditor : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new Velmo::Tests::CTemporaryFolder;
        fs::copy_file(ModulePath, *folder / "QXGainhall.so", fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    // The copy of the module; with `skin`, the test skin is its default skin.
    std::string CopyModule(bool skin)
    {
        const fs::path skins = fs::path(*folder / "QXGainhall data") / "Skins";
        fs::remove_all(skins);
        fs::create_directories(skins);
        if (skin)
            for (const char* name : {"default.xml", "track.png", "track_selected.png", "thumb.png"})
                fs::copy_file(fs::path(VELMO_TEST_DATA_DIR) / "Skins/PluginGUI" / name, skins / name,
                              fs::copy_options::overwrite_existing);
        return *folder / "QXGainhall.so";
    }
    // The copy of the module with the product's own skin and an empty factory Presets folder.
    std::string CopyModuleWithProductSkin()
    {
        const fs::path data = fs::path(*folder / "QXGainhall data");
        fs::remove_all(data / "Skins");
        fs::remove_all(data / "Presets");
        fs::create_directories(data);
        fs::copy(fs::path(VELMO_DEFAULT_SKIN).parent_path(), data / "Skins", fs::copy_options::recursive);
        fs::create_directories(data / "Presets");
        return *folder / "QXGainhall.so";
    }

    static Velmo::Tests::CTemporaryFolder* folder;
    std::ostringstream out, err;
};

Velmo::Tests::CTemporaryFolder* VHostEditor::folder = nullptr;

TEST_F(VHostEditor, SnapshotRendersTheEditorAtItsScale)
{
    const std::string module = CopyModule(true);
    const struct
    {
        const char* scale;
        int width, height;
    } cases[] = {{"1", 200, 80}, {"2", 400, 160}};
    for (const auto& c : cases)
    {
        const std::string png = *folder / (std::string("editor") + c.scale + ".png");
        ASSERT_EQ(RunCommandLine({"snapshot", module, png, "--set", "IN1 Gain=+10 dB", "--scale", c.scale}, out, err),
                  0)
            << err.str();
        Velmo::Graphics::PNGPixels pixels;
        std::string error;
        ASSERT_TRUE(Velmo::Graphics::DecodePNGFile(png.c_str(), pixels, &error)) << error;
        EXPECT_EQ(pixels.width, c.width);
        EXPECT_EQ(pixels.height, c.height);
        // The background, the name's text, the track and its thumb: many colours, not one.
        std::set<uint32_t> colours;
        const auto* words = reinterpret_cast<const uint32_t*>(pixels.bytes.get());
        for (int i = 0; i < pixels.width * pixels.height; ++i)
            colours.insert(words[i]);
        EXPECT_GT(colours.size(), 8u) << c.scale;
    }
}

// The product's editor as `vhost snapshot` writes it, at 100 % and 200 %, against the
// reference pictures of the product skin (checked by eye).
TEST_F(VHostEditor, SnapshotOfTheProductEditorMatchesItsReferencePictures)
{
    const std::string module = CopyModuleWithProductSkin();
    for (const char* scale : {"1", "2"})
    {
        const std::string png = *folder / (std::string("product") + scale + ".png");
        ASSERT_EQ(RunCommandLine({"snapshot", module, png, "--scale", scale}, out, err), 0) << err.str();
        Velmo::Graphics::PNGPixels pixels;
        std::string error;
        ASSERT_TRUE(Velmo::Graphics::DecodePNGFile(png.c_str(), pixels, &error)) << error;
        const auto* words = reinterpret_cast<const uint32_t*>(pixels.bytes.get());
        const std::vector<uint32_t> argb(words, words + size_t(pixels.width) * size_t(pixels.height));
        EXPECT_TRUE(Velmo::Tests::MatchesReference(argb, pixels.width, pixels.height,
                                                   scale[0] == '1' ? "default-skin-100" : "default-skin-200", 8));
    }
}

TEST_F(VHostEditor, AModuleWithoutASkinHasNoEditorToShow)
{
    const std::string module = CopyModule(false);
    const std::string png = *folder / "editor.png";
    EXPECT_EQ(RunCommandLine({"snapshot", module, png}, out, err), 1);
    EXPECT_NE(err.str().find("no editor to show"), std::string::npos) << err.str();
    EXPECT_NE(access(png.c_str(), F_OK), 0);
}

// The fader of the test skin stands at x 128..134, y 10..50 (track 40 pixels, thumb 5).
TEST_F(VHostEditor, AFaderDraggedWithTheMouseChangesTheHostsParameterWithAGesture)
{
    CEditorSession session;
    std::string error;
    int code = 0;
    ASSERT_TRUE(session.Load(CopyModule(true), {.settings = {"IN1 Gain=+0 dB"}}, error, code)) << error;
    ASSERT_TRUE(session.Open(1.0, error)) << error;
    CInstance& instance = session.Instance();
    AAX_IParameter* gain = instance.FindParameter("IN1 Gain");
    ASSERT_NE(gain, nullptr);
    const double before = gain->GetNormalizedValue();
    const auto* services = session.Services();
    services->run(100);

    // Press on the track, drag it down, let go.
    services->mouse(131, 20, 1);
    for (int y = 22; y <= 46; y += 4)
        services->mouse(131, y, -1);
    services->mouse(131, 46, 0);
    // The plug-in tells the host on its own threads: wait for it, within bounds.
    for (int i = 0; i < 300 && (instance.GetRequests() == 0 || instance.GetTouches() == 0); ++i)
        services->run(10);
    EXPECT_GT(instance.GetTouches(), 0);
    EXPECT_GT(instance.GetRequests(), 0);
    instance.Pump();
    EXPECT_LT(gain->GetNormalizedValue(), before);
    session.Close();
}

// The plug-in's state as the host stores it: the text of its state chunk.
std::string StateText(AAX_IEffectParameters& parameters)
{
    AAX_CTypeID id = 0;
    uint32_t size = 0;
    if (parameters.GetChunkIDFromIndex(1, &id) != AAX_SUCCESS || parameters.GetChunkSize(id, &size) != AAX_SUCCESS)
        return {};
    std::vector<char> bytes(size + 1, '\0');
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
    if (parameters.GetChunk(id, chunk) != AAX_SUCCESS)
        return {};
    return chunk->fData;
}

// The product's editor: a preset chosen from the header's PRESETS menu sets the mixer's
// parameters as the host sees them (a broken one leaves them); IN1's fader dragged by the
// mouse, then "Undo" from the same menu, brings the host's value back without undoing the
// host's own change made between, and "Redo" takes it forward again. The editor stands at
// the screen's top left corner: PRESETS at x 758..837, y 13..32; IN1's fader below.
TEST_F(VHostEditor, TheProductSkinLoadsAChosenPresetAndUndoesAFaderMove)
{
    CEditorSession session;
    std::string error;
    int code = 0;
    ASSERT_TRUE(session.Load(CopyModuleWithProductSkin(), {.settings = {"IN1 Gain=+6 dB"}}, error, code)) << error;
    CInstance& instance = session.Instance();
    {
        std::ofstream preset(fs::path(*folder / "QXGainhall data") / "Presets" / "Loud.preset");
        preset << StateText(*instance.Parameters());
        std::ofstream(fs::path(*folder / "QXGainhall data") / "Presets" / "Broken.preset") << "<Preset version=";
    }
    ASSERT_TRUE(instance.SetParameter("IN1 Gain", "+0 dB", error)) << error;
    instance.Pump();
    AAX_IParameter* gain = instance.FindParameter("IN1 Gain");
    ASSERT_NE(gain, nullptr);
    std::string shownValue;
    ASSERT_TRUE(gain->GetValueString(32, &shownValue));
    ASSERT_EQ(shownValue, "+0.0 dB");
    ASSERT_TRUE(session.Open(1.0, error)) << error;
    const auto* services = session.Services();
    ASSERT_GE(services->version, 2u);
    services->run(100);

    const auto choose = [&](std::vector<int> path) {
        char shown[4096];
        services->answerMenu(path.data(), int(path.size()), shown, sizeof(shown));
        services->mouse(798, 22, 1);
        services->mouse(798, 22, 0);
        services->run(100);
        instance.Pump();
        services->answerMenu(nullptr, 0, nullptr, 0);
        return std::string(shown);
    };
    const auto hostValue = [&] {
        std::string text;
        gain->GetValueString(32, &text);
        return text;
    };
    // The presets' folder menu first (Broken, Loud), then a separator, "Save Preset...", a
    // separator, "Undo" and "Redo". A preset that cannot be read changes nothing.
    const std::string menu = choose({0, 0});
    EXPECT_NE(menu.find("Loud"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Undo"), std::string::npos) << menu;
    EXPECT_EQ(hostValue(), "+0.0 dB") << menu;
    choose({0, 1});
    EXPECT_EQ(hostValue(), "+6.0 dB");

    // The host's own change is no step of the editor's: undo leaves it.
    ASSERT_TRUE(instance.SetParameter("IN2 Gain", "+3 dB", error)) << error;
    instance.Pump();
    services->run(200);

    // IN1's fader: x 119..147, y 237..410; pressed on the track, dragged down, let go.
    services->mouse(133, 300, 1);
    for (int y = 310; y <= 400; y += 30)
        services->mouse(133, y, -1);
    services->mouse(133, 400, 0);
    services->run(200);
    instance.Pump();
    const std::string dragged = hostValue();
    EXPECT_NE(dragged, "+6.0 dB");

    choose({4});
    EXPECT_EQ(hostValue(), "+6.0 dB");
    std::string other;
    instance.FindParameter("IN2 Gain")->GetValueString(32, &other);
    EXPECT_EQ(other, "+3.0 dB");
    choose({5});
    EXPECT_EQ(hostValue(), dragged);
    session.Close();
}

// The product's editor: "MIDI Learn Once" from the right-click menu over IN1's pan knob (x
// 148..178, y 167..197) links the knob to the next control change received; a later one of the
// same controller then moves the pan as the host sees it, and another controller does not.
TEST_F(VHostEditor, AKnobOfTheProductSkinLearnsAControlChange)
{
    CEditorSession session;
    std::string error;
    int code = 0;
    ASSERT_TRUE(session.Load(CopyModuleWithProductSkin(), {}, error, code)) << error;
    ASSERT_TRUE(session.Open(1.0, error)) << error;
    CInstance& instance = session.Instance();
    const auto* services = session.Services();
    AAX_IParameter* pan = instance.FindParameter("IN1 Pan");
    ASSERT_NE(pan, nullptr);
    services->run(100);

    VHostTests::CControlChangeBlock block(instance);
    const auto controlChange = [&](uint8_t controller, uint8_t value) {
        block.Send(controller, value);
        services->run(150);
        instance.Pump();
    };

    // Global Settings..., MIDI Setup..., a separator, MIDI Learn, MIDI Learn Once.
    char shown[1024];
    const int learnOnce[] = {4};
    services->answerMenu(learnOnce, 1, shown, sizeof(shown));
    services->mouse(163, 182, 2);
    services->mouse(163, 182, 3);
    services->run(50);
    services->answerMenu(nullptr, 0, nullptr, 0);
    ASSERT_NE(std::string(shown).find("MIDI Learn Once"), std::string::npos) << shown;

    const double centre = pan->GetNormalizedValue();
    controlChange(20, 64); // learned
    controlChange(20, 0);
    const double moved = pan->GetNormalizedValue();
    EXPECT_LT(moved, centre);
    controlChange(21, 127); // learning ended with the first
    EXPECT_EQ(pan->GetNormalizedValue(), moved);
    controlChange(20, 127);
    EXPECT_GT(pan->GetNormalizedValue(), centre);
    session.Close();
}

// The X window of the editor's size among the display's top-level windows.
bool HasEditorWindow(Display* display, int width, int height)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes{};
        found = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.width == width && attributes.height == height;
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The most a run waits for its window to show.
constexpr int WindowBound = Velmo::Tests::SanitizedBuild ? 240 : 60;

// Runs a vhost command line on a private display until a window of `width` x `height` shows,
// then asks it to end as Ctrl+C does; the exit code, and whether the window showed.
struct SDisplayRun
{
    int code = -1;
    bool seen = false;
};
SDisplayRun RunUntilWindowShows(const std::vector<std::string>& arguments, int width, int height,
                                std::ostream& out, std::ostream& err)
{
    SDisplayRun run;
    Velmo::Tests::CXvfbDisplay xvfb;
    if (!xvfb.IsRunning())
        return run;
    const char* headless = getenv("VELMO_HEADLESS");
    const std::string savedHeadless = headless != nullptr ? headless : "";
    const char* display = getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    unsetenv("VELMO_HEADLESS");
    setenv("DISPLAY", xvfb.GetName().c_str(), 1);

    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        Display* connection = XOpenDisplay(xvfb.GetName().c_str());
        // Bounded by time, not by tries: a tsan build at load 27 took over 10 s to its window.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(WindowBound);
        while (connection != nullptr && !seen && std::chrono::steady_clock::now() < limit)
        {
            seen = HasEditorWindow(connection, width, height);
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (connection != nullptr)
            XCloseDisplay(connection);
        StopRequest() = true;
    });
    run.code = RunCommandLine(arguments, out, err);
    watcher.join();
    run.seen = seen;
    StopRequest() = false;
    if (savedHeadless.empty())
        unsetenv("VELMO_HEADLESS");
    else
        setenv("VELMO_HEADLESS", savedHeadless.c_str(), 1);
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    return run;
}

// "vhost edit" on a private display: the editor window appears while the instance plays, and
// the command ends when asked to (as on Ctrl+C).
TEST_F(VHostEditor, EditShowsTheEditorOnTheDisplay)
{
    if (Velmo::Tests::CXvfbDisplay probe; !probe.IsRunning())
        GTEST_SKIP() << probe.GetProblem();
    const SDisplayRun run = RunUntilWindowShows({"edit", CopyModule(true)}, 200, 80, out, err);
    EXPECT_EQ(run.code, 0) << err.str();
    EXPECT_TRUE(run.seen);
    EXPECT_NE(out.str().find("editor open"), std::string::npos) << out.str();
}

// "vhost edit" takes process's set-up (a state, then slots, strings and settings over it) and
// writes the instance's state when it ends: what the user left in the editor is what a later
// run loads.
TEST_F(VHostEditor, EditAppliesTheSetUpAndSavesTheStateWhenItEnds)
{
    if (Velmo::Tests::CXvfbDisplay probe; !probe.IsRunning())
        GTEST_SKIP() << probe.GetProblem();
    const std::string module = CopyModule(true);
    const std::string before = *folder / "before.state", after = *folder / "after.state";
    std::string error;
    int code = 0;
    {
        CEditorSession session;
        ASSERT_TRUE(session.Load(module, {.settings = {"IN1 Gain=+2 dB", "IN2 Gain=+3 dB"}}, error, code)) << error;
        ASSERT_TRUE(session.Instance().SaveState(before, error)) << error;
    }
    fs::remove(after);
    const SDisplayRun run = RunUntilWindowShows(
        {"edit", module, "--load-state", before, "--set", "IN1 Gain=-6 dB", "--slot", "IN1 Slot 1=Chorus", "--string",
         "Nickname=Stage left", "--save-state", after},
        200, 80, out, err);
    ASSERT_EQ(run.code, 0) << err.str();
    EXPECT_TRUE(run.seen);
    EXPECT_NE(out.str().find("state saved to " + after), std::string::npos) << out.str();

    CEditorSession saved;
    ASSERT_TRUE(saved.Load(module, {.loadStatePath = after}, error, code)) << error;
    const auto valueOf = [&](const char* name) {
        std::string text;
        AAX_IParameter* parameter = saved.Instance().FindParameter(name);
        if (parameter != nullptr)
            parameter->GetValueString(32, &text);
        return text;
    };
    EXPECT_EQ(valueOf("IN1 Gain"), "-6.0 dB");
    EXPECT_EQ(valueOf("IN2 Gain"), "+3.0 dB");
    const std::vector<SSlotInfo> slots = DescribeSlots(saved.Instance());
    ASSERT_FALSE(slots.empty());
    EXPECT_EQ(slots[0].name, "Chorus") << slots[0].kind << " " << slots[0].plugin;
    const std::vector<std::string> strings = DescribeStrings(saved.Instance());
    ASSERT_GT(strings.size(), 9u);
    EXPECT_EQ(strings[9], "Stage left");
}

} // namespace VHostEditorTests
