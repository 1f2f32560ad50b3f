/*
 * Estimates the pitch period of a signal by correlating it with its own past, and turns musical
 * intervals into delay steps for the pitch shifter. CPitchDecimator first lowers the sample rate,
 * so that fewer lags cover the same time span. InitTracking sizes the coefficients and the state
 * together, SetRange then limits the lags searched, and Detect updates the correlations and
 * searches them on every call. Note converts the lag found into a note number.
 */
#include "Velmo/Audio/DSP/Algorithm/PitchTracker.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/DSP/Algorithm/PitchShiftVoice.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Algorithm
{

using Filters::FlushTiny;
using Filters::TruncateToInt;

// Rows are scale steps upward, columns the note's semitone position in a major scale, and entries
// the shift in semitones. A step of 2 is 4 semitones from position 0 but 3 from position 2.
const int CPitchTracker::DiatonicShiftTable[8][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1},
    {4, 4, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3},
    {5, 5, 5, 5, 5, 6, 5, 5, 5, 5, 5, 5},
    {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6},
    {9, 9, 9, 9, 8, 9, 9, 9, 9, 8, 8, 8},
    {11, 11, 10, 10, 10, 11, 11, 10, 10, 10, 10, 10},
    {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12},
};

CPitchDecimator::CPitchDecimator()
{
    for (int s = 0; s < MaxStages; ++s)
    {
        lines[s].SetCount(2);
        lines[s].Clear();
        stages[s].Reset();
    }
}

void CPitchDecimator::SetStages(int stages)
{
    stages = std::clamp(stages, 0, MaxStages);
    // A dropped stage may be halfway through a pair; clearing its phase makes it start with the
    // first sample of a pair when it is used again.
    for (int s = stages; s < count; ++s)
        phases[s] = 0;
    count = stages;
}

void CPitchDecimator::Init(double sampleRate)
{
    // Below 16 kHz the rate is used as it is.
    SetStages(sampleRate > 0.0 ? TruncateToInt(std::log2(sampleRate / 16000.0)) : 0);
    // Stages beyond the active count are designed too, so SetStages can raise the count later
    // without another design.
    for (COversamplingStage& stage : stages)
        stage.Design(3, 0);
}

bool CPitchDecimator::Decimate(double& x)
{
    for (int s = 0; s < count; ++s)
    {
        Core::TCircularBuffer<double>& line = lines[s];
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        line.samples[line.writeIndex] = x;
        // A stage yields a value on every second input it gets, so two stages return true on each
        // fourth call. On false, x may already hold an earlier stage's output and is not a result.
        if (phases[s] == 0)
        {
            phases[s] = 1;
            return false;
        }
        phases[s] = 0;
        x = stages[s].down.Decimate(line.samples[(line.writeIndex - 1) & line.mask], line.samples[line.writeIndex], 0);
    }
    return true;
}

void CPitchTrackerState::Size(int lags)
{
    lags = std::max(lags, 1);
    int size = 2;
    // The history needs room for the newest sample plus `lags` older ones, in a power of two so
    // that the mask can wrap indexes: 1200 lags take 2048 entries.
    while (size < lags + 1)
        size *= 2;
    history.assign(size_t(size), 0.0);
    mask = size - 1;
    n.assign(size_t(lags), 0.0);
    r.assign(size_t(lags), 0.0);
    Clear();
}

void CPitchTrackerState::Clear()
{
    write = 0;
    std::fill(history.begin(), history.end(), 0.0);
    std::fill(n.begin(), n.end(), 0.0);
    std::fill(r.begin(), r.end(), 0.0);
}

void CPitchTracker::InitTracking(double trackerRate, CPitchTrackerSettings& settings, CPitchTrackerState& state)
{
    const int M = std::max(TruncateToInt(trackerRate * 0.05), 1);
    // A product's weight falls to 10^-0.5, about 0.32, after M samples. At a tracker rate of
    // 24000, M is 1200.
    settings.coefficients.assign(size_t(M), std::pow(10.0, -0.5 / M));
    state.Size(M);
}

int CPitchTracker::RangeStages(double range, double sampleRate)
{
    const int i = std::clamp(TruncateToInt(range + 0.5), 0, 3);
    if (!(sampleRate > 0.0))
        return 0;
    // Truncating the logarithm keeps the decimated rate at or above four times Ranges[i][1],
    // unless the input rate is already lower.
    return std::clamp(TruncateToInt(std::log2(sampleRate / (4.0 * Ranges[i][1]))), 0, CPitchDecimator::MaxStages);
}

void CPitchTracker::SetRange(double range, double trackerRate, int lags, CPitchTrackerSettings& settings)
{
    const int i = std::clamp(TruncateToInt(range + 0.5), 0, 3);
    settings.minLag = 1;
    // The lags beyond the state's tables are never searched.
    settings.maxLag = std::clamp(TruncateToInt(trackerRate / Ranges[i][0]), 1, std::max(lags, 1));
    settings.threshold = 0.9;
    // The running products are averaged over 90 % of the longest lag: an average over about
    // a tenth of it follows every half period of the tone, and the peak then wanders by
    // whole semitones on a steady sine.
    const double N = (settings.maxLag - settings.minLag) * 0.9 + settings.minLag;
    const double c = std::pow(10.0, -0.5 / N);
    const int count = int(settings.coefficients.size());
    // Lag 0 is the reference the other lags are divided by, so it must be averaged over the same
    // length as they are.
    if (count > 0)
        settings.coefficients[0] = c;
    for (int k = settings.minLag; k < settings.maxLag && k < count; ++k)
        settings.coefficients[size_t(k)] = c;
}

SPitchDetection CPitchTracker::Detect(double x, const CPitchTrackerSettings& settings, CPitchTrackerState& state)
{
    const int M = state.GetLags();
    const int maxLag = std::min(settings.maxLag, M);
    const int minLag = std::max(settings.minLag, 1);
    if (M == 0 || int(settings.coefficients.size()) < M)
        return {};
    double* r = state.r.data();
    double* n = state.n.data();
    const double* h = state.history.data();
    const double* c = settings.coefficients.data();

    state.write = (state.write + 1) & state.mask;
    state.history[size_t(state.write)] = x;
    // Running mean of the signal's energy; r[k] below is the same mean of x times the sample k
    // steps back.
    r[0] = FlushTiny((r[0] - x * x) * c[0] + x * x);
    for (int k = minLag; k < maxLag; ++k)
    {
        const double p = h[(state.write - k) & state.mask] * x;
        r[k] = FlushTiny((r[k] - p) * c[k] + p);
    }

    // Normalize past the lobe around lag 0 and the dip after it.
    int first = maxLag;
    if (r[0] != 0.0)
    {
        int k = minLag;
        for (; k < maxLag && r[k] > 0.0; ++k)
            n[k] = 0.0;
        for (; k < maxLag && r[k] <= 0.0; ++k)
            n[k] = 0.0;
        // A silent history leaves `first` at maxLag, so the search below finds nothing.
        first = k;
        for (int j = k; j < maxLag; ++j)
            n[j] = r[j] > 0.0 ? r[j] / r[0] : 0.0;
    }

    double best = 0.0;
    int bestLag = 0;
    bool above = false;
    for (int j = first; j < maxLag; ++j)
    {
        const double v = n[j];
        // Stops once the curve drops back from its first stretch above the threshold. Multiples of
        // the period peak about as high, and without this a later one could win and put the pitch
        // an octave too low. If no value passes the threshold, the highest one is taken.
        if (above && v <= settings.threshold)
            break;
        if (v > settings.threshold)
            above = true;
        if (v > best)
        {
            best = v;
            bestLag = j;
        }
    }

    SPitchDetection result;
    if (bestLag >= 1)
    {
        // The neighbour past the last lag searched is not part of this search: without it
        // the peak is taken as it is.
        const int i = bestLag;
        if (i + 1 < maxLag)
        {
            const double a = n[i - 1], b = n[i + 1];
            const double d = 2.0 * n[i] - b - a;
            // Vertex of the parabola through the peak and its neighbours. With a = 0.90, peak 0.98
            // and b = 0.94, d is 0.12 and the lag grows by 0.04 / 0.24, about 0.17.
            result.lag = d != 0.0 ? i + (b - a) / (2.0 * d) : 0.0;
        }
        else
            result.lag = i;
    }
    const double lag = result.lag;
    if (lag >= 0.0 && lag < M)
    {
        const int i = int(lag);
        result.clarity = i < M - 1 ? n[i] + (n[i + 1] - n[i]) * (lag - i) : n[i];
    }
    return result;
}

int CPitchTracker::Note(double lag, double trackerRate)
{
    // The lag must be positive. At a rate of 22000 a lag of 50 is 440 Hz, note 69, and a lag of
    // 100 is note 57.
    const double note = std::log(trackerRate / lag * (1.0 / 440.0)) * 12.0 * (1.0 / std::log(2.0)) + 69.0;
    return Filters::RoundToInt(note);
}

double CPitchTracker::IntervalToDelayStep(double interval, int degree)
{
    const int i = std::clamp(Filters::RoundToInt(interval), -7, 7);
    // The second modulo brings negative degrees into 0..11: -1 becomes 11.
    const int d = ((degree % 12) + 12) % 12;
    // A downward interval is read as its upward complement minus an octave: -2 at degree 0 uses
    // row 5, and 9 - 12 gives -3 semitones.
    const int semitones = i >= 0 ? DiatonicShiftTable[i][d] : DiatonicShiftTable[i + 7][d] - 12;
    return CPitchShiftVoice::StepForSemitones(semitones);
}

} // namespace Velmo::Audio::DSP::Algorithm
