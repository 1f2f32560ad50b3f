/*
 * Answers plug-in and processor calls from one internals object, with empty results when that
 * object or its core is gone. A bypass change enters through SetBypass or through the followed
 * parameter. Both paths exchange the same atomic flag, and only a value that differs from the old
 * one is announced, either at once or, from inside a processing block, by a later timer tick. The
 * listener and the timer both point into this object, so StopFollowingBypass has to detach them
 * before it goes.
 */
#include "Velmo/Audio/Plugin/AudioPluginOverInternals.h"

#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"

namespace Velmo::Audio::Plugin
{

namespace
{
// How often the plug-in thread looks for bypass changes made inside blocks.
constexpr int DeferredBypassPeriodMs = 50;

// What an object without internals (or with a core already gone) describes: nothing.
const DSP::CProcessInfo& NoProcessInfo()
{
    static const DSP::CProcessInfo info;
    return info;
}

const DSP::CFilterProductInfo& NoProductInfo()
{
    static const DSP::CFilterProductInfo info("", "", "");
    return info;
}
} // namespace

// ---- CAudioProcessorOverInternals ----

CAudioProcessorOverInternals::CAudioProcessorOverInternals(CAudioPluginInternalsBase* internals)
    : internals(internals)
{
    // Needed even when no parameter is followed, because SetBypass alone can defer an
    // announcement.
    loopThread.GetInstance()->AddTimer(DeferredBypassPeriodMs, &deliverCommand);
    timerAdded = true;
}

// After an earlier call by the derived class this finds a null parameter and no timer, and does
// nothing.
CAudioProcessorOverInternals::~CAudioProcessorOverInternals() { StopFollowingBypass(); }

void CAudioProcessorOverInternals::FollowBypassParam(IParam* param, bool takeValue)
{
    if (bypassParam)
        bypassParam->GetValueChangedEvent().RemoveListener(onBypassParamChangedCommand);
    bypassParam = param;
    if (!bypassParam)
        return;
    // Attached only after bypassParam is set, because the handler dereferences that pointer
    // without a check.
    bypassParam->GetValueChangedEvent().AddListener(onBypassParamChangedCommand);
    if (takeValue)
        OnBypassParamChanged();
}

void CAudioProcessorOverInternals::StopFollowingBypass()
{
    if (bypassParam)
        bypassParam->GetValueChangedEvent().RemoveListener(onBypassParamChangedCommand);
    bypassParam = nullptr;
    if (timerAdded)
        loopThread.GetInstance()->RemoveTimer(&deliverCommand, false);
    timerAdded = false;
}

void CAudioProcessorOverInternals::OnBypassParamChanged()
{
    // Exactly 0.5 counts as not bypassed; 0.51 counts as bypassed.
    if (StoreBypassed(bypassParam->GetValue() > 0.5))
        AnnounceBypassChange();
}

void CAudioProcessorOverInternals::SetBypass(bool bypass)
{
    const bool changed = StoreBypassed(bypass);
    // Its listener then finds the flag already set.
    if (bypassParam)
        bypassParam->SetValue(bypass ? 1.0 : 0.0);
    // Announced last, so that listeners find flag and parameter in agreement. From false,
    // SetBypass(true) stores the flag, the parameter's handler sees 1.0 > 0.5 but no difference,
    // and one announcement follows.
    if (changed)
        AnnounceBypassChange();
}

void CAudioProcessorOverInternals::AnnounceBypassChange()
{
    // The deferral is a single flag, so switching on and off again between two ticks yields one
    // notification, and listeners read the current state from IsBypassed.
    if (CProcessingBlockScope::IsActive())
        bypassChangeDeferred.store(true, std::memory_order_release);
    else
        bypassChanged.Notify();
}

void CAudioProcessorOverInternals::DeliverDeferredBypassChange()
{
    // The plain load spares idle ticks the exchange. Clearing before Notify keeps a change that is
    // flagged during the notification for the next tick.
    if (bypassChangeDeferred.load(std::memory_order_relaxed) &&
        bypassChangeDeferred.exchange(false, std::memory_order_acq_rel))
        bypassChanged.Notify();
}

DSP::IFilter* CAudioProcessorOverInternals::GetCore() const
{
    return internals ? internals->GetDSPCore() : nullptr;
}

const DSP::IProcessInfo& CAudioProcessorOverInternals::GetProcessInfo() const
{
    const DSP::IFilter* core = GetCore();
    return core ? core->GetProcessInfo() : NoProcessInfo();
}

const DSP::IIOConfiguration& CAudioProcessorOverInternals::GetCurrentIOConfiguration() const
{
    const DSP::IFilter* core = GetCore();
    // The empty process info also serves as an empty I/O configuration.
    return core ? core->GetCurrentIOConfiguration() : NoProcessInfo();
}

int CAudioProcessorOverInternals::GetTailSize() const
{
    const DSP::IFilter* core = GetCore();
    return core ? core->GetTailSize() : 0;
}

int CAudioProcessorOverInternals::GetLatency() const
{
    const DSP::IFilter* core = GetCore();
    return core ? core->GetLatency() : 0;
}

const IAudioProcessor::InputStrings* CAudioProcessorOverInternals::GetInputStrings() const
{
    // Comes from the GUI connections, not the core, so it still works once the core is gone.
    return internals ? internals->GetGUIConnections().GetInputStrings() : nullptr;
}

IAudioProcessor::InputStrings* CAudioProcessorOverInternals::GetInputStrings()
{
    return internals ? internals->GetGUIConnections().GetInputStrings() : nullptr;
}

// ---- CAudioPluginOverInternals ----

const DSP::IConstFilterProductInfo& CAudioPluginOverInternals::GetProductInfo() const
{
    return internals ? internals->GetProductInfo() : NoProductInfo();
}

Containers::IVector<IPreset>* CAudioPluginOverInternals::GetFactoryPresets()
{
    return internals ? &internals->GetFactoryPresets() : nullptr;
}

// The internals are themselves the presets manager; a null pointer stays null in the conversion.
IPresetsManager* CAudioPluginOverInternals::GetPresetsManager() { return internals; }

bool CAudioPluginOverInternals::Serialize(Serialization::IWriteDataStream& stream) const
{
    return internals && internals->Serialize(stream);
}

bool CAudioPluginOverInternals::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return internals && internals->DeSerialize(stream);
}

} // namespace Velmo::Audio::Plugin
