/*
 * Accepts drags on behalf of registered receivers and publishes the state of the drag over the
 * target. Enter, over and query all go through Offer, which works out the operation from the
 * receivers able to load the data. OnDrop loads the data and then clears the state, as OnDragLeave
 * does without loading.
 */
#include "Velmo/GUI/DragDropTargetBase.h"

#include <memory>

#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/GUI/DragDropOperation.h"

namespace Velmo::GUI
{

namespace
{
struct CAcceptedTypeNameAdapt
{
    static const char* Get(const std::string& entry) { return entry.c_str(); }
};
} // namespace

bool CDragDropTargetBase::AddDataReceiver(IClipboardDataReceiver& receiver, int operations)
{
    // The receiver is kept even if it lists no types, because Offer and OnDrop ask it through
    // CanLoadData and never consult acceptedTypes.
    receivers.emplace_back(&receiver, operations);
    std::unique_ptr<Containers::IConstValueIterator<const char*>> types(receiver.BuildSupportedTypesIterator());
    if (types)
        for (types->Begin(); !types->IsAtEnd(); types->Next())
            if (types->GetValue() != nullptr)
                acceptedTypes.insert(types->GetValue());
    return true;
}

Containers::IConstValueIterator<const char*>* CDragDropTargetBase::BuildSupportedTypesIterator() const
{
    return new Containers::TStdConstValueIterator<decltype(acceptedTypes), CAcceptedTypeNameAdapt, const char*>(
        acceptedTypes);
}

void CDragDropTargetBase::SetOperation(int operation)
{
    // Repeated drag-over calls with the same result raise no event.
    if (operation == dropOperation)
        return;
    dropOperation = operation;
    operationChangedEvent.Notify();
}

void CDragDropTargetBase::SetDropping(bool value)
{
    if (value == dropping)
        return;
    dropping = value;
    droppingChangedEvent.Notify();
}

int CDragDropTargetBase::Offer(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    int offered = 0;
    for (auto& [receiver, operations] : receivers)
        if (receiver->CanLoadData(data))
            offered |= operations;
    // Only operations both sides support remain. Receivers offering copy (1) and move (2) give 3;
    // a source allowing only copy leaves 1, so copy is chosen.
    const int operation = ChooseDragDropOperation(event, offered & allowed);
    SetOperation(operation);
    // A result of none does not switch dropping off; that waits for OnDragLeave or OnDrop.
    if (operation != kDragDropNone)
        SetDropping(true);
    return operation;
}

int CDragDropTargetBase::OnDragEnter(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    return Offer(data, event, allowed);
}

int CDragDropTargetBase::OnDragOver(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    return Offer(data, event, allowed);
}

int CDragDropTargetBase::QueryDrop(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    return Offer(data, event, allowed);
}

void CDragDropTargetBase::OnDragLeave()
{
    SetOperation(kDragDropNone);
    SetDropping(false);
}

int CDragDropTargetBase::OnDrop(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    int operation = ChooseDragDropOperation(event, allowed);
    SetOperation(operation);
    // Observers hear of the drop before any receiver has loaded the data.
    droppedEvent.Notify();
    // Each receiver checks the dropped bytes itself; one that refuses them loads nothing.
    bool loaded = false;
    // There is no stop at the first success: each receiver that can load the data gets it.
    for (auto& [receiver, operations] : receivers)
        if (receiver->CanLoadData(data) && receiver->LoadData(data))
            loaded = true;
    if (!loaded)
    {
        // When nothing was loaded, the caller is told none, whatever the keys had chosen.
        operation = kDragDropNone;
        SetOperation(operation);
    }
    // Dropping ends while the operation still shows the outcome. The local copy keeps the result
    // for the caller after the reset.
    SetDropping(false);
    SetOperation(kDragDropNone);
    return operation;
}

} // namespace Velmo::GUI
