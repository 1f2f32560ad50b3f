#pragma once

// The one fine-edit dialog of a param widget: its double click and its "E" key both open it
// here, so that one widget never shows two. A request while the dialog is open brings that
// dialog forward (its modal loop is already running) instead of opening another. UI thread only.

#include "Velmo/Core/2DPoint.h"

#include <memory>

namespace Velmo::GUI
{
class ILightWidget;
}
namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CGUISysParamFineEditDialog;

class CParamFineEdit
{
public:
    CParamFineEdit();
    ~CParamFineEdit();
    CParamFineEdit(const CParamFineEdit&) = delete;
    CParamFineEdit& operator=(const CParamFineEdit&) = delete;

    // Opens the dialog of `control` at `point` (widget coordinates) over the widget's top-level
    // window and runs it until it closes; while it is open, gives it the keyboard instead.
    void Open(Controls::CParamControl& control, GUI::ILightWidget& widget, const Core::C2DPoint& point);
    // The last dialog opened, kept after it closed (what it was left with); null before.
    CGUISysParamFineEditDialog* GetDialog() { return dialog.get(); }

private:
    std::unique_ptr<CGUISysParamFineEditDialog> dialog;
};

} // namespace Velmo::DataModel::GUIWidgets
