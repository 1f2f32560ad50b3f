#pragma once

// One plug-in instance as a host runs it: its parameters object from the effect's procedure
// 0, the host services it is given (controller, transport, automation), its algorithm
// context, MIDI nodes, parameters by name, and its chunks saved to and restored from files.
//
// Threads: everything but the context on the main thread. The audio thread reads the context
// and the MIDI nodes between PrepareBlock calls it makes itself; automation requests from any
// thread are queued and applied by Pump on the main thread. Not copyable.

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Tools/vhost/VHostDescription.h"

namespace VHost
{

// Lower case, blanks at either end dropped, runs of blanks made one space: how names given on
// the command line are matched when they do not match exactly.
std::string FoldedName(const std::string& text);

class CMIDINode : public AAX_IMIDINode
{
public:
    CMIDINode() { packets.reserve(Capacity); }
    AAX_CMidiStream* GetNodeBuffer() override;
    AAX_Result PostMIDIPacket(const AAX_CMidiPacket* packet) override;
    // Audio thread, between blocks.
    void Clear() { packets.clear(); }
    static constexpr size_t Capacity = 1024;
    std::vector<AAX_CMidiPacket> packets;

private:
    AAX_CMidiStream stream;
};

class CInstance : public AAX_IController, public AAX_ITransport, public AAX_IAutomationDelegate
{
public:
    CInstance(const CEffect& effect, const CComponent& component, double sampleRate);
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;
    ~CInstance() override;

    // Creates and initialises the parameters object; false with `error` when it cannot.
    bool Create(std::string& error);
    AAX_IEffectParameters* Parameters() const { return parameters; }
    int InputChannels() const { return AAX_STEM_FORMAT_CHANNEL_COUNT(component.InputStem()); }
    int OutputChannels() const { return AAX_STEM_FORMAT_CHANNEL_COUNT(component.OutputStem()); }
    // The pointer arrays a block hands over: the main input channels and, with a side chain,
    // one side-chain channel after them; the main output channels, then those of every
    // auxiliary output stem in order.
    int InputPointerCount() const { return InputChannels() + (component.sideChainIn >= 0 ? 1 : 0); }
    int OutputPointerCount() const;
    AAX_CProcessProc ProcessProc() const { return component.processProc; }

    // By identifier or name: exactly first, then ignoring case, runs of blanks and blanks at
    // either end; null when none matches.
    AAX_IParameter* FindParameter(const std::string& name) const;
    // Sets a parameter from its value text as a user would; false with `error` for an unknown
    // name, a text the parameter refuses, or a number outside its range (the error names it).
    bool SetParameter(const std::string& name, const std::string& valueText, std::string& error);
    struct SParameterInfo
    {
        std::string identifier, name;
        bool continuous = false;
        int steps = 0;
        // The value texts at either end, at the default and now; the unit the texts end with
        // when they are numbers; every value's text for a discrete parameter of few steps.
        std::string minimum, maximum, defaultValue, value, unit;
        std::vector<std::string> values;
    };
    // Every parameter with its range, unit, default and steps. The texts are read by setting
    // each value in turn and restoring it.
    std::vector<SParameterInfo> ParameterInfos() const;
    // "name = value text" for every parameter.
    std::vector<std::string> DescribeParameters() const;
    // Applies queued set-value requests (main thread).
    int Pump();
    // Called with `context`, on the posting thread and under the requests' lock, each time a
    // set-value request is queued (null: nobody); lets a host wake the thread that pumps.
    using RequestHook = void (*)(void* context);
    void SetRequestHook(RequestHook hook, void* context);

    // Every chunk of the instance into one file, and back.
    bool SaveState(const std::string& path, std::string& error);
    bool LoadState(const std::string& path, std::string& error);

    // Audio thread: points the context at this block's channels.
    void PrepareBlock(const float* const* inputs, float* const* outputs, int32_t count);
    void* const* Fields() { return fields.data(); }
    CMIDINode& MIDIIn() { return midiIn; }
    CMIDINode& MIDIOut() { return midiOut; }
    void AdvanceTransport(int32_t samples) { samplePosition.fetch_add(samples); }

    int GetLatency() const { return latency.load(); }
    int GetNameNotifications() const { return nameNotifications.load(); }
    int GetTouches() const { return touches.load(); }
    int GetRequests() const { return requests.load(); }
    bool playing = true;
    double tempo = 120.0;

    // AAX_IController
    AAX_Result GetSampleRate(float* rate) const override;
    AAX_Result GetInputStemFormat(AAX_EStemFormat* stem) const override;
    AAX_Result GetOutputStemFormat(AAX_EStemFormat* stem) const override;
    AAX_Result SetSignalLatency(int32_t samples) override;
    AAX_Result SendNotification(AAX_CTypeID type, const void* data, uint32_t size) override;
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override;
    // AAX_ITransport
    AAX_Result GetCurrentTempo(double* bpm) const override;
    AAX_Result GetCurrentMeter(int32_t* numerator, int32_t* denominator) const override;
    AAX_Result IsTransportPlaying(bool* value) const override;
    AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;
    AAX_Result GetCurrentNativeSampleLocation(int64_t* samples) const override;
    AAX_Result GetCurrentTicksPerBeat(int64_t* ticks) const override;
    AAX_Result GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                  int64_t sampleLocation) const override;
    AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const override;
    AAX_Result GetTimeCodeInfo(int32_t* frameRate, int32_t* offset) const override;
    // AAX_IAutomationDelegate
    AAX_Result Touch(const char* parameterId) override;
    AAX_Result Release(const char* parameterId) override;
    AAX_Result PostSetValueRequest(const char* parameterId, double normalized) override;
    AAX_Result PostCurrentValue(const char*, double) override { return AAX_SUCCESS; }

private:
    const CEffect& effect;
    const CComponent& component;
    double sampleRate;
    AAX_IEffectParameters* parameters = nullptr;
    std::array<void*, AAX_FieldCount> fields{};
    std::array<std::array<uint8_t, 8>, AAX_FieldCount> packetStorage{};
    int32_t blockLength = 0;
    int32_t sideChainIndex = 0;
    const float* const* inputPointers = nullptr;
    float* const* outputPointers = nullptr;
    CMIDINode midiIn;
    CMIDINode midiOut;
    std::atomic<int64_t> samplePosition{0};
    std::atomic<int> latency{0};
    std::atomic<int> nameNotifications{0};
    std::atomic<int> touches{0};
    std::atomic<int> requests{0};
    std::mutex requestsLock;
    std::vector<std::pair<std::string, double>> pendingRequests;
    RequestHook requestHook = nullptr;
    void* requestContext = nullptr;
};

} // namespace VHost
