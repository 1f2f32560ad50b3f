/*
 * Shows the picture that matches a pushable state by choosing an index in a multi-image drawer.
 * State changes and newly set pictures both lead to Update, which makes that choice. Redraws
 * reported by the drawer are passed on as an Invalidate of this graphics, and the size is written
 * to both the drawer and the base class so that they agree.
 */
#include "Velmo/GUIWidgets/PushableImageWidgetGraphics.h"

#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::DataModel::GUIWidgets
{

CPushableImageWidgetGraphics::CPushableImageWidgetGraphics(Core::TIConstValue<PushableWidget::EStateValue>* state)
    : state(state)
{
    drawer.GetCatalog().SetCount(PushableWidget::kStateCount);
    if (state)
        state->GetValueChangedEvent().AddListener(updateCommand);
    drawer.GetRedrawEvent().AddListener(redrawForwarder);
    Update();
}

CPushableImageWidgetGraphics::~CPushableImageWidgetGraphics()
{
    if (state)
        state->GetValueChangedEvent().RemoveListener(updateCommand);
    drawer.GetRedrawEvent().RemoveListener(redrawForwarder);
}

void CPushableImageWidgetGraphics::SetStateImage(int index, Graphics::ISharedImageResource* image, int ownership)
{
    if (index < 0 || index >= PushableWidget::kStateCount || ownership != 1)
        return;
    drawer.GetCatalog().SetImage(index, image, nullptr);
    // The new picture may belong to a state shown by the normal one until now, so the index is
    // chosen again. Invalidate covers a picture replaced at the current index, where Update
    // returns early.
    Update();
    Invalidate();
}

void CPushableImageWidgetGraphics::UpdateSize()
{
    drawer.FitSizeToImages();
    C2DGraphicsBase::SetSize(drawer.GetSize());
}

void CPushableImageWidgetGraphics::SetSize(const Core::C2DSize& size)
{
    drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

void CPushableImageWidgetGraphics::Update()
{
    int index = state ? int(state->GetValue()) : int(PushableWidget::kNormal);
    // A skin that gives only "image" must not make the button vanish when hovered or focused.
    if (!drawer.GetCatalog().GetImage(index))
        index = PushableWidget::kNormal;
    if (index == drawer.GetImageIndex())
        return;
    drawer.SetImageIndex(index);
}

} // namespace Velmo::DataModel::GUIWidgets
