#pragma once

// The drift side of the receive side's playout: from one drift estimate (the timing lines of
// the arrivals and the reads where both ends keep to real time, else the slope of the fill
// before each read with what the correction took out added back) it decides the correction
// the converter applies, when the converter corrects at all (it passes the samples through
// while the clocks agree), the lift that keeps the fill at the playout level while it
// corrects, and the drift shown. The cushion's drain and top-up come from the playout policy
// and go through the same ratio.
//
// Thread rules: its owner (CNetworkPlayoutPolicy) is stepped under the buffer's lock once per
// read, on the reader's side. No operation allocates. Not copyable.

#include <cmath>
#include <cstdint>

#include "PluginsFilters/NetMixer/DriftLine.h"
#include "PluginsFilters/NetMixer/PowerOfTen.h"

namespace Velmo::Audio::IO::TCPIO
{

class CNetworkDriftControl
{
public:
    CNetworkDriftControl() = default;
    CNetworkDriftControl(const CNetworkDriftControl&) = delete;
    CNetworkDriftControl& operator=(const CNetworkDriftControl&) = delete;

    // What the reader's side knows after a read.
    struct SFacts
    {
        int n = 0;
        double sampleRate = 0.0;
        bool playing = false;
        int resets = 0; // the buffer's Reset count: a new one is a new sender
        int stops = 0;  // underruns and overruns so far
        // Whether the converter may correct, and a count that moves each time that was
        // switched; the ratio the converter applied to this read.
        bool compensating = false;
        int compensationSwitches = 0;
        double ratioInForce = 1.0;
        // The timing lines' drift (see CNetworkLatencyEstimator::SDrift).
        double drift = 0.0;
        double error = HUGE_VAL;
        bool steady = false;
        bool byFill = true;
        // The fill before the read, a count that moves wherever it may step, whether a burst
        // waits to be shed, the policy's drain rate and its level.
        double fill = 0.0;
        int segment = 0;
        bool burstPending = false;
        double drainRate = 0.0;
        int level = 0;
    };
    // The estimate and the correction are forgotten (a new level, a new reader), and the gaps
    // seen so far when `gapsToo`.
    void Forget(bool gapsToo);
    // The gaps counted so far are forgotten ("Dropouts Reset"): the next step counts from 0.
    void ForgetStops() { gapStops = 0; }
    // One read's step; returns the ratio to give the converter, NaN to leave it as it is.
    double Step(const SFacts& facts);

    // The correction the estimate asks for (1 without an estimate), whether the converter
    // corrects, whether an estimate is in force, and the drift shown (per played sample).
    double GetRatio() const { return ratio; }
    bool IsCorrecting() const { return correcting; }
    bool IsKnown() const { return driftKnown; }
    double GetDisplay() const { return driftDisplay; }

private:

    // The estimate forgotten (the fill's lines are cleared at the next playing read).
    void ForgetEstimate();
    // The drift estimate of this read and its standard error, from the timing lines or the
    // fill's; adds the read to the fill's lines.
    void Estimate(const SFacts& facts, double decay, double& change, double& error);
    // The ratio to give the converter for the `wanted` correction over a block of n samples.
    double GiveRatio(double wanted, int n, double rate, bool compensating);
    // What the converter adds back (samples per played sample) while it corrects, so that the
    // fill before a read that blocks on time leave stays at the playout level `level`; `fill`
    // is the fill before this read, `draining` whether the playout policy drains or tops up.
    double Lift(double fill, int level, int n, double rate, bool draining);

    double elapsed = 0.0;
    double driftDisplay = 0.0;
    double driftEstimate = 0.0;
    int switchesSeen = 0;
    // An estimate is in force (kept through a stop on a gap, which restarts only the fit);
    // the buffer's underruns and overruns so far, and whether playback stopped on one.
    bool driftKnown = false;
    int gapStops = 0;
    int bufferResets = -1;
    bool stoppedOnGap = false;
    // Where the buffer cannot measure the drift from the timing of the stream (untimed writes,
    // ends that do not keep to real time, as a test in lockstep), it is the slope of the fill
    // before each read with what the correction took out added back, over the played samples
    // (bursts left out): the line of its negative, so that each window's least is its highest
    // fill. The line is carried across the fill's steps (a restart after a gap, a shed) in
    // stretches that share the slope. The slope of a smoothed level lags a ramp while its
    // time constant grows, and the correction in force now is not what shaped it: either
    // makes the loop overshoot.
    CDriftLine fillLines[2] = {CDriftLine(0.05), CDriftLine(0.5)};
    int64_t playedForFit = 0; // samples played since the fill's lines began
    bool fillStepped = false; // a step not yet given to the lines
    SPowerOfTen trackDecay;
    double correctedSamples = 0.0; // samples the correction took out
    int fillSegment = -1;          // the fill's segment at the last point
    double ratio = 1.0;
    // Whether the converter is given a correction other than exactly 1, and the samples the
    // fill moved by since what it was given fell short of the wanted correction.
    bool correcting = false;
    double uncorrected = 0.0;
    // The most fill before a read over the current and the last stretch of `Lift` (what
    // blocks on time leave: a late one only lowers the fill), and the stretch's samples.
    double fillHigh = -1.0, fillHighBefore = -1.0;
    int64_t fillHighSpan = 0;
};

} // namespace Velmo::Audio::IO::TCPIO
