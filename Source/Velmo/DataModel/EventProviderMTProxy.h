#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/ProxyLifetime.h"
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::DataModel
{

// Relays the notifications of an event provider of another thread (the one
// of `objectInvoker`) to its own listeners, on the thread of `proxyInvoker`.
// A notification is passed on at once, on the source's thread, when there is
// no proxyInvoker or the source notifies on the proxy's thread. Listeners run
// inside the proxy's lock, as for every thread-safe provider. Registered on
// the source from construction to destruction; the source and both invokers
// outlive the proxy, and notifications still queued when it is destroyed are
// dropped. Not copyable.
class CEventProviderMTProxy : public System::CMTEventProvider
{
public:
    CEventProviderMTProxy(Core::IEventProvider* source, System::IThreadInvoker* proxyInvoker,
                          System::IThreadInvoker* objectInvoker);
    CEventProviderMTProxy(const CEventProviderMTProxy&) = delete;
    CEventProviderMTProxy& operator=(const CEventProviderMTProxy&) = delete;
    ~CEventProviderMTProxy() override;

private:
    using Self = CEventProviderMTProxy;

    void Forward();
    void NotifyListeners();
    void Register();
    void Unregister();

    System::IThreadInvoker* const objectInvoker;
    System::IThreadInvoker* const proxyInvoker;
    Core::IEventProvider* const source;
    Core::TCommand<Self> forwardCommand;
    // Bound to a non-virtual member, so a queued notification never depends
    // on the dynamic type of a proxy being destroyed.
    Core::TCommand<Self> notifyCommand;
    CProxyLifetime lifetime;
};

} // namespace Velmo::DataModel
