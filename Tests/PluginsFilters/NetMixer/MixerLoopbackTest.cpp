// Two mixers in one process streaming to each other over 127.0.0.1 on network bus 1: the
// sender's strip goes out to "Others", the receiver hears it through its bus 1, which is also
// its master clock. The audio must arrive after the latency the receiver reports, within a
// block either side where the loop kept time (a loop that stalls moves the blocks against the
// clock the report is measured on).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "PluginsFilters/NetMixer/NetMixerPlugin.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Support/TemporaryHomeTest.h"
#include "Support/TimeKeeping.h"
#include "Velmo/Audio/DSP/FilterProperties.h"

namespace
{
using namespace Velmo::Audio;
using Clock = std::chrono::steady_clock;
using PluginsFilters::CNetMixer;
using Velmo::Audio::IO::TCPIO::Testing::CAudioBlock;

constexpr int Block = 256;
constexpr int Bus1 = CNetMixer::PosBusFirst;

struct SMixer
{
    SMixer()
    {
        DSP::CFilterInitConfig config;
        config.applyDefaults = true;
        config.maxBlockSize = Block;
        config.ioConfigurationIndex = 0;
        mixer.Init(48000.0, config);
        properties.SetToDefaults(mixer);
        properties.ClearDirtyFlags();
    }
    ~SMixer()
    {
        mixer.Uninit();
        properties.ReleaseObjects();
    }
    void Set(std::initializer_list<std::pair<int, double>> values)
    {
        properties.ClearDirtyFlags();
        for (auto [position, value] : values)
        {
            properties.paramValues.SetValue(position, value);
            properties.dirtyFlags[DSP::FilterObjectParams][position].SetDirty();
        }
        mixer.UpdateInputs(properties);
    }
    void Run()
    {
        for (int c = 0; c < 4; ++c)
            input.views[c].SetSilent(false);
        DSP::CFilterProcessContext context;
        context.inputs = &input.streams;
        context.outputs = &output.streams;
        context.samplesCount = Block;
        mixer.Process(context);
    }

    PluginsFilters::CNetMixerPlugin mixer;
    DSP::CFilterProperties properties;
    CAudioBlock input{4, Block};
    CAudioBlock output{4, Block};
};

class MixerLoopback : public Velmo::Tests::CTemporaryHomeTest
{
};

// The value of the mixer's output named `name`; the test fails when there is none.
double OutputValue(PluginsFilters::CNetMixerPlugin& mixer, const std::string& name)
{
    mixer.UpdateOutputParams();
    const auto& infos = mixer.GetOutputParamInfos();
    for (int i = 0; i < infos.GetCount(); ++i)
        if (infos.GetAt(i)->GetName() == name)
            return mixer.GetOutputParamValues().GetValue(i);
    ADD_FAILURE() << "no output " << name;
    return 0.0;
}

TEST_F(MixerLoopback, SenderReachesReceiverWithinTheReportedLatency)
{
    auto receiver = std::make_unique<SMixer>();
    receiver->Set({{Bus1 + 0, 1},  // B1 Scope: Local Machine
                   {Bus1 + 6, 0},  // B1 Rcv Port: any free port
                   {Bus1 + 5, 1},  // B1 Receive
                   {CNetMixer::PosMasterClock, 0}});
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && receiver->mixer.GetReceive(0)->GetListeningPort() < 0)
    {
        receiver->Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int port = receiver->mixer.GetReceive(0)->GetListeningPort();
    ASSERT_GT(port, 0);

    auto sender = std::make_unique<SMixer>();
    sender->Set({{CNetMixer::PosStripRoutingFirst, 0}, // IN1->Me off: only the network hears it
                 {Bus1 + 0, 1},
                 {Bus1 + 2, double(port)},
                 {Bus1 + 1, 1}});

    // Pulses of 0.5 lasting one block, every 40 blocks (213 ms, longer than the delay), after a
    // start-up time, until one is heard: the one heard is the last one sent.
    Velmo::Tests::CTimeKeeping timing(0.003);
    int64_t sentAt = -1, heardAt = -1;
    double reportedMs = 0.0;
    // Block b of both is due b blocks after the start (the receiver's most of a block later),
    // as a driver would call them.
    const auto t0 = Clock::now();
    const auto at = [&](double blocks) {
        const std::chrono::duration<double> since(blocks * Block / 48000.0);
        return t0 + std::chrono::duration_cast<Clock::duration>(since);
    };
    const auto end = t0 + std::chrono::seconds(15);
    for (int64_t b = 0; Clock::now() < end && b < 3000; ++b)
    {
        const bool pulse = b >= 100 && b % 40 == 0 && heardAt < 0;
        for (int c = 0; c < 2; ++c)
            std::fill(sender->input.data[size_t(c)].begin(), sender->input.data[size_t(c)].end(), pulse ? 0.5f : 0.0f);
        if (pulse)
            sentAt = b * Block;
        timing.SleepUntil(at(double(b)));
        sender->Run();
        timing.SleepUntil(at(double(b) + 0.9));
        receiver->Run();
        if (sentAt >= 0 && heardAt < 0)
            for (int i = 0; i < Block; ++i)
                if (!receiver->output.views[0].IsSilent() && receiver->output.data[0][size_t(i)] > 0.25f)
                {
                    heardAt = b * Block + i;
                    reportedMs = OutputValue(receiver->mixer, "B1 Latency");
                    break;
                }
        if (heardAt >= 0)
            break;
    }
    ASSERT_GE(sentAt, 0);
    ASSERT_GE(heardAt, 0) << "the receiver never heard the sender";
    const double delay = double(heardAt - sentAt), reported = reportedMs * 48.0;
    std::printf("pulse heard %.0f samples after it was sent, %.0f samples reported\n", delay, reported);
    EXPECT_GT(reported, 0.0);
    // The reported receive latency is the delay, give or take the block either side.
    const double blur =
        timing.Judges("the delay within a block of the report") ? 0.0 : timing.GetWorstSlip() * 48000.0;
    EXPECT_NEAR(delay, reported, 2 * Block + blur);

    // A synced strip on the sender: its self strip waits for the network (E = the send
    // latency), the sending bus itself does not.
    sender->Set({{CNetMixer::PosTimingFirst, 1}, {CNetMixer::PosLatencyComp, 1}});
    for (int k = 0; k < 20; ++k)
    {
        sender->Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        receiver->Run();
    }
    const double sendLatency = sender->mixer.GetSend(0)->GetCurrentLatency();
    sender->mixer.UpdateLatencies();
    EXPECT_EQ(sender->mixer.GetLatencyFilter(0)->GetDelay(), int(std::lround(std::max(sendLatency, 0.0))));
    EXPECT_EQ(sender->mixer.GetLatencyFilter(1)->GetDelay(), 0);
    EXPECT_FALSE(sender->mixer.IsSendCompensated(0)) << "a synced strip turns the send side off";
    sender.reset();
    receiver.reset();
}

} // namespace
