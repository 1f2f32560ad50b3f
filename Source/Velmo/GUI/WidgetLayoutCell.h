#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Layout/GroupLayoutCell.h"

namespace Velmo::GUI
{

class IWidget;

// The layout cell of a native widget: keeps the widget's position, size and visibility in
// step with the layout (through SetPosition, SetSize and Show only) and feeds changes of the
// widget's own size back into the layout. Child cells are laid out inside the widget.
// The cell works in layout units, the widget in its own logical units (times the absolute
// scaling). The widget is not owned and must outlive the cell. GUI thread only.
class CWidgetLayoutCell : public Layout::CGroupLayoutCell
{
public:
    // The explicit size starts as the widget's size; automatic width and height are off.
    CWidgetLayoutCell(IWidget* widget, int hMargin, int vMargin, int spacing, int type);
    ~CWidgetLayoutCell() override;

    // ILayoutCell
    void Measure() override;
    void UpdateVisibility() override;
    void Place(const Core::C2DDoublePoint& origin, const Core::C2DPoint& position) override;
    // Enabling starts following the widget's size; disabling stops it.
    void SetLayoutEnabled(bool enable, bool update) override;

    // IGroupLayoutCell: an explicit dimension set here no longer follows the widget.
    void SetExplicitSize(const Core::C2DSize& size) override;
    void SetExplicitWidth(int width) override;
    void SetExplicitHeight(int height) override;

    // The visibility asked for the widget itself; it shows only while the cell is visible too.
    virtual void SetWidgetVisible(bool visible);
    virtual bool IsWidgetVisible() const { return m_widgetWantedVisible; }

    // A size the user gives the widget becomes the cell's fixed size ("enable_resize").
    void SetFollowMode(bool follow) { m_followMode = follow; }
    // Whether placing moves the widget, and whether the widget shows and hides with the cell.
    void SetPositionWidget(bool position) { m_positionWidget = position; }
    void SetShowWidget(bool show) { m_showWidget = show; }
    // Kept for the skin builder; not used by the cell.
    void SetContextObject(void* context) { m_contextObject = context; }
    void* GetContextObject() const { return m_contextObject; }
    IWidget* GetWidget() const { return m_widget; }

private:
    void OnWidgetSizeChanged();
    void ResizeWidget(const Core::C2DSize& size);
    Core::C2DSize WidgetSizeInCellUnits() const;

    bool m_followMode = false;
    bool m_positionWidget = true;
    bool m_showWidget = true;
    Core::ICommand* m_sizeListener = nullptr;
    IWidget* m_widget;
    void* m_contextObject = nullptr;
    bool m_explicitWidthGiven = false;
    bool m_explicitHeightGiven = false;
    bool m_widgetWantedVisible;
    bool m_resizingWidget = false;
};

} // namespace Velmo::GUI
