#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Widgets/DropDownListWidgetBase.h"

namespace Velmo::GUI::Widgets
{

// The ready-to-use drop-down list: every selection the user makes notifies the
// selection-changed event, whose listeners read the new selection from the
// widget. GUI thread only; not copyable.
class CDropDownList : public CDropDownListWidgetBase
{
public:
    // Turns the user's selection changes into the event; closing the list reports nothing.
    class CDropDownListEventsHandler : public IDropDownListEventsHandler
    {
    public:
        void OnSelectionEndOk() override {}
        void OnSelectionChanged(int index) override { selectionChangedEvent.Notify(); }
        void OnSelectionEndCancel() override {}

        Core::CEventProvider selectionChangedEvent;
    };

    CDropDownList() = default;
    // The handler and its event go before the widget base; listeners are not notified.
    ~CDropDownList() override = default;

    IDropDownListEventsHandler* GetEventsHandler() override { return &selectionHandler; }
    // Listeners are notified without argument after each change of the selection by the user.
    Core::IEventProvider& GetSelectionChangedEvent() { return selectionHandler.selectionChangedEvent; }

private:
    CDropDownListEventsHandler selectionHandler;
};

} // namespace Velmo::GUI::Widgets
