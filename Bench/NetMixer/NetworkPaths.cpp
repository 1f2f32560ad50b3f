// A Network Send filter streaming to a Network Receive filter through a user-space relay that
// stands for an internet path (delay, jitter, loss as delay bursts, an outage, a bandwidth
// cap), both hosts on one thread with clocks of their own: the sender's periods are scaled by
// 1 + ppm. Per condition and "Rcv Buffer" it prints what a listener hears (breaks in the
// played sample index, and the delay from the sender's sample to the played one) beside what
// the receiver counts and reports (gaps by cause, latency, drift) and the frames the sender
// dropped unsent, and after an outage how long after the link's return the stream played again
// ("back"). "m-delay" and "m-rep" are the means of the measured and the reported latency while
// the row's condition holds (a cap: from 1 s into it), "a-delay" and "a-rep" from 1.5 s after a
// cap lifts; --trace prints both and "Drift" every quarter second, and each counted gap. Own main:
//   bench_networkpaths [--seconds S] [--period N] [--only NAME] [--ppm P] [--network] [--trace]
//   bench_networkpaths --drift [--seconds S] [--period N] [--ppm P] [--level L] [--no-comp]
// 60 s per row reproduces the field figures; the tests run seconds-long cases of the same path.
// --network sends in the Network scope (its longer time-outs, as over the internet) instead of
// the Local Machine one. --drift prints the drift table instead: a sender P ppm fast and slow
// and two equal clocks (on a clean and on a jittery path), "Rcv Buffer" none (or L samples), at
// 64, 256 and 1024-sample periods (or the one given), "Drift Comp" on (or off): when "Drift"
// came within 5 ppm of the truth for good, its range from 20 s on, the gaps, and how much of
// the time the converter corrected. Every row ends with "late", the most its thread woke after
// a period's time: a row late by more than a few ms ran on a machine that did not keep time,
// and its gaps, drift and delays are the machine's as much as the path's (the tests judge the
// same figures only where their threads kept time to 2 to 5 ms). The goals on a machine that
// keeps time: no gap and no frame dropped unsent on a clean path, the drift within 5 ppm for
// good by 13 s and the correction from then on, the reported latency within a few ms of the
// measured delay, and a cap's delay back to what it was within a second of its end.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FilterFixture.h"
#include "PathRelay.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"

namespace
{

using namespace Velmo::Audio::DSP::Filters;
using Velmo::Audio::IO::TCPIO::Testing::CPathRelay;
using Velmo::Audio::IO::TCPIO::Testing::PlayedSampleDelay;
using Clock = std::chrono::steady_clock;

constexpr double Rate = 48000.0;

struct SCondition
{
    const char* name;
    double delay, jitter; // s
    double loss;          // per frame: a delay burst of a retransmission (0.2 s + delay)
    double outageAt, outage; // s into the run, s
    double cap;           // fraction of the stream's bytes the link carries (0: no cap)
    double ppm;           // sender's clock against the receiver's
};

struct SResult
{
    int heardGaps = 0;
    double silentSeconds = 0.0, worstDelay = 0.0, lastDelay = 0.0;
    double reported = 0.0, drift = 0.0, driftSpread = 0.0;
    // Means over the reads that played, of the delay a listener measures and of the latency
    // the receiver reports: while the cap holds (from 1 s after it begins), and from 1.5 s
    // after it lifts; a row without a cap has only the first, from 3 s on.
    double inDelay = 0.0, inReported = 0.0, afterDelay = 0.0, afterReported = 0.0;
    int inReads = 0, afterReads = 0;
    int underruns = 0, overruns = 0, sheds = 0, lost = 0;
    long long senderDrops = 0;
    // After an outage: seconds from the link's return until the stream played again (0: it
    // never stopped; -1: it never came back).
    double back = 0.0;
    // The drift shown against the sender's true one: when it came within `tolerance` ppm for
    // good (-1: never), and its least and most from `holdFrom` seconds on; the share of reads
    // at which the converter corrected.
    double settledAt = -1.0, driftLeast = 0.0, driftMost = 0.0, correcting = 0.0;
    double late = 0.0; // the most the thread woke after a period's time, s
};

constexpr double Tolerance = 5.0; // ppm
constexpr double HoldFrom = 20.0; // s

// The sender's "Send Scope": Network (its time-outs for the internet) or Local Machine.
bool networkScope = false;
// Prints the measured and the reported latency every quarter second.
bool trace = false;

SResult Run(const SCondition& c, int period, int level, double seconds, bool driftComp)
{
    SFixture<CNetworkServerFilter> receiver(Rate, period, 2, "QX Gainhall");
    receiver.Set(CNetworkServerFilter::ParamBuffer, level);
    receiver.Set(CNetworkServerFilter::ParamDriftComp, driftComp ? 1.0 : 0.0);
    CPathRelay relay(ListenOnThisMachine(receiver));
    SFixture<CNetworkClientFilter> sender(Rate, period, 2);
    relay.SetDelay(c.delay, c.jitter);
    relay.SetReturnDelay(c.delay); // a path as slow both ways: the receiver adds half the round trip
    sender.Set(CNetworkClientFilter::ParamScope, networkScope ? 2 : 1);
    sender.Set(CNetworkClientFilter::ParamPort, relay.GetPort());
    sender.Set(CNetworkClientFilter::ParamSend, 1);
    const double streamBytes = (2.0 * period * sizeof(float) + 150.0) * Rate / period;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::uniform_real_distribution<double> noise(-0.25, 0.25);
    // Each host runs its periods on its own clock: the sender's scaled by 1 + ppm.
    const double sendPeriod = period / Rate / (1.0 + c.ppm * 1e-6), readPeriod = period / Rate;
    const auto start = Clock::now();
    const auto at = [&](double t) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)); };
    std::vector<double> sentTime; // per sent block
    int64_t sendIndex = 0, readIndex = 0;
    double expected = -1.0, driftSum = 0.0, driftSquares = 0.0;
    int driftCount = 0, correctingReads = 0, reads = 0;
    double lastOutside = 0.0;
    bool inGap = false, started = false, silentAfterOutage = false;
    int tracedGaps[4] = {0, 0, 0, 0};
    SResult r;
    r.driftLeast = HUGE_VAL;
    r.driftMost = -HUGE_VAL;
    while (true)
    {
        const double nextSend = double(sendIndex) * sendPeriod, nextRead = double(readIndex) * readPeriod + 0.0005;
        const double t = std::min(nextSend, nextRead);
        if (t >= seconds)
            break;
        std::this_thread::sleep_until(at(t));
        r.late = std::max(r.late, std::chrono::duration<double>(Clock::now() - at(t)).count());
        relay.SetCut(c.outage > 0.0 && t >= c.outageAt && t < c.outageAt + c.outage);
        relay.SetCap(c.cap > 0.0 && t >= seconds * 0.25 && t < seconds * 0.75 ? c.cap * streamBytes : 0.0);
        if (nextSend <= nextRead)
        {
            for (int i = 0; i < period; ++i)
            {
                sender.input.data[0][size_t(i)] = float(noise(random));
                sender.input.data[1][size_t(i)] = float(sendIndex * period + i + 1);
            }
            sentTime.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            sender.Run();
            if (c.loss > 0.0 && uniform(random) < c.loss)
                relay.Burst(0.2 + c.delay);
            ++sendIndex;
            continue;
        }
        const bool played = receiver.Run();
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        ++readIndex;
        const std::vector<float>& index = receiver.output.data[1];
        bool broken = !played;
        if (played)
        {
            broken = expected >= 0.0 && double(index[0]) != expected;
            expected = double(index[size_t(period - 1)]) + 1.0;
            const double delay = PlayedSampleDelay(now, index[0], period, Rate, int64_t(sentTime.size()),
                                                   [&](int64_t k) { return sentTime[size_t(k)]; });
            if (!std::isnan(delay))
            {
                r.lastDelay = delay;
                if (now > 3.0)
                    r.worstDelay = std::max(r.worstDelay, r.lastDelay);
            }
        }
        started = started || played;
        if (started && !played)
            r.silentSeconds += readPeriod;
        if (c.outage > 0.0 && t >= c.outageAt + c.outage)
        {
            if (!played && r.back == 0.0)
                silentAfterOutage = true;
            if (played && silentAfterOutage)
            {
                r.back = t - (c.outageAt + c.outage);
                silentAfterOutage = false;
            }
        }
        if (broken && !inGap && started)
            ++r.heardGaps;
        if (trace)
        {
            const auto gaps = receiver.filter.GetGapCounters();
            const int counted[4] = {gaps.underruns, gaps.overruns, gaps.sheds, gaps.lost};
            static const char* const causes[4] = {"underrun", "overrun", "shed", "late frames"};
            for (int i = 0; i < 4; ++i)
                if (counted[i] != tracedGaps[i])
                {
                    std::printf("  t %5.2fs %s\n", now, causes[i]);
                    tracedGaps[i] = counted[i];
                }
        }
        inGap = !played;
        receiver.filter.UpdateOutputParams();
        const double shown = receiver.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputDrift);
        const double reportedNow =
            receiver.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputReceiveLatency) / Rate;
        if (played)
        {
            const double capFrom = seconds * 0.25, capTo = seconds * 0.75;
            const bool during = c.cap > 0.0 ? now >= capFrom + 1.0 && now < capTo : now >= 3.0;
            if (during)
            {
                r.inDelay += r.lastDelay;
                r.inReported += reportedNow;
                ++r.inReads;
            }
            if (c.cap > 0.0 && now >= capTo + 1.5)
            {
                r.afterDelay += r.lastDelay;
                r.afterReported += reportedNow;
                ++r.afterReads;
            }
        }
        if (trace && readIndex % int(0.25 * Rate / period) == 0)
            std::printf("  t %5.2fs %s delay %6.1fms reported %6.1fms drift %+5.1f%s\n", now, played ? "playing" : "silent ",
                        r.lastDelay * 1000.0, reportedNow * 1000.0, shown, receiver.filter.IsCorrecting() ? " correcting" : "");
        if (std::fabs(shown - c.ppm) > Tolerance)
            lastOutside = now;
        if (now >= HoldFrom)
        {
            r.driftLeast = std::min(r.driftLeast, shown);
            r.driftMost = std::max(r.driftMost, shown);
        }
        ++reads;
        correctingReads += receiver.filter.IsCorrecting() ? 1 : 0;
        if (now > seconds * 0.5)
        {
            const double drift = shown;
            driftSum += drift;
            driftSquares += drift * drift;
            ++driftCount;
        }
    }
    receiver.filter.UpdateOutputParams();
    const auto& out = receiver.filter.GetOutputParamValues();
    const auto gaps = receiver.filter.GetGapCounters();
    r.underruns = gaps.underruns;
    r.overruns = gaps.overruns;
    r.sheds = gaps.sheds;
    r.lost = gaps.lost;
    r.reported = out.GetValue(CNetworkServerFilter::OutputReceiveLatency) / Rate;
    r.drift = driftCount > 0 ? driftSum / driftCount : 0.0;
    r.driftSpread = driftCount > 0 ? std::sqrt(std::max(driftSquares / driftCount - r.drift * r.drift, 0.0)) : 0.0;
    r.senderDrops = sender.filter.GetStaleFrameCount();
    if (silentAfterOutage)
        r.back = -1.0;
    r.inDelay /= std::max(r.inReads, 1);
    r.inReported /= std::max(r.inReads, 1);
    r.afterDelay /= std::max(r.afterReads, 1);
    r.afterReported /= std::max(r.afterReads, 1);
    r.settledAt = lastOutside < seconds - 1.0 ? lastOutside : -1.0;
    r.correcting = reads > 0 ? double(correctingReads) / reads : 0.0;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 60.0, ppm = 100.0;
    int period = 256, driftLevel = 0;
    std::string only;
    bool driftTable = false, periodGiven = false, driftComp = true;
    // Takes a flag without a value out of the arguments: whether it was there.
    const auto flag = [&](const char* name) {
        for (int i = 1; i < argc; ++i)
            if (!std::strcmp(argv[i], name))
            {
                for (int j = i; j + 1 < argc; ++j)
                    argv[j] = argv[j + 1];
                --argc;
                return true;
            }
        return false;
    };
    networkScope = flag("--network");
    trace = flag("--trace");
    driftTable = flag("--drift");
    driftComp = !flag("--no-comp");
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--period"))
        {
            period = std::atoi(argv[i + 1]);
            periodGiven = true;
        }
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--ppm"))
            ppm = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--level"))
            driftLevel = std::atoi(argv[i + 1]);
    }
    const SCondition conditions[] = {
        {"clean", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"20+-2ms", 0.02, 0.002, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"50+-10ms", 0.05, 0.01, 0.0, 0.0, 0.0, 0.0, 0.0},
        {"20ms-1%loss", 0.02, 0.0, 0.01, 0.0, 0.0, 0.0, 0.0},
        {"outage-2s", 0.02, 0.0, 0.0, 0.4, 2.0, 0.0, 0.0},
        {"cap-60%", 0.02, 0.0, 0.0, 0.0, 0.0, 0.6, 0.0},
        {"cap-95%", 0.02, 0.0, 0.0, 0.0, 0.0, 0.95, 0.0},
        {"sender+ppm", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, ppm},
        {"sender-ppm", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -ppm},
        {"equal-jittery", 0.02, 0.002, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    if (driftTable)
    {
        const SCondition drifts[] = {
            {"sender+ppm", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, ppm},
            {"sender-ppm", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -ppm},
            {"equal", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
            {"equal-jittery", 0.02, 0.002, 0.0, 0.0, 0.0, 0.0, 0.0},
        };
        std::printf("%-14s %6s %6s | %8s %7s %7s %7s | %4s %4s %4s %6s | %5s | %6s\n", "condition", "period", "truth",
                    "settled", "mean", "least", "most", "und", "ovr", "shed", "silent", "corr", "late");
        std::vector<int> periods = {64, 256, 1024};
        if (periodGiven)
            periods = {period};
        for (int p : periods)
            for (const SCondition& c : drifts)
            {
                if (!only.empty() && only != c.name)
                    continue;
                const SResult r = Run(c, p, driftLevel, std::max(seconds, 25.0), driftComp);
                char settled[16];
                if (r.settledAt < 0.0)
                    std::snprintf(settled, sizeof(settled), "never");
                else
                    std::snprintf(settled, sizeof(settled), "%.1fs", r.settledAt);
                std::printf("%-14s %6d %+6.0f | %8s %+7.0f %+7.0f %+7.0f | %4d %4d %4d %5.2fs | %4.0f%% | %4.1fms\n", c.name,
                            p, c.ppm, settled, r.drift, r.driftLeast, r.driftMost, r.underruns, r.overruns, r.sheds,
                            r.silentSeconds, r.correcting * 100.0, r.late * 1000.0);
                std::fflush(stdout);
            }
        return 0;
    }
    std::printf("%-14s %6s | %5s %7s %8s %8s | %4s %4s %4s %4s %6s | %8s %6s %6s | %6s | %7s %7s | %7s %7s | %6s\n",
                "condition", "level", "heard", "silent", "delay", "worst", "und", "ovr", "shed", "lost", "sdrop", "reported",
                "drift", "+-", "back", "m-delay", "m-rep", "a-delay", "a-rep", "late");
    for (const SCondition& c : conditions)
    {
        if (!only.empty() && only != c.name)
            continue;
        for (int level : {0, 1024, 4800})
        {
            const SResult r = Run(c, period, level, std::max(seconds, 4.0), true);
            char back[16] = "-";
            if (c.outage > 0.0)
                std::snprintf(back, sizeof(back), r.back < 0.0 ? "never" : "%.2fs", r.back);
            char after[2][16] = {"-", "-"};
            if (c.cap > 0.0)
            {
                std::snprintf(after[0], sizeof(after[0]), "%.0fms", r.afterDelay * 1000.0);
                std::snprintf(after[1], sizeof(after[1]), "%.0fms", r.afterReported * 1000.0);
            }
            std::printf("%-14s %6d | %5d %6.2fs %7.0fms %7.0fms | %4d %4d %4d %4d %6lld | %7.0fms %+6.0f %6.1f | %6s | %5.0fms "
                        "%5.0fms | %7s %7s | %4.1fms\n",
                        c.name, level, r.heardGaps, r.silentSeconds, r.lastDelay * 1000.0, r.worstDelay * 1000.0,
                        r.underruns, r.overruns, r.sheds, r.lost, r.senderDrops, r.reported * 1000.0, r.drift,
                        r.driftSpread, back, r.inDelay * 1000.0, r.inReported * 1000.0, after[0], after[1],
                        r.late * 1000.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
