#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/ClipboardDataReceiver.h"
#include "Velmo/GUI/DragDropTarget.h"

namespace Velmo::GUI
{

// A ready-made drop target: offers the operations of the receivers that can read the dragged
// data and hands a drop to every receiver that can read it. Observers follow it through the
// dropping, operation and dropped events. Receivers are not owned. GUI thread only.
class CDragDropTargetBase : public virtual Core::CEnable, public virtual IDragDropTarget
{
public:
    CDragDropTargetBase() = default;
    CDragDropTargetBase(const CDragDropTargetBase&) = delete;
    CDragDropTargetBase& operator=(const CDragDropTargetBase&) = delete;

    // `operations`: the mask of operations this receiver supports.
    bool AddDataReceiver(IClipboardDataReceiver& receiver, int operations);

    int GetDropOperation() const { return dropOperation; }
    bool IsDropping() const { return dropping; }
    Core::IEventProvider& GetDroppingChangedEvent() { return droppingChangedEvent; }
    Core::IEventProvider& GetOperationChangedEvent() { return operationChangedEvent; }
    Core::IEventProvider& GetDroppedEvent() { return droppedEvent; }

    // IDragDropTarget.
    bool IsActiveAt(const Core::C2DPoint&) override { return IsEnabled(); }
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    int OnDragEnter(System::IClipboard& data, const IMouseEvent& event, int allowed) override;
    int OnDragOver(System::IClipboard& data, const IMouseEvent& event, int allowed) override;
    void OnDragLeave() override;
    int QueryDrop(System::IClipboard& data, const IMouseEvent& event, int allowed) override;
    int OnDrop(System::IClipboard& data, const IMouseEvent& event, int allowed) override;

private:
    // Enter, over and query: what the able receivers offer, cut by `allowed`.
    int Offer(System::IClipboard& data, const IMouseEvent& event, int allowed);
    void SetOperation(int operation);
    void SetDropping(bool value);

    std::vector<std::pair<IClipboardDataReceiver*, int>> receivers;
    std::set<std::string> acceptedTypes;
    int dropOperation = 0;
    bool dropping = false;
    Core::CEventProvider droppingChangedEvent;
    Core::CEventProvider operationChangedEvent;
    Core::CEventProvider droppedEvent;
};

} // namespace Velmo::GUI
