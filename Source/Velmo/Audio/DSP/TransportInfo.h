#pragma once

#include <cstdint>

namespace Velmo::Audio::DSP
{

// The host's transport as seen by one audio block. Implemented by the host adapters (made per
// block on the audio thread) and read during processing; every operation is cheap and must
// not block. Musical positions are in quarter notes (beats).
class ITransportInfo
{
public:
    // Beats per minute.
    virtual double GetTempo() const = 0;
    virtual int GetTimeSignatureNumerator() const = 0;
    // 0 when the host gives none.
    virtual int GetTimeSignatureDenominator() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsRecording() const = 0;
    virtual int64_t GetPositionInSamples() const = 0;
    virtual double GetPositionInSeconds() const = 0;
    // 0 when the host gives no position.
    virtual double GetSongPositionInQuarters() const = 0;
    virtual double GetBarStartInQuarters() const = 0;
    virtual double GetLoopStartInQuarters() const = 0;
    virtual double GetLoopEndInQuarters() const = 0;
    // 0 none, 1 to 10 the host's frame-rate codes.
    virtual int GetSMPTEFrameRate() const = 0;
    virtual double GetSMPTEOffset() const = 0;
    virtual ~ITransportInfo() = default;
};

} // namespace Velmo::Audio::DSP
