#pragma once

// The history of a curve model object as a scrolling colour map: at each tick the curve is
// sampled along its x axis into one new time cell (a column, or a row when vertical) of a
// ring bitmap, the cells in between are blended from the previous sampling, and the ring is
// painted with the newest cell at the right (bottom) edge. The whole widget spans a fixed
// duration; time is accounted in whole cells. UI thread only (the timer provider must call
// on it).

#include "Velmo/GUIWidgets/ColorMapDrawerBase.h"
#include "Velmo/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/System/TimerProvider.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Velmo::DataModel::GUIWidgets
{

class CGUICurveOverTimeColorMapDrawer : public CColorMapDrawerBase
{
public:
    // The viewer is borrowed and must outlive the drawer.
    explicit CGUICurveOverTimeColorMapDrawer(Controls::CCurveViewer* viewer);
    ~CGUICurveOverTimeColorMapDrawer() override;

    // A change of the colours, sample rate or anti-aliasing leaves the cells already written
    // as they are.

    // 0 horizontal (time along x), 1 vertical (time along y); a change clears the picture.
    void SetOrientation(int value);
    // Milliseconds spanned by the whole widget; a change clears the picture.
    void SetDuration(int ms);
    int GetDuration() const { return duration; }
    // Resuming clears the picture and restarts the time from zero.
    void SetPaused(bool paused);
    bool IsPaused() const { return !running; }
    void Restart();
    // Writes the time cells elapsed since the last tick.
    void Tick();

    // Milliseconds from any fixed origin; the precise counter by default. Tests drive the
    // map with a virtual clock. Restarts the time accounting.
    void SetClock(std::function<double()> clock);

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;

    // The ring as last written: time cells and curve cells, and the newest time cell (-1
    // before the first).
    int GetTimeCells() const { return timeCells; }
    int GetWritePosition() const { return writePosition; }
    // The pixel of a time cell and a curve cell (curve cell 0 is the curve's x start).
    uint32_t GetCell(int time, int curve) const;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    // I2DGraphics
    bool IsTransparent() const override { return true; }

private:
    void Prepare();
    void Advance();
    uint32_t* CellPointer(int time, int curve) const;

    Controls::CCurveViewer* viewer;
    int orientation = 0;
    int duration = 5000;
    bool running = true;
    std::function<double()> clock;
    double startTime = 0.0;
    double accountedTime = 0.0;
    int writePosition = -1;
    std::unique_ptr<Graphics::CDIBBitmap> bitmap;
    int timeCells = 0;
    int curveCells = 0;
    int currentSlot = 0;
    std::vector<std::array<double, 2>> history;
};

// The "CURVE_OVER_TIME_COLOR_MAP" widget: a curve viewer control, the map on it and the
// periodic tick from the skin's timer provider (borrowed; it must outlive the widget).
class CGUICurveOverTimeColorMap : public GUI::CLightWidget
{
public:
    CGUICurveOverTimeColorMap(System::ITimerProvider* timers, Controls::ConstCurveObject* curve = nullptr);
    ~CGUICurveOverTimeColorMap() override;

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    Controls::CCurveViewer& GetControl() { return control; }
    CGUICurveOverTimeColorMapDrawer& GetDrawer() { return drawer; }
    void SetUpdatePeriod(int ms);
    int GetUpdatePeriod() const { return updatePeriod; }

private:
    Controls::CCurveViewer control;
    CGUICurveOverTimeColorMapDrawer drawer;
    System::ITimerProvider* timers;
    Core::ICommand* tickCommand = nullptr;
    int updatePeriod = 0;
};

} // namespace Velmo::DataModel::GUIWidgets
