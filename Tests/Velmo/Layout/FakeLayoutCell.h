#pragma once

#include "Velmo/Layout/LayoutCell.h"

namespace Velmo::Layout::Testing
{

// A leaf cell with a wanted size, recording where it was placed and counting its own
// measures, placements and destruction.
class CFakeLayoutCell : public CLayoutCell
{
public:
    CFakeLayoutCell(int width, int height, int* destroyed = nullptr) : wanted(width, height), m_destroyed(destroyed) {}
    ~CFakeLayoutCell() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    void RemoveAllChildren() override {}
    void Measure() override
    {
        ++measures;
        if (!m_sizeDirty.IsDirty())
            return;
        SetSize(wanted);
        m_sizeDirty.ClearDirty();
    }
    void Place(const Core::C2DDoublePoint& origin, const Core::C2DPoint& position) override
    {
        ++places;
        placedOrigin = origin;
        if (!IsVisible())
            return;
        m_origin = origin;
        SetPositionInParent(position, true);
    }

    // The rectangle on screen after the last placement: absolute origin and size.
    int X() const { return LayoutRound(placedOrigin.x); }
    int Y() const { return LayoutRound(placedOrigin.y); }
    int W() const { return GetSize().width; }
    int H() const { return GetSize().height; }

    Core::C2DSize wanted;
    Core::C2DDoublePoint placedOrigin{-1000.0, -1000.0};
    int measures = 0;
    int places = 0;

private:
    int* m_destroyed;
};

} // namespace Velmo::Layout::Testing
