/*
 * Implements the parts of the widget state that need more than an accessor: destruction, the
 * cursor copy and the absolute position.
 */
#include "Velmo/GUI/WidgetRoot.h"

#include "Velmo/GUI/Cursor.h"

namespace Velmo::GUI
{

CWidgetRoot::~CWidgetRoot()
{
    deletedEvent.Notify();
    handle = nullptr;
}

void CWidgetRoot::SetCursor(const ICursor* newCursor)
{
    cursor.reset(newCursor ? newCursor->Clone() : nullptr);
}

Core::C2DPoint CWidgetRoot::GetAbsolutePosition() const
{
    // Position 5,5 with a reference at 100,40 gives 105,45.
    Core::C2DPoint absolute = position;
    if (referenceWidget)
        absolute += referenceWidget->GetAbsolutePosition();
    return absolute;
}

} // namespace Velmo::GUI
