/*
 * Serves a drag's data from registered providers and publishes the drag's progress.
 * AddDataProvider fills a map from type name to provider, which the type queries and
 * SaveDataForType then read. BeginDrag, GiveFeedback and EndDrag move the shared operation and
 * dragging state along, and observers are notified only when a value changes.
 */
#include "Velmo/GUI/DragDropSourceBase.h"

#include <memory>

#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/GUI/DragDropOperation.h"

namespace Velmo::GUI
{

namespace
{
struct CProviderTypeNameAdapt
{
    // The pointer belongs to the map's key and is valid only while that entry exists.
    template <class Entry>
    static const char* Get(const Entry& entry)
    {
        return entry.first.c_str();
    }
};
} // namespace

bool CDragDropSourceBase::AddDataProvider(IClipboardDataProvider& provider)
{
    std::unique_ptr<Containers::IConstValueIterator<const char*>> types(provider.BuildSupportedTypesIterator());
    if (!types)
        return false;
    bool added = false;
    for (types->Begin(); !types->IsAtEnd(); types->Next())
    {
        const char* type = types->GetValue();
        // emplace leaves an existing entry alone, so the first provider of a type keeps it.
        if (type != nullptr && providers.emplace(type, &provider).second)
            added = true;
    }
    return added;
}

Containers::IConstValueIterator<const char*>* CDragDropSourceBase::BuildSupportedTypesIterator() const
{
    return new Containers::TStdConstValueIterator<decltype(providers), CProviderTypeNameAdapt, const char*>(providers);
}

bool CDragDropSourceBase::SaveDataForType(System::IClipboard& clipboard, const char* type) const
{
    if (type == nullptr)
        return false;
    auto it = providers.find(type);
    return it != providers.end() && it->second != nullptr && it->second->SaveDataForType(clipboard, type);
}

bool CDragDropSourceBase::IsTypeSupported(const char* type)
{
    if (type == nullptr)
        return false;
    auto it = providers.find(type);
    return it != providers.end() && it->second != nullptr;
}

void CDragDropSourceBase::SetOperation(int operation)
{
    if (operation == dragOperation)
        return;
    // Stored before notifying, so observers read the new value.
    dragOperation = operation;
    operationChangedEvent.Notify();
}

int CDragDropSourceBase::BeginDrag(const Core::C2DPoint&, const IMouseEvent&)
{
    // Any leftover operation is cleared before observers hear that dragging began.
    SetOperation(kDragDropNone);
    if (!dragging)
    {
        dragging = true;
        draggingChangedEvent.Notify();
    }
    return allowedOperations;
}

bool CDragDropSourceBase::GiveFeedback(int operation)
{
    SetOperation(operation);
    // False reports that no cursor was set here.
    return false;
}

void CDragDropSourceBase::EndDrag(int operation)
{
    SetOperation(operation);
    // Move commands run only if the drop moved and move was allowed, while IsDragging is still
    // true.
    if (operation == kDragDropMove && (allowedOperations & kDragDropMove))
    {
        // A command may change the list; run the ones present when the drag ended.
        const std::vector<Core::ICommand*> commands = moveCommands;
        for (Core::ICommand* command : commands)
            if (command != nullptr)
                command->Execute();
    }
    if (dragging)
    {
        dragging = false;
        draggingChangedEvent.Notify();
    }
    // Reset last, so the dragging observers above can still read the outcome. After a move, the
    // operation goes to 2 and then to 0.
    SetOperation(kDragDropNone);
}

} // namespace Velmo::GUI
