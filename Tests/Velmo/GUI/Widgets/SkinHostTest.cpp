// The skin host's font files (private to the process, counted, gone with the skin) and the
// replaceable graphics wrapper that a skin widget draws through.
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinWidgetCompanions.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/GUIWidgets/SkinFontFiles.h"

#include "Support/TemporaryFolder.h"

#include "../LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <zlib.h>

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
    // The test needs a real font from the system. Where that is not installed it is skipped
    // instead of failing.
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "no font file to copy";
    Tests::CTemporaryFolder folder;
    // Spaces and umlauts in the path check that such names survive registration and lookup.
    const std::filesystem::path copy = std::filesystem::path(folder.Path()) / "Schriften ä ü" / "Skin Font.ttf";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(source, copy);
    const std::string path = copy.string();
    {
        // Two skins hold the same file. The inner scope ends their lives before the last check.
        CGUISkinData first(nullptr, nullptr, nullptr, nullptr, nullptr);
        CGUISkinData second(nullptr, nullptr, nullptr, nullptr, nullptr);
        first.AddFontFile(path.c_str());
        second.AddFontFile(path.c_str());
        EXPECT_EQ(first.GetFontFiles().size(), 1u);
        EXPECT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(path));
        // Clearing one skin gives up its own use of the file and empties its list, while the
        // registration stays as long as the second skin holds it.
        first.Clear();
        EXPECT_TRUE(first.GetFontFiles().empty());
        EXPECT_TRUE(AppEngine::CSkinFontFiles::IsRegistered(path)); // the other skin still uses it
        second.AddFontFile((std::filesystem::path(folder.Path()) / "missing.ttf").string().c_str());
        EXPECT_EQ(second.GetFontFiles().size(), 1u); // a missing file is not kept
    }
    // The second skin was never cleared, so its destructor must have given up the last use.
    EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(path));
}

// What a font takes once the font library has inflated it is known before it is registered:
// a WOFF by its declared sizes, a gzip-compressed font by inflating it (counted only up to the
// room given), and compressions that are not measured are refused.
TEST(GUISkinData, SkinFontFilesAreMeasuredAsTheFontLibraryInflatesThem)
{
    Tests::CTemporaryFolder folder;
    // Writes a number with its highest byte first, as the WOFF headers store it. The string is
    // built from single characters, so zero bytes are kept.
    const auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // A WOFF of two tables declaring 1 GiB and 10 bytes (padded to 12), font size smaller.
    const std::string woff = "wOFF" + be32(0x10000) + be32(0) + std::string("\0\2\0\0", 4) + be32(100) +
                             std::string(24, '\0') + "glyf" + be32(0) + be32(0) + be32(1u << 30) + be32(0) + "head" +
                             be32(0) + be32(0) + be32(10) + be32(0);
    // WOFF2 is measured by the total size in its header, here 300 MiB, although the file itself
    // has 48 bytes.
    const std::string woff2 = "wOF2" + be32(0x10000) + be32(0) + std::string(4, '\0') + be32(300u << 20) +
                              std::string(28, '\0');
    // 8 MiB of zeros, gzip-compressed.
    std::string gzip(1 << 20, '\0');
    {
        const std::string zeros(8u << 20, '\0');
        z_stream stream{};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own. The zeroed stream selects zlib's default allocator.
        deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(gzip.data());
        stream.avail_out = static_cast<uInt>(gzip.size());
        // One call with Z_FINISH ends the stream only if the whole output fits. The 1 MiB buffer
        // is ample for zeros, and is then cut to the bytes written.
        ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        gzip.resize(stream.total_out);
        deflateEnd(&stream);
    }
    // A file to write and the result expected for it. The cap is the room given for inflated data,
    // and an expected -1 means that the file is refused.
    struct SCase
    {
        const char* name;
        std::string bytes;
        std::int64_t cap;
        std::int64_t expected;
    };
    // 1 TiB, more than any case declares or inflates to, so the cap plays no part where this is
    // used.
    const std::int64_t plenty = std::int64_t(1) << 40;
    // The sums start with the file's own size, since the compressed bytes are in memory as well.
    // For tables.woff the rebuilt font adds a 12-byte header, two directory entries of 16 and the
    // padded tables: 84 + 12 + 32 + 1073741824 + 12 = 1073741964. For bomb.pcf.gz counting stops
    // one byte beyond the 1 MiB cap, which tells too large from just fitting without inflating all
    // 8 MiB.
    const SCase cases[] = {
        {"plain.ttf", std::string(1000, 'x'), plenty, 1000},
        {"tables.woff", woff, plenty, std::int64_t(woff.size()) + 12 + 32 + (std::int64_t(1) << 30) + 12},
        {"declared.woff2", woff2, plenty, std::int64_t(woff2.size()) + (std::int64_t(300) << 20)},
        {"zeros.pcf.gz", gzip, plenty, std::int64_t(gzip.size()) + (std::int64_t(8) << 20)},
        {"bomb.pcf.gz", gzip, 1 << 20, std::int64_t(gzip.size()) + (1 << 20) + 1},
        {"broken.pcf.gz", "\x1f\x8b garbage", plenty, -1},
        {"font.pcf.bz2", "BZh91AY&SY", plenty, -1},
        {"font.pcf.Z", "\x1f\x9d\x90", plenty, -1},
    };
    for (const SCase& c : cases)
    {
        folder.WriteFile(c.name, c.bytes);
        EXPECT_EQ(AppEngine::CSkinFontFiles::MemoryBytes(folder / c.name, c.cap), c.expected) << c.name;
    }
    // A file that cannot be read gives the same -1 as a refused one.
    EXPECT_EQ(AppEngine::CSkinFontFiles::MemoryBytes(folder / "missing.ttf", plenty), -1);
}

TEST(GraphicsWrapper, ForwardsToAReplaceableGraphics)
{
    // With no graphics set the wrapper still answers: an empty size, no hit, and transparent.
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
    // SetGraphics hands back the graphics it replaces, null the first time. The widget takes its
    // size through the wrapper and so follows the swap without being told.
    EXPECT_EQ(wrapper.SetGraphics(&first), nullptr);
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(10, 10));
    first.Invalidate();
    EXPECT_FALSE(areas.areas.empty());
    EXPECT_EQ(wrapper.SetGraphics(&second), &first);
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(20, 5));
    // The swap may itself have reported areas. They are dropped so that what is recorded next can
    // come from the old graphics alone.
    areas.areas.clear();
    first.Invalidate(); // no longer wrapped
    EXPECT_TRUE(areas.areas.empty());
    widget.GetInvalidatedAreaEvent().RemoveListener(areas);
    // Both graphics are destroyed before the wrapper, which was declared first, so it lets go of
    // the second while that still exists.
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
    // The stream is a temporary: it is closed at the end of this statement, so the new bytes are
    // in the file before anything is drawn.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a font";

    // The null configuration means fontconfig's current one. The set belongs to it and must not be
    // freed here.
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    ASSERT_NE(set, nullptr);
    int drawn = 0;
    for (int i = 0; i < set->nfont; ++i)
    {
        FcChar8* file = nullptr;
        ASSERT_EQ(FcPatternGetString(set->fonts[i], FC_FILE, 0, &file), FcResultMatch);
        // The file that fontconfig knows still has the size of the original font, not the 10 bytes
        // just written. This holds for each entry, so no other application font may be registered
        // while the test runs.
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
        // Nine letters at size 20 must have a real width. A font without usable glyphs would stay
        // below it.
        EXPECT_GT(extents.width, 50.0);
        // Cairo keeps the first error in the context, so one check after the drawing covers the
        // calls before it.
        EXPECT_EQ(cairo_status(context), CAIRO_STATUS_SUCCESS);
        cairo_destroy(context);
        cairo_surface_destroy(surface);
        cairo_font_face_destroy(face);
        ++drawn;
    }
    // With an empty font set the loop would check nothing and the test would pass, so at least one
    // font must have been drawn.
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
    // The thread number is captured by value because the loop goes on changing it. The paths are
    // shared by reference and no longer change once the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                // The threads alternate between the two files from different starts: in round 0
                // threads 0 and 2 take the first file, 1 and 3 the second. Each file is thus
                // contended while the other changes too.
                const std::string& path = paths[(t + round) % 2];
                // Remove is called just for an Add that succeeded, which keeps the uses balanced.
                if (AppEngine::CSkinFontFiles::Add(path, nullptr))
                    AppEngine::CSkinFontFiles::Remove(path);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // After all threads have joined, every use has been given back, so a count that went wrong
    // shows as a file left registered.
    for (const std::string& path : paths)
        EXPECT_FALSE(AppEngine::CSkinFontFiles::IsRegistered(path));
}
