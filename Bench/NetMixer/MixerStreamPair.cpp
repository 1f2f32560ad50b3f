// Two instances of the product module streaming noise to each other over loopback through
// vhost's host library, 60 s of audio per run, in lockstep as fast as the machine goes:
// - drift: the first host's clock 200 ppm fast, then 200 ppm slow, "Drift Comp" on: each
//   receiver's "Drift" against the truth at 30 s and over the last 30 s (goal: within
//   10 ppm), and its gap counters after 30 s (goal: none);
// - gaps: both clocks equal, "Drift Comp" off, so that what played can be compared sample by
//   sample with what was sent: the gaps found that way against the ones the receivers counted
//   (goal: every one counted), per direction, as gaps per minute.
// Prints the figures; VELMO_BENCH_SECONDS sets another length.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Tools/vhost/VHostStreamPair.h"

namespace
{
using namespace VHost;

double Seconds()
{
    const char* text = std::getenv("VELMO_BENCH_SECONDS");
    return text && std::atof(text) > 0.0 ? std::atof(text) : 60.0;
}

double Counted(const CStreamPair& pair, int i)
{
    double sum = 0.0;
    for (const char* cause : {"Underruns", "Overruns", "Settling Drops", "Late Frames"})
        sum += pair.OutputValue(i, CStreamPair::ReceiveBus(i) + cause);
    return sum;
}

std::string Causes(const CStreamPair& pair, int i)
{
    const std::string bus = CStreamPair::ReceiveBus(i);
    return "underruns " + pair.Output(i, bus + "Underruns") + ", overruns " + pair.Output(i, bus + "Overruns") +
           ", settling drops " + pair.Output(i, bus + "Settling Drops") + ", late frames " +
           pair.Output(i, bus + "Late Frames");
}

void BM_MixerStreamPair(benchmark::State& state)
{
    const double seconds = Seconds();
    int port = 44000 + int(::getpid() % 1000) * 4;
    for (auto _ : state)
    {
        for (double ppm : {200.0, -200.0})
        {
            SStreamPairOptions options;
            options.modulePath = VHOST_BENCH_MODULE;
            options.port = port;
            port += 2;
            options.ppm = ppm;
            options.lockstep = true;
            options.pace = 0.0;
            CStreamPair pair;
            std::string error;
            if (!pair.Open(options, error))
            {
                state.SkipWithError(error.c_str());
                return;
            }
            // The first clock fast: the second receives ppm too many samples, the first too few.
            const double truth[2] = {-ppm / (1.0 + ppm * 1e-6), ppm};
            double worst[2] = {0.0, 0.0}, at30[2] = {0.0, 0.0}, gapsAt30[2] = {0.0, 0.0};
            const double half = seconds / 2.0;
            pair.Run(half);
            for (int i = 0; i < 2; ++i)
            {
                at30[i] = pair.OutputValue(i, CStreamPair::ReceiveBus(i) + "Drift") - truth[i];
                gapsAt30[i] = Counted(pair, i);
            }
            for (double t = half; t < seconds; t += 0.5)
            {
                pair.Run(0.5);
                for (int i = 0; i < 2; ++i)
                    worst[i] = std::max(worst[i], std::fabs(pair.OutputValue(i, CStreamPair::ReceiveBus(i) + "Drift") - truth[i]));
            }
            for (int i = 0; i < 2; ++i)
            {
                std::printf("drift %+.0f ppm, stream to instance %d (truth %+.1f ppm): error %+.0f ppm at %.0f s, worst "
                            "%.0f ppm after; gaps %.0f before %.0f s, %.0f after (%s)\n",
                            ppm, i + 1, truth[i], at30[i], half, worst[i], gapsAt30[i], half,
                            Counted(pair, i) - gapsAt30[i], Causes(pair, i).c_str());
                state.counters[std::string(ppm > 0 ? "fast" : "slow") + " clock, to " + std::to_string(i + 1) + ": ppm error"] =
                    worst[i];
            }
        }
        {
            SStreamPairOptions options;
            options.modulePath = VHOST_BENCH_MODULE;
            options.port = port;
            options.lockstep = true;
            options.pace = 0.0;
            options.driftComp = false;
            CStreamPair pair;
            std::string error;
            if (!pair.Open(options, error))
            {
                state.SkipWithError(error.c_str());
                return;
            }
            pair.Run(seconds);
            for (int i = 0; i < 2; ++i)
            {
                const SFoundGaps found = pair.FindGaps(i);
                std::printf("noise %.0f s, stream to instance %d: %d gaps found (%.1f a minute), %.0f counted (%s), "
                            "%lld samples in order, %lld silent\n",
                            seconds, i + 1, found.gaps, found.gaps * 60.0 / seconds, Counted(pair, i),
                            Causes(pair, i).c_str(), (long long)found.matched, (long long)found.silent);
                state.counters["unreported gaps " + std::to_string(i + 1)] = found.gaps - Counted(pair, i);
            }
        }
    }
}
BENCHMARK(BM_MixerStreamPair)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
