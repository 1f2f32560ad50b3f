#pragma once

// What a drop-down list widget reports of the user's choices to the handler its
// owner gives it. Called on the GUI thread from the widget's handling of the
// combo box notifications, before the widget's own handling of them.
class IDropDownListEventsHandler
{
public:
    // The user closed the list accepting a choice (CBN_SELENDOK).
    virtual void OnSelectionEndOk() = 0;
    // The selection changed (CBN_SELCHANGE); `index` is the new selection, -1 for none.
    virtual void OnSelectionChanged(int index) = 0;
    // The user closed the list without a choice (CBN_SELENDCANCEL).
    virtual void OnSelectionEndCancel() = 0;
    virtual ~IDropDownListEventsHandler() = default;
};
