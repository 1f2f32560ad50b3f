/*
 * Draws a text whose colour is picked from a table by the pushable state, and keeps its own size
 * and redraw requests in step with the inner text drawer. Events of the drawer and the state
 * arrive through commands that are registered in the constructor and removed in the destructor.
 */
#include "Velmo/GUIWidgets/GUIParamTextControl.h"

#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::DataModel::GUIWidgets
{

CTextControlGraphics::CTextControlGraphics(Core::TIConstValue<const char*>* text,
                                           Core::TIConstValue<PushableWidget::EStateValue>* state, bool fitToText)
    : drawer(text, fitToText), state(state)
{
    for (Core::CColor& c : colours)
        c = Core::CColor(0, 0, 0);
    drawer.GetRedrawEvent().AddListener(redrawForwarder);
    drawer.GetSizeChangedEvent().AddListener(sizeCommand);
    if (state)
        state->GetValueChangedEvent().AddListener(stateCommand);
    // The drawer had its first size before the size listener was added, so that size is taken over
    // by hand.
    SetSize(drawer.GetSize());
    drawer.SetTextColor(colours[StateIndex()]);
}

CTextControlGraphics::~CTextControlGraphics()
{
    drawer.GetRedrawEvent().RemoveListener(redrawForwarder);
    drawer.GetSizeChangedEvent().RemoveListener(sizeCommand);
    if (state)
        state->GetValueChangedEvent().RemoveListener(stateCommand);
}

int CTextControlGraphics::StateIndex() const
{
    const int index = state ? int(state->GetValue()) : int(PushableWidget::kNormal);
    return index < 0 || index >= PushableWidget::kStateCount ? int(PushableWidget::kNormal) : index;
}

void CTextControlGraphics::SetStateTextColor(int index, const Core::CColor& colour)
{
    if (index < 0 || index >= PushableWidget::kStateCount || colours[index] == colour)
        return;
    colours[index] = colour;
    drawer.SetTextColor(colours[StateIndex()]);
}

void CTextControlGraphics::OnStateChanged()
{
    drawer.SetTextColor(colours[StateIndex()]);
}

void CTextControlGraphics::SetSize(const Core::C2DSize& size)
{
    // A size change in the drawer leads back here through sizeCommand, so the drawer must not
    // raise its event for a size it already has.
    drawer.SetSize(size);
    C2DGraphicsBase::SetSize(size);
}

void CParamTextDrawer::SetSystemColours(bool transparentBackground)
{
    Graphics::CTextDrawer& text = GetTextDrawer();
    text.SetTransparentBackground(transparentBackground);
    text.SetBackgroundColor(GUI::GetSystemColor(3));
    text.SetTextColor(GUI::GetSystemColor(0));
    // All states start with the same colour, so the text looks alike in each until
    // SetStateTextColor changes one.
    for (int s = 0; s < PushableWidget::kStateCount; ++s)
        SetStateTextColor(s, GUI::GetSystemColor(0));
}

} // namespace Velmo::DataModel::GUIWidgets
