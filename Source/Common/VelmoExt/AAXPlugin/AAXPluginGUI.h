#pragma once

// The host's GUI object of an instance: it draws nothing itself but opens the instance's
// editor (the plug-in GUI of the internals) inside the host's view container, tells the host
// the editor's size and makes the host's view follow the editor's size changes. The editor is
// never kept: every operation asks the parameters object for it (custom data EditorDataID),
// and does nothing without one. Before the host gives a container the editor can be opened in
// a hidden window of our own, so that its size can be read.
//
// GUI thread only. Destroyed before the parameters object, which holds the editor; an editor
// this object left open is closed by Uninitialize or, at the latest, by the destructor.

#include <memory>

#include "Platform/AAX/AAXEffectGUI.h"
#include "Velmo/Core/Command.h"
#include "Velmo/GUI/NullWindow.h"

namespace Velmo::Audio::Plugin
{
class IPluginGUI;
}

namespace VelmoExt::AAXPlugin
{

class CAAXPluginGUI : public AAX_CEffectGUI
{
public:
    CAAXPluginGUI();
    ~CAAXPluginGUI() override;

    AAX_Result Uninitialize() override;
    // The editor's size, (height, width); 0 by 0 without an editor. Opens the editor in the
    // hidden window when it is not open yet.
    AAX_Result GetViewSize(AAX_Point* size) const override;

    // Resizes the host's view to the editor's size.
    void OnEditorSizeChanged();

protected:
    void CreateViewContents() override {}
    // Opens and shows the editor in a window container and follows its size from now on.
    void CreateViewContainer() override;
    // Closes the editor and stops following its size.
    void DeleteViewContainer() override;

private:
    Velmo::Audio::Plugin::IPluginGUI* GetEditor() const;
    void RemoveSizeListener(Velmo::Audio::Plugin::IPluginGUI& editor);
    // Closes the editor when this object opened it and has not closed it since.
    void CloseEditor(Velmo::Audio::Plugin::IPluginGUI& editor);

    mutable Velmo::GUI::CNullWindow measureWindow;
    Velmo::Core::ICommand* sizeListener = nullptr;
    // The editor was opened here (in the hidden window or a container) and not closed since.
    mutable bool editorOpen = false;
};

// Procedure 1 of the effect: a new GUI object as AAX_IEffectGUI*.
void* CreateAAXPluginGUI();

} // namespace VelmoExt::AAXPlugin
