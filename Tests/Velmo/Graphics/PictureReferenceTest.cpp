/*
 * Draws vector shapes, PNG pictures and a line of text into 32-bit bitmaps and compares the pixels
 * with stored reference pictures. Each test builds its input in memory, renders it, then passes
 * the pixels through BitmapPixels to MatchesReference together with the expected size, a picture
 * name and a tolerance. The two tests that draw through a surface keep it in an inner block, so
 * that it is flushed and destroyed before the canvas is read.
 */
#include "Velmo/Graphics/GraphicResourcesManagerBase.h"
#include "Velmo/Graphics/ImageGraphics.h"
#include "Velmo/Graphics/SVGRasterizer.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedImageResource.h"
#include "Velmo/Graphics/TextDrawer.h"

#include "PNGTestWriter.h"
#include "ReferenceImage.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace PictureReferenceTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;

namespace
{

// Copies width * height pixels in one run, which holds for 32-bit rows that follow each other
// without padding. A bitmap without bits gives an empty vector.
std::vector<uint32_t> BitmapPixels(const IBitmap& bitmap)
{
    const Core::C2DSize size = bitmap.GetSize();
    const auto* bits = static_cast<const uint32_t*>(bitmap.GetBits());
    return bits ? std::vector<uint32_t>(bits, bits + size.width * size.height) : std::vector<uint32_t>();
}

} // namespace

TEST(PictureReference, SVGShapesPaintsAndGradients)
{
    // The viewBox of 32 by 24 is shown at 64 by 48, so each unit covers two pixels: the circle at
    // (24, 6) with radius 5 is centred on pixel (48, 12) with radius 10.
    const char* document =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\" viewBox=\"0 0 32 24\">"
        "<defs><linearGradient id=\"l\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
        "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
        "<radialGradient id=\"r\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\" fx=\"0.3\" fy=\"0.3\">"
        "<stop offset=\"0\" stop-color=\"white\"/><stop offset=\"1\" stop-color=\"#008000\"/></radialGradient></defs>"
        "<rect x=\"1\" y=\"1\" width=\"14\" height=\"8\" rx=\"2\" fill=\"url(#l)\" stroke=\"black\" "
        "stroke-width=\"0.5\"/>"
        "<circle cx=\"24\" cy=\"6\" r=\"5\" fill=\"url(#r)\"/>"
        "<g transform=\"translate(2 12) rotate(10)\" opacity=\"0.5\"><path d=\"M0 0 h10 v6 h-10 z M3 2 h4 v2 h-4 z\" "
        "fill=\"#ffa500\" fill-rule=\"evenodd\"/></g>"
        "<path d=\"M18 22 C18 14 30 14 30 22 A6 3 0 0 1 18 22\" fill=\"none\" stroke=\"navy\" stroke-width=\"1\"/>"
        "</svg>";
    std::unique_ptr<IConstSVGImage> image(ParseSVGImage(document, Core::CColor()));
    ASSERT_TRUE(image);
    Win32::HBITMAP raster = RasterizeSVGImage(*image, 1.0, nullptr);
    ASSERT_TRUE(raster);
    CSharedBitmap bitmap(raster);
    EXPECT_TRUE(Tests::MatchesReference(BitmapPixels(bitmap), 64, 48, "svg-shapes", 2));
}

TEST(PictureReference, TiledAndStretchedPNGPictures)
{
    Velmo::Tests::CTemporaryFolder folder;
    std::vector<uint8_t> rows;
    // Red follows x, green follows y and blue marks the diagonal, so a flipped, turned or shifted
    // tile changes colours. Pixel (1, 2) is (80, 160, 0).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            rows.insert(rows.end(), {uint8_t(x * 80), uint8_t(y * 80), uint8_t(x == y ? 255 : 0), 255});
    const std::vector<uint8_t> bytes = Velmo::Tests::PNGTestPicture(4, 4, PNG_COLOR_TYPE_RGBA, 8, rows).Encode();
    const std::string path = folder.Path() + "/tile.png";
    Velmo::Tests::WriteTestFile(path, std::string(bytes.begin(), bytes.end()));

    CGraphicResourcesManager manager;
    CDIBBitmap canvas(Core::C2DSize(32, 16), 32);
    canvas.Clear();
    {
        std::unique_ptr<IDrawSurface> surface(canvas.CreateDrawSurface());
        ASSERT_TRUE(surface);
        CImageGraphics tiled;
        tiled.SetImage(manager.GetImageResource(path.c_str(), 1.0), nullptr);
        tiled.SetMode(CImageGraphics::kModeTile);
        // 14 is no multiple of the 4 pixel tile, so the fourth column of tiles has to be cut after
        // two pixels.
        tiled.SetSize(Core::C2DSize(14, 16));
        tiled.Draw(*surface);

        CImageGraphics stretched;
        stretched.SetImage(manager.GetImageResource(path.c_str(), 1.0), nullptr);
        stretched.SetMode(CImageGraphics::kModeStretch);
        stretched.SetSize(Core::C2DSize(16, 8));
        surface->GetTransform().Translate(16, 0);
        stretched.Draw(*surface);

        CImageGraphics normal;
        normal.SetImage(manager.GetImageResource(path.c_str(), 1.0), nullptr);
        normal.FitSizeToImage();
        // No state is restored between the two draws, so this comes on top of the earlier shift of
        // 16 and the picture starts at (16, 10), below the stretched one.
        surface->GetTransform().Translate(0, 10);
        normal.Draw(*surface);
        surface->Flush();
    }
    EXPECT_TRUE(Tests::MatchesReference(BitmapPixels(canvas), 32, 16, "image-tiles", 2));
}

TEST(PictureReference, TextDrawerLine)
{
    // A fixed text source. It is declared before the drawer that receives its address, so it is
    // destroyed after it.
    class CText : public Core::TIConstValue<const char*>
    {
    public:
        const char* GetValue() const override { return "Gain -3.5 dB"; }
        Core::IEventProvider& GetValueChangedEvent() override { return event; }
        Core::CEventProvider event;
    } source;
    CTextDrawer drawer(&source, false);
    drawer.SetTextColor(Core::CColor(255, 255, 255));
    drawer.SetBackgroundColor(Core::CColor(32, 48, 96));
    drawer.SetSize(Core::C2DSize(96, 24));
    CDIBBitmap canvas(Core::C2DSize(96, 24), 32);
    canvas.Clear();
    {
        std::unique_ptr<IDrawSurface> surface(canvas.CreateDrawSurface());
        ASSERT_TRUE(surface);
        drawer.Draw(*surface);
        surface->Flush();
    }
    // Glyph edges vary more than shape edges, hence 24 per channel where the other pictures allow
    // 2.
    EXPECT_TRUE(Tests::MatchesReference(BitmapPixels(canvas), 96, 24, "text-drawer", 24));
}

} // namespace PictureReferenceTestLocal
