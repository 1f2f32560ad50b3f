/*
 * Drives the picture slots of a catalog, and the film strip and index-driven drawers that hold
 * one, with fakes in place of real pictures and surfaces. The fakes write what happens to them
 * into string lists, so the order and numbers of the calls are part of what is checked. Pictures
 * handed over with new belong to the catalog, as the "deleted" entries confirm, so a log has to
 * outlive the fakes that write to it.
 */
#include "Velmo/Graphics/ImageCatalog.h"
#include "Velmo/Graphics/MultiFilmStripDrawer.h"
#include "Velmo/Graphics/MultiImageDrawer.h"

#include "FakeGraphics.h"
#include "RecordingDrawSurface.h"

#include <gtest/gtest.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ImageCatalogTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;
using Velmo::Tests::CFakeResource;
using Velmo::Tests::CRecordingDrawSurface;
using Calls = std::vector<std::string>;

namespace
{

// Counts how often a redraw is asked for, whatever the rectangle.
class CRedrawCounter : public Core::TIArgCommand<const Core::C2DRectangle&>
{
public:
    void Execute(const Core::C2DRectangle&) override { ++count; }
    int count = 0;
};

} // namespace

TEST(ImageCatalog, SlotsAnswerNeutrallyWhenEmptyOrOutOfRange)
{
    std::vector<std::string> log;
    CDynamicImageCatalog catalog;
    catalog.SetCount(2);
    auto* picture = new CFakeResource(Core::C2DSize(10, 6), &log, nullptr, false, false);
    catalog.SetImage(0, picture, nullptr);
    // This one can live on the stack because index 5 lies outside the two slots; a slot that took
    // it would later delete it.
    CFakeResource outside(Core::C2DSize(1, 1), nullptr);
    catalog.SetImage(5, &outside, nullptr); // not taken

    EXPECT_EQ(catalog.GetImage(0), picture);
    EXPECT_EQ(catalog.GetImage(1), nullptr);
    EXPECT_EQ(catalog.GetImage(-1), nullptr);
    EXPECT_EQ(catalog.GetImageSize(0), Core::C2DSize(10, 6));
    EXPECT_EQ(catalog.GetImageSize(1), Core::C2DSize(0, 0));
    EXPECT_FALSE(catalog.SetImageOpacity(0, 0.5));
    // A refusal needs a picture that is present: an empty slot and an index past the end both
    // report success.
    EXPECT_TRUE(catalog.SetImageOpacity(1, 0.5));
    EXPECT_TRUE(catalog.SetImageOpacity(7, 0.5));
    EXPECT_FALSE(catalog.HasTransparency(0));
    EXPECT_TRUE(catalog.HasTransparency(1));
    EXPECT_FALSE(catalog.IsSameImage(0, 1));
    EXPECT_TRUE(catalog.IsSameImage(0, 0));

    // Without a mask the picture's rectangle hits, (0, height) does not.
    EXPECT_TRUE(catalog.HitTest(0, Core::C2DPoint(12, 8), Core::C2DPoint(3, 3)));
    // The hit above is at (12, 8) less the offset (3, 3), which is (9, 5), the last pixel inside
    // 10 x 6.
    EXPECT_FALSE(catalog.HitTest(0, Core::C2DPoint(0, 6), Core::C2DPoint()));
    EXPECT_FALSE(catalog.HitTest(1, Core::C2DPoint(0, 0), Core::C2DPoint()));
    // A mask decides alone.
    std::vector<std::string> maskLog;
    catalog.SetImage(1, new CFakeResource(Core::C2DSize(10, 6), nullptr),
                     new CFakeResource(Core::C2DSize(2, 2), &maskLog));
    // The mask is asked at (5, 5) less (1, 1). That is inside the 10 x 6 picture but outside the 2
    // x 2 mask, and the mask's answer stands.
    EXPECT_FALSE(catalog.HitTest(1, Core::C2DPoint(5, 5), Core::C2DPoint(1, 1)));
    EXPECT_EQ(maskLog, (Calls{"HitTest(4, 4)"}));

    // Drawing a part clips to it and moves its corner to the position.
    CRecordingDrawSurface surface;
    const double rect[4] = {2, 3, 4, 5}, position[2] = {10, 20};
    catalog.DrawImagePart(0, surface, rect, position);
    catalog.DrawImagePart(9, surface, rect, position);
    // The two moves bring the part's corner (2, 3) to (10, 20), so the clip rectangle can be given
    // in picture coordinates. Index 9 has no picture and must add no calls.
    EXPECT_EQ(surface.calls, (Calls{"SaveState()", "Translate(10, 20)", "Translate(-2, -3)", "Clear()",
                                    "Rectangle(2, 3, 4, 5)", "ClipWithPath()", "RestoreState()"}));
    EXPECT_EQ(log.back(), "Draw");

    EXPECT_EQ(catalog.GetMaxImageSize(), Core::C2DSize(10, 6));
    catalog.SetCount(1);
    EXPECT_EQ(catalog.GetCount(), 1);
    // maskLog is declared after the catalog and destroyed before it, so the mask has to be gone by
    // now; left to the catalog's destructor, it would write to a dead list.
    catalog.SetCount(0);
    EXPECT_EQ(log.back(), "deleted");
    EXPECT_EQ(maskLog.back(), "deleted");
    EXPECT_EQ(catalog.GetMaxImageSize(), Core::C2DSize(0, 0));
}

TEST(ImageCatalog, FilmStripShowsOneFrame)
{
    std::vector<std::string> log;
    CMultiFilmStripDrawer strip;
    strip.GetCatalog().SetCount(2);
    // The mask writes down where it is asked.
    strip.GetCatalog().SetImage(0, new CFakeResource(Core::C2DSize(30, 120), nullptr),
                                new CFakeResource(Core::C2DSize(30, 120), &log));
    strip.SetFrameCount(4);
    strip.UpdateSize();
    EXPECT_EQ(strip.GetSize(), Core::C2DSize(30, 30));

    // Four frames in 120 rows are 30 high each, so frame 2 starts at row 2 * 30 = 60. Both the
    // drawn part and the point given to the mask are shifted by that.
    strip.SetFrame(2);
    CRecordingDrawSurface surface;
    strip.Draw(surface);
    EXPECT_TRUE(surface.Has("Rectangle(0, 60, 30, 30)"));
    EXPECT_TRUE(strip.HitTest(Core::C2DPoint(5, 5)));
    EXPECT_EQ(log.back(), "HitTest(5, 65)");
    EXPECT_FALSE(strip.HitTest(Core::C2DPoint(30, 5)));

    // Side by side.
    strip.SetVertical(false);
    strip.GetCatalog().SetImage(0, new CFakeResource(Core::C2DSize(120, 30), nullptr),
                                new CFakeResource(Core::C2DSize(120, 30), &log));
    strip.UpdateSize();
    EXPECT_EQ(strip.GetSize(), Core::C2DSize(30, 30));
    EXPECT_TRUE(strip.HitTest(Core::C2DPoint(5, 5)));
    EXPECT_EQ(log.back(), "HitTest(65, 5)");

    // A frame count of 0 counts as 1 instead of dividing by zero.
    strip.SetFrameCount(0);
    strip.UpdateSize();
    EXPECT_EQ(strip.GetSize(), Core::C2DSize(120, 30));
    CRecordingDrawSurface zero;
    strip.Draw(zero);
    // Frame 2 is still selected and each frame is now 120 wide, so the part starts at 2 * 120 =
    // 240.
    EXPECT_TRUE(zero.Has("Rectangle(240, 0, 120, 30)"));
    EXPECT_FALSE(strip.HitTest(Core::C2DPoint(5, 5))); // frame 2 of 1 lies outside the picture
}

TEST(ImageCatalog, FilmStripRedrawsOnlyForAnotherPicture)
{
    // Fakes given the same address count as the same picture, so slots 0 and 1 match and slot 2
    // differs.
    int shared = 0;
    CMultiFilmStripDrawer strip;
    strip.GetCatalog().SetCount(3);
    strip.GetCatalog().SetImage(0, new CFakeResource(Core::C2DSize(4, 4), nullptr, &shared), nullptr);
    strip.GetCatalog().SetImage(1, new CFakeResource(Core::C2DSize(4, 4), nullptr, &shared), nullptr);
    strip.GetCatalog().SetImage(2, new CFakeResource(Core::C2DSize(4, 4), nullptr), nullptr);
    CRedrawCounter redraws;
    strip.GetRedrawEvent().AddListener(redraws);
    strip.SetImageIndex(1);
    EXPECT_EQ(redraws.count, 0);
    strip.SetImageIndex(2);
    strip.SetFrame(1);
    strip.SetFrame(1);
    // One redraw for the other picture and one for the new frame; repeating SetFrame(1) adds none.
    EXPECT_EQ(redraws.count, 2);
    // The counter is destroyed before the strip, so it is detached first; otherwise the event
    // would be left with a dangling listener.
    strip.GetRedrawEvent().RemoveListener(redraws);
}

TEST(ImageCatalog, MultiImageDrawerFollowsItsIndex)
{
    std::vector<std::string> log;
    CMultiImageDrawer drawer;
    drawer.GetCatalog().SetCount(2);
    drawer.GetCatalog().SetImage(0, new CFakeResource(Core::C2DSize(8, 3), &log), nullptr);
    drawer.GetCatalog().SetImage(1, new CFakeResource(Core::C2DSize(2, 9), &log, nullptr, true), nullptr);
    // The maximum is taken per axis: width 8 from the first picture, height 9 from the second.
    EXPECT_EQ(drawer.GetMaxImageSize(), Core::C2DSize(8, 9));
    drawer.FitSizeToImages();
    EXPECT_EQ(drawer.GetSize(), Core::C2DSize(8, 9));
    // The picture's own transparency decides here, not that 8 x 3 leaves part of the 8 x 9 area
    // uncovered.
    EXPECT_FALSE(drawer.IsTransparent());
    drawer.SetImageIndex(1);
    EXPECT_TRUE(drawer.IsTransparent());
    drawer.SetImageIndex(5);
    EXPECT_TRUE(drawer.IsTransparent());
    EXPECT_FALSE(drawer.HitTest(Core::C2DPoint(0, 0)));
    EXPECT_TRUE(drawer.SetOpacity(0.5));
    CRecordingDrawSurface surface;
    drawer.Draw(surface);
    EXPECT_TRUE(surface.calls.empty());
}

} // namespace ImageCatalogTestLocal
