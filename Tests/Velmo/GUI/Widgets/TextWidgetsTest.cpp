// Labels and param texts: the viewer's text follows value, descriptor and format; widgets fit
// their text; pixels against reference pictures.
#include "Velmo/GUIWidgets/BitmapLightWidget.h"
#include "Velmo/GUIWidgets/GUIParamTextWidget.h"
#include "Velmo/GUIWidgets/TextLightWidget.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "Platform/Win32/Win32Testing.h"

#include "FilmStrip.h"
#include "WidgetTestAdapter.h"
#include "../../Graphics/ReferenceImage.h"
#include "../LightWidgetTestHelpers.h"
#include "../Win32TestHelpers.h"

#include <gtest/gtest.h>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DSize;
using DataModel::Controls::CParamTextViewer;
using GUI::Testing::CCounter;

TEST(ParamTextViewer, FollowsValueDescriptorAndFormatRaisingOnlyRealChanges)
{
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.SetValue(2.5);
    CParamTextViewer viewer(&param);
    // The text comes as a new array that the caller must free, hence the owning pointer.
    std::unique_ptr<char[]> own(param.GetValueAsText());
    EXPECT_STREQ(viewer.GetValue(), own.get());
    CCounter changes;
    viewer.GetValueChangedEvent().AddListener(changes);
    param.SetValue(2.501); // same text at two decimals
    EXPECT_EQ(changes.count, 0);
    // A change of the descriptor reaches the text just as a new value does, and raises one change
    // of its own.
    param.GetInfo().SetUnit("dB");
    EXPECT_EQ(changes.count, 1);
    EXPECT_STREQ(viewer.GetValue(), "2.50 dB");
    viewer.GetFormatter().SetFormat("<{value}>");
    // The placeholder prints one decimal, so 2.501 becomes 2.5, and the unit is left out because
    // the format does not ask for it.
    EXPECT_STREQ(viewer.GetValue(), "<2.5>");
    viewer.Disconnect();
    param.SetValue(7);
    // A disconnected viewer keeps its last text and does not follow the parameter to 7.
    EXPECT_STREQ(viewer.GetValue(), "<2.5>");
    viewer.GetValueChangedEvent().RemoveListener(changes);

    // Integer params given at construction print whole numbers; connected later they keep "%.1f".
    DataModel::Objects::CCaptureParam steps;
    // Type 1 makes the parameter a whole-number one, the case in which the two ways of connecting
    // differ.
    steps.GetInfo().SetType(1);
    steps.GetInfo().SetMax(10);
    steps.SetValue(3);
    CParamTextViewer direct(&steps);
    direct.GetFormatter().SetFormat("{value}");
    EXPECT_STREQ(direct.GetValue(), "3");
    CParamTextViewer later;
    // The format is set before connecting, so the difference from the first viewer comes from the
    // moment of connection alone.
    later.GetFormatter().SetFormat("{value}");
    later.Connect(&steps);
    EXPECT_STREQ(later.GetValue(), "3.0");
}

TEST(TextLightWidget, FitsItsTextWhenAsked)
{
    // The second argument decides whether the widget takes the size of its text. Both get the same
    // long text, so that a change of size can come from nothing else.
    GUI::LightWidgets::CTextLightWidget fitting(true, true), fixed(true, false);
    fixed.SetSize(C2DSize(50, 20));
    fitting.GetText().SetValue("A");
    const C2DSize one = fitting.GetSize();
    fitting.GetText().SetValue("A much longer label");
    EXPECT_GT(fitting.GetSize().width, one.width);
    fitting.GetText().SetValue("A");
    // Fitting works in both directions: going back to the short text must restore exactly the
    // first size.
    EXPECT_EQ(fitting.GetSize(), one);
    fixed.GetText().SetValue("A much longer label");
    EXPECT_EQ(fixed.GetSize(), C2DSize(50, 20));
}

namespace
{
// Places three widgets on a white root of 90 by 44 and shows them in a real window, whose pixels
// the test then reads.
class TextPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root.graphics.colour = Core::CColor(255, 255, 255);
        param.GetInfo().SetMax(10);
        param.SetValue(4.25);
        label.GetText().SetValue("Gain");
        label.GetTextDrawer().SetTextColor(Core::CColor(0, 0, 0));
        label.SetPosition(C2DPoint(2, 2));
        paramText.GetTextDrawer().SetTextColor(Core::CColor(0, 0, 160));
        paramText.GetTextDrawer().SetBackgroundColor(Core::CColor(230, 230, 230));
        paramText.SetPosition(C2DPoint(2, 22));
        // This widget was created without fitting, so it needs a size. A fixed one also keeps its
        // grey background the same when the value changes.
        paramText.SetSize(C2DSize(60, 18));
        paramText.GetViewer().Connect(&param);
        picture.GetImage().SetImage(Tests::MakeFilmStrip(8, 8, 1), nullptr);
        picture.GetImage().SetMode(Graphics::CImageGraphics::kModeTile);
        // 20 by 12 is no multiple of the 8-pixel tile: it holds two and a half tiles across and
        // one and a half down, so cut tiles are part of the picture.
        picture.SetSize(C2DSize(20, 12));
        picture.SetPosition(C2DPoint(66, 22));
        root.AddChild(&label, 0, nullptr);
        root.AddChild(&paramText, 0, nullptr);
        root.AddChild(&picture, 0, nullptr);
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 90, 44});
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(adapter.CreateIn(top));
        adapter.Show(true);
        Tests::PumpMessages();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The children are members with their own lifetime and are
        // destroyed before the root, so they leave it first. The adapter's window goes before the
        // parent window that contains it.
        root.RemoveAllChildren();
        adapter.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
    }
    std::vector<uint32_t> Pixels(int& width, int& height)
    {
        // UpdateWindow paints the invalid area at once instead of waiting for the message queue.
        // Without it the pixels could still show the state before the last change.
        UpdateWindow(adapter.GetNativeHandle());
        Tests::PumpMessages();
        return Win32::Testing::ReadWindowPixels(adapter.GetNativeHandle(), &width, &height);
    }

    // Declared before the param text that is connected to it, and so destroyed after it.
    DataModel::Objects::CCaptureParam param;
    GUI::Testing::CTestWidget root{C2DSize(90, 44)};
    GUI::LightWidgets::CTextLightWidget label{true, true};
    DataModel::GUIWidgets::CGUIParamTextWidget paramText{nullptr, false};
    GUI::LightWidgets::CBitmapLightWidget picture;
    // Refers to the root, which is declared earlier and therefore outlives it.
    Tests::CWidgetTestAdapter adapter{&root, 0};
    Tests::Recorder recorder;
    HWND top = nullptr;
};
} // namespace

TEST_F(TextPixels, ALabelAParamTextAndATiledPicture)
{
    int width = 0, height = 0;
    auto pixels = Pixels(width, height);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-texts", 24));
    // No repaint is requested here: the new value itself must invalidate the text, or the second
    // picture would not match.
    param.SetValue(9.5);
    pixels = Pixels(width, height);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-texts-changed", 24));
    // The param text lets the mouse through to what lies below.
    EXPECT_FALSE(paramText.IsMouseSensitive());
}
