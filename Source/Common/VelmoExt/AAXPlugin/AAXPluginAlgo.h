#pragma once

// The audio side of one instance: turns the host's channel pointers into the framework's
// streams, feeds host MIDI to the internals and their MIDI back to the host, applies the
// master bypass, presents the host transport, runs one block of the internals per call and
// reports latency changes. SetHostChannels and Initialise run once on the host's main thread
// before processing; ProcessBlock runs on the audio thread and allocates nothing: streams,
// scratch buffers and the MIDI buffer are sized for the largest configuration at
// construction, and calls longer than the prepared block size are processed in slices.

#include <atomic>
#include <memory>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXMIDITarget.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginParamAdapter.h"
#include "Common/VelmoExt/AAXPlugin/AAXTransportInfo.h"
#include "Platform/AAX/AAXInterfaces.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::Plugin
{
class CAudioPluginInternalsBase;
}

namespace VelmoExt::AAXPlugin
{

class CAAXPluginAlgo
{
public:
    // The block size prepared in the core; longer calls are cut into slices of this size.
    static constexpr int MaxBlockSize = 1024;
    static constexpr int MaxMIDIEvents = 4096;

    CAAXPluginAlgo(Velmo::Audio::Plugin::CAudioPluginInternalsBase& internals, CAAXPluginParamsAdapter& inputAdapters,
                   CAAXPluginConstParamsAdapter& outputAdapters);
    CAAXPluginAlgo(const CAAXPluginAlgo&) = delete;
    CAAXPluginAlgo& operator=(const CAAXPluginAlgo&) = delete;
    ~CAAXPluginAlgo();

    void SetHostChannels(int inputs, int outputs);
    // Selects the I/O configuration matching the host's channels and prepares the internals.
    void Initialise(double sampleRate, AAX_IController* controller, AAX_ITransport* transport);
    // One host call; `fields` is the instance's context (AAX_FieldCount field pointers).
    void ProcessBlock(void* const* fields);
    void SetRecording(bool value) { recording.store(value ? 1 : 0); }
    // Copies the core's output values into the output adapters and sends their MIDI. The
    // values are read afresh from the core's filters unless `coreUpdated` says that the
    // caller has just done so (a second walk over every filter would give the same values).
    void RefreshOutputs(AAX_IMIDINode* outputNode, bool useSettings, bool coreUpdated = false);

private:
    class CStreams;
    class CEventBuffer;

    // Defined (inline) and used in the algorithm's source file only.
    inline void ProcessSlice(const float* const* inputs, float* const* outputs, int offset, int length,
                             int sideChainIndex, AAX_IMIDINode* midiIn, AAX_IMIDINode* midiOut, bool lastSlice);
    void ReadHostMIDI(const AAX_CMidiStream& stream, int offset, int length, bool lastSlice, bool& any);
    void ReportLatency();

    Velmo::Audio::Plugin::CAudioPluginInternalsBase& internals;
    CAAXPluginParamsAdapter& inputAdapters;
    CAAXPluginConstParamsAdapter& outputAdapters;
    int hostInputs = 0;
    int hostOutputs = 0;
    int hostOutputPointers = 0;
    int selectedConfiguration = -1;
    bool hasSideChain = false;
    std::unique_ptr<CStreams> inputStreams;
    std::unique_ptr<CStreams> outputStreams;
    std::unique_ptr<CStreams> scratchStreams;
    std::vector<std::vector<float>> scratchBuffers;
    float zeroSample = 0.0f;
    double sampleRate = 0.0;
    std::unique_ptr<CEventBuffer> midiBuffer;
    // The core's channel counts as the block streams see them (inputs and outputs within the
    // stream arrays' capacities): inputs, outputs, main inputs and side-chain width. Read from
    // its I/O configuration again (CoreShape) after each preparation.
    struct SCoreShape
    {
        uint32_t setups = 0;
        int inputs = 0;
        int outputs = 0;
        int mainInputs = 0;
        int sideChainWidth = 0;
    };
    const SCoreShape& CoreShape();
    SCoreShape coreShape;
    AAX_IController* controller = nullptr;
    AAX_ITransport* transport = nullptr;
    // The block's view of `transport`, started again by each block.
    CAAXTransportInfo transportInfo{nullptr, 0.0, false};
    // The block context handed to the core: the streams, the MIDI input and the internals'
    // MIDI input buffer stay the same objects; each block sets the rest.
    Velmo::Audio::DSP::CFilterProcessContext blockContext;
    CAAXMIDITarget midiTarget{nullptr};
    int lastLatency = 0;
    std::atomic<int> recording{0};
};

} // namespace VelmoExt::AAXPlugin
