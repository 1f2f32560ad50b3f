#pragma once

// What the two plug-in objects over one plug-in internals object share: CAudioPluginFromCore,
// which runs the internals, and CAudioPluginCoreWrapper, the plug-in's view of itself. The
// plug-in part forwards the descriptor, presets and state to the internals; the processor part
// forwards the core's figures and keeps a bypass flag in step with the host-facing bypass
// parameter.
//
// Bypass changes are announced through a thread-safe event on the thread that made them,
// except on a thread inside a processing block (see CProcessingBlockScope): there the change
// is only flagged, and the plug-in message-loop thread announces it within 50 ms, so that the
// audio thread takes no lock and runs no listener for it.

#include <atomic>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/System/ProcessingBlockScope.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/SingletonInstance.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/System/MessageLoopThread.h"

namespace Velmo::Audio::DSP
{
class IFilter;
}

namespace Velmo::Audio::Plugin
{

class CAudioPluginInternalsBase;

class CAudioProcessorOverInternals : public virtual IAudioProcessor
{
public:
    CAudioProcessorOverInternals(const CAudioProcessorOverInternals&) = delete;
    CAudioProcessorOverInternals& operator=(const CAudioProcessorOverInternals&) = delete;

    const DSP::IProcessInfo& GetProcessInfo() const override;
    const DSP::IIOConfiguration& GetCurrentIOConfiguration() const override;
    int GetTailSize() const override;
    int GetLatency() const override;
    // Stores the flag and sets the bypass parameter to match; announces a change.
    void SetBypass(bool bypass) override;
    bool IsBypassed() const override { return bypassed.load(std::memory_order_acquire); }
    Core::IEventProvider& GetBypassChangedEvent() override { return bypassChanged; }
    const InputStrings* GetInputStrings() const override;
    InputStrings* GetInputStrings() override;

protected:
    using IParam = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;

    // Without internals (or core) the figures are those of a plug-in without channels.
    explicit CAudioProcessorOverInternals(CAudioPluginInternalsBase* internals);
    ~CAudioProcessorOverInternals() override;

    // Follows the changes of `param` (the bypass parameter; null for none). With `takeValue`
    // the flag takes the parameter's value now.
    void FollowBypassParam(IParam* param, bool takeValue);
    // Stops following the parameter and stops the deferred announcements; a pending one is
    // dropped. Idempotent; the derived processor calls it before its parameter goes.
    void StopFollowingBypass();

    // The core of the internals; null without internals or once they were torn down.
    DSP::IFilter* GetCore() const;

    // Null once a plug-in view was cut loose from internals that went away.
    CAudioPluginInternalsBase* internals;

private:
    using LoopThreadShare =
        Core::TSingletonInstance<System::CMessageLoopThread, CAudioPluginInternalsBase, System::CCriticalSection>;

    void OnBypassParamChanged();
    // True when `value` differs from the flag it replaced.
    bool StoreBypassed(bool value) { return bypassed.exchange(value, std::memory_order_acq_rel) != value; }
    void AnnounceBypassChange();
    void DeliverDeferredBypassChange();

    IParam* bypassParam = nullptr;
    std::atomic<bool> bypassed{false};
    std::atomic<bool> bypassChangeDeferred{false};
    System::CMTEventProvider bypassChanged;
    Core::TCommand<CAudioProcessorOverInternals> onBypassParamChangedCommand{
        this, &CAudioProcessorOverInternals::OnBypassParamChanged};
    Core::TCommand<CAudioProcessorOverInternals> deliverCommand{
        this, &CAudioProcessorOverInternals::DeliverDeferredBypassChange};
    // The processor's own share of the plug-in message-loop thread, so that its timer can be
    // removed whenever the processor goes, whatever became of the internals.
    LoopThreadShare loopThread;
    bool timerAdded = false;
};

class CAudioPluginOverInternals : public virtual IAudioPlugin
{
public:
    CAudioPluginOverInternals(const CAudioPluginOverInternals&) = delete;
    CAudioPluginOverInternals& operator=(const CAudioPluginOverInternals&) = delete;

    // Without internals: an empty descriptor, no presets, and a state that neither writes nor
    // reads.
    const DSP::IConstFilterProductInfo& GetProductInfo() const override;
    Containers::IVector<IPreset>* GetFactoryPresets() override;
    // Null: presets go through the presets manager.
    DataModel::IFileLoader* GetPresetFileLoader() override { return nullptr; }
    DataModel::IFileSaver* GetPresetFileSaver() override { return nullptr; }
    IPresetsManager* GetPresetsManager() override;
    // The plug-in state of the internals.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    CAudioPluginInternalsBase* GetInternals() const { return internals; }

protected:
    // Not owned here.
    explicit CAudioPluginOverInternals(CAudioPluginInternalsBase* internals) : internals(internals) {}
    ~CAudioPluginOverInternals() override = default;

    // Null once a plug-in view was cut loose from internals that went away.
    CAudioPluginInternalsBase* internals;
};

} // namespace Velmo::Audio::Plugin
