/*
 * Opens, measures and closes the instance's editor as the host's view comes and goes. GetViewSize
 * may open it in the hidden window first; CreateViewContainer then opens it in the host's window,
 * and from there OnEditorSizeChanged passes new sizes to the container. The editorOpen flag ties
 * these steps together: it records an open made by either path, so that Uninitialize and the
 * destructor close only what is still open.
 */
#include "Common/VelmoExt/AAXPlugin/AAXPluginGUI.h"

#include <cstdint>
#include <cstring>

#include "Common/VelmoExt/AAXPlugin/AAXPluginCustomData.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/WindowFunctions.h"

namespace VelmoExt::AAXPlugin
{

using Velmo::Audio::Plugin::IPluginGUI;

CAAXPluginGUI::CAAXPluginGUI()
{
    // The host keeps keyboard messages from the editor's windows: Alt is read from the
    // asynchronous key state.
    Velmo::GUI::SetAsyncAltKeyState(true);
}

CAAXPluginGUI::~CAAXPluginGUI()
{
    // The measure window goes with this object: an editor still open in it (or in a container
    // the host never took away) is closed first, and no listener is left on it.
    if (IPluginGUI* editor = GetEditor())
    {
        RemoveSizeListener(*editor);
        CloseEditor(*editor);
    }
}

AAX_Result CAAXPluginGUI::Uninitialize()
{
    AAX_CEffectGUI::Uninitialize();
    if (IPluginGUI* editor = GetEditor())
        CloseEditor(*editor);
    return AAX_SUCCESS;
}

IPluginGUI* CAAXPluginGUI::GetEditor() const
{
    AAX_IEffectParameters* parameters = GetEffectParameters();
    if (!parameters)
        return nullptr;
    void* editor = nullptr;
    uint32_t size = 0;
    // An answer of any other size would not be a whole pointer, so it counts as having no editor.
    if (parameters->GetCustomData(EditorDataID, sizeof(editor), &editor, &size) != AAX_SUCCESS ||
        size != sizeof(editor))
        return nullptr;
    return static_cast<IPluginGUI*>(editor);
}

AAX_Result CAAXPluginGUI::GetViewSize(AAX_Point* size) const
{
    if (!size)
        return AAX_ERROR_NULL_OBJECT;
    IPluginGUI* editor = GetEditor();
    if (!editor)
    {
        *size = AAX_Point{};
        return AAX_SUCCESS;
    }
    // Without this test, a size query would pull an editor already shown in the host's container
    // back into the hidden window. A failed open leaves the flag false, so the next query tries
    // again.
    if (!editorOpen)
    {
        if (!measureWindow.IsCreated())
            measureWindow.Create(nullptr);
        editorOpen = editor->Open(measureWindow.GetNativeHandle());
    }
    const Velmo::Core::C2DSize editorSize = editor->GetSize();
    // The host's point holds height in vert and width in horz: an editor 800 wide and 600 high
    // gives vert 600, horz 800.
    size->vert = float(editorSize.height);
    size->horz = float(editorSize.width);
    return AAX_SUCCESS;
}

void CAAXPluginGUI::CreateViewContainer()
{
    // The container's pointer is used as a window handle below, which only holds for the HWND
    // type.
    IPluginGUI* editor = GetEditor();
    AAX_IViewContainer* container = GetViewContainer();
    if (!editor || !container || container->GetType() != AAX_eViewContainer_Type_HWND)
        return;
    RemoveSizeListener(*editor);
    sizeListener = new Velmo::Core::TCommand<CAAXPluginGUI>(this, &CAAXPluginGUI::OnEditorSizeChanged);
    // Attached before the editor opens, so a size change raised during opening already reaches the
    // host's view.
    editor->GetSizeChangedEvent().AddListener(sizeListener);
    // Opening again in the host's window re-parents an editor already open in the hidden one.
    editorOpen = editor->Open(static_cast<Velmo::Win32::HWND>(container->GetPtr()));
    if (editorOpen)
        editor->Show(true);
    else
        Velmo::CoreUtilities::LogDiagnostic(Velmo::Core::IMessageLog::MessageError,
                                            "The editor could not be opened in the host's window");
}

void CAAXPluginGUI::DeleteViewContainer()
{
    IPluginGUI* editor = GetEditor();
    if (!editor)
        return;
    RemoveSizeListener(*editor);
    editor->Close();
    // Lets a later GetViewSize open the editor in the hidden window again, and keeps CloseEditor
    // from closing it twice.
    editorOpen = false;
}

void CAAXPluginGUI::OnEditorSizeChanged()
{
    IPluginGUI* editor = GetEditor();
    AAX_IViewContainer* container = GetViewContainer();
    if (!editor || !container)
        return;
    const Velmo::Core::C2DSize editorSize = editor->GetSize();
    AAX_Point size;
    size.vert = float(editorSize.height);
    size.horz = float(editorSize.width);
    container->SetViewSize(size);
}

void CAAXPluginGUI::RemoveSizeListener(IPluginGUI& editor)
{
    if (sizeListener)
        editor.GetSizeChangedEvent().RemoveListener(sizeListener, true);
}

void CAAXPluginGUI::CloseEditor(IPluginGUI& editor)
{
    if (!editorOpen)
        return;
    editor.Close();
    editorOpen = false;
}

// The cast comes before the conversion to void*, because a void* must be turned back into the same
// type it came from; the address of the base part may differ from that of the whole object.
void* CreateAAXPluginGUI() { return static_cast<AAX_IEffectGUI*>(new CAAXPluginGUI()); }

} // namespace VelmoExt::AAXPlugin
