#pragma once

// The MIDI settings of one plug-in instance: a CC setting per input and per output parameter
// (same index as the parameter), the four preset/bank trigger settings, the three MIDI-out
// switches and the last control change received. The collections keep the sizes given at
// construction. Settings are edited on the GUI thread and by state loading and read by the
// audio thread without a lock (each setter writes one field).

#include <atomic>

#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/Plugin/MIDIActionTriggerSetting.h"
#include "Velmo/Audio/Plugin/MIDICCMessage.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Audio::Plugin
{

class IMIDIController
{
public:
    virtual bool IsMidiOutForInputParamsEnabled() const = 0;
    virtual void SetMidiOutForInputParamsEnabled(bool enabled) = 0;
    virtual bool IsMidiOutForProgramChangeEnabled() const = 0;
    virtual void SetMidiOutForProgramChangeEnabled(bool enabled) = 0;
    virtual bool IsMidiOutForBankSelectEnabled() const = 0;
    virtual void SetMidiOutForBankSelectEnabled(bool enabled) = 0;
    // The getters below return the controller's own members.
    virtual const Containers::IVector<IMIDICCSetting>& GetInputCCSettings() const = 0;
    virtual Containers::IVector<IMIDICCSetting>& GetInputCCSettings() = 0;
    virtual const Containers::IVector<IMIDICCSetting>& GetOutputCCSettings() const = 0;
    virtual Containers::IVector<IMIDICCSetting>& GetOutputCCSettings() = 0;
    virtual const IMIDIActionTriggerSetting& GetNextPresetSetting() const = 0;
    virtual IMIDIActionTriggerSetting& GetNextPresetSetting() = 0;
    virtual const IMIDIActionTriggerSetting& GetPrevPresetSetting() const = 0;
    virtual IMIDIActionTriggerSetting& GetPrevPresetSetting() = 0;
    virtual const IMIDIActionTriggerSetting& GetNextBankSetting() const = 0;
    virtual IMIDIActionTriggerSetting& GetNextBankSetting() = 0;
    virtual const IMIDIActionTriggerSetting& GetPrevBankSetting() const = 0;
    virtual IMIDIActionTriggerSetting& GetPrevBankSetting() = 0;
    virtual IConstMIDICCMessage& GetLastCCMessage() = 0;
    virtual ~IMIDIController() = default;
};

class CMIDIController final : public virtual IMIDIController
{
public:
    using CInputCCSettings = DSP::TDynamicCollection<CInputMIDICCSetting, IMIDICCSetting>;
    using COutputCCSettings = DSP::TDynamicCollection<CMIDICCSetting, IMIDICCSetting>;

    // Counts of the DSP core's input and output parameters (negative counts read as 0).
    CMIDIController(int inputParamCount, int outputParamCount);
    CMIDIController(const CMIDIController&) = delete;
    CMIDIController& operator=(const CMIDIController&) = delete;

    bool IsMidiOutForInputParamsEnabled() const override { return m_midiOutForInputParams.load(std::memory_order_relaxed); }
    void SetMidiOutForInputParamsEnabled(bool enabled) override { m_midiOutForInputParams.store(enabled, std::memory_order_relaxed); }
    bool IsMidiOutForProgramChangeEnabled() const override { return m_midiOutForProgramChange.load(std::memory_order_relaxed); }
    void SetMidiOutForProgramChangeEnabled(bool enabled) override { m_midiOutForProgramChange.store(enabled, std::memory_order_relaxed); }
    bool IsMidiOutForBankSelectEnabled() const override { return m_midiOutForBankSelect.load(std::memory_order_relaxed); }
    void SetMidiOutForBankSelectEnabled(bool enabled) override { m_midiOutForBankSelect.store(enabled, std::memory_order_relaxed); }

    const Containers::IVector<IMIDICCSetting>& GetInputCCSettings() const override { return m_inputCCSettings; }
    Containers::IVector<IMIDICCSetting>& GetInputCCSettings() override { return m_inputCCSettings; }
    const Containers::IVector<IMIDICCSetting>& GetOutputCCSettings() const override { return m_outputCCSettings; }
    Containers::IVector<IMIDICCSetting>& GetOutputCCSettings() override { return m_outputCCSettings; }
    const IMIDIActionTriggerSetting& GetNextPresetSetting() const override { return m_nextPresetSetting; }
    IMIDIActionTriggerSetting& GetNextPresetSetting() override { return m_nextPresetSetting; }
    const IMIDIActionTriggerSetting& GetPrevPresetSetting() const override { return m_prevPresetSetting; }
    IMIDIActionTriggerSetting& GetPrevPresetSetting() override { return m_prevPresetSetting; }
    const IMIDIActionTriggerSetting& GetNextBankSetting() const override { return m_nextBankSetting; }
    IMIDIActionTriggerSetting& GetNextBankSetting() override { return m_nextBankSetting; }
    const IMIDIActionTriggerSetting& GetPrevBankSetting() const override { return m_prevBankSetting; }
    IMIDIActionTriggerSetting& GetPrevBankSetting() override { return m_prevBankSetting; }
    IConstMIDICCMessage& GetLastCCMessage() override { return m_lastCCMessage; }

    // Never notified by the controller itself.
    virtual Core::IEventProvider& GetChangedEvent() { return m_changedEvent; }

    // Concrete access for the owner of the controller (state reading and writing, publishing
    // the last control change).
    CInputCCSettings& InputCCSettings() { return m_inputCCSettings; }
    const CInputCCSettings& InputCCSettings() const { return m_inputCCSettings; }
    COutputCCSettings& OutputCCSettings() { return m_outputCCSettings; }
    const COutputCCSettings& OutputCCSettings() const { return m_outputCCSettings; }
    CMIDIActionTriggerSetting& NextPresetSetting() { return m_nextPresetSetting; }
    CMIDIActionTriggerSetting& PrevPresetSetting() { return m_prevPresetSetting; }
    CMIDIActionTriggerSetting& NextBankSetting() { return m_nextBankSetting; }
    CMIDIActionTriggerSetting& PrevBankSetting() { return m_prevBankSetting; }
    CMIDICCMessage& LastCCMessage() { return m_lastCCMessage; }

private:
    CInputCCSettings m_inputCCSettings;
    COutputCCSettings m_outputCCSettings;
    CMIDIActionTriggerSetting m_nextPresetSetting;
    CMIDIActionTriggerSetting m_prevPresetSetting;
    CMIDIActionTriggerSetting m_nextBankSetting;
    CMIDIActionTriggerSetting m_prevBankSetting;
    CMIDICCMessage m_lastCCMessage;
    Core::CEventProvider m_changedEvent;
    std::atomic<bool> m_midiOutForInputParams{false};
    std::atomic<bool> m_midiOutForProgramChange{false};
    std::atomic<bool> m_midiOutForBankSelect{false};
};

} // namespace Velmo::Audio::Plugin
