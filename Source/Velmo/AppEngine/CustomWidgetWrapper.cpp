/*
 * Puts a custom widget behind the light widget interfaces: drawing, hit tests and sizing go to its
 * native renderer, input goes to its mouse and keyboard targets, and its own notifications come
 * back to the wrapper. Renderer and targets are fetched from the custom widget at the moment of
 * use, so a null one is met with a fallback and a changed one takes effect at once. The wrapper's
 * constructor puts its handlers in front of the light widget's own targets, and its destructor
 * takes the parts down in a fixed order.
 */
#include "Velmo/AppEngine/CustomWidgetWrapper.h"

#include "Platform/Win32/Gdi.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawSurface.h"

namespace Velmo::AppEngine
{

void CCustomWidgetGraphics::Draw(Graphics::IDrawSurface& surface)
{
    auto hdc = static_cast<Win32::HDC>(surface.GetInterface(Graphics::DeviceContextInterfaceId));
    if (hdc == nullptr)
        return;
    ICustomNative2DRenderer* renderer = Renderer();
    if (renderer == nullptr)
        return;
    // Finishes drawing still pending on the surface before GDI touches the same pixels; MarkDirty
    // at the end tells the surface that they changed behind its back.
    surface.Flush();
    // The viewport and clip set below, and whatever the renderer selects, change the context's
    // state. Restoring to this saved level undoes all of it, even levels the renderer saved and
    // left open.
    const int saved = Win32::SaveDC(hdc);
    double scaleX = 1.0;
    double scaleY = 1.0;
    // A cairo context has its own offset and clip, which the device context does not know; they
    // are carried over so that the renderer starts at the widget's corner and stays within the
    // clip. Without such a context both scale factors stay 1.
    if (auto* context = static_cast<cairo_t*>(surface.GetInterface(Graphics::CairoContextInterfaceId)))
    {
        Graphics::OffsetViewportToContext(context, hdc);
        Graphics::SelectContextClipIntoDC(context, hdc);
        surface.GetDeviceScale(scaleX, scaleY);
    }
    renderer->Draw(hdc, scaleX, scaleY);
    Win32::RestoreDC(hdc, saved);
    surface.MarkDirty();
}

bool CCustomWidgetGraphics::HitTest(const Core::C2DPoint& point) const
{
    ICustomNative2DRenderer* renderer = Renderer();
    return renderer != nullptr && renderer->HitTest(point.x, point.y);
}

// Without a renderer nothing is drawn, so the graphics count as transparent, just as HitTest then
// claims no point.
bool CCustomWidgetGraphics::IsTransparent() const
{
    ICustomNative2DRenderer* renderer = Renderer();
    return renderer == nullptr || renderer->IsTransparent();
}

// The renderer is told before the base class, with negative extents cut to 0: a size of (-5, 20)
// reaches it as (0, 20).
void CCustomWidgetGraphics::SetSize(const Core::C2DSize& size)
{
    if (ICustomNative2DRenderer* renderer = Renderer())
    {
        renderer->SetWidth(size.width > 0 ? size.width : 0);
        renderer->SetHeight(size.height > 0 ? size.height : 0);
    }
    C2DGraphicsBase::SetSize(size);
}

// Each event goes to the custom target first; what it leaves goes on to the light widget.
#define VELMO_CUSTOM_MOUSE_EVENT(Name, EventType)                                                                      \
    void CCustomWidgetMouseHandler::Name(const EventType& event)                                                       \
    {                                                                                                                  \
        ICustomMouseTarget* target = Target();                                                                         \
        if (target == nullptr || !target->Name(event))                                                                 \
            CMouseTarget::Name(event);                                                                                 \
    }
// OnMouseDrag is not in this list because it returns a result, which the macro's void handlers
// cannot carry.
VELMO_CUSTOM_MOUSE_EVENT(OnLButtonDown, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnLButtonUp, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnLButtonClick, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnLButtonDoubleClick, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnRButtonDown, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnRButtonUp, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnRButtonClick, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnRButtonDoubleClick, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnMouseEnter, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnMouseMove, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnMouseHover, GUI::IMouseEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnMouseLeave, GUI::IEvent)
VELMO_CUSTOM_MOUSE_EVENT(OnMouseWheel, GUI::IMouseWheelEvent)
#undef VELMO_CUSTOM_MOUSE_EVENT

bool CCustomWidgetMouseHandler::OnMouseDrag(const GUI::IMouseEvent& event)
{
    ICustomMouseTarget* target = Target();
    if (target != nullptr && target->OnMouseDrag(event))
        return true;
    return CMouseTarget::OnMouseDrag(event);
}

void CCustomWidgetKeyboardHandler::OnKeyDown(const GUI::IKeyEvent& event)
{
    ICustomKeyboardTarget* target = Target();
    if (target == nullptr || !target->OnKeyDown(event))
        CKeyboardTarget::OnKeyDown(event);
}

void CCustomWidgetKeyboardHandler::OnKeyUp(const GUI::IKeyEvent& event)
{
    ICustomKeyboardTarget* target = Target();
    if (target == nullptr || !target->OnKeyUp(event))
        CKeyboardTarget::OnKeyUp(event);
}

// A custom target's answer is final here: its false is not passed on, and the light widget's
// handler is asked only when there is no custom target.
bool CCustomWidgetKeyboardHandler::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (ICustomKeyboardTarget* target = Target())
        return target->AcceptsKeyEvent(event);
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

// A focus change goes to both sides. The custom target is told first but cannot stop it, so the
// light widget's own focus handling runs in either case; OnKillFocus works the same way.
void CCustomWidgetKeyboardHandler::OnSetFocus(const GUI::IEvent& event)
{
    if (ICustomKeyboardTarget* target = Target())
        target->OnFocusGained(event);
    CKeyboardTarget::OnSetFocus(event);
}

void CCustomWidgetKeyboardHandler::OnKillFocus(const GUI::IEvent& event)
{
    if (ICustomKeyboardTarget* target = Target())
        target->OnFocusLost(event);
    CKeyboardTarget::OnKillFocus(event);
}

CCustomWidgetWrapper::CCustomWidgetWrapper(ICustomWidget* custom) : widget(custom), graphics(custom)
{
    // The qualified calls fetch the base class's own targets as the next in line. The overrides
    // would return the handlers that are just being made, which are still null.
    mouseHandler = std::make_unique<CCustomWidgetMouseHandler>(CLightWidget::GetMouseTarget(), custom);
    keyboardHandler = std::make_unique<CCustomWidgetKeyboardHandler>(CLightWidget::GetKeyboardTarget(), custom);
    ConnectGraphics();
}

CCustomWidgetWrapper::~CCustomWidgetWrapper()
{
    // The graphics are disconnected while the custom widget they draw through still exists. The
    // widget then goes before the handlers, which keep a plain pointer to it and must get no event
    // after that.
    DisconnectGraphics();
    widget.reset();
    keyboardHandler.reset();
    mouseHandler.reset();
}

void CCustomWidgetWrapper::Invalidate(int x, int y, int width, int height)
{
    CLightWidget::Invalidate(Core::C2DRectangle(x, y, width, height));
}

void CCustomWidgetWrapper::UpdateSize()
{
    ICustomNative2DRenderer* renderer = widget != nullptr ? widget->GetNativeRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    // A negative preference keeps the present extent: at 120 x 40, a renderer that answers -1 and
    // 60 gives 120 x 60. The result goes through graphics.SetSize, so the renderer is told its
    // final size as well.
    const Core::C2DSize current = GetSize();
    const int width = renderer->GetWidth();
    const int height = renderer->GetHeight();
    graphics.SetSize(Core::C2DSize(width < 0 ? current.width : width, height < 0 ? current.height : height));
}

// Ends the custom widget's tie to the model but not its life: ownership, graphics and handlers
// stay as they are.
void CCustomWidgetWrapper::Disconnect()
{
    if (widget != nullptr)
        widget->Disconnect();
}

} // namespace Velmo::AppEngine
