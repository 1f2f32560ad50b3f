#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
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
// outlive the handler; SetValue and destruction happen on the property's thread, and
// destruction never inside a report of the handler's own value. A value reporting from
// another thread must do so through a thread-safe event provider.
//
// The handler's lock is never held while it calls out (listener changes, posts, the property,
// releasing a copy): a thread-safe provider holds its own lock while it reports, and the
// report needs the handler's lock. A watched copy stays listened to and alive until the next
// SetValue or destruction, and one withdrawn from while a report is running is kept until
// then too, so a copy is never released inside its own report.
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
    // Raised on the property's thread right after the property was set to a value that has
    // finished loading.
    Core::IEventProvider& GetDoneEvent() { return doneEvent; }

private:
    using Shared = std::shared_ptr<Objects::IDynamicPropertyValue>;
    enum class EState
    {
        Idle,    // nothing watched
        Waiting, // watching a copy that is still loading
        Loaded,  // its report was taken; the apply is due (or posted)
        Applied  // the property was set to it
    };

    void OnLoaded();
    void Apply();
    // Stops watching; releases the copies let go of unless a report is running.
    void Withdraw();

    ICaptureCustomProperty& property;
    System::IThreadInvoker* invoker;
    Core::TCommand<CCustomPropertyDelayLoadHandler> loadedCommand;
    Core::TCommand<CCustomPropertyDelayLoadHandler> applyCommand;
    CProxyLifetime lifetime;
    Core::CEventProvider doneEvent;

    // Guards the fields below; never held while calling out.
    mutable std::mutex mutex;
    Shared pending;
    Objects::IDelayedLoad* watched = nullptr;
    EState state = EState::Idle;
    // Reports running now, on any thread.
    int reporting = 0;
    // Copies withdrawn from while a report was running.
    std::vector<Shared> retired;
};

} // namespace Velmo::DataModel
