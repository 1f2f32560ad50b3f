/*
 * Runs one skin inside another and swaps it whenever its source changes. A source change loads at
 * once, waits in a thread invoker, or is held back until loading is enabled. All three paths end
 * in LoadNow, which saves state, unloads the old skin, tries the source and then perhaps the
 * default one. Each try goes through LoadSource, which pre-parses to learn which names the skin
 * needs, links those objects from the parent's model, and only then parses for real. Requests
 * carry a state and a budget but no source, so they load whatever source is set when they run.
 */
#include "Velmo/AppEngine/SkinUI/Factory/GUISubSkinLightWidget.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Loading/SkinLoadReport.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/SkinParserContext.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/CustomWidgetElements.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/Graphics/SimpleDrawers.h"
#include "Velmo/Layout/LayoutCellInterfaces.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::AppEngine
{

// One queued reload: the state to apply after the load. The owner is cleared when the widget
// goes first, so that a command still queued in an invoker does nothing when it runs.
class CGUISubSkinLightWidget::ReloadRequest : public Core::ICommand
{
public:
    // The state is copied because the request may run long after the caller's state is gone. A
    // null state stays null, which later tells LoadNow to save the running skin's own state
    // instead. Locking the weak budget keeps it alive for as long as the request exists.
    ReloadRequest(CGUISubSkinLightWidget* owner, const CModelState* state)
        : owner(owner), state(state != nullptr ? new CModelState(*state) : nullptr), budget(owner->loadBudget.lock())
    {
    }
    void Execute() override
    {
        if (owner != nullptr)
            owner->RunRequest(*this);
    }
    CGUISubSkinLightWidget* owner;
    std::unique_ptr<CModelState> state;
    // The budget of the load that asked for this reload: a load run later, from the queue,
    // still counts against it (a skin's sub-skins load after its build that way).
    std::shared_ptr<SSkinRunBudget> budget;
};

namespace
{

std::string Normalized(const std::string& path)
{
    Core::CCharString text(path.c_str());
    System::NormalizePath(text);
    return text.GetCString();
}

// Hands the factory the widget's existing skin data, so every load builds into the same object
// instead of a new one. Both arguments are ignored.
struct SProvider : ISkinUIProvider
{
    explicit SProvider(ISkinUI& ui) : ui(ui) {}
    ISkinUI* GetSkinUI(Core::IMessageLog*, CSkinParser*) override { return &ui; }
    ISkinUI& ui;
};

// Only entries of the error type count, so a load that merely logged warnings is not reported.
bool SubSkinLogHasError(const CoreUtilities::CMemMessageLog& log)
{
    for (const auto& entry : log.GetEntries())
        if (entry.type == Core::IMessageLog::MessageError)
            return true;
    return false;
}

// The parser's base folder, or the sub-skin's root path taken against it; set on the parser.
Core::CCharString SetRootedBaseDirectory(CSkinParser& parser, const std::string& rootPath)
{
    Core::CCharString base(parser.GetBaseDirectory() != nullptr ? parser.GetBaseDirectory() : "");
    if (!rootPath.empty())
    {
        Core::CCharString root(rootPath.c_str());
        System::MakeAbsolutePath(root, base.GetCString());
        base = root;
    }
    parser.SetBaseDirectory(base.GetCString());
    return base;
}

} // namespace

// The base class's GetMouseTarget is called by its qualified name because the override here
// returns mouseTarget itself, which is still being built. The log is declared before skinData in
// the class, so it already exists when skinData receives its address.
CGUISubSkinLightWidget::CGUISubSkinLightWidget(ISkinUI* parentUI, Graphics::IGraphicResourcesManager* manager,
                                               const CSkinUIElementsHandler::CHandlerState& state,
                                               CSkinParserContext* parserContext)
    : mouseTarget(CLightWidget::GetMouseTarget()),
      parent(parentUI),
      resources(manager),
      parentState(state),
      context(parserContext),
      skinData(ModelOf(parentUI) != nullptr ? ModelOf(parentUI)->GetTimerProvider() : nullptr,
               ModelOf(parentUI) != nullptr ? ModelOf(parentUI)->GetThreadInvoker() : nullptr, parentUI,
               ModelOf(parentUI) != nullptr ? ModelOf(parentUI)->GetPropertyInitializer() : nullptr, &log),
      parentStateForwarding(this, &CGUISubSkinLightWidget::OnParentEnableChanged)
{
    // SetGraphics returns the graphics it replaces, and the widget has to delete that one.
    delete background.SetGraphics(new Graphics::C2DEmptyGraphics(true, false));
    ConnectGraphics();
    if (parent != nullptr)
    {
        // A sub-skin's objects count against the skin that shows it.
        skinData.GetSkinModel().ShareMemoryBudget(&parent->GetSkinModel().GetMemoryBudget());
        skinData.SetSkinScale(parent->GetSkinScale());
        skinData.SetDisplayScale(parent->GetDisplayScale());
        parent->GetSkinModel().GetEnableChangedEvent().AddListener(parentStateForwarding);
    }
}

// Teardown runs from the outside in: listeners and requests are cut off first, then the parent's
// event, then the skin itself. The parent must still exist here, as its event and capture list are
// used.
CGUISubSkinLightWidget::~CGUISubSkinLightWidget()
{
    // Walks a copy, because a dependent may call RemoveDependent from its Disconnect and so change
    // the list during the loop.
    for (Core::IDisconnect* dependent : std::list<Core::IDisconnect*>(dependents))
        dependent->Disconnect();
    dependents.clear();
    for (ReloadRequest* command : pending)
        command->owner = nullptr; // the invoker owns and deletes it
    pending.clear();
    // A deferred request was never given to an invoker, so the widget still owns it and deletes
    // it.
    delete deferred;
    deferred = nullptr;
    if (parent != nullptr)
        parent->GetSkinModel().GetEnableChangedEvent().RemoveListener(parentStateForwarding);
    Unload();
    RemoveAllChildren();
    skinData.GetSkinModel().Clear();
    DisconnectGraphics();
    // Has to come after Unload, which installs a fresh empty graphics that would otherwise be left
    // behind.
    delete background.SetGraphics(nullptr);
}

// Keeps the sub-skin's model enabled or disabled along with the parent's. This also steers
// SetSource, which queues a reload while the model is enabled.
void CGUISubSkinLightWidget::OnParentEnableChanged()
{
    if (parent != nullptr)
        skinData.GetSkinModel().Enable(parent->GetSkinModel().IsEnabled());
}

void CGUISubSkinLightWidget::SetBackground(Graphics::I2DGraphics* graphics)
{
    // The size is read before the swap and applied again afterwards, so that a new background
    // fills the same area as the old one.
    const Core::C2DSize size = GetSize();
    delete background.SetGraphics(graphics);
    background.SetSize(size);
}

Core::ICommand* CGUISubSkinLightWidget::GetRightClickCommand() const
{
    return mouseTarget.GetRightClickCommand() != nullptr ? mouseTarget.GetRightClickCommand()
                                                         : mouseTarget.GetDefaultRightClickCommand();
}

// Adds to what earlier calls collected; for a repeated tag the later factory wins. The shared
// pointer keeps each factory alive even if the parent's entry goes away.
void CGUISubSkinLightWidget::InheritCustomObjects(const std::list<std::unique_ptr<CCustomWidgetFactoryEntry>>& parent)
{
    for (const auto& entry : parent)
        if (entry && entry->GetFactory() != nullptr)
            inheritedCustomObjects[entry->GetTagName()] = entry->GetSharedFactory();
}

// Replaces the whole set, unlike InheritCustomObjects. Entries without a factory are skipped.
void CGUISubSkinLightWidget::SetActionFactories(const ActionRegistry* registry)
{
    actionFactories.clear();
    if (registry == nullptr)
        return;
    for (const auto& [name, entry] : *registry)
        if (entry->GetFactory() != nullptr)
            actionFactories.emplace(name, std::make_unique<CCustomActionFactoryEntry>(
                                              name.c_str(), entry->GetFactory()->Clone(), true, nullptr));
}

// Only stores the path; it takes effect at the next load and does not start one.
void CGUISubSkinLightWidget::SetRootPath(const char* path)
{
    rootPath = Normalized(path != nullptr ? path : "");
}

void CGUISubSkinLightWidget::SaveState(CModelState& state)
{
    skinData.GetSkinModel().SaveState(state, nullptr, false);
}

// The command is listed before it is handed over, since RunRequest removes it from the list when
// it runs. After this call the caller must not touch the command, because the invoker may already
// have deleted it.
bool CGUISubSkinLightWidget::Queue(ReloadRequest* command)
{
    pending.push_back(command);
    System::IThreadInvoker* invoker = skinData.GetGuiThreadInvoker();
    if (invoker == nullptr)
        invoker = skinData.GetSkinModel().GetThreadInvoker();
    if (invoker != nullptr && invoker->InvokeAsync(command, 1))
        return true;
    // Refused: an owned command is the invoker's to delete, so only the list lets go.
    pending.remove(command);
    return false;
}

void CGUISubSkinLightWidget::RunRequest(ReloadRequest& command)
{
    pending.remove(&command);
    // After Disconnect a queued request still arrives here, but it loads nothing.
    if (alive)
        LoadNow(command.state.get());
    command.state.reset();
}

// Two paths that normalize to the same text count as the same source, while inline text must match
// exactly. The same source never reloads, even after a failed load; at most the given state is
// restored into the loaded skin.
void CGUISubSkinLightWidget::SetSource(const char* text, int index, const CModelState* state)
{
    if (index != 0 && index != 1)
        return;
    const std::string value = text != nullptr ? text : "";
    bool same = index == sourceIndex && value == sources[index];
    if (index == 0 && index == sourceIndex)
        same = Normalized(value) == Normalized(sources[0]);
    if (same)
    {
        if (state != nullptr && loaded)
        {
            CModelState copy(*state);
            skinData.GetSkinModel().RestoreState(copy);
        }
        return;
    }
    // Has to be worked out before sourceIndex is overwritten, as the events below depend on it.
    const bool indexChanged = index != sourceIndex;
    sourceIndex = index;
    sources[index] = value;
    SetLoadedFlag(false);

    // LoadNow tears down the current skin, so it is called directly only when that skin is neither
    // running nor enabled. If it runs and the source is set to A and then B, two requests are
    // queued and both load B.
    if (!skinData.IsRunning() && !skinData.GetSkinModel().IsEnabled() && loadEnabled)
        LoadNow(state);
    else
    {
        auto* command = new ReloadRequest(this, state);
        if (loadEnabled)
        {
            // A refused request loads at once.
            std::unique_ptr<CModelState> kept(command->state ? new CModelState(*command->state) : nullptr);
            // The copy above is made before this call because a refused command may already be
            // deleted, taking its state with it.
            if (!Queue(command))
                LoadNow(kept.get());
        }
        else
        {
            // Only the newest deferred request is kept, so its state replaces the one given
            // earlier.
            delete deferred;
            deferred = command;
        }
    }
    // Switching between path and inline text fires both events, since both values change for a
    // listener. Going from one inline text to another has index 1 and no switch, so only the inner
    // text event fires.
    if (indexChanged || index == 0)
        sourceChangedEvent.Notify();
    if (indexChanged || index == 1)
        innerTextChangedEvent.Notify();
}

void CGUISubSkinLightWidget::SetLoadEnabled(bool enabled)
{
    if (enabled == loadEnabled)
        return;
    loadEnabled = enabled;
    if (!enabled || deferred == nullptr)
        return;
    // The member is cleared before the request runs, so that code called during the load cannot
    // find and run it a second time.
    ReloadRequest* command = deferred;
    deferred = nullptr;
    if (!skinData.IsRunning() && !skinData.GetSkinModel().IsEnabled())
    {
        command->Execute();
        delete command;
    }
    else
        Queue(command);
}

bool CGUISubSkinLightWidget::PostBuildLoad()
{
    if (loaded)
        return true;
    if (loadEnabled)
    {
        if (deferred == nullptr)
            return LoadNow(nullptr);
        ReloadRequest* command = deferred;
        deferred = nullptr;
        command->Execute();
        delete command;
        return true;
    }
    // With loading disabled, an empty request is left behind so that SetLoadEnabled(true) has
    // something to run.
    if (deferred == nullptr)
        deferred = new ReloadRequest(this, nullptr);
    return true;
}

// Returns the widget to an empty state but leaves the sources alone, so a load can follow. The
// skin stops running before its children and model are cleared.
void CGUISubSkinLightWidget::Unload()
{
    if (parent != nullptr)
        parent->RemoveCaptureSource(skinData);
    skinData.SetRunning(false);
    RemoveAllChildren();
    skinData.Clear();
    skinData.GetSkinModel().Clear();
    delete background.SetGraphics(new Graphics::C2DEmptyGraphics(true, false));
    SetLoadedFlag(false);
}

void CGUISubSkinLightWidget::Disconnect()
{
    // Nothing sets this back to true, so requests that are still queued stay without effect for
    // good.
    alive = false;
    if (parent != nullptr)
        parent->RemoveCaptureSource(skinData);
    RemoveAllChildren();
    skinData.Clear();
}

void CGUISubSkinLightWidget::ReportLog(const char* windowName, const char* fileName)
{
    // Inner content has no folder of its own: its report file may only go to the user's data folder.
    std::unique_ptr<char[]> folder(fileName != nullptr && System::IsAbsolutePath(fileName)
                                       ? System::GetFolderPath(fileName)
                                       : nullptr);
    ReportSkinLoad(log, nullptr, info, windowName, fileName, folder ? folder.get() : nullptr);
}

// Returns whether a skin now stands. A failed load leaves the widget unloaded rather than half
// built.
bool CGUISubSkinLightWidget::LoadNow(const CModelState* state)
{
    CModelState saved(parent != nullptr ? parent->GetSkinModel().GetPropertyInitializer() : nullptr);
    if (state == nullptr && skinData.IsRunning())
        skinData.GetSkinModel().SaveState(saved, nullptr, false);
    // Never null, which LoadSource relies on when it copies the state. If nothing was given and
    // nothing was running, the state is simply empty.
    const CModelState* toRestore = state != nullptr ? state : &saved;

    Layout::ILayoutCell* container = Container();
    const bool layoutSwitch = container != nullptr ? container->IsLayoutEnabled() : true;
    // Layout is off only while the old skin is removed. The container's earlier setting is put
    // back before loading, because LoadSource reads it to set up the new root's layout.
    if (container != nullptr)
        container->SetLayoutEnabled(false, false);
    Unload();
    if (container != nullptr)
        container->SetLayoutEnabled(layoutSwitch, false);

    // An empty source skips the load and counts as a success, so the widget is marked loaded with
    // nothing running.
    bool result = true;
    const std::string& current = sources[sourceIndex];
    if (!current.empty())
    {
        const std::string source = sourceIndex == 1 ? current : Normalized(current);
        const char* reportName = sourceIndex == 1 ? "innerVUIML" : source.c_str();
        if (parent != nullptr)
            parent->AttachCaptureSource(skinData);
        bool report = true;
        result = LoadSource(source, sourceIndex, toRestore, report);
        // At most one report is made per call. A path that names no regular file clears the flag
        // and is passed over here; only then may the fallback's own errors be reported further
        // down.
        if (report && (!result || SubSkinLogHasError(log)))
            ReportLog(reportName, reportName);
        // Cleared so that the fallback is judged by its own messages alone.
        log.ClearMessages();
        // A failed path always tries the default source, while failed inline text does so only
        // when asked to.
        if (!result && (sourceIndex == 0 || fallbackToDefault))
        {
            if (defaultSource.empty())
                result = false;
            else
            {
                // Drops whatever the first try built. It also removes the capture source, which is
                // why that is attached again.
                Unload();
                if (parent != nullptr)
                    parent->AttachCaptureSource(skinData);
                const std::string fallback = Normalized(defaultSource);
                bool fallbackReport = true;
                result = LoadSource(fallback, 0, toRestore, fallbackReport);
                if (!report && (!result || SubSkinLogHasError(log)))
                    ReportLog(fallback.c_str(), reportName);
                log.ClearMessages();
            }
        }
        if (!result)
            Unload();
    }
    if (container != nullptr)
        container->SetLayoutEnabled(layoutSwitch, true);
    SetLoadedFlag(result);
    return result;
}

// The caller must unload first and pass a state that is not null. On failure, parts may remain in
// the skin data, and LoadNow clears them.
bool CGUISubSkinLightWidget::LoadSource(const std::string& source, int index, const CModelState* state,
                                        bool& report)
{
    report = true;
    // Each source chooses its own report settings, never those of a source tried before.
    ResetReportSettings();
    CSkinParser parser(&log);
    parser.JoinRunBudget(loadBudget);
    if (context)
        parser.RestoreContext(*context);
    SProvider provider(skinData);
    CSkinUIFactory factory(&log, &parser, &provider, resources, nullptr);
    CSkinUIElementsHandler& handler = factory.GetHandler();
    // Works on a copy, so the parent's state is unchanged for the next reload.
    CSkinUIElementsHandler::CHandlerState state0 = parentState;
    state0.lightWidget = this;
    handler.SetRootState(state0);
    handler.SetPixelScaleFactor(pixelScaleFactor);
    handler.GetModelFactory().CloneActionFactories(actionFactories);
    for (const auto& [tag, widgetFactory] : inheritedCustomObjects)
        handler.RegisterCustomWidgetFactory(tag.c_str(), widgetFactory);
    // The sub-skin redraws as its parent does unless its root element says otherwise.
    SetRefreshPriority(parent != nullptr ? parent->GetRefreshPriority() : 0);
    if (Container() != nullptr)
        handler.SetRootLayoutEnabled(Container()->IsLayoutEnabled());

    const Core::CCharString base = SetRootedBaseDirectory(parser, rootPath);

    const bool preParsed =
        index == 1 ? factory.PreParseSkinString(source.c_str()) : factory.PreParseSkinFile(source.c_str());
    if (!preParsed)
    {
        if (index == 0)
        {
            Core::CCharString path(source.c_str());
            System::MakeAbsolutePath(path, base.GetCString());
            std::error_code error;
            // The error_code overload returns false instead of throwing when the path cannot be
            // examined. A file that exists but fails to parse is reported; a missing one is not.
            report = std::filesystem::is_regular_file(path.GetCString(), error);
        }
        return false;
    }

    // The parent's objects that the sub-skin refers to join its model; its own "window.loaded"
    // and "alive" stay its own.
    CSkinModelExposure own(0);
    for (const char* name : {"window.loaded", "window.loaded.*", "alive", "alive.*"})
        own.AddNamePattern(name);
    ISkinModel& model = skinData.GetSkinModel();
    bool connected = true;
    // The sub-skin's root element configures this widget ("velmoUI.widget" of its own model);
    // the native widget it offers scripts and dialogs stays the parent skin's.
    if (model.GetObjects().Find("velmoUI.widget") == nullptr)
    {
        auto* host = new Runtime::CDynamicObject;
        host->AddInterface(new Core::TOwnership<ISkinWidget>(this, 0), SkinWidgetInterfaceId);
        Runtime::IDynamicObject* theirs =
            parent != nullptr ? parent->GetSkinModel().GetObjects().Find("velmoUI.widget") : nullptr;
        if (auto* native = theirs != nullptr ? static_cast<GUI::IWidget*>(
                                                   theirs->GetInterface(DataModel::InterfaceIds::Widget))
                                             : nullptr)
            host->AddInterface(new Core::TOwnership<GUI::IWidget>(native, 0), DataModel::InterfaceIds::Widget);
        // The model owns this new object, hence the 1. The parent's objects below are added with
        // 0, since they still belong to the parent.
        connected = model.GetObjects().Add("velmoUI.widget", host, 1);
    }
    if (parent != nullptr)
    {
        CSkinModelExposure& required = model.GetRequiredNames();
        IAppObjectsDictionary& mine = model.GetObjects();
        const IAppObjectsDictionary& theirs = parent->GetSkinModel().GetObjects();
        for (const std::string& text : NamesOf(theirs))
        {
            const char* name = text.c_str();
            // An object is linked only if the pre-parse found a need for it and the sub-skin has
            // none of that name. For example, "alive" is skipped even when required, and
            // "velmoUI.widget" is skipped because it was put in above.
            if (!required.IsExposed(name) || own.IsExposed(name) || mine.Find(name) != nullptr)
                continue;
            // Add stands before the && so that the remaining objects are still tried after one has
            // failed.
            if (Runtime::IDynamicObject* object = theirs.Find(name))
                connected = mine.Add(name, object, 0) && connected;
        }
    }
    if (!connected)
        return false;
    // The real parse starts from the same context and base folder as the pre-parse did.
    if (context)
        parser.RestoreContext(*context);
    parser.SetBaseDirectory(base.GetCString());
    // The parse gets its own copy, because LoadNow passes the same state again if it tries the
    // default source.
    CModelState copy(*state);
    const bool ok = index == 1 ? factory.ParseSkinString(source.c_str(), &copy)
                               : factory.ParseSkinFile(source.c_str(), &copy);
    if (ok)
        skinData.SetRunning(true);
    return ok;
}

// Runs only the first pass and logs to the caller's log. The widget stays unloaded and no change
// event fires; a later LoadNow unloads this result and pre-parses again. An invalid index leaves
// the current skin untouched.
bool CGUISubSkinLightWidget::PreParseSource(const char* text, int index, Core::IMessageLog* otherLog)
{
    if (index != 0 && index != 1)
        return false;
    Unload();
    sourceIndex = index;
    sources[index] = text != nullptr ? text : "";
    if (sources[index].empty())
        return true;
    CSkinParser parser(otherLog);
    parser.JoinRunBudget(loadBudget);
    if (context)
        parser.RestoreContext(*context);
    SProvider provider(skinData);
    CSkinUIFactory factory(otherLog, &parser, &provider, resources, nullptr);
    CSkinUIElementsHandler& handler = factory.GetHandler();
    CSkinUIElementsHandler::CHandlerState state = parentState;
    state.lightWidget = this;
    handler.SetRootState(state);
    handler.SetPixelScaleFactor(pixelScaleFactor);
    handler.GetModelFactory().CloneActionFactories(actionFactories);
    for (const auto& [tag, widgetFactory] : inheritedCustomObjects)
        handler.RegisterCustomWidgetFactory(tag.c_str(), widgetFactory);
    SetRootedBaseDirectory(parser, rootPath);
    return index == 1 ? factory.PreParseSkinString(sources[1].c_str())
                      : factory.PreParseSkinFile(Normalized(sources[0]).c_str());
}

// Both flags must change together, as IsLoaded needs both to be true.
void CGUISubSkinLightWidget::SetLoadedFlag(bool value)
{
    loaded = value;
    skinData.GetLoadedState().SetLoaded(value);
}

} // namespace Velmo::AppEngine
