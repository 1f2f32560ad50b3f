#pragma once

// A decorative nine-part frame; not mouse-sensitive, so clicks reach what lies inside or
// below it. UI thread only.

#include "Velmo/GUIWidgets/ImageGroupBoxGraphics.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageGroupBox : public GUI::CLightWidget
{
public:
    CGUIImageGroupBox();
    ~CGUIImageGroupBox() override;

    CImageGroupBoxGraphics& GetBoxGraphics() { return graphics; }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    CImageGroupBoxGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
