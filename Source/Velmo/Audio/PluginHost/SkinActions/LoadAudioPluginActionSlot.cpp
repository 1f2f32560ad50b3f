// The slot side of the load action: the reaction to a new value in the slot, the load error
// report, loading from a module file, relocation, removal, and the small slot options
// (bypass, undo tracking, suspend on silence, oversampling, MIDI routes, colour).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginActionDetail.h"
#include "Velmo/Audio/PluginHost/PluginEditorScaling.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/GUI/Dialogs/ColorDialog.h"
#include "Velmo/GUI/Dialogs/FileDialog.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::Audio::PluginHost
{

using DataModel::Objects::IDynamicPropertyValue;

namespace
{

// A value without the delayed-load interface counts as settled, which is how a plug-in that failed
// is told apart from one still on its way.
bool IsStillLoading(const IDynamicPropertyValue& value)
{
    const auto* delayed =
        static_cast<const DataModel::Objects::IDelayedLoad*>(value.GetInterface(DataModel::Objects::IDelayedLoad::InterfaceId));
    return delayed && delayed->IsLoading();
}

bool IsOfClass(const IDynamicPropertyValue& value, const char* classId)
{
    return value.GetInterface(classId) != nullptr;
}

Win32::HWND OwnerWindow(GUI::IWidget* widget) { return widget ? widget->GetTopLevelWindow() : nullptr; }

// The first ';' element of `list`, or "".
std::string FirstOf(const std::string& list)
{
    // With no ';' the search gives npos, which the size caps, so "/a" comes back whole; "/a;/b"
    // gives "/a" and ";/b" gives "".
    return list.substr(0, std::min(list.find(';'), list.size()));
}

// A file dialog's answer, freed when it goes.
struct SChosenPath
{
    // Owned here and released with delete[], so the text must be copied out before the struct
    // goes.
    char* text = nullptr;
    ~SChosenPath() { delete[] text; }
};

// `chosen` is written only on success: a cancelled dialog or a null path returns false and leaves
// it as it was. An empty folder sets no start directory.
bool RunOpenDialog(GUI::IWidget* owner, const std::string& title, const std::string& description, const char* pattern,
                   const std::string& folder, std::string& chosen)
{
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetTitle(title.c_str());
    dialog.AddFileType(description.c_str(), pattern);
    dialog.SetFileMustExist(true);
    if (!folder.empty())
        dialog.SetInitialDirectory(folder.c_str());
    SChosenPath path;
    if (!dialog.Show(owner, &path.text) || !path.text)
        return false;
    chosen = path.text;
    return true;
}

// Asks for the module of the plug-in in `value` until one loads as that plug-in (true) or the
// dialog is cancelled; a file that does not load is said in a message box.
template <class Value>
bool LocateByDialog(GUI::IWidget* widget, Value& value, const char* description, const char* pattern,
                    const std::string& folder)
{
    const std::string name = std::string(value.GetPluginName().GetCString()) + " (64-bit)";
    // A failed attempt opens the dialog again in the same folder, so cancelling is the only way
    // out without a match.
    for (std::string chosen; RunOpenDialog(widget, "Locate " + name, description, pattern, folder, chosen);)
    {
        // LocatePlugin works on the value itself. The callers therefore pass a clone and store it
        // in the slot only after a true result.
        if (value.LocatePlugin(AppEngine::NormalizedPath(chosen)))
            return true;
        GUI::Dialogs::ShowErrorMessageBox(
            OwnerWindow(widget),
            ("Could not reload \"" + name + "\" from this file.\n\nPlease select a compatible plug-in.").c_str(),
            "Error Relocating the Plug-In");
    }
    return false;
}

// Sets three colour params from a chosen colour, as the slot menu's colour dialog reports it.
class CColorCallback : public GUI::Dialogs::IColorDialogCallback
{
public:
    // Keeps a pointer to the caller's array and writes through its first three entries without a
    // test, so the array must outlive the dialog and hold three non-null params.
    explicit CColorCallback(DataModel::ICaptureParam* const* params) : params(params) {}
    void OnColorChanged(const GUI::Dialogs::RGB& colour) override
    {
        // About 1/255, the inverse of the scaling in SelectColor: 255 gives about 1.0 and 128
        // about 0.502.
        const float unit = 0.003921569f;
        params[0]->SetValue(float(colour.red) * unit);
        params[1]->SetValue(float(colour.green) * unit);
        params[2]->SetValue(float(colour.blue) * unit);
    }

private:
    DataModel::ICaptureParam* const* params;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Reaction to the slot's value

void CLoadAudioPluginAction::OnSlotValueChanged()
{
    // Read before the window is detached or deleted below, because the end of the method uses it
    // to decide whether the new plug-in's editor opens.
    const bool wasShown = IsEditorShown();
    bool noInstance = false;
    const IAudioPluginPropertyValue* value = GetSlotValue();
    if (pluginPropertyConst)
    {
        if (!value)
            noInstance = true;
        else
        {
            // The same item means the running instance did not change, for example after a mere
            // option change, so listeners, window and preset path stay as they are.
            PluginItem* item = value->GetPlugin();
            if (item && item == plugin)
                return;
            // An item without an instance counts like an empty slot here: either way there is
            // nothing left for the old window to show.
            noInstance = item == nullptr || item->GetValue() == nullptr;
        }
    }
    // The remembered preset file belongs to the plug-in that is leaving, so the next dialog must
    // not start from it.
    lastPresetPath.clear();
    if (plugin)
    {
        // With another instance coming, the window is kept and only its editor is detached, so it
        // can be used again. This has to precede ReleasePlugin, since the editor belongs to the
        // old plug-in.
        if (editorWindow)
        {
            if (noInstance)
            {
                // The plug-in went away: so do its window and its stored position.
                DeleteEditorWindow();
                DataModel::SetInCapture(hPositionParam, UnsetPosition);
                DataModel::SetInCapture(vPositionParam, UnsetPosition);
                OnEditorClosed();
            }
            else
                editorWindow->AttachEditor(nullptr, nullptr, nullptr, false);
        }
        ReleasePlugin();
    }
    if (value && value->GetPlugin())
    {
        plugin = value->GetPlugin();
        // The action holds its own reference while it listens to the plug-in, so a later change of
        // the slot's value cannot take the item away underneath it.
        plugin->AddRef();
    }
    if (!InstanceRuns())
    {
        // The error shows for a filled slot whose load has ended without an instance. An empty
        // slot and one still loading both give 0.
        if (pluginPropertyConst && errorParam)
            errorParam->SetValue(value && !IsStillLoading(pluginPropertyConst->GetValue()) ? 1.0 : 0.0);
    }
    else
    {
        AddHostedListeners();
        if (errorParam)
            errorParam->SetValue(0.0);
        // The processor is the source here: the param takes over the state the new plug-in came
        // with, not the other way round.
        if (bypassParam && SlotIsAlive())
            DataModel::SetInCapture(bypassParam, GetProcessor()->IsBypassed() ? 1.0 : 0.0);
        if (learnMode)
            StartLearn();
        // Mapped parameters can be built only for a live slot. Otherwise the old ones are dropped
        // and mappingsPending records that the rebuild is still owed.
        if (SlotIsAlive())
            RebuildMappedParameters();
        else
        {
            RemoveMappedParameters();
            mappingsPending = true;
        }
    }
    UpdatePluginName();
    if (loadedParam)
        loadedParam->SetValue(InstanceRuns() ? 1.0 : 0.0);
    if (InstanceRuns())
    {
        // An editor that was open for the previous plug-in opens again for the new one; a closed
        // one stays closed.
        if (wasShown && widget)
            OpenEditorWindow();
        else
            HideEditorWindow();
    }
}

void CLoadAudioPluginAction::OnCustomNameChanged() { UpdatePluginName(); }

// Sets the slot's displayed name and, for a running plug-in, the editor window's title prefix.
// With displayPrefix "1: " and the custom name "Lead", the name becomes "Lead" and the prefix "1:
// Lead / "; without a custom name, the product name is shown and the prefix stays "1: ".
void CLoadAudioPluginAction::UpdatePluginName()
{
    if (!nameString)
        return;
    if (InstanceRuns())
    {
        std::string name = plugin->GetValue()->GetProductInfo().GetName();
        std::string title = displayPrefix;
        const char* custom = customNameString ? customNameString->GetValue() : nullptr;
        if (custom && *custom)
        {
            name = custom;
            title = displayPrefix + custom + " / ";
        }
        nameString->SetValue(name.c_str());
        if (editorWindow)
            editorWindow->SetTitlePrefix(title.c_str());
        return;
    }
    if (!pluginPropertyConst)
        return;
    // Without an instance the text tells three states apart: still loading, load ended without a
    // plug-in, and empty slot, which shows noPluginString.
    if (GetSlotValue())
        nameString->SetValue(IsStillLoading(pluginPropertyConst->GetValue()) ? "Loading..." : "Plug-In Missing!");
    else
        nameString->SetValue(noPluginString.c_str());
}

// The editor is tried first and the message follows only if the slot is filled, loading has ended
// and still nothing runs. A pending load stays silent, because it may yet succeed.
void CLoadAudioPluginAction::ShowEditorOrReportError(bool show, bool updateParam)
{
    ShowEditor(show, updateParam);
    if (!pluginPropertyConst || IsStillLoading(pluginPropertyConst->GetValue()))
        return;
    if (InstanceRuns() || !GetSlotValue() || !widget)
        return;
    ReportLoadError();
}

// Needs a property and a hosted value, both of which ShowEditorOrReportError has checked; neither
// is tested again here.
void CLoadAudioPluginAction::ReportLoadError()
{
    const IDynamicPropertyValue& value = pluginPropertyConst->GetValue();
    const IAudioPluginPropertyValue* hosted = GetSlotValue();
    const std::string name = hosted->GetPluginName().GetCString();
    std::string text = "Could not load the following plug-in:\n";
    // The VST value is tested first because it can name the module file that failed. Other hosted
    // values fall back to the plug-in's name, and a value of neither class gives no message.
    if (const auto* vst = static_cast<const VSTHost::CVSTPluginPropertyValue*>(
            value.GetInterface(VSTHost::CVSTPluginPropertyValue::ClassId)))
        text += vst->GetModulePath() +
                "\n\nPlease check that your VST plug-in is properly installed and 64-bit Intel compatible.\n\n"
                "You may also want to verify your VST plug-ins directory in the preferences.";
    else if (IsOfClass(value, CAudioPluginPropertyValue::ClassId))
        text += name + "\n\nPlease check that your plug-in is properly installed and 64-bit Intel compatible.\n";
    else
        return;
    GUI::Dialogs::ShowInformationMessageBox(OwnerWindow(widget), text.c_str(), ("Error Loading " + name).c_str());
}

// For a plug-in that did not load no editor is open, so toggling asks to show it and ends in the
// error report.
void CLoadAudioPluginAction::ToggleEditor() { ShowEditorOrReportError(!IsEditorShown(), true); }


// ---------------------------------------------------------------------------------------------
// Hosted parameter and processor events (any thread)

void CLoadAudioPluginAction::AddHostedListeners()
{
    // What was subscribed is remembered in listenedParams and listenedProcessor, so
    // RemoveHostedListeners undoes exactly that, without asking the processor for its parameters
    // again.
    Plugin::IAudioProcessor* processor = GetProcessor();
    if (!processor)
        return;
    auto& params = processor->GetParams();
    for (int i = 0; i < params.GetCount(); ++i)
        if (Param* param = params.GetAt(i))
        {
            param->GetCaptureBeginEvent().AddListener(hostedCaptureBegin);
            param->GetValueChangedEvent().AddListener(hostedValueChanged);
            param->GetCaptureEndEvent().AddListener(hostedCaptureEnd);
            listenedParams.push_back(param);
        }
    processor->GetBypassChangedEvent().AddListener(processorChanged);
    listenedProcessor = processor;
}

void CLoadAudioPluginAction::RemoveHostedListeners()
{
    // Calls queued by PostToInvoker carry this same counter, so moving it on marks those queued
    // for the old plug-in as outdated. It goes first, before any listener is taken off.
    ++*hostedGeneration;
    for (Param* param : listenedParams)
    {
        param->GetCaptureBeginEvent().RemoveListener(hostedCaptureBegin);
        param->GetValueChangedEvent().RemoveListener(hostedValueChanged);
        param->GetCaptureEndEvent().RemoveListener(hostedCaptureEnd);
    }
    listenedParams.clear();
    if (listenedProcessor)
        listenedProcessor->GetBypassChangedEvent().RemoveListener(processorChanged);
    listenedProcessor = nullptr;
}

// Hosted events may arrive on any thread, while the methods passed here belong on the invoker's.
// On that thread the call runs at once, before this returns; without an invoker it is dropped.
void CLoadAudioPluginAction::RunOnInvoker(void (CLoadAudioPluginAction::*method)())
{
    if (!invoker)
        return;
    if (invoker->IsInvokerThread())
        (this->*method)();
    else
        PostToInvoker(method);
}

// Queues even when called on the invoker's own thread, for work that must not run inside the event
// that asked for it.
void CLoadAudioPluginAction::PostToInvoker(void (CLoadAudioPluginAction::*method)())
{
    if (invoker)
        invoker->InvokeAsync(new Detail::TGuardedCall<CLoadAudioPluginAction>(hostedGeneration, this, method), 1);
}

void CLoadAudioPluginAction::OnHostedCaptureBegin()
{
    std::lock_guard<std::mutex> lock(trackingMutex);
    ++captureDepth;
}

// Reports the first change and lets the following ones pass until FinishGesture clears
// changePending. With undo tracking on, a gesture of 40 changes on one parameter thus runs
// changeCommand once at its start and once after its end, not 40 times.
void CLoadAudioPluginAction::OnHostedValueChanged()
{
    {
        std::lock_guard<std::mutex> lock(trackingMutex);
        if (changePending)
            return;
        changePending = true;
    }
    // The mutex is released by now, because on the invoker's thread this runs the command
    // directly, and that may lead to further parameter events which take the same mutex.
    RunOnInvoker(&CLoadAudioPluginAction::NotifyChange);
}

void CLoadAudioPluginAction::OnHostedCaptureEnd()
{
    {
        std::lock_guard<std::mutex> lock(trackingMutex);
        // An end that arrives without its begin leaves 0 instead of -1, which would swallow the
        // next begin.
        captureDepth = std::max(captureDepth - 1, 0);
    }
    // The depth is only a hint: when two threads gesture on one parameter, its begin and end
    // events can come unbalanced (both saw it free) or the end before the begin, and a depth
    // left above 0 would stop every later report. So each end lets the invoker recount from
    // the parameters' own flags. Runs inside the parameter's event lock: the gesture's end,
    // which takes the model lock, is posted even on the invoker's thread.
    if (undoTracking)
        PostToInvoker(&CLoadAudioPluginAction::FinishGesture);
}

void CLoadAudioPluginAction::NotifyChange()
{
    if (changeCommand)
        changeCommand->Execute();
}

void CLoadAudioPluginAction::FinishGesture()
{
    // Tested again because the option may have been switched off between posting the call and
    // running it.
    if (!undoTracking)
        return;
    // A flag is set before its begin event runs: a gesture counted here and by its event once
    // more is corrected at its own end.
    int capturing = 0;
    for (Param* param : listenedParams)
        capturing += param->IsCapturing() ? 1 : 0;
    bool fire = false;
    {
        // Counting is done before this block and the command runs after it, so trackingMutex is
        // not held while the model lock is taken.
        std::lock_guard<std::mutex> lock(trackingMutex);
        captureDepth = capturing;
        // Fires only when the last gesture has ended and something changed. With two parameters
        // held, releasing the first gives a count of 1 and no command.
        fire = captureDepth == 0 && changePending;
        changePending = false;
    }
    if (fire && changeCommand)
    {
        Detail::CLockScope lock(modelLock);
        changeCommand->Execute();
    }
}

// The processor may raise this on any thread, but the param is to be written on the invoker's.
void CLoadAudioPluginAction::OnProcessorChanged() { RunOnInvoker(&CLoadAudioPluginAction::UpdateBypassFromProcessor); }

void CLoadAudioPluginAction::UpdateBypassFromProcessor()
{
    if (bypassParam && SlotIsAlive() && GetProcessor())
        bypassParam->SetValue(GetProcessor()->IsBypassed() ? 1.0 : 0.0);
}

// The opposite direction to UpdateBypassFromProcessor: here the param decides, and any value other
// than 0 bypasses.
void CLoadAudioPluginAction::OnBypassParamChanged()
{
    if (bypassParam && GetProcessor())
        GetProcessor()->SetBypass(bypassParam->GetValue() != 0.0);
}

void CLoadAudioPluginAction::OnUndoParamChanged()
{
    if (undoParam)
        undoTracking = undoParam->GetValue() != 0.0;
}

// ---------------------------------------------------------------------------------------------
// Loading, relocation, removal

void CLoadAudioPluginAction::ResetCompanions(bool bypass)
{
    SetAssignment(-1);
    if (bypass && bypassParam && SlotIsAlive())
        DataModel::SetInCapture(bypassParam, 0.0);
    if (customNameString)
        customNameString->SetValue("");
    for (Param* color : colorParams)
        if (color)
            DataModel::SetInCapture(color, color->GetInfo().GetDefault());
}

void CLoadAudioPluginAction::LoadVSTFile()
{
    const std::string list = AppEngine::TextOf(vstPathString);
    std::string folder;
    // A path string, when there is one, wins even if it is empty, and the dialog then gets no
    // start folder. The default search roots serve only a model without that string.
    if (vstPathString)
        folder = FirstOf(list);
    else if (const VSTHost::SearchRoots roots = VSTHost::DefaultSearchRoots(); !roots.empty())
        folder = roots.front();
    LoadPluginFile(folder, "*.so", "VST");
}

void CLoadAudioPluginAction::LoadVST3File()
{
    const VSTHost::SearchRoots roots = VST3Host::CVST3PluginPropertyValue::GetSearchRoots();
    LoadPluginFile(roots.empty() ? std::string() : roots.front(), "*.vst3", "VST3");
}

void CLoadAudioPluginAction::LoadPluginFile(const std::string& folder, const char* pattern, const char* kindName)
{
    // Tested before the dialog opens, so the user is not asked for a file that could not be
    // stored.
    if (!pluginProperty)
        return;
    std::string chosen;
    if (!RunOpenDialog(widget, std::string("Open ") + kindName + " (64-bit)", std::string(kindName) + " Plug-In", pattern,
                       folder, chosen))
        return;
    LoadPluginFromPath(chosen);
}

// Returns true only if a new value went into the slot. Every false return comes before
// ResetCompanions, so a failed load leaves the slot, its name and its colours untouched.
bool CLoadAudioPluginAction::LoadPluginFromPath(const std::string& chosen)
{
    if (!pluginProperty || !pluginPropertyConst)
        return false;
    // The module goes through the confinement of stored paths: the user chose this folder in
    // this run, and the file itself must then resolve inside an allowed folder.
    const std::string path = AppEngine::NormalizedPath(chosen);
    // Taken from the normalized path, so for "/a/b/Synth.so" the slash is at 4 and the folder
    // allowed below is "/a/b".
    const size_t slash = path.find_last_of('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "'%s': not an absolute path; nothing loaded",
                                     chosen.c_str());
        return false;
    }
    VSTHost::AllowVST2Folder(path.substr(0, slash));
    if (!VSTHost::IsInsideAllowedFolders(path, {}))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "'%s': this path is outside the allowed folders; nothing loaded", path.c_str());
        return false;
    }
    const size_t dot = path.find_last_of('.');
    // The dot must lie in the file name and have text after it: "/a.b/Synth" fails because the dot
    // precedes the slash, "/a/Synth." because nothing follows.
    if (dot == std::string::npos || dot < slash || path.size() - dot <= 1)
        return false;
    // The extension picks the loader: "/a/b/Synth.SO" asks for "so_file_loader". Lower case makes
    // the spelling of the extension irrelevant.
    std::string loaderName = path.substr(dot + 1) + "_file_loader";
    std::transform(loaderName.begin(), loaderName.end(), loaderName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const Runtime::INamedObjectsFactory* metadata = pluginPropertyConst->GetInfo().GetMetadata();
    if (!metadata)
        return false;
    const char* loaderId = DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId;
    auto* loader = static_cast<DataModel::Objects::IDynamicPropertyValueLoader*>(
        metadata->CreateObject(loaderName.c_str(), loaderId, nullptr));
    // An extension without a loader of its own falls back to the general one; if that is absent
    // too, nothing is loaded.
    if (!loader)
        loader = static_cast<DataModel::Objects::IDynamicPropertyValueLoader*>(
            metadata->CreateObject("ANY_file_loader", loaderId, nullptr));
    if (!loader)
        return false;
    std::unique_ptr<IDynamicPropertyValue> value(loader->Load(path.c_str()));
    // The factory gets the first chance to destroy what it created; if it declines, the loader is
    // deleted here. The loaded value is separately owned and outlives it.
    if (!metadata->DestroyObject(loader, loaderId))
        delete loader;
    // Choosing the plug-in that is already in the slot ends here, so its custom name, colours and
    // mapping assignment are not reset for nothing.
    if (!value || value->IsEqual(pluginPropertyConst->GetValue()))
        return false;
    if (delayLoad)
        delayLoad->SetValue(value.get());
    ResetCompanions(true);
    StoreSlotValue(*value, true);
    // While the delayed load is waiting there is no instance to show, and an editor window already
    // open needs no second request. Otherwise this opens the editor or tells why it cannot.
    if ((!delayLoad || !delayLoad->IsWaiting()) && !IsEditorWindowShown())
        ShowEditorOrReportError(true, true);
    return true;
}

void CLoadAudioPluginAction::RelocateVSTPlugin()
{
    if (!pluginPropertyConst ||
        !pluginPropertyConst->GetValue().GetInterface(VSTHost::CVSTPluginPropertyValue::ClassId))
        return;
    // The search runs on a clone, so cancelling leaves the slot as it was. `value` points into
    // `copy`, which is what gets stored; ResetCompanions is not called, since it is still the same
    // plug-in with its name and colours.
    std::unique_ptr<IDynamicPropertyValue> copy(pluginPropertyConst->GetValue().Clone());
    auto* value = static_cast<VSTHost::CVSTPluginPropertyValue*>(copy->GetInterface(VSTHost::CVSTPluginPropertyValue::ClassId));
    const VSTHost::SearchRoots roots = VSTHost::DefaultSearchRoots();
    std::string folder = vstPathString ? FirstOf(AppEngine::TextOf(vstPathString))
                                       : (roots.empty() ? std::string() : roots.front());
    if (LocateByDialog(widget, *value, "VST Plug-In (64-bit)", "*.so", folder))
        StoreSlotValue(*copy, true);
}

void CLoadAudioPluginAction::RelocateVST3Plugin()
{
    if (!pluginPropertyConst ||
        !pluginPropertyConst->GetValue().GetInterface(VST3Host::CVST3PluginPropertyValue::ClassId))
        return;
    // As for VST, the clone takes the new location and replaces the slot's value only once it has
    // loaded. The start folder comes from the VST3 search roots alone, without a user path string.
    std::unique_ptr<IDynamicPropertyValue> copy(pluginPropertyConst->GetValue().Clone());
    auto* value =
        static_cast<VST3Host::CVST3PluginPropertyValue*>(copy->GetInterface(VST3Host::CVST3PluginPropertyValue::ClassId));
    const VSTHost::SearchRoots roots = VST3Host::CVST3PluginPropertyValue::GetSearchRoots();
    const std::string folder = roots.empty() ? std::string() : roots.front();
    if (LocateByDialog(widget, *value, "VST3 Plug-In (64-bit)", "*.vst3", folder))
        StoreSlotValue(*copy, true);
}

void CLoadAudioPluginAction::RemovePlugin()
{
    if (!pluginProperty)
        return;
    ResetCompanions(false);
    // Removal is the storing of an empty value, not a direct release: the plug-in itself is let go
    // in OnSlotValueChanged.
    StoreSlotValue(DataModel::Objects::CEmptyDynamicPropertyValue(), true);
}

void CLoadAudioPluginAction::CutPlugin()
{
    // Must come first, because RemovePlugin empties the slot that is being copied.
    CopyToClipboard();
    RemovePlugin();
}

// ---------------------------------------------------------------------------------------------
// Slot options

void CLoadAudioPluginAction::ToggleBypass()
{
    Plugin::IAudioProcessor* processor = GetSlotValue() ? GetProcessor() : nullptr;
    if (!processor)
        return;
    const bool bypassed = !processor->IsBypassed();
    // The processor is switched directly, so bypass also works in a slot without a bypass param;
    // the param is then brought in line.
    processor->SetBypass(bypassed);
    if (bypassParam)
        bypassParam->SetValue(bypassed ? 1.0 : 0.0);
}

void CLoadAudioPluginAction::ToggleUndoTracking()
{
    undoTracking = !undoTracking;
    DataModel::SetInCapture(undoParam, undoTracking ? 1.0 : 0.0);
}

void CLoadAudioPluginAction::ToggleSuspendOnSilence()
{
    if (!pluginProperty)
        return;
    // Opened before the value is read, so that reading, changing and writing back fall in one
    // capture. It is closed on every path, even when the value has no processing options.
    pluginProperty->BeginCapture();
    const IDynamicPropertyValue& value = pluginPropertyConst->GetValue();
    if (const auto* options =
            static_cast<const Plugin::IAudioProcessingOptions*>(value.GetInterface(Plugin::IAudioProcessingOptions::InterfaceId)))
    {
        const bool tail = options->HasInfiniteTail();
        std::unique_ptr<IDynamicPropertyValue> copy(value.Clone());
        if (auto* copied =
                static_cast<Plugin::IAudioProcessingOptions*>(copy->GetInterface(Plugin::IAudioProcessingOptions::InterfaceId)))
        {
            // The option is stored as its opposite: an infinite tail means the plug-in is not
            // suspended on silence, so toggling inverts that flag.
            copied->SetInfiniteTail(!tail);
            pluginProperty->SetValue(*copy);
        }
    }
    pluginProperty->EndCapture();
}

void CLoadAudioPluginAction::ToggleAutoScale()
{
    if (!pluginPropertyConst)
        return;
    const auto* scaling = static_cast<const IPluginEditorScaling*>(
        pluginPropertyConst->GetValue().GetInterface(IPluginEditorScaling::InterfaceId));
    if (!scaling)
        return;
    const bool on = scaling->GetAutoScale();
    // Built by MakeFreshCopy where the other options use Clone; it may give null, which ends the
    // toggle with the slot unchanged.
    std::unique_ptr<IDynamicPropertyValue> copy(MakeFreshCopy());
    auto* copied = copy ? static_cast<IPluginEditorScaling*>(copy->GetInterface(IPluginEditorScaling::InterfaceId)) : nullptr;
    if (!copied)
        return;
    copied->SetAutoScale(!on);
    if (delayLoad)
        delayLoad->SetValue(copy.get());
    StoreSlotValue(*copy, true);
}

void CLoadAudioPluginAction::SetOversamplingRatio(int ratio)
{
    const IAudioPluginPropertyValue* value = GetSlotValue();
    if (!value)
        return;
    std::unique_ptr<IDynamicPropertyValue> copy(value->Clone());
    auto* copied = static_cast<IAudioPluginPropertyValue*>(copy->GetInterface(IAudioPluginPropertyValue::InterfaceId));
    // Ratio and quality are set together, so the quality is read from the current value and passed
    // on unchanged. `value` belongs to the slot and is read before StoreSlotValue replaces it.
    copied->SetOversampling(double(ratio), value->GetOversamplingQuality());
    if (delayLoad)
        delayLoad->SetValue(copy.get());
    StoreSlotValue(*copy, true);
}

void CLoadAudioPluginAction::SetOversamplingQuality(int quality)
{
    const IAudioPluginPropertyValue* value = GetSlotValue();
    if (!value)
        return;
    std::unique_ptr<IDynamicPropertyValue> copy(value->Clone());
    auto* copied = static_cast<IAudioPluginPropertyValue*>(copy->GetInterface(IAudioPluginPropertyValue::InterfaceId));
    // The counterpart of SetOversamplingRatio: the ratio is carried over and only the quality
    // changes.
    copied->SetOversampling(value->GetOversamplingRatio(), quality);
    if (delayLoad)
        delayLoad->SetValue(copy.get());
    StoreSlotValue(*copy, true);
}

// A negative port means all ports of that direction: with 3 ports, -1 visits 0, 1 and 2, while
// port 2 visits just 2. A slot without a mapping index has no place in the table, so nothing
// happens.
void CLoadAudioPluginAction::ApplyMIDIRouting(bool input, bool connect, int port, int channel)
{
    if (!midiRoutingProperty || mappingIndex == -1)
        return;
    const auto* current = static_cast<const MIDI::CMIDIRoutingTable*>(
        midiRoutingProperty->GetValue().GetInterface(MIDI::CMIDIRoutingTable::ClassId));
    MIDI::CMIDIRoutingTable copy = current ? *current : MIDI::CMIDIRoutingTable();
    const int ports = int(input ? midiInputPorts.size() : midiOutputPorts.size());
    bool changed = false;
    for (int p = port < 0 ? 0 : port; p < (port < 0 ? ports : port + 1); ++p)
    {
        MIDI::CMIDIRoutingTable::MIDIConnection connection;
        // The two ends swap places with the direction. For port 2 and mapping index 5, an input
        // becomes {0, 2, 1, 5, channel} and an output {1, 5, 0, 2, 0}.
        if (input)
            connection = {0, p, 1, mappingIndex, channel};
        else
            connection = {1, mappingIndex, 0, p, 0};
        if (connect)
            changed = copy.AddConnection(connection) || changed;
        else
            changed = copy.RemoveConnections(connection) || changed;
    }
    // A request that alters nothing, such as connecting what is connected, opens no capture and
    // writes no value.
    if (!changed)
        return;
    DataModel::SetInCapture(midiRoutingProperty, copy);
}

void CLoadAudioPluginAction::ConnectMIDIInput(MIDIInSpec spec) { ApplyMIDIRouting(true, true, spec.port, spec.channel); }
void CLoadAudioPluginAction::DisconnectMIDIInput(MIDIInSpec spec) { ApplyMIDIRouting(true, false, spec.port, spec.channel); }
void CLoadAudioPluginAction::ConnectMIDIOutput(int port) { ApplyMIDIRouting(false, true, port, 0); }
void CLoadAudioPluginAction::DisconnectMIDIOutput(int port) { ApplyMIDIRouting(false, false, port, 0); }

void CLoadAudioPluginAction::SelectColor()
{
    if (!colorParams[0] || !colorParams[1] || !colorParams[2])
        return;
    auto byte = [](Param* param) {
        const float scaled = float(param->GetValue()) * 255.0f;
        // Limits before rounding, so the cast stays within a byte: 0.5 gives 127.5 and then 128,
        // 1.5 is held at 255, and a negative value or NaN gives 0.
        const float limited = scaled >= 0.0f ? std::min(scaled, 255.0f) : 0.0f;
        return static_cast<unsigned char>(limited + 0.5f);
    };
    const GUI::Dialogs::RGB start{byte(colorParams[0]), byte(colorParams[1]), byte(colorParams[2])};
    GUI::Dialogs::CColorDialog dialog;
    dialog.SetInitialColour(&start);
    // The captures span the whole dialog, so all colours tried while it is open belong to one
    // gesture per param.
    for (Param* param : colorParams)
        param->BeginCapture();
    CColorCallback callback(colorParams);
    // Cancelling writes the starting colour back over whatever was tried, still inside the same
    // captures.
    if (!dialog.Show(widget, &callback))
        callback.OnColorChanged(start);
    for (Param* param : colorParams)
        param->EndCapture();
}

} // namespace Velmo::Audio::PluginHost
