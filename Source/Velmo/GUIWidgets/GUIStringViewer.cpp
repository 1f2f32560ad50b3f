/*
 * Shows a string object's text: the viewer holds the string, the drawer reads the viewer, and the
 * widget stays connected to the drawer until destruction.
 */
#include "Velmo/GUIWidgets/GUIStringViewer.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIStringViewer::CGUIStringViewer(Controls::IConstStringObject* string, bool transparentBackground, bool fitToText)
    : viewer(string), drawer(&viewer, fitToText)
{
    drawer.SetTransparentBackground(transparentBackground);
    ConnectGraphics();
}

CGUIStringViewer::~CGUIStringViewer()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
