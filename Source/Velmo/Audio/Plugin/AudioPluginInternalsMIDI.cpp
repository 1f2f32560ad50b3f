// MIDI rules of the plug-in internals: incoming control changes drive input parameters,
// program changes with bank select and the four triggers request presets, and parameter
// values, the current preset and the current bank are echoed as outgoing MIDI.
//
// Everything but ApplyPendingMIDIRequests runs on the audio thread: no allocation, no
// blocking lock, no logging. The two sides share only atomics; the plain values published
// with them (received program and channel, current bank, pending bank select) are written
// before the atomic that publishes them and read after the one that takes them.

#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

#include <algorithm>
#include <atomic>

#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDIEventAccessors.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

namespace Velmo::Audio::Plugin
{

namespace
{
constexpr int kMIDIChannels = 16;
constexpr int kProgramChannelOff = -1;

// A channel voice message long enough for its data bytes, all of them 7-bit: `type`,
// `channel` (1-16) and the data bytes are filled. Anything else is refused.
bool ReadChannelMessage(const MIDI::IConstMIDIEvent& event, int& type, int& channel, int& data1, int& data2)
{
    const int size = event.GetSize();
    const unsigned char* bytes = event.GetBytes();
    if (size < 1 || bytes == nullptr || !MIDI::IsChannelMessage(event))
        return false;
    type = MIDI::GetMessageType(event);
    const int needed = type == MIDI::ProgramChange || type == MIDI::ChannelPressure ? 2 : 3;
    if (size < needed)
        return false;
    for (int i = 1; i < needed; ++i)
        if (bytes[i] & 0x80)
            return false;
    channel = MIDI::GetChannel(event);
    data1 = bytes[1];
    data2 = needed > 2 ? bytes[2] : -1;
    return channel >= 1 && channel <= kMIDIChannels;
}

// Whether a setting or trigger on `settingChannel` (0 = every channel) takes `channel`.
bool ChannelMatches(int settingChannel, int channel)
{
    return settingChannel == 0 || settingChannel == channel;
}

// A channel a setting may send on: 0 (every channel) or 1-16.
bool IsOutputChannel(int channel)
{
    return channel >= 0 && channel <= kMIDIChannels;
}

bool TriggerMatches(const IMIDIActionTriggerSetting& trigger, int channel, int number)
{
    return trigger.IsMIDIEnabled() && trigger.GetType() == MIDIActionTriggerCC &&
           ChannelMatches(trigger.GetChannel(), channel) && trigger.GetNumber() == number;
}

// Entries of the tables that the program change path also writes from the plug-in thread.
int32_t LoadShared(const std::atomic<int32_t>& entry)
{
    return entry.load(std::memory_order_relaxed);
}

void StoreShared(std::atomic<int32_t>& entry, int32_t value)
{
    entry.store(value, std::memory_order_relaxed);
}

// The audio thread's own tables, read alike.
int32_t LoadShared(const int32_t& entry) { return entry; }

void FillControlChange(MIDI::IMIDIEvent& event, int channel, int number, int value)
{
    event.SetSize(3);
    unsigned char* bytes = event.GetBytes();
    bytes[0] = 0xB0;
    bytes[1] = 0;
    bytes[2] = 0;
    MIDI::SetChannel(event, channel);
    MIDI::SetFirstDataByte(event, number);
    MIDI::SetSecondDataByte(event, value);
    event.SetTime(0.0);
}
} // namespace

// ---- mapping ----

double CAudioPluginInternalsBase::CCValueToInputParamValue(int index, int ccValue) const
{
    const IMIDICCSetting* setting = midiController->GetInputCCSettings().GetAt(index);
    const DataModel::Objects::IConstParamInfo* info = GetInputParamInfos().GetAt(index);
    if (setting == nullptr || info == nullptr)
        return 0.0;
    return CCValueToParamValue(*info, *setting, ccValue);
}

int CAudioPluginInternalsBase::InputParamValueToCCValue(int index, double value) const
{
    const IMIDICCSetting* setting = midiController->GetInputCCSettings().GetAt(index);
    const DataModel::Objects::IConstParamInfo* info = GetInputParamInfos().GetAt(index);
    if (setting == nullptr || info == nullptr)
        return 0;
    return ParamValueToCCValue(*info, *setting, value);
}

int CAudioPluginInternalsBase::OutputParamValueToCCValue(int index, double value) const
{
    const IMIDICCSetting* setting = midiController->GetOutputCCSettings().GetAt(index);
    const DataModel::Objects::IConstParamInfo* info = GetOutputParamInfos().GetAt(index);
    if (setting == nullptr || info == nullptr)
        return 0;
    return ParamValueToCCValue(*info, *setting, value);
}

// ---- input ----

bool CAudioPluginInternalsBase::ProcessMIDIInputEvent(const MIDI::IConstMIDIEvent& event)
{
    int type = 0;
    int channel = 0;
    int data1 = 0;
    int data2 = 0;
    if (!ReadChannelMessage(event, type, channel, data1, data2))
        return false;

    // Program change and bank select.
    const int programChannel = programChangeChannel.load(std::memory_order_relaxed);
    if (programChannel != kProgramChannelOff && ChannelMatches(programChannel, channel))
    {
        if (type == MIDI::ControlChange)
        {
            // Any control change on the channel withdraws a program change not applied yet.
            programChangePending.exchange(0);
            if (data1 == 0 || data1 == 32)
            {
                (data1 == 0 ? pendingBankSelectMSB : pendingBankSelectLSB) = data2;
                bankSelectReceived.exchange(1);
            }
        }
        else if (type == MIDI::ProgramChange)
        {
            lastProgramNumber.store(data1, std::memory_order_relaxed);
            lastProgramChannel.store(channel, std::memory_order_relaxed);
            int32_t expected = 1;
            if (bankSelectReceived.compare_exchange_strong(expected, 0))
            {
                int32_t bank = 0;
                if (pendingBankSelectMSB == -1)
                    bank = pendingBankSelectLSB;
                else if (pendingBankSelectLSB == -1)
                    bank = pendingBankSelectMSB;
                else
                    bank = pendingBankSelectMSB * 128 + pendingBankSelectLSB;
                currentBank.store(bank, std::memory_order_relaxed);
                pendingBankSelectMSB = -1;
                pendingBankSelectLSB = -1;
            }
            programChangeOutputAllowed.exchange(0);
            programChangePending.exchange(1);
        }
    }

    if (inputParams == nullptr || type != MIDI::ControlChange)
        return false;

    midiBlockCCChannel = channel;
    midiBlockCCNumber = data1;
    midiBlockCCValue = data2;
    midiBlockCCReceived = true;

    // Parameters mapped to the controller; several settings may match one event.
    const Containers::IVector<IMIDICCSetting>& settings = midiController->GetInputCCSettings();
    const int count = std::min({settings.GetCount(), inputParams->GetCount(), GetInputParamInfos().GetCount(),
                                int(midiCaptureCountdown.size()), int(lastMidiParamValue.size() / kMIDIChannels)});
    for (int i = 0; i < count; ++i)
    {
        const IMIDICCSetting* setting = settings.GetAt(i);
        if (setting == nullptr || !setting->IsMIDIEnabled() || setting->GetType() != MIDICCTypeCC ||
            !ChannelMatches(setting->GetChannel(), channel) || setting->GetNumber() != data1)
            continue;
        if (inputParams->GetAt(i) == nullptr)
            continue;
        const double value = CCValueToInputParamValue(i, data2);
        // A parameter busy on another thread takes the value in a later block; a newer CC
        // replaces a deferred one.
        const bool deferred = !ApplyMIDIParamValue(i, value);
        midiDeferredValues[size_t(i)] = value;
        midiDeferredFlags[size_t(i)] = deferred ? 1 : 0;
        // Remembered so that the value is not echoed back on the channel it came from.
        lastMidiParamValue[size_t(i) * kMIDIChannels + size_t(channel - 1)] = InputParamValueToCCValue(i, value);
        midiCaptureCountdown[size_t(i)] = captureHold;
        midiCapturesPending = true;
    }

    // Triggers react to every matching control change, whatever its value.
    IMIDIController& controller = *midiController;
    if (TriggerMatches(controller.GetNextPresetSetting(), channel, data1))
        presetSteps.fetch_add(1);
    if (TriggerMatches(controller.GetPrevPresetSetting(), channel, data1))
        presetSteps.fetch_sub(1);
    if (TriggerMatches(controller.GetNextBankSetting(), channel, data1))
        bankSteps.fetch_add(1);
    if (TriggerMatches(controller.GetPrevBankSetting(), channel, data1))
        bankSteps.fetch_sub(1);
    return true;
}

void CAudioPluginInternalsBase::PublishBlockCC()
{
    // The message's events are shared with other threads: when one of them holds an event's
    // lock the message stays due and a later block publishes it (or a newer one).
    midiBlockCCReceived = !midiController->LastCCMessage().TrySet(
        CCMessageRecord{midiBlockCCChannel, midiBlockCCNumber, midiBlockCCValue}, true);
}

bool CAudioPluginInternalsBase::ApplyMIDIParamValue(int index, double value)
{
    if (DataModel::Objects::CMTCaptureParam* safe =
            size_t(index) < safeInputParams.size() ? safeInputParams[size_t(index)] : nullptr)
        return (safe->IsCapturing() || safe->TryBeginCapture()) && safe->TrySetValue(value);
    auto* param = inputParams->GetAt(index);
    if (!param->IsCapturing())
        param->BeginCapture();
    param->SetValue(value);
    return true;
}

void CAudioPluginInternalsBase::AdvanceMIDICaptures(int samplesCount)
{
    bool pending = false;
    const int count = int(midiCaptureCountdown.size());
    const int params = inputParams != nullptr ? std::min(inputParams->GetCount(), count) : 0;
    for (int i = 0; i < params; ++i)
        if (midiDeferredFlags[size_t(i)] && inputParams->GetAt(i) != nullptr &&
            ApplyMIDIParamValue(i, midiDeferredValues[size_t(i)]))
            midiDeferredFlags[size_t(i)] = 0;
    for (int i = params; i < count; ++i)
        pending = pending || midiDeferredFlags[size_t(i)];

    for (int i = 0; i < count; ++i)
    {
        int32_t& countdown = midiCaptureCountdown[size_t(i)];
        if (i < params && midiDeferredFlags[size_t(i)])
            pending = true;
        if (countdown <= 0)
            continue;
        countdown -= samplesCount;
        if (countdown >= 1)
        {
            pending = true;
            continue;
        }
        countdown = 0;
        if (i >= params)
            continue;
        if (midiDeferredFlags[size_t(i)])
        {
            countdown = 1; // the gesture ends after its deferred value
            continue;
        }
        auto* param = inputParams->GetAt(i);
        if (param == nullptr)
            continue;
        DataModel::Objects::CMTCaptureParam* safe = safeInputParams[size_t(i)];
        if (!safe)
            param->EndCapture();
        else if (!safe->TryEndCapture())
        {
            countdown = 1; // busy: the next block tries again
            pending = true;
        }
    }
    midiCapturesPending = pending;
}

// ---- output ----

namespace
{
template <class Entry>
int NextChannelFrom(const Entry* table, int value, int pass, int32_t& cursor)
{
    for (int channel = pass + 1 + cursor; channel <= kMIDIChannels; ++channel)
    {
        if (LoadShared(table[channel - 1]) != value)
            return channel;
        ++cursor;
    }
    return 0;
}
} // namespace

int CAudioPluginInternalsBase::NextMIDIOutputChannel(const int32_t* table, int value, int pass)
{
    return NextChannelFrom(table, value, pass, midiOutputChannelCursor);
}

int CAudioPluginInternalsBase::NextMIDIOutputChannel(const std::atomic<int32_t>* table, int value, int pass)
{
    return NextChannelFrom(table, value, pass, midiOutputChannelCursor);
}

bool CAudioPluginInternalsBase::MakeInputParamMIDIEvent(int index, MIDI::IMIDIEvent& event, int pass)
{
    if (inputParams == nullptr || index < 0 || index >= inputParams->GetCount() ||
        size_t(index) * kMIDIChannels + kMIDIChannels > lastMidiParamValue.size())
        return false;
    const IMIDICCSetting* setting = midiController->GetInputCCSettings().GetAt(index);
    if (setting == nullptr || !setting->IsMIDIEnabled() || setting->GetType() != MIDICCTypeCC ||
        !midiController->IsMidiOutForInputParamsEnabled())
        return false;
    const int settingChannel = setting->GetChannel();
    if (!IsOutputChannel(settingChannel) || (pass != 0 && settingChannel != 0) || pass >= kMIDIChannels || pass < 0)
        return false;
    if (pass == 0)
        midiOutputChannelCursor = 0;
    const auto* param = inputParams->GetAt(index);
    if (param == nullptr)
        return false;

    const int value = InputParamValueToCCValue(index, param->GetValue());
    int32_t* table = &lastMidiParamValue[size_t(index) * kMIDIChannels];
    int channel = settingChannel;
    if (channel != 0)
    {
        if (table[channel - 1] == value)
            return false;
    }
    else if ((channel = NextMIDIOutputChannel(table, value, pass)) == 0)
        return false;

    table[channel - 1] = value;
    FillControlChange(event, channel, setting->GetNumber(), value);
    return true;
}

bool CAudioPluginInternalsBase::MakeProgramMIDIEvent(int kind, MIDI::IMIDIEvent& event, int pass)
{
    if (programChangeOutputAllowed.load() == 0 || kind < 0 || kind > 2)
        return false;
    const int programChannel = programChangeChannel.load(std::memory_order_relaxed);
    if (programChannel == kProgramChannelOff || !IsOutputChannel(programChannel))
        return false;
    const bool enabled = kind == 2 ? midiController->IsMidiOutForProgramChangeEnabled()
                                   : midiController->IsMidiOutForBankSelectEnabled();
    if (!enabled || (pass != 0 && programChannel != 0) || pass >= kMIDIChannels || pass < 0)
        return false;
    if (pass == 0)
        midiOutputChannelCursor = 0;

    // The presets lock can be held for a whole preset load: never wait for it here; the
    // message goes out with a later block.
    if (!presetsLock.TryLock())
        return false;
    const int row = currentPresetRow.load(std::memory_order_acquire);
    const int bank = currentBankIndex;
    int value = bank;
    if (kind == 2)
    {
        value = row;
        if (bank >= 1 && bank <= int(bankStarts.size()))
            value = row - bankStarts[size_t(bank - 1)];
    }
    presetsLock.Unlock();
    std::atomic<int32_t>* table = kind == 2 ? lastProgramSent : lastBankSent;
    // No current preset (negative) sends nothing; a program beyond the 7-bit range cannot
    // be sent as a program change.
    if (value < 0 || (kind == 2 && value > 127))
        return false;

    int channel = programChannel;
    if (channel != 0)
    {
        if (LoadShared(table[channel - 1]) == value)
            return false;
    }
    else if ((channel = NextMIDIOutputChannel(table, value, pass)) == 0)
        return false;

    unsigned char* bytes = event.GetBytes();
    if (kind == 2)
    {
        event.SetSize(2);
        bytes[0] = 0xC0;
        bytes[1] = 0;
        MIDI::SetChannel(event, channel);
        MIDI::SetFirstDataByte(event, value);
        StoreShared(lastProgramSent[channel - 1], value);
    }
    else
    {
        const int data = kind == 0 ? (value >> 7) & 127 : value & 127;
        FillControlChange(event, channel, kind == 0 ? 0 : 32, data);
        if (kind == 1)
            StoreShared(lastBankSent[channel - 1], value);
        // The program follows every bank select.
        StoreShared(lastProgramSent[channel - 1], -1);
    }
    event.SetTime(0.0);
    return true;
}

bool CAudioPluginInternalsBase::MakeOutputParamMIDIEvent(int index, double value, MIDI::IMIDIEvent& event)
{
    if (index < 0 || size_t(index) >= lastMidiOutputValue.size())
        return false;
    const IMIDICCSetting* setting = midiController->GetOutputCCSettings().GetAt(index);
    if (setting == nullptr || !setting->IsMIDIEnabled())
        return false;
    const int channel = setting->GetChannel();
    if (!IsOutputChannel(channel))
        return false;
    const int cc = OutputParamValueToCCValue(index, value);
    if (cc == lastMidiOutputValue[size_t(index)])
        return false;
    lastMidiOutputValue[size_t(index)] = cc;
    // Channel 0 is left for the caller to fan out; the event then carries channel 1.
    FillControlChange(event, channel == 0 ? 1 : channel, setting->GetNumber(), cc);
    return true;
}

void CAudioPluginInternalsBase::MakeOutputParamMIDIEvent(int index, double value, MIDI::IMIDITarget& target)
{
    // Most outputs send no MIDI: no event is built for them (every output is offered at
    // every refresh).
    if (index < 0 || size_t(index) >= lastMidiOutputValue.size())
        return;
    if (const IMIDICCSetting* setting = midiController->GetOutputCCSettings().GetAt(index);
        setting == nullptr || !setting->IsMIDIEnabled())
        return;
    MIDI::CMIDIEvent event;
    if (!MakeOutputParamMIDIEvent(index, value, event))
        return;
    const IMIDICCSetting* setting = midiController->GetOutputCCSettings().GetAt(index);
    if (setting->GetChannel() != 0)
    {
        target.ReceiveEvent(event);
        return;
    }
    // Every channel, as for the input parameters.
    for (int channel = 1; channel <= kMIDIChannels; ++channel)
    {
        MIDI::SetChannel(event, channel);
        target.ReceiveEvent(event);
    }
}

void CAudioPluginInternalsBase::SendEnabledMIDIOutput(MIDI::IMIDITarget& target)
{
    const bool params = midiController->IsMidiOutForInputParamsEnabled();
    const bool program = HasProgramMIDIOutput();
    MIDI::CMIDIEvent event;
    if (params)
    {
        const int count = inputParams != nullptr ? inputParams->GetCount() : 0;
        for (int i = 0; i < count; ++i)
            for (int pass = 0; MakeInputParamMIDIEvent(i, event, pass); ++pass)
                target.ReceiveEvent(event);
    }
    if (program)
    {
        for (int kind = 0; kind <= 2; ++kind)
            for (int pass = 0; MakeProgramMIDIEvent(kind, event, pass); ++pass)
                target.ReceiveEvent(event);
    }
}

void CAudioPluginInternalsBase::ProgramChangeChannelChanged()
{
    programChangeChannel.store(MIDIProgramChangeChannel.GetValue(), std::memory_order_relaxed);
}

void CAudioPluginInternalsBase::CycleInBankChanged()
{
    cycleInBank.store(cycleNextPrevPresetInBank.GetValue(), std::memory_order_relaxed);
}

void CAudioPluginInternalsBase::ResetMIDIOutputMemories()
{
    std::fill(lastMidiParamValue.begin(), lastMidiParamValue.end(), -1);
    std::fill(lastMidiOutputValue.begin(), lastMidiOutputValue.end(), -1);
}

// ---- preset requests (plug-in thread or main thread) ----

void CAudioPluginInternalsBase::StepMIDIBanks(int steps)
{
    presetsLock.Lock();
    const int bankCount = int(bankStarts.size());
    const int row = currentPresetRow.load(std::memory_order_acquire);
    int target = (GetPresetBank(row) + steps) % (bankCount + 1);
    if (target < 0)
        target += bankCount + 1;
    int index = 0;
    if (target != 0)
    {
        const int direction = steps > 0 ? 1 : -1;
        index = row;
        for (int bank = target; bank >= 1 && bank <= bankCount; bank += direction)
        {
            if (bankStarts[size_t(bank - 1)] != row)
            {
                index = bankStarts[size_t(bank - 1)];
                break;
            }
        }
    }
    LoadPresetByIndex(index);
    presetsLock.Unlock();
}

void CAudioPluginInternalsBase::ApplyPendingMIDIRequests()
{
    int32_t expected = 1;
    if (programChangePending.compare_exchange_strong(expected, 0))
    {
        ApplyProgramChange(currentBank.load(), lastProgramNumber.load(), lastProgramChannel.load());
        if (programChangePending.load() == 0)
            programChangeOutputAllowed.exchange(1);
    }
    if (const int steps = bankSteps.exchange(0); steps != 0)
        StepMIDIBanks(steps);
    if (const int steps = presetSteps.exchange(0); steps != 0)
        StepPreset(currentPresetRow.load(std::memory_order_acquire), steps);
}

} // namespace Velmo::Audio::Plugin
