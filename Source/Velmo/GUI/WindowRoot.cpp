/*
 * Binds the content-size command and takes a window root down in a fixed order.
 */
#include "Velmo/GUI/WindowRoot.h"

namespace Velmo::GUI
{

CWindowRoot::CWindowRoot() : contentSizeCommand(this, &CWindowRoot::ContentSizeChanged)
{
}

CWindowRoot::~CWindowRoot()
{
    defaultButtons.Clear();
    deletedEvent.Notify();
    handle = nullptr;
}

} // namespace Velmo::GUI
