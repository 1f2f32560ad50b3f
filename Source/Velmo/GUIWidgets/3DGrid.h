#pragma once

// Three grid planes through the origin point of three parameter axes, drawn as lines at whole
// multiples of each axis's spacing from its origin. Repaints when an axis changes.

#include <memory>

#include "Velmo/Core/Color.h"
#include "Velmo/GUI/OpenGL/3DObjectBase.h"

namespace Velmo::DataModel::Controls
{
class IParamViewer;
}

namespace Velmo::DataModel::GUIWidgets
{

class C3DGrid : public GUI::OpenGL::C3DObjectBase
{
public:
    // Takes ownership of the three axes; without all three nothing is drawn.
    C3DGrid(Controls::IParamViewer* x, Controls::IParamViewer* y, Controls::IParamViewer* z);
    ~C3DGrid() override;

    void DrawContent() override;

    // Lines drawn per direction of one axis at most, whatever its spacing.
    static constexpr int MaxLinesPerDirection = 4096;

private:
    std::unique_ptr<Controls::IParamViewer> axes[3];
    const Core::CColor color{225, 225, 225};
};

} // namespace Velmo::DataModel::GUIWidgets
