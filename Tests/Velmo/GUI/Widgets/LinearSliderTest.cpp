// The image slider and the linear meter: the track's pieces at their fill, the thumb placed on
// the same pixels a press jumps to, gestures through injected input (jump to click, drag
// ranges, wheel, keys, reset) each inside one capture, and the meter's pixels at three fills.
#include "Velmo/GUIWidgets/GUIImageParamLinearMeter.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamLinearSlider.h"
#include "Velmo/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedBitmapResource.h"

#include "WidgetHost.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIImageParamLinearMeter;
using DataModel::GUIWidgets::CGUIInvisibleParamLinearSlider;
using DataModel::GUIWidgets::CMultiBitmapLinearDrawer;
using DataModel::GUIWidgets::CSkinLinearParamSlider;
using GUI::Testing::CCounter;

namespace
{
Graphics::ISharedImageResource* Solid(int width, int height, uint32_t colour)
{
    auto* bitmap = new Graphics::CDIBBitmap(C2DSize(width, height), 32);
    auto* bits = static_cast<uint32_t*>(bitmap->GetBits());
    for (int i = 0; i < width * height; ++i)
        bits[i] = colour;
    return new Graphics::CSharedBitmapResource(bitmap, 1.0, false, nullptr, "");
}

constexpr uint32_t kGrey = 0xFF808080, kBlue = 0xFF2050C0, kRed = 0xFFC02020;
constexpr int kNormalState = GUI::IWidgetBase::kNormal;
} // namespace

TEST(MultiBitmapLinearDrawer, FilledRectFollowsFractionMarginsAndReversal)
{
    CMultiBitmapLinearDrawer track;
    track.SetSize(C2DSize(100, 10));
    track.SetHorizontal(true);
    track.SetMarginBefore(5);
    track.SetMarginAfter(5);
    struct Case
    {
        float fraction;
        bool reversed;
        C2DRectangle filled;
    } cases[] = {
        {0.0f, false, {0, 0, 0, 10}},      // margins unfilled too
        {0.5f, false, {0, 0, 50, 10}},     // margin before + 45
        {1.0f, false, {0, 0, 100, 10}},    // margin after joins at 1 only
        {0.999f, false, {0, 0, 95, 10}},
        {0.0f, true, {0, 0, 100, 10}},     // reversed: the far side of the boundary
        {1.0f, true, {100, 0, 0, 10}},
        {2.0f, false, {0, 0, 95, 10}},     // out-of-range fractions never draw past the track
    };
    for (const Case& c : cases)
    {
        track.SetFraction(c.fraction);
        track.SetReversed(c.reversed);
        const C2DRectangle r = track.GetFilledRect();
        EXPECT_EQ(r.x, c.filled.x) << c.fraction << " " << c.reversed;
        EXPECT_EQ(r.width, c.filled.width) << c.fraction << " " << c.reversed;
    }

    // Vertical: filled from the bottom.
    track.SetReversed(false);
    track.SetHorizontal(false);
    track.SetSize(C2DSize(10, 100));
    track.SetFraction(0.5f);
    const C2DRectangle r = track.GetFilledRect();
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.height, 50);
}

namespace
{
// A horizontal slider: a 100 x 10 track with 5-pixel margins and a 9 x 20 thumb.
class LinearSlider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        param.GetInfo().SetMax(1);
        param.GetInfo().SetDefault(0.5);
        param.SetValue(0.2);
        param.GetCaptureBeginEvent().AddListener(begins);
        param.GetCaptureEndEvent().AddListener(ends);
        slider = std::make_unique<CSkinLinearParamSlider>(&param, &host.adapter.GetTimerProvider());
        slider->GetParamControl().SetPositionsCount(-1);
        Load(true);
        host.Add(*slider, kX, kY);
    }
    void TearDown() override
    {
        host.root.RemoveAllChildren();
        slider.reset();
        param.GetCaptureBeginEvent().RemoveListener(begins);
        param.GetCaptureEndEvent().RemoveListener(ends);
    }
    // The skin's order: orientation, margins, images, sizes.
    void Load(bool horizontal)
    {
        auto& g = slider->GetSliderGraphics();
        slider->SetHorizontal(horizontal);
        g.GetTrack().SetMarginBefore(5);
        g.GetTrack().SetMarginAfter(5);
        const int tw = horizontal ? 100 : 10, th = horizontal ? 10 : 100;
        g.GetTrack().GetUnfilledImages().SetImage(kNormalState, Solid(tw, th, kGrey), nullptr);
        g.GetTrack().GetFilledImages().SetImage(kNormalState, Solid(tw, th, kBlue), nullptr);
        g.GetThumb().GetCatalog().SetImage(kNormalState, Solid(horizontal ? 9 : 20, horizontal ? 20 : 9, kRed), nullptr);
        g.GetTrack().SizeToImages();
        g.GetThumb().FitSizeToImages();
        g.SetSize(g.GetRequiredSize());
    }
    // The thumb's anchor in widget coordinates.
    C2DPoint Anchor()
    {
        const auto& g = slider->GetSliderGraphics();
        const C2DPoint at = g.GetThumbPosition(), a = g.GetThumbAnchor();
        return C2DPoint(at.x + a.x, at.y + a.y);
    }
    void MoveTo(int x, int y) { host.MoveTo(kX + x, kY + y); }
    bool Captured() const { return begins.count != ends.count; }

    static constexpr int kX = 20, kY = 30;
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host{300, 300};
    DataModel::Objects::CCaptureParam param;
    CCounter begins, ends;
    std::unique_ptr<CSkinLinearParamSlider> slider;
};
} // namespace

TEST_F(LinearSlider, GeometryHoldsTrackAndThumbOnOneLine)
{
    auto& g = slider->GetSliderGraphics();
    EXPECT_EQ(slider->GetSize(), C2DSize(100, 20));
    EXPECT_EQ(g.GetTrackOrigin(), C2DPoint(0, 5));
    EXPECT_EQ(g.GetTrack().GetSize(), C2DSize(100, 10));
    // Thumb anchor on the track's middle row, from the first free pixel to the last.
    param.SetValue(0.0);
    EXPECT_EQ(Anchor(), C2DPoint(5, 9));
    param.SetValue(1.0);
    EXPECT_EQ(Anchor(), C2DPoint(94, 9));
}

TEST_F(LinearSlider, PressOnTheTrackJumpsTheAnchorUnderThePointerAndDragsFromThereInOneCapture)
{
    // Every free pixel: the jump puts the anchor exactly on the pressed pixel.
    for (int x : {5, 6, 50, 93, 94})
    {
        const double p = slider->GetMouseControl().PositionAt(C2DPoint(x, 9));
        param.SetValue(p);
        EXPECT_EQ(Anchor().x, x) << x;
    }
    param.SetValue(0.2);
    MoveTo(50, 9);
    host.Button(0, true);
    EXPECT_EQ(Anchor().x, 50);
    EXPECT_EQ(begins.count, 1);
    MoveTo(59, 9); // the drag range is the free length, 90 pixels
    EXPECT_NEAR(param.GetValue(), 45.0 / 89.0 + 9.0 / 90.0, 1e-9);
    MoveTo(59, 60); // vertical movement means nothing to a horizontal slider
    EXPECT_NEAR(param.GetValue(), 45.0 / 89.0 + 9.0 / 90.0, 1e-9);
    MoveTo(500, 9);
    EXPECT_EQ(param.GetValue(), 1.0);
    host.Button(0, false);
    EXPECT_EQ(begins.count, 1);
    EXPECT_FALSE(Captured());

    // Pressing on the thumb does not move the param; the drag is relative to it.
    param.SetValue(0.3);
    host.Click(); // release first, past the double-click time
    begins.count = ends.count = 0;
    param.SetValue(0.3);
    const C2DPoint anchor = Anchor();
    MoveTo(anchor.x + 3, anchor.y + 8); // an opaque thumb pixel below the track
    host.Button(0, true);
    EXPECT_EQ(param.GetValue(), 0.3);
    MoveTo(anchor.x + 12, anchor.y + 8);
    EXPECT_NEAR(param.GetValue(), 0.4, 1e-9);
    host.Button(0, false);
    EXPECT_EQ(begins.count, 1);
    EXPECT_FALSE(Captured());
}

TEST_F(LinearSlider, ResetModifierNeverJumpsAndTransparentPixelsFallThrough)
{
    host.Key(VK_MENU, true);
    MoveTo(80, 9);
    host.Button(0, true);
    host.Key(VK_MENU, false);
    EXPECT_EQ(param.GetValue(), 0.5);
    host.Button(0, false);
    EXPECT_FALSE(Captured());
    host.Click();

    // Above the track and away from the thumb lies nothing: the press is not the slider's.
    param.SetValue(0.2);
    begins.count = ends.count = 0;
    MoveTo(80, 1);
    host.Button(0, true);
    host.Button(0, false);
    EXPECT_EQ(param.GetValue(), 0.2);
    EXPECT_EQ(begins.count, 0);
}

TEST_F(LinearSlider, WheelAndKeysMoveByTheTrackLength)
{
    MoveTo(50, 9);
    host.Click(); // focus; jumps to 45 / 89
    param.SetValue(0.5);
    begins.count = ends.count = 0;
    slider->GetMouseControl().wheelEndCaptureDelayMs = 0;
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    EXPECT_NEAR(param.GetValue(), 0.5 + 1.0 / 90.0, 1e-9);
    host.Key(VK_RIGHT, true);
    host.Key(VK_RIGHT, false);
    EXPECT_NEAR(param.GetValue(), 0.5 + 2.0 / 90.0, 1e-9);
    EXPECT_EQ(begins.count, 2);
    EXPECT_FALSE(Captured());
}

TEST_F(LinearSlider, ATrackSizeChangeReplacesTheGivenPixelRange)
{
    slider->SetPixelRange(200);
    MoveTo(Anchor().x, Anchor().y);
    host.Button(0, true);
    MoveTo(Anchor().x + 20, 9);
    EXPECT_NEAR(param.GetValue(), 0.2 + 20.0 / 200.0, 1e-9);
    host.Button(0, false);
    host.Click();

    slider->GetSliderGraphics().SetSize(C2DSize(60, 20)); // the track shrinks to 60
    ASSERT_EQ(slider->GetSliderGraphics().GetTrack().GetSize().width, 60);
    param.SetValue(0.2);
    const C2DPoint anchor = Anchor();
    MoveTo(anchor.x, anchor.y);
    host.Button(0, true);
    MoveTo(anchor.x + 10, anchor.y);
    EXPECT_NEAR(param.GetValue(), 0.2 + 10.0 / 50.0, 1e-9);
    host.Button(0, false);
}

TEST_F(LinearSlider, VerticalTopIsOneAndShortTracksGiveZero)
{
    host.root.RemoveAllChildren();
    slider = std::make_unique<CSkinLinearParamSlider>(&param, &host.adapter.GetTimerProvider());
    slider->GetParamControl().SetPositionsCount(-1);
    Load(false);
    host.Add(*slider, kX, kY);
    auto& g = slider->GetSliderGraphics();
    EXPECT_EQ(slider->GetSize(), C2DSize(20, 100));
    param.SetValue(1.0);
    EXPECT_EQ(Anchor(), C2DPoint(9, 5));
    param.SetValue(0.0);
    EXPECT_EQ(Anchor(), C2DPoint(9, 94));
    for (int y : {5, 40, 94})
    {
        param.SetValue(slider->GetMouseControl().PositionAt(C2DPoint(9, y)));
        EXPECT_EQ(Anchor().y, y) << y;
    }
    param.SetValue(0.2);
    // A press on the top margin lies above position 1: clamped.
    MoveTo(9, 1);
    host.Button(0, true);
    EXPECT_EQ(param.GetValue(), 1.0);
    MoveTo(9, 46); // 45 pixels down of 90
    EXPECT_NEAR(param.GetValue(), 0.5, 1e-9);
    host.Button(0, false);
    EXPECT_FALSE(Captured());

    // A track no longer than its margins.
    g.GetTrack().SetSize(C2DSize(10, 10));
    EXPECT_EQ(slider->GetMouseControl().PositionAt(C2DPoint(9, 3)), 0.0);
}

namespace
{
class LinearMeterPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            params[i].GetInfo().SetMax(1);
            params[i].SetValue(i * 0.5);
            auto meter = std::make_unique<CGUIImageParamLinearMeter>(&params[i]);
            auto& g = meter->GetMeterGraphics();
            g.GetTrack().SetHorizontal(true);
            g.GetTrack().SetMarginBefore(2);
            g.GetTrack().SetMarginAfter(2);
            g.GetTrack().GetUnfilledImages().SetImage(1, Solid(24, 6, kGrey), nullptr);
            g.GetTrack().GetFilledImages().SetImage(1, Solid(24, 6, kBlue), nullptr);
            g.GetTrack().GetUnfilledImages().SetImage(0, Solid(24, 6, 0xFFC0C0C0), nullptr);
            g.GetTrack().GetFilledImages().SetImage(0, Solid(24, 6, 0xFF9090A0), nullptr);
            g.GetThumb().GetCatalog().SetImage(1, Solid(3, 10, kRed), nullptr);
            g.GetTrack().SizeToImages();
            g.GetThumb().FitSizeToImages();
            g.SetSize(g.GetRequiredSize());
            meters.push_back(std::move(meter));
            host.Add(*meters.back(), 2, 2 + i * 12);
        }
    }
    void TearDown() override { host.root.RemoveAllChildren(); }

    static constexpr int kWidth = 28, kHeight = 38;
    Tests::CWidgetHost host{kWidth, kHeight};
    DataModel::Objects::CCaptureParam params[3];
    std::vector<std::unique_ptr<CGUIImageParamLinearMeter>> meters;
};
} // namespace

TEST_F(LinearMeterPixels, ThreeFillsAndTheDisabledLook)
{
    EXPECT_EQ(meters[0]->GetSize(), C2DSize(24, 10));
    int width = 0, height = 0;
    auto pixels = host.Pixels(width, height);
    ASSERT_EQ(width, kWidth);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-linear-meter-fills", 0));

    // Disabled: the "_disabled" images at the same fill, no thumb (it has no disabled image);
    // the meter takes no input.
    meters[1]->Enable(false);
    EXPECT_FALSE(meters[1]->IsMouseSensitive());
    pixels = host.Pixels(width, height);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-linear-meter-disabled", 0));
}
TEST_F(LinearSlider, EachWidgetStateShowsItsImagesOrTheNormalOnes)
{
    auto& g = slider->GetSliderGraphics();
    EXPECT_EQ(g.GetTrack().GetFrame(), kNormalState);
    // Hovered and focused with no pictures of their own: the normal ones stay, so a second
    // press still lands.
    MoveTo(50, 9);
    host.Click();
    const auto state = slider->GetState().GetValue();
    ASSERT_EQ(state, GUI::IWidgetBase::kMouseInside);
    EXPECT_EQ(g.GetTrack().GetFrame(), kNormalState);
    begins.count = ends.count = 0;
    MoveTo(70, 9);
    host.Click();
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(Anchor().x, 70);
    // A hover thumb of its own is shown, and the track takes the same frame.
    g.GetThumb().GetCatalog().SetImage(state, Solid(9, 20, kBlue), nullptr);
    g.UpdateState();
    EXPECT_EQ(g.GetTrack().GetFrame(), state);
    EXPECT_EQ(g.GetThumb().GetImageIndex(), state);
}

TEST_F(LinearSlider, TheInvisibleSliderJumpsToThePointerOverItsWholeRectangle)
{
    host.root.RemoveAllChildren();
    CGUIInvisibleParamLinearSlider area(&param, &host.adapter.GetTimerProvider());
    area.GetParamControl().SetPositionsCount(-1);
    area.SetHorizontal(true);
    area.SetSize(C2DSize(101, 41));
    host.Add(area, kX, kY);
    EXPECT_TRUE(area.GetGraphics()->IsTransparent());
    // The adapter gives the widget's left and top edge lines to the parent: the first pixel
    // a press reaches is 1.
    struct Case
    {
        int x, y;
        double position;
    } horizontal[] = {{1, 20, 0.01}, {50, 1, 0.5}, {100, 40, 1.0}};
    for (const Case& c : horizontal)
    {
        param.SetValue(0.3);
        MoveTo(c.x, c.y);
        host.Click();
        EXPECT_NEAR(param.GetValue(), c.position, 1e-9) << c.x;
    }
    // The drag continues relatively over the width; the gesture is one capture.
    begins.count = ends.count = 0;
    MoveTo(20, 20);
    host.Button(0, true);
    MoveTo(30, 5);
    EXPECT_NEAR(param.GetValue(), 0.2 + 10.0 / 101.0, 1e-9);
    host.Button(0, false);
    EXPECT_EQ(begins.count, 1);
    EXPECT_FALSE(Captured());
    host.Click();

    // Vertical: the range stays the width until the next size change, then it is the height.
    area.SetHorizontal(false);
    param.SetValue(0.5);
    MoveTo(10, 20); // the middle row
    host.Button(0, true);
    EXPECT_NEAR(param.GetValue(), 0.5, 1e-9);
    MoveTo(10, 10);
    EXPECT_NEAR(param.GetValue(), 0.5 + 10.0 / 101.0, 1e-9);
    host.Button(0, false);
    host.Click();
    area.SetSize(C2DSize(101, 51));
    param.SetValue(0.5);
    MoveTo(10, 25);
    host.Button(0, true);
    MoveTo(10, 15);
    EXPECT_NEAR(param.GetValue(), 0.5 + 10.0 / 51.0, 1e-9);
    host.Button(0, false);
    host.Click();

    // The reset modifier resets instead of jumping.
    param.SetValue(0.9);
    host.Key(VK_MENU, true);
    MoveTo(10, 50);
    host.Click();
    host.Key(VK_MENU, false);
    EXPECT_EQ(param.GetValue(), 0.5);
    host.root.RemoveAllChildren();
}

// The travel that both places the thumb and maps a press: every pixel of it maps to a position
// that is drawn on that same pixel, both ends land on 0 and 1 the right way round, and a
// travel shorter than two pixels maps every press to 0.
TEST(LinearTravel, EveryPixelRoundTripsAndTheEndsAreZeroAndOne)
{
    struct Case
    {
        bool horizontal;
        int first, span;
    } cases[] = {{true, 0, 1}, {true, 5, 89}, {true, -3, 7}, {false, 0, 99}, {false, 12, 250}, {true, 0, 4095},
                 {false, 2, 4095}};
    for (const Case& c : cases)
    {
        const DataModel::GUIWidgets::CLinearTravel travel(c.horizontal, c.first, c.span);
        auto at = [&](int pixel) { return c.horizontal ? C2DPoint(pixel, 0) : C2DPoint(0, pixel); };
        for (int pixel = c.first; pixel <= c.first + c.span; ++pixel)
            ASSERT_EQ(travel.PixelAt(float(travel.PositionAt(at(pixel)))), pixel) << c.first << "+" << c.span;
        EXPECT_EQ(travel.PositionAt(at(c.first)), c.horizontal ? 0.0 : 1.0);
        EXPECT_EQ(travel.PositionAt(at(c.first + c.span)), c.horizontal ? 1.0 : 0.0);
        EXPECT_EQ(travel.PixelAt(c.horizontal ? 0.0f : 1.0f), c.first);
    }
    for (int span : {0, -1, -40})
        for (bool horizontal : {true, false})
            EXPECT_EQ(DataModel::GUIWidgets::CLinearTravel(horizontal, 3, span).PositionAt(C2DPoint(9, 9)), 0.0);
}
