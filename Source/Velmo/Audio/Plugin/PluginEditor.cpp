/*
 * Passes the host's window calls straight on to the plug-in GUI; the editor itself holds nothing
 * but the pointer, which must not be null.
 */
#include "Velmo/Audio/Plugin/PluginEditor.h"

#include "Velmo/Audio/Plugin/PluginGUI.h"

namespace Velmo::Audio::Plugin
{

bool CPluginEditor::Open(Win32::HWND parentWindow)
{
    const bool opened = gui->Open(parentWindow);
    // The result is saved first, because Show reports nothing back.
    gui->Show(true);
    return opened;
}

void CPluginEditor::Close() { gui->Close(); }

bool CPluginEditor::SetScaleFactor(double scaleFactor) { return gui->SetScaleFactor(scaleFactor); }

Core::C2DSize CPluginEditor::GetSize() const { return gui->GetSize(); }

Core::IEventProvider& CPluginEditor::GetSizeChangedEvent() { return gui->GetSizeChangedEvent(); }

} // namespace Velmo::Audio::Plugin
