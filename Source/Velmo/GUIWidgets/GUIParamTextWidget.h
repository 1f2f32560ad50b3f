#pragma once

// The read-only text of a param on a skin: a param text viewer and a text drawer bound to its
// text. Not mouse-sensitive, so clicks reach what lies below. UI thread only.

#include "Velmo/DataModel/Controls/BaseParamTextViewer.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIParamTextWidget : public GUI::CLightWidget
{
public:
    CGUIParamTextWidget(Controls::CBaseParamTextViewer::IParam* param, bool fitToText);
    ~CGUIParamTextWidget() override;

    Controls::CParamTextViewer& GetViewer() { return viewer; }
    Graphics::CTextDrawer& GetTextDrawer() { return drawer; }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }

private:
    Controls::CParamTextViewer viewer;
    Graphics::CTextDrawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
