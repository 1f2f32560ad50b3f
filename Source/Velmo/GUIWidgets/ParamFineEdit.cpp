/*
 * Creates the dialog on demand, places it at a point of the widget in screen coordinates and
 * reuses it while its window exists.
 */
#include "Velmo/GUIWidgets/ParamFineEdit.h"

#include "Velmo/GUI/Dialogs/GUISysParamFineEditDialog.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CParamFineEdit::CParamFineEdit() = default;

// Defined here, where the dialog's type is complete, because unique_ptr needs that to delete it.
CParamFineEdit::~CParamFineEdit() = default;

void CParamFineEdit::Open(Controls::CParamControl& control, GUI::ILightWidget& widget, const Core::C2DPoint& point)
{
    // A closed dialog is still held but has no native handle, so it is replaced below.
    if (dialog && dialog->GetNativeHandle())
    {
        dialog->BringForward();
        return;
    }
    dialog = std::make_unique<CGUISysParamFineEditDialog>(control);
    if (!dialog->Create(widget.GetTopLevelWindow()))
    {
        dialog.reset();
        return;
    }
    const Core::C2DPoint screen = widget.GetScreenPosition();
    dialog->SetPosition(Core::C2DPoint(screen.x + point.x, screen.y + point.y));
    dialog->SetTopMost();
    dialog->Show(true);
}

} // namespace Velmo::DataModel::GUIWidgets
