/*
 * Turns elapsed time into cells of a ring bitmap and paints that ring as a scrolling picture. Tick
 * fits the bitmap to the widget through Prepare, then Advance samples the curve, writes the
 * elapsed cells and moves writePosition; Draw paints the ring in two pieces that meet just after
 * that cell. Restart resets the start time, the accounted time, the samples and the write position
 * together, because Advance computes from all of them. The widget class at the end registers the
 * periodic tick.
 */
#include "Velmo/GUIWidgets/CurveOverTimeColorMap.h"

#include "Velmo/GUIWidgets/ColorMapPixels.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/System/PreciseCPUWatch.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{

double CounterMilliseconds()
{
    return double(System::CPreciseCPUWatch::ReadCounter()) * 1000.0 /
           double(System::CPreciseCPUWatch::CounterFrequency);
}

// A missing bitmap, or one without pixels, counts as 0 by 0, so Prepare tries to allocate again as
// long as cells are wanted.
Core::C2DSize BitmapSize(const Graphics::CDIBBitmap* bitmap)
{
    return bitmap && bitmap->GetBits() ? bitmap->GetSize() : Core::C2DSize(0, 0);
}
} // namespace

CGUICurveOverTimeColorMapDrawer::CGUICurveOverTimeColorMapDrawer(Controls::CCurveViewer* viewer)
    : viewer(viewer), clock(CounterMilliseconds), bitmap(std::make_unique<Graphics::CDIBBitmap>(Core::C2DSize(0, 0), 32))
{
    GetSizeChangedEvent().AddListener(zoomCommand);
    viewer->GetZoomChangedEvent().AddListener(zoomCommand);
    Restart();
}

CGUICurveOverTimeColorMapDrawer::~CGUICurveOverTimeColorMapDrawer()
{
    GetSizeChangedEvent().RemoveListener(zoomCommand);
    viewer->GetZoomChangedEvent().RemoveListener(zoomCommand);
}

void CGUICurveOverTimeColorMapDrawer::SetOrientation(int value)
{
    if (value == orientation)
        return;
    orientation = value;
    Restart();
    Invalidate();
}

void CGUICurveOverTimeColorMapDrawer::SetDuration(int ms)
{
    if (ms == duration)
        return;
    duration = ms;
    Restart();
    Invalidate();
}

void CGUICurveOverTimeColorMapDrawer::SetPaused(bool paused)
{
    if (paused == !running)
        return;
    // The clock runs on during a pause, so without the restart the first tick after resuming would
    // count the whole pause as elapsed cells.
    running = !paused;
    if (running)
        Restart();
}

void CGUICurveOverTimeColorMapDrawer::SetClock(std::function<double()> newClock)
{
    // An empty function selects the built-in counter. A new clock may have another origin, so the
    // start time has to be read again.
    clock = newClock ? std::move(newClock) : std::function<double()>(CounterMilliseconds);
    Restart();
}

void CGUICurveOverTimeColorMapDrawer::Restart()
{
    startTime = clock();
    if (bitmap->GetBits())
    {
        const Core::C2DSize size = bitmap->GetSize();
        // Four bytes for each 32-bit pixel. Zero is also what Advance writes for a value that is
        // not finite.
        std::memset(bitmap->GetBits(), 0, size_t(size.width) * size_t(size.height) * 4);
    }
    for (auto& entry : history)
        entry = {0.0, 0.0};
    currentSlot = 0;
    accountedTime = 0.0;
    // With -1 Draw paints nothing until Advance has set a position.
    writePosition = -1;
}

double CGUICurveOverTimeColorMapDrawer::GetXExtraPixels() const
{
    return (viewer->GetXConfig().GetZoom() - 1.0) * GetSize().width;
}

double CGUICurveOverTimeColorMapDrawer::GetYExtraPixels() const
{
    return (viewer->GetYConfig().GetZoom() - 1.0) * GetSize().height;
}

// Horizontal maps time to columns and counts curve cells upwards: with 100 curve cells, curve cell
// 0 is in row 99. The ranges are not checked here; GetCell checks them, and Advance stays inside
// them by its loop bounds and modulo.
uint32_t* CGUICurveOverTimeColorMapDrawer::CellPointer(int time, int curve) const
{
    if (orientation == 1)
        return ColorMap::Row(*bitmap, time) + curve;
    return ColorMap::Row(*bitmap, curveCells - 1 - curve) + time;
}

uint32_t CGUICurveOverTimeColorMapDrawer::GetCell(int time, int curve) const
{
    if (!bitmap->GetBits() || time < 0 || time >= timeCells || curve < 0 || curve >= curveCells)
        return 0;
    return *CellPointer(time, curve);
}

// Works out the cell counts for the present size, sample rate and zoom, and replaces the bitmap
// when they differ from it, carrying over the picture, the write position and the newest samples.
// Both Tick and Draw call it, since either can be the first to meet a resize.
void CGUICurveOverTimeColorMapDrawer::Prepare()
{
    const bool vertical = orientation == 1;
    const Core::C2DSize size = GetSize();
    const int timeLength = vertical ? size.height : size.width;
    const int curveLength = vertical ? size.width : size.height;
    const int time = std::max(int(float(timeLength) * sampleRate), 0);
    int curve = std::max(int(float(curveLength) * sampleRate), 0);
    int wantedCurve = curve;
    const Controls::CParamViewerConfig& xConfig = viewer->GetXConfig();
    const double positions = xConfig.GetVisiblePositionsCount();
    // For -1 or NaN the curve axis keeps its count from the widget length. Otherwise the bitmap
    // has room for all zoomed positions while only the visible ones, rounded, are sampled: 7.6
    // visible of 16 gives 8 sampled cells in a bitmap of 16.
    if (positions != -1 && !std::isnan(positions))
    {
        wantedCurve = std::max(xConfig.GetZoomedPositionsCount(), 0);
        curve = std::min(positions > 0 ? int(positions + 0.5) : 0, wantedCurve);
    }
    const Core::C2DSize wanted = vertical ? Core::C2DSize(wantedCurve, time) : Core::C2DSize(time, wantedCurve);
    const Core::C2DSize current = BitmapSize(bitmap.get());
    if (wanted != current)
    {
        auto grown = std::make_unique<Graphics::CDIBBitmap>(wanted, 32);
        if (grown->GetBits())
        {
            std::memset(grown->GetBits(), 0, size_t(wanted.width) * size_t(wanted.height) * 4);
            if (bitmap->GetBits())
            {
                // The picture so far, stretched onto the new grid.
                std::unique_ptr<Graphics::IDrawSurface> surface(grown->CreateDrawSurface());
                if (surface)
                    Graphics::DrawScaledBitmap(*surface, *bitmap, Core::C2DRectangle(0, 0, current.width, current.height),
                                               Core::C2DRectangle(0, 0, wanted.width, wanted.height), ColorMap::kFilterBilinear,
                                               1.0, true);
            }
        }
        const int oldTime = vertical ? current.height : current.width;
        const int newTime = vertical ? wanted.height : wanted.width;
        // The newest cell moves with the stretched picture: 50 of 100 cells becomes 100 of 200.
        // The product is formed in 64 bits so that it cannot overflow an int.
        if (oldTime > 0 && writePosition > 0)
            writePosition = int(int64_t(writePosition) * newTime / oldTime);
        bitmap = std::move(grown);

        // The samples are resized in place, so the old ones are read from a copy. Only the current
        // slot is resampled: Advance swaps the slots and overwrites the other one before reading
        // it.
        const std::vector<std::array<double, 2>> old = history;
        const size_t oldCount = old.size(), newCount = size_t(wantedCurve);
        history.resize(newCount, {0.0, 0.0});
        // Without earlier samples time restarts here, so the span before the first grid does not
        // count as elapsed.
        if (oldCount > 0)
            for (size_t i = 0; i < newCount; ++i)
            {
                // Going from 4 samples to 8, i = 3 gives t = 1.5, halfway between old samples 1
                // and 2. For i = 7, t is 3.5 and both indexes are held at 3, so the last sample
                // repeats.
                const double t = double(i * oldCount) * (1.0 / double(newCount));
                const size_t k = size_t(t);
                const double a = old[std::min(k, oldCount - 1)][currentSlot];
                const double b = old[std::min(k + 1, oldCount - 1)][currentSlot];
                history[i][currentSlot] = a + (b - a) * (t - double(k));
            }
        else
            Restart();
    }
    timeCells = time;
    curveCells = curve;
}

void CGUICurveOverTimeColorMapDrawer::Tick()
{
    if (!running)
        return;
    Prepare();
    // Advance divides by curveCells - 1 and by duration, so neither may be zero when it runs.
    if (timeCells <= 1 || curveCells <= 1 || duration <= 0 || !bitmap->GetBits())
        return;
    Advance();
    Invalidate();
}

// Turns the time not yet accounted for into whole cells, samples the curve into the newest of them
// and fills the others by blending from the previous sampling.
void CGUICurveOverTimeColorMapDrawer::Advance()
{
    if (writePosition < 0)
        writePosition = 0;
    const double elapsed = std::max(clock() - startTime, 0.0);
    // With 5000 ms over 200 cells a cell lasts 25 ms: 60 ms open gives 2.4 + 0.5, so two cells are
    // written, 50 ms is accounted and 10 ms stays for later ticks. Rounding can put accountedTime
    // up to half a cell ahead, which the next difference takes back.
    const double cells = (elapsed - accountedTime) / duration * timeCells + 0.5;
    // The negated test stops NaN as well, before the cast to an integer. Nothing is accounted on
    // this path, so short ticks add up.
    if (!(cells >= 1.0))
        return;
    // Whole cells only; a stall of any length is bounded here (the ring is at most rewritten
    // once).
    const int64_t n = int64_t(std::min(cells, 1e15));
    accountedTime += double(n * duration) / timeCells;

    auto colour = [&](double value) { return std::isfinite(value) ? ColorMap::Pixel(gradient, value, 255) : 0u; };
    currentSlot = 1 - currentSlot;
    // Wraps around the ring: from cell 198 of 200, five cells on is cell 3.
    const int column = int((writePosition + n) % timeCells);
    const double step = 1.0 / (curveCells - 1);
    double y = 0.0;
    for (int j = 0; j < curveCells; ++j, y += step)
    {
        const double value = viewer->GetYPosition(y, true);
        history[size_t(j)][size_t(currentSlot)] = value;
        *CellPointer(column, j) = colour(value);
    }
    // The cells between the previous sampling and this one, blended. After a stall of the
    // whole ring or more every other cell is rewritten, so none keeps a stale picture.
    const int64_t first = std::max<int64_t>(1, n - timeCells + 1);
    // With 200 cells and n = 450, first is 251, and the 199 turns reach each cell except column
    // once.
    for (int64_t k = first; k < n; ++k)
    {
        const int c = int((writePosition + k) % timeCells);
        // n = 4 blends at 0.25, 0.5 and 0.75; k = n would be the new sampling, which is already
        // written.
        const double f = double(k) / double(n);
        for (int j = 0; j < curveCells; ++j)
        {
            // If either sample is not finite the blend is not finite either, and the cell becomes
            // 0.
            const double previous = history[size_t(j)][size_t(1 - currentSlot)];
            const double current = history[size_t(j)][size_t(currentSlot)];
            *CellPointer(c, j) = colour(previous + (current - previous) * f);
        }
    }
    writePosition = column;
}

void CGUICurveOverTimeColorMapDrawer::Draw(Graphics::IDrawSurface& surface)
{
    if (orientation != 0 && orientation != 1)
        return;
    Prepare();
    if (writePosition < 0 || timeCells <= 0 || curveCells <= 0 || !bitmap->GetBits())
        return;
    const int width = GetSize().width, height = GetSize().height;
    // Cells 0 to writePosition are the newer part and go to the right or bottom; the cells after
    // it are older and go before them. At width 400 with 200 cells and writePosition 49, newest is
    // 50 and w1 is 100, so cells 0 to 49 fill x 300 to 399 and the rest fill 0 to 299.
    const int newest = std::min(writePosition, timeCells - 1) + 1;
    auto paint = [&](const Core::C2DRectangle& source, const Core::C2DRectangle& target) {
        if (source.width > 0 && source.height > 0)
            Graphics::DrawScaledBitmap(surface, *bitmap, source, target, ColorMap::kFilterBilinear, opacity, true);
    };
    if (orientation == 0)
    {
        const double scale = double(width) / timeCells;
        const int w1 = int(newest * scale + 0.5);
        paint(Core::C2DRectangle(0, 0, newest, curveCells), Core::C2DRectangle(width - w1, 0, w1, height));
        paint(Core::C2DRectangle(newest, 0, timeCells - newest, curveCells), Core::C2DRectangle(0, 0, width - w1, height));
    }
    else
    {
        const double scale = double(height) / timeCells;
        const int h1 = int(newest * scale + 0.5);
        paint(Core::C2DRectangle(0, 0, curveCells, newest), Core::C2DRectangle(0, height - h1, width, h1));
        paint(Core::C2DRectangle(0, newest, curveCells, timeCells - newest), Core::C2DRectangle(0, 0, width, height - h1));
    }
}

CGUICurveOverTimeColorMap::CGUICurveOverTimeColorMap(System::ITimerProvider* timers, Controls::ConstCurveObject* curve)
    : control(curve), drawer(&control), timers(timers)
{
    SetMouseSensitive(false);
    ConnectGraphics();
    // 50 differs from the initial 0, so this call registers the first timer. Without a provider
    // the period is only stored and nothing ticks.
    SetUpdatePeriod(50);
}

CGUICurveOverTimeColorMap::~CGUICurveOverTimeColorMap()
{
    // The timer must go before the members are destroyed, because its command points at the
    // drawer.
    DisconnectGraphics();
    if (timers && tickCommand)
        timers->RemoveTimer(tickCommand, true);
}

void CGUICurveOverTimeColorMap::SetUpdatePeriod(int ms)
{
    if (ms == updatePeriod)
        return;
    updatePeriod = ms;
    if (!timers)
        return;
    // The old timer is removed first, or two timers would tick the same drawer.
    if (tickCommand)
        timers->RemoveTimer(tickCommand, true);
    tickCommand = new Core::TCommand<CGUICurveOverTimeColorMapDrawer>(&drawer, &CGUICurveOverTimeColorMapDrawer::Tick);
    timers->AddTimer(updatePeriod, tickCommand);
}

} // namespace Velmo::DataModel::GUIWidgets
