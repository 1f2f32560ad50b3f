#pragma once

#include "Velmo/GUI/ObjectLayoutCell.h"

namespace Velmo::GUI
{

class ILightWidget;

// The layout cell of a light widget: it always positions and shows its light widget, and a
// size change of the light widget that the layout overrides is written back to it.
// GUI thread only.
class CLightWidgetLayoutCell : public CObjectLayoutCell
{
public:
    // The explicit size starts as the light widget's size; automatic width and height are off.
    CLightWidgetLayoutCell(ILightWidget* widget, int hMargin, int vMargin, int spacing, int type);

    ILightWidget* GetWidget() const { return m_widget; }

private:
    ILightWidget* m_widget;
};

} // namespace Velmo::GUI
