#pragma once

#include <map>
#include <string>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/DragDropSource.h"

namespace Velmo::GUI
{

// A ready-made drag source: data requests go to the provider registered first for each type;
// a drag that ends with move runs the move commands. Observers follow the drag through the
// dragging and operation events. Nothing handed in is owned. GUI thread only.
class CDragDropSourceBase : public virtual Core::CEnable, public virtual IDragDropSource
{
public:
    CDragDropSourceBase() = default;
    CDragDropSourceBase(const CDragDropSourceBase&) = delete;
    CDragDropSourceBase& operator=(const CDragDropSourceBase&) = delete;

    // Registers the provider for each of its types not served yet; true when it got at least one.
    bool AddDataProvider(IClipboardDataProvider& provider);
    void AddOnMoveCommand(Core::ICommand* command) { moveCommands.push_back(command); }
    void SetAllowedOperations(int mask) { allowedOperations = mask; }
    void SetDragImage(Graphics::I2DGraphics* image) { dragImage = image; }

    int GetDragOperation() const { return dragOperation; }
    bool IsDragging() const { return dragging; }
    Core::IEventProvider& GetDraggingChangedEvent() { return draggingChangedEvent; }
    Core::IEventProvider& GetOperationChangedEvent() { return operationChangedEvent; }

    // IClipboardDataProvider.
    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    bool SaveDataForType(System::IClipboard& clipboard, const char* type) const override;

    // IDragDropSource.
    bool IsActiveAt(const Core::C2DPoint&) override { return IsEnabled(); }
    Graphics::I2DGraphics* GetDragImage() override { return dragImage; }
    Core::C2DPoint GetDragImagePosition() override { return Core::C2DPoint(0, 0); }
    bool IsTypeSupported(const char* type) override;
    int BeginDrag(const Core::C2DPoint& origin, const IMouseEvent& event) override;
    bool GiveFeedback(int operation) override;
    void EndDrag(int operation) override;

private:
    void SetOperation(int operation);

    std::map<std::string, IClipboardDataProvider*> providers;
    std::vector<Core::ICommand*> moveCommands;
    int dragOperation = 0;
    bool dragging = false;
    Core::CEventProvider draggingChangedEvent;
    Core::CEventProvider operationChangedEvent;
    Graphics::I2DGraphics* dragImage = nullptr;
    int allowedOperations = 3;
};

} // namespace Velmo::GUI
