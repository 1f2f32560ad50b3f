/*
 * Runs a plug-in's editor window: it loads a skin into a widget inside the host's window and ties
 * the plug-in's objects to it. Connect copies the plug-in's pointers into a record, Open creates
 * the window and loads the skin, and Close destroys the window but keeps the widget. A timer then
 * drives idle work and turns flagged changes into undo steps. Values a host stores or restores
 * before the widget exists live in a kept state, which the widget takes over under a lock. Notices
 * of a state load go to the GUI thread, where a counter holds back change reports while it is
 * above zero.
 */
#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"
#include "Velmo/Audio/Plugin/GUI/GenericEditorSkinVariables.h"

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/CustomWidget.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinWidgetCompanions.h"
#include "Platform/Win32/Menus.h"
#include "Velmo/Audio/Plugin/AudioPluginDataPath.h"
#include "Velmo/GUI/Dialogs/FileDialog.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/PluginEditorWidget.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginParameterActions.h"
#include "Velmo/Audio/Plugin/AudioPluginDefaultSettings.h"
#include "Velmo/Audio/Plugin/GUI/MIDISetupDialog.h"
#include "Velmo/Audio/Plugin/GUI/PluginSettingsDialog.h"
#include "Velmo/Audio/Plugin/PluginInternalsInterfaces.h"
#include "Velmo/Audio/Plugin/PluginSkinObjects.h"
#include "Velmo/Audio/Plugin/PluginSkinVariables.h"
#include "Velmo/Audio/Plugin/PresetsManager.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ButtonKinds.h"
#include "Velmo/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/Serialization/HistoryManager.h"
#include "Velmo/System/ThreadInvoker.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <map>

namespace Velmo::Audio::Plugin
{

namespace
{
// The period of the UI timer that runs the internals' idle work.
constexpr Win32::UINT IdlePeriodMs = 50;

// The skin-variable table of the model factory, seen as a table the variables are written to.
class CSkinVariables : public virtual Containers::INamedAttributes
{
public:
    // The model is held by reference, so this object must not outlive it; LoadSkinPath makes one
    // on the stack for each load.
    explicit CSkinVariables(AppEngine::ICustomAppModel& model) : model(model) {}
    void SetValue(const char* name, const char* value) override
    {
        // Each variable goes to two places: the model, where the skin finds it, and a record of
        // our own, from which the reading half of the interface is answered.
        model.SetVariable(name, value);
        written.SetValue(name, value);
    }
    const char* GetValue(const char* name) const override { return written.GetValue(name); }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        return written.CreateNamesIterator();
    }
    Containers::IConstValueIterator<const char*>* CreateValuesIterator() const override
    {
        return written.CreateValuesIterator();
    }
    // Remove and Clear work on the record alone; a variable already handed to the model stays
    // there.
    void Remove(const char* name) override { written.Remove(name); }
    void Clear() override { written.Clear(); }

private:
    AppEngine::ICustomAppModel& model;
    Containers::CNamedAttributes written;
};

// The open GUIs by their skin window (GUI thread).
std::map<Win32::HWND, CAudioPluginSkinGUI*>& SkinGUIWindows()
{
    // Built at the first call and used without a lock. Open adds the entry, and Close or the
    // window's WM_NCDESTROY takes it out, so an entry stands exactly as long as WindowProc is
    // installed for that GUI.
    static std::map<Win32::HWND, CAudioPluginSkinGUI*> windows;
    return windows;
}

// CPU time used by the calling thread, not wall-clock time: waiting for a disk or a lock does not
// count. Only the difference of two calls on the same thread means something. 2 s and 500000000 ns
// give 2.5.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Takes over an array made with new[] and frees it, so the caller must not use the pointer again.
// Null gives an empty string, and delete[] on null does nothing.
std::string TakeText(char* text)
{
    std::string copy = text != nullptr ? text : "";
    delete[] text;
    return copy;
}

// A command that runs the state-load reaction on the GUI thread.
class CStateLoadCommand : public Core::ICommand
{
public:
    // The GUI is kept as a bare pointer, so it has to be alive when the command runs. The begin
    // flag is passed on to the method: true raises the load count, false lowers it.
    CStateLoadCommand(CAudioPluginSkinGUI* gui, void (CAudioPluginSkinGUI::*method)(bool), bool begin)
        : gui(gui), method(method), begin(begin)
    {
    }
    void Execute() override { (gui->*method)(begin); }

private:
    CAudioPluginSkinGUI* gui;
    void (CAudioPluginSkinGUI::*method)(bool);
    bool begin;
};
// The actions the GUI offers its skins: a preset file loaded into the plug-in, the plug-in's
// state saved as a preset file the user names, a step of the undo history back or forward.
enum class EGUIAction
{
    LoadPreset,
    SavePreset,
    Undo,
    Redo
};

// One action of a skin, bound to the GUI that registered it. Only LoadPreset needs something from
// the skin's model, the string with the file's path; the other kinds work on the GUI alone.
class CGUIAction : public AppEngine::CBaseCustomAction
{
public:
    CGUIAction(CAudioPluginSkinGUI& gui, EGUIAction kind, std::string pathStringId)
        : gui(gui), kind(kind), pathStringId(std::move(pathStringId))
    {
    }
    bool Connect(AppEngine::IAppModelConnect& model) override
    {
        // The other kinds have nothing to look up, so they connect even when the skin gives no
        // string id.
        if (kind != EGUIAction::LoadPreset)
            return true;
        // A missing string is reported to the message log by the lookup and makes the connection
        // fail. The pointer belongs to the model, which is why Disconnect drops it.
        path = AppEngine::GetObjectById<DataModel::ICaptureString>(model, pathStringId.c_str(), GetMessageLog(),
                                                                   "string");
        return path != nullptr;
    }
    void Disconnect() override { path = nullptr; }
    void Execute() override
    {
        switch (kind)
        {
        case EGUIAction::LoadPreset:
            // A null or empty path is passed over silently: the skin's string may simply not be
            // filled in yet. The text is copied first, so the load does not depend on the captured
            // string staying as it is while the preset changes the plug-in's values.
            if (path != nullptr && path->GetValue() != nullptr && *path->GetValue() != '\0')
                gui.LoadPresetFile(std::string(path->GetValue()).c_str());
            break;
        case EGUIAction::SavePreset:
            gui.SavePresetFileAs();
            break;
        case EGUIAction::Undo:
            gui.Undo();
            break;
        case EGUIAction::Redo:
            gui.Redo();
            break;
        }
    }

private:
    CAudioPluginSkinGUI& gui;
    EGUIAction kind;
    std::string pathStringId;
    DataModel::ICaptureString* path = nullptr;
};

// Makes actions of one fixed kind, so the same class is registered four times under four names. A
// clone carries the same GUI reference and kind and nothing else.
class CGUIActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    CGUIActionFactory(CAudioPluginSkinGUI& gui, EGUIAction kind) : gui(gui), kind(kind) {}
    ICustomActionFactory* Clone() const override { return new CGUIActionFactory(gui, kind); }
    // "file_path_string_id": the string holding the preset file's path (load_preset_action).
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        const char* pathId = attributes.GetValue("file_path_string_id");
        // A missing attribute becomes an empty id. That matters only to LoadPreset, which looks
        // the id up in Connect; the other kinds never read it.
        return new CGUIAction(gui, kind, pathId != nullptr ? pathId : "");
    }

private:
    CAudioPluginSkinGUI& gui;
    EGUIAction kind;
};
// The folders skin scripts may reach besides the skin's own: the module's data folder and
// the data and user folders the plug-in names.
std::vector<std::string> ScriptFolders(const IAudioPluginDataPath& paths)
{
    // Null and empty folders are left out, and the order is module data, plug-in data, user data,
    // user documents. Equal folders are not merged here; LoadSkinPath does that where it needs a
    // list without repeats.
    std::vector<std::string> folders;
    char* text = nullptr;
    if (System::GetModuleDataFolderPath(text) && text != nullptr && *text != '\0')
        folders.emplace_back(text);
    // Runs whether or not the call succeeded, so text has to start as null.
    delete[] text;
    for (const char* folder : {paths.GetDataPath(), paths.GetUserDataPath(), paths.GetUserDocumentsPath()})
        if (folder != nullptr && *folder != '\0')
            folders.emplace_back(folder);
    return folders;
}

// A skin that gives itself no size ("width" and "height" left out) takes the size of what it
// shows: the extent of its root's children, as laid out.
void FitSkinWithoutSize(AppEngine::CGUISkinWidget& widget)
{
    // Does nothing when both sides of the root are positive. If either one is missing, both are
    // replaced by the extent of the children, so a skin that gives only its width gets a measured
    // width too.
    GUI::ILightWidget* root = widget.GetLightWidget();
    if (root == nullptr || (root->GetSize().width > 0 && root->GetSize().height > 0))
        return;
    Core::C2DSize content;
    std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(root->GetChildren());
    if (children != nullptr)
        for (children->Begin(); !children->IsAtEnd(); children->Next())
            if (const GUI::ILightWidget* child = children->Get())
            {
                const Core::C2DPoint at = child->GetPosition();
                const Core::C2DSize size = child->GetSize();
                // Keeps the furthest right and bottom edges, measured from the root's origin.
                // Children of 200x100 at (0,0) and 100x40 at (150,80) give 250x120: max(200,
                // 150+100) and max(100, 80+40).
                content.width = std::max(content.width, at.x + size.width);
                content.height = std::max(content.height, at.y + size.height);
            }
    // No child with a visible extent: the sizes stay as they were rather than being set to zero.
    if (content.width <= 0 || content.height <= 0)
        return;
    // Widget and root both get the size, so that the outer window and the skin's root agree.
    widget.SetSize(content);
    root->SetSize(content);
}

} // namespace

struct CAudioPluginSkinGUI::SCustomWidgetFactory
{
    std::unique_ptr<AppEngine::ICustomWidgetFactory> factory;
};

IPluginGUI* CAudioPluginSkinGUI::Create()
{
    return new CAudioPluginSkinGUI();
}

// Either keptState or skinWidget holds the skin's values, never both: the constructor makes the
// first, and GetSkinWidget exchanges it for the second.
CAudioPluginSkinGUI::CAudioPluginSkinGUI() : keptState(std::make_unique<AppEngine::CModelState>()) {}

// Builds and wires a widget without touching the members that other threads read, so GetSkinWidget
// can call it before taking the lock. The listeners added here are commands of this object, and
// the destructor takes them off again.
std::unique_ptr<AppEngine::CGUISkinWidget> CAudioPluginSkinGUI::MakeSkinWidget()
{
    auto widget = std::make_unique<AppEngine::CGUISkinWidget>(connections.GetCustomPropertyInitFactory());
    if (auto* root = dynamic_cast<AppEngine::CInternalSkinLightWidget*>(widget->GetLightWidget()))
        root->GetSkinMouseTarget().SetDefaultRightClickCommand(&menuCommand, 0);
    widget->GetSizeChangedEvent().AddListener(sizeCommand);
    widget->GetPersistentChangeEvent().AddListener(persistentChangeCommand);
    RegisterPluginHostFactories(*widget);
    RegisterGUIActionFactories(*widget);
    return widget;
}

// Makes the widget at the first call and returns the same one afterwards; it outlives Close, so
// registered factories and the skin's values carry over to the next Open.
AppEngine::CGUISkinWidget& CAudioPluginSkinGUI::GetSkinWidget()
{
    if (skinWidget != nullptr)
        return *skinWidget;
    // Built outside the lock, so a host thread that saves or restores state waits only for the
    // short handover below.
    std::unique_ptr<AppEngine::CGUISkinWidget> widget = MakeSkinWidget();
    {
        // The host's threads see either the kept state or the widget holding it.
        std::lock_guard<std::mutex> lock(stateLock);
        // The order counts: the state is copied first and the initializer set after it, so the
        // connections' factory is in force whatever the copied state brought along. Only then is
        // the kept state given up.
        widget->GetModelState() = *keptState;
        widget->SetPropertyInitializer(connections.GetCustomPropertyInitFactory());
        keptState.reset();
        skinWidget = std::move(widget);
    }
    // Set once the widget is in place. Until then BeginStateLoad and EndStateLoad find null here
    // and apply their notice directly.
    guiThread = &skinWidget->GetThreadInvoker();
    return *skinWidget;
}

// The names are what skin files refer to, so changing one breaks the skins that use it.
// MakeSkinWidget registers them before the widget can load a skin.
void CAudioPluginSkinGUI::RegisterGUIActionFactories(AppEngine::CGUISkinWidget& widget)
{
    AppEngine::CSkinModelFactory& models = widget.GetFactory().GetHandler().GetModelFactory();
    models.RegisterActionFactory("load_preset_action", new CGUIActionFactory(*this, EGUIAction::LoadPreset), true);
    models.RegisterActionFactory("save_preset_action", new CGUIActionFactory(*this, EGUIAction::SavePreset), true);
    models.RegisterActionFactory("Undo", new CGUIActionFactory(*this, EGUIAction::Undo), true);
    models.RegisterActionFactory("Redo", new CGUIActionFactory(*this, EGUIAction::Redo), true);
}

// The plug-in slots' action and menu, the hosted plug-ins' parameter and preset actions and
// the embedded editor widget, which every skin of a plug-in may use.
void CAudioPluginSkinGUI::RegisterPluginHostFactories(AppEngine::CGUISkinWidget& widget)
{
    AppEngine::CSkinModelFactory& models = widget.GetFactory().GetHandler().GetModelFactory();
    // The factory gets the addresses of a lock and a command that are members of this GUI, so the
    // widget owning the factories must go before they do.
    models.RegisterActionFactory("load_plugin_action",
                                 new PluginHost::CLoadAudioPluginActionFactory(&pluginModelLock, &pluginChangeCommand,
                                     PluginHost::MakeGenericPluginEditor<CAudioPluginSkinGUI>()),
                                 true);
    PluginHost::RegisterPluginParameterActionFactories(models);
    widget.GetFactory().GetHandler().RegisterCustomWidgetFactory(
        PluginHost::CPluginEditorWidgetFactory::WidgetType,
        new PluginHost::CPluginEditorWidgetFactory(PluginHost::MakeGenericPluginEditor<CAudioPluginSkinGUI>()), 1);
}

// Closes the window first, then takes the listeners off and destroys the widget while the
// connections are still filled in.
CAudioPluginSkinGUI::~CAudioPluginSkinGUI()
{
    Close();
    // Close returns early when there is no window, for instance after the parent window took it
    // along, so a running learn is ended here as well.
    StopLearn();
    if (skinWidget == nullptr)
        return;
    // Taken off before the widget goes, so that its teardown cannot call back into a GUI that is
    // half destroyed.
    skinWidget->GetPersistentChangeEvent().RemoveListener(persistentChangeCommand);
    skinWidget->GetSizeChangedEvent().RemoveListener(sizeCommand);
    // The skin's objects listen to the plug-in's sources: they go before the record is cleared.
    skinWidget.reset();
}

// Tells the notify object of changes only: Open on an editor that is already connected sends
// nothing. The object is read from the current connections, so Connect has to send the disconnect
// before it replaces them.
void CAudioPluginSkinGUI::SetConnected(bool value)
{
    if (connected == value)
        return;
    // Set before the notice, so a nested call with the same value returns at once.
    connected = value;
    if (IConnectNotify* notify = connections.GetConnectNotify())
        notify->SetConnected(value);
}

// Replaces all the plug-in's sources. The source object itself is not kept, but the objects it
// returns are, so they must live until the next Connect or the end of this GUI. Null clears the
// record and leaves an open window without a skin.
void CAudioPluginSkinGUI::Connect(IPluginGUIConnections* source)
{
    // Remembered before anything is taken down, because it decides at the end whether the skin is
    // loaded again.
    const bool open = IsOpen();
    SetConnected(false);
    StopLearn();
    // The skin's objects read the old sources: they are dropped before the record changes.
    if (skinWidget != nullptr)
        skinWidget->UnloadSkin();
    if (source != nullptr)
    {
        // Filled in completely before it replaces the record, so the record is never a mix of old
        // and new sources.
        CGUIConnections copy;
        copy.productInfo = source->GetProductInfo();
        copy.packageInfo = source->GetPackageInfo();
        copy.processInfo = source->GetProcessInfo();
        copy.SetPluginFormat(source->GetPluginFormat());
        copy.selectedIOConfiguration = source->GetSelectedIOConfigurationValue();
        copy.connectedInputsCount = source->GetConnectedInputsCountValue();
        copy.connectedOutputsCount = source->GetConnectedOutputsCountValue();
        copy.inputBussesCount = source->GetInputBussesCountValue();
        copy.outputBussesCount = source->GetOutputBussesCountValue();
        copy.latency = source->GetLatencyValue();
        copy.inputParams = source->GetInputParams();
        copy.inputStrings = source->GetInputStrings();
        copy.inputCurves = source->GetInputCurves();
        copy.inputSurfaces = source->GetInputSurfaces();
        copy.inputCustomProperties = source->GetInputCustomProperties();
        copy.outputParams = source->GetOutputParams();
        copy.privateOutputParams = source->GetPrivateOutputParams();
        copy.outputStrings = source->GetOutputStrings();
        copy.outputCurves = source->GetOutputCurves();
        copy.outputSurfaces = source->GetOutputSurfaces();
        copy.outputCustomProperties = source->GetOutputCustomProperties();
        copy.pluginModel = source->GetPluginModel();
        copy.serializable = source->GetSerializable();
        copy.historyManager = source->GetHistoryManager();
        copy.midiController = source->GetMIDIController();
        copy.midiControllerInfo = source->GetMIDIControllerInfo();
        copy.defaultSettings = source->GetDefaultSettings();
        copy.midiInputDefault = source->GetMIDIInputDefaultValue();
        copy.midiOutputDefault = source->GetMIDIOutputDefaultValue();
        copy.programChangeChannel = source->GetProgramChangeChannelValue();
        copy.cycleNextPrevPresetInBank = source->GetCycleNextPrevPresetInBankValue();
        copy.presetsManager = source->GetPresetsManager();
        copy.dataPaths = source->GetDataPaths();
        copy.sampleRate = source->GetSampleRateValue();
        copy.maxBlockSize = source->GetMaxBlockSizeValue();
        copy.configuration = source->GetConfiguration();
        copy.idleCommand = source->GetIdleCommand();
        copy.customPropertyInitFactory = source->GetCustomPropertyInitFactory();
        copy.dspStatePropertyFactory = source->GetDSPStatePropertyFactory();
        copy.audioEngineControl = source->GetAudioEngineControl();
        copy.connectNotify = source->GetConnectNotify();
        copy.cpuMeter = source->GetCpuMeter();
        connections = copy;
    }
    else
        connections.Clear();
    if (skinWidget != nullptr)
        skinWidget->SetPropertyInitializer(connections.GetCustomPropertyInitFactory());
    else
    {
        // A host thread may be reading or writing the kept state through Serialize or DeSerialize,
        // hence the lock.
        std::lock_guard<std::mutex> lock(stateLock);
        keptState->SetPropertyInitializer(connections.GetCustomPropertyInitFactory());
    }
    // For a closed editor this is all that happens: the next Open sees the flag and loads the skin
    // with the new sources.
    reloadWanted = true;
    if (open && source != nullptr)
    {
        LoadSkin();
        SetConnected(true);
    }
}

// Picks the skin in this order: the owner's explicit file, the file chosen in the settings, the
// settings' default and, without settings, the data path's default. Only the chosen file is tested
// for existence here; LoadSkinPath tests whichever is returned. With report false a missing file
// is not logged.
std::string CAudioPluginSkinGUI::GetSkinFileToLoad(bool report) const
{
    if (!explicitSkinFile.empty())
        return explicitSkinFile;
    if (IAudioPluginDefaultSettings* settings = connections.GetDefaultSettings())
    {
        char* text = nullptr;
        settings->GetSkinFile(&text);
        const IAudioPluginDataPath* paths = connections.GetDataPaths();
        // TakeText frees the array GetSkinFile made, so text is set to null again before it is
        // used for the default file.
        std::string path = CPluginSettingsDialog::ResolveSkinFile(TakeText(text), paths ? paths->GetDataPath() : nullptr);
        if (!path.empty() && System::FileExists(path.c_str()))
            return path;
        text = nullptr;
        settings->GetDefaultSkinFile(&text);
        std::string fallback = TakeText(text);
        // The file was moved or deleted since it was chosen: the editor still opens.
        if (report && path != fallback)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                         "the skin file \"%s\" does not exist; the default skin \"%s\" is shown",
                                         path.c_str(), fallback.c_str());
        return fallback;
    }
    if (const IAudioPluginDataPath* paths = connections.GetDataPaths())
        return paths->GetDefaultSkinFilePath() ? paths->GetDefaultSkinFilePath() : "";
    return {};
}

// The path the widget really loaded. It differs from GetSkinFileToLoad when LoadSkin had to fall
// back, and is empty when there is no widget.
std::string CAudioPluginSkinGUI::GetLoadedSkinFile() const
{
    return skinWidget != nullptr ? skinWidget->GetLoadedPath() : std::string();
}

// Sets the owner's own skin, which goes before the one in the settings; null or empty gives the
// choice back to the settings.
void CAudioPluginSkinGUI::SetSkinFile(const char* path)
{
    Core::CCharString normalized(path != nullptr ? path : "");
    // Normalized before the comparison, so another spelling of the same path does not cause a
    // reload.
    if (!normalized.IsEmpty())
        System::NormalizePath(normalized);
    const std::string text = normalized.GetCString() ? normalized.GetCString() : "";
    if (text == explicitSkinFile)
        return;
    explicitSkinFile = text;
    reloadWanted = true;
    if (IsOpen())
        LoadSkin();
}

// The same default that GetSkinFileToLoad ends with, without looking at the explicit or chosen
// file. The path comes back as stored; LoadSkin normalizes it before comparing.
std::string CAudioPluginSkinGUI::GetDefaultSkinFile() const
{
    if (IAudioPluginDefaultSettings* settings = connections.GetDefaultSettings())
    {
        char* text = nullptr;
        settings->GetDefaultSkinFile(&text);
        return TakeText(text);
    }
    if (const IAudioPluginDataPath* paths = connections.GetDataPaths())
        return paths->GetDefaultSkinFilePath() ? paths->GetDefaultSkinFilePath() : "";
    return {};
}

bool CAudioPluginSkinGUI::LoadSkin()
{
    return LoadSkin(GetSkinFileToLoad(true));
}

// Tries the path and then, once, the default skin. True therefore means that a skin is shown, not
// that it is the one asked for; GetLoadedSkinFile tells which.
bool CAudioPluginSkinGUI::LoadSkin(const std::string& path)
{
    // Cleared before the attempt, so a skin that fails is not tried again by a repeated Open of
    // the same window.
    reloadWanted = false;
    StopLearn();
    if (LoadSkinPath(path))
        return true;
    std::string fallback = GetDefaultSkinFile();
    Core::CCharString normalized(fallback.c_str());
    if (!normalized.IsEmpty())
        System::NormalizePath(normalized);
    fallback = normalized.GetCString() != nullptr ? normalized.GetCString() : "";
    // Without a default, or when the default is what just failed, a second attempt would gain
    // nothing.
    if (fallback.empty() || fallback == path)
        return false;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                 "the skin \"%s\" failed to load; the default skin \"%s\" is shown", path.c_str(),
                                 fallback.c_str());
    return LoadSkinPath(fallback);
}

// Loads one file in a fixed order: unload, variables, folder rules, parse, plug-in objects, scale,
// build. The variables and folders have to be set before the parse and the objects exposed before
// the build, since each stage uses what the earlier ones put in place.
bool CAudioPluginSkinGUI::LoadSkinPath(const std::string& path)
{
    AppEngine::CGUISkinWidget& widget = GetSkinWidget();
    // Unloaded before the file is checked, so a failed load leaves the widget empty instead of
    // showing a skin with outdated sources.
    widget.UnloadSkin();
    if (path.empty() || !System::FileExists(path.c_str()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "the plug-in has no skin to show (\"%s\")",
                                     path.c_str());
        return false;
    }
    AppEngine::CSkinModelFactory& modelFactory = widget.GetFactory().GetHandler().GetModelFactory();
    CSkinVariables variables(modelFactory);
    DefinePluginSkinVariables(connections, variables);
    if (genericEditorVariables)
        DefineGenericEditorSkinVariables(connections, variables);
    // "system" follows the user's global setting, read by the module's own settings class.
    auto* settings = dynamic_cast<CAudioPluginDefaultSettings*>(connections.GetDefaultSettings());
    // Without settings, or with settings of another class, the cast gives null and the command is
    // switched off. It is set at every load, so a changed setting takes effect with the next one.
    AngelScriptEngine::CASEngine::SetSystemCommandEnabled(settings != nullptr && settings->IsScriptSystemCommandEnabled());
    if (const IAudioPluginDataPath* paths = connections.GetDataPaths())
    {
        AngelScriptEngine::SetScriptFileRoots(ScriptFolders(*paths));
        // Skins write only into their own data folders below the plug-in's user data folder
        // and download only into its documents folder (SkinDataFolders.h).
        std::string userData = paths->GetUserDataPath() ? paths->GetUserDataPath() : "";
        // Trailing slashes are cut so that the joined path has just one: "D:/Data//" becomes
        // "D:/Data" and then "D:/Data/Skin data".
        while (!userData.empty() && userData.back() == '/')
            userData.pop_back();
        AppEngine::SetSkinWriteFolders(
            {userData.empty() ? std::string() : userData + "/Skin data",
             paths->GetUserDocumentsPath() ? paths->GetUserDocumentsPath() : ""});
        // The skin's file menus list the plug-in's own folders too (its presets among them).
        std::vector<std::string> allowed = AppEngine::GetProductFolders();
        // The product's folders come first, and a plug-in folder is added only if the list does
        // not hold the same text yet.
        for (std::string& folder : ScriptFolders(*paths))
            if (std::find(allowed.begin(), allowed.end(), folder) == allowed.end())
                allowed.push_back(std::move(folder));
        AppEngine::SetOpenUrlFolders(allowed);
    }
    // The skin's data folder is there before any sub-skin of it asks for one: every file below
    // the skin's folder shares it and its disk quota.
    AppEngine::GetSkinDataFolder(path, true);

    // Reset first, so a load that fails during the parse does not leave the figures of the
    // previous skin.
    loadTimes = SLoadTimes();
    const double start = ThreadSeconds();
    // Parses the file and creates the model the plug-in's objects are put into. Null means the
    // file could not be used, and nothing has been exposed yet.
    AppEngine::CSkinModelExposure* exposure = widget.PrepareSkinFile(path.c_str());
    if (exposure == nullptr)
        return false; // reported by the skin widget
    const double prepared = ThreadSeconds();
    // The commands are members of this GUI and are called when the exposed objects change; the
    // change command's effect ends up in the flags SaveChangesToHistory reads. This has to come
    // before LoadSkinFile, which connects the skin's controls to these objects.
    ExposePluginObjects(connections, widget.GetSkinData().GetSkinModel(), exposure, &changeCommand,
                        &nonTriggerChangeCommand, &inputMIDIChangeCommand, &outputMIDIChangeCommand, pollSources);
    const double exposed = ThreadSeconds();
    loadTimes.preParse = prepared - start;
    loadTimes.pluginObjects = exposed - prepared;
    const Win32::HWND window = GetWindow();
    // 96 dpi is scale 1, so 144 dpi gives 1.5. A skin loaded without a window counts as 96, and a
    // dpi of 0, which Windows returns for an invalid window, also ends up as 1.
    const Win32::UINT dpi = window != nullptr ? Win32::GetDpiForWindow(window) : 96;
    widget.SetDisplayScale(dpi > 0 ? dpi / 96.0 : 1.0);
    const bool loaded = widget.LoadSkinFile(path.c_str(), scaleFactor);
    if (loaded)
        FitSkinWithoutSize(widget);
    // Covers everything since the objects were exposed: the scale, the build and the fitting of a
    // skin without a size.
    loadTimes.build = ThreadSeconds() - exposed;
    // The state shown is where the user's first undo leads back to.
    objectsChanged = false;
    // Building the skin may itself have flagged changes. They are dropped here, so the first idle
    // tick does not take them for the user's.
    sourcesChanged = false;
    if (Serialization::IHistoryManager* history = connections.GetHistoryManager(); history != nullptr && loaded)
        history->UpdateState();
    return loaded;
}

Win32::HWND CAudioPluginSkinGUI::GetWindow() const
{
    return skinWidget != nullptr ? skinWidget->GetNativeHandle() : nullptr;
}

// Handles a first opening, a repeated call and a move to another parent. Only a new window forces
// a reload; a window that merely moves keeps its running skin.
bool CAudioPluginSkinGUI::Open(Win32::HWND parentWindow)
{
    parent = parentWindow;
    Win32::HWND window = GetWindow();
    if (window == nullptr)
    {
        if (!GetSkinWidget().CreateIn(parentWindow))
            return false;
        window = GetWindow();
        reloadWanted = true;
    }
    else if (Win32::GetParent(window) != parentWindow)
        Win32::SetParent(window, parentWindow);
    if (reloadWanted)
        LoadSkin();
    // The object's address serves as the timer id, and IdleTimerProc casts it back. Setting a
    // timer again with the same window and id replaces it, so a repeated Open does not add a
    // second one.
    Win32::SetTimer(window, reinterpret_cast<Win32::UINT_PTR>(this), IdlePeriodMs, &IdleTimerProc);
    // Installed only once per window. A second time, the handler returned would be WindowProc
    // itself, which would then call itself without end.
    if (windowProc == nullptr)
    {
        // Entered before the handler is installed, so WindowProc finds the GUI from its first
        // message on.
        SkinGUIWindows()[window] = this;
        windowProc = reinterpret_cast<Win32::WNDPROC>(
            Win32::SetWindowLongPtrW(window, Win32::GWLP_WNDPROC, reinterpret_cast<Win32::LONG_PTR>(&WindowProc)));
    }
    // Comes last, so the plug-in hears of the connection when the skin is loaded and the timer
    // runs.
    SetConnected(true);
    return true;
}

// Takes down in reverse what Open set up. The widget object stays, with its factories and values;
// only its window goes.
void CAudioPluginSkinGUI::Close()
{
    Win32::HWND window = GetWindow();
    if (window == nullptr)
        return;
    // Stopped first, so no idle tick runs on a GUI that is being taken down.
    Win32::KillTimer(window, reinterpret_cast<Win32::UINT_PTR>(this));
    SetConnected(false);
    StopLearn();
    if (windowProc != nullptr)
    {
        // The widget's own handler is put back before the window is destroyed, so the last
        // messages go straight to it and WindowProc no longer needs the map entry.
        Win32::SetWindowLongPtrW(window, Win32::GWLP_WNDPROC, reinterpret_cast<Win32::LONG_PTR>(windowProc));
        SkinGUIWindows().erase(window);
        windowProc = nullptr;
    }
    // The window's end saves the skin's values and stops it; the next Open loads it again.
    skinWidget->Destroy();
    reloadWanted = true;
}

// Sits in front of the widget's own handler to catch right clicks on controls bound to an input
// parameter, and to notice a window destroyed from outside.
Win32::LRESULT CAudioPluginSkinGUI::WindowProc(Win32::HWND window, Win32::UINT message, Win32::WPARAM wParam,
                                               Win32::LPARAM lParam)
{
    const auto found = SkinGUIWindows().find(window);
    if (found == SkinGUIWindows().end())
        return Win32::DefWindowProcW(window, message, wParam, lParam);
    CAudioPluginSkinGUI* gui = found->second;
    if (message == Win32::WM_RBUTTONDOWN || message == Win32::WM_RBUTTONUP)
    {
        // Read from the cursor because GetInputParamAt takes screen coordinates, while the message
        // carries client coordinates.
        Win32::POINT point{};
        Win32::GetCursorPos(&point);
        if (gui->connections.GetMIDIController() != nullptr && gui->GetInputParamAt(point.x, point.y) >= 0)
        {
            // The menu opens on release, but the press is swallowed as well, so the control never
            // sees one half of a right click.
            if (message == Win32::WM_RBUTTONUP)
                gui->ShowMenu();
            return 0;
        }
    }
    // Fetched before the member may be cleared below: the final message still has to reach the
    // widget's handler.
    const Win32::WNDPROC next = gui->windowProc;
    if (message == Win32::WM_NCDESTROY)
    {
        // The window goes without Close (its parent went first): forget it.
        SkinGUIWindows().erase(found);
        // Null makes the next Open install WindowProc on the new window.
        gui->windowProc = nullptr;
    }
    return Win32::CallWindowProcW(next, window, message, wParam, lParam);
}

void CAudioPluginSkinGUI::IdleTimerProc(Win32::HWND, Win32::UINT, Win32::UINT_PTR id, Win32::DWORD)
{
    reinterpret_cast<CAudioPluginSkinGUI*>(id)->OnIdle();
}

// One tick of the 50 ms timer. The idle command runs first, so changes it makes are seen by the
// history check in the same tick. A finished learn is only flagged elsewhere and ended here, on
// the GUI thread.
void CAudioPluginSkinGUI::OnIdle()
{
    if (Core::ICommand* idle = connections.GetIdleCommand())
        idle->Execute();
    SaveChangesToHistory();
    if (learnDone)
        StopLearn();
}

// Turns flagged changes into history. Whenever it returns early the flags stay set, so nothing is
// lost and a later tick picks the change up. A drag of 2 s spans about 40 ticks that all stop at
// the capture check; the first tick after the release adds a single step.
void CAudioPluginSkinGUI::SaveChangesToHistory()
{
    if ((!objectsChanged && !sourcesChanged) || stateLoadDepth != 0)
        return;
    Serialization::IHistoryManager* history = connections.GetHistoryManager();
    if (history == nullptr || history->IsRestoring())
        return;
    // A gesture under way is one step, taken when it ends.
    if (IsAnyInputCapturing())
        return;
    // Cleared before the state is taken, so a change arriving meanwhile sets it again and is
    // handled at the next tick.
    sourcesChanged = false;
    // The exchange reads and clears in one operation, so a change from another thread cannot slip
    // in between and be wiped. The user's changes win when both flags are set: the step saved then
    // holds the others too.
    if (objectsChanged.exchange(false))
        history->SaveState(); // values equal to the last step's add no step
    else
        history->UpdateState(); // not the user's: the next undo keeps them
}

// Sorts a change by its cause. While an input is captured it counts as the user's and becomes an
// undo step; otherwise it came from elsewhere, such as automation, and only updates the current
// step.
void CAudioPluginSkinGUI::OnPluginObjectChanged()
{
    // The stronger flag is set already, so the search through all inputs can be skipped.
    if (objectsChanged)
        return;
    if (IsAnyInputCapturing())
        objectsChanged = true;
    else
        sourcesChanged = true;
}

bool CAudioPluginSkinGUI::IsAnyInputCapturing() const
{
    // Generic because the five lists hold different types; a missing list or a null entry counts
    // as not captured.
    const auto capturing = [](const auto* objects) {
        if (objects != nullptr)
            for (int i = 0; i < objects->GetCount(); ++i)
                if (const auto* object = objects->GetAt(i); object != nullptr && object->IsCapturing())
                    return true;
        return false;
    };
    return capturing(connections.GetInputParams()) || capturing(connections.GetInputStrings()) ||
           capturing(connections.GetInputCurves()) || capturing(connections.GetInputSurfaces()) ||
           capturing(connections.GetInputCustomProperties());
}

// Returns false without touching history when there is no manager, no path or the file cannot be
// loaded.
bool CAudioPluginSkinGUI::LoadPresetFile(const char* path)
{
    IPresetsManager* presets = connections.GetPresetsManager();
    if (presets == nullptr)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "the preset \"%s\" could not be loaded",
                                     path != nullptr ? path : "");
        return false;
    }
    // The presets manager logs a file it cannot read.
    if (path == nullptr || !presets->LoadPreset(path, nullptr))
        return false;
    // Records the loaded preset as one undo step and tells the listeners that the state changed.
    OnPluginChange();
    return true;
}

// False covers a cancelled dialog as well as a failed save; only the failure is logged.
bool CAudioPluginSkinGUI::SavePresetFileAs()
{
    IPresetsManager* presets = connections.GetPresetsManager();
    const IAudioPluginDataPath* paths = connections.GetDataPaths();
    if (presets == nullptr || skinWidget == nullptr)
        return false;
    GUI::Dialogs::CFileSaveDialog dialog;
    dialog.SetTitle("Save Preset File");
    // The user normally types a new name, so the file need not exist.
    dialog.SetFileMustExist(false);
    dialog.AddFileType("Presets Files (*.preset)", "*.preset");
    dialog.SetDefaultExtension("preset");
    const std::string userFolder = paths != nullptr && paths->GetUserPresetsPath() != nullptr
                                       ? std::string(paths->GetUserPresetsPath())
                                       : std::string();
    // The folder the presets menu lists: made when missing, so that the dialog opens in it.
    if (!userFolder.empty())
    {
        // With the error code the call does not throw, and a folder that already exists is no
        // error. A failure is only logged; the dialog still opens and the user can choose another
        // place.
        std::error_code failed;
        std::filesystem::create_directories(userFolder, failed);
        if (failed)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "the presets folder \"%s\" could not be made: %s",
                                         userFolder.c_str(), failed.message().c_str());
        dialog.SetInitialDirectory(userFolder.c_str());
    }
    char* chosen = nullptr;
    if (!dialog.Show(skinWidget.get(), &chosen) || chosen == nullptr)
        return false;
    // The dialog hands over the array, so it is copied and freed before the save, which can return
    // early.
    const std::string path(chosen);
    delete[] chosen;
    if (!presets->SavePreset(path.c_str(), nullptr))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "the preset \"%s\" could not be saved",
                                     path.c_str());
        return false;
    }
    return true;
}

void CAudioPluginSkinGUI::Undo()
{
    // Changes not yet recorded become a step first, so that undo leads back to before them.
    SaveChangesToHistory();
    Serialization::IHistoryManager* history = connections.GetHistoryManager();
    // Asked only after the pending changes were saved, because that may have added the very step
    // that can be undone.
    if (history == nullptr || !history->CanUndo())
        return;
    history->Undo();
    stateChangedEvent.Notify();
}

// Unlike Undo, this does not record pending changes first; their flags wait for the next idle
// tick.
void CAudioPluginSkinGUI::Redo()
{
    Serialization::IHistoryManager* history = connections.GetHistoryManager();
    if (history == nullptr || !history->CanRedo())
        return;
    history->Redo();
    stateChangedEvent.Notify();
}

// Returns true even when nothing changes. The test is written as !(factor > 0.0) so that NaN is
// refused along with zero and negative values. A new factor takes effect by loading the skin
// again, at once or at the next Open.
bool CAudioPluginSkinGUI::SetScaleFactor(double factor)
{
    if (!(factor > 0.0) || factor == scaleFactor)
        return true;
    scaleFactor = factor;
    reloadWanted = true;
    if (IsOpen())
        LoadSkin();
    return true;
}

// The wish is stored even without a window. ShowWindow is called only if the window's visibility
// differs from it.
void CAudioPluginSkinGUI::Show(bool show)
{
    shown = show;
    if (Win32::HWND window = GetWindow(); window != nullptr && (Win32::IsWindowVisible(window) != 0) != show)
        Win32::ShowWindow(window, show ? Win32::SW_SHOW : Win32::SW_HIDE);
}

Core::C2DSize CAudioPluginSkinGUI::GetSize() const
{
    return skinWidget != nullptr ? skinWidget->GetSize() : Core::C2DSize();
}

// A counter rather than a flag, because state loads may overlap: after two begins and one end it
// is 1, and changes are still held back.
void CAudioPluginSkinGUI::ApplyStateLoad(bool begin)
{
    if (begin)
        ++stateLoadDepth;
    else
    {
        int depth = stateLoadDepth.load();
        // Lowers the count without a lock but not below zero, since every check treats a value
        // other than 0 as a load under way. When another thread was faster, compare_exchange_weak
        // puts the current value into depth and the loop tests again.
        while (depth > 0 && !stateLoadDepth.compare_exchange_weak(depth, depth - 1))
        {
        }
    }
}

// May be called from any of the host's threads. The count is raised by a command on the GUI
// thread, or directly when this is that thread or the command cannot be queued.
void CAudioPluginSkinGUI::BeginStateLoad()
{
    // Without the editor's window the invoker refuses, and the notice applies here.
    System::IThreadInvoker* invoker = guiThread;
    if (invoker == nullptr || invoker->IsInvokerThread() ||
        !invoker->InvokeAsync(new CStateLoadCommand(this, &CAudioPluginSkinGUI::ApplyStateLoad, true), 1))
        ApplyStateLoad(true);
}

void CAudioPluginSkinGUI::EndStateLoad()
{
    // Takes the same route as BeginStateLoad, so the lowering does not overtake changes by running
    // on another thread while the raising is queued. Read into a local once, so the tests and the
    // call use the same invoker.
    System::IThreadInvoker* invoker = guiThread;
    if (invoker == nullptr || invoker->IsInvokerThread() ||
        !invoker->InvokeAsync(new CStateLoadCommand(this, &CAudioPluginSkinGUI::ApplyStateLoad, false), 1))
        ApplyStateLoad(false);
}

// For values the skin itself keeps: listeners are told, but no undo step is added.
void CAudioPluginSkinGUI::OnPersistentChange()
{
    // A state being loaded is no change of the user's.
    if (stateLoadDepth == 0)
        stateChangedEvent.Notify();
}

// For changes that count as a step at once, such as a loaded preset, without waiting for the idle
// tick. During an undo or redo no step is saved, yet the listeners are still told.
void CAudioPluginSkinGUI::OnPluginChange()
{
    if (stateLoadDepth != 0)
        return;
    // An undo or redo that restores the state is no new step.
    Serialization::IHistoryManager* history = connections.GetHistoryManager();
    if (history != nullptr && !history->IsRestoring())
        history->SaveState();
    stateChangedEvent.Notify();
}

// Detaches this instance from the global defaults, then reports the change. During a state load
// the first part still happens and only the report is held back.
void CAudioPluginSkinGUI::OnMIDISettingChanged()
{
    // The instance's own settings no longer follow the global defaults: without this the state
    // would store only the flag, and the change would be lost with the next save.
    if (IPluginGUIConnections::BoolValue* inputDefault = connections.GetMIDIInputDefaultValue();
        inputDefault != nullptr && inputDefault->GetValue())
        inputDefault->SetValue(false);
    // The MIDI settings belong to the plug-in state, and nothing else tells the host of them.
    if (stateLoadDepth == 0)
        stateChangedEvent.Notify();
}

// The lock covers the choice between kept state and widget, and the writing of the kept state. The
// widget is written after the lock is released; its pointer stays valid because the widget, once
// made, is kept until the destructor.
bool CAudioPluginSkinGUI::Serialize(Serialization::IWriteDataStream& stream) const
{
    AppEngine::CGUISkinWidget* widget = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (skinWidget == nullptr)
            return AppEngine::CGUISkinWidget::WriteState(stream, *keptState);
        widget = skinWidget.get();
    }
    return widget->Serialize(stream);
}

// The counterpart of Serialize. Values restored before the editor was ever needed wait in the kept
// state, and GetSkinWidget copies them into the widget.
bool CAudioPluginSkinGUI::DeSerialize(const Serialization::IReadDataStream& stream)
{
    AppEngine::CGUISkinWidget* widget = nullptr;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (skinWidget == nullptr)
        {
            AppEngine::CGUISkinWidget::ReadState(stream, *keptState);
            return true;
        }
        widget = skinWidget.get();
    }
    return widget->DeSerialize(stream);
}

// Creates the widget if there is none, so an owner can register its widgets before the first Open.
// They last for the life of this GUI, across Close and reloads.
bool CAudioPluginSkinGUI::RegisterCustomWidgetFactory(const char* tagName, AppEngine::ICustomWidgetFactory* factory,
                                                      int ownership)
{
    if (tagName == nullptr || *tagName == '\0' || factory == nullptr)
    {
        // Ownership 1 hands the factory over with the call, so a refused one is deleted here
        // instead of leaking; deleting null does nothing.
        if (ownership == 1)
            delete factory;
        return false;
    }
    return GetSkinWidget().GetFactory().GetHandler().RegisterCustomWidgetFactory(tagName, factory, ownership);
}

// False means there are no settings or the dialog was not confirmed. After a confirmed dialog the
// result is true, whether or not a new skin had to be loaded.
bool CAudioPluginSkinGUI::ShowSettingsDialog()
{
    IAudioPluginDefaultSettings* settings = connections.GetDefaultSettings();
    if (settings == nullptr)
        return false;
    const int inputs = connections.GetInputParams() ? connections.GetInputParams()->GetCount() : 0;
    const int outputs = connections.GetOutputParams() ? connections.GetOutputParams()->GetCount() : 0;
    const IAudioPluginDataPath* paths = connections.GetDataPaths();
    CPluginSettingsDialog dialog(*settings, inputs, outputs, paths ? paths->GetDataPath() : nullptr);
    if (!dialog.Show(GetWindow()))
        return false;
    // A changed skin file shows at once (unless the owner chose a skin of its own); a chosen
    // file that does not exist is said once, whether the skin shown changes or not.
    if (explicitSkinFile.empty() && IsOpen())
        if (const std::string path = GetSkinFileToLoad(true); path != GetLoadedSkinFile())
            LoadSkin(path);
    return true;
}

// Shows the context menu at the cursor and carries out the choice. The learn items appear only
// over a control bound to an input parameter, and only with a MIDI controller.
void CAudioPluginSkinGUI::ShowMenu()
{
    enum : Win32::UINT
    {
        // The ids start at 1 because TrackPopupMenu returns 0 when the menu is left without a
        // choice.
        SettingsItem = 1,
        MIDISetupItem = 2,
        LearnItem = 3,
        LearnOnceItem = 4
    };
    Win32::POINT point{};
    Win32::GetCursorPos(&point);
    // Looked up before the menu opens, since the cursor is somewhere else once an item has been
    // picked.
    const int param = connections.GetMIDIController() != nullptr ? GetInputParamAt(point.x, point.y) : -1;
    Win32::HMENU menu = Win32::CreatePopupMenu();
    if (menu == nullptr)
        return;
    const auto add = [&](Win32::UINT id, const char16_t* text, bool enabled) {
        Win32::MENUITEMINFOW item{};
        item.cbSize = sizeof(item);
        item.fMask = Win32::MIIM_ID | Win32::MIIM_STRING | Win32::MIIM_STATE;
        item.wID = id;
        item.fState = enabled ? Win32::MFS_ENABLED : Win32::MFS_DISABLED;
        // The structure wants a writable pointer, hence the copy. It need only last for the call,
        // because Windows copies the text into the menu.
        std::u16string label(text);
        item.dwTypeData = reinterpret_cast<Win32::WCHAR*>(label.data());
        // Inserting at the position equal to the item count appends: with two items present, the
        // new one goes to position 2 and becomes the third.
        Win32::InsertMenuItemW(menu, Win32::UINT(Win32::GetMenuItemCount(menu)), 1, &item);
    };
    add(SettingsItem, u"Global Settings...", connections.GetDefaultSettings() != nullptr);
    add(MIDISetupItem, u"MIDI Setup...", connections.GetMIDIController() != nullptr);
    if (param >= 0)
    {
        Win32::MENUITEMINFOW separator{};
        separator.cbSize = sizeof(separator);
        separator.fMask = Win32::MIIM_FTYPE;
        separator.fType = Win32::MFT_SEPARATOR;
        Win32::InsertMenuItemW(menu, Win32::UINT(Win32::GetMenuItemCount(menu)), 1, &separator);
        add(LearnItem, u"MIDI Learn", true);
        // The mark stands for a continuing learn on this very parameter; a one-time learn or one
        // on another control leaves it off.
        if (learnIndex == param && !learnOnce)
            Win32::CheckMenuItem(menu, LearnItem, Win32::MF_BYCOMMAND | Win32::MF_CHECKED);
        add(LearnOnceItem, u"MIDI Learn Once", true);
    }
    // TPM_RETURNCMD makes the call wait and return the chosen id instead of sending WM_COMMAND to
    // the window.
    const Win32::BOOL chosen = Win32::TrackPopupMenu(menu, Win32::TPM_RETURNCMD | Win32::TPM_RIGHTBUTTON, point.x,
                                                     point.y, 0, GetWindow(), nullptr);
    Win32::DestroyMenu(menu);
    // A choice of 0 matches no branch. Picking the checked MIDI Learn again stops it, while either
    // learn item otherwise starts a learn on param, which cannot be -1 there because the items
    // were only added for a valid index.
    if (chosen == SettingsItem)
        ShowSettingsDialog();
    else if (chosen == MIDISetupItem)
        ShowMIDISetupDialog();
    else if (chosen == LearnItem && learnIndex == param && !learnOnce)
        StopLearn();
    else if (chosen == LearnItem || chosen == LearnOnceItem)
        StartLearn(param, chosen == LearnOnceItem);
}

// Finds which open GUI a screen point belongs to by climbing from the window hit to its parents,
// so a point over a child window inside a skin still leads to that skin. The window first hit is
// passed on as well. Empty when no GUI is found on the way up.
std::string CAudioPluginSkinGUI::DescribeControlAtScreenPoint(int screenX, int screenY)
{
    const Win32::HWND hit = Win32::WindowFromPoint(Win32::POINT{screenX, screenY});
    for (Win32::HWND window = hit; window != nullptr; window = Win32::GetParent(window))
        if (const auto found = SkinGUIWindows().find(window); found != SkinGUIWindows().end())
            return found->second->DescribeControlAt(screenX, screenY, hit);
    return {};
}

} // namespace Velmo::Audio::Plugin
