#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"

#include "Velmo/Audio/DSP/SampleRate.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MetadataConnect.h"
#include "Velmo/Audio/Plugin/PreferencesConnect.h"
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

CCustomPropertyDelayLoadHandler::~CCustomPropertyDelayLoadHandler() { Detach(); }

void CCustomPropertyDelayLoadHandler::Load(DataModel::Objects::IDynamicPropertyValue* value)
{
    delete pending;
    pending = value;
    Apply();
}

void CCustomPropertyDelayLoadHandler::Detach()
{
    delete pending;
    pending = nullptr;
    target = nullptr;
}

void CCustomPropertyDelayLoadHandler::Apply()
{
    DataModel::Objects::IDynamicPropertyValue* value = pending;
    pending = nullptr;
    if (value)
    {
        if (target)
            target->SetValue(*value);
        delete value;
    }
    appliedEvent.Notify();
}

} // namespace Velmo::Audio::Plugin
