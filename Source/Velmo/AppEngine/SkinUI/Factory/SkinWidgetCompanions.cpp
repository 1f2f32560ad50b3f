/*
 * Forwards a skin widget's drawing, sizing and clicks to parts that can be exchanged while the
 * widget stays in place. The root widget holds a graphics wrapper and a mouse target by value. On
 * an exchange the wrapper moves its two listeners to the new graphics, and the mouse target
 * deletes a replaced command if it owns it.
 */
#include "Velmo/AppEngine/SkinUI/Factory/SkinWidgetCompanions.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::AppEngine
{

GraphicsWrapper::GraphicsWrapper()
    : redrawCommand(this, &GraphicsWrapper::OnRedraw), sizeCommand(this, &GraphicsWrapper::OnSizeChanged)
{
}

GraphicsWrapper::~GraphicsWrapper()
{
    // Takes the listeners off graphics that may outlive the wrapper; the returned pointer is not
    // owned and is ignored.
    SetGraphics(nullptr);
}

Graphics::I2DGraphics* GraphicsWrapper::SetGraphics(Graphics::I2DGraphics* graphics)
{
    Graphics::I2DGraphics* previous = inner;
    // Removing before adding keeps the listeners single when the same graphics is set again; the
    // pointer returned is then still in use.
    if (previous != nullptr)
    {
        previous->GetRedrawEvent().RemoveListener(redrawCommand);
        previous->GetSizeChangedEvent().RemoveListener(sizeCommand);
    }
    inner = graphics;
    if (inner != nullptr)
    {
        inner->GetRedrawEvent().AddListener(redrawCommand);
        inner->GetSizeChangedEvent().AddListener(sizeCommand);
    }
    return previous;
}

void GraphicsWrapper::Draw(Graphics::IDrawSurface& surface)
{
    if (inner != nullptr)
        inner->Draw(surface);
}

bool GraphicsWrapper::HitTest(const Core::C2DPoint& point) const
{
    return inner != nullptr && inner->HitTest(point);
}

bool GraphicsWrapper::SetOpacity(double opacity)
{
    // Nothing to make see-through: any opacity is accepted.
    return inner == nullptr || inner->SetOpacity(opacity);
}

Core::C2DSize GraphicsWrapper::GetSize() const
{
    return inner != nullptr ? inner->GetSize() : Core::C2DSize();
}

void GraphicsWrapper::SetSize(const Core::C2DSize& size)
{
    if (inner != nullptr)
        inner->SetSize(size);
}

bool GraphicsWrapper::IsTransparent() const
{
    return inner == nullptr || inner->IsTransparent();
}

void GraphicsWrapper::ExcludeFromClip(Graphics::IDrawSurface& surface, const Core::C2DPoint& position,
                                      const Core::C2DRectangle& clip)
{
    if (inner != nullptr)
        inner->ExcludeFromClip(surface, position, clip);
}

void GraphicsWrapper::SetScaleFactor(double factor)
{
    if (inner != nullptr)
        inner->SetScaleFactor(factor);
}

CSkinWidgetMouseTarget::~CSkinWidgetMouseTarget()
{
    Replace(rightClick, rightClickOwnership, nullptr, 0);
    Replace(defaultRightClick, defaultOwnership, nullptr, 0);
}

// Setting the command already held does not delete it but takes the new ownership: held with 1 and
// set again with 0, it is no longer deleted here.
void CSkinWidgetMouseTarget::Replace(Core::ICommand*& held, int& heldOwnership, Core::ICommand* command,
                                     int ownership)
{
    if (held != nullptr && held != command && heldOwnership == 1)
        delete held;
    held = command;
    heldOwnership = ownership;
}

void CSkinWidgetMouseTarget::SetRightClickCommand(Core::ICommand* command, int ownership)
{
    Replace(rightClick, rightClickOwnership, command, ownership);
}

void CSkinWidgetMouseTarget::SetDefaultRightClickCommand(Core::ICommand* command, int ownership)
{
    Replace(defaultRightClick, defaultOwnership, command, ownership);
}

// The base handler is not called, so the next target does not get this click.
void CSkinWidgetMouseTarget::OnRButtonClick(const GUI::IMouseEvent&)
{
    if (rightClick != nullptr)
        rightClick->Execute();
    else if (defaultRightClick != nullptr)
        defaultRightClick->Execute();
}

void CSkinWidgetMouseTarget::OnLButtonClick(const GUI::IMouseEvent& event)
{
    // A left click with Control held stands for a right click (one-button mice).
    if (event.CheckState(3))
        OnRButtonClick(event);
    else
        CMouseTarget::OnLButtonClick(event);
}

// The qualified call fetches the base class's target; the override would return this very member
// and chain it to itself.
CInternalSkinLightWidget::CInternalSkinLightWidget() : mouseTarget(CLightWidget::GetMouseTarget())
{
    ConnectGraphics();
}

// Done here because the wrapper is already gone when the base destructor runs.
CInternalSkinLightWidget::~CInternalSkinLightWidget()
{
    DisconnectGraphics();
}

} // namespace Velmo::AppEngine
