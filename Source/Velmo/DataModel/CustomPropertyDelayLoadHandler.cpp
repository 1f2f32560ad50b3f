#include "Velmo/DataModel/CustomPropertyDelayLoadHandler.h"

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
    std::lock_guard lock(mutex);
    Withdraw();
}

void Handler::SetValue(const Objects::IDynamicPropertyValue* value)
{
    std::lock_guard lock(mutex);
    Withdraw();
    if (value == nullptr)
        return;
    auto* delayed = static_cast<const Objects::IDelayedLoad*>(value->GetInterface(Objects::IDelayedLoad::InterfaceId));
    if (delayed == nullptr || !delayed->IsLoading())
        return;
    std::unique_ptr<Objects::IDynamicPropertyValue> copy(value->Clone());
    if (!copy)
        return;
    watched = static_cast<Objects::IDelayedLoad*>(copy->GetInterface(Objects::IDelayedLoad::InterfaceId));
    if (watched == nullptr)
        return;
    pending = std::move(copy);
    watched->GetLoadedEvent().AddListener(loadedCommand);
}

bool Handler::IsWaiting() const
{
    std::lock_guard lock(mutex);
    return watched != nullptr && !loaded;
}

void Handler::OnLoaded()
{
    {
        std::lock_guard lock(mutex);
        if (watched == nullptr || loaded)
            return;
        loaded = true;
        // Posted under the lock, so that destruction waits for the post to be complete.
        if (invoker != nullptr && !invoker->IsInvokerThread())
        {
            // A refused post leaves the value watched, so that a later report can retry.
            if (!lifetime.Post(*invoker, applyCommand))
                loaded = false;
            return;
        }
    }
    Apply();
}

void Handler::Apply()
{
    std::unique_ptr<Objects::IDynamicPropertyValue> value;
    {
        std::lock_guard lock(mutex);
        // The value was replaced or withdrawn from since it reported.
        if (!loaded || watched == nullptr)
            return;
        watched->GetLoadedEvent().RemoveListener(loadedCommand);
        watched = nullptr;
        loaded = false;
        value = std::move(pending);
    }
    // Outside the lock: listeners of the property may hand the handler a new value.
    property.SetValue(*value);
}

void Handler::Withdraw()
{
    if (watched != nullptr)
        watched->GetLoadedEvent().RemoveListener(loadedCommand);
    watched = nullptr;
    loaded = false;
    pending.reset();
}

} // namespace Velmo::DataModel
