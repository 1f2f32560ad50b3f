// The skin host's font files (private to the process, counted, gone with the skin) and the
// replaceable graphics wrapper that a skin widget draws through.
#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"
#include "Velmo/AppEngine/SkinWidget/SkinWidgetCompanions.h"
#include "Velmo/DataModel/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/DataModel/GUIWidgets/SkinFontFiles.h"

#include "Support/TemporaryFolder.h"

#include "../LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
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
        first.Clear();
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

// The font library reads a copy in the process's memory: truncating or rewriting the skin's
// file afterwards (a script could) neither changes nor breaks what it draws.
TEST(GUISkinData, SkinFontFileChangedAfterLoadingCannotReachTheFontLibrary)
{
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "no font file to copy";
    Tests::CTemporaryFolder folder;
    const std::filesystem::path copy = std::filesystem::path(folder.Path()) / "font.ttf";
    std::filesystem::copy_file(source, copy);
    const std::string path = copy.string();
    ASSERT_TRUE(AppEngine::CSkinFontFiles::Add(path, nullptr));
    // Truncated, then a few bytes of something else: a mapping of the file would fault.
    std::filesystem::resize_file(copy, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a font";

    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    ASSERT_NE(set, nullptr);
    int drawn = 0;
    for (int i = 0; i < set->nfont; ++i)
    {
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(set->fonts[i], FC_FILE, 0, &file), FcResultMatch);
        EXPECT_EQ(std::filesystem::file_size(reinterpret_cast<const char*>(file)), std::filesystem::file_size(source));
        cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(set->fonts[i]);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 50);
        cairo_t* context = cairo_create(surface);
        cairo_set_font_face(context, face);
        cairo_set_font_size(context, 20);
        cairo_text_extents_t extents{};
        cairo_text_extents(context, "truncated", &extents);
        cairo_move_to(context, 5, 30);
        cairo_show_text(context, "truncated");
        EXPECT_GT(extents.width, 50.0);
        EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
        cairo_destroy(context);
        cairo_surface_destroy(surface);
        cairo_font_face_destroy(face);
        ++drawn;
    }
    EXPECT_GE(drawn, 1);
    AppEngine::CSkinFontFiles::Remove(path);
    EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(path));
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
