#pragma once

#include <vector>

#include "Platform/Ole/Ole.h"
#include "Velmo/Core/2DPoint.h"

namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::GUI
{

class IDragDropSource;
class IDragDropTarget;
class IMouseEvent;

// The drag and drop registry of one native widget: its drag sources and drop targets (not
// owned), the OLE drop target registered for its window while it has targets, and the source
// a left-button press picked. Drags started here run the OLE drag loop. GUI thread only.
class CWin32DragDropHelper
{
public:
    CWin32DragDropHelper() = default;
    ~CWin32DragDropHelper();
    CWin32DragDropHelper(const CWin32DragDropHelper&) = delete;
    CWin32DragDropHelper& operator=(const CWin32DragDropHelper&) = delete;

    // Moves the drop registration to the new window (null: none).
    void SetWindow(Win32::HWND window);
    // Registers the window for drops; the result of RegisterDragDrop, 0 when already done or without a window.
    Win32::HRESULT RegisterDropTarget();

    bool AddDropTarget(IDragDropTarget* target);
    bool RemoveDropTarget(IDragDropTarget* target);
    bool AddDragSource(IDragDropSource* source);
    bool RemoveDragSource(IDragDropSource* source);

    // After a left-button press reached the widget: picks the first source active at the
    // point; true when one was found.
    bool OnMouseDown(const IMouseEvent& event);
    // On every left-button release.
    void ClearCurrentSource() { currentSource = nullptr; }
    // On a move with a button held that the widget did not handle; true when a drag ran.
    bool TryStartDrag(const IMouseEvent& event);

    bool IsRegistered() const { return dropTarget != nullptr; }

    // The OLE objects (COM reference counts starting at 1).
    class CWin32DropTarget;
    class CWin32DropSource;

private:
    void Revoke();

    std::vector<IDragDropSource*> sources;
    std::vector<IDragDropTarget*> targets;
    Win32::HWND window = nullptr;
    CWin32DropTarget* dropTarget = nullptr;
    IDragDropSource* currentSource = nullptr;
    Core::C2DPoint pressPoint;
};

class CWin32DragDropHelper::CWin32DropTarget final : public Ole::IDropTarget
{
public:
    explicit CWin32DropTarget(CWin32DragDropHelper& helper);
    CWin32DropTarget(const CWin32DropTarget&) = delete;
    CWin32DropTarget& operator=(const CWin32DropTarget&) = delete;

    Ole::HRESULT QueryInterface(Ole::REFIID riid, void** object) override;
    Ole::ULONG AddRef() override { return ++references; }
    Ole::ULONG Release() override;

    Ole::HRESULT DragEnter(Ole::IDataObject* data, Ole::DWORD keys, Win32::POINT point, Ole::DWORD* effect) override;
    Ole::HRESULT DragOver(Ole::DWORD keys, Win32::POINT point, Ole::DWORD* effect) override;
    Ole::HRESULT DragLeave() override;
    Ole::HRESULT Drop(Ole::IDataObject* data, Ole::DWORD keys, Win32::POINT point, Ole::DWORD* effect) override;

    // Called when the registration is revoked: a drag loop that still holds this object then
    // finds no targets instead of a helper that may be gone.
    void Detach();
    // A target removed from the widget is no longer called, not even to leave.
    void Forget(IDragDropTarget* target)
    {
        if (currentTarget == target)
            currentTarget = nullptr;
    }

private:
    Win32::HWND Window() const { return helper != nullptr ? helper->window : nullptr; }
    ~CWin32DropTarget();
    void Hold(Ole::IDataObject* data);
    // The point in the widget's logical client coordinates.
    Core::C2DPoint ToWidget(Win32::POINT point) const;
    IDragDropTarget* FindTargetAt(const Core::C2DPoint& point) const;
    // Leaves the current target for `under`; the operation `under` answers on entering.
    int SwitchTarget(IDragDropTarget* under, System::IClipboard& data, const IMouseEvent& event, int allowed);

    CWin32DragDropHelper* helper;
    Ole::ULONG references = 1;
    Ole::IUnknown* imageHelper = nullptr;
    Ole::IDataObject* dataObject = nullptr;
    IDragDropTarget* currentTarget = nullptr;
};

class CWin32DragDropHelper::CWin32DropSource final : public Ole::IDropSource
{
public:
    CWin32DropSource(CWin32DragDropHelper& helper, Ole::IDataObject* data) : helper(helper), dataObject(data) {}
    CWin32DropSource(const CWin32DropSource&) = delete;
    CWin32DropSource& operator=(const CWin32DropSource&) = delete;

    Ole::HRESULT QueryInterface(Ole::REFIID riid, void** object) override;
    Ole::ULONG AddRef() override { return ++references; }
    Ole::ULONG Release() override;

    Ole::HRESULT QueryContinueDrag(Ole::BOOL escapePressed, Ole::DWORD keys) override;
    Ole::HRESULT GiveFeedback(Ole::DWORD effect) override;

private:
    ~CWin32DropSource() = default;

    CWin32DragDropHelper& helper;
    [[maybe_unused]] Ole::IDataObject* dataObject; // kept for the drag's lifetime, not referenced
    Ole::ULONG references = 1;
};

} // namespace Velmo::GUI
