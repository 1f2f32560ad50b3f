#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Layout/GroupLayoutCell.h"

namespace Velmo::GUI
{

class IObject;

// What the layout cells of native and light widgets share: they keep the object's position,
// size and visibility in step with the layout (through SetPosition, SetSize and Show only)
// and feed changes of the object's own size back into the layout. Child cells are laid out
// inside the object. The cell works in layout units, the object in its own logical units
// (times the absolute scaling). The object is not owned and must outlive the cell.
// GUI thread only.
class CObjectLayoutCell : public Layout::CGroupLayoutCell
{
public:
    ~CObjectLayoutCell() override;

    // ILayoutCell
    void Measure() override;
    void UpdateVisibility() override;
    void Place(const Core::C2DDoublePoint& origin, const Core::C2DPoint& position) override;
    // Enabling starts following the object's size; disabling stops it.
    void SetLayoutEnabled(bool enable, bool update) override;

    // IGroupLayoutCell: an explicit dimension set here no longer follows the object.
    void SetExplicitSize(const Core::C2DSize& size) override;
    void SetExplicitWidth(int width) override;
    void SetExplicitHeight(int height) override;

    // The visibility asked for the object itself; it shows only while the cell is visible too.
    virtual void SetWidgetVisible(bool visible);
    virtual bool IsWidgetVisible() const { return m_widgetWantedVisible; }

    // A size the user gives the object becomes the cell's fixed size ("enable_resize").
    void SetFollowMode(bool follow) { m_followMode = follow; }

protected:
    // The explicit size starts as the object's size; automatic width and height are off.
    // With pushSizeBack, a size change of the object that the layout overrides is written back.
    CObjectLayoutCell(IObject* object, int hMargin, int vMargin, int spacing, int type, bool pushSizeBack);

    // Called by Measure after the group has measured a size-dirty cell.
    virtual void FitToContent() {}

    void ResizeObject(const Core::C2DSize& size);
    Core::C2DSize ObjectSizeInCellUnits() const;
    Core::C2DSize CellSizeInObjectUnits() const;

    bool m_positionWidget = true;
    bool m_showWidget = true;

private:
    void OnObjectSizeChanged();

    bool m_followMode = false;
    Core::ICommand* m_sizeListener = nullptr;
    IObject* m_object;
    bool m_explicitWidthGiven = false;
    bool m_explicitHeightGiven = false;
    bool m_widgetWantedVisible;
    bool m_resizingWidget = false;
    bool m_pushSizeBack;
};

} // namespace Velmo::GUI
