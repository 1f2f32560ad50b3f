#pragma once

// Plays an audio file into its outputs, mixed with its inputs. The file named by the
// "File Path" string is decoded (and prepared for rate conversion) by a command on the
// background worker; the audio thread takes the finished playback record at its next block.
// Playback follows a toggle parameter, the bypass switch or the host transport, can loop and
// jump to a percentage of the file.
//
// Threads: ProcessBlock, UpdateInputs, SetBypass and the output updates run on the thread
// processing the filter and allocate nothing; the load command runs on a pool thread. They
// meet only under the worker's posted-calls lock, which guards the pending record; what the
// audio thread stops using is freed by posted calls on the worker.

#include <cstdint>
#include <memory>
#include <string>

#include "Velmo/Audio/AudioDataCurve.h"
#include "Velmo/Audio/DSP/AggregateFilter.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/DynamicParamsValues.h"
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/DSP/Resampler.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Core/Command.h"

namespace Velmo::Audio::DSP::Filters
{

class CAudioPlayer : public CBaseCoreDSPFilter
{
public:
    // Channel slots of one frame; further outputs get only the dry part of their input.
    static constexpr int MaxPlayedChannels = 8;

    explicit CAudioPlayer(int channelsCount = 2);
    // Copies parameter values, sync, loop and playing state; plays nothing until its path
    // is set.
    CAudioPlayer(const CAudioPlayer& source);
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;
    ~CAudioPlayer() override;

    IFilter* Clone() const override { return new CAudioPlayer(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    void UpdateInputs(const IConstFilterProperties& properties) override;
    void SetBypass(bool value) override;
    void UpdateOutputParams() override;
    void UpdateOutputObjects() override;
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return outputValues; }
    const OutputStringValues& GetOutputStringValues() const override { return infoValues; }
    DirtyFlags& GetOutputStringDirtyFlags() const override { return infoFlags; }
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return curveFlags; }

    // Test and diagnostic views of the audio-thread state.
    bool IsPlaying() const { return playing; }
    int64_t GetPosition() const { return current.position; }
    int64_t GetSamplesCount() const { return current.samplesCount; }
    double GetRatio() const { return current.ratio; }
    bool HasResampler() const { return current.resampler != nullptr; }
    int GetRecordChannelsCount() const { return current.channels.GetSize(); }

    // Files whose size on disk exceeds this many bytes are refused (default: the audio-data
    // memory limit).
    static void SetMaxFileBytes(uint64_t bytes);
    static uint64_t GetMaxFileBytes();

protected:
    void OnInit(const CFilterInitConfig& config, bool changed) override;
    void ProcessBlock(const CFilterProcessContext& context) override;
    bool ProducesOutputWithoutInput() const override { return true; }

private:
    struct SRecord
    {
        Core::Array<const float*> channels;
        int64_t position = 0;
        int64_t samplesCount = 0;
        double ratio = 1.0;
        // Owns the decoded file; it is also the "Waveform" output while the record plays.
        CAudioDataCurve* curve = nullptr;
        std::string* info = nullptr;
        CResampler* resampler = nullptr;
        // The count of load requests when the load that made the record started.
        int64_t generation = 0;
    };
    struct SCore
    {
        int LoadRamps(const RampOrders& ramps);
        void ProcessFrame(double* frame);
        void AdvanceRamps(int orders);
        void UpdateControlRate() {}
        CAudioPlayer* player;
        double gainStep;
        double mixStep;
    };
    friend struct SCore;

    void BuildDescriptors(int channels);
    void Load();
    void ReadFile(const char* path, SRecord& record);
    // Posts the destruction of the record's owned parts; the caller holds the lock.
    void PostRelease(SRecord& record);
    void ReserveChannels(int size);
    void TakePending();
    void MovePendingToCurrent();
    void ShowCurrent();
    void Step(double* frame);

    CFilterBackgroundWorker worker;
    Core::TCommand<CAudioPlayer> loadCommand{this, &CAudioPlayer::Load};
    TFrameProcessor<double> frameProcessor;
    CProcessInfo processInfo;
    int channelsCount;
    SRecord current;
    SRecord pending;
    double gain = 1.0;
    double mix = 1.0;
    bool loop = false;
    bool playing = false;
    bool paramsSeen = false;
    bool loading = false;
    bool infoDirty = false;
    bool hasPending = false;
    int blockSize = 0;
    int playedChannels = 0;
    int syncMode = 0;
    int64_t expectedHostPosition = -1;
    bool positioned = false;
    // Path changes handed to the worker; changed by the audio thread under the queue lock.
    int64_t loadRequests = 0;
    double previousRestart = 0.0;
    // The rate the load command converts to, set while the command is stopped.
    double loadRate = 0.0;
    CDynamicParamsValues outputValues;
    CTextValues infoValues;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> infoFlags{1};
    // The "Waveform" output without a file: reads 0 everywhere.
    CAudioDataCurve emptyWaveform;
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves{1};
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> curveFlags{1};
};

} // namespace Velmo::Audio::DSP::Filters
