#pragma once

// The host transport as the framework's transport information, for one block: tempo, meter,
// playing and position are asked on each call; ticks per beat, bar start, loop and time code
// are fetched lazily, at most once per block each (ticks per beat: once per block and thread
// asking first). Kept by the algorithm object, which starts each block with BeginBlock.

#include <atomic>
#include <mutex>

#include "Platform/AAX/AAXInterfaces.h"
#include "Velmo/Audio/DSP/TransportInfo.h"

namespace VelmoExt::AAXPlugin
{

class CAAXTransportInfo : public Velmo::Audio::DSP::ITransportInfo
{
public:
    CAAXTransportInfo(AAX_ITransport* transport, double sampleRate, bool recording);
    // Another block: as a new object made with these arguments, nothing fetched yet.
    void BeginBlock(AAX_ITransport* blockTransport, double blockSampleRate, bool blockRecording)
    {
        transport = blockTransport;
        sampleRate = blockSampleRate;
        recording = blockRecording;
        ticksPerBeat.store(0.0, std::memory_order_relaxed);
        barFetched = loopFetched = timeCodeFetched = false;
    }

    double GetTempo() const override;
    int GetTimeSignatureNumerator() const override;
    int GetTimeSignatureDenominator() const override;
    bool IsPlaying() const override;
    bool IsLooping() const override;
    bool IsRecording() const override { return recording; }
    int64_t GetPositionInSamples() const override;
    double GetPositionInSeconds() const override;
    double GetSongPositionInQuarters() const override;
    double GetBarStartInQuarters() const override;
    double GetLoopStartInQuarters() const override;
    double GetLoopEndInQuarters() const override;
    int GetSMPTEFrameRate() const override;
    double GetSMPTEOffset() const override;

private:
    double TicksPerBeat() const;
    void FetchBarStart() const;
    void FetchLoop() const;
    void FetchTimeCode() const;

    AAX_ITransport* transport;
    double sampleRate;
    // 0 until fetched in the block.
    mutable std::atomic<double> ticksPerBeat{0.0};
    bool recording;
    mutable std::mutex lock;
    mutable bool barFetched = false;
    mutable double barStart = 0.0;
    mutable bool loopFetched = false;
    mutable bool looping = false;
    mutable double loopStart = 0.0;
    mutable double loopEnd = 0.0;
    mutable bool timeCodeFetched = false;
    mutable int frameRate = 0;
    mutable double timeCodeOffset = 0.0;
};

} // namespace VelmoExt::AAXPlugin
