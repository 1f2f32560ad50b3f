// The image joystick: the thumb's place over the travel area, a drag that keeps the thumb under
// the pointer, presses that only the thumb takes, partial repaints, and its pixels.
#include "Velmo/GUIWidgets/GUIImageParamJoystick.h"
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
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIImageParamJoystick;
namespace PushableWidget = DataModel::GUIWidgets::PushableWidget;

namespace
{
// A square thumb: a coloured ring around a white centre.
Graphics::ISharedImageResource* JoystickThumb(int size, uint32_t colour)
{
    // A 32-bit pixel makes each row size * 4 bytes, so rows have no padding and y * size + x below
    // reaches the right pixel.
    auto* bitmap = new Graphics::CDIBBitmap(C2DSize(size, size), 32);
    auto* bits = static_cast<uint32_t*>(bitmap->GetBits());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The ring is two pixels thick: a 20-pixel thumb keeps a 16 x 16 white centre, an
            // 8-pixel one 4 x 4.
            const bool ring = x < 2 || y < 2 || x >= size - 2 || y >= size - 2;
            bits[y * size + x] = ring ? colour : 0xFFFFFFFF;
        }
    return new Graphics::CSharedBitmapResource(bitmap, 1.0, false, nullptr, "");
}

struct JoystickParams
{
    JoystickParams(double x0, double y0)
    {
        // All three params get the same range and default, but only x and y get a value. The drag
        // test relies on z still reading 0.0 at its end.
        for (auto* p : {&x, &y, &z})
        {
            p->GetInfo().SetMax(1);
            p->GetInfo().SetDefault(0.5);
        }
        x.SetValue(x0);
        y.SetValue(y0);
    }
    DataModel::Objects::CCaptureParam x, y, z;
};

// The joystick works on p's own params, so p has to outlive it. Callers that send no input pass
// null for timers.
std::unique_ptr<CGUIImageParamJoystick> MakeJoystick(JoystickParams& p, int size, int margin, int thumb,
                                                     System::ITimerProvider* timers)
{
    auto stick = std::make_unique<CGUIImageParamJoystick>(&p.x, &p.y, &p.z, timers);
    for (auto* c : {&stick->GetXControl(), &stick->GetYControl(), &stick->GetZControl()})
        c->SetPositionsCount(-1);
    auto& g = stick->GetJoystickGraphics();
    // The two states differ only in ring colour, blue for normal and red for pushed, so a pixel
    // comparison shows which picture was drawn.
    g.SetThumbImage(PushableWidget::kNormal, JoystickThumb(thumb, 0xFF2050C0), 1);
    g.SetThumbImage(PushableWidget::kPushed, JoystickThumb(thumb, 0xFFC02020), 1);
    g.SetHorizontalMargin(margin);
    g.SetVerticalMargin(margin);
    // -1 leaves a side at the picture's own size, so the hot spot is the picture's centre: 10, 10
    // for a 20-pixel thumb.
    g.SetThumbSize(-1, -1);
    stick->SetSize(C2DSize(size, size));
    return stick;
}
} // namespace

TEST(ImageParamJoystick, ThumbPlacesAndThumbSizeSetting)
{
    JoystickParams p(0, 0);
    auto stick = MakeJoystick(p, 100, 10, 20, nullptr);
    auto& g = stick->GetJoystickGraphics();
    // The hot spot travels 100 - 2 * 10 = 80 pixels on each axis, and y grows upwards. At 0, 0 it
    // lies at 10, 90, which puts the thumb's corner at 0, 80.
    struct Case
    {
        double x, y;
        C2DPoint at;
    } cases[] = {{0, 0, {0, 80}}, {1, 1, {80, 0}}, {0.5, 0.5, {40, 40}}};
    for (const Case& c : cases)
    {
        p.x.SetValue(c.x);
        p.y.SetValue(c.y);
        EXPECT_EQ(g.GetThumbPosition(), c.at) << c.x << " " << c.y;
    }
    // The travel area is the drag range; a margin change updates it.
    EXPECT_EQ(stick->GetMouseControl().GetPixelRangeX(), 80.0);
    g.SetVerticalMargin(20);
    // 100 - 2 * 20 leaves 60 pixels of vertical travel.
    EXPECT_EQ(stick->GetMouseControl().GetPixelRangeY(), 60.0);
    g.SetVerticalMargin(10);

    // A 30-wide thumb box: the hot spot 15 from its left; the box alone takes presses.
    g.SetThumbSize(30, -1);
    // Both params are still 0.5 from the last case, so the hot spot is at 50, 50 and the corner at
    // 50 - 15 = 35. The height keeps the picture's 20, so the box covers x 35 to 64 and y 40 to
    // 59, and the presses below probe both sides of those edges.
    EXPECT_EQ(g.GetThumbPosition(), C2DPoint(35, 40));
    EXPECT_TRUE(g.HitTest(C2DPoint(35, 40)));
    EXPECT_TRUE(g.HitTest(C2DPoint(64, 59)));
    EXPECT_FALSE(g.HitTest(C2DPoint(65, 40)));
    EXPECT_FALSE(g.HitTest(C2DPoint(34, 40)));
}

TEST(ImageParamJoystick, DraggingTheThumbKeepsItUnderThePointerAndOnlyTheThumbTakesPresses)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(200, 200);
    JoystickParams p(0.5, 0.5);
    auto stick = MakeJoystick(p, 100, 10, 20, &host.adapter.GetTimerProvider());
    host.Add(*stick, 20, 20);
    GUI::Testing::CCounter begins;
    p.x.GetCaptureBeginEvent().AddListener(begins);

    // Outside the thumb: nothing.
    host.MoveTo(20 + 15, 20 + 15);
    host.Click();
    EXPECT_EQ(p.x.GetValue(), 0.5);
    EXPECT_EQ(begins.count, 0);

    // The centred thumb covers 40 to 59 on both axes, so this press lands on its hot spot, while
    // the one at 15, 15 missed it.
    host.MoveTo(20 + 50, 20 + 50);
    host.Button(0, true);
    EXPECT_EQ(stick->GetWidgetState().GetValue(), PushableWidget::kPushed);
    // 40 / 80 adds 0.5 to x and 20 / 80 adds 0.25 to y.
    host.MoveTo(20 + 90, 20 + 30); // 40 right, 20 up of 80
    EXPECT_NEAR(p.x.GetValue(), 1.0, 1e-9);
    EXPECT_NEAR(p.y.GetValue(), 0.75, 1e-9);
    const C2DPoint at = stick->GetJoystickGraphics().GetThumbPosition();
    EXPECT_EQ(C2DPoint(at.x + 10, at.y + 10), C2DPoint(90, 30)); // the hot spot under the pointer
    host.Button(0, false);
    EXPECT_EQ(begins.count, 1);
    EXPECT_FALSE(stick->GetXControl().IsCapturing());
    EXPECT_EQ(p.z.GetValue(), 0.0);
    // The counter is destroyed before p, so it is detached while both still exist.
    p.x.GetCaptureBeginEvent().RemoveListener(begins);

    // A change of x alone repaints the old and new thumb rectangles only.
    int width = 0, height = 0;
    // Reading the pixels leaves no paint pending, so the update rectangle below comes from the
    // next change alone.
    host.Pixels(width, height);
    p.x.SetValue(0.5);
    RECT dirty{};
    ASSERT_TRUE(GetUpdateRect(host.adapter.GetNativeHandle(), &dirty, FALSE));
    // GetUpdateRect gives the bounding box in window coordinates. The thumb goes from x 80..100 to
    // 40..60 at y 20..40, and the widget itself sits at 20, 20.
    EXPECT_EQ(dirty.left, 20 + 40);
    EXPECT_EQ(dirty.right, 20 + 100);
    EXPECT_EQ(dirty.top, 20 + 20);
    EXPECT_EQ(dirty.bottom, 20 + 40);
    // The stick is destroyed before the host, so the root must let go of it first.
    host.root.RemoveAllChildren();
}

TEST(ImageParamJoystick, Pixels)
{
    constexpr int kWidth = 3 * 34 + 2, kHeight = 36;
    Tests::CWidgetHost host(kWidth, kHeight);
    JoystickParams params[3] = {{0, 0}, {0.5, 0.5}, {1, 0.25}};
    std::vector<std::unique_ptr<CGUIImageParamJoystick>> sticks;
    for (int i = 0; i < 3; ++i)
    {
        // With 24 pixels of travel and a hot spot at 4, 4, the thumbs' corners are at 0, 24, then
        // 12, 12, then 24, 18.
        sticks.push_back(MakeJoystick(params[i], 32, 4, 8, nullptr));
        host.Add(*sticks.back(), 2 + i * 34, 2);
    }
    sticks[2]->GetWidgetState().SetPushed(true);
    int width = 0, height = 0;
    auto pixels = host.Pixels(width, height);
    ASSERT_EQ(width, kWidth);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-joysticks", 0));
    host.root.RemoveAllChildren();
}
