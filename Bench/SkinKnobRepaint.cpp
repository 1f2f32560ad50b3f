// A 1000 x 600 skin panel of 100 film-strip knobs (61 frames of 48 x 48) hosted in a window.
// One param changes and the window repaints: only that knob's rectangle is invalid
// (only_knob_rect, dirty_pixels). The floor fills the background and blits the 100 frames
// with plain cairo onto a 1000 x 600 ARGB32 image. A second pair repaints the whole panel
// against the same floor. The argument is the hosting window's buffering: 0 none, 2 the
// light-widget adapter's own 24-bit back buffer.

#include "FloorRatio.h"

#include "Platform/Win32/Win32.h"
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedBitmapResource.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Velmo;
using namespace Velmo::Win32;

namespace
{
// The 10 x 10 grid gives cells of 100 x 60 pixels. A 48-pixel knob leaves margins of 26 and 6
// pixels when centred, so neighbouring knobs never overlap and one knob's change cannot dirty
// another's pixels.
constexpr int kWidth = 1000, kHeight = 600, kColumns = 10, kRows = 10;
constexpr int kKnob = 48, kFrames = 61;
constexpr int kCellWidth = kWidth / kColumns, kCellHeight = kHeight / kRows;

// Frame k: a dark square with a bright bar whose length follows k.
void PaintStrip(uint32_t* bits, int stride)
{
    // The frames lie one below the other in a single column, so frame k starts at row k * 48. The
    // stride counts 32-bit pixels, not bytes.
    for (int k = 0; k < kFrames; ++k)
        for (int y = 0; y < kKnob; ++y)
            for (int x = 0; x < kKnob; ++x)
            {
                // The bar covers rows 22 to 26. Multiplying before dividing keeps the integer
                // steps fine: it is 2 pixels long at k = 0, 24 at k = 30 and 46 at k = 60.
                const bool bar = y > kKnob / 2 - 3 && y < kKnob / 2 + 3 && x < 2 + k * (kKnob - 4) / (kFrames - 1);
                // Every pixel has full alpha, so straight and premultiplied readings of the strip
                // agree. x + y is at most 94, which added to 0x40 stays within the blue byte.
                bits[(k * kKnob + y) * stride + x] = bar ? 0xFFF0C040 : 0xFF303840 + uint32_t(x + y);
            }
}

class CBackground : public Graphics::C2DGraphicsBase
{
public:
    void Draw(Graphics::IDrawSurface& surface) override
    {
        Graphics::SetSourceColor(surface, Core::CColor(24, 24, 28), 1.0);
        Graphics::FillRectangle(surface, Core::C2DRectangle(0, 0, GetSize().width, GetSize().height));
    }
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    // Matches Draw, which covers the whole of GetSize() with an opaque colour.
    bool IsTransparent() const override { return false; }
};

class CAdapter : public GUI::CLightWidgetAdapter
{
public:
    using CLightWidgetAdapter::CLightWidgetAdapter;
    // Fixes the remaining creation arguments, so that the caller supplies only the parent window.
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, true, false, 0); }
};

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Hosts the real widgets in a real window. Each knob points at its entry in params, and root is
// given raw pointers to knobs owned by the vector, so the member order and the steps of the
// destructor matter.
struct Panel
{
    // Buffering of the hosting window: 0 none, 1 device bitmap, 2 24-bit DIB (the adapter's own).
    explicit Panel(int buffering)
    {
        auto* background = new CBackground;
        background->SetSize(Core::C2DSize(kWidth, kHeight));
        root = std::make_unique<GUI::LightWidgets::CGraphicsLightWidget>(background, 1);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            params[i].GetInfo().SetMax(1);
            params[i].SetValue(0.0);
            auto knob = std::make_unique<DataModel::GUIWidgets::CGUIImageParamKnob>(&params[i], nullptr);
            knob->GetKnobGraphics().SetFramesCount(kFrames);
            // One column of 61 frames, 48 x 2928 pixels. Rows of 32-bit pixels need no padding,
            // which is why kKnob can serve as the stride below.
            auto* bitmap = new Graphics::CDIBBitmap(Core::C2DSize(kKnob, kKnob * kFrames), 32);
            PaintStrip(static_cast<uint32_t*>(bitmap->GetBits()), kKnob);
            knob->GetKnobGraphics().SetImage(1, new Graphics::CSharedBitmapResource(bitmap, 1.0, false, nullptr, ""),
                                             1);
            knob->GetKnobGraphics().SizeToImages();
            // Centres the knob in its cell: knob 55 is in column 5, row 5, so it lands at (526,
            // 306). CairoFloor::Blit must use the same formula for both sides to draw the same
            // layout.
            knob->SetPosition(Core::C2DPoint((i % kColumns) * kCellWidth + (kCellWidth - kKnob) / 2,
                                             (i / kColumns) * kCellHeight + (kCellHeight - kKnob) / 2));
            root->AddChild(knob.get(), 0, nullptr);
            knobs.push_back(std::move(knob));
        }
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &PlainProc;
        windowClass.lpszClassName = u"VelmoBenchKnobPanel";
        RegisterClassExW(&windowClass);
        top = CreateWindowExW(0, u"VelmoBenchKnobPanel", u"", WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                              nullptr, nullptr);
        adapter = std::make_unique<CAdapter>(root.get(), 0);
        adapter->CreateIn(top);
        adapter->SetDoubleBuffered(buffering);
        adapter->Show(true);
        // Paints everything at once and leaves no invalid area behind. Otherwise the first Step
        // would report the whole panel rather than one knob.
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    ~Panel()
    {
        // The knobs vector is destroyed before root, so root must let go of its raw pointers
        // first. The child window then goes before its parent, top.
        root->RemoveAllChildren();
        adapter->Destroy();
        adapter.reset();
        DestroyWindow(top);
    }
    // Moves knob `index` one frame on and returns the area the window must repaint.
    RECT Step(int index)
    {
        // One counter serves all knobs, running from 0 to 60 and back to 0. The value is frame /
        // 60, so frame 30 sets 0.5 and frame 60 sets 1, the maximum given to the param.
        frame = (frame + 1) % kFrames;
        params[index].SetValue(double(frame) / (kFrames - 1));
        RECT dirty{};
        // Reading the update rectangle does not validate it, so the following Paint still has the
        // area to draw.
        GetUpdateRect(adapter->GetNativeHandle(), &dirty, FALSE);
        return dirty;
    }
    // UpdateWindow paints before it returns, which keeps the drawing inside the timed call, and
    // does nothing if no area is invalid.
    void Paint() { UpdateWindow(adapter->GetNativeHandle()); }

    DataModel::Objects::CCaptureParam params[kColumns * kRows];
    std::unique_ptr<GUI::LightWidgets::CGraphicsLightWidget> root;
    std::vector<std::unique_ptr<DataModel::GUIWidgets::CGUIImageParamKnob>> knobs;
    std::unique_ptr<CAdapter> adapter;
    HWND top = nullptr;
    int frame = 0;
};

// The plain-cairo side: the strip as an image surface and a 1000 x 600 target.
struct CairoFloor
{
    CairoFloor()
    {
        strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kKnob, kKnob * kFrames);
        // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards,
        // or it may work from stale contents. Its stride is in bytes, hence the division by 4.
        cairo_surface_flush(strip);
        PaintStrip(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(strip)),
                   cairo_image_surface_get_stride(strip) / 4);
        cairo_surface_mark_dirty(strip);
        target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    }
    ~CairoFloor()
    {
        cairo_surface_destroy(strip);
        cairo_surface_destroy(target);
    }
    void Blit(cairo_t* cr, int index, int frame)
    {
        const double x = (index % kColumns) * kCellWidth + (kCellWidth - kKnob) / 2;
        const double y = (index / kColumns) * kCellHeight + (kCellHeight - kKnob) / 2;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, kKnob, kKnob);
        cairo_clip(cr);
        // Shifts the strip up so that the wanted frame falls under the clip: frame 3 moves it by
        // 144 pixels. The restore is needed because clips intersect, and the next knob's rectangle
        // would otherwise leave nothing to paint.
        cairo_set_source_surface(cr, strip, x, y - double(frame) * kKnob);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // The background and the 100 knobs' frames.
    void Panel()
    {
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 24 / 255.0, 24 / 255.0, 28 / 255.0);
        cairo_paint(cr);
        // Stepping by 7 modulo 61 varies the frames between neighbours: knob 8 shows frame 56 and
        // knob 9 frame 2.
        for (int i = 0; i < kColumns * kRows; ++i)
            Blit(cr, i, (i * 7) % kFrames);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_t* strip;
    cairo_surface_t* target;
};

void BM_KnobRepaintAfterOneChange(benchmark::State& state)
{
    Panel panel(int(state.range(0)));
    CairoFloor cairo;
    // The repaint must cover exactly the changed knob.
    const RECT dirty = panel.Step(55);
    panel.Paint();
    const Core::C2DPoint at = panel.knobs[55]->GetPosition();
    // For knob 55 the expected rectangle runs from (526, 306) to (574, 354), which makes
    // dirty_pixels 48 * 48 = 2304.
    const bool exact = dirty.left == at.x && dirty.top == at.y && dirty.right == at.x + kKnob &&
                       dirty.bottom == at.y + kKnob;
    auto subject = [&] {
        panel.Step(55);
        panel.Paint();
    };
    Bench::RunAgainstFloor(state, [&] { cairo.Panel(); }, subject, 100);
    state.counters["only_knob_rect"] = exact ? 1 : 0;
    state.counters["dirty_pixels"] = double(dirty.right - dirty.left) * (dirty.bottom - dirty.top);
}

void BM_KnobPanelFullRepaint(benchmark::State& state)
{
    Panel panel(int(state.range(0)));
    CairoFloor cairo;
    auto subject = [&] {
        // No param changes here; the null rectangle invalidates the whole client area, and
        // RDW_UPDATENOW paints it before the call returns.
        RedrawWindow(panel.adapter->GetNativeHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    };
    Bench::RunAgainstFloor(state, [&] { cairo.Panel(); }, subject, 10);
}
} // namespace

BENCHMARK(BM_KnobRepaintAfterOneChange)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->Iterations(Velmo::Bench::FloorRounds);
BENCHMARK(BM_KnobPanelFullRepaint)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(Velmo::Bench::FloorRounds);
