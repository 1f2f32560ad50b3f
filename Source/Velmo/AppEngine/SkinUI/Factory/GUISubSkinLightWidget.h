#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/AppEngine/SkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinWidgetCompanions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::AppEngine
{

class CSkinParserContext;
struct SSkinRunBudget;

// A skin loaded into a light widget inside another skin. It has its own parser, UI elements
// handler and skin model for every load, inherits the parent's parser context and the parent
// model objects it refers to, and reloads whenever its source (a file path or inline skin
// text) changes: at once while it does not run, else through a reload request queued on the
// skin's load invoker. GUI thread. Not copyable.
class CGUISubSkinLightWidget : public GUI::CLightWidget, public CSkinInfoKeeper, public virtual Core::IDisconnect
{
public:
    // The parent skin UI must outlive the widget; the context (may be null) is taken over.
    CGUISubSkinLightWidget(ISkinUI* parent, Graphics::IGraphicResourcesManager* resources,
                           const CSkinUIElementsHandler::CHandlerState& parentState, CSkinParserContext* context);
    CGUISubSkinLightWidget(const CGUISubSkinLightWidget&) = delete;
    CGUISubSkinLightWidget& operator=(const CGUISubSkinLightWidget&) = delete;
    ~CGUISubSkinLightWidget() override;

    // The "src" written in the parent skin: where a failed load falls back to.
    void SetDefaultSource(const char* path) { defaultSource = path != nullptr ? path : ""; }
    void SetFallbackToDefault(bool fallback) { fallbackToDefault = fallback; }
    // index 0: a path, 1: inline skin text; the state (may be null) is applied after the load.
    void SetSource(const char* text, int index, const CModelState* state);
    void SetSourcePath(const char* path) { SetSource(path, 0, nullptr); }
    void SetInnerText(const char* text) { SetSource(text, 1, nullptr); }
    void SetLoadEnabled(bool enabled);
    bool IsLoadEnabled() const { return loadEnabled; }
    // The post-build command of the parent skin.
    bool PostBuildLoad();
    bool LoadNow(const CModelState* state);
    bool PreParseSource(const char* text, int index, Core::IMessageLog* log);
    // Paths of the sub-skin resolve against this folder (relative ones against the parser's base).
    void SetRootPath(const char* path);
    const std::string& GetRootPath() const { return rootPath; }
    void SaveState(CModelState& state);
    // Objects that listen to this sub-skin and are disconnected when it goes (not owned).
    void AddDependent(Core::IDisconnect* dependent) { dependents.push_back(dependent); }
    void RemoveDependent(Core::IDisconnect* dependent) { dependents.remove(dependent); }
    // The application action factories every load of the sub-skin knows: clones of those of
    // `registry` (null: none), kept here, as the factory that holds the registry may go before a
    // later reload.
    void SetActionFactories(const ActionRegistry* registry);
    // The custom widget tags of the parent skin's handler: every entry that holds a factory
    // is kept (sharing its factory) and registered with the handler of each load.
    void InheritCustomObjects(const std::list<std::unique_ptr<CCustomWidgetFactoryEntry>>& parent);
    // The scale of the sizes written in the sub-skin (the parent's skin scale at first).
    void SetPixelScaleFactor(double factor) { pixelScaleFactor = factor; }
    // The budget of the parse run that made this sub-skin: its reads while that run lasts,
    // and those of the reloads asked for meanwhile, count against it (the loads after it
    // have their own).
    void SetLoadBudget(std::weak_ptr<SSkinRunBudget> budget) { loadBudget = std::move(budget); }

    const char* GetSkinFile() const { return sourceIndex == 0 ? sources[0].c_str() : nullptr; }
    const char* GetSkinText() const { return sourceIndex == 1 ? sources[1].c_str() : nullptr; }
    const char* GetSkinSource() const { return sources[sourceIndex].c_str(); }
    int GetSkinSourceKind() const { return sourceIndex; }
    Core::IEventProvider& GetSourceChangedEvent() { return sourceChangedEvent; }
    Core::IEventProvider& GetInnerTextChangedEvent() { return innerTextChangedEvent; }
    CGUISkinData& GetSkinData() { return skinData; }
    int GetPendingRequestCount() const { return static_cast<int>(pending.size()); }
    bool HasDeferredRequest() const { return deferred != nullptr; }

    // ISkinWidget
    GUI::IWidget* GetWidget() override { return nullptr; }
    GUI::ILightWidget* GetLightWidget() override { return this; }
    const ISkinUI* GetSkinUI() const override { return &skinData; }
    ISkinUI* GetSkinUI() override { return &skinData; }
    // The skin's refresh priority starts as the parent skin's at every load.
    void SetRefreshPriority(int priority) override { skinData.SetRefreshPriority(priority); }
    // Loaded only while its host skin is loaded too.
    bool IsLoaded() const override { return loaded && skinData.GetLoadedState().IsLoaded(); }
    Core::IEventProvider& GetLoadedChangedEvent() override { return skinData.GetRunningChangedEvent(); }
    void SetBackground(Graphics::I2DGraphics* graphics) override;
    void SetSkinOpacity(double) override {}
    double GetSkinOpacity() const override { return 1.0; }
    void SetRightClickCommand(Core::ICommand* command, int ownership) override
    {
        mouseTarget.SetRightClickCommand(command, ownership);
    }
    void SetRightClickAction(Core::ICommand* action) override { SetRightClickCommand(action, 0); }
    Core::ICommand* GetRightClickCommand() const override;

    // Light widget
    Graphics::I2DGraphics* GetGraphics() override { return &background; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseTarget; }

    // Marks the sub-skin gone for queued requests, leaves the parent and clears the skin.
    void Disconnect() override;

private:
    class ReloadRequest;
    friend class ReloadRequest;

    void Unload();
    bool LoadSource(const std::string& source, int index, const CModelState* state, bool& report);
    void ReportLog(const char* windowName, const char* fileName);
    bool Queue(ReloadRequest* command);
    void RunRequest(ReloadRequest& command);
    void OnParentEnableChanged();
    Layout::ILayoutCell* Container() const { return parentState.rootCell; }

    std::string defaultSource;
    std::string sources[2];
    int sourceIndex = 0;
    bool loadEnabled = true;
    bool fallbackToDefault = false;
    GraphicsWrapper background;
    CSkinWidgetMouseTarget mouseTarget;
    ISkinUI* parent;
    Graphics::IGraphicResourcesManager* resources;
    CSkinUIElementsHandler::CHandlerState parentState;
    std::unique_ptr<CSkinParserContext> context;
    CoreUtilities::CMemMessageLog log;
    CGUISkinData skinData;
    Core::TCommand<CGUISubSkinLightWidget> parentStateForwarding;
    Core::CEventProvider sourceChangedEvent;
    Core::CEventProvider innerTextChangedEvent;
    // Sets the own flag here and in the skin data's loaded state.
    void SetLoadedFlag(bool value);
    bool loaded = false;
    bool alive = true;
    std::string rootPath;
    ActionRegistry actionFactories;
    std::map<std::string, std::shared_ptr<ICustomWidgetFactory>> inheritedCustomObjects;
    double pixelScaleFactor = 1.0;
    std::weak_ptr<SSkinRunBudget> loadBudget;
    std::list<ReloadRequest*> pending;
    std::list<Core::IDisconnect*> dependents;
    ReloadRequest* deferred = nullptr;
};

} // namespace Velmo::AppEngine
