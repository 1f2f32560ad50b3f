#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowPainting.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Loading/SkinLoadReport.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/Core/Paths.h"

#include <memory>

namespace Velmo::AppEngine
{

namespace
{

// Fires the widget's persistent-change event on its GUI thread.
class CFireCommand : public Core::ICommand
{
public:
    explicit CFireCommand(Core::CEventProvider& event) : event(event) {}
    void Execute() override { event.Notify(); }

private:
    Core::CEventProvider& event;
};

bool HasError(const CoreUtilities::CMemMessageLog& log)
{
    for (const auto& entry : log.GetEntries())
        if (entry.type == Core::IMessageLog::MessageError)
            return true;
    return false;
}

} // namespace

CGUISkinWidget::CGUISkinWidget(DataModel::Objects::ICustomPropertyInitFactory* hostModelObject)
    : CLightWidgetAdapter(&rootWidget, 0),
      resources(GUI::CResourcesManager::GetInstance()),
      persistentChangeRelay(this, &CGUISkinWidget::OnPersistentChange),
      changeCounterIncrement(this, &CGUISkinWidget::OnModification),
      changeCounterReset(this, &CGUISkinWidget::OnCaptureBegin),
      captureEndHandler(this, &CGUISkinWidget::OnCaptureEnd),
      threadedTimer(&GetThreadInvoker(), false),
      timerSerializer(&GetTimerProvider(), false),
      modelThread(&GetThreadInvoker(), nullptr, 50),
      skinData(&timerSerializer, &modelThread, nullptr, hostModelObject, &log),
      pictures(resources.GetGraphicResourcesManager(), skinData.GetSkinModel().GetMemoryBudget(), &log),
      parser(&log),
      factory(&log, &parser, this, &pictures, nullptr),
      modelState(hostModelObject)
{
    skinData.SetGuiThreadInvoker(&GetThreadInvoker());
    skinData.SetWindow(this);
    parser.SetMemoryBudget(&skinData.GetSkinModel().GetMemoryBudget());
    // Nothing the skin makes appears before the skin runs.
    skinData.GetWidgetOpenList().SetOpen(false);
    CSkinUIElementsHandler::CHandlerState state;
    state.widget = this;
    state.lightWidget = &rootWidget;
    factory.GetHandler().SetRootState(state);
    skinData.GetCaptureBeginEvent().AddListener(changeCounterReset);
    skinData.GetCaptureEndEvent().AddListener(captureEndHandler);
}

CGUISkinWidget::~CGUISkinWidget()
{
    skinData.GetCaptureBeginEvent().RemoveListener(changeCounterReset);
    skinData.GetCaptureEndEvent().RemoveListener(captureEndHandler);
    Stop();
    skinData.Disconnect();
    delete rootWidget.GetGraphicsWrapper().SetGraphics(nullptr);
}

DataModel::Objects::ICustomPropertyInitFactory* CGUISkinWidget::SetPropertyInitializer(
    DataModel::Objects::ICustomPropertyInitFactory* provider)
{
    skinData.GetSkinModel().SetPropertyInitializer(provider);
    return modelState.SetPropertyInitializer(provider);
}

void CGUISkinWidget::Report(const char* name)
{
    std::unique_ptr<char[]> folder(name != nullptr ? System::GetFolderPath(name) : nullptr);
    ReportSkinLoad(log, skinData.GetReportTarget(), info, name, name, folder ? folder.get() : nullptr);
}

CSkinModelExposure* CGUISkinWidget::PrepareSkinFile(const char* path)
{
    preparedPath.clear();
    ResetReportSettings();
    bool ok = path != nullptr && factory.PreParseSkinFile(path);
    ok = ok && !HasError(log);
    Report(path);
    log.ClearMessages();
    if (!ok)
        return nullptr;
    preparedPath = path;
    return &skinData.GetSkinModel().GetRequiredNames();
}

bool CGUISkinWidget::LoadSkin(const char* source, double scale, bool fromFile)
{
    // A skin loaded before (shown or not) makes way for this one.
    const bool replacing = !loadedPath.empty();
    preparedPath.clear();
    loadedPath.clear();
    loadedScale = 0.0;
    ResetReportSettings();
    if (source == nullptr)
        return false;
    // A load over a running skin carries its values into the new one; a skin that was
    // closed but not cleared makes way as well.
    if (skinData.IsRunning())
        SaveStateAndStop();
    if (replacing || modelBuilt)
        Stop();
    ISkinModel& model = skinData.GetSkinModel();
    // A script reaches the model thread's refresh period and the hosting widget by these names.
    auto* thread = new Runtime::CDynamicObject;
    thread->AddInterface<Core::IRefreshTime>(&modelThread, 0);
    model.GetObjects().Add("velmoUI.model_thread", thread, 1);
    auto* widget = new Runtime::CDynamicObject;
    widget->AddInterface(new Core::TOwnership<GUI::IWidget>(this, 0), DataModel::InterfaceIds::Widget);
    widget->AddInterface(new Core::TOwnership<ISkinWidget>(this, 0), SkinWidgetInterfaceId);
    model.GetObjects().Add("velmoUI.widget", widget, 1);
    // The zoom is the skin data's; the handler multiplies its own element scaling by it.
    skinData.SetSkinScale(scale);
    factory.GetHandler().SetPixelScaleFactor(1.0);

    bool ok = fromFile ? factory.ParseSkinFile(source, &modelState) : factory.ParseSkinString(source, &modelState);
    modelBuilt = true;
    ok = ok && !HasError(log) && !model.GetMemoryBudget().WasExceeded();
    // The skin's windows and widgets open through the skin data's root list once it runs.
    ISkinWidgetOpenList* completed = factory.GetHandler().GetCompletedOpenList();
    if (ok && completed != nullptr && completed != &skinData.GetWidgetOpenList())
        skinData.GetWidgetOpenList().AddOpenList(completed);
    model.Enable(true);
    Report(fromFile ? source : nullptr);
    log.ClearMessages();
    resources.Collect();
    parser.ResetHandlers();
    factory.GetHandler().Reset();
    if (ok)
    {
        loadedScale = scale;
        loadedPath = source;
        if (HasNativeWindow())
            Start();
    }
    else
        Stop();
    return ok;
}

bool CGUISkinWidget::IsShowingSkin(const char* path, double scale) const
{
    return path != nullptr && loadedScale == scale && loadedPath == path;
}

void CGUISkinWidget::UnloadSkin()
{
    SaveStateAndStop();
    Stop();
    preparedPath.clear();
    loadedPath.clear();
    loadedScale = 0.0;
}

void CGUISkinWidget::ConnectChangeTracking(bool connect)
{
    if (connect == changeTracking)
        return;
    changeTracking = connect;
    ISkinModel& model = skinData.GetSkinModel();
    if (connect)
    {
        model.GetPersistentChangeEvent().AddListener(persistentChangeRelay);
        model.GetModificationEvent().AddListener(changeCounterIncrement);
    }
    else
    {
        model.GetPersistentChangeEvent().RemoveListener(persistentChangeRelay);
        model.GetModificationEvent().RemoveListener(changeCounterIncrement);
    }
}

void CGUISkinWidget::Start()
{
    if (skinData.IsRunning())
        return;
    skinData.GetSkinModel().Enable(true);
    // The windows and widgets the skin made open now, and follow the skin's open state.
    skinData.GetWidgetOpenList().SetOpen(true);
    skinData.GetWidgetOpenList().Execute();
    ConnectChangeTracking(true);
    modelThread.StartDelivery();
    if (skinData.GetRefreshPriority() != 0)
        threadedTimer.Enable(true);
    timerSerializer.Enable(true);
    // Whoever follows the loaded state finds the skin's timers already running.
    skinData.GetLoadedState().SetLoaded(true);
    skinData.SetRunning(true);
}

void CGUISkinWidget::StopTimersAndTracking()
{
    threadedTimer.Enable(false);
    timerSerializer.Enable(false);
    modelThread.StopDelivery();
    modelThread.Clear();
    ConnectChangeTracking(false);
    skinData.GetWidgetOpenList().SetOpen(false);
    skinData.GetWidgetOpenList().Clear();
}

void CGUISkinWidget::Stop()
{
    StopTimersAndTracking();
    factory.GetHandler().GetDefaultOpenList().Clear();
    // The tree lets go of the skin's light widgets before the skin data deletes them.
    ResetTree();
    skinData.Clear();
    // The next load builds its model afresh.
    skinData.GetSkinModel().Clear();
    modelBuilt = false;
}

void CGUISkinWidget::SaveStateAndStop()
{
    // Closing keeps what the skin made: the next run of the same skin (a window made again)
    // starts it as it is; a load or an unload clears it.
    if (!skinData.IsRunning())
        return;
    if (ModelHoldsState())
    {
        skinData.GetSkinModel().SaveState(modelState, nullptr, false);
        resources.Collect();
    }
    StopTimersAndTracking();
    skinData.GetLoadedState().SetLoaded(false);
    skinData.SetRunning(false);
    skinData.GetSkinModel().Enable(false);
    skinData.Close();
}

void CGUISkinWidget::SetRefreshPriority(int priority)
{
    if (priority == skinData.GetRefreshPriority())
        return;
    skinData.SetRefreshPriority(priority);
    if (priority == 1 || priority == 2)
        timerSerializer.SetTimerProvider(&threadedTimer);
    else
    {
        threadedTimer.Enable(false);
        timerSerializer.SetTimerProvider(&GetTimerProvider());
    }
    if (skinData.IsRunning() && priority != 0)
        threadedTimer.Enable(true);
}

void CGUISkinWidget::SetBackground(Graphics::I2DGraphics* graphics)
{
    const Core::C2DSize size = GetSize();
    GraphicsWrapper& wrapper = rootWidget.GetGraphicsWrapper();
    delete wrapper.SetGraphics(graphics);
    wrapper.SetSize(size);
}

void CGUISkinWidget::SetRightClickCommand(Core::ICommand* command, int ownership)
{
    rootWidget.GetSkinMouseTarget().SetRightClickCommand(command, ownership);
}

Core::ICommand* CGUISkinWidget::GetRightClickCommand() const
{
    auto& target = const_cast<CInternalSkinLightWidget&>(rootWidget).GetSkinMouseTarget();
    return target.GetRightClickCommand() != nullptr ? target.GetRightClickCommand()
                                                    : target.GetDefaultRightClickCommand();
}

Win32::HWND CGUISkinWidget::TopLevel()
{
    return HasNativeWindow() ? GetTopLevelWindow() : nullptr;
}

void CGUISkinWidget::ApplySkinOpacity()
{
    const Win32::HWND top = TopLevel();
    if (top == nullptr)
        return;
    // An opacity of 0 keeps the window faintly visible.
    const float v = static_cast<float>(opacity * 220.0 + 35.5) * (1.0f / 255.0f);
    const int alpha = static_cast<int>(v * 255.0f);
    const auto style = static_cast<Win32::DWORD>(Win32::GetWindowLongPtrW(top, Win32::GWL_EXSTYLE));
    if (alpha > 254)
        Win32::SetWindowLongPtrW(top, Win32::GWL_EXSTYLE, style & ~Win32::WS_EX_LAYERED);
    else
    {
        Win32::SetWindowLongPtrW(top, Win32::GWL_EXSTYLE, style | Win32::WS_EX_LAYERED);
        Win32::SetLayeredWindowAttributes(top, 0, static_cast<Win32::BYTE>(alpha), Win32::LWA_ALPHA);
    }
}

void CGUISkinWidget::SetSkinOpacity(double value)
{
    const bool changed = value != opacity;
    opacity = value;
    ApplySkinOpacity();
    if (changed)
        opacityChangedEvent.Notify();
}

double CGUISkinWidget::GetSkinOpacity() const
{
    const Win32::HWND top = const_cast<CGUISkinWidget*>(this)->TopLevel();
    if (top != nullptr && (Win32::GetWindowLongPtrW(top, Win32::GWL_EXSTYLE) & Win32::WS_EX_LAYERED) == 0)
        return 1.0;
    return opacity;
}

bool CGUISkinWidget::OnCreate(const GUI::IWindowCreateEvent& event)
{
    const Win32::HWND top = GetTopLevelWindow();
    topLevelWasLayered =
        top != nullptr && (Win32::GetWindowLongPtrW(top, Win32::GWL_EXSTYLE) & Win32::WS_EX_LAYERED) != 0;
    opacity = 1.0;
    if (!CLightWidgetAdapter::OnCreate(event))
        return false;
    if (!loadedPath.empty())
        Start();
    return true;
}

void CGUISkinWidget::OnDestroy(const GUI::IEvent& event)
{
    SaveStateAndStop();
    if (const Win32::HWND top = GetTopLevelWindow(); top != nullptr && top != GetNativeHandle())
    {
        const auto style = static_cast<Win32::DWORD>(Win32::GetWindowLongPtrW(top, Win32::GWL_EXSTYLE));
        Win32::SetWindowLongPtrW(top, Win32::GWL_EXSTYLE,
                                 topLevelWasLayered ? style | Win32::WS_EX_LAYERED : style & ~Win32::WS_EX_LAYERED);
    }
    CLightWidgetAdapter::OnDestroy(event);
}

void CGUISkinWidget::OnTopLevelWindowChanged(const GUI::IEvent& event)
{
    CLightWidgetAdapter::OnTopLevelWindowChanged(event);
    if (TopLevel() != nullptr)
    {
        SetSkinOpacity(opacity);
        skinData.GetLoadedState().Notify();
    }
}

void CGUISkinWidget::OnPersistentChange()
{
    if (!HasNativeWindow())
        return;
    System::IThreadInvoker& invoker = GetThreadInvoker();
    if (invoker.IsInvokerThread())
        persistentChangeEvent.Notify();
    else
        invoker.InvokeAsync(new CFireCommand(persistentChangeEvent), 1);
}

void CGUISkinWidget::OnCaptureEnd()
{
    // No state-change listener is offered: a user change is seen through the change count
    // and the persistent-change event.
    if (changeCounter.load() != 0)
        stateChangedEvent.Notify();
}

bool CGUISkinWidget::Serialize(Serialization::IWriteDataStream& stream) const
{
    auto& self = const_cast<CGUISkinWidget&>(*this);
    if (ModelHoldsState())
        self.skinData.GetSkinModel().SaveState(self.modelState, nullptr, false);
    return WriteState(stream, modelState);
}

bool CGUISkinWidget::WriteState(Serialization::IWriteDataStream& stream, const CModelState& state)
{
    stream.WriteInt("version", 2);
    stream.WriteObject("state", state);
    return true;
}

void CGUISkinWidget::ReadState(const Serialization::IReadDataStream& stream, CModelState& state)
{
    if (!stream.ReadObject("state", state) && !stream.IsPartial())
        state.Clear();
}

bool CGUISkinWidget::DeSerialize(const Serialization::IReadDataStream& stream)
{
    if (stream.IsPartial() && ModelHoldsState())
        skinData.GetSkinModel().SaveState(modelState, nullptr, false);
    ReadState(stream, modelState);
    // A restore is never counted as a user change.
    ISkinModel& model = skinData.GetSkinModel();
    if (changeTracking)
        model.GetModificationEvent().RemoveListener(changeCounterIncrement);
    CModelState copy(modelState);
    model.RestoreState(copy);
    if (changeTracking)
        model.GetModificationEvent().AddListener(changeCounterIncrement);
    return true;
}

} // namespace Velmo::AppEngine
