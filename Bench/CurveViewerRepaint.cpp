// Repaint of a 1024 x 320 spectrum display: a 2048-bin magnitude curve over a logarithmic
// frequency axis (20 Hz to 20 kHz) and a dB value axis, drawn filled by the curve graph at two
// samples per pixel (2048 samples) over a curve grid of 10 x 7 lines, onto a 32-bit image
// surface. The floor draws the same picture with plain cairo: the same grid lines, then the
// 2048 points already computed as one polygon, filled. The ratio shows what the curve graph's
// sampling (position-to-value mapping, the curve, value-to-position mapping per sample) and
// drawing wrappers add.

#include "FloorRatio.h"

#include "Velmo/GUIWidgets/CurveGraphics.h"
#include "Velmo/GUIWidgets/CurveGridRulers.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Math/Function.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Velmo;

namespace
{
constexpr int kWidth = 1024, kHeight = 320, kBins = 2048;
constexpr double kMinHz = 20.0, kMaxHz = 20000.0, kSampleRate = 48000.0;

// Magnitudes in dB of a pink-ish spectrum with a few peaks, read by frequency with linear
// interpolation between bins.
class CSpectrum : public Math::IFunction
{
public:
    CSpectrum() : bins(kBins)
    {
        for (int i = 0; i < kBins; ++i)
        {
            const double hz = (i + 0.5) * kSampleRate / (2.0 * kBins);
            bins[i] = -20.0 - 6.0 * std::log2(hz / 100.0) + 12.0 * std::exp(-std::pow((hz - 440.0) / 60.0, 2)) +
                      8.0 * std::sin(i * 0.37);
        }
    }
    double Evaluate(double hz) const override
    {
        const double at = hz * (2.0 * kBins) / kSampleRate - 0.5;
        if (at <= 0)
            return bins.front();
        const int i = int(at);
        if (i >= kBins - 1)
            return bins.back();
        const double f = at - i;
        return bins[i] + f * (bins[i + 1] - bins[i]);
    }
    IFunction* Clone() const override { return new CSpectrum(*this); }
    const char* GetTypeId() const override { return "{bench-spectrum}"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

private:
    std::vector<double> bins;
};

struct CDisplay
{
    CDisplay() : curve(new CSpectrum, 1), graph(&curve), grid(&curve), bitmap(Core::C2DSize(kWidth, kHeight), 32)
    {
        auto& info = curve.GetInfo();
        info.GetXInfo().SetMin(kMinHz);
        info.GetXInfo().SetMax(kMaxHz);
        info.GetXInfo().SetDefault(kMinHz);
        info.GetYInfo().SetMin(-96.0);
        info.GetYInfo().SetMax(0.0);
        info.GetYInfo().SetDefault(-96.0);
        graph.GetControl().GetXConfig().SetLogScale(true);
        grid.GetControl().GetXConfig().SetLogScale(true);
        grid.GetControl().GetXConfig().SetPositionsCount(10);
        grid.GetControl().GetYConfig().SetPositionsCount(7);
        auto& g = graph.GetCurveGraphics();
        g.SetGraphStyle(2);
        g.SetSampleRate(2.0f);
        g.SetColor(Core::CColor(40, 140, 230));
        g.SetSize(Core::C2DSize(kWidth, kHeight));
        grid.GetGridGraphics().SetColor(Core::CColor(70, 70, 80));
        grid.GetGridGraphics().SetSize(Core::C2DSize(kWidth, kHeight));
        surface.reset(bitmap.CreateDrawSurface());
    }
    void Repaint()
    {
        surface->GetSource().SetRGB(0.1, 0.1, 0.12);
        surface->Paint();
        surface->SaveState();
        grid.GetGridGraphics().Draw(*surface);
        surface->RestoreState();
        surface->SaveState();
        graph.GetCurveGraphics().Draw(*surface);
        surface->RestoreState();
        surface->Flush();
    }

    DataModel::Objects::CCaptureCurve curve;
    DataModel::GUIWidgets::CGUICurveViewer graph;
    DataModel::GUIWidgets::CGUICurveGridViewer grid;
    Graphics::CDIBBitmap bitmap;
    std::unique_ptr<Graphics::IDrawSurface> surface;
};

// The same picture with cairo alone, from points computed once.
struct CCairoFloor
{
    CCairoFloor()
    {
        target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        CSpectrum spectrum;
        const int count = 2 * kWidth;
        const double step = 0.5;
        for (int i = 0; i < count; ++i)
        {
            const double x = std::min(i * step / (kWidth - 1), 1.0);
            const double hz = kMinHz * std::pow(kMaxHz / kMinHz, x);
            const double y = (spectrum.Evaluate(hz) + 96.0) / 96.0;
            points.push_back({i * step + 0.5, kHeight - 0.5 - y * (kHeight - 1)});
        }
    }
    ~CCairoFloor() { cairo_surface_destroy(target); }
    void Repaint()
    {
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 70 / 255.0, 70 / 255.0, 80 / 255.0);
        cairo_set_line_width(cr, 1.0);
        for (int i = 0; i < 10; ++i)
        {
            const double x = int(i / 9.0 * (kWidth - 1) + 0.5) + 0.5;
            cairo_new_path(cr);
            cairo_move_to(cr, x, 0.5);
            cairo_line_to(cr, x, kHeight + 0.5);
            cairo_stroke(cr);
        }
        for (int i = 0; i < 7; ++i)
        {
            const double y = kHeight - int(i / 6.0 * (kHeight - 1) + 0.5) - 0.5;
            cairo_new_path(cr);
            cairo_move_to(cr, 0, y);
            cairo_line_to(cr, kWidth + 0.5, y);
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 40 / 255.0, 140 / 255.0, 230 / 255.0);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_new_path(cr);
        cairo_move_to(cr, points.front().x, kHeight - 0.5);
        for (const auto& p : points)
            cairo_line_to(cr, p.x, p.y);
        cairo_line_to(cr, points.back().x, kHeight - 0.5);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    struct SPoint
    {
        double x, y;
    };
    std::vector<SPoint> points;
    cairo_surface_t* target;
};

void BM_SpectrumCurveRepaint(benchmark::State& state)
{
    CDisplay display;
    CCairoFloor floor;
    Bench::RunAgainstFloor(state, [&] { floor.Repaint(); }, [&] { display.Repaint(); }, 20);
}
} // namespace

BENCHMARK(BM_SpectrumCurveRepaint)->Unit(benchmark::kMillisecond)->Iterations(Velmo::Bench::FloorRounds);
