/*
 * Checks how the graphic resources manager and its proxy load, scale, share and drop pictures,
 * using real PNG and SVG files in a temporary folder. The fixture writes a small picture and
 * returns its path; a test hands that path to the manager and owns the share it gets back through
 * a unique_ptr. What is still kept is observed from outside, through bitmap handles, share counts
 * and GetByteTotal, so the expected numbers depend on which shares are alive at that point and on
 * the order of the calls. The last tests put proxies in front of one manager and run lookups
 * against purges on two threads.
 */
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/GraphicResourcesManagerProxy.h"
#include "Velmo/Graphics/SharedImageResource.h"

#include "PNGTestWriter.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace GraphicResourcesTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::PNGTestPicture;

namespace
{

// GoogleTest builds a new fixture for each test, so the byte totals start from an empty manager
// and file names can be reused between tests.
class GraphicResources : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const PNGTestPicture& picture)
    {
        const std::vector<uint8_t> bytes = picture.Encode();
        const std::string path = folder.Path() + "/" + name;
        // Building the string from two iterators keeps the zero bytes that PNG data contains.
        Velmo::Tests::WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    std::string Opaque(const std::string& name) // 5 x 3 grey levels
    {
        std::vector<uint8_t> rows;
        // 15 pixels with equal channels; the brightest is 14 * 17 = 238, so the cast to a byte
        // loses nothing.
        for (int i = 0; i < 15; ++i)
            rows.insert(rows.end(), {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)});
        return Write(name, PNGTestPicture(5, 3, PNG_COLOR_TYPE_RGB, 8, rows));
    }
    std::string Translucent(const std::string& name) // alpha 0, 100, 255
    {
        return Write(name, PNGTestPicture(3, 1, PNG_COLOR_TYPE_RGBA, 8,
                                          {255, 255, 255, 0, 255, 255, 255, 100, 255, 255, 255, 255}));
    }

    // Declared before the manager and therefore destroyed after it: the files outlive the manager
    // that loaded them.
    Velmo::Tests::CTemporaryFolder folder;
    CGraphicResourcesManager manager;
};

} // namespace

TEST_F(GraphicResources, PicturesAreLoadedOncePerPathAndScale)
{
    const std::string path = Opaque("pic.png");
    // Starts as true, so the false expected below has to be written by the call.
    bool alpha = true;
    std::unique_ptr<ISharedBitmap> first(manager.GetBitmap(path.c_str(), 1.0, &alpha));
    ASSERT_TRUE(first);
    EXPECT_FALSE(alpha);
    std::filesystem::remove(path); // later requests must not read the file
    std::unique_ptr<ISharedBitmap> second(manager.GetBitmap(path.c_str(), 1.0, nullptr));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetHBITMAP(), first->GetHBITMAP());
    // The two shares held here and the one in the manager's cache.
    EXPECT_EQ(first->GetShareCount(), 3);

    // The file is already gone, so the scaled pictures must be made from the one that was loaded.
    std::unique_ptr<ISharedBitmap> doubled(manager.GetBitmap(path.c_str(), 2.0, nullptr));
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->GetSize(), Core::C2DSize(10, 6));
    std::unique_ptr<ISharedBitmap> half(manager.GetScaledBitmap(path.c_str(), 0.5, false));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->GetSize(), Core::C2DSize(3, 2)); // 2.5 and 1.5 round away from zero
    // Three sizes are kept side by side: 5 x 3, 10 x 6 and 3 x 2 pixels at 4 bytes each, 324 bytes
    // in total.
    EXPECT_EQ(manager.GetByteTotal(), (15 + 60 + 6) * 4);

    // Scaled sizes beyond the picture caps are refused, not allocated.
    EXPECT_EQ(manager.GetBitmap(path.c_str(), 1e6, nullptr), nullptr);
    // 5 * 1e300 does not fit an int, so the size has to be checked before it is converted.
    EXPECT_EQ(manager.GetScaledBitmap(path.c_str(), 1e300, false), nullptr);
    // The other end of the range: 5 * 0.01 = 0.05 rounds to a width of 0, and no empty bitmap is
    // made.
    EXPECT_EQ(manager.GetScaledBitmap(path.c_str(), 0.01, false), nullptr);

    // Keys are the path's bytes: another spelling is another picture (here: none).
    EXPECT_EQ(manager.GetBitmap((folder.Path() + "/PIC.png").c_str(), 1.0, nullptr), nullptr);
    EXPECT_EQ(manager.GetBitmap("", 1.0, nullptr), nullptr);
    EXPECT_EQ(manager.GetScaledBitmap("", 2.0, false), nullptr);
    // A failed load is remembered until Purge(true).
    Opaque("PIC.png");
    // The file exists by now, so a null result can come only from the remembered failure.
    EXPECT_EQ(manager.GetBitmap((folder.Path() + "/PIC.png").c_str(), 1.0, nullptr), nullptr);
    manager.Purge(true);
    std::unique_ptr<ISharedBitmap> later(manager.GetBitmap((folder.Path() + "/PIC.png").c_str(), 1.0, nullptr));
    EXPECT_TRUE(later);
}

TEST_F(GraphicResources, PurgeAndCollectKeepWhatIsHeld)
{
    const std::string a = Opaque("a.png"), b = Opaque("b.png");
    std::unique_ptr<ISharedBitmap> held(manager.GetBitmap(a.c_str(), 1.0, nullptr));
    // The returned share is deleted at once, which leaves b.png held by the cache alone while
    // a.png is also held by the test.
    delete manager.GetBitmap(b.c_str(), 1.0, nullptr);
    EXPECT_EQ(manager.GetByteTotal(), 2 * 60);
    // Without force, only pictures that nobody else holds are dropped: b.png goes and the 5 * 3 *
    // 4 = 60 bytes of a.png stay.
    manager.Purge(false);
    EXPECT_EQ(manager.GetByteTotal(), 60);

    delete manager.GetBitmap(b.c_str(), 1.0, nullptr);
    // 120 bytes are below this limit, so Collect has nothing to drop, although b.png is unused
    // again.
    manager.SetCacheLimit(1000);
    manager.Collect();
    EXPECT_EQ(manager.GetByteTotal(), 120);
    // Even a limit of 0 does not make Collect drop a picture in use, so the total stops at 60 and
    // not at 0.
    manager.SetCacheLimit(0);
    manager.Collect();
    EXPECT_EQ(manager.GetByteTotal(), 60);

    // With force the cache gives up its share of the held picture too. The total counts what the
    // cache keeps, not what is still alive, and the caller's share becomes the last one.
    manager.Purge(true);
    EXPECT_EQ(manager.GetByteTotal(), 0);
    EXPECT_EQ(held->GetShareCount(), 1);
    EXPECT_EQ(held->GetSize(), Core::C2DSize(5, 3)); // the share still holds the picture
}

TEST_F(GraphicResources, MasksAndCombinedPictures)
{
    const std::string opaque = Opaque("o.png"), translucent = Translucent("t.png");
    EXPECT_EQ(manager.GetAlphaBitmap(opaque.c_str(), 1.0), nullptr);
    std::unique_ptr<ISharedBitmap> alpha(manager.GetAlphaBitmap(translucent.c_str(), 1.0));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetBitsPerPixel(), 8);
    // The mask stores alpha as a grey level: the middle pixel has alpha 100 and reads back as
    // (100, 100, 100).
    EXPECT_EQ(GetBitmapPixel(*alpha, Core::C2DPoint(1, 0)), Core::CColor(100, 100, 100));

    std::unique_ptr<ISharedBitmap> mono(manager.GetMonochromeBitmap(translucent.c_str(), 1.0));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->GetBitsPerPixel(), 1);

    // A missing mask gives the plain picture and is tried again later.
    const std::string maskPath = folder.Path() + "/mask.png";
    // Preset to the opposite of the expected result, so the test notices if the call leaves it
    // alone.
    bool hasAlpha = true;
    std::unique_ptr<ISharedBitmap> plain(manager.GetMaskedBitmap(opaque.c_str(), maskPath.c_str(), 1.0, &hasAlpha));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(hasAlpha);
    // The mask appears after the first request. Were its absence remembered, as a failed GetBitmap
    // is, the next call would return the plain picture again.
    Write("mask.png", PNGTestPicture(5, 3, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(15, 0)));
    std::unique_ptr<ISharedBitmap> combined(manager.GetMaskedBitmap(opaque.c_str(), maskPath.c_str(), 1.0, &hasAlpha));
    ASSERT_TRUE(combined);
    EXPECT_TRUE(hasAlpha);
    // The plain share is still held, so its handle cannot have been reused; combining has to
    // produce a bitmap of its own and leave the shared one unchanged.
    EXPECT_NE(combined->GetHBITMAP(), plain->GetHBITMAP());
}

TEST_F(GraphicResources, BitmapResourcesHitByBrightness)
{
    // The two greys sit on both sides of the hit limit: 51 counts as hit, 50 does not.
    const std::string path = Write("grey.png", PNGTestPicture(2, 1, PNG_COLOR_TYPE_GRAY, 8, {51, 50}));
    std::unique_ptr<ISharedImageResource> resource(manager.GetImageResource(path.c_str(), 1.0));
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->GetSize(), Core::C2DSize(2, 1));
    EXPECT_TRUE(resource->HitTest(Core::C2DPoint(0, 0)));
    EXPECT_FALSE(resource->HitTest(Core::C2DPoint(1, 0)));
    EXPECT_FALSE(resource->HitTest(Core::C2DPoint(0, 1)));
    EXPECT_FALSE(resource->HasTransparency());
    EXPECT_NE(resource->GetNativeObject(), nullptr);

    // At scale 2 the point is divided by the scale.
    std::unique_ptr<ISharedImageResource> doubled(manager.GetImageResource(path.c_str(), 2.0));
    EXPECT_EQ(doubled->GetSize(), Core::C2DSize(4, 2));
    EXPECT_TRUE(doubled->HitTest(Core::C2DPoint(0, 0)));
    // 3 / 2 = 1.5 lies beyond the bright pixel, which covers 0 to 2 in the doubled picture.
    EXPECT_FALSE(doubled->HitTest(Core::C2DPoint(3, 0)));
    // The requested scale multiplies the resource's own: 2 * 1.5 = 3, so 2 x 1 becomes 6 x 3.
    std::unique_ptr<ISharedBitmap> device(doubled->GetBitmap(1.5));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetSize(), Core::C2DSize(6, 3));
    EXPECT_EQ(manager.GetImageResource("", 1.0), nullptr);
}

TEST_F(GraphicResources, RescaledAlphaResourcesUseTheAlphaMask)
{
    const std::string path = Translucent("t.png");
    std::unique_ptr<ISharedImageResource> resource(manager.GetAlphaResource(path.c_str(), 1.0));
    ASSERT_TRUE(resource);
    // Rescaling has to start from the mask again: 8 bits per pixel show that the 32-bit colour
    // picture was not used in its place.
    std::unique_ptr<ISharedBitmap> scaled(resource->GetBitmap(2.0));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->GetBitsPerPixel(), 8);
    EXPECT_EQ(scaled->GetSize(), Core::C2DSize(6, 2));
}

TEST_F(GraphicResources, SVGResourcesHitTheirOwnPixelAtAnyScale)
{
    // Left half transparent, right half white.
    const std::string path = folder.Path() + "/half.svg";
    Velmo::Tests::WriteTestFile(path, "<svg width=\"10\" height=\"10\"><rect x=\"5\" width=\"5\" height=\"10\" "
                                      "fill=\"white\"/></svg>");
    for (double scale : {1.0, 2.0})
    {
        SCOPED_TRACE(scale);
        std::unique_ptr<ISharedImageResource> resource(manager.GetImageResource(path.c_str(), scale));
        ASSERT_TRUE(resource);
        // Points are given in scaled pixels. At scale 2 the first one is x = 6, which is in the
        // transparent half of the 20 pixel wide image but would be in the white half if it were
        // taken as an unscaled coordinate.
        const int s = int(scale);
        EXPECT_EQ(resource->GetSize(), Core::C2DSize(10 * s, 10 * s));
        EXPECT_FALSE(resource->HitTest(Core::C2DPoint(3 * s, 5)));
        EXPECT_TRUE(resource->HitTest(Core::C2DPoint(7 * s, 5)));
        EXPECT_FALSE(resource->HitTest(Core::C2DPoint(10 * s, 5)));
        EXPECT_TRUE(resource->HasTransparency());
        EXPECT_FALSE(resource->SetOpacity(0.5));
    }
    // Both resources show the one parsed image.
    std::unique_ptr<ISharedImageResource> a(manager.GetImageResource(path.c_str(), 1.0));
    std::unique_ptr<ISharedImageResource> b(manager.GetImageResource(path.c_str(), 3.0));
    // Scale 3 was not requested before, so the parsed image is shared across scales and not just
    // between equal requests.
    EXPECT_EQ(a->GetNativeObject(), b->GetNativeObject());
    // Capital extensions are not SVG here; they go to the picture files route.
    const std::string upper = folder.Path() + "/half.SVG";
    std::filesystem::copy_file(path, upper);
    bool alpha = false;
    std::unique_ptr<ISharedBitmap> raster(manager.GetBitmap(upper.c_str(), 1.0, &alpha));
    ASSERT_TRUE(raster);
    EXPECT_TRUE(alpha);
}

TEST_F(GraphicResources, EditorsReleaseWhatTheyHeld)
{
    const std::string path = Opaque("shared.png");
    auto first = std::make_unique<CGraphicResourcesManagerProxy>(manager);
    auto second = std::make_unique<CGraphicResourcesManagerProxy>(manager);
    std::unique_ptr<ISharedImageResource> a(first->GetImageResource(path.c_str(), 1.0));
    std::unique_ptr<ISharedImageResource> b(second->GetImageResource(path.c_str(), 1.0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetNativeObject(), b->GetNativeObject());
    std::unique_ptr<ISharedBitmap> inFirst(first->GetBitmap(path.c_str(), 1.0, nullptr));
    EXPECT_EQ(inFirst->GetShareCount(), 3); // the proxy's cache, the resource, this one

    // Everything obtained from the first proxy is released before the proxy itself. The picture
    // then survives through the second proxy alone.
    a.reset();
    inFirst.reset();
    first.reset();
    EXPECT_EQ(manager.GetByteTotal(), 60);
    b.reset();
    // No Purge is needed here: when the last proxy goes, the manager drops the picture by itself.
    second.reset();
    EXPECT_EQ(manager.GetByteTotal(), 0);
}

// A deadlock would show as a test that hangs in join, not as a failed expectation.
TEST_F(GraphicResources, ProxyLookupsAndPurgesOnTwoThreadsNeverDeadlock)
{
    const std::string path = Opaque("busy.png");
    CGraphicResourcesManagerProxy proxy(manager);
    // Filled by the lookup thread alone and read after both joins, so it needs no lock. It is
    // declared after the proxy, so its shares are released first.
    std::vector<std::unique_ptr<ISharedBitmap>> held;
    std::thread lookups([&] {
        for (int i = 0; i < 300; ++i)
            held.emplace_back(proxy.GetBitmap(path.c_str(), 1.0 + (i % 3), nullptr));
    });
    std::thread purges([&] {
        for (int i = 0; i < 300; ++i)
        {
            // The purging thread enters through the proxy and through the manager directly, while
            // lookups for scales 1, 2 and 3 come in through the proxy, so the locks of both are
            // contended.
            proxy.Purge(false);
            manager.Collect();
            proxy.Collect();
        }
    });
    lookups.join();
    purges.join();
    EXPECT_EQ(held.size(), 300u);
    for (const auto& bitmap : held)
        EXPECT_TRUE(bitmap);
}

} // namespace GraphicResourcesTestLocal
