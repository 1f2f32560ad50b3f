#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"

#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// Shown in place of the host parameters when the host connected none.
class CNoParams : public virtual IAudioProcessor::Params
{
public:
    using Param = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;
    int GetCount() const override { return 0; }
    const Param* GetAt(int) const override { return nullptr; }
    Param* GetAt(int) override { return nullptr; }
};

CNoParams noParams;
} // namespace

// ---- CAudioPluginCoreWrapper ----

CAudioPluginCoreWrapper::CAudioPluginCoreWrapper(CAudioPluginInternalsBase* internals)
    : internals(internals), processor(internals)
{
}

const DSP::IConstFilterProductInfo& CAudioPluginCoreWrapper::GetProductInfo() const
{
    return internals->GetProductInfo();
}

Containers::IVector<IPreset>* CAudioPluginCoreWrapper::GetFactoryPresets()
{
    return internals ? &internals->GetFactoryPresets() : nullptr;
}

IPresetsManager* CAudioPluginCoreWrapper::GetPresetsManager() { return internals; }

bool CAudioPluginCoreWrapper::Serialize(Serialization::IWriteDataStream& stream) const
{
    return internals->Serialize(stream);
}

bool CAudioPluginCoreWrapper::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return internals->DeSerialize(stream);
}

// ---- CAudioProcessor ----

CAudioPluginCoreWrapper::CAudioProcessor::CAudioProcessor(CAudioPluginInternalsBase* internals)
    : internals(internals), hostParams(internals->GetGUIConnections().GetInputParams())
{
    if (HasBypassParam())
        hostParams->GetAt(0)->GetValueChangedEvent().AddListener(onBypassParamChangedCommand);
}

CAudioPluginCoreWrapper::CAudioProcessor::~CAudioProcessor()
{
    if (HasBypassParam())
        hostParams->GetAt(0)->GetValueChangedEvent().RemoveListener(onBypassParamChangedCommand);
}

bool CAudioPluginCoreWrapper::CAudioProcessor::HasBypassParam() const
{
    return hostParams && hostParams->GetCount() > 0 && hostParams->GetAt(0);
}

const DSP::IProcessInfo& CAudioPluginCoreWrapper::CAudioProcessor::GetProcessInfo() const
{
    return internals->GetDSPCore()->GetProcessInfo();
}

const DSP::IIOConfiguration& CAudioPluginCoreWrapper::CAudioProcessor::GetCurrentIOConfiguration() const
{
    return internals->GetDSPCore()->GetCurrentIOConfiguration();
}

int CAudioPluginCoreWrapper::CAudioProcessor::GetTailSize() const { return internals->GetDSPCore()->GetTailSize(); }

int CAudioPluginCoreWrapper::CAudioProcessor::GetLatency() const { return internals->GetDSPCore()->GetLatency(); }

const IAudioProcessor::Params& CAudioPluginCoreWrapper::CAudioProcessor::GetParams() const
{
    return hostParams ? *hostParams : static_cast<const Params&>(noParams);
}

IAudioProcessor::Params& CAudioPluginCoreWrapper::CAudioProcessor::GetParams()
{
    return hostParams ? *hostParams : static_cast<Params&>(noParams);
}

const IAudioProcessor::InputStrings* CAudioPluginCoreWrapper::CAudioProcessor::GetInputStrings() const
{
    return internals->GetGUIConnections().GetInputStrings();
}

IAudioProcessor::InputStrings* CAudioPluginCoreWrapper::CAudioProcessor::GetInputStrings()
{
    return internals->GetGUIConnections().GetInputStrings();
}

void CAudioPluginCoreWrapper::CAudioProcessor::OnBypassParamChanged()
{
    const bool old = bypassed;
    bypassed = hostParams->GetAt(0)->GetValue() > 0.5;
    if (bypassed != old)
        bypassChanged.Notify();
}

void CAudioPluginCoreWrapper::CAudioProcessor::SetBypass(bool bypass)
{
    const bool old = bypassed;
    bypassed = bypass;
    if (HasBypassParam())
        hostParams->GetAt(0)->SetValue(bypass ? 1.0 : 0.0);
    if (IsBypassed() != old)
        bypassChanged.Notify();
}

void CAudioPluginCoreWrapper::CAudioProcessor::SetParamValue(int index, double value)
{
    if (!hostParams || index < 0 || index >= hostParams->GetCount())
        return;
    if (auto* param = hostParams->GetAt(index))
        param->SetValue(value);
}

} // namespace Velmo::Audio::Plugin
