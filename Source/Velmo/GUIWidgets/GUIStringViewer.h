#pragma once

// A text widget that shows the current text of a string model object. UI thread only.

#include "Velmo/DataModel/Controls/BaseStringViewer.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIStringViewer : public GUI::CLightWidget
{
public:
    CGUIStringViewer(Controls::IConstStringObject* string, bool transparentBackground, bool fitToText);
    ~CGUIStringViewer() override;

    Controls::CStringViewer& GetStringViewer() { return viewer; }
    Graphics::CTextDrawer& GetTextDrawer() { return drawer; }
    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }

private:
    Controls::CStringViewer viewer;
    Graphics::CTextDrawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
