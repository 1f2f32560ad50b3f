/*
 * Paints one widget into a caller's device context and asks its window whether a point belongs to
 * it. Draw paints straight through when the opacity rounds to 255 or ApplyOpacity returns true;
 * otherwise the widget paints into a kept bitmap that is then blended onto the target. Listen ties
 * that bitmap's life to the opacity event, and the destructor undoes the registration only if
 * Listen ran.
 */
#include "Velmo/GUI/WidgetDrawer.h"

#include "Velmo/GUI/WidgetBase.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/Graphics/AdaptedCairoSurface.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::GUI
{
using namespace Win32;

CWidgetDrawer::CWidgetDrawer(CWidgetBase& widget)
    : widget(widget), opacityListener(this, &CWidgetDrawer::OnOpacityChanged)
{
}

CWidgetDrawer::~CWidgetDrawer()
{
    if (listening)
        widget.GetOpacityChangedEvent().RemoveListener(opacityListener);
}

void CWidgetDrawer::Listen()
{
    // A repeated call does nothing, so the single RemoveListener in the destructor is enough.
    if (!listening)
        widget.GetOpacityChangedEvent().AddListener(opacityListener);
    listening = true;
}

void CWidgetDrawer::OnOpacityChanged()
{
    if (widget.GetOpacity() == 1.0f)
        translucency.reset();
}

void CWidgetDrawer::Draw(HDC hdc)
{
    const HWND window = widget.GetNativeHandle();
    if (!widget.IsShown() || !window)
        return;
    const int saved = SaveDC(hdc);
    RECT rect{};
    GetWindowRect(window, &rect);
    const Core::C2DSize size(rect.right - rect.left, rect.bottom - rect.top);
    IntersectClipRect(hdc, 0, 0, size.width, size.height);
    // Adding 0.5 rounds to the nearest step: opacity 0.5 gives 127.5 + 0.5 = 128, while 0.999
    // already gives 255 and needs no buffer.
    const int alpha = static_cast<int>(widget.GetOpacity() * 255 + 0.5);
    if (alpha >= 255 || widget.ApplyOpacity())
    {
        widget.PaintToDC(hdc);
        RestoreDC(hdc, saved);
        return;
    }
    // The buffer is reused while the size stays the same, so it must be cleared before each paint
    // or the previous picture would show through.
    if (!translucency || translucency->GetSize() != size)
        translucency = std::make_unique<Graphics::CDIBBitmap>(size, 32);
    translucency->Clear();
    if (translucency->GetHBITMAP())
    {
        const HDC memory = CreateCompatibleDC(hdc);
        const HGDIOBJ old = SelectObject(memory, translucency->GetHBITMAP());
        // The buffer sees only what the target's clip lets through.
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        if (GetClipRgn(hdc, clip) == 1)
        {
            // A clip region is in device units, while the buffer starts at 0,0. With a viewport
            // origin of 30,20, a clip edge at device x 50 moves to 20 in the buffer.
            POINT viewport{0, 0};
            GetViewportOrgEx(hdc, &viewport);
            OffsetRgn(clip, -viewport.x, -viewport.y);
            SelectClipRgn(memory, clip);
        }
        DeleteObject(clip);
        widget.PaintToDC(memory);
        // The bitmap leaves the memory context before that context is deleted and before the blend
        // reads it.
        SelectObject(memory, old);
        DeleteDC(memory);
        std::unique_ptr<Graphics::IDrawSurface> surface(Graphics::CreateDrawSurfaceForDC(hdc));
        if (surface)
        {
            Graphics::DrawBitmap(*surface, *translucency, Core::C2DPoint(0, 0), Core::C2DPoint(0, 0), size, alpha);
            // Flushed while the clip set above is still in force; RestoreDC then drops it.
            surface->Flush();
        }
    }
    RestoreDC(hdc, saved);
}

bool CWidgetDrawer::HitTest(const Core::C2DPoint& point) const
{
    const HWND window = widget.GetNativeHandle();
    if (!window)
        return false;
    const Core::C2DPoint device = ToPhysical(window, point);
    POINT screen{device.x, device.y};
    ClientToScreen(window, &screen);
    const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    return hit != HTERROR && hit != HTTRANSPARENT && hit != HTNOWHERE;
}

} // namespace Velmo::GUI
