#include "PluginsFilters/NetMixer/NetworkLatencyEstimator.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

// A sender of 256-sample periods at 48 kHz, its clock `ppm` off the receiver's, behind a link
// that may carry only a share of the stream for a while and a path of 20 ms with a uniform
// jitter, on a virtual clock. Like the product's sender, it keeps at most 50 ms of audio
// waiting and drops the frames that would wait longer; it may also stop for a while and go on
// where it is (skipping what it missed). Each frame that arrives is given to the estimator
// with its arrival; `check` sees the estimator, the time and how long the frame queued.
struct SPath
{
    double ppm = 0.0;
    double jitter = 0.0;                          // s, either way
    double capFrom = 0.0, capTo = 0.0, cap = 1.0; // share of the stream the link carries then
    double skipAt = 0.0, skip = 0.0;              // the sender stops, s
};

template <typename Check>
void RunPath(CNetworkLatencyEstimator& estimator, const SPath& path, double seconds, Check check)
{
    constexpr double Rate = 48000.0, Delay = 0.02, MaxWait = 0.05;
    constexpr int N = 256;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    estimator.Reset(Rate);
    const double period = N / Rate / (1.0 + path.ppm * 1e-6);
    double linkFree = 0.0, lastArrival = 0.0, source = 0.0;
    for (int64_t k = 0;; ++k)
    {
        double had = 10.0 + double(k + 1) * period;
        if (path.skip > 0.0 && had >= 10.0 + path.skipAt)
            had += path.skip;
        const double t = had - 10.0;
        if (t >= seconds)
            return;
        const bool capped = t >= path.capFrom && t < path.capTo;
        const double start = std::max(had, linkFree);
        if (start - had > MaxWait)
            continue; // dropped unsent
        linkFree = start + (capped ? N / Rate / path.cap : 0.0);
        const double arrival = std::max(linkFree + Delay + path.jitter * spread(random), lastArrival);
        lastArrival = arrival;
        source += N / Rate;
        estimator.Arrived(source, arrival);
        check(t, linkFree - had);
    }
}

// What the sender's timeline followed of a queue before the receiver is its queueing: about
// what the frames waited while a link carries 95 % of the stream (the sender's queue grows to
// its 50 ms, then it drops frames), none 0.1 s after the link carries the stream again and the
// queue drained, and none for a sender that stops and goes on where it is, which moves its
// timeline instead (on a jittery path the queueing it shows goes within 0.1 s). A clock 200
// ppm off, on a clean or a jittery path, moves the arrivals' values by 12 ms a minute: none of
// it shows.
TEST(NetworkLatencyEstimator, QueueingIsWhatFramesWaitedBeforeTheReceiverAndNotTheClocksDrift)
{
    struct SCase
    {
        const char* name;
        SPath path;
        double seconds;
        double most; // queueing shown on a path without a queue, s
    } cases[] = {
        {"sender 200 ppm fast", {200.0, 0.0002}, 60.0, 0.0003},
        {"sender 200 ppm slow", {-200.0, 0.0002}, 60.0, 0.0003},
        {"sender 200 ppm fast, 20 +- 2 ms", {200.0, 0.002}, 60.0, 0.001},
        {"sender 200 ppm slow, 20 +- 2 ms", {-200.0, 0.002}, 60.0, 0.001},
        {"sender stops 50 ms", {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 0.05}, 4.0, 0.0},
        {"sender stops 50 ms, 20 +- 0.3 ms", {0.0, 0.0003, 0.0, 0.0, 1.0, 2.0, 0.05}, 4.0, 0.0005},
        // Too jittery for frames in pace to show the step: the frames after it, level above
        // the band the values had, do; no more than a block of queueing once 0.1 s passed
        // after the sender went on (the receiver is still refilling its buffer then), over
        // the floor's whole window.
        {"sender stops 50 ms, 20 +- 2 ms", {0.0, 0.002, 0.0, 0.0, 1.0, 2.0, 0.05}, 12.0, 0.0053},
        {"sender stops 50 ms, 20 +- 4 ms", {0.0, 0.004, 0.0, 0.0, 1.0, 2.0, 0.05}, 12.0, 0.0053},
        {"link at 95 % for 2 s", {0.0, 0.0002, 2.0, 4.0, 0.95}, 6.0, 0.001},
        {"link at 95 % for 2 s, sender 200 ppm slow", {-200.0, 0.0002, 2.0, 4.0, 0.95}, 6.0, 0.001},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CNetworkLatencyEstimator estimator;
        double worstClean = 0.0, worstQueued = 0.0, mostQueued = 0.0;
        const bool capped = c.path.capTo > c.path.capFrom;
        RunPath(estimator, c.path, c.seconds, [&](double t, double waited) {
            const double shown = estimator.QueueingDelay();
            // While the link is capped the queue grows to the sender's bound in about a second
            // and stays there (its drops do not show in the arrivals: the link stays busy).
            // Shown is no more than 5 ms above what the newest frame waited (its transmission
            // included), and below it by at most 14 ms: the arrival origin follows a growing
            // queue in steps of a frame and a millisecond, each confirmed by four frames, and
            // the measured delay has the rest from the fill.
            if (capped && t >= c.path.capFrom + 0.1 && t < c.path.capTo)
            {
                worstQueued = std::max({worstQueued, shown - waited - 0.005, waited - shown - 0.014});
                mostQueued = std::max(mostQueued, shown);
            }
            else if (t >= 1.0 && !(capped && t >= c.path.capFrom && t < c.path.capTo + 0.1) &&
                     !(c.path.jitter > 0.001 && t >= c.path.skipAt && t < c.path.skipAt + c.path.skip + 0.1))
                worstClean = std::max(worstClean, shown);
        });
        EXPECT_LE(worstClean, c.most);
        if (capped)
        {
            EXPECT_LE(worstQueued, 0.0);
            EXPECT_GT(mostQueued, 0.045);
        }
        // A new stream, or a sender that dropped its queue, starts without one.
        estimator.Flush();
        EXPECT_EQ(estimator.QueueingDelay(), 0.0);
    }
}

// Both hosts stop for 30 ms at 2 s and go on where they are (a sender and a reader that
// dropped time together, 256-sample periods, a path of 20 ms, the reader half a period behind
// and 1024 samples buffered): the audio plays with the same delay after it, and from 0.1 s
// after the stop the measured delay is within a block of what it was (before, it was short by
// the stop, down to 0, until the reader's timeline followed a second and more later).
TEST(NetworkLatencyEstimator, HostsThatStopTogetherLeaveTheDelayAsItWas)
{
    constexpr double Rate = 48000.0, Delay = 0.02, Stop = 0.03;
    constexpr int N = 256;
    const double period = N / Rate;
    CNetworkLatencyEstimator estimator;
    estimator.Reset(Rate);
    int64_t written = 0, read = 0, sent = 0;
    double before = 0.0, worst = 0.0;
    bool playing = false;
    for (int64_t k = 0; k < int64_t(4.0 / period); ++k)
    {
        const double shift = double(k) * period >= 2.0 ? Stop : 0.0;
        const double readAt = 10.0 + (double(k) + 0.5) * period + 0.02 + shift;
        // The frames that arrived before this read.
        while (10.0 + double(sent + 1) * period + Delay + (double(sent + 1) * period >= 2.0 ? Stop : 0.0) < readAt)
        {
            ++sent;
            written += N;
            estimator.Arrived(double(written) / Rate, 10.0 + double(sent) * period + Delay +
                                                          (double(sent) * period >= 2.0 ? Stop : 0.0));
        }
        const int fill = int(written - read);
        playing = fill >= (playing ? N : 1024 + N);
        estimator.Measure(readAt, N, fill, playing, estimator.ReadLateness(readAt, N, int(Rate)));
        estimator.Advance(readAt, N);
        read += playing ? N : 0;
        const double t = double(k) * period;
        const double shown = estimator.Estimate(0.0, 0.0);
        if (t >= 1.9 && t < 2.0)
            before = shown;
        else if (t >= 2.1)
            worst = std::max(worst, std::fabs(shown - before));
    }
    EXPECT_GT(before, 1000.0);
    EXPECT_LE(worst, double(N));
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
