#pragma once

// An OpenGL view of a tree of 3-D objects: any change inside the tree reaches the viewer,
// which repaints; the whole tree is drawn in the view's transformation. GUI thread only. Owns
// the tree.

#include "Velmo/GUI/OpenGL/3DObject.h"
#include "Velmo/GUI/OpenGL/OpenGLWidget.h"

namespace Velmo::GUI::OpenGL
{

class CGUI3DObjectViewer : public COpenGLWidget
{
public:
    // Takes ownership of the root (a group, usually).
    explicit CGUI3DObjectViewer(I3DObject* root);
    ~CGUI3DObjectViewer() override;
    CGUI3DObjectViewer(const CGUI3DObjectViewer&) = delete;
    CGUI3DObjectViewer& operator=(const CGUI3DObjectViewer&) = delete;

    I3DObject* GetRoot() const { return root; }

protected:
    void DrawContent() override;

private:
    void Redraw() { InvalidateAll(); }

    I3DObject* root;
    Core::TCommand<CGUI3DObjectViewer> redraw;
};

} // namespace Velmo::GUI::OpenGL
