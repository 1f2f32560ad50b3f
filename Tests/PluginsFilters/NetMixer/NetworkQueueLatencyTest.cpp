#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FilterFixture.h"
#include "PathRelay.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Support/SanitizedBuild.h"
#include "Support/TimeKeeping.h"

// The latency a Network Receive reports against the delay a listener measures, when audio
// waits before the receiver: a Network Send streams through a relay that stands for a 20 ms
// path, and for 2 s the relay carries only 95 % of the stream's bytes, so the sender's queue
// fills to its bound and the audio that plays waited there. Both filters run on one thread in
// real time; the second channel carries each sample's index, from which the played block and
// the time its sender had it are known.

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using IO::TCPIO::Testing::CPathRelay;
using IO::TCPIO::Testing::PlayedSampleDelay;
using Tests::CTimeKeeping;
using Clock = std::chrono::steady_clock;

// Before the cap, while it holds (from 1 s into it, when the queue stands) and from 1 s after
// it lifts: the reported latency less the measured delay, on average, stays within 30 ms of
// what it is on the clean path while the cap holds (usually within 15; before, it fell 55 to
// 60 ms short) and within 8 ms after it, when the delay is back down too. Those figures hold
// where the thread kept time to 3 ms; elsewhere its lateness blurs what it measures, and the
// report follows the delay within that much more. (The estimator's side of it on a virtual
// clock: NetworkLatencyEstimator's QueueingIsWhatFramesWaitedBeforeTheReceiverAndNotTheClocksDrift.)
TEST(NetworkQueueLatency, ReportedLatencyFollowsAudioThatWaitedBeforeTheReceiver)
{
    constexpr double Rate = 48000.0;
    constexpr int N = 256;
    constexpr double CapFrom = 1.5, CapTo = 3.5, End = 5.5;
    SFixture<CNetworkServerFilter> receiver(Rate, N, 2, "QX Gainhall");
    SFixture<CNetworkClientFilter> sender(Rate, N, 2);
    ASSERT_GT(ListenOnThisMachine(receiver), 0);
    CPathRelay relay(receiver.filter.GetListeningPort());
    relay.SetDelay(0.02);
    sender.Set(CNetworkClientFilter::ParamScope, 1);
    sender.Set(CNetworkClientFilter::ParamPort, relay.GetPort());
    sender.Set(CNetworkClientFilter::ParamSend, 1);
    const double streamBytes = (2.0 * N * sizeof(float) + 150.0) * Rate / N;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> noise(-0.25, 0.25);
    CTimeKeeping timing(0.003);
    const auto start = Clock::now();
    const auto at = [&](double t) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t));
    };
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::vector<double> sentAt; // per block
    // Sums of the measured delay and of the reported latency less it, and their count, per
    // stretch: before the cap, while it holds, after it.
    double delay[3] = {}, offset[3] = {};
    int reads[3] = {};
    int64_t sendIndex = 0, readIndex = 0;
    while (true)
    {
        const double nextSend = double(sendIndex) * N / Rate, nextRead = double(readIndex) * N / Rate + 0.0005;
        const double t = std::min(nextSend, nextRead);
        if (t >= End)
            break;
        timing.SleepUntil(at(t));
        relay.SetCap(t >= CapFrom && t < CapTo ? 0.95 * streamBytes : 0.0);
        if (nextSend <= nextRead)
        {
            for (int i = 0; i < N; ++i)
            {
                sender.input.data[0][size_t(i)] = float(noise(random));
                sender.input.data[1][size_t(i)] = float(sendIndex * N + i + 1);
            }
            sentAt.push_back(seconds());
            sender.Run();
            ++sendIndex;
            continue;
        }
        const bool played = receiver.Run();
        const double now = seconds();
        ++readIndex;
        receiver.filter.UpdateOutputParams();
        const double reported =
            receiver.filter.GetOutputParamValues().GetValue(CNetworkServerFilter::OutputReceiveLatency) / Rate;
        const double measured = PlayedSampleDelay(now, receiver.output.data[1][0], N, Rate, int64_t(sentAt.size()),
                                                  [&](int64_t k) { return sentAt[size_t(k)]; });
        if (!played || std::isnan(measured))
            continue;
        const int stretch = now >= 0.7 && now < CapFrom ? 0 : now >= CapFrom + 1.0 && now < CapTo ? 1 : now >= CapTo + 1.0 ? 2 : -1;
        if (stretch < 0)
            continue;
        delay[stretch] += measured;
        offset[stretch] += reported - measured;
        ++reads[stretch];
    }
    const bool kept = timing.Judges("the report within 30 and 8 ms of the delay");
    for (int s = 0; s < 3; ++s)
    {
        // A machine that stalls the reads plays less; a stretch with nothing played says
        // nothing of the report.
        if (kept)
        {
            ASSERT_GT(reads[s], 50) << "stretch " << s;
        }
        else if (reads[s] == 0)
        {
            std::printf("stretch %d played nothing\n", s);
            return;
        }
        delay[s] /= reads[s];
        offset[s] /= reads[s];
    }
    std::printf("measured / reported latency: clean %.1f / %.1f ms, capped %.1f / %.1f ms, after %.1f / %.1f ms\n",
                delay[0] * 1e3, (delay[0] + offset[0]) * 1e3, delay[1] * 1e3, (delay[1] + offset[1]) * 1e3,
                delay[2] * 1e3, (delay[2] + offset[2]) * 1e3);
    const double blur = kept ? 0.0 : timing.GetWorstSlip();
    // The audio that played while the cap held really waited longer: at least the sender's
    // queue of up to 50 ms more.
    if (kept)
    {
        EXPECT_GT(delay[1], delay[0] + 0.03);
    }
    // What waits before the receiver counts up to the sender's bound and about a frame on the
    // link; the relay's own few ms of queue beyond it, and its pace, are not seen.
    const double slack = (Velmo::Tests::SanitizedBuild ? 0.01 : 0.0) + blur;
    EXPECT_NEAR(offset[1], offset[0], 0.03 + slack);
    EXPECT_NEAR(offset[2], offset[0], 0.008 + slack);
    EXPECT_NEAR(delay[2], delay[0], 0.008 + slack);
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
