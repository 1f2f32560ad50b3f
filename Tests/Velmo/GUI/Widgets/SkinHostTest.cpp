// The skin host's font files (private to the process, counted, gone with the skin) and the
// replaceable graphics wrapper that a skin widget draws through.
#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"
#include "Velmo/AppEngine/SkinWidget/SkinWidgetCompanions.h"
#include "Velmo/DataModel/GUIWidgets/GraphicsLightWidget.h"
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
        CGUISkinData first(nullptr, nullptr, nullptr, nullptr, nullptr);
        CGUISkinData second(nullptr, nullptr, nullptr, nullptr, nullptr);
        first.AddFontFile(path.c_str());
        second.AddFontFile(path.c_str());
        EXPECT_EQ(first.GetFontFiles().size(), 1u);
        EXPECT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(path));
        first.Stop();
        EXPECT_TRUE(first.GetFontFiles().empty());
        EXPECT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(path)); // the other skin still uses it
        second.AddFontFile((std::filesystem::path(folder.Path()) / "missing.ttf").string().c_str());
        EXPECT_EQ(second.GetFontFiles().size(), 1u); // a missing file is not kept
    }
    EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(path));
}

TEST(GraphicsWrapper, ForwardsToAReplaceableGraphics)
{
    AppEngine::GraphicsWrapper wrapper;
    EXPECT_EQ(wrapper.GetSize(), Core::C2DSize());
    EXPECT_FALSE(wrapper.HitTest(Core::C2DPoint()));
    EXPECT_TRUE(wrapper.IsTransparent());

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
