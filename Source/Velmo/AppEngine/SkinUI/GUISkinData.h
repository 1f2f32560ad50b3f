#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinWidgetOpenList.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::AppEngine
{

// Whether a skin is shown loaded in its window: set when the skin starts and cleared when it
// stops; its event fires on each change, and again when the window shows the skin anew
// (Notify). A nested skin's state follows its host's: it is loaded only while both are, and
// its event fires when that combined state changes. Not copyable; the parent must outlive it
// or be set back to null first.
class CSkinLoadedState
{
public:
    CSkinLoadedState() = default;
    CSkinLoadedState(const CSkinLoadedState&) = delete;
    CSkinLoadedState& operator=(const CSkinLoadedState&) = delete;
    ~CSkinLoadedState() { Detach(); }

    bool IsLoaded() const { return loaded && (parent == nullptr || parent->IsLoaded()); }
    void SetLoaded(bool value)
    {
        if (value == loaded)
            return;
        loaded = value;
        Update();
    }
    void SetParent(CSkinLoadedState* newParent)
    {
        Detach();
        parent = newParent;
        if (parent != nullptr)
            parent->GetChangedEvent().AddListener(parentChanged);
        Update();
    }
    void Notify() { event.Notify(); }
    Core::IEventProvider& GetChangedEvent() { return event; }
    // Leaves the parent without announcing anything (the skin is going).
    void Detach()
    {
        if (parent != nullptr)
            parent->GetChangedEvent().RemoveListener(parentChanged);
        parent = nullptr;
    }

private:
    void Update()
    {
        const bool now = IsLoaded();
        if (now == reported)
            return;
        reported = now;
        event.Notify();
    }

    bool loaded = false;
    // The combined state last announced.
    bool reported = false;
    CSkinLoadedState* parent = nullptr;
    Core::CEventProvider event;
    Core::TCommand<CSkinLoadedState> parentChanged{this, &CSkinLoadedState::Update};
};

// A loaded skin as the UI elements handler sees it: its model, scales, refresh priority and
// running flag, the objects made for it, and its link to a parent skin.
class ISkinUI
{
public:
    // Hand-over of what the UI elements handler made for the skin: a font file (registered)
    // and objects that the skin data owns from then on and deletes when it stops.
    virtual void AddFontFile(const char* path) = 0;
    virtual void AddCloseCommand(Core::ICommand* command) = 0;
    virtual void AddNativeWidget(GUI::IWidget* widget) = 0;
    virtual void AddLightWidget(GUI::ILightWidget* widget) = 0;
    virtual void AddRootWidget(GUI::IWidget* widget) = 0;
    virtual void AddReleasable(Core::IDestroy* object) = 0;
    virtual void AddDisconnectCommand(Core::ICommand* command) = 0;
    // AddCaptureSource, then ConnectCaptureEnd with the same source.
    virtual void AttachCaptureSource(Core::IConstCapture& source) = 0;
    virtual void RemoveCaptureSource(Core::IConstCapture& source) = 0;
    virtual void AddCaptureSource(Core::IConstCapture& source) = 0;
    virtual void ConnectCaptureEnd(Core::IConstCapture& source) = 0;
    virtual CSkinLoadedState& GetLoadedState() = 0;
    // Joins the skin's open list to a parent's list (taking its open flag); null leaves the
    // parent and empties the skin's list.
    virtual void SetParentOpenList(ISkinWidgetOpenList* list) = 0;
    // Commands run when the skin stops (a sub-skin registers its parent notification here).
    virtual void AddRegisteredObject(Core::ICommand* object) = 0;
    virtual void RemoveRegisteredObject(Core::ICommand* object) = 0;
    // A nested skin's close (not owned), run when this skin closes.
    virtual void AddChildCloseCommand(Core::ICommand* command) = 0;
    virtual void RemoveChildCloseCommand(Core::ICommand* command) = 0;
    virtual int GetRefreshPriority() const = 0;
    virtual void SetRefreshPriority(int priority) = 0;
    virtual double GetSkinScale() const = 0;
    virtual double GetDisplayScale() const = 0;
    virtual ISkinModel& GetSkinModel() = 0;
    virtual const ISkinModel& GetSkinModel() const = 0;
    virtual System::IThreadInvoker* GetGuiThreadInvoker() const = 0;
    // The window or widget that hosts the skin (not owned, may be null); a nested skin starts
    // with its parent's.
    virtual void SetWindow(GUI::IObject* window) = 0;
    virtual GUI::IObject* GetWindow() const = 0;
    virtual bool IsRunning() const = 0;
    virtual Core::IEventProvider& GetRunningChangedEvent() = 0;
    virtual ~ISkinUI() = default;
};

// The skin model of `ui`; null without a UI.
inline ISkinModel* ModelOf(ISkinUI* ui)
{
    return ui != nullptr ? &ui->GetSkinModel() : nullptr;
}

// Commands that others register and take back, run in order of registration. A command may
// take others back while it runs (a child skin that goes with its owner's content): those are
// not run any more, and later registrations wait for the next run.
class CRegisteredCommands
{
public:
    void Add(Core::ICommand* command);
    void Remove(Core::ICommand* command);
    void RunAll();

private:
    std::vector<Core::ICommand*> commands; // null: taken back during a run
    int runs = 0;
};

// The skin data of one skin-hosting widget. Captures of its capture sources (a sub-skin's
// skin data, widgets) nest into one capture of this skin, which a parent skin in turn
// takes as a capture source; the parent's running-changed event reaches this skin while it
// runs. GUI thread; not copyable.
class CGUISkinData : public virtual ISkinUI, public virtual Core::ICapture, public virtual Core::IDisconnect
{
public:
    // The parent (may be null) must outlive this skin data. The host model object (may be
    // null) provides the initial values of the model's custom properties.
    CGUISkinData(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker, ISkinUI* parent,
                 DataModel::Objects::ICustomPropertyInitFactory* hostModelObject, Core::IMessageLog* log);
    CGUISkinData(const CGUISkinData&) = delete;
    CGUISkinData& operator=(const CGUISkinData&) = delete;
    ~CGUISkinData() override;

    // The font becomes an application font of this process (never of other programs) until the
    // skin stops; a missing file or no font is logged and not kept.
    void AddFontFile(const char* path) override;
    void AddCloseCommand(Core::ICommand* command) override { Own(closeCommands, command); }
    void AddNativeWidget(GUI::IWidget* widget) override { Own(nativeWidgets, widget); }
    void AddLightWidget(GUI::ILightWidget* widget) override { Own(lightWidgets, widget); }
    void AddRootWidget(GUI::IWidget* widget) override { Own(rootWidgets, widget); }
    void AddReleasable(Core::IDestroy* object) override { Own(releasables, object); }
    void AddDisconnectCommand(Core::ICommand* command) override { Own(disconnectCommands, command); }
    void AttachCaptureSource(Core::IConstCapture& source) override;
    void RemoveCaptureSource(Core::IConstCapture& source) override;
    void AddCaptureSource(Core::IConstCapture& source) override;
    void ConnectCaptureEnd(Core::IConstCapture& source) override;
    CSkinLoadedState& GetLoadedState() override { return loadedState; }
    const CSkinLoadedState& GetLoadedState() const { return loadedState; }
    void SetParentOpenList(ISkinWidgetOpenList* list) override;
    CWidgetOpenList& GetWidgetOpenList() { return openList; }
    void AddRegisteredObject(Core::ICommand* object) override;
    void RemoveRegisteredObject(Core::ICommand* object) override;
    void AddChildCloseCommand(Core::ICommand* command) override;
    void RemoveChildCloseCommand(Core::ICommand* command) override;
    int GetRefreshPriority() const override { return refreshPriority; }
    void SetRefreshPriority(int priority) override { refreshPriority = priority; }
    double GetSkinScale() const override { return skinScale; }
    double GetDisplayScale() const override { return displayScale; }
    void SetSkinScale(double scale) { skinScale = scale; }
    void SetDisplayScale(double scale) { displayScale = scale; }
    ISkinModel& GetSkinModel() override { return model; }
    const ISkinModel& GetSkinModel() const override { return model; }
    System::IThreadInvoker* GetGuiThreadInvoker() const override { return guiThreadInvoker; }
    virtual void SetGuiThreadInvoker(System::IThreadInvoker* invoker) { guiThreadInvoker = invoker; }
    void SetWindow(GUI::IObject* newWindow) override { window = newWindow; }
    GUI::IObject* GetWindow() const override { return window; }
    bool IsRunning() const override { return running; }
    Core::IEventProvider& GetRunningChangedEvent() override { return runningChangedEvent; }

    // The owner of the skin's report boxes: the top-level window of the skin's window once that
    // window exists (the report of a load comes before the skin runs, so a load into a window
    // reports to it); otherwise the window the skin model's thread invoker belongs to, when
    // the invoker delivers through a window that another window owns; else null (no owner).
    Win32::HWND GetReportTarget() const;

    // Switches the model with the flag; fires the running-changed event when it changed.
    void SetRunning(bool on);
    // The host closes the skin: the close commands run, the native widgets the skin made lose
    // their windows and the nested skins close; everything else stays for the skin's next run.
    void Close();
    // Empties the skin for another load: the close commands run, the model lets go of what it
    // follows and the registered objects (nested skins, collection items) clear, then what was
    // handed over goes and the font files leave the system. The skin's own links (capture
    // sources, open list, loaded state) stay.
    void Clear();
    // Cuts the skin's links: capture sources, the open list, the model and the loaded state;
    // root widgets are hidden before they go (the widget that holds them is shown again if it
    // was shown), light widgets lose their parents and the disconnect commands run and go.
    void Disconnect() override;
    const std::vector<std::string>& GetFontFiles() const { return fontFiles; }

    // This skin's own capture, as a source for a parent.
    void BeginCapture() override { OnCaptureBegin(); }
    void EndCapture() override { OnCaptureEnd(); }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captureNesting > 0; }

private:
    template <class T>
    using TOwnedList = std::list<std::unique_ptr<T>>;
    // The one implementation behind the hand-over operations: the object joins its list.
    template <class T>
    static void Own(TOwnedList<T>& list, T* object)
    {
        if (object != nullptr)
            list.emplace_back(object);
    }
    void DeleteRootWidgets();
    void OnCaptureBegin();
    void OnCaptureEnd();
    void OnParentRunningChanged();
    void OnParentNotification();

    CSkinModel model;
    int refreshPriority = 0;
    double skinScale = 1.0;
    double displayScale = 1.0;
    Core::TCommand<CGUISkinData> parentForwarding;
    std::vector<std::string> fontFiles;
    TOwnedList<Core::ICommand> closeCommands;
    TOwnedList<GUI::IWidget> nativeWidgets;
    TOwnedList<GUI::ILightWidget> lightWidgets;
    TOwnedList<GUI::IWidget> rootWidgets;
    TOwnedList<Core::IDestroy> releasables;
    TOwnedList<Core::ICommand> disconnectCommands;
    std::vector<Core::IConstCapture*> captureSources;
    CRegisteredCommands registeredObjects;
    CRegisteredCommands childCloseCommands;
    System::IThreadInvoker* guiThreadInvoker = nullptr;
    GUI::IObject* window = nullptr; // not owned
    CWidgetOpenList openList;
    ISkinWidgetOpenList* parentOpenList = nullptr;
    CSkinLoadedState loadedState;
    int captureNesting = 0;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::TCommand<CGUISkinData> captureBeginCommand;
    Core::TCommand<CGUISkinData> captureEndCommand;
    Core::TCommand<CGUISkinData> parentNotification;
    Core::TCommand<CGUISkinData> closeForParent; // given to the parent
    Core::IMessageLog* log;
    ISkinUI* parent;
    bool running = false;
    Core::CEventProvider runningChangedEvent;
};

} // namespace Velmo::AppEngine
