/*
 * Turns the host tempo and a chosen note value into a delay in samples, and builds parameter
 * descriptors for delay effects. FollowTempo reads the block's transport through BeatRate and
 * stores beats per sample in the caller's variable; SyncedDelay divides a table entry by that
 * rate, so it gives 0 until a tempo has been stored. Nothing here keeps state of its own: lines
 * and rates belong to the effect that passes them in.
 */
#include "Velmo/Audio/DSP/Filters/DelaySync.h"

#include <algorithm>

#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Audio::DSP::Filters::DelaySync
{

using DataModel::Objects::CParamInfo;

const double SyncDelayBeats[SyncDelayCount] = {
    1.0 / 24, 1.0 / 16, 1.0 / 12, 3.0 / 32, 1.0 / 8, 1.0 / 6, 3.0 / 16, 1.0 / 4, 1.0 / 3, 3.0 / 8, 1.0 / 2, 2.0 / 3,
    3.0 / 4,  1.0,      4.0 / 3,  3.0 / 2,  2.0,     8.0 / 3, 3.0,      4.0,     6.0,     8.0,     12.0,    16.0};

// Entries pair up by position with SyncDelayBeats, so both lists must change together: "1/8 dot"
// and 3/4 of a beat share index 12.
const char SyncDelayNames[] = "1/64T;1/64;1/32T;1/64 dot;1/32;1/16T;1/32 dot;1/16;1/8T;1/16 dot;1/8;1/4T;1/8 "
                              "dot;1/4;1/2T;1/4 dot;1/2;1/1T;1/2 Dot;1/1;1/1 Dot;2x;3x;4x";

// A tempo of 120 at 48000 Hz gives 2 / 48000 beats per sample; a denominator of 8 halves that.
double BeatRate(const ITransportInfo& transport, double sampleRate)
{
    double b = transport.GetTempo() * (1.0 / 60.0) / sampleRate;
    const int denominator = transport.GetTimeSignatureDenominator();
    if (denominator > 0)
        b *= 4.0 / denominator;
    return b;
}

// Without a transport or a positive sample rate the last beat rate stays in force. `previous` is
// written only on a change.
bool FollowTempo(const CFilterProcessContext& context, double sampleRate, double& beatRate, double& previous)
{
    if (!context.transport || !(sampleRate > 0.0))
        return false;
    const double b = BeatRate(*context.transport, sampleRate);
    if (b == beatRate)
        return false;
    previous = beatRate;
    beatRate = b;
    return true;
}

void SkipLines(std::vector<Core::TCircularBuffer<double>>& lines, int samplesCount)
{
    for (Core::TCircularBuffer<double>& line : lines)
    {
        // At most one line's length of zeros is written; a longer skip only moves the index on, to
        // where single steps would have taken it.
        const int zeros = std::clamp(samplesCount, 0, line.GetCount());
        for (int i = 0; i < zeros; ++i)
        {
            line.writeIndex = (line.writeIndex + 1) & line.mask;
            line.samples[line.writeIndex] = 0.0;
        }
        line.writeIndex = (line.writeIndex + (samplesCount - zeros)) & line.mask;
    }
}

double SyncedDelay(double syncIndex, double beatRate)
{
    if (!(beatRate > 0.0))
        return 0.0;
    const int i = std::clamp(TruncateToInt(syncIndex), 0, SyncDelayCount - 1);
    // At a tempo of 120 in 4/4 and 48000 Hz, index 13 (one beat) gives 24000 samples.
    return SyncDelayBeats[i] / beatRate;
}

CParamInfo MakeDelayParam(double maxMs)
{
    namespace Library = Math::FunctionsLibrary;
    auto* text = new DataModel::Objects::CParamValueToText("%.2f", false, "{value}");
    text->SetSignificantDigits(3);
    text->SetTrimZeros(true);
    return CParamInfo(ContinuousParam, 0.0, maxMs, 500.0, "Delay", "ms", "", text,
                      new DataModel::Objects::CFunctionPositionMapper(ContinuousParam, 0.0, maxMs,
                                                                      new Math::TFunction<&Library::NormExp2>,
                                                                      new Math::TFunction<&Library::NormLog2>));
}

CParamInfo MakeSyncDelayParam()
{
    // Index 13 is "1/4", one beat, and 21 is "2x", eight beats.
    return CParamInfo(IntegerParam, 0, 21, 13, "Sync Delay", "", "",
                      new DataModel::Objects::CEnumToText(SyncDelayNames, 0, false));
}

CParamInfo MakeSyncParam()
{
    return CParamInfo(IntegerParam, 0, 1, 0, "Sync", "", "", new DataModel::Objects::CEnumToText("Off;On", 0, false));
}

namespace
{
CParamInfo LockedDelaySyncParam(CParamInfo info)
{
    auto* metadata = new DataModel::Objects::CMTSharedMetadata();
    metadata->AddLockedAttribute();
    info.TakeMetadata(metadata, 1);
    return info;
}
} // namespace

CParamInfo MakeLockedGainParam()
{
    return LockedDelaySyncParam(MakeFormattedParam(ContinuousParam, "Gain", "dB", -20.0, 20.0, 0.0, "%+.1f", ""));
}

CParamInfo MakeSpilloverParam()
{
    return LockedDelaySyncParam(
        CParamInfo(TwoStateParam, 0, 1, 0, "Spillover", "", "", new DataModel::Objects::CEnumToText("Off;On", 0, false)));
}

} // namespace Velmo::Audio::DSP::Filters::DelaySync
