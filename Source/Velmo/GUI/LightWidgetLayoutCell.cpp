/*
 * Passes the light widget to the base cell as the object to lay out, and keeps a typed pointer for
 * GetWidget.
 */
#include "Velmo/GUI/LightWidgetLayoutCell.h"

#include "Velmo/GUI/LightWidget.h"

namespace Velmo::GUI
{

CLightWidgetLayoutCell::CLightWidgetLayoutCell(ILightWidget* widget, int hMargin, int vMargin, int spacing,
                                               int type)
    : CObjectLayoutCell(widget, hMargin, vMargin, spacing, type, true), m_widget(widget)
{
}

} // namespace Velmo::GUI
