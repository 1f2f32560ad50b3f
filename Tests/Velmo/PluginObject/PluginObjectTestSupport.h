#pragma once

// Plug-in objects over test cores for the tests of this area, host-side stream buffers and
// a MIDI receiver that records what reaches it.

#include <memory>
#include <vector>

#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/FilterTestSupport.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/AudioPluginFromCore.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

namespace PluginObjectTest
{

using namespace Velmo;
using Audio::Plugin::CAudioPluginFromCore;
using Audio::Plugin::CAudioPluginInternalsBase;
using Audio::Plugin::IAudioProcessor;
using Audio::Plugin::ProcessContext;
using Audio::Plugin::ProcessingSetup;
using FilterTest::Buffers;
using Velmo::Tests::CFakeDSPCore;
using Velmo::Tests::FakeDSPCoreOptions;

constexpr double Rate = 48000.0;

// A plug-in object owning new internals over `core` (taken over).
inline std::unique_ptr<CAudioPluginFromCore> MakePlugin(Velmo::Tests::CTestStaticSettings& settings,
                                                        Audio::DSP::IFilter* core,
                                                        Audio::Plugin::CAudioPluginConfiguration configuration = {})
{
    configuration.dspCore = core;
    return std::make_unique<CAudioPluginFromCore>(new CAudioPluginInternalsBase(configuration, &settings, "SelfBuiltin"));
}

// A plug-in object over `core` (taken over), its processor and the settings it runs with.
struct CRig
{
    explicit CRig(Audio::DSP::IFilter* core, Audio::Plugin::CAudioPluginConfiguration configuration = {})
        : plugin(MakePlugin(settings, core, configuration)), processor(*plugin->GetAudioProcessor())
    {
    }
    Velmo::Tests::CTestStaticSettings settings;
    std::unique_ptr<CAudioPluginFromCore> plugin;
    IAudioProcessor& processor;
};

inline ProcessingSetup MakeSetup(int maxBlockSize, int ioConfigIndex = -1)
{
    ProcessingSetup setup;
    setup.applyDefaults = false;
    setup.maxBlockSize = maxBlockSize;
    setup.rampOrders = 2;
    setup.ioConfigurationIndex = ioConfigIndex;
    return setup;
}

inline ProcessContext Block(Buffers* in, Buffers* out, int samplesCount)
{
    return FilterTest::MakeContext(in, out, samplesCount);
}

inline Audio::MIDI::CMIDIEvent Event(unsigned char status, unsigned char data1, unsigned char data2, double time)
{
    Audio::MIDI::CMIDIEvent event;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    event.size = 3;
    event.time = time;
    return event;
}

// Events as a read-only vector, the way a host hands them in.
class CEventList : public Containers::IConstVector<Audio::MIDI::IConstMIDIEvent>
{
public:
    int GetCount() const override { return int(events.size()); }
    const Audio::MIDI::IConstMIDIEvent* GetAt(int index) const override { return &events[size_t(index)]; }
    std::vector<Audio::MIDI::CMIDIEvent> events;
};

class CRecordingTarget : public Audio::MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const Audio::MIDI::IConstMIDIEvent& event) override
    {
        events.emplace_back(event);
        return true;
    }
    bool ReceiveEvents(const Containers::IConstVector<Audio::MIDI::IConstMIDIEvent>& list) override
    {
        for (int i = 0; i < list.GetCount(); ++i)
            ReceiveEvent(*list.GetAt(i));
        return true;
    }
    // Data byte 1 of the events that carry `tag`, in arrival order.
    std::vector<int> Notes(int tag) const
    {
        std::vector<int> notes;
        for (const auto& event : events)
            if (event.tag == tag)
                notes.push_back(event.bytes[1]);
        return notes;
    }
    std::vector<Audio::MIDI::CMIDIEvent> events;
};

} // namespace PluginObjectTest
