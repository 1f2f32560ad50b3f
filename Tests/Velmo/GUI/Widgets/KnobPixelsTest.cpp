// What film-strip knobs put on screen: frames chosen by position and the state's picture,
// read back from the window and compared with reference pictures; a param change repaints
// only its knob.
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Platform/Win32/Win32Testing.h"

#include "FilmStrip.h"
#include "WidgetTestAdapter.h"
#include "../../Graphics/ReferenceImage.h"
#include "../LightWidgetTestHelpers.h"
#include "../Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIImageParamKnob;
namespace PushableWidget = DataModel::GUIWidgets::PushableWidget;

namespace
{
// The four knobs stand at 0, 1/3, 2/3 and 1, which spreads them over the seven frames from the
// first to the last.
constexpr int kKnobs = 4, kSize = 16, kFrames = 7;

// The knobs are real children of a root widget shown in a native window, so the tests see actual
// painting and actual update regions. Params are declared before the knobs that point to them and
// therefore outlive them.
class KnobPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.graphics.colour = Core::CColor(255, 255, 255);
        for (int i = 0; i < kKnobs; ++i)
        {
            params[i].GetInfo().SetMax(1);
            params[i].SetValue(i / double(kKnobs - 1));
            auto knob = std::make_unique<CGUIImageParamKnob>(&params[i], nullptr);
            knob->GetKnobGraphics().SetFramesCount(kFrames);
            knob->GetKnobGraphics().SetImage(PushableWidget::kNormal, Tests::MakeFilmStrip(kSize, kSize, kFrames), 1);
            knob->GetKnobGraphics().SetImage(PushableWidget::kPushed,
                                             Tests::MakeFilmStrip(kSize, kSize, kFrames, 0xFFD04020), 1);
            // This takes the size from the pictures, so it has to follow SetImage. The knob
            // becomes one 16 x 16 frame, not the whole strip.
            knob->GetKnobGraphics().SizeToImages();
            knob->SetPosition(C2DPoint(2 + i * (kSize + 2), 2));
            // The root gets a plain pointer while the knobs vector keeps ownership, which is why
            // TearDown empties the root before the members are destroyed.
            root.AddChild(knob.get(), 0, nullptr);
            knobs.push_back(std::move(knob));
        }
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, kWidth, kHeight});
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(adapter.CreateIn(top));
        adapter.Show(true);
        Tests::PumpMessages();
    }
    void TearDown() override
    {
        // The order matters: the root releases the knobs, then the adapter's window goes before
        // its parent, and all of it happens while the recorder that the parent window was created
        // with still exists.
        root.RemoveAllChildren();
        adapter.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
        Win32::Testing::ResetInput();
    }
    std::vector<uint32_t> Pixels()
    {
        // UpdateWindow paints any pending region at once, so the pixels include changes made just
        // before the call. It also leaves the update region empty, which the invalidation test
        // uses.
        UpdateWindow(adapter.GetNativeHandle());
        Tests::PumpMessages();
        int width = 0, height = 0;
        auto pixels = Win32::Testing::ReadWindowPixels(adapter.GetNativeHandle(), &width, &height);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        return pixels;
    }

    static constexpr int kWidth = 2 + kKnobs * (kSize + 2), kHeight = kSize + 4;
    DataModel::Objects::CCaptureParam params[kKnobs];
    GUI::Testing::CTestWidget root{C2DSize(kWidth, kHeight)};
    std::vector<std::unique_ptr<CGUIImageParamKnob>> knobs;
    Tests::CWidgetTestAdapter adapter{&root, 0};
    Tests::Recorder recorder;
    HWND top = nullptr;
};
} // namespace

TEST_F(KnobPixels, FramesFollowThePositionAndThePushedStateShowsItsPicture)
{
    EXPECT_TRUE(Tests::MatchesReference(Pixels(), kWidth, kHeight, "widget-knob-positions", 0));

    // Half way is the middle frame of seven. Knob 3 keeps its position and changes only its
    // picture, so this one comparison covers both causes of a repaint.
    params[0].SetValue(0.5);
    knobs[3]->GetWidgetState().SetPushed(true);
    EXPECT_TRUE(Tests::MatchesReference(Pixels(), kWidth, kHeight, "widget-knob-changed", 0));
}

TEST_F(KnobPixels, AParamChangeInvalidatesOnlyItsKnob)
{
    Pixels(); // nothing left to paint
    RECT dirty{};
    // The last argument FALSE asks for no background erase, and the query itself does not validate
    // the region.
    EXPECT_FALSE(GetUpdateRect(adapter.GetNativeHandle(), &dirty, FALSE));
    params[2].SetValue(0.1);
    ASSERT_TRUE(GetUpdateRect(adapter.GetNativeHandle(), &dirty, FALSE));
    // Knob 2 sits at x 2 + 2 * 18 = 38, so the expected rectangle is 38, 2 to 54, 18, with no
    // neighbour or gap included.
    const C2DPoint at = knobs[2]->GetPosition();
    EXPECT_EQ(dirty.left, at.x);
    EXPECT_EQ(dirty.top, at.y);
    EXPECT_EQ(dirty.right, at.x + kSize);
    EXPECT_EQ(dirty.bottom, at.y + kSize);
    // A change that keeps the frame repaints nothing.
    Pixels();
    // One frame spans roughly a sixth of the range, and a step of 0.01 from 0.1 stays within the
    // same one.
    params[2].SetValue(0.11);
    EXPECT_FALSE(GetUpdateRect(adapter.GetNativeHandle(), &dirty, FALSE));
}

TEST(GraphicsLightWidget, ShowsItsGraphicsAndForwardsExactlyItsRedraws)
{
    auto* graphics = new GUI::Testing::CTestGraphics;
    graphics->SetSize(C2DSize(10, 8));
    // Passing 1 hands the graphics over to the widget, so the test does not delete it. The stack
    // object further down is passed with 0.
    GUI::LightWidgets::CGraphicsLightWidget widget(graphics, 1);
    EXPECT_EQ(widget.GetSize(), C2DSize(10, 8));
    EXPECT_EQ(widget.GetGraphics(), graphics);
    GUI::Testing::CAreaRecorder areas;
    widget.GetInvalidatedAreaEvent().AddListener(areas);
    widget.SetPosition(C2DPoint(5, 5));
    // Moving the widget may report areas of its own, so the list is emptied to count just the one
    // redraw.
    areas.areas.clear();
    static_cast<Graphics::C2DGraphicsBase*>(graphics)->Invalidate();
    ASSERT_EQ(areas.areas.size(), 1u);
    // The area starts at 0 although the widget is at 5, 5: it is reported in the widget's own
    // coordinates.
    EXPECT_EQ(areas.areas[0].x, 0);
    EXPECT_EQ(areas.areas[0].width, 10);
    EXPECT_EQ(areas.areas[0].height, 8);
    widget.GetInvalidatedAreaEvent().RemoveListener(areas);

    // Borrowed graphics survive the widget and no longer reach it.
    GUI::Testing::CTestGraphics borrowed;
    {
        GUI::LightWidgets::CGraphicsLightWidget other(&borrowed, 0);
        // A size change made after construction must reach the widget too.
        borrowed.SetSize(C2DSize(3, 3));
        EXPECT_EQ(other.GetSize(), C2DSize(3, 3));
    }
    // The widget is already destroyed here. Had it stayed attached to the graphics, these two
    // calls would notify a dead object.
    borrowed.Invalidate();
    borrowed.SetSize(C2DSize(4, 4));
}
