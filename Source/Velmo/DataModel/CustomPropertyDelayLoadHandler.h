#pragma once

#include <memory>
#include <mutex>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ProxyLifetime.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::DataModel
{

namespace Objects
{
class IDelayedLoad;
}

template <class I>
class CCustomPropertyDelayLoadHandler;

// Gives a custom property the final state of a value that was still loading when it was
// set: once the value reports that loading has ended, the property is set to it again.
//
// The handler watches its own copy of the value, so a value the caller destroys right after
// handing it over is never touched. The apply runs at once when there is no invoker or the
// report arrives on the invoker's thread; otherwise it is posted to the invoker's thread. A
// report for a value the handler has since replaced or withdrawn from, or one that arrives
// after the handler is gone, does nothing. The property and invoker are not owned and must
// outlive the handler; SetValue and destruction happen on the property's thread.
template <>
class CCustomPropertyDelayLoadHandler<ICaptureCustomProperty>
{
public:
    // `invoker` may be null.
    CCustomPropertyDelayLoadHandler(ICaptureCustomProperty& property, System::IThreadInvoker* invoker);
    CCustomPropertyDelayLoadHandler(const CCustomPropertyDelayLoadHandler&) = delete;
    CCustomPropertyDelayLoadHandler& operator=(const CCustomPropertyDelayLoadHandler&) = delete;
    ~CCustomPropertyDelayLoadHandler();

    // Withdraws from the value watched so far; then, when `value` offers the delayed-load
    // interface and is still loading, watches a copy of it. Null only withdraws.
    void SetValue(const Objects::IDynamicPropertyValue* value);
    // True while a watched value has not finished loading.
    bool IsWaiting() const;

private:
    void OnLoaded();
    void Apply();
    // Caller holds `mutex`.
    void Withdraw();

    ICaptureCustomProperty& property;
    System::IThreadInvoker* invoker;
    Core::TCommand<CCustomPropertyDelayLoadHandler> loadedCommand;
    Core::TCommand<CCustomPropertyDelayLoadHandler> applyCommand;
    CProxyLifetime lifetime;

    mutable std::recursive_mutex mutex;
    std::unique_ptr<Objects::IDynamicPropertyValue> pending;
    Objects::IDelayedLoad* watched = nullptr;
    bool loaded = false;
};

} // namespace Velmo::DataModel
