#pragma once

#include <list>
#include <vector>

#include "Velmo/Layout/BaseGroupLayoutCell.h"

namespace Velmo::Layout
{

// Arranges child cells in a row (type 0), a column (type 1) or a layer stack (type 2): measures
// the content, sizes children that ask for a fraction of the group, shares free space by
// stretch weight and, with reflow, wraps a row or column onto further lines.
// GUI thread only; not copyable.
class CGroupLayoutCell : public CBaseGroupLayoutCell
{
public:
    enum : int { kRow = 0, kColumn = 1, kLayerStack = 2 };

    CGroupLayoutCell(const Core::C2DSize& explicitSize, int hMargin, int vMargin, int spacing, int type);
    CGroupLayoutCell(int explicitWidth, int explicitHeight, int hMargin, int vMargin, int spacing, int type);
    // Deletes the owned children; children owned elsewhere must be detached first.
    ~CGroupLayoutCell() override;

    // ILayoutCell
    void RemoveAllChildren() override;
    void UpdateVisibility() override;
    void Place(const Core::C2DDoublePoint& origin, const Core::C2DPoint& position) override;
    void SetLayoutEnabled(bool enable, bool update) override;
    bool EnableNotifications(bool enable) override;

    // IGroupLayoutCell
    ILayoutOptions* AddChild(ILayoutCell* child, const CLayoutOptions& options, int ownership) override;
    void RemoveChild(ILayoutCell* child, bool destroy) override;
    void SetInsertPosition(ILayoutCell* after) override;
    ILayoutCell* GetInsertPosition() const override;
    std::vector<ILayoutCell*> GetChildren() const override;

    void ComputeContentSize(bool measureChildren) override;

    int GetType() const { return m_type; }
    void SetType(int type);
    int GetSpacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    void SetSpacingStretch(double stretch);
    bool IsReflow() const { return m_reflow; }
    void SetReflow(bool reflow);
    void SetReverse(bool reverse);

private:
    using Elements = std::list<CLayoutElement>;

    // Visits the non-null children in layout order (reversed when asked).
    template <class F>
    void ForEachChild(F&& visit);

    void LineContentSize(bool vertical, bool measureChildren);
    void ReflowContentSize(bool vertical, bool measureChildren);
    void StackContentSize(bool measureChildren);
    double ApplyRelativeSizes();
    void StretchLine(bool vertical, double total);
    void StretchStack(double total);
    void PlaceLine(bool vertical, const Core::C2DDoublePoint& origin, double k);
    void PlaceStack(const Core::C2DDoublePoint& origin, double k);
    void PlaceReflow(bool vertical, const Core::C2DDoublePoint& origin, double k);

    Elements m_children;
    Elements::iterator m_insert;
    int32_t m_spacing;
    double m_spacingStretch = 0.0;
    double m_currentSpacing = 0.0;
    int32_t m_type;
    bool m_reflow = false;
    bool m_reverse = false;
};

} // namespace Velmo::Layout
