#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinModel/SkinPictureBudget.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/AppEngine/SkinWidget.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinWidgetCompanions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/LightWidgetAdapter.h"
#include "Velmo/GUI/ResourcesManager.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/System/ThreadInvokerSerializer.h"
#include "Velmo/System/ThreadedTimer.h"
#include "Velmo/System/TimerSerializer.h"

namespace Velmo::AppEngine
{

namespace Private
{
// Constructs the root light widget before the adapter that hosts it, and destroys it last.
struct SSkinRootHolder
{
    CInternalSkinLightWidget rootWidget;
};
} // namespace Private

// The native child widget that shows a whole skin. It owns everything a loaded skin is made
// of (parser, UI elements handler with its model factory, skin data with the skin model, the
// root light widget, the message log, the timers that refresh the skin) and reuses them for
// every load; the skin's persistent model state lives as long as the widget and is carried
// into every new load and into the host's saved state. GUI thread, except the skin model's
// change events (see the relay). Not copyable.
class CGUISkinWidget : private Private::SSkinRootHolder,
                       public GUI::CLightWidgetAdapter,
                       public CSkinInfoKeeper,
                       public virtual Serialization::ISerializable,
                       private ISkinUIProvider
{
public:
    // The host model object (may be null) gives the model's custom properties their values.
    explicit CGUISkinWidget(DataModel::Objects::ICustomPropertyInitFactory* hostModelObject = nullptr);
    CGUISkinWidget(const CGUISkinWidget&) = delete;
    CGUISkinWidget& operator=(const CGUISkinWidget&) = delete;
    ~CGUISkinWidget() override;

    // Editor-side operations, in their calling order.
    DataModel::Objects::ICustomPropertyInitFactory* SetPropertyInitializer(
        DataModel::Objects::ICustomPropertyInitFactory* provider);
    void UnloadSkin();
    // Pre-parses the file: the names the skin refers to, or null when it failed.
    CSkinModelExposure* PrepareSkinFile(const char* path);
    void SetDisplayScale(double scale) { skinData.SetDisplayScale(scale); }
    bool LoadSkinFile(const char* path, double scale) { return LoadSkin(path, scale, true); }
    // The load routine; a string source when `fromFile` is false.
    bool LoadSkin(const char* source, double scale, bool fromFile);
    // Whether this path is shown at this scale already.
    bool IsShowingSkin(const char* path, double scale) const;
    // Creates the native window as a child of a framework window or of a native window.
    bool CreateIn(Win32::HWND parent) { return CreateChildWindow(parent, true, true, 0); }

    void Start();
    void Stop();
    void SaveStateAndStop();

    // ISerializable: "version" and "state".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    // The same stored form for a state kept without a widget: written as Serialize writes it,
    // read as DeSerialize reads it (a complete stream without "state" empties it).
    static bool WriteState(Serialization::IWriteDataStream& stream, const CModelState& state);
    static void ReadState(const Serialization::IReadDataStream& stream, CModelState& state);

    // ISkinWidget
    GUI::IWidget* GetWidget() override { return this; }
    GUI::ILightWidget* GetLightWidget() override { return &rootWidget; }
    const ISkinUI* GetSkinUI() const override { return &skinData; }
    ISkinUI* GetSkinUI() override { return &skinData; }
    void SetRefreshPriority(int priority) override;
    bool IsLoaded() const override { return skinData.IsRunning(); }
    Core::IEventProvider& GetLoadedChangedEvent() override { return skinData.GetRunningChangedEvent(); }
    void SetBackground(Graphics::I2DGraphics* graphics) override;
    void SetSkinOpacity(double opacity) override;
    double GetSkinOpacity() const override;
    void SetRightClickCommand(Core::ICommand* command, int ownership) override;
    void SetRightClickAction(Core::ICommand* action) override { SetRightClickCommand(action, 0); }
    Core::ICommand* GetRightClickCommand() const override;

    // Events target
    bool OnCreate(const GUI::IWindowCreateEvent& event) override;
    void OnDestroy(const GUI::IEvent& event) override;
    void OnTopLevelWindowChanged(const GUI::IEvent& event) override;

    // Fired on the GUI thread whenever a watched persistent object of the skin changed.
    Core::IEventProvider& GetPersistentChangeEvent() { return persistentChangeEvent; }
    CGUISkinData& GetSkinData() { return skinData; }
    CModelState& GetModelState() { return modelState; }
    CSkinUIFactory& GetFactory() { return factory; }
    // The parser of every load (its limits apply to the loads that follow).
    CSkinParser& GetParser() { return parser; }
    const std::string& GetLoadedPath() const { return loadedPath; }
    const std::string& GetPreparedPath() const { return preparedPath; }
    double GetLoadedScale() const { return loadedScale; }
    // User changes counted since the last capture began.
    std::int32_t GetChangeCount() const { return changeCounter.load(); }

private:
    // The skin's timers, model thread, change tracking and open list stop (closing and stopping).
    void StopTimersAndTracking();
    ISkinUI* GetSkinUI(Core::IMessageLog*, CSkinParser*) override { return &skinData; }
    bool HasNativeWindow() const { return GetNativeHandle() != nullptr; }
    // The running model holds the skin's values: a capture from it may replace the kept state.
    bool ModelHoldsState() const { return modelBuilt && skinData.IsRunning() && HasNativeWindow(); }
    void Report(const char* name);
    void ConnectChangeTracking(bool connect);
    void OnPersistentChange();
    void OnModification() { changeCounter.fetch_add(1); }
    void OnCaptureBegin() { changeCounter.exchange(0); }
    void OnCaptureEnd();
    Win32::HWND TopLevel();
    void ApplySkinOpacity();

    GUI::CResourcesManagerProxy resources;
    CoreUtilities::CMemMessageLog log;
    Core::TCommand<CGUISkinWidget> persistentChangeRelay;
    Core::TCommand<CGUISkinWidget> changeCounterIncrement;
    Core::TCommand<CGUISkinWidget> changeCounterReset;
    Core::TCommand<CGUISkinWidget> captureEndHandler;
    std::atomic<std::int32_t> changeCounter{0};
    Core::CEventProvider persistentChangeEvent;
    Core::CEventProvider opacityChangedEvent;
    System::CThreadedTimer threadedTimer;
    System::CTimerSerializer timerSerializer;
    System::CThreadInvokerSerializer modelThread;
    CGUISkinData skinData;
    // The skin's pictures come through here, checked and charged to its memory budget.
    CSkinPictureBudget pictures;
    CSkinParser parser;
    CSkinUIFactory factory;
    std::string preparedPath;
    std::string loadedPath;
    double loadedScale = 0.0;
    // A model was built since the last stop, which clears it. A window made again after a
    // stop starts the skin with an empty model until the skin is loaded anew.
    bool modelBuilt = false;
    double opacity = 1.0;
    bool topLevelWasLayered = false;
    bool changeTracking = false;
    Core::CEventProvider stateChangedEvent;
    CModelState modelState;
};

} // namespace Velmo::AppEngine
