// Native child widgets: painting (direct, double-buffered, translucent) read
// back from the window system, mouse capture and clicks, keys passed on to the
// parent, hit testing.
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"

#include "Platform/Win32/Win32Testing.h"
#include "../Graphics/ReferenceImage.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WidgetTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::Tests::Recorder;

namespace
{
// Fills its area with one colour; counts its draws.
class CColorGraphics : public Graphics::C2DGraphicsBase
{
public:
    explicit CColorGraphics(Core::CColor color) : color(color) {}
    void Draw(Graphics::IDrawSurface& surface) override
    {
        ++draws;
        Graphics::SetSourceColor(surface, color, 1.0);
        Graphics::FillRectangle(surface, Core::C2DRectangle(0, 0, GetSize().width, GetSize().height));
    }
    bool HitTest(const Core::C2DPoint& point) const override { return point.x < GetSize().width / 2; }
    bool IsTransparent() const override { return false; }

    Core::CColor color;
    int draws = 0;
};

// A widget showing a colour, made as a child of another widget or window.
class CColorWidget : public CWidget
{
public:
    explicit CColorWidget(Core::CColor color) : graphics(color) {}
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    bool CreateAsChild(IWidget& parent) override { return CreateChildWindow(parent.GetNativeHandle(), false, false, 0); }
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, false, true, 0); }
    IMouseTarget& GetMouseTarget() override { return mouse ? *mouse : CWidget::GetMouseTarget(); }

    CColorGraphics graphics;
    IMouseTarget* mouse = nullptr;
};

// Records the mouse target calls by name.
class CMouseLog : public IMouseTarget
{
public:
    void OnLButtonDown(const IMouseEvent&) override { calls.push_back("down"); }
    void OnLButtonUp(const IMouseEvent&) override { calls.push_back("up"); }
    void OnLButtonClick(const IMouseEvent&) override { calls.push_back("click"); }
    void OnLButtonDoubleClick(const IMouseEvent&) override { calls.push_back("double"); }
    void OnRButtonDown(const IMouseEvent&) override { calls.push_back("rdown"); }
    void OnRButtonUp(const IMouseEvent&) override { calls.push_back("rup"); }
    void OnRButtonClick(const IMouseEvent&) override { calls.push_back("rclick"); }
    void OnRButtonDoubleClick(const IMouseEvent&) override {}
    void OnMouseEnter(const IMouseEvent&) override { calls.push_back("enter"); }
    void OnMouseMove(const IMouseEvent&) override {}
    void OnMouseHover(const IMouseEvent&) override {}
    void OnMouseLeave(const IEvent&) override { calls.push_back("leave"); }
    bool OnMouseDrag(const IMouseEvent&) override { return true; }
    void OnMouseWheel(const IMouseWheelEvent&) override {}
    std::vector<std::string> calls;
};

const Core::CColor kRed(255, 0, 0);
const Core::CColor kBlue(0, 0, 255);
const Core::CColor kGreen(0, 255, 0);

class Widget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 120, 80});
        parent.SetSize(Core::C2DSize(100, 60));
        parent.SetPosition(Core::C2DPoint(10, 10));
        ASSERT_TRUE(parent.CreateIn(top));
        child.SetSize(Core::C2DSize(40, 20));
        child.SetPosition(Core::C2DPoint(20, 20));
        ASSERT_TRUE(child.CreateAsChild(parent));
        Tests::PumpMessages();
    }
    void TearDown() override
    {
        child.Destroy();
        parent.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
        Testing::ResetInput();
    }

    uint32_t At(int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(top, &width);
        return pixels.at(static_cast<size_t>(y * width + x));
    }

    Recorder recorder;
    HWND top = nullptr;
    CColorWidget parent{kRed};
    CColorWidget child{kBlue};
};

uint32_t Channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}
} // namespace

TEST_F(Widget, TreePaintsDirectlyAndDoubleBufferedToTheSamePixels)
{
    EXPECT_EQ(At(15, 15), 0xFFFF0000u);
    EXPECT_EQ(At(35, 35), 0xFF0000FFu);
    EXPECT_EQ(At(70, 35), 0xFFFF0000u);
    int width = 0, height = 0;
    const std::vector<uint32_t> direct = Testing::ReadWindowPixels(top, &width, &height);

    for (int mode : {1, 2})
    {
        parent.SetDoubleBuffered(mode);
        child.SetDoubleBuffered(mode);
        // Paint over everything first, so the buffered paint must restore it.
        HDC hdc = GetDC(top);
        RECT all{0, 0, width, height};
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(hdc, &all, green);
        DeleteObject(green);
        ReleaseDC(top, hdc);
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        parent.InvalidateAll();
        child.InvalidateAll();
        Tests::PumpMessages();
        const std::vector<uint32_t> buffered = Testing::ReadWindowPixels(top);
        // The parent's window area and the child match; the top window's own area is its own business.
        for (int y = 10; y < 70; ++y)
            for (int x = 10; x < 110; ++x)
                ASSERT_EQ(buffered[static_cast<size_t>(y * width + x)], direct[static_cast<size_t>(y * width + x)])
                    << "mode " << mode << " at " << x << "," << y;

        // With nothing pending a second paint only copies the buffer.
        const int draws = parent.graphics.draws;
        InvalidateRect(parent.GetNativeHandle(), nullptr, FALSE);
        Tests::PumpMessages();
        EXPECT_EQ(parent.graphics.draws, draws) << mode;
        EXPECT_EQ(At(15, 15), 0xFFFF0000u);
    }
    EXPECT_TRUE(Tests::MatchesReference(direct, width, height, "WidgetTree", 0));
}

TEST_F(Widget, TranslucentChildPaintsWhatLiesBelowFirst)
{
    child.SetOpacity(0.5f);
    EXPECT_TRUE(child.IsTransparent());
    EXPECT_FALSE(parent.IsTransparent());
    Tests::PumpMessages();
    const uint32_t blended = At(35, 35);
    // Blue at alpha 128 over red.
    EXPECT_NEAR(Channel(blended, 16), 127, 2);
    EXPECT_NEAR(Channel(blended, 0), 128, 2);
    EXPECT_EQ(At(15, 15), 0xFFFF0000u);
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(top, &width, &height);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "WidgetTreeTranslucent", 2));

    // 0.999 rounds to alpha 255: painted directly again.
    child.SetOpacity(0.999f);
    Tests::PumpMessages();
    EXPECT_EQ(At(35, 35), 0xFF0000FFu);
}

TEST_F(Widget, PressAndReleaseCaptureAndClick)
{
    CMouseLog log;
    child.mouse = &log;
    POINT origin{0, 0};
    ClientToScreen(child.GetNativeHandle(), &origin);
    Testing::MoveMouse(origin.x + 5, origin.y + 5);
    Testing::PressMouseButton(0, true);
    Tests::PumpMessages();
    EXPECT_TRUE(child.HasMouseCapture());
    EXPECT_TRUE(child.HasFocus());
    // Released outside while captured: up, then click.
    Testing::MoveMouse(origin.x + 200, origin.y + 5);
    Testing::PressMouseButton(0, false);
    Tests::PumpMessages();
    EXPECT_FALSE(child.HasMouseCapture());
    const std::vector<std::string> expected{"enter", "down", "up", "click"};
    EXPECT_EQ(log.calls, expected);

    // The middle button captures without calling the target.
    log.calls.clear();
    Testing::MoveMouse(origin.x + 5, origin.y + 5);
    Testing::PressMouseButton(2, true);
    Tests::PumpMessages();
    EXPECT_TRUE(child.HasMouseCapture());
    Testing::PressMouseButton(2, false);
    Tests::PumpMessages();
    EXPECT_FALSE(child.HasMouseCapture());
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(Widget, KeysNobodyWantsGoToTheParentWindow)
{
    recorder.messages.clear();
    // The parent widget's window is the child's parent; watch what is posted to it.
    int posted = 0;
    const HWND parentWindow = parent.GetNativeHandle();
    CWin32NativeEvent keyDown(child.GetNativeHandle(), WM_KEYDOWN, 'A', 1);
    child.HandleNativeEvent(keyDown);
    CWin32NativeEvent sysKey(child.GetNativeHandle(), WM_SYSKEYDOWN, 'A', 1);
    child.HandleNativeEvent(sysKey);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.hwnd == parentWindow && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN))
        {
            ++posted;
            EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
            EXPECT_EQ(msg.wParam, static_cast<WPARAM>('A'));
        }
    EXPECT_EQ(posted, 1);
}

TEST_F(Widget, HitTestingLetsTheMouseThroughWhereTheWidgetSaysSo)
{
    POINT origin{0, 0};
    ClientToScreen(child.GetNativeHandle(), &origin);
    auto hit = [&](int x) {
        return SendMessageW(child.GetNativeHandle(), WM_NCHITTEST, 0, MAKELPARAM(origin.x + x, origin.y + 5));
    };
    // Opaque: default processing everywhere.
    EXPECT_EQ(hit(30), HTCLIENT);
    // Transparent: the graphics decide (left half only), the capture wins.
    child.SetOpacity(0.5f);
    EXPECT_EQ(hit(5), HTCLIENT);
    EXPECT_EQ(hit(30), HTTRANSPARENT);
    SetCapture(child.GetNativeHandle());
    EXPECT_EQ(hit(30), HTCLIENT);
    ReleaseCapture();
    child.SetMouseSensitive(false);
    EXPECT_EQ(hit(5), HTTRANSPARENT);
    // The arrow cursor is held from the start.
    ASSERT_NE(child.GetCursor(), nullptr);
    EXPECT_EQ(child.GetCursor()->GetHandle(), LoadCursorW(nullptr, IDC_ARROW));
}

} // namespace WidgetTestLocal
