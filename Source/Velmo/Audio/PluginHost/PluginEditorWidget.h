#pragma once

// The skin widget type "PLUGIN_EDITOR_WIDGET": a hosted plug-in's editor placed inside a
// skin's layout. The widget watches a plug-in slot (a custom property holding a hosted
// plug-in value), opens the plug-in's own editor, or a generic editor made from a skin,
// inside the native widget that hosts it, follows a "show" param and the GUI zoom, idles the
// editor every 50 ms and reports the editor's size (in skin units) so that the skin lays
// itself out around it.
//
// The generic editor is a skin GUI bound to the plug-in (TPluginSkinEditor); the widget
// takes it through a maker function so that it does not depend on the skin GUI class:
// MakeGenericPluginEditor<SkinGUI>() gives one for a skin GUI class.
//
// Threads: GUI thread only; the idle timer runs on the thread of the skin's timer provider.
// The plug-in reference is shared with the slot's value. Not copyable.

#include <functional>
#include <memory>
#include <string>

#include "Velmo/AppEngine/CustomWidget.h"
#include "Velmo/Audio/Plugin/PluginSkinEditor.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::GUI
{
class IWidget;
}
namespace Velmo::System
{
class ITimerProvider;
}

namespace Velmo::Audio::PluginHost
{

// A generic editor: shows any plug-in's parameters through a skin.
class IGenericPluginEditor
{
public:
    // Null detaches the plug-in; the same one again changes nothing.
    virtual void SetPlugin(Plugin::IAudioPlugin* plugin) = 0;
    virtual void SetSkinFile(const char* path) = 0;
    virtual Plugin::IPluginEditor& GetEditor() = 0;
    virtual ~IGenericPluginEditor() = default;
};

// The generic editor over a skin GUI class (see TPluginSkinEditor for its requirements).
template <class SkinGUI>
class TGenericPluginEditor : public IGenericPluginEditor
{
public:
    explicit TGenericPluginEditor(double scaleFactor) : editor(nullptr, scaleFactor) {}
    void SetPlugin(Plugin::IAudioPlugin* plugin) override { editor.SetPlugin(plugin); }
    void SetSkinFile(const char* path) override { editor.SetSkinFile(path); }
    Plugin::IPluginEditor& GetEditor() override { return editor.GetEditor(); }

private:
    Plugin::TPluginSkinEditor<SkinGUI> editor;
};

// Makes a generic editor at a scale factor; may return null (no generic editor).
using GenericPluginEditorMaker = std::function<std::unique_ptr<IGenericPluginEditor>(double scaleFactor)>;

template <class SkinGUI>
GenericPluginEditorMaker MakeGenericPluginEditor()
{
    return [](double scaleFactor) { return std::make_unique<TGenericPluginEditor<SkinGUI>>(scaleFactor); };
}

class CPluginEditorWidget : public AppEngine::ICustomWidget, public AppEngine::ICustomNative2DRenderer
{
public:
    static constexpr int IdlePeriodMs = 50;

    // The attributes "plugin_property_id", "show_plugin_param_id",
    // "generic_editor_skin_path", "use_generic_editor" and "keep_open" ("true" turns the
    // last two on). `makeGeneric` may be empty: then there is no generic editor; it is called
    // when the generic editor is first needed.
    CPluginEditorWidget(const Containers::IConstNamedAttributes& attributes,
                        const GenericPluginEditorMaker& makeGeneric);
    ~CPluginEditorWidget() override;
    CPluginEditorWidget(const CPluginEditorWidget&) = delete;
    CPluginEditorWidget& operator=(const CPluginEditorWidget&) = delete;

    // ICustomWidget
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;
    // Finds the slot (logged when missing: the result is false), the hosting native widget
    // ("velmoUI.current_widget"), the show param and "gui.zoom" (silently), starts the idle
    // timer and shows the slot's plug-in.
    bool Connect(AppEngine::IAppGuiConnect& connection) override;
    // Stops everything Connect started, closes the editor and lets go of the plug-in.
    void Disconnect() override;
    AppEngine::ICustomNative2DRenderer* GetNativeRenderer() override { return this; }
    AppEngine::ICustomKeyboardTarget* GetKeyboardTarget() override { return nullptr; }
    AppEngine::ICustomMouseTarget* GetMouseTarget() override { return nullptr; }

    // ICustomNative2DRenderer: the editor's size in skin units, truncated; 0 x 0 while hidden.
    int GetWidth() override { return static_cast<int>(width); }
    int GetHeight() override { return static_cast<int>(height); }
    void SetWidth(int value) override { width = value; }
    void SetHeight(int value) override { height = value; }
    void Draw(Win32::HDC, double, double) override {}
    bool IsTransparent() override { return false; }
    bool HitTest(int, int) override { return true; }

    // The editor shown for the held plug-in: its own one, unless the generic editor is asked
    // for (or the plug-in has none) and a generic editor skin path is given. Null without a
    // plug-in instance.
    Plugin::IPluginEditor* GetEditor();

private:
    // GetEditor; a generic editor not made yet is made only when asked (there is nothing to
    // close in one that was never made).
    Plugin::IPluginEditor* FindEditor(bool makeGenericEditor);
    void OnPluginChanged();
    // Shows (opens) or hides the editor as the show param says.
    void OnUpdate();
    void OnShowChanged();
    void OnZoom();
    void OnIdle();
    void OnClose();
    void OnResize();
    // Closes the editor, detaches the generic editor and releases the plug-in.
    void CloseEditor();
    void RemoveSizeListener();
    bool IsShowOn() const;

    std::string slotId;
    std::string showParamId;
    std::string genericSkinPath;
    bool useGenericEditor = false;
    bool keepOpen = false;
    double width = 0.0;
    double height = 0.0;
    Core::IMessageLog* messageLog = nullptr;

    DataModel::IConstCaptureCustomProperty* slot = nullptr;
    GUI::IWidget* currentWidget = nullptr;
    DataModel::IConstCaptureParam* showParam = nullptr;
    DataModel::IConstCaptureParam* zoomParam = nullptr;
    AppEngine::IAppGuiNotifier* notifier = nullptr;
    System::ITimerProvider* timers = nullptr;
    PluginItem* plugin = nullptr;
    // The editor the size listener is registered on, or null.
    Plugin::IPluginEditor* sizeListenerEditor = nullptr;
    GenericPluginEditorMaker makeGeneric;
    std::unique_ptr<IGenericPluginEditor> genericEditor;

    Core::TCommand<CPluginEditorWidget> pluginChangedCommand{this, &CPluginEditorWidget::OnPluginChanged};
    Core::TCommand<CPluginEditorWidget> updateCommand{this, &CPluginEditorWidget::OnUpdate};
    Core::TCommand<CPluginEditorWidget> showCommand{this, &CPluginEditorWidget::OnShowChanged};
    Core::TCommand<CPluginEditorWidget> zoomCommand{this, &CPluginEditorWidget::OnZoom};
    Core::TCommand<CPluginEditorWidget> idleCommand{this, &CPluginEditorWidget::OnIdle};
    Core::TCommand<CPluginEditorWidget> closeCommand{this, &CPluginEditorWidget::OnClose};
    Core::TCommand<CPluginEditorWidget> resizeCommand{this, &CPluginEditorWidget::OnResize};
};

// Makes the editor widgets of a skin; registered under WidgetType.
class CPluginEditorWidgetFactory : public AppEngine::ICustomWidgetFactory
{
public:
    static constexpr char WidgetType[] = "PLUGIN_EDITOR_WIDGET";

    explicit CPluginEditorWidgetFactory(GenericPluginEditorMaker makeGeneric = {})
        : makeGeneric(std::move(makeGeneric))
    {
    }
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;
    AppEngine::ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes& attributes) override;

private:
    GenericPluginEditorMaker makeGeneric;
    Core::IMessageLog* messageLog = nullptr;
};

} // namespace Velmo::Audio::PluginHost
