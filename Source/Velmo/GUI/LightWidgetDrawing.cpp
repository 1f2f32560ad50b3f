/*
 * Paints a widget and its children by recursion, along one of two paths. Draw decides whether
 * DrawContent may go directly onto the target; otherwise DrawBuffered runs the same DrawContent
 * into a bitmap and paints that bitmap. Before the own graphics are drawn, ExcludeFromClip removes
 * the areas that opaque children will cover. An invalidation sets bufferDirty, and a completed
 * repaint of the bitmap clears it. Drawing and hit testing use coordinates whose origin is the
 * widget's own corner.
 */
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/WindowHelpers.h"

#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <cmath>
#include <memory>

// The drawer of a light widget's subtree: the own graphics, then the children in
// order, straight onto the target or through a back buffer when the widget is
// double-buffered or its compositing needs one.
namespace Velmo::GUI
{
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using Graphics::IDrawSurface;

namespace
{
bool IsEmpty(const C2DRectangle& r)
{
    return r.width <= 0 || r.height <= 0;
}

C2DPoint Add(const C2DPoint& a, const C2DPoint& b)
{
    C2DPoint sum = a;
    sum += b;
    return sum;
}

// Takes the opaque parts of the shown children of `owner` out of the clip.
void ExcludeChildren(ILightWidget& owner, IDrawSurface& surface, const C2DPoint& offset, const C2DRectangle& clip)
{
    std::unique_ptr<Containers::IIterator<ILightWidget>> it(owner.GetChildren());
    for (it->Begin(); !it->IsAtEnd() && !Graphics::IsClipEmpty(surface); it->Next())
    {
        ILightWidget* child = it->Get();
        if (child->IsShown())
            child->GetRecursiveGraphics().ExcludeFromClip(surface, Add(offset, child->GetPosition()), clip);
    }
}
} // namespace

CLightWidget::CRecursiveGraphics::CRecursiveGraphics(CLightWidget& owner)
    : owner(owner), invalidatedListener(this, &CRecursiveGraphics::OnInvalidatedArea)
{
    // The event belongs to the owner and the listener to this object, so the destructor has to
    // take the listener out again while the owner's event still exists.
    owner.invalidatedAreaEvent.AddListener(invalidatedListener);
}

CLightWidget::CRecursiveGraphics::~CRecursiveGraphics()
{
    owner.invalidatedAreaEvent.RemoveListener(invalidatedListener);
}

void CLightWidget::CRecursiveGraphics::OnInvalidatedArea(const C2DRectangle& area)
{
    // Marked before the notification, so a listener that redraws at once does not get the old
    // buffer.
    bufferDirty = true;
    redrawEvent.Notify(area);
}

Core::IEventProvider& CLightWidget::CRecursiveGraphics::GetSizeChangedEvent()
{
    return owner.GetGraphics()->GetSizeChangedEvent();
}

bool CLightWidget::CRecursiveGraphics::IsTransparent() const
{
    return owner.GetGraphics()->IsTransparent();
}

bool CLightWidget::CRecursiveGraphics::HitTest(const C2DPoint& point) const
{
    if (owner.GetGraphics()->HitTest(point))
        return true;
    for (const auto& holder : owner.children)
    {
        // Each child is asked in its own coordinates: the point (30, 20) becomes (20, 15) for a
        // child at (10, 5).
        const C2DPoint at = holder->object->GetPosition();
        if (holder->object->GetRecursiveGraphics().HitTest(C2DPoint(point.x - at.x, point.y - at.y)))
            return true;
    }
    return false;
}

// Without double buffering the opacity is left to the own graphics, which cannot apply it to
// children, so a widget with children refuses. On false the stored opacity is unchanged.
bool CLightWidget::CRecursiveGraphics::SetOpacity(double value)
{
    if (!doubleBuffered)
    {
        if (!owner.children.empty())
            return false;
        if (!owner.GetGraphics()->SetOpacity(value))
            return false;
    }
    owner.opacity = value;
    return true;
}

void CLightWidget::CRecursiveGraphics::SetScaleFactor(double factor)
{
    owner.GetGraphics()->SetScaleFactor(factor);
    for (std::size_t i = 0; i < owner.children.size(); ++i)
        owner.children[i]->object->GetRecursiveGraphics().SetScaleFactor(factor);
}

void CLightWidget::CRecursiveGraphics::ExcludeFromClip(IDrawSurface& surface, const C2DPoint& at,
                                                       const C2DRectangle& clip)
{
    // A hidden or translucent widget, or one with another blend mode, does not fully cover what
    // lies beneath, so nothing may be cut out for it.
    if (!owner.shown || owner.opacity != 1.0 || owner.blendMode != 2)
        return;
    Graphics::I2DGraphics* own = owner.GetGraphics();
    own->ExcludeFromClip(surface, at, clip);
    if (!own->IsTransparent())
        return;
    // Children are clipped to their parent when drawn, so they may exclude no more than that. A 50
    // by 50 widget at (10, 10) under a clip of 40 by 40 at the origin leaves 30 by 30 at (10, 10).
    const C2DRectangle area = C2DRectangle::Intersection(C2DRectangle(at, owner.GetSize()), clip);
    if (!IsEmpty(area))
        ExcludeChildren(owner, surface, at, area);
}

void CLightWidget::CRecursiveGraphics::Draw(IDrawSurface& surface)
{
    if (!owner.shown)
        return;
    Graphics::I2DGraphics* own = owner.GetGraphics();
    surface.SaveState();
    Graphics::ClipRectangle(surface, C2DRectangle(C2DPoint(), owner.GetSize()));
    const double opacity = owner.opacity;
    const bool hasChildren = !owner.children.empty();
    bool applied = false;
    // Opacity has to apply once to the finished picture. With children or a buffer the own
    // graphics therefore draw at full strength, and DrawBuffered applies the value.
    if (hasChildren || doubleBuffered)
        own->SetOpacity(1.0);
    else
        applied = own->SetOpacity(opacity);
    // Every child sets its own blend mode when it draws, so a mode other than 2 can only apply to
    // the whole subtree through a buffer. Set on the surface here, the mode also governs the
    // painting of that buffer.
    const bool simple = owner.blendMode == 2 || !hasChildren;
    surface.GetSettings().SetBlendMode(owner.blendMode);
    if (!doubleBuffered && (opacity >= 1.0 || applied) && simple)
        DrawContent(surface);
    else
    {
        // The buffer is painted with the opacity, so the drawer must not apply it too.
        if (applied)
            own->SetOpacity(1.0);
        if (opacity > 0.0)
            DrawBuffered(surface, opacity);
    }
    surface.RestoreState();
}

void CLightWidget::CRecursiveGraphics::DrawContent(IDrawSurface& surface)
{
    const C2DSize size = owner.GetSize();
    surface.SaveState();
    ExcludeChildren(owner, surface, C2DPoint(), C2DRectangle(C2DPoint(), size));
    if (!Graphics::IsClipEmpty(surface))
    {
        double sx = 1.0, sy = 1.0;
        surface.GetDeviceScale(sx, sy);
        // At fractional scales the exclusions leave seams: draw under them.
        if (std::floor(sx) != sx || std::floor(sy) != sy)
        {
            // Restoring drops the exclusions, and saving again keeps the pair with the restore
            // below. A scale of 1.25 comes here, while 2.0 keeps the exclusions.
            surface.RestoreState();
            surface.SaveState();
        }
        owner.GetGraphics()->Draw(surface);
    }
    // The exclusions must be gone before the children draw, or their own areas would still be cut
    // out.
    surface.RestoreState();
    for (std::size_t i = 0; i < owner.children.size(); ++i)
    {
        ILightWidget* child = owner.children[i]->object;
        if (!child->IsShown())
            continue;
        surface.SaveState();
        const C2DPoint at = child->GetPosition();
        // The clip uses the parent's coordinates, so it has to precede the translation to the
        // child's origin.
        Graphics::ClipRectangle(surface, C2DRectangle(at, child->GetSize()));
        if (!Graphics::IsClipEmpty(surface))
        {
            surface.GetTransform().Translate(at.x, at.y);
            child->GetRecursiveGraphics().Draw(surface);
        }
        surface.RestoreState();
    }
}

// Keeps the bitmap in device pixels, so that scaled content stays sharp: 100 by 40 at a scale of
// 1.5 needs 150 by 60. A change of size or scale replaces the bitmap.
void CLightWidget::CRecursiveGraphics::DrawBuffered(IDrawSurface& surface, double opacity)
{
    const C2DSize size = owner.GetSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    double sx = 1.0, sy = 1.0;
    surface.GetDeviceScale(sx, sy);
    C2DSize pixels = size;
    if (sx == 0.0 || sy == 0.0)
        sx = sy = 1.0;
    else
        pixels = C2DSize(RoundHalfAway(size.width * sx), RoundHalfAway(size.height * sy));
    if (backBuffer && !(backBuffer->GetSize() == pixels))
        backBuffer.reset();
    if (!backBuffer)
    {
        backBuffer = std::make_unique<Graphics::CDIBBitmap>(pixels, 32);
        bufferDirty = true;
    }
    // Only a double-buffered widget reuses its pixels; for others the bitmap is just a compositing
    // step and is redrawn each time.
    if (bufferDirty || !doubleBuffered)
    {
        // Transparent content does not cover everything, so pixels of the previous picture would
        // show through.
        if (owner.IsTransparent())
            backBuffer->Clear();
        std::unique_ptr<IDrawSurface> content(backBuffer->CreateDrawSurface());
        if (!content)
            return;
        content->GetTransform().Scale(sx, sy);
        DrawContent(*content);
        content.reset();
        bufferDirty = false;
    }
    // Maps the bitmap back to the widget's exact size, rounding included: a width of 33 at 1.25
    // gives 41 pixels, which are scaled by 33/41.
    surface.GetTransform().Scale(static_cast<double>(size.width) / pixels.width,
                                 static_cast<double>(size.height) / pixels.height);
    surface.GetSource().SetBitmap(*backBuffer, 0, 0, 0, 4);
    surface.GetPath().Clear();
    surface.GetPath().Rectangle(0, 0, pixels.width, pixels.height);
    surface.ClipWithPath();
    if (opacity == 1.0)
        surface.Paint();
    else
        surface.PaintWithAlpha(opacity);
}

C2DSize CLightWidget::GetBackBufferSize() const
{
    return recursiveGraphics.backBuffer ? recursiveGraphics.backBuffer->GetSize() : C2DSize();
}

} // namespace Velmo::GUI
