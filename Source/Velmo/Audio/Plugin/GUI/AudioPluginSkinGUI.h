#pragma once

// The framework's skin-based editor of a plug-in instance. It shows one skin in a child
// window of the host's window: the skin file of the global settings (or one set by its owner),
// with the plug-in's engine objects and variables exposed to it, the internals' idle work run
// from its UI timer, and the skin's persistent state kept as the object "GUI" of the plug-in
// state. It also opens the "Global Settings" and MIDI setup dialogs.
//
// The skin widget (with its parser, model factory and timers) is made on first use, so an
// instance that never shows its editor does not carry it: until then the "GUI" state is kept
// as data and handed to the widget when it is made.
//
// Thread rules: the GUI thread for everything, except BeginStateLoad and EndStateLoad, which
// may come from any thread (carried over to the GUI thread once the editor's window exists),
// and Serialize and DeSerialize, which may come from a host thread while no skin is shown
// (they meet the widget's making under a lock). The connections record is copied at Connect;
// its links must outlive the connection. Not copyable.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Velmo/Audio/Plugin/ConstMIDICCMessageTimerProxy.h"
#include "Velmo/Audio/Plugin/GUI/CustomPluginGUI.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/PluginGUI.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/System/CriticalSection.h"

namespace Velmo::AppEngine
{
class CGUISkinWidget;
class CModelState;
class ICustomActionFactory;
} // namespace Velmo::AppEngine

namespace Velmo::System
{
class IThreadInvoker;
}

namespace Velmo::DataModel::Controls
{
class CParamControl;
}
namespace Velmo::DataModel::GUIWidgets
{
class IParamControlWidget;
}

namespace Velmo::GUI
{
class ILightWidget;
}

namespace Velmo::Audio::Plugin
{

class CAudioPluginSkinGUI : public virtual IPluginGUI, public ICustomPluginGUI
{
public:
    // A new GUI seen as IPluginGUI; the caller owns it.
    static IPluginGUI* Create();

    CAudioPluginSkinGUI();
    CAudioPluginSkinGUI(const CAudioPluginSkinGUI&) = delete;
    CAudioPluginSkinGUI& operator=(const CAudioPluginSkinGUI&) = delete;
    ~CAudioPluginSkinGUI() override;

    // IPluginGUI
    void Connect(IPluginGUIConnections* connections) override;
    bool Open(Win32::HWND parentWindow) override;
    void Close() override;
    bool SetScaleFactor(double scaleFactor) override;
    void Show(bool show) override;
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChangedEvent; }
    Core::IEventProvider& GetStateChangedEvent() override { return stateChangedEvent; }
    void BeginStateLoad() override;
    void EndStateLoad() override;
    // "version" and "state" of the skin's persistent values.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // ICustomPluginGUI
    bool RegisterCustomWidgetFactory(const char* tagName, AppEngine::ICustomWidgetFactory* factory,
                                     int ownership) override;

    // What the skin's plug-in slots run when the user changed a hosted plug-in (the change
    // notification the load-plug-in action factory is given): an undo step of the plug-in
    // state, and the state-changed event. GUI thread.
    Core::ICommand& GetPluginChangeCommand() { return pluginChangeCommand; }

    // The poll flag handed to the objects exposed to the skin: on for a GUI whose plug-in is
    // not driven by this GUI's own host.
    void SetPollSources(bool poll) { pollSources = poll; }
    // On for a generic editor: its skins also get the variables that pick a control for each
    // input param (from the next load on).
    void SetGenericEditorVariables(bool on) { genericEditorVariables = on; }
    // Shows this skin file instead of the one of the global settings; the path is
    // normalised, and a new path is loaded at once when the GUI is open (else at Open).
    void SetSkinFile(const char* path);
    // The file the GUI shows or will show next (after the fallback to the default skin); a
    // chosen file that does not exist is reported (a log line) when `report` is set.
    std::string GetSkinFileToLoad(bool report = false) const;
    // The path of the skin shown now; empty when none is.
    std::string GetLoadedSkinFile() const;

    // Loads a preset file into the plug-in and records the change as an undo step; false (with
    // a log line) when there is no presets manager or the file could not be read (the plug-in
    // then keeps its state). What the
    // skin's "load_preset_action" runs with the path of its "file_path_string_id" string.
    bool LoadPresetFile(const char* path);
    // Asks for a file in the user's presets folder ("Save Preset File") and saves the plug-in's
    // state into it as a preset; false when cancelled or not saved (logged). What the skin's
    // "save_preset_action" runs.
    bool SavePresetFileAs();
    // A step back or forward in the plug-in's undo history: what the skin's "Undo" and "Redo"
    // actions run. Nothing when there is no step to take.
    void Undo();
    void Redo();

    // The dialogs, modal over the GUI's window; true when the user confirmed.
    bool ShowSettingsDialog();
    bool ShowMIDISetupDialog();
    // The GUI's own menu at the mouse ("Global Settings...", "MIDI Setup...", and over the
    // control of an input parameter "MIDI Learn" and "MIDI Learn Once"): what a right click
    // on the skin opens unless the skin names a right-click action of its own.
    void ShowMenu();
    // The index of the input parameter that MIDI learn binds through the param widget a click at
    // a screen point reaches (its one param: a knob, slider, button, switch, list or number,
    // not a pad); -1 when the click reaches anything else.
    int GetInputParamAt(int screenX, int screenY) const;
    // What a click at a screen point of the open editor reaches: "<kind> dsp.input<n>" for a
    // param widget of an input param, drawn or native (kind knob, slider, button, switch, list,
    // number or pad, named by its first input param), the kind alone for another control
    // ("action", "other" for any widget that takes the mouse), "edit <left>,<top>" for another
    // text box (its screen corner), "" for the skin's background.
    std::string DescribeControlAt(int screenX, int screenY) const;
    // The same for whichever open skin GUI shows the point (a slot's generic editor, say).
    static std::string DescribeControlAtScreenPoint(int screenX, int screenY);
    // MIDI learn of input parameter `index`: each control change received while learning
    // becomes the parameter's MIDI link (type CC, its number and channel, link on); `once`
    // stops after the first. StartLearn is false without a MIDI controller or such a parameter.
    bool StartLearn(int index, bool once);
    void StopLearn();

    // Thread CPU seconds of the steps of the last skin load: the pre-parse (what the skin
    // refers to), the plug-in's objects, the main parse with the model and widget build.
    struct SLoadTimes
    {
        double preParse = 0, pluginObjects = 0, build = 0;
    };
    const SLoadTimes& GetLastLoadTimes() const { return loadTimes; }

    // The GUI's window (null while closed) and its skin widget (made now if it was not yet).
    Win32::HWND GetWindow() const;
    AppEngine::CGUISkinWidget& GetSkinWidget();
    // Whether the skin widget was made (the editor was used). GUI thread.
    bool HasSkinWidget() const { return skinWidget != nullptr; }
    bool IsOpen() const { return GetWindow() != nullptr; }

private:
    static Win32::LRESULT WindowProc(Win32::HWND window, Win32::UINT message, Win32::WPARAM wParam,
                                     Win32::LPARAM lParam);
    static void IdleTimerProc(Win32::HWND window, Win32::UINT message, Win32::UINT_PTR id, Win32::DWORD time);
    // Loads the skin to show; one that fails to load (its report shown) gives way to the
    // product's default skin, so that the editor, and its way to choose another skin, stays.
    bool LoadSkin();
    // The same with the file to load already chosen (GetSkinFileToLoad).
    bool LoadSkin(const std::string& path);
    bool LoadSkinPath(const std::string& path);
    std::string GetDefaultSkinFile() const;
    // The widget a click at a screen point of the open editor reaches, as the window's mouse
    // dispatch finds it; null outside the window.
    GUI::ILightWidget* WidgetAt(int screenX, int screenY) const;
    // The native control of the skin at a screen point of the open editor, which lies over the
    // skin's own drawing and takes the clicks there; null where there is none.
    Win32::HWND NativeControlAt(int screenX, int screenY) const;
    // The same given the window a screen point hits (WindowFromPoint).
    Win32::HWND NativeControlOf(Win32::HWND hit) const;
    // DescribeControlAt given the window the point hits.
    std::string DescribeControlAt(int screenX, int screenY, Win32::HWND hit) const;
    // The param widget at a screen point: the native control there, else the light widget a
    // click reaches; null where that is no param widget.
    DataModel::GUIWidgets::IParamControlWidget* ParamWidgetAt(int screenX, int screenY) const;
    // The kind of a param widget (knob, slider, button, switch, list, number, pad) and the first
    // input parameter it changes ("knob dsp.input3"; the kind alone when it changes none).
    std::string DescribeParamWidget(DataModel::GUIWidgets::IParamControlWidget& control) const;
    // The index of the input parameter a param control is bound to (-1 for none).
    int InputParamIndex(DataModel::Controls::CParamControl& control) const;
    // The skin widget of first use, with the GUI's factories and the state kept until then.
    std::unique_ptr<AppEngine::CGUISkinWidget> MakeSkinWidget();
    void RegisterPluginHostFactories(AppEngine::CGUISkinWidget& widget);
    void RegisterGUIActionFactories(AppEngine::CGUISkinWidget& widget);
    // Records an undo step for the user's changes once no input is in a gesture, or refreshes
    // the current step with other changes (UI timer).
    void SaveChangesToHistory();
    void SetConnected(bool connected);
    void OnIdle();
    void OnSkinSizeChanged() { sizeChangedEvent.Notify(); }
    void OnPersistentChange();
    void OnPluginChange();
    void OnMIDISettingChanged();
    // The internals follow changes of their own objects and tell the host; the GUI notes them
    // for its undo history: the user's (made inside a gesture on an input) as new steps, others
    // (host automation, an undo's echo) as a refresh of the current step. Any thread.
    void OnPluginObjectChanged();
    // Whether an input object of the plug-in is inside a gesture now.
    bool IsAnyInputCapturing() const;
    void ApplyStateLoad(bool begin);
    void OnLearnMessage();

    // Null until first use; set once on the GUI thread under stateLock, which the host's
    // threads take to read it.
    std::unique_ptr<AppEngine::CGUISkinWidget> skinWidget;
    // The "GUI" state while there is no skin widget (null once there is one).
    std::unique_ptr<AppEngine::CModelState> keptState;
    mutable std::mutex stateLock;
    CGUIConnections connections;
    bool connected = false;
    bool pollSources = false;
    bool genericEditorVariables = false;
    // Empty: the skin file of the global settings.
    std::string explicitSkinFile;
    double scaleFactor = 1.0;
    Win32::HWND parent = nullptr;
    bool shown = true;
    bool reloadWanted = true;
    // Touched on the GUI thread, or on the caller's when the GUI thread refused the notice.
    std::atomic<int> stateLoadDepth{0};
    // Set by the change commands of the exposed objects, taken by the UI timer.
    std::atomic<bool> objectsChanged{false};
    std::atomic<bool> sourcesChanged{false};
    SLoadTimes loadTimes;
    // MIDI learn: the parameter, whether it ends after one message, the GUI-thread copy of the
    // controller's last message (on the skin model's timer, so gone before the skin).
    // The skin window's own procedure, which the GUI's comes before (right clicks on a knob or
    // slider open the GUI's menu).
    Win32::WNDPROC windowProc = nullptr;
    int learnIndex = -1;
    bool learnOnce = false;
    bool learnDone = false;
    std::unique_ptr<CConstMIDICCMessageTimerProxy> learnMessage;
    // The skin widget's invoker, once the widget exists.
    std::atomic<System::IThreadInvoker*> guiThread{nullptr};
    // Taken by the slot actions around the changes they make for a hosted plug-in.
    System::CCriticalSection pluginModelLock;

    struct SCustomWidgetFactory;
    std::vector<std::unique_ptr<SCustomWidgetFactory>> ownedWidgetFactories;

    Core::CEventProvider sizeChangedEvent;
    Core::CEventProvider stateChangedEvent;
    Core::TCommand<CAudioPluginSkinGUI> sizeCommand{this, &CAudioPluginSkinGUI::OnSkinSizeChanged};
    Core::TCommand<CAudioPluginSkinGUI> menuCommand{this, &CAudioPluginSkinGUI::ShowMenu};
    Core::TCommand<CAudioPluginSkinGUI> pluginChangeCommand{this, &CAudioPluginSkinGUI::OnPluginChange};
    Core::TCommand<CAudioPluginSkinGUI> learnCommand{this, &CAudioPluginSkinGUI::OnLearnMessage};
    Core::TCommand<CAudioPluginSkinGUI> persistentChangeCommand{this, &CAudioPluginSkinGUI::OnPersistentChange};
    // The four commands handed to the exposed objects.
    Core::TCommand<CAudioPluginSkinGUI> changeCommand{this, &CAudioPluginSkinGUI::OnPluginObjectChanged};
    Core::TCommand<CAudioPluginSkinGUI> nonTriggerChangeCommand{this, &CAudioPluginSkinGUI::OnPluginObjectChanged};
    Core::TCommand<CAudioPluginSkinGUI> inputMIDIChangeCommand{this, &CAudioPluginSkinGUI::OnMIDISettingChanged};
    Core::TCommand<CAudioPluginSkinGUI> outputMIDIChangeCommand{this, &CAudioPluginSkinGUI::OnMIDISettingChanged};
};

} // namespace Velmo::Audio::Plugin
