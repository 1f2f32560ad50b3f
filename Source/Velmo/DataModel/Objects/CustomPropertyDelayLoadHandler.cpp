#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"

#include <utility>

#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::DataModel
{

using Handler = CCustomPropertyDelayLoadHandler<ICaptureCustomProperty>;

Handler::CCustomPropertyDelayLoadHandler(ICaptureCustomProperty& property, System::IThreadInvoker* invoker)
    : property(property), invoker(invoker), loadedCommand(this, &Handler::OnLoaded),
      applyCommand(this, &Handler::Apply)
{
}

Handler::~CCustomPropertyDelayLoadHandler()
{
    // Whatever is still posted becomes a no-op before anything else goes.
    lifetime.Withdraw();
    // Stopping to listen waits for a report running on another thread; the copies go with
    // the members afterwards.
    Withdraw();
}

void Handler::SetValue(const Objects::IDynamicPropertyValue* value)
{
    Withdraw();
    if (value == nullptr)
        return;
    auto* delayed = static_cast<const Objects::IDelayedLoad*>(value->GetInterface(Objects::IDelayedLoad::InterfaceId));
    if (delayed == nullptr || !delayed->IsLoading())
        return;
    Shared copy(value->Clone());
    if (!copy)
        return;
    auto* copyDelayed = static_cast<Objects::IDelayedLoad*>(copy->GetInterface(Objects::IDelayedLoad::InterfaceId));
    if (copyDelayed == nullptr)
        return;
    {
        std::lock_guard lock(mutex);
        pending = copy;
        watched = copyDelayed;
        state = EState::Waiting;
    }
    copyDelayed->GetLoadedEvent().AddListener(loadedCommand);
    // Loading may have ended before the handler listened; that report would be lost.
    if (!copyDelayed->IsLoading())
        OnLoaded();
}

bool Handler::IsWaiting() const
{
    std::lock_guard lock(mutex);
    return state == EState::Waiting;
}

void Handler::OnLoaded()
{
    // Counted while running, so that a copy withdrawn from meanwhile is kept, not released
    // inside the report of its own event.
    struct SReportScope
    {
        explicit SReportScope(Handler& handler) : handler(handler)
        {
            std::lock_guard lock(handler.mutex);
            ++handler.reporting;
        }
        ~SReportScope()
        {
            std::lock_guard lock(handler.mutex);
            --handler.reporting;
        }
        Handler& handler;
    } scope(*this);

    const bool post = invoker != nullptr && !invoker->IsInvokerThread();
    Shared reported;
    {
        std::lock_guard lock(mutex);
        if (state != EState::Waiting)
            return;
        state = EState::Loaded;
        reported = pending;
    }
    if (!post)
    {
        Apply();
        return;
    }
    // A refused post leaves the value watched, so that a later report can retry.
    if (!lifetime.Post(*invoker, applyCommand))
    {
        std::lock_guard lock(mutex);
        if (state == EState::Loaded && pending == reported)
            state = EState::Waiting;
    }
}

void Handler::Apply()
{
    Shared value;
    {
        std::lock_guard lock(mutex);
        // The value was replaced or withdrawn from since it reported.
        if (state != EState::Loaded || !pending)
            return;
        state = EState::Applied;
        // Shared: listeners of the property may hand the handler a new value meanwhile.
        value = pending;
    }
    property.SetValue(*value);
    doneEvent.Notify();
}

void Handler::Withdraw()
{
    Objects::IDelayedLoad* oldWatched = nullptr;
    Shared old;
    std::vector<Shared> released;
    {
        std::lock_guard lock(mutex);
        oldWatched = std::exchange(watched, nullptr);
        old = std::move(pending);
        pending.reset();
        state = EState::Idle;
        if (reporting > 0)
        {
            // The report may come from this copy: it goes on a later SetValue or with the handler.
            if (old)
                retired.push_back(std::move(old));
        }
        else
            released.swap(retired);
    }
    // Outside the handler's lock: a thread-safe provider waits here for a report in progress,
    // which needs that lock. The copies go only after that.
    if (oldWatched != nullptr)
        oldWatched->GetLoadedEvent().RemoveListener(loadedCommand);
}

} // namespace Velmo::DataModel
