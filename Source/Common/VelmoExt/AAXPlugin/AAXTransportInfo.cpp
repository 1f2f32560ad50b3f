/*
 * Answers timing questions by asking the host's transport and turning its ticks into quarters,
 * samples or seconds. Tempo, meter, play state and position are asked for on every call. Bar
 * start, loop and time code are fetched by the first getter that needs them and then kept, each
 * group behind its own flag and all under one lock. Without a transport, the getters return zero
 * or false.
 */
#include "Common/VelmoExt/AAXPlugin/AAXTransportInfo.h"

namespace VelmoExt::AAXPlugin
{

CAAXTransportInfo::CAAXTransportInfo(AAX_ITransport* transport, double sampleRate, bool recording)
    : transport(transport), sampleRate(sampleRate), recording(recording)
{
}

double CAAXTransportInfo::TicksPerBeat() const
{
    // Zero stands for "not fetched yet". The fallback is stored too, so a failed query is not
    // repeated.
    double value = ticksPerBeat.load(std::memory_order_relaxed);
    if (value == 0.0)
    {
        // Threads asking together each fetch the same value.
        int64_t ticks = 0;
        value = transport && transport->GetCurrentTicksPerBeat(&ticks) == AAX_SUCCESS && ticks > 0 ? double(ticks)
                                                                                                  : 960000.0;
        ticksPerBeat.store(value, std::memory_order_relaxed);
    }
    return value;
}

double CAAXTransportInfo::GetTempo() const
{
    double tempo = 0.0;
    if (transport)
        transport->GetCurrentTempo(&tempo);
    return tempo;
}

int CAAXTransportInfo::GetTimeSignatureNumerator() const
{
    int32_t numerator = 0, denominator = 0;
    if (transport)
        transport->GetCurrentMeter(&numerator, &denominator);
    return numerator;
}

int CAAXTransportInfo::GetTimeSignatureDenominator() const
{
    int32_t numerator = 0, denominator = 0;
    if (transport)
        transport->GetCurrentMeter(&numerator, &denominator);
    return denominator;
}

bool CAAXTransportInfo::IsPlaying() const
{
    bool playing = false;
    if (transport)
        transport->IsTransportPlaying(&playing);
    return playing;
}

double CAAXTransportInfo::GetSongPositionInQuarters() const
{
    int64_t ticks = 0;
    if (!transport || transport->GetCurrentTickPosition(&ticks) != AAX_SUCCESS)
        return 0.0;
    // At 960000 ticks per beat, tick 1440000 is 1.5 quarters.
    return double(ticks) / TicksPerBeat();
}

int64_t CAAXTransportInfo::GetPositionInSamples() const
{
    if (!transport)
        return 0;
    int64_t samples = 0;
    // The host's own sample location is used only during playback. When stopped, or if that query
    // fails, the position is worked out from ticks and tempo.
    if (IsPlaying() && transport->GetCurrentNativeSampleLocation(&samples) == AAX_SUCCESS)
        return samples;
    double tempo = GetTempo();
    // Avoids a division by zero when no tempo is known.
    if (tempo == 0.0)
        tempo = 1.0;
    // Quarter 8 at 120 beats per minute and 48000 Hz gives 8 * 60 * 48000 / 120 = 192000 samples.
    // The 0.5 rounds to the nearest sample.
    return int64_t(GetSongPositionInQuarters() * 60.0 * sampleRate / tempo + 0.5);
}

double CAAXTransportInfo::GetPositionInSeconds() const
{
    if (sampleRate == 0.0)
        return 0.0;
    return double(GetPositionInSamples()) / sampleRate;
}

void CAAXTransportInfo::FetchBarStart() const
{
    // This lock is not recursive. The methods called below do not take it, and calling a getter
    // that does, such as IsLooping, would deadlock.
    std::lock_guard<std::mutex> guard(lock);
    if (barFetched)
        return;
    // Set before the queries, so a failure also counts as fetched and leaves 0.0.
    barFetched = true;
    barStart = 0.0; // a block that cannot ask keeps nothing of an earlier one
    int64_t ticks = 0, displayTicks = 0;
    int32_t bars = 0, beats = 0;
    if (!transport || transport->GetCurrentTickPosition(&ticks) != AAX_SUCCESS ||
        transport->GetBarBeatPosition(&bars, &beats, &displayTicks, GetPositionInSamples()) != AAX_SUCCESS)
        return;
    const double perBeat = TicksPerBeat();
    // Beats count from 1. At tick 9840000, on beat 3 plus 240000 ticks, two full beats (1920000)
    // and the remainder are subtracted, leaving 7680000, or quarter 8.
    const int64_t beatTicks = int64_t(double(beats - 1) * perBeat + 0.5);
    barStart = double(ticks - beatTicks - displayTicks) / perBeat;
}

void CAAXTransportInfo::FetchLoop() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (loopFetched)
        return;
    loopFetched = true;
    looping = false;
    loopStart = loopEnd = 0.0;
    bool flag = false;
    int64_t start = 0, end = 0;
    if (!transport || transport->GetCurrentLoopPosition(&flag, &start, &end) != AAX_SUCCESS)
        return;
    // The loop's ends are kept even when looping is off, so callers need IsLooping to know whether
    // they apply.
    looping = flag;
    loopStart = double(start) / TicksPerBeat();
    loopEnd = double(end) / TicksPerBeat();
}

void CAAXTransportInfo::FetchTimeCode() const
{
    std::lock_guard<std::mutex> guard(lock);
    if (timeCodeFetched)
        return;
    timeCodeFetched = true;
    frameRate = 0;
    timeCodeOffset = 0.0;
    int32_t rate = 0, offset = 0;
    // Only rates from 0 to 7 are accepted. Otherwise rate and offset both stay 0, so a rate of 0
    // can also mean that nothing usable was reported.
    if (!transport || transport->GetTimeCodeInfo(&rate, &offset) != AAX_SUCCESS || rate < 0 || rate > 7)
        return;
    frameRate = rate;
    timeCodeOffset = double(offset);
}

double CAAXTransportInfo::GetBarStartInQuarters() const
{
    FetchBarStart();
    return barStart;
}

bool CAAXTransportInfo::IsLooping() const
{
    FetchLoop();
    return looping;
}

double CAAXTransportInfo::GetLoopStartInQuarters() const
{
    FetchLoop();
    return loopStart;
}

double CAAXTransportInfo::GetLoopEndInQuarters() const
{
    FetchLoop();
    return loopEnd;
}

int CAAXTransportInfo::GetSMPTEFrameRate() const
{
    FetchTimeCode();
    return frameRate;
}

double CAAXTransportInfo::GetSMPTEOffset() const
{
    FetchTimeCode();
    return timeCodeOffset;
}

} // namespace VelmoExt::AAXPlugin
