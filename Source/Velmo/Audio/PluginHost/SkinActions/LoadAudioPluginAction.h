#pragma once

// The skin action of one hosted plug-in slot ("load_plugin_action"): binds the slot (a custom
// property holding a hosted plug-in value) to the skin objects that show and control it, shows
// the slot menu when executed, follows the slot's value (releasing the old instance, taking up
// the new one, setting the name, "loaded" and error objects), mirrors hosted parameters on the
// host's mapping controls during gestures, runs learn mode, loads, relocates and removes
// plug-ins and copies the slot to the object clipboard.
//
// Threads: everything runs on the thread that drives the skin's model (the GUI thread), except
// the events of hosted parameters and processors, which may come from any thread: they are
// posted to the application's thread invoker. Listener objects are deleted through the same
// invoker, after the work already posted for them.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/SkinActions/ImpulseCaptureAction.h"
#include "Velmo/Audio/PluginHost/ParameterListener.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine
{
class CObjectDataProvider;
namespace GUIActions
{
class CObjectDataReceiver;
}
} // namespace Velmo::AppEngine

namespace Velmo::Core
{
class ILock;
}

namespace Velmo::DataModel
{
template <class>
class CCustomPropertyDelayLoadHandler;
namespace Controls
{
class CStringControl;
}
namespace GUIWidgets
{
class CGUISysStringFineEditDialog;
}
} // namespace Velmo::DataModel

namespace Velmo::Audio::Plugin
{
class IAudioPlugin;
class IPluginEditor;
} // namespace Velmo::Audio::Plugin

namespace Velmo::GUI
{
class IMenu;
class IWidget;
} // namespace Velmo::GUI

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::Audio::PluginHost
{

class CParamsMappingTable;
class CPluginEditorWindow;
class IGenericPluginEditor;

// Makes the generic editor of plug-ins without an editor of their own, at a scale factor (the
// skin GUI gives MakeGenericPluginEditor<its skin GUI class>(), PluginEditorWidget.h).
using GenericPluginEditorMaker = std::function<std::unique_ptr<IGenericPluginEditor>(double scaleFactor)>;

class CLoadAudioPluginAction : public AppEngine::CBaseCustomAction
{
public:
    static constexpr char TypeName[] = "load_plugin_action";
    // Clipboard type of the custom name's raw data (with "PluginName").
    static constexpr char PluginNameClipboardType[] = "{A4DF3AE3-ED5B-4804-9290-FDBC9350A708}";
    // An editor position that is not set.
    static constexpr double UnsetPosition = 9999999.0;

    // Port (-1: all listed ports) and channel (0: all, 1 to 16) of a MIDI input route.
    struct MIDIInSpec
    {
        int port = -1;
        int channel = 0;
    };

    // A hosted parameter mirrored on a host control while the user moves it.
    class CMappedParameter : public CParameterListener
    {
    public:
        CMappedParameter(System::IThreadInvoker* invoker, Param* source, DataModel::ICaptureParam* target, double min,
                         double max);
        void Disconnect() override;
        DataModel::ICaptureParam* GetTarget() const { return target; }

    protected:
        void OnCaptureBegin() override;
        void OnValueChanged() override;
        void OnCaptureEnd() override;

    private:
        DataModel::ICaptureParam* target;
        Param* source;
        double min;
        double max;
        bool capturing = false;
    };

    // A hosted parameter that, touched while armed, gets mapped to the next free control.
    class CParamLearner : public CParameterListener
    {
    public:
        CParamLearner(System::IThreadInvoker* invoker, Param* parameter) : CParameterListener(invoker, parameter) {}
        CLoadAudioPluginAction* owner = nullptr;
        int index = -1;
        bool armed = false;

    protected:
        void OnCaptureBegin() override { Learn(); }
        void OnValueChanged() override { Learn(); }
        void OnCaptureEnd() override { Learn(); }

    private:
        void Learn();
    };

    // `lock` (the plug-in model lock) and `changeCommand` (run when the user changes the
    // hosted plug-in) are not owned and may be null.
    // `makeGeneric` may be empty: plug-ins without an editor then show an empty window.
    CLoadAudioPluginAction(const Containers::IConstNamedAttributes& attributes, Core::ILock* lock,
                           Core::ICommand* changeCommand, GenericPluginEditorMaker makeGeneric = {});
    CLoadAudioPluginAction(const CLoadAudioPluginAction&) = delete;
    CLoadAudioPluginAction& operator=(const CLoadAudioPluginAction&) = delete;
    ~CLoadAudioPluginAction() override;

    // ICustomAction
    // Also hands the log to the object-file sub-actions.
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override;
    bool Connect(AppEngine::IAppModelConnect& model) override;
    void Disconnect() override;
    // Shows the slot menu at the mouse cursor; the chosen command runs before it returns.
    void Execute() override;

    // Builds the slot menu into `menu` from the slot's current state (no pop-up).
    void BuildMenu(GUI::IMenu& menu);

    // Operations of the slot menu and its handlers.
    void ReleasePlugin();
    void CopyToClipboard();
    bool CanPasteParamsMap();
    // The clipboard holds a hosted plug-in value.
    bool CanPastePlugin();
    void PasteFromClipboard();
    void PasteFromClipboardWithMap();
    // The channel count the I/O editor would get: the larger of the connected input and
    // output counts, rounded (2 when neither is known).
    int GetAudioIOChannelCount() const;
    // Replaces the slot's value by a fresh copy that carries `map`; false when the map did not
    // change or the slot holds no hosted value.
    bool ApplyAudioIOMap(const DSP::CProcessorIOMap& map);
    void EditAudioIO();
    void CenterEditor();

    // Mapping and learn.
    bool AssignParam(CParamsMappingTable& table, int paramIndex);
    void StartLearn();
    void StopLearn();
    void ToggleLearnMode();
    bool IsLearning() const { return learnMode; }
    void RemoveMappedParameters();
    void RebuildMappedParameters();
    // AssignParam on a copy of the mapping table, stored inside a capture when it succeeds.
    bool SetAssignment(int paramIndex);
    // The "Reset All Assignments" item.
    void ResetAllAssignments() { SetAssignment(-1); }
    // The parameter items of "Params Map": an error box when no control is free.
    void AssignParameterFromMenu(int paramIndex);
    void MapAllParams();

    // Loading, relocation and removal.
    void LoadVSTFile();
    void LoadVST3File();
    void LoadPluginFile(const std::string& folder, const char* pattern, const char* kindName);
    // Puts the plug-in of the module at `path` into the slot as a file chosen by the user;
    // false when nothing was stored.
    bool LoadPluginFromPath(const std::string& path);
    void RelocateVSTPlugin();
    void RelocateVST3Plugin();
    void RemovePlugin();
    void CutPlugin();

    // Reactions and the editor entry points.
    void OnSlotValueChanged();
    void UpdatePluginName();
    void ShowEditor(bool show, bool updateParam);
    void ShowEditorOrReportError(bool show, bool updateParam);
    void ToggleEditor();
    // The show-editor param is on; without that param, the editor window is shown.
    bool IsEditorShown() const;
    // The editor window, created on first need and opened on the running plug-in's editor (or
    // the generic editor); placed at the position params and shown while the skin is alive.
    void OpenEditorWindow();
    // Moves the editor window to the position params, kept inside the virtual screen;
    // centred over its owner while a position is unset.
    void PlaceEditorWindow();
    void OnDelayedLoadDone();
    CPluginEditorWindow* GetEditorWindow() const { return editorWindow.get(); }
    // The window exists and has its native window.
    bool IsEditorWindowShown() const;

    // Preset files of the running plug-in (the "Presets" submenu).
    void LoadPresetFile();
    void SavePresetFileAs();
    const std::string& GetLastPresetPath() const { return lastPresetPath; }
    // Captures the running plug-in's impulse response into a file ("Capture As Impulse").
    void CaptureAsImpulse();
    // The "Rename..." item: a small string editor on the custom name at the menu point.
    void Rename();

    // Bypass, undo tracking and slot options.
    void ToggleBypass();
    void ToggleUndoTracking();
    void ToggleSuspendOnSilence();
    void ToggleAutoScale();
    void SetOversamplingRatio(int ratio);
    void SetOversamplingQuality(int quality);
    void ConnectMIDIInput(MIDIInSpec spec);
    void DisconnectMIDIInput(MIDIInSpec spec);
    void ConnectMIDIOutput(int port);
    void DisconnectMIDIOutput(int port);
    void SelectColor();

    // The object-file submenu's choice: loads the chosen file into the slot.
    void OnObjectFileChosen();
    // The "Save As..." item, when the object-file sub-actions exist.
    void SaveObjectFileAs();
    bool HasObjectFiles() const { return objectFiles != nullptr; }

    // State seen by tests and by the menu.
    int GetMappingIndex() const { return mappingIndex; }
    PluginItem* GetHeldPlugin() const { return plugin; }
    int GetMappedParametersCount() const { return int(mapped.size()); }
    int GetLearnersCount() const { return int(learners.size()); }
    bool IsLearnerArmed(int index) const;
    DSP::CAudioInitRecord GetAudioConfiguration() const;

private:
    using Param = DataModel::ICaptureParam;
    using ConstParam = DataModel::IConstCaptureParam;
    using String = DataModel::ICaptureString;
    using Property = DataModel::ICaptureCustomProperty;
    using Command = Core::TCommand<CLoadAudioPluginAction>;

    std::string Attribute(const char* name) const;
    // The slot's value as a hosted plug-in value, or null.
    const IAudioPluginPropertyValue* GetSlotValue() const;
    bool SlotIsAlive() const;
    bool InstanceRuns() const;
    Plugin::IAudioProcessor* GetProcessor() const;
    const CParamsMappingTable* GetMappingTable() const;
    // Stores a value in the slot inside a capture gesture.
    void StoreSlotValue(const DataModel::Objects::IDynamicPropertyValue& value, bool gesture);
    // Connects a new value to the slot's metadata, "global" and the audio configuration.
    void ConnectNewValue(DataModel::Objects::IDynamicPropertyValue& value) const;
    // A fresh copy of the slot's value made through its serialized form, or null.
    DataModel::Objects::IDynamicPropertyValue* MakeFreshCopy() const;
    void ResetCompanions(bool bypass);
    void OnMappingChanged();
    void OnCustomNameChanged();
    void OnAliveChanged();
    void OnEditorClosed();
    void OnEditorMoved();
    void OnShowEditorParamChanged();
    void OnWidgetEventReattach();
    void OnWidgetEventReopen();
    void OnWidgetEventClose();
    // Destroys the editor window's native window (closing the editor), when it has one.
    void HideEditorWindow();
    // Shows or hides the window as "alive" says.
    void ShowEditorWindowWhenAlive();
    // Always on top when the always-on-top param says so, else brought to the front.
    void RaiseEditorWindow();
    // Forgets the editor window: listeners removed, window deleted.
    void DeleteEditorWindow();
    Plugin::IPluginEditor* GetEditorOrGeneric(Plugin::IAudioPlugin& instance);
    void OnUndoParamChanged();
    void OnBypassParamChanged();
    void OnHostedCaptureBegin();
    void OnHostedValueChanged();
    void OnHostedCaptureEnd();
    void OnProcessorChanged();
    void UpdateBypassFromProcessor();
    void NotifyChange();
    void FinishGesture();
    // Runs `method` on the invoker's thread: at once when already there, else posted; posted
    // work is dropped once the hosted listeners are gone.
    void RunOnInvoker(void (CLoadAudioPluginAction::*method)());
    // Posts `method` to the invoker's thread also when already there: for work that takes the
    // model lock, which a hosted event's listener must not take inside the event's own lock.
    void PostToInvoker(void (CLoadAudioPluginAction::*method)());
    void AddHostedListeners();
    void RemoveHostedListeners();
    void ReportLoadError();
    void ApplyMIDIRouting(bool input, bool connect, int port, int channel);
    void AddMenuItem(GUI::IMenu& menu, const char* text, void (CLoadAudioPluginAction::*method)(), bool enabled = true,
                     bool checked = false);
    void BuildParamsMenu(GUI::IMenu& menu);
    void BuildMIDIMenus(GUI::IMenu& menu);
    void BuildOversamplingMenu(GUI::IMenu& menu);
    // The "load_save_" sub-actions and the shared directory menu.
    struct SObjectFiles;
    struct SObjectFilesDeleter
    {
        void operator()(SObjectFiles* files) const;
    };
    void CreateObjectFiles(const Containers::IConstNamedAttributes& source);
    bool ConnectObjectFiles(AppEngine::IAppModelConnect& model);
    void DisconnectObjectFiles();
    // Adds the directory menu (refreshed, bound to the action's selected-path string) to the
    // slot menu; UnbindObjectFilesMenu undoes the binding after the pop-up.
    void AddObjectFilesMenu(GUI::IMenu& menu);
    void UnbindObjectFilesMenu();

    // Factory objects.
    // The model lock (shared by the slot actions of one GUI) is taken around the changes made
    // for a hosted plug-in's notices. Lock order: the model lock comes before any lock of a
    // hosted plug-in's event providers (their listeners run inside those), so a listener never
    // takes the model lock inline: it posts the work (PostToInvoker). No lock is held across a
    // modal run (the slot menu, dialogs, message boxes): a hosted editor keeps running inside
    // it and may raise its events from any thread.
    Core::ILock* modelLock;
    Core::ICommand* changeCommand;

    // Attribute texts.
    std::vector<std::pair<std::string, std::string>> attributes;
    int configuredMappingIndex = -1;
    int mappingIndex = -1;
    bool enableCopyPaste = true;
    std::string noPluginString;
    std::string displayPrefix;
    std::vector<std::string> mappingParamIds;
    std::vector<std::string> mappingNameIds;
    std::vector<std::string> mappingEnabledIds;
    std::vector<std::string> midiInputPorts;
    std::vector<std::string> midiOutputPorts;

    // Objects found by Connect.
    Property* pluginProperty = nullptr;
    DataModel::IConstCaptureCustomProperty* pluginPropertyConst = nullptr;
    ConstParam* sampleRate = nullptr;
    ConstParam* maxBlockSize = nullptr;
    ConstParam* connectedInputs = nullptr;
    ConstParam* connectedOutputs = nullptr;
    ConstParam* inputBusses = nullptr;
    ConstParam* outputBusses = nullptr;
    ConstParam* alive = nullptr;
    GUI::IWidget* widget = nullptr;
    Runtime::IDynamicObject* global = nullptr;
    ConstParam* zoom = nullptr;
    String* nameString = nullptr;
    String* customNameString = nullptr;
    Param* errorParam = nullptr;
    Param* loadedParam = nullptr;
    Param* bypassParam = nullptr;
    Param* showEditorParam = nullptr;
    Param* hPositionParam = nullptr;
    Param* vPositionParam = nullptr;
    Param* undoParam = nullptr;
    Param* colorParams[3] = {nullptr, nullptr, nullptr};
    ConstParam* alwaysOnTop = nullptr;
    String* vstPathString = nullptr;
    Property* mappingProperty = nullptr;
    Property* midiRoutingProperty = nullptr;
    String* messageString = nullptr;
    std::vector<Param*> mappingControls;
    std::vector<String*> mappingNames;
    std::vector<Param*> mappingEnabled;
    System::IThreadInvoker* invoker = nullptr;

    // Runtime state.
    PluginItem* plugin = nullptr;
    Plugin::IAudioProcessor* listenedProcessor = nullptr;
    std::vector<Param*> listenedParams;
    std::vector<CMappedParameter*> mapped;
    std::vector<CParamLearner*> learners;
    bool learnMode = false;
    bool mappingsPending = false;
    // Read by hosted plug-ins' threads at a gesture's end.
    std::atomic<bool> undoTracking{true};
    bool showParamEcho = true;
    std::mutex trackingMutex;
    int captureDepth = 0;
    bool changePending = false;
    std::string lastPresetPath;
    Core::C2DPoint menuPoint;
    GenericPluginEditorMaker makeGeneric;
    std::string genericEditorSkinPath;
    std::unique_ptr<IGenericPluginEditor> genericEditor;
    std::unique_ptr<CPluginEditorWindow> editorWindow;
    // While the action writes the position params itself they do not move the window.
    bool positionsDetached = false;
    CCapturePluginAsImpulseAction impulseCapture;
    std::unique_ptr<DataModel::Controls::CStringControl> renameControl;
    std::unique_ptr<DataModel::GUIWidgets::CGUISysStringFineEditDialog> renameDialog;
    std::unique_ptr<DataModel::CCustomPropertyDelayLoadHandler<Property>> delayLoad;
    std::unique_ptr<SObjectFiles, SObjectFilesDeleter> objectFiles;
    // Carriers of the "copy_paste_extra_object_id" object's data ("AudioPluginExtraData").
    std::unique_ptr<AppEngine::CObjectDataProvider> extraProvider;
    std::unique_ptr<AppEngine::GUIActions::CObjectDataReceiver> extraReceiver;
    Command objectFileChosen{this, &CLoadAudioPluginAction::OnObjectFileChosen};
    // Counted up whenever the hosted listeners go (plug-in released, action disconnected):
    // their posted work runs only while it holds the value it had at the post. Shared with
    // the posts, never replaced, so that any thread may read it.
    const std::shared_ptr<std::atomic<unsigned>> hostedGeneration = std::make_shared<std::atomic<unsigned>>(0);

    Command slotChanged{this, &CLoadAudioPluginAction::OnSlotValueChanged};
    Command mappingChanged{this, &CLoadAudioPluginAction::OnMappingChanged};
    Command customNameChanged{this, &CLoadAudioPluginAction::OnCustomNameChanged};
    Command aliveChanged{this, &CLoadAudioPluginAction::OnAliveChanged};
    Command undoChanged{this, &CLoadAudioPluginAction::OnUndoParamChanged};
    Command bypassChanged{this, &CLoadAudioPluginAction::OnBypassParamChanged};
    Command hostedCaptureBegin{this, &CLoadAudioPluginAction::OnHostedCaptureBegin};
    Command hostedValueChanged{this, &CLoadAudioPluginAction::OnHostedValueChanged};
    Command hostedCaptureEnd{this, &CLoadAudioPluginAction::OnHostedCaptureEnd};
    Command processorChanged{this, &CLoadAudioPluginAction::OnProcessorChanged};
    Command showEditorChanged{this, &CLoadAudioPluginAction::OnShowEditorParamChanged};
    Command positionChanged{this, &CLoadAudioPluginAction::PlaceEditorWindow};
    Command editorClosed{this, &CLoadAudioPluginAction::OnEditorClosed};
    Command editorMoved{this, &CLoadAudioPluginAction::OnEditorMoved};
    Command widgetReattach{this, &CLoadAudioPluginAction::OnWidgetEventReattach};
    Command widgetReopen{this, &CLoadAudioPluginAction::OnWidgetEventReopen};
    Command widgetClose{this, &CLoadAudioPluginAction::OnWidgetEventClose};
    Command delayedLoadDone{this, &CLoadAudioPluginAction::OnDelayedLoadDone};
};

// Makes slot actions; holds the plug-in model lock and the change-notification command of the
// plug-in GUI that registers it (neither owned).
class CLoadAudioPluginActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    // `makeGeneric`: the generic editor of the actions' editor windows (may be empty).
    CLoadAudioPluginActionFactory(Core::ILock* lock, Core::ICommand* changeCommand,
                                  GenericPluginEditorMaker makeGeneric = {})
        : lock(lock), changeCommand(changeCommand), makeGeneric(std::move(makeGeneric))
    {
    }
    ICustomActionFactory* Clone() const override
    {
        return new CLoadAudioPluginActionFactory(lock, changeCommand, makeGeneric);
    }
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;

private:
    Core::ILock* lock;
    Core::ICommand* changeCommand;
    GenericPluginEditorMaker makeGeneric;
};

} // namespace Velmo::Audio::PluginHost
