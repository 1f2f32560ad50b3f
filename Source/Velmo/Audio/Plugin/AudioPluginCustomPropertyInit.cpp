/*
 * Prepares custom property values for a plug-in and brings values that load late into their
 * property. The connect functions query a value for optional interfaces and call those it offers.
 * CCustomPropertyDelayLoadHandler keeps one loading copy: Attach stores it and listens, OnLoaded
 * hands it to the target at most once, and Load, Withdraw or Supersede ends the wait. ownerMutex
 * serialises the calls that change the listeners, while mutex guards the fields and is released
 * before the target or an event is called.
 */
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"

#include <utility>

#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Audio/Plugin/MetadataConnect.h"
#include "Velmo/Audio/Plugin/PreferencesConnect.h"
#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::Audio::Plugin
{

// Init comes last, so metadata, preferences and sample rate are already in place when it runs. A
// null info, context or setup skips only the steps that depend on it.
void ConnectCustomPropertyValue(DataModel::Objects::IDynamicPropertyValue* value,
                                const DataModel::Objects::IConstCustomPropertyInfo* info,
                                const Runtime::INamedObjectsFactory* context, const DSP::CAudioInitRecord* setup)
{
    if (!value)
        return;
    if (info)
        if (auto* metadataConnect = static_cast<IMetadataConnect*>(value->GetInterface(IMetadataConnect::InterfaceId)))
            metadataConnect->Connect(info->GetMetadata());
    if (context)
        if (auto* preferences = static_cast<IPreferencesConnect*>(value->GetInterface(IPreferencesConnect::InterfaceId)))
            preferences->ConnectPreferences(context);
    if (!setup)
        return;
    if (auto* rate = static_cast<DSP::ISampleRate*>(value->GetInterface(DSP::ISampleRate::InterfaceId)))
        if (rate->GetSampleRate() != setup->sampleRate)
            rate->SetSampleRate(setup->sampleRate);
    if (auto* init = static_cast<DSP::IAudioInit*>(value->GetInterface(DSP::IAudioInit::InterfaceId)))
        init->Init(*setup);
}

void DisconnectCustomPropertyValue(DataModel::Objects::IDynamicPropertyValue* value,
                                   const Runtime::INamedObjectsFactory* context)
{
    if (!value)
        return;
    if (auto* preferences = static_cast<IPreferencesConnect*>(value->GetInterface(IPreferencesConnect::InterfaceId)))
        preferences->DisconnectPreferences(context);
    if (auto* metadataConnect = static_cast<IMetadataConnect*>(value->GetInterface(IMetadataConnect::InterfaceId)))
        metadataConnect->Disconnect();
}

void CAudioPluginCustomPropertyInit::Execute(DataModel::Objects::IDynamicPropertyValue* value)
{
    if (!value || !internals)
        return;
    const DSP::CAudioInitRecord setup = internals->GetProcessingDescription();
    ConnectCustomPropertyValue(value, descriptor, internals->GetModelObjectContext(), &setup);
}

CCustomPropertyDelayLoadHandler::CCustomPropertyDelayLoadHandler(Target* target) { SetTarget(target); }

CCustomPropertyDelayLoadHandler::~CCustomPropertyDelayLoadHandler() { Detach(); }

// Returns null for a value that is absent, has no IDelayedLoad or is not loading; Attach accepts
// that null and merely withdraws the earlier copy. The clone belongs to the caller.
std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>
CCustomPropertyDelayLoadHandler::CopyIfLoading(const DataModel::Objects::IDynamicPropertyValue* value)
{
    if (value == nullptr)
        return nullptr;
    const auto* delayed = static_cast<const DataModel::Objects::IDelayedLoad*>(
        value->GetInterface(DataModel::Objects::IDelayedLoad::InterfaceId));
    if (delayed == nullptr || !delayed->IsLoading())
        return nullptr;
    return std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>(value->Clone());
}

void CCustomPropertyDelayLoadHandler::SetTarget(Target* value, Core::ILock* lockOfValue)
{
    std::lock_guard owner(ownerMutex);
    Target* previous = nullptr;
    {
        std::lock_guard lock(mutex);
        previous = std::exchange(target, value);
        valueLock = lockOfValue;
    }
    // For an unchanged target the new lock is already stored; returning here avoids removing and
    // adding the same listener again.
    if (previous == value)
        return;
    if (previous)
        previous->GetValueChangedEvent().RemoveListener(targetChangedCommand);
    if (value)
        value->GetValueChangedEvent().AddListener(targetChangedCommand);
}

CCustomPropertyDelayLoadHandler::Target* CCustomPropertyDelayLoadHandler::GetTarget() const
{
    std::lock_guard lock(mutex);
    return target;
}

void CCustomPropertyDelayLoadHandler::Load(DataModel::Objects::IDynamicPropertyValue* value)
{
    // Takes ownership at once, so the object is deleted on return even without a target. Being
    // declared before the guard, it is destroyed after ownerMutex is released.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> owned(value);
    std::lock_guard owner(ownerMutex);
    // A value given now supersedes one still loading.
    Withdraw();
    Target* to = GetTarget();
    if (owned && to)
        to->SetValue(*owned);
    appliedEvent.Notify();
}

void CCustomPropertyDelayLoadHandler::Attach(std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy)
{
    std::lock_guard owner(ownerMutex);
    Withdraw();
    if (!copy)
        return;
    auto* delayed = static_cast<DataModel::Objects::IDelayedLoad*>(
        copy->GetInterface(DataModel::Objects::IDelayedLoad::InterfaceId));
    if (delayed == nullptr)
        return;
    {
        std::lock_guard lock(mutex);
        // Filled in before listening starts, since OnLoaded ignores a report while waiting is
        // false. watched points into the object attachment owns, so the two are set and cleared
        // together.
        attachment = Shared(std::move(copy));
        watched = delayed;
        waiting = true;
    }
    delayed->GetLoadedEvent().AddListener(loadedCommand);
    // Loading may have ended before the record listened.
    if (!delayed->IsLoading())
        OnLoaded();
}

void CCustomPropertyDelayLoadHandler::Supersede()
{
    std::lock_guard lock(mutex);
    // Only the flag is cleared. The copy and its listener stay until the next Withdraw, and a
    // report in the meantime ends at the waiting check of OnLoaded.
    waiting = false;
}

bool CCustomPropertyDelayLoadHandler::IsWaiting() const
{
    std::lock_guard lock(mutex);
    return waiting;
}

void CCustomPropertyDelayLoadHandler::Detach()
{
    std::lock_guard owner(ownerMutex);
    Withdraw();
    // Takes ownerMutex again while it is held here, so that mutex has to be recursive.
    SetTarget(nullptr, nullptr);
}

void CCustomPropertyDelayLoadHandler::OnLoaded()
{
    Shared value;
    DataModel::Objects::IDelayedLoad* reporting = nullptr;
    {
        std::lock_guard lock(mutex);
        // Withdrawn, or applied already.
        if (!waiting)
            return;
        // This shared reference keeps the copy alive, and reporting valid, if Withdraw drops the
        // attachment meanwhile.
        value = attachment;
        reporting = watched;
    }
    // A report of a value that is still loading (a copy of it may have finished) waits.
    if (reporting == nullptr || reporting->IsLoading())
        return;
    // Fetched under mutex but locked after its release: the order is value lock first, then mutex,
    // so Supersede can be called by a holder of the value lock.
    Core::ILock* lockOfValue = nullptr;
    {
        std::lock_guard lock(mutex);
        lockOfValue = valueLock;
    }
    // Checked and set under the value lock: a read that gives the property a newer value
    // supersedes this one under the same lock.
    if (lockOfValue)
        lockOfValue->Lock();
    Target* to = nullptr;
    bool applies = false;
    {
        std::lock_guard lock(mutex);
        // If Attach swapped in copy B after copy A reported, attachment no longer equals value: A
        // is not set, and waiting stays true for B.
        applies = waiting && attachment == value;
        if (applies)
        {
            waiting = false;
            to = target;
        }
    }
    if (applies && value && to)
        to->SetValue(*value);
    if (lockOfValue)
        lockOfValue->Unlock();
    if (applies)
        appliedEvent.Notify();
}

void CCustomPropertyDelayLoadHandler::Withdraw()
{
    // Declared outside the block so that the copy outlives the RemoveListener call below, which
    // goes through oldWatched, a pointer into it.
    Shared old;
    DataModel::Objects::IDelayedLoad* oldWatched = nullptr;
    {
        std::lock_guard lock(mutex);
        old = std::move(attachment);
        attachment.reset();
        oldWatched = std::exchange(watched, nullptr);
        waiting = false;
    }
    // Outside the record's lock: a thread-safe provider waits here for a report in progress,
    // which needs that lock.
    if (oldWatched != nullptr)
        oldWatched->GetLoadedEvent().RemoveListener(loadedCommand);
}

} // namespace Velmo::Audio::Plugin
