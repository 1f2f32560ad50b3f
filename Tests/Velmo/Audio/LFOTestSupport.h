/*
 * Getters backed by public fields let a test change the transport between two calls and have the
 * next call see it; the remaining getters return fixed zeros or false.
 */
#pragma once

// A host transport whose tempo, signature, play state and song position the LFO tests set.

#include "Velmo/Audio/DSP/TransportInfo.h"

namespace FilterTest
{

class CSettableTransport : public Velmo::Audio::DSP::ITransportInfo
{
public:
    double GetTempo() const override { return tempo; }
    int GetTimeSignatureNumerator() const override { return numerator; }
    int GetTimeSignatureDenominator() const override { return denominator; }
    bool IsPlaying() const override { return playing; }
    bool IsLooping() const override { return false; }
    bool IsRecording() const override { return false; }
    int64_t GetPositionInSamples() const override { return 0; }
    double GetPositionInSeconds() const override { return 0.0; }
    double GetSongPositionInQuarters() const override { return quarters; }
    double GetBarStartInQuarters() const override { return 0.0; }
    double GetLoopStartInQuarters() const override { return 0.0; }
    double GetLoopEndInQuarters() const override { return 0.0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0.0; }

    // Nothing checks the value, so a test can store NaN and have it handed on unchanged.
    double tempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
    // Stays where the test puts it: setting playing does not make the position advance.
    double quarters = 0.0;
};

} // namespace FilterTest
