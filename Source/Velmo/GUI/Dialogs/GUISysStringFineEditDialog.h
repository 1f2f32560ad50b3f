#pragma once

// A small top-level window for typing a string, which opens with the string selected: Enter
// writes the typed text to the string control (inside one capture) and closes the window,
// Escape or the close box close it without a change; closing destroys the window. It is not
// modal: the widget that opened it goes on receiving input. UI thread only; destroying the
// dialog closes its window.

#include "Velmo/GUI/Dialogs/FineEditWindow.h"

namespace Velmo::DataModel::Controls
{
class CStringControl;
}

namespace Velmo::DataModel::GUIWidgets
{

class CGUISysStringFineEditDialog : public CFineEditWindow
{
public:
    // The control is borrowed and must outlive the dialog.
    explicit CGUISysStringFineEditDialog(Controls::CStringControl& control);

    // Makes the window, owned by `parent` (may be null), holding the string's current text,
    // captioned `title` (null: the string's name).
    bool Create(Win32::HWND parent, const char* title = nullptr);
    // Hiding a shown dialog closes it.
    void Show(bool show);

private:
    void OnApply() override;
    void OnDismiss() override { Show(false); }

    Controls::CStringControl& control;
};

} // namespace Velmo::DataModel::GUIWidgets
