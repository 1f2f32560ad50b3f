/*
 * Connects a window's drag sources and drop targets to OLE drag and drop. A mouse press picks the
 * source under the pointer, and a later move beyond the drag threshold runs the OLE drag loop with
 * a data object and a drop source object made for that drag. For incoming drags one OLE drop
 * target is registered per window, and it forwards to whichever listed target is active under the
 * pointer, creating enter and leave calls as the pointer passes between them. Registration exists
 * while there is both a window and a target. Callbacks may change the lists during a drag, so
 * pointers are cleared or looked up again around them.
 */
#include "Velmo/GUI/Win32DragDropHelper.h"

#include <algorithm>

#include "Velmo/GUI/DragDropMouseEvent.h"
#include "Velmo/GUI/DragDropOperation.h"
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/GUI/DragDropTarget.h"
#include "Velmo/GUI/Win32DataObjectClipboard.h"
#include "Velmo/GUI/Win32DragDataObject.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{

using namespace Win32;

namespace
{
// The drag-image helper's class and interfaces.
const Ole::IID CLSID_DragDropHelper = {0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const Ole::IID IID_IDropTargetHelper = {0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
const Ole::IID IID_IDragSourceHelper = {0xDE5BF786, 0x477A, 0x11D2, {0x83, 0x9D, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
constexpr DWORD CLSCTX_INPROC_SERVER = 1;

template <class Object>
HRESULT AnswerInterface(Object* self, Ole::REFIID riid, const Ole::IID& own, void** object)
{
    if (object == nullptr)
        return Ole::E_POINTER;
    if (Ole::IsEqualGUID(riid, Ole::IID_IUnknown) || Ole::IsEqualGUID(riid, own))
    {
        // The caller receives a reference of its own and has to release it.
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return Ole::E_NOINTERFACE;
}
} // namespace

// ---------------------------------------------------------------------------
// Registry

CWin32DragDropHelper::~CWin32DragDropHelper()
{
    // Revoking needs the window handle, so it comes before the rest is torn down.
    if (window != nullptr)
        Revoke();
    sources.clear();
    targets.clear();
}

void CWin32DragDropHelper::Revoke()
{
    if (dropTarget == nullptr)
        return;
    // OLE drops its reference here, but a running Drop may still hold one. Detach therefore cuts
    // the object's link to this helper before our own reference goes. OleUninitialize balances the
    // OleInitialize made at registration.
    Ole::RevokeDragDrop(window);
    CWin32DropTarget* target = dropTarget;
    dropTarget = nullptr;
    target->Detach();
    target->Release();
    Ole::OleUninitialize();
}

void CWin32DragDropHelper::SetWindow(HWND newWindow)
{
    if (newWindow == window)
        return;
    // Has to run before the member changes, since it revokes the old window. The target list is
    // kept, so the targets carry over to the new window.
    Revoke();
    window = newWindow;
    if (window != nullptr && !targets.empty())
        RegisterDropTarget();
}

HRESULT CWin32DragDropHelper::RegisterDropTarget()
{
    // Called for each added target, but a window takes only one OLE registration, so later calls
    // do nothing and report success.
    if (dropTarget != nullptr || window == nullptr)
        return 0;
    Ole::OleInitialize(nullptr);
    dropTarget = new CWin32DropTarget(*this);
    return Ole::RegisterDragDrop(window, dropTarget);
}

bool CWin32DragDropHelper::AddDropTarget(IDragDropTarget* target)
{
    // Order matters: where targets overlap, the one added first gets the drag. Adding a target
    // before the window is known is fine, as SetWindow registers later.
    targets.push_back(target);
    RegisterDropTarget();
    return true;
}

bool CWin32DragDropHelper::RemoveDropTarget(IDragDropTarget* target)
{
    auto it = std::find(targets.begin(), targets.end(), target);
    if (it == targets.end())
        return false;
    targets.erase(it);
    // The OLE object may still have this target as its current one, so it is told as well.
    if (dropTarget != nullptr)
        dropTarget->Forget(target);
    if (targets.empty() && window != nullptr)
        Revoke();
    return true;
}

bool CWin32DragDropHelper::AddDragSource(IDragDropSource* source)
{
    sources.push_back(source);
    return true;
}

bool CWin32DragDropHelper::RemoveDragSource(IDragDropSource* source)
{
    auto it = std::find(sources.begin(), sources.end(), source);
    if (it == sources.end())
        return false;
    // Also covers removal in the middle of a drag: GiveFeedback then finds no source and falls
    // back to the default cursors.
    if (currentSource == source)
        currentSource = nullptr;
    sources.erase(it);
    return true;
}

bool CWin32DragDropHelper::OnMouseDown(const IMouseEvent& event)
{
    const Core::C2DPoint position = event.GetPosition();
    if (!sources.empty() && event.IsButtonDown(0))
    {
        currentSource = nullptr;
        // The first source active at the point wins, in the order they were added.
        for (IDragDropSource* source : sources)
            if (source != nullptr && source->IsActiveAt(position))
            {
                currentSource = source;
                break;
            }
    }
    // Kept as the origin for the threshold test and for BeginDrag, so the drag starts from where
    // the button went down and not from where the move was noticed.
    pressPoint = position;
    return currentSource != nullptr;
}

bool CWin32DragDropHelper::TryStartDrag(const IMouseEvent& event)
{
    if (currentSource == nullptr || !event.IsButtonDown(0))
        return false;
    if (!ExceedsDragThreshold(pressPoint, event.GetPosition()))
        return false;
    // A local copy is needed because the member can be cleared during the drag loop.
    IDragDropSource* source = currentSource;
    const int mask = source->BeginDrag(pressPoint, event);
    // Zero means the source allows no operation. The current source stays set, so a further move
    // asks it again.
    if (mask == 0)
        return false;

    auto* dataObject = new Win32DragDataObject(*source);
    auto* dropSource = new CWin32DropSource(*this, dataObject);
    Ole::OleInitialize(nullptr);
    // The system drag-image helper; drags run without an image when it is missing.
    Ole::IUnknown* imageHelper = nullptr;
    Ole::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                          reinterpret_cast<void**>(&imageHelper));

    DWORD effect = 0;
    // Blocks in OLE's own message loop until the drop or the cancel. Widgets and the source list
    // can change meanwhile, and this window's own drop target may be called from inside it.
    const HRESULT result = Ole::DoDragDrop(dataObject, dropSource, DWORD(CutDragDropMask(mask)), &effect);
    if (imageHelper != nullptr)
        imageHelper->Release();

    // The source may have been removed from the widget during the loop.
    const bool stillListed = std::find(sources.begin(), sources.end(), source) != sources.end();
    // The search above compares addresses only, so a source removed and destroyed during the loop
    // is not touched.
    if (stillListed)
    {
        if (result == Ole::DRAGDROP_S_DROP)
            source->EndDrag(NormaliseDragDropOperation(int(effect)));
        else if (result == Ole::DRAGDROP_S_CANCEL)
            source->EndDrag(0);
    }
    Ole::OleUninitialize();
    currentSource = nullptr;
    // Gives up the creation references; whoever still holds one, such as an open format
    // enumerator, keeps the data object alive.
    dropSource->Release();
    dataObject->Release();
    return true;
}

// ---------------------------------------------------------------------------
// Drop source

HRESULT CWin32DragDropHelper::CWin32DropSource::QueryInterface(Ole::REFIID riid, void** object)
{
    return AnswerInterface(this, riid, Ole::IID_IDropSource, object);
}

Ole::ULONG CWin32DragDropHelper::CWin32DropSource::Release()
{
    const Ole::ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CWin32DragDropHelper::CWin32DropSource::QueryContinueDrag(BOOL escapePressed, DWORD keys)
{
    // Escape takes precedence over the button state. Otherwise the drag lasts while the left
    // button is down: Ctrl with the button continues, Ctrl alone drops.
    if (escapePressed)
        return Ole::DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : Ole::DRAGDROP_S_DROP;
}

HRESULT CWin32DragDropHelper::CWin32DropSource::GiveFeedback(DWORD effect)
{
    IDragDropSource* source = helper.currentSource;
    if (source == nullptr)
        return Ole::DRAGDROP_S_USEDEFAULTCURSORS;
    // A source that returns true has set its own feedback; otherwise OLE shows its standard
    // cursors.
    return source->GiveFeedback(NormaliseDragDropOperation(int(effect))) ? S_OK : Ole::DRAGDROP_S_USEDEFAULTCURSORS;
}

// ---------------------------------------------------------------------------
// Drop target

CWin32DragDropHelper::CWin32DropTarget::CWin32DropTarget(CWin32DragDropHelper& helper) : helper(&helper)
{
    Ole::CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                          reinterpret_cast<void**>(&imageHelper));
}

CWin32DragDropHelper::CWin32DropTarget::~CWin32DropTarget()
{
    if (imageHelper != nullptr)
        imageHelper->Release();
    if (dataObject != nullptr)
        dataObject->Release();
}

HRESULT CWin32DragDropHelper::CWin32DropTarget::QueryInterface(Ole::REFIID riid, void** object)
{
    return AnswerInterface(this, riid, Ole::IID_IDropTarget, object);
}

Ole::ULONG CWin32DragDropHelper::CWin32DropTarget::Release()
{
    const Ole::ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

void CWin32DragDropHelper::CWin32DropTarget::Hold(Ole::IDataObject* data)
{
    // The new reference is taken before the old one is released, so passing the object already
    // held, as a Drop after DragEnter may do, cannot free it in between.
    if (data != nullptr)
        data->AddRef();
    if (dataObject != nullptr)
        dataObject->Release();
    dataObject = data;
}

void CWin32DragDropHelper::CWin32DropTarget::Detach()
{
    // OLE calls that still arrive find no helper: FindTargetAt returns null, so no widget is
    // reached.
    helper = nullptr;
    currentTarget = nullptr;
}

Core::C2DPoint CWin32DragDropHelper::CWin32DropTarget::ToWidget(POINT point) const
{
    if (helper == nullptr)
        return Core::C2DPoint(point.x, point.y);
    // Converts from screen to client pixels, then to the logical coordinates that the widgets use.
    // The point is a by-value copy, so the caller's is unchanged.
    ScreenToClient(helper->window, &point);
    return ToLogical(helper->window, Core::C2DPoint(point.x, point.y));
}

IDragDropTarget* CWin32DragDropHelper::CWin32DropTarget::FindTargetAt(const Core::C2DPoint& point) const
{
    if (helper == nullptr)
        return nullptr;
    for (IDragDropTarget* target : helper->targets)
        if (target != nullptr && target->IsActiveAt(point))
            return target;
    return nullptr;
}

int CWin32DragDropHelper::CWin32DropTarget::SwitchTarget(IDragDropTarget* under, System::IClipboard& data,
                                                         const IMouseEvent& event, int allowed)
{
    // The old target hears of the leave before the new one hears of the enter. With nothing under
    // the pointer the result is 0, meaning no drop here.
    if (currentTarget != nullptr)
        currentTarget->OnDragLeave();
    currentTarget = under;
    return currentTarget != nullptr ? currentTarget->OnDragEnter(data, event, allowed) : 0;
}

HRESULT CWin32DragDropHelper::CWin32DropTarget::DragEnter(Ole::IDataObject* data, DWORD keys, POINT point,
                                                          DWORD* effect)
{
    if (effect == nullptr)
        return Ole::E_INVALIDARG;
    // Kept for the whole visit, because OLE does not pass the data object to DragOver again.
    Hold(data);
    const Core::C2DPoint position = ToWidget(point);
    IDragDropTarget* under = FindTargetAt(position);
    Win32DataObjectClipboard clipboard(dataObject);
    CDragDropMouseEvent event(Window(), keys, position);
    // On entry the effect holds the operations the drag's source allows; on return it holds the
    // one chosen here.
    const int allowed = CutDragDropMask(int(*effect));
    int operation = 0;
    if (under != currentTarget)
        operation = SwitchTarget(under, clipboard, event, allowed);
    else if (currentTarget != nullptr)
        operation = currentTarget->OnDragOver(clipboard, event, allowed);
    *effect = DWORD(NormaliseDragDropOperation(operation));
    return S_OK;
}

HRESULT CWin32DragDropHelper::CWin32DropTarget::DragOver(DWORD keys, POINT point, DWORD* effect)
{
    if (effect == nullptr)
        return Ole::E_INVALIDARG;
    const Core::C2DPoint position = ToWidget(point);
    IDragDropTarget* under = FindTargetAt(position);
    Win32DataObjectClipboard clipboard(dataObject);
    CDragDropMouseEvent event(Window(), keys, position);
    const int allowed = CutDragDropMask(int(*effect));
    int operation = 0;
    // OLE sees one window, so moving from one widget to another inside it arrives as a plain
    // DragOver. The change of target is detected here and turned into a leave and an enter.
    if (under == currentTarget)
        operation = currentTarget != nullptr ? currentTarget->OnDragOver(clipboard, event, allowed) : 0;
    else
        operation = SwitchTarget(under, clipboard, event, allowed);
    *effect = DWORD(NormaliseDragDropOperation(operation));
    return S_OK;
}

HRESULT CWin32DragDropHelper::CWin32DropTarget::DragLeave()
{
    Hold(nullptr);
    IDragDropTarget* target = currentTarget;
    // Cleared before the callback, so code run by the target sees the drag as already gone.
    currentTarget = nullptr;
    if (target != nullptr)
        target->OnDragLeave();
    return S_OK;
}

HRESULT CWin32DragDropHelper::CWin32DropTarget::Drop(Ole::IDataObject* data, DWORD keys, POINT point,
                                                     DWORD* effect)
{
    if (effect == nullptr)
        return Ole::E_INVALIDARG;
    // Keeps itself alive should a target revoke the window while handling the drop.
    AddRef();
    Hold(data);
    const Core::C2DPoint position = ToWidget(point);
    {
        // The inner scope ends the adapter's reference to the data object before the held one is
        // released below.
        Win32DataObjectClipboard clipboard(dataObject);
        IDragDropTarget* under = FindTargetAt(position);
        CDragDropMouseEvent query(Window(), keys, position);
        int allowed = CutDragDropMask(int(*effect));
        // The pointer or the widgets may have changed since the last DragOver, so the target is
        // looked up again.
        if (under != currentTarget)
            SwitchTarget(under, clipboard, query, allowed);
        int operation = currentTarget != nullptr ? currentTarget->QueryDrop(clipboard, query, allowed) : 0;
        if (operation == 0)
            currentTarget = nullptr;
        *effect = DWORD(NormaliseDragDropOperation(operation));

        CDragDropMouseEvent drop(Window(), keys, position);
        // The operation settled by the query now limits what the drop itself may do.
        allowed = CutDragDropMask(int(*effect));
        if (under != currentTarget)
            SwitchTarget(under, clipboard, drop, allowed);
        operation = currentTarget != nullptr ? currentTarget->OnDrop(clipboard, drop, allowed) : 0;
        currentTarget = nullptr;
        *effect = DWORD(NormaliseDragDropOperation(operation));
    }
    Hold(nullptr);
    // Must stay the last use of this object, as it may delete it.
    Release();
    return S_OK;
}

} // namespace Velmo::GUI
