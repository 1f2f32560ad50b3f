// The skin host's state: counted captures, nested loaded state, the lists that close, clear and
// disconnect dispose of, the font files a skin adds, and the replaceable graphics wrapper.
#include "Velmo/DataModel/GUIWidgets/GUISkinData.h"
#include "Velmo/DataModel/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/DataModel/GUIWidgets/GraphicsWrapper.h"
#include "Velmo/DataModel/GUIWidgets/SkinFontFiles.h"

#include "Support/TemporaryFolder.h"

#include "../LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Velmo;
using Velmo::AppEngine::CGUISkinData;
using GUI::Testing::CCounter;

namespace
{
struct CCountingCommand : Core::ICommand
{
    explicit CCountingCommand(int& runs, int* deaths = nullptr) : runs(runs), deaths(deaths) {}
    ~CCountingCommand() override
    {
        if (deaths)
            ++*deaths;
    }
    void Execute() override { ++runs; }
    int& runs;
    int* deaths;
};
} // namespace

TEST(GUISkinData, CapturesAreCountedAcrossTheSkinsObjects)
{
    CGUISkinData skin(nullptr, nullptr);
    CCounter begins, ends;
    skin.GetCaptureBeginEvent().AddListener(begins);
    skin.GetCaptureEndEvent().AddListener(ends);
    Core::CCapture a, b;
    skin.AddCapture(&a);
    skin.AddCapture(&b);
    a.BeginCapture();
    b.BeginCapture();
    EXPECT_EQ(begins.count, 1);
    a.EndCapture();
    EXPECT_EQ(ends.count, 0);
    b.EndCapture();
    EXPECT_EQ(ends.count, 1);
    skin.EndCapture(); // unmatched: nothing
    EXPECT_EQ(ends.count, 1);
    skin.Disconnect(); // leaves the objects' events
    a.BeginCapture();
    EXPECT_FALSE(skin.IsCapturing());
    skin.GetCaptureBeginEvent().RemoveListener(begins);
    skin.GetCaptureEndEvent().RemoveListener(ends);
}

TEST(GUISkinData, ANestedSkinIsLoadedOnlyWhileItsHostIs)
{
    int hostRuns = 0, nestedRuns = 0; // outlive the skins, whose clear runs their close commands
    CGUISkinData host(nullptr, nullptr);
    CGUISkinData nested(&host, nullptr);
    CCounter changes;
    nested.GetLoadedChangedEvent().AddListener(changes);
    nested.SetLoaded(true);
    EXPECT_FALSE(nested.IsLoaded());
    EXPECT_EQ(changes.count, 0);
    host.SetLoaded(true);
    EXPECT_TRUE(nested.IsLoaded());
    EXPECT_EQ(changes.count, 1);
    nested.SetLoaded(true); // unchanged
    EXPECT_EQ(changes.count, 1);

    // Closing the host closes the nested skin too.
    host.AddCloseCommand(new CCountingCommand(hostRuns));
    nested.AddCloseCommand(new CCountingCommand(nestedRuns));
    host.Close();
    EXPECT_EQ(hostRuns, 1);
    EXPECT_EQ(nestedRuns, 1);
    nested.Disconnect();
    host.Close();
    EXPECT_EQ(nestedRuns, 1);
    nested.GetLoadedChangedEvent().RemoveListener(changes);
}

TEST(GUISkinData, ClearAndDisconnectDisposeOfWhatTheSkinBuilt)
{
    int closeRuns = 0, closeDeaths = 0, disconnectRuns = 0, rootDeaths = 0;
    GUI::Testing::CTestWidget layout;
    GUI::Testing::CTestWidget placed;
    {
        CGUISkinData skin(nullptr, nullptr);
        skin.AddCloseCommand(new CCountingCommand(closeRuns, &closeDeaths));
        skin.AddDisconnectCommand(new CCountingCommand(disconnectRuns));
        layout.AddChild(&placed, 0, nullptr);
        skin.AddLightWidget(&placed);
        auto* root = new GUI::Testing::CTestWidget(Core::C2DSize(4, 4), &rootDeaths);
        layout.AddChild(root, 0, nullptr);
        skin.AddRootWidget(root);
        skin.Disconnect();
        EXPECT_EQ(disconnectRuns, 1);
        EXPECT_EQ(placed.GetParent(), nullptr);
        EXPECT_EQ(rootDeaths, 1);
        EXPECT_TRUE(layout.IsShown());
        skin.Clear();
        EXPECT_EQ(closeRuns, 1);
        EXPECT_EQ(closeDeaths, 1);
    }
    EXPECT_EQ(disconnectRuns, 1);
    EXPECT_EQ(closeRuns, 1);
}

TEST(GUISkinData, SkinFontFilesArePrivateAndLeaveWithTheSkin)
{
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "no font file to copy";
    Tests::CTemporaryFolder folder;
    const std::filesystem::path copy = std::filesystem::path(folder.Path()) / "Schriften ä ü" / "Skin Font.ttf";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(source, copy);
    const std::string path = copy.string();
    {
        CGUISkinData first(nullptr, nullptr), second(nullptr, nullptr);
        EXPECT_TRUE(first.AddFontFile(path.c_str()));
        EXPECT_TRUE(second.AddFontFile(path.c_str()));
        EXPECT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(path));
        first.Clear();
        EXPECT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(path)); // the other skin still uses it
        EXPECT_FALSE(second.AddFontFile((std::filesystem::path(folder.Path()) / "missing.ttf").string().c_str()));
    }
    EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(path));
}

TEST(GraphicsWrapper, ForwardsToAReplaceableGraphics)
{
    AppEngine::GraphicsWrapper wrapper;
    EXPECT_EQ(wrapper.GetSize(), Core::C2DSize());
    EXPECT_FALSE(wrapper.HitTest(Core::C2DPoint()));
    EXPECT_TRUE(wrapper.SetOpacity(0.5));

    GUI::Testing::CTestGraphics first, second;
    first.SetSize(Core::C2DSize(10, 10));
    second.SetSize(Core::C2DSize(20, 5));
    GUI::LightWidgets::CGraphicsLightWidget widget(&wrapper, 0);
    GUI::Testing::CAreaRecorder areas;
    widget.GetInvalidatedAreaEvent().AddListener(areas);
    EXPECT_EQ(wrapper.SetGraphics(&first), nullptr);
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(10, 10));
    first.Invalidate();
    EXPECT_FALSE(areas.areas.empty());
    EXPECT_EQ(wrapper.SetGraphics(&second), &first);
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(20, 5));
    areas.areas.clear();
    first.Invalidate(); // no longer wrapped
    EXPECT_TRUE(areas.areas.empty());
    widget.GetInvalidatedAreaEvent().RemoveListener(areas);
    wrapper.SetGraphics(nullptr);
}

TEST(GUISkinData, SkinFontFilesFromSeveralThreadsStayCounted)
{
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "no font file to copy";
    Tests::CTemporaryFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i)
    {
        const auto copy = std::filesystem::path(folder.Path()) / ("font" + std::to_string(i) + ".ttf");
        std::filesystem::copy_file(source, copy);
        paths.push_back(copy.string());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                const std::string& path = paths[(t + round) % 2];
                if (AppEngine::CSkinFontFiles::Add(path, nullptr))
                    AppEngine::CSkinFontFiles::Remove(path);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (const std::string& path : paths)
        EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(path));
}
