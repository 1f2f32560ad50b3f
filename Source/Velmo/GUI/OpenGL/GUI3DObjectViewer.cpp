/*
 * Ties redraw to the root's change event and draws the root while it is visible; a null root gives
 * an empty view.
 */
#include "Velmo/GUI/OpenGL/GUI3DObjectViewer.h"

namespace Velmo::GUI::OpenGL
{

CGUI3DObjectViewer::CGUI3DObjectViewer(I3DObject* root) : root(root), redraw(this, &CGUI3DObjectViewer::Redraw)
{
    if (root != nullptr)
        root->GetChangedEvent().AddListener(redraw);
}

CGUI3DObjectViewer::~CGUI3DObjectViewer()
{
    if (root != nullptr)
    {
        root->GetChangedEvent().RemoveListener(redraw);
        delete root;
        // Null from here on, so a DrawContent during Destroy finds no tree.
        root = nullptr;
    }
    Destroy();
}

void CGUI3DObjectViewer::DrawContent()
{
    if (root != nullptr && root->IsVisible())
        root->Draw();
}

} // namespace Velmo::GUI::OpenGL
