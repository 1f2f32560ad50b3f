/*
 * Carries a notification across threads in two steps: the command registered on the source
 * notifies at once or posts the second command, which notifies the proxy's own listeners.
 */
#include "Velmo/DataModel/EventProviderMTProxy.h"

namespace Velmo::DataModel
{

CEventProviderMTProxy::CEventProviderMTProxy(Core::IEventProvider* source, System::IThreadInvoker* proxyInvoker,
                                             System::IThreadInvoker* objectInvoker)
    : objectInvoker(objectInvoker),
      proxyInvoker(proxyInvoker),
      source(source),
      forwardCommand(this, &Self::Forward),
      notifyCommand(this, &Self::NotifyListeners)
{
    // Registration runs through the source's invoker and is waited for, so both commands must
    // already be initialised here.
    objectInvoker->InvokeAndWait(new Core::TCommand<Self>(this, &Self::Register), 1);
}

CEventProviderMTProxy::~CEventProviderMTProxy()
{
    // Withdrawn before unregistering, because the source can still call Forward until the listener
    // is off.
    lifetime.Withdraw();
    // An invoker that refuses no longer runs its thread's commands, so the
    // listener can be taken off the source here.
    if (!objectInvoker->InvokeAndWait(new Core::TCommand<Self>(this, &Self::Unregister), 1))
        Unregister();
}

void CEventProviderMTProxy::Forward()
{
    if (!proxyInvoker || proxyInvoker->IsInvokerThread())
        NotifyListeners();
    else
        lifetime.Post(*proxyInvoker, notifyCommand);
}

void CEventProviderMTProxy::NotifyListeners()
{
    CMTEventProvider::Notify();
}

void CEventProviderMTProxy::Register()
{
    source->AddListener(forwardCommand);
}

void CEventProviderMTProxy::Unregister()
{
    source->RemoveListener(forwardCommand);
}

} // namespace Velmo::DataModel
