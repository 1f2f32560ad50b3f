#pragma once

#include "Velmo/GUI/ObjectLayoutCell.h"

namespace Velmo::GUI
{

class IWidget;

// The layout cell of a native widget. When a dimension is automatic, the cell wraps its
// content in the widget's client area and adds the widget's border. GUI thread only.
class CWidgetLayoutCell : public CObjectLayoutCell
{
public:
    // The explicit size starts as the widget's size; automatic width and height are off.
    CWidgetLayoutCell(IWidget* widget, int hMargin, int vMargin, int spacing, int type);

    // Kept for the skin builder; not used by the cell.
    IWidget* GetWidget() const { return m_widget; }

protected:
    void FitToContent() override;

private:
    IWidget* m_widget;
    void* m_contextObject = nullptr;
};

} // namespace Velmo::GUI
