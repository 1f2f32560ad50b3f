#pragma once

// The string viewer with editing: a click opens the string fine-edit dialog at the pointer
// (replacing one already open), and the right button puts the string back to its default as
// one capture. UI thread only.

#include "Velmo/DataModel/Controls/BaseStringViewer.h"
#include "Velmo/GUI/Dialogs/GUISysStringFineEditDialog.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/TextDrawer.h"

#include <memory>

namespace Velmo::DataModel::GUIWidgets
{

class CGUIStringEditableViewer : public GUI::CLightWidget
{
public:
    class CMouseEvents : public GUI::CMouseTarget
    {
    public:
        CMouseEvents(GUI::IMouseTarget* next, CGUIStringEditableViewer* owner) : CMouseTarget(next), owner(owner) {}
        ~CMouseEvents() override = default;

        void OnLButtonClick(const GUI::IMouseEvent& event) override;
        void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override { CMouseTarget::OnLButtonDoubleClick(event); }
        void OnRButtonDown(const GUI::IMouseEvent& event) override;
        CGUISysStringFineEditDialog* GetDialog() { return dialog.get(); }
        void CloseDialog() { dialog.reset(); }

    private:
        CGUIStringEditableViewer* owner;
        std::unique_ptr<CGUISysStringFineEditDialog> dialog;
    };

    CGUIStringEditableViewer(Controls::IStringObject* string, bool transparentBackground, bool fitToText);
    ~CGUIStringEditableViewer() override;

    Controls::CStringControl& GetStringControl() { return control; }
    Graphics::CTextDrawer& GetTextDrawer() { return drawer; }
    CMouseEvents& GetMouseEvents() { return mouseEvents; }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseEvents; }

private:
    Controls::CStringControl control;
    Graphics::CTextDrawer drawer;
    CMouseEvents mouseEvents;
};

} // namespace Velmo::DataModel::GUIWidgets
