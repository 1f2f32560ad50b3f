/*
 * Keeps the editor of the plug-in in a slot open inside a native widget and passes its size to the
 * skin's layout. Connect finds the objects and registers the commands; from then on events drive
 * the work. A new plug-in goes through OnPluginChanged, which closes the old editor, takes a
 * reference to the new plug-in, opens its editor in OnUpdate and measures it in OnResize. The
 * handlers get their editor from FindEditor, which chooses between the plug-in's own and the
 * generic one. Disconnect undoes it all and also runs before each new Connect.
 */
#include "Velmo/Audio/PluginHost/PluginEditorWidget.h"

#include <cmath>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::Audio::PluginHost
{

namespace
{
const char kCurrentWidgetId[] = "velmoUI.current_widget";
const char kZoomParamId[] = "gui.zoom";
} // namespace

CPluginEditorWidget::CPluginEditorWidget(const Containers::IConstNamedAttributes& attributes,
                                         const GenericPluginEditorMaker& makeGeneric)
    : slotId(AppEngine::ModelAttributes::GetText(attributes, "plugin_property_id")),
      showParamId(AppEngine::ModelAttributes::GetText(attributes, "show_plugin_param_id")),
      genericSkinPath(AppEngine::ModelAttributes::GetText(attributes, "generic_editor_skin_path")),
      useGenericEditor(AppEngine::ModelAttributes::GetText(attributes, "use_generic_editor") == "true"),
      keepOpen(AppEngine::ModelAttributes::GetText(attributes, "keep_open") == "true"),
      makeGeneric(makeGeneric)
{
}

// Must run in the destructor body, while the command members still exist: the timer and the events
// hold references to them.
CPluginEditorWidget::~CPluginEditorWidget()
{
    Disconnect();
}

Core::IMessageLog* CPluginEditorWidget::SetMessageLog(Core::IMessageLog* log)
{
    Core::IMessageLog* previous = messageLog;
    messageLog = log;
    return previous;
}

bool CPluginEditorWidget::Connect(AppEngine::IAppGuiConnect& connection)
{
    // Disconnect clears the log, so it is carried across the call. Disconnecting first keeps a
    // repeated Connect from registering the commands twice.
    Core::IMessageLog* log = messageLog;
    Disconnect();
    messageLog = log;
    slot = AppEngine::GetObjectById<DataModel::IConstCaptureCustomProperty>(connection, slotId.c_str(), messageLog,
                                                                            "object");
    if (slot != nullptr)
        slot->GetValueChangedEvent().AddListener(pluginChangedCommand);

    currentWidget = static_cast<GUI::IWidget*>(
        AppEngine::GetInterfaceById(connection, kCurrentWidgetId, nullptr, "", DataModel::InterfaceIds::Widget));
    // The native window may not exist yet. OnUpdate then returns early, and the created event runs
    // it again.
    if (currentWidget != nullptr)
    {
        currentWidget->GetCreatedEvent().AddListener(updateCommand);
        currentWidget->GetTopLevelChangedEvent().AddListener(updateCommand);
        currentWidget->GetDestroyedEvent().AddListener(closeCommand);
    }

    if (!showParamId.empty())
        showParam = AppEngine::GetObjectById<DataModel::IConstCaptureParam>(connection, showParamId.c_str(), nullptr, "");
    if (showParam != nullptr)
        showParam->GetValueChangedEvent().AddListener(showCommand);
    zoomParam = AppEngine::GetObjectById<DataModel::IConstCaptureParam>(connection, kZoomParamId, nullptr, "");
    if (zoomParam != nullptr)
        zoomParam->GetValueChangedEvent().AddListener(zoomCommand);

    // The generic editor outlives Disconnect, so a later Connect can find one already made.
    if (genericEditor && !genericSkinPath.empty())
        genericEditor->SetSkinFile(genericSkinPath.c_str());

    notifier = connection.GetNotifier();
    timers = connection.GetTimerProvider();
    if (timers != nullptr)
        timers->AddTimer(IdlePeriodMs, &idleCommand);

    // Comes last because it may open and measure the editor at once, which uses the widget, the
    // params and the notifier set above.
    OnPluginChanged();
    return slot != nullptr;
}

// The timer and the listeners go first, then the editor, and the pointers are cleared at the end
// because the steps before still use them. A second call finds them null and skips those steps.
void CPluginEditorWidget::Disconnect()
{
    if (timers != nullptr)
        timers->RemoveTimer(&idleCommand, false);
    if (currentWidget != nullptr)
    {
        currentWidget->GetCreatedEvent().RemoveListener(updateCommand);
        currentWidget->GetTopLevelChangedEvent().RemoveListener(updateCommand);
        currentWidget->GetDestroyedEvent().RemoveListener(closeCommand);
    }
    if (slot != nullptr)
        slot->GetValueChangedEvent().RemoveListener(pluginChangedCommand);
    if (showParam != nullptr)
        showParam->GetValueChangedEvent().RemoveListener(showCommand);
    if (zoomParam != nullptr)
        zoomParam->GetValueChangedEvent().RemoveListener(zoomCommand);
    CloseEditor();
    notifier = nullptr;
    timers = nullptr;
    slot = nullptr;
    currentWidget = nullptr;
    showParam = nullptr;
    zoomParam = nullptr;
    messageLog = nullptr;
}

Plugin::IPluginEditor* CPluginEditorWidget::GetEditor()
{
    return FindEditor(true);
}

Plugin::IPluginEditor* CPluginEditorWidget::FindEditor(bool makeGenericEditor)
{
    Plugin::IAudioPlugin* instance = plugin != nullptr ? plugin->GetValue() : nullptr;
    if (instance == nullptr)
        return nullptr;
    Plugin::IPluginEditor* own = instance->GetEditor();
    // Without a skin path the plug-in's own editor is the answer even if "use_generic_editor" is
    // on, and it may be null.
    if ((own != nullptr && !useGenericEditor) || genericSkinPath.empty())
        return own;
    // Made on first need: a skin GUI is not cheap, and most widgets show the plug-in's own editor.
    if (!genericEditor && makeGeneric && makeGenericEditor)
    {
        genericEditor = makeGeneric(1.0);
        if (genericEditor)
            genericEditor->SetSkinFile(genericSkinPath.c_str());
    }
    // Reached without a maker, when the maker gave null, or when the caller did not want one made.
    if (!genericEditor)
        return own;
    // Bound on every call, since CloseEditor detaches the plug-in; binding the same one again
    // changes nothing.
    genericEditor->SetPlugin(instance);
    return &genericEditor->GetEditor();
}

// Without a show param the editor counts as shown. A value of exactly 0.5 is hidden, 0.51 is
// shown.
bool CPluginEditorWidget::IsShowOn() const
{
    return showParam == nullptr || showParam->GetValue() > 0.5;
}

// Uses the recorded editor rather than asking FindEditor, whose answer can differ from the one the
// listener was added to.
void CPluginEditorWidget::RemoveSizeListener()
{
    if (sizeListenerEditor != nullptr)
        sizeListenerEditor->GetSizeChangedEvent().RemoveListener(resizeCommand);
    sizeListenerEditor = nullptr;
}

// The reference is released last: it may be what keeps the plug-in alive, and the steps before
// still use its editor.
void CPluginEditorWidget::CloseEditor()
{
    if (Plugin::IPluginEditor* editor = FindEditor(false))
        editor->Close();
    RemoveSizeListener();
    if (genericEditor)
        genericEditor->SetPlugin(nullptr);
    if (plugin != nullptr)
        plugin->Release();
    plugin = nullptr;
}

void CPluginEditorWidget::OnPluginChanged()
{
    PluginItem* current = nullptr;
    if (slot != nullptr)
        if (const auto* value = static_cast<const IAudioPluginPropertyValue*>(
                slot->GetValue().GetInterface(IAudioPluginPropertyValue::InterfaceId)))
            current = value->GetPlugin();
    // The same plug-in again leaves its editor open, and null after null does nothing.
    if (current == plugin)
        return;
    // Has to come before the assignment, as it closes and releases whatever "plugin" points to and
    // then sets it to null.
    CloseEditor();
    plugin = current;
    if (plugin != nullptr)
        plugin->AddRef();
    OnUpdate();
    OnResize();
}

void CPluginEditorWidget::OnUpdate()
{
    if (currentWidget == nullptr || currentWidget->GetNativeHandle() == nullptr)
        return;
    Plugin::IPluginEditor* editor = GetEditor();
    if (editor == nullptr)
        return;
    if (!IsShowOn())
    {
        // An open editor stays open and keeps its size listener, though OnResize reports 0 x 0.
        // One not opened yet stays unopened until shown.
        if (keepOpen)
            return;
        editor->Close();
        RemoveSizeListener();
        return;
    }
    // The zoom is a percentage, so 150 gives a factor of 1.5. It is set before Open so that the
    // editor starts at that scale.
    if (zoomParam != nullptr)
        editor->SetScaleFactor(zoomParam->GetValue() / 100.0);
    editor->Open(currentWidget->GetNativeHandle());
    // Several events lead here again for the same editor; the recorded pointer keeps the listener
    // from being added twice.
    if (sizeListenerEditor == nullptr)
    {
        editor->GetSizeChangedEvent().AddListener(resizeCommand);
        sizeListenerEditor = editor;
    }
}

void CPluginEditorWidget::OnShowChanged()
{
    OnUpdate();
    // Hidden, the widget takes no room; shown, it takes the editor's size.
    OnResize();
}

void CPluginEditorWidget::OnResize()
{
    const double oldWidth = width;
    const double oldHeight = height;
    width = 0.0;
    height = 0.0;
    Plugin::IPluginEditor* editor = IsShowOn() ? GetEditor() : nullptr;
    if (editor != nullptr)
    {
        const Core::C2DSize size = editor->GetSize();
        // The editor measures in its window's pixels; the skin in units of 96 per inch.
        const double scale = currentWidget != nullptr ? currentWidget->GetScaleFactor() : 1.0;
        // An editor 300 pixels wide at a scale of 1.5 takes 200 skin units. A scale of zero or
        // less counts as 1.
        const double divisor = scale > 0.0 ? scale : 1.0;
        width = GUI::RoundHalfAway(size.width / divisor);
        height = GUI::RoundHalfAway(size.height / divisor);
    }
    // The skin is told only of a real change. SetWidth and SetHeight write the same fields, so a
    // size set through them is compared here as the old one.
    if (notifier != nullptr && (width != oldWidth || height != oldHeight))
        notifier->UpdateSize();
}

// Changes the scale only; width and height follow when the editor raises its size event.
void CPluginEditorWidget::OnZoom()
{
    if (zoomParam == nullptr)
        return;
    if (Plugin::IPluginEditor* editor = GetEditor())
        editor->SetScaleFactor(zoomParam->GetValue() / 100.0);
}

void CPluginEditorWidget::OnIdle()
{
    if (Plugin::IPluginEditor* editor = GetEditor())
        editor->Idle();
}

// The plug-in, its reference and the size listener stay, so OnUpdate can open the same editor
// again once the widget has a new window.
void CPluginEditorWidget::OnClose()
{
    if (Plugin::IPluginEditor* editor = FindEditor(false))
        editor->Close();
}

Core::IMessageLog* CPluginEditorWidgetFactory::SetMessageLog(Core::IMessageLog* log)
{
    Core::IMessageLog* previous = messageLog;
    messageLog = log;
    return previous;
}

AppEngine::ICustomWidget* CPluginEditorWidgetFactory::CreateWidget(const Containers::IConstNamedAttributes& attributes)
{
    // The widget copies the maker and so does not need the factory afterwards. Nothing here keeps
    // the pointer; it is the caller's to delete.
    return new CPluginEditorWidget(attributes, makeGeneric);
}

} // namespace Velmo::Audio::PluginHost
