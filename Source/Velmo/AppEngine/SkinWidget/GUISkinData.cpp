#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"

#include <algorithm>

namespace Velmo::AppEngine
{

CGUISkinData::CGUISkinData(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                           ISkinUI* parent, Core::IMessageLog* log)
    : model(timerProvider, threadInvoker),
      parentForwarding(this, &CGUISkinData::OnParentRunningChanged),
      captureBeginCommand(this, &CGUISkinData::OnCaptureBegin),
      captureEndCommand(this, &CGUISkinData::OnCaptureEnd),
      parentNotification(this, &CGUISkinData::OnParentNotification),
      parent(parent)
{
    model.SetMessageLog(log);
    if (parent != nullptr)
    {
        guiThreadInvoker = parent->GetGuiThreadInvoker();
        parent->GetRunningChangedEvent().AddListener(parentForwarding);
        parent->AddRegisteredObject(&parentNotification);
    }
}

CGUISkinData::~CGUISkinData()
{
    if (parent != nullptr)
    {
        parent->GetRunningChangedEvent().RemoveListener(parentForwarding);
        parent->RemoveRegisteredObject(&parentNotification);
    }
    for (Core::IConstCapture* source : std::vector<Core::IConstCapture*>(captureSources))
        RemoveCaptureSource(*source);
    Stop();
    model.SetMessageLog(nullptr);
}

void CGUISkinData::HandOverObject(Core::IDestroy* object)
{
    if (object != nullptr)
        handedOver.emplace_back(object);
}

void CGUISkinData::AttachCaptureSource(Core::IConstCapture& source)
{
    AddCaptureSource(source);
    ConnectCaptureEnd(source);
}

void CGUISkinData::AddCaptureSource(Core::IConstCapture& source)
{
    captureSources.push_back(&source);
    source.GetCaptureBeginEvent().AddListener(captureBeginCommand);
}

void CGUISkinData::ConnectCaptureEnd(Core::IConstCapture& source)
{
    source.GetCaptureEndEvent().AddListener(captureEndCommand);
}

void CGUISkinData::RemoveCaptureSource(Core::IConstCapture& source)
{
    captureSources.erase(std::remove(captureSources.begin(), captureSources.end(), &source), captureSources.end());
    source.GetCaptureBeginEvent().RemoveListener(captureBeginCommand);
    source.GetCaptureEndEvent().RemoveListener(captureEndCommand);
}

void CGUISkinData::AddRegisteredObject(Core::ICommand* object)
{
    if (object != nullptr)
        registeredObjects.push_back(object);
}

void CGUISkinData::RemoveRegisteredObject(Core::ICommand* object)
{
    registeredObjects.erase(std::remove(registeredObjects.begin(), registeredObjects.end(), object),
                            registeredObjects.end());
}

void CGUISkinData::OnCaptureBegin()
{
    if (++captureNesting == 1)
        captureBeginEvent.Notify();
}

void CGUISkinData::OnCaptureEnd()
{
    if (captureNesting <= 0)
        return;
    if (--captureNesting == 0)
        captureEndEvent.Notify();
}

void CGUISkinData::OnParentRunningChanged()
{
    if (running)
        runningChangedEvent.Notify();
}

void CGUISkinData::OnParentNotification()
{
    // The parent stops: so does this skin's content.
    Stop();
}

void CGUISkinData::SetRunning(bool on)
{
    if (on == running)
        return;
    running = on;
    model.Enable(on);
    runningChangedEvent.Notify();
}

void CGUISkinData::Stop()
{
    for (Core::ICommand* object : std::vector<Core::ICommand*>(registeredObjects))
        object->Execute();
    model.Disconnect();
    while (!handedOver.empty())
        handedOver.pop_back();
}

} // namespace Velmo::AppEngine
