#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"

#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MetadataConnect.h"
#include "Velmo/Audio/Plugin/PreferencesConnect.h"
#include "Velmo/DataModel/Objects/DelayedLoad.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::Audio::Plugin
{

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

CCustomPropertyDelayLoadHandler::CCustomPropertyDelayLoadHandler(Target* target) : target(target) {}

CCustomPropertyDelayLoadHandler::~CCustomPropertyDelayLoadHandler() { Detach(); }

void CCustomPropertyDelayLoadHandler::SetTarget(Target* value)
{
    std::lock_guard lock(mutex);
    target = value;
}

CCustomPropertyDelayLoadHandler::Target* CCustomPropertyDelayLoadHandler::GetTarget() const
{
    std::lock_guard lock(mutex);
    return target;
}

void CCustomPropertyDelayLoadHandler::Load(DataModel::Objects::IDynamicPropertyValue* value)
{
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> owned(value);
    Target* to = nullptr;
    {
        std::lock_guard lock(mutex);
        // A value given now supersedes one still loading.
        DropAttachment();
        to = target;
    }
    if (owned && to)
        to->SetValue(*owned);
    appliedEvent.Notify();
}

void CCustomPropertyDelayLoadHandler::Attach(const DataModel::Objects::IDynamicPropertyValue* value)
{
    std::lock_guard lock(mutex);
    DropAttachment();
    if (value == nullptr)
        return;
    const auto* delayed = static_cast<const DataModel::Objects::IDelayedLoad*>(
        value->GetInterface(DataModel::Objects::IDelayedLoad::InterfaceId));
    if (delayed == nullptr || !delayed->IsLoading())
        return;
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(value->Clone());
    if (!copy)
        return;
    watched = static_cast<DataModel::Objects::IDelayedLoad*>(
        copy->GetInterface(DataModel::Objects::IDelayedLoad::InterfaceId));
    if (watched == nullptr)
        return;
    attachment = std::move(copy);
    watched->GetLoadedEvent().AddListener(loadedCommand);
}

bool CCustomPropertyDelayLoadHandler::IsWaiting() const
{
    std::lock_guard lock(mutex);
    return watched != nullptr;
}

void CCustomPropertyDelayLoadHandler::Detach()
{
    std::lock_guard lock(mutex);
    DropAttachment();
    target = nullptr;
}

void CCustomPropertyDelayLoadHandler::OnLoaded()
{
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> value;
    Target* to = nullptr;
    {
        std::lock_guard lock(mutex);
        // Replaced or dropped since it reported.
        if (watched == nullptr)
            return;
        watched->GetLoadedEvent().RemoveListener(loadedCommand);
        watched = nullptr;
        value = std::move(attachment);
        to = target;
    }
    // Outside the lock: listeners of the property may attach a new value.
    if (value && to)
        to->SetValue(*value);
    appliedEvent.Notify();
}

void CCustomPropertyDelayLoadHandler::DropAttachment()
{
    if (watched != nullptr)
        watched->GetLoadedEvent().RemoveListener(loadedCommand);
    watched = nullptr;
    attachment.reset();
}

} // namespace Velmo::Audio::Plugin
