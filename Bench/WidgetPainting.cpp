// A full repaint of a 1000 x 600 window holding 200 child widgets, each
// filling its area with its colour through its graphics, against the floor:
// the same 201 rectangles filled with plain cairo calls on a 1000 x 600
// ARGB32 image. Reported per full repaint, directly and double-buffered.

#include "FloorRatio.h"

#include "Platform/Win32/Win32.h"
#include "Velmo/GUI/Widget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <vector>

using namespace Velmo;
using namespace Velmo::Win32;

namespace
{
// Times the widget layer's paint path against bare cairo. RunRepaint builds a Scene, whose
// constructor creates the windows and paints them once, so set-up stays out of the two lambdas
// handed to RunAgainstFloor: one draws into a cairo image, the other calls Scene::Repaint. Both
// sides compute the grid and colours with the same formulas, so a change to one must be made to
// the other or the ratio compares different work. The two benchmarks differ only in the buffering
// value.
constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr int kColumns = 20;
constexpr int kRows = 10;

class CColorGraphics : public Graphics::C2DGraphicsBase
{
public:
    explicit CColorGraphics(Core::CColor color) : color(color) {}
    void Draw(Graphics::IDrawSurface& surface) override
    {
        Graphics::SetSourceColor(surface, color, 1.0);
        Graphics::FillRectangle(surface, Core::C2DRectangle(0, 0, GetSize().width, GetSize().height));
    }
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    // Holds because Draw fills the whole of GetSize().
    bool IsTransparent() const override { return false; }
    Core::CColor color;
};

// The graphics is a member, so the pointer from GetGraphics is valid only while the widget lives.
class CColorWidget : public GUI::CWidget
{
public:
    explicit CColorWidget(Core::CColor color) : graphics(color) {}
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        // Needs the parent's native window, so content is created before the loop adds children.
        return CreateChildWindow(parent.GetNativeHandle(), false, false, 0);
    }
    CColorGraphics graphics;
};

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window, its full-size content widget and the grid of children.
struct Scene
{
    explicit Scene(int buffering)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &PlainProc;
        windowClass.lpszClassName = u"VelmoBenchWindow";
        RegisterClassExW(&windowClass);
        top = CreateWindowExW(0, u"VelmoBenchWindow", u"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                              nullptr, nullptr);
        content.SetSize(Core::C2DSize(kWidth, kHeight));
        content.CreateChildWindow(top, true, false, 0);
        content.SetDoubleBuffered(buffering);
        const int w = kWidth / kColumns;
        const int h = kHeight / kRows;
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            // The casts keep the low 8 bits, matching % 256 in the floor: i = 40 gives 280, 520
            // and 1160, stored as 24, 8 and 136.
            auto child = std::make_unique<CColorWidget>(
                Core::CColor(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i * 29)));
            child->SetSize(Core::C2DSize(w - 2, h - 2));
            // Cells are 50 x 60 and children 48 x 58, which leaves 2 pixels of content between
            // neighbours. Child 23 sits in column 3, row 1, at (151, 61).
            child->SetPosition(Core::C2DPoint((i % kColumns) * w + 1, (i / kColumns) * h + 1));
            child->CreateAsChild(content);
            child->SetDoubleBuffered(buffering);
            children.push_back(std::move(child));
        }
        Repaint();
    }
    ~Scene()
    {
        // Children go before content and content before top, so each widget is torn down while its
        // parent window still exists.
        children.clear();
        content.Destroy();
        DestroyWindow(top);
    }
    void Repaint()
    {
        content.Invalidate(Core::C2DRectangle(0, 0, kWidth, kHeight), true);
        // RDW_UPDATENOW paints before the call returns, so the work falls inside the timed call
        // instead of waiting for a message loop.
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

    HWND top = nullptr;
    CColorWidget content{Core::CColor(40, 40, 40)};
    std::vector<std::unique_ptr<CColorWidget>> children;
};

void RunRepaint(benchmark::State& state, int buffering)
{
    Scene scene(buffering);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    auto floor = [&] {
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 40 / 255.0, 40 / 255.0, 40 / 255.0);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        const int w = kWidth / kColumns;
        const int h = kHeight / kRows;
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            cairo_set_source_rgb(cr, (i * 7 % 256) / 255.0, (i * 13 % 256) / 255.0, (i * 29 % 256) / 255.0);
            cairo_rectangle(cr, (i % kColumns) * w + 1, (i / kColumns) * h + 1, w - 2, h - 2);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        // Finishes pending drawing, so its cost counts in this pass.
        cairo_surface_flush(image);
    };
    auto subject = [&] { scene.Repaint(); };
    Bench::RunAgainstFloor(state, floor, subject, 10);
    // Must follow the runs, as floor draws into the image through its reference capture.
    cairo_surface_destroy(image);
}

void BM_WidgetTreeRepaint(benchmark::State& state)
{
    RunRepaint(state, 0);
}

void BM_WidgetTreeRepaintDoubleBuffered(benchmark::State& state)
{
    RunRepaint(state, 2);
}
} // namespace

BENCHMARK(BM_WidgetTreeRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetTreeRepaintDoubleBuffered)->Unit(benchmark::kMillisecond);
