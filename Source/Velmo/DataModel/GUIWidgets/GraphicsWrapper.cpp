/*
 * Stands in for a replaceable graphics, so that listeners register once with the wrapper and stay
 * registered across a swap. Calls go inward to the wrapped graphics; its redraw and size events
 * come back through two member commands and are sent out again by the wrapper's own providers.
 * Attach keeps those commands registered with the current graphics only.
 */
#include "Velmo/DataModel/GUIWidgets/GraphicsWrapper.h"

#include <algorithm>

namespace Velmo::AppEngine
{

GraphicsWrapper::GraphicsWrapper(Graphics::I2DGraphics* wrapped) : wrapped(wrapped)
{
    Attach(true);
}

GraphicsWrapper::~GraphicsWrapper()
{
    // The borrowed graphics may live on, so it must not keep references to commands that are
    // members of this wrapper.
    Attach(false);
}

void GraphicsWrapper::Attach(bool attach)
{
    if (!wrapped)
        return;
    if (attach)
    {
        wrapped->GetRedrawEvent().AddListener(redrawCommand);
        wrapped->GetSizeChangedEvent().AddListener(sizeCommand);
    }
    else
    {
        wrapped->GetRedrawEvent().RemoveListener(redrawCommand);
        wrapped->GetSizeChangedEvent().RemoveListener(sizeCommand);
    }
}

Graphics::I2DGraphics* GraphicsWrapper::SetGraphics(Graphics::I2DGraphics* newWrapped)
{
    Graphics::I2DGraphics* previous = wrapped;
    // The caller disposes of what is returned, so handing back the graphics still in use would get
    // it destroyed. Null also comes back when nothing was wrapped before.
    if (newWrapped == previous)
        return nullptr;
    const Core::C2DSize before = GetSize();
    // Attach works on the current pointer, so the old graphics must be detached before the pointer
    // changes.
    Attach(false);
    wrapped = newWrapped;
    Attach(true);
    const Core::C2DSize after = GetSize();
    if (after != before)
        sizeChangedEvent.Notify();
    // Replacing 100x20 by 60x40 redraws 100x40, which also covers what the old graphics left
    // outside the new one.
    redrawEvent.Notify(Core::C2DRectangle(0, 0, std::max(before.width, after.width),
                                          std::max(before.height, after.height)));
    return previous;
}

void GraphicsWrapper::Draw(Graphics::IDrawSurface& surface)
{
    if (wrapped)
        wrapped->Draw(surface);
}

bool GraphicsWrapper::HitTest(const Core::C2DPoint& point) const
{
    return wrapped && wrapped->HitTest(point);
}

bool GraphicsWrapper::SetOpacity(double opacity)
{
    return !wrapped || wrapped->SetOpacity(opacity);
}

Core::C2DSize GraphicsWrapper::GetSize() const
{
    return wrapped ? wrapped->GetSize() : Core::C2DSize();
}

void GraphicsWrapper::SetSize(const Core::C2DSize& size)
{
    if (wrapped)
        wrapped->SetSize(size);
}

bool GraphicsWrapper::IsTransparent() const
{
    // With nothing wrapped nothing is painted, so what lies behind must show through.
    return !wrapped || wrapped->IsTransparent();
}

void GraphicsWrapper::ExcludeFromClip(Graphics::IDrawSurface& surface, const Core::C2DPoint& position,
                                      const Core::C2DRectangle& clip)
{
    if (wrapped)
        wrapped->ExcludeFromClip(surface, position, clip);
}

void GraphicsWrapper::SetScaleFactor(double factor)
{
    if (wrapped)
        wrapped->SetScaleFactor(factor);
}

} // namespace Velmo::AppEngine
