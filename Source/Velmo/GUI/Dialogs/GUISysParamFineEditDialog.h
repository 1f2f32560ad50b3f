#pragma once

// A small top-level dialog for typing the value of a param control's param, which opens with the
// param's text selected. Showing it runs a modal loop beside its owner, which goes on taking
// input meanwhile (another control of the owner may be used, or the dialog destroyed, while
// it runs): Enter applies the typed text (inside one
// capture) and closes, Escape or the close box closes without a change; closing destroys the
// window. Whoever plays the user (a test's modal answerer, or the
// unattended policy of a host without one) is asked whenever the loop runs out of messages.
// UI thread only; destroying the dialog closes its window.

#include "Velmo/GUI/Dialogs/FineEditWindow.h"

#include <memory>

namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class CGUISysParamFineEditDialog : public CFineEditWindow
{
public:
    // The control is borrowed and must outlive the dialog.
    explicit CGUISysParamFineEditDialog(Controls::CParamControl& control);
    ~CGUISysParamFineEditDialog() override;

    // Makes the window, owned by `parent` (may be null), holding the param's current text.
    bool Create(Win32::HWND parent);
    // Showing runs the modal loop until the dialog closes; hiding a shown dialog closes it.
    void Show(bool show);
    // Gives an open dialog the keyboard again (asked for once more while it runs).
    void BringForward();

private:
    void OnApply() override;
    void OnDismiss() override { Close(); }
    void Close();

    Controls::CParamControl& control;
    Win32::HWND previousFocus = nullptr;
    bool running = false;
    // Cleared when the dialog goes: the modal loop in Show outlives a dialog destroyed from
    // within it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace Velmo::DataModel::GUIWidgets
