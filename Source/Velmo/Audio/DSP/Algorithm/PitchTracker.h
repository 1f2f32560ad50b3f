#pragma once

// The pitch tracker of the harmonizers: a decimator by up to 32, a running autocorrelation
// with exponential smoothing, a peak search with parabolic interpolation; and the mapping
// from a detected note, a key and a diatonic interval to a delay step of the pitch-shifting
// engine.
//
// Threads: one at a time. Init and Size allocate; the rest allocates nothing.

#include <vector>

#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP::Algorithm
{

// Halves the rate up to five times, keeping every second sample after a half-band filter.
class CPitchDecimator
{
public:
    static constexpr int MaxStages = 5;

    CPitchDecimator();
    // Stage count for the rate alone (min(log2(rate / 16000), 5), at least 0), filters designed.
    void Init(double sampleRate);
    // `stages` in use (0..5); the phases of stages dropped are cleared.
    void SetStages(int stages);
    int GetStages() const { return count; }
    // True when x now holds a new sample at the reduced rate.
    bool Decimate(double& x);

private:
    COversamplingStage stages[MaxStages];
    Core::TCircularBuffer<double> lines[MaxStages];
    int phases[MaxStages] = {};
    int count = 0;
};

struct CPitchTrackerSettings
{
    int minLag = 1;
    int maxLag = 1;
    double threshold = 0.9;
    std::vector<double> coefficients;
};

struct CPitchTrackerState
{
    // History for `lags` lags (a power of two above them), r and n of `lags` entries, cleared.
    void Size(int lags);
    void Clear();
    int GetLags() const { return int(r.size()); }

    int write = 0;
    int mask = 1;
    std::vector<double> history;
    std::vector<double> n;
    std::vector<double> r;
};

struct SPitchDetection
{
    double lag = 0.0;
    double clarity = 0.0;
};

class CPitchTracker
{
public:
    // Lowest and highest frequency of each "Range" ("Bass;Guitar;Vocals;Wide").
    static constexpr double Ranges[4][2] = {{30, 1200}, {60, 2000}, {80, 1600}, {20, 2000}};

    // Sizes the state for 50 ms of lags at `trackerRate` and fills the coefficients.
    static void InitTracking(double trackerRate, CPitchTrackerSettings& settings, CPitchTrackerState& state);
    // The stage count of `range` at `sampleRate` (at least 0).
    static int RangeStages(double range, double sampleRate);
    // Settings for `range` at `trackerRate`, the max lag kept within `lags`.
    static void SetRange(double range, double trackerRate, int lags, CPitchTrackerSettings& settings);
    // One tracker-rate sample: lag (0 when none) and clarity.
    static SPitchDetection Detect(double x, const CPitchTrackerSettings& settings, CPitchTrackerState& state);
    // The MIDI note of a lag, rounded half away from zero.
    static int Note(double lag, double trackerRate);
    // The delay step that puts a voice `interval` (-7..7) scale steps from a note on `degree`.
    static double IntervalToDelayStep(double interval, int degree);
    // Semitones of an upward interval (0..7) from scale degree 0..11.
    static const int DiatonicShiftTable[8][12];
};

} // namespace Velmo::Audio::DSP::Algorithm
