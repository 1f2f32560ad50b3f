// The MIDI rules that run per event and per block must not allocate: they run on the audio
// thread. The allocations of the current thread are counted (this file is the one of its test
// program that brings in the counting allocation functions).

#include <gtest/gtest.h>

#include <vector>

#include "Support/AllocationCounter.h"
#include "Support/FakeDSPCore.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#if VELMO_ALLOCATION_HOOK

using Velmo::Tests::CAllocationCounter;

namespace
{

using namespace Velmo::Audio::Plugin;
using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Audio::MIDI::IConstMIDIEvent;
using Velmo::DataModel::Objects::CCaptureParam;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using IParam = Velmo::DataModel::TICaptureObject<double, IConstParamInfo>;

class CParams : public Velmo::Containers::IVector<IParam>
{
public:
    explicit CParams(const Velmo::Containers::IConstVector<IConstParamInfo>& infos) : params(size_t(infos.GetCount()))
    {
        for (int i = 0; i < infos.GetCount(); ++i)
        {
            params[size_t(i)].GetInfo() = CParamInfo(*infos.GetAt(i));
            params[size_t(i)].SetValue(infos.GetAt(i)->GetDefault());
        }
    }
    int GetCount() const override { return int(params.size()); }
    const IParam* GetAt(int index) const override { return &params[size_t(index)]; }
    IParam* GetAt(int index) override { return &params[size_t(index)]; }

private:
    std::vector<CCaptureParam> params;
};

// Counts events into fixed storage.
class CCountingTarget : public Velmo::Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const IConstMIDIEvent&) override
    {
        ++count;
        return true;
    }
    bool ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& events) override
    {
        count += events.GetCount();
        return true;
    }
    int count = 0;
};

CMIDIEvent Message(unsigned char status, unsigned char data1, unsigned char data2, int size = 3)
{
    CMIDIEvent event;
    event.SetSize(size);
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    return event;
}

} // namespace

TEST(MIDIAudioThreadAllocation, MIDIRulesOfABlockAllocateNothing)
{
    Velmo::Tests::FakeDSPCoreOptions options;
    options.inputParams = 4;
    options.outputParams = 2;
    CAudioPluginConfiguration configuration;
    configuration.dspCore = new Velmo::Tests::CFakeDSPCore(options);
    configuration.midiPresetRequestsOnMainThread = true;
    CAudioPluginInternalsBase internals(configuration, nullptr, "SelfBuiltin");
    CParams params(internals.GetInputParamInfos());
    internals.Connect(&params, nullptr, nullptr, nullptr);

    CMIDIController& controller = internals.GetMIDIController();
    for (int i = 0; i < params.GetCount(); ++i)
    {
        IMIDICCSetting& setting = *controller.GetInputCCSettings().GetAt(i);
        setting.SetMIDIEnabled(true);
        setting.SetNumber(i == 0 ? 0 : 7);
        setting.SetMax(1.0);
        setting.SetCurve(i);
    }
    IMIDICCSetting& output = *controller.GetOutputCCSettings().GetAt(0);
    output.SetMIDIEnabled(true);
    output.SetMax(1.0);
    controller.GetNextPresetSetting().SetMIDIEnabled(true);
    controller.GetNextPresetSetting().SetNumber(7);
    controller.SetMidiOutForInputParamsEnabled(true);
    controller.SetMidiOutForProgramChangeEnabled(true);
    controller.SetMidiOutForBankSelectEnabled(true);
    internals.GetProgramChangeChannelValue().SetValue(0);
    internals.ResetMIDIOutputMemories();
    const CMIDIEvent events[] = {Message(0xB0, 0, 1), Message(0xB3, 32, 2), Message(0xC3, 5, 0, 2),
                                 Message(0xB5, 7, 100), Message(0xB5, 7, 0x80), Message(0x95, 60, 1)};
    CCountingTarget target;

    CAllocationCounter counter;
    for (int block = 0; block < 3; ++block)
    {
        for (const CMIDIEvent& event : events)
            internals.ProcessMIDIInputEvent(event);
        internals.PublishLastMIDIMessage();
        internals.UpdateMIDICaptures(512);
        internals.UpdateMIDICaptures(512);
        internals.SendMIDIOutput(target);
        internals.MakeOutputParamMIDIEvent(0, 0.25 * block, target);
    }
    EXPECT_EQ(counter.Count(), 0);
    EXPECT_GT(target.count, 0);
    internals.Teardown();
}

#endif
