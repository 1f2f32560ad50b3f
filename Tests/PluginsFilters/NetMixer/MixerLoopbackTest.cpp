// Two mixers in one process streaming to each other over 127.0.0.1 on network bus 1: the
// sender's strip goes out to "Others", the receiver hears it through its bus 1, which is also
// its master clock. The audio must arrive within the latency the receiver reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"
#include "PluginsFilters/NetMixer/NetMixerPlugin.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "PluginsFilters/NetMixer/NetworkServerFilter.h"
#include "Support/TemporaryHomeTest.h"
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

    // Pulses of 0.5 lasting one block, every 40 blocks, after a start-up time.
    int64_t sentAt = -1, heardAt = -1;
    double reportedMs = 0.0;
    const auto end = Clock::now() + std::chrono::seconds(15);
    for (int64_t b = 0; Clock::now() < end && b < 3000; ++b)
    {
        const bool pulse = b >= 100 && b % 40 == 0 && heardAt < 0;
        for (int c = 0; c < 2; ++c)
            std::fill(sender->input.data[size_t(c)].begin(), sender->input.data[size_t(c)].end(), pulse ? 0.5f : 0.0f);
        if (pulse && sentAt < 0)
            sentAt = b * Block;
        sender->Run();
        std::this_thread::sleep_for(std::chrono::microseconds(5000)); // about real time
        receiver->Run();
        if (sentAt >= 0 && heardAt < 0)
            for (int i = 0; i < Block; ++i)
                if (!receiver->output.views[0].IsSilent() && receiver->output.data[0][size_t(i)] > 0.25f)
                {
                    heardAt = b * Block + i;
                    receiver->mixer.UpdateOutputParams();
                    const auto& outputs = receiver->mixer.GetOutputParamValues();
                    reportedMs = outputs.GetValue(outputs.GetCount() - 7); // "B1 Latency"
                    break;
                }
        if (heardAt >= 0)
            break;
    }
    ASSERT_GE(sentAt, 0);
    ASSERT_GE(heardAt, 0) << "the receiver never heard the sender";
    const double delay = double(heardAt - sentAt);
    EXPECT_GE(delay, 0.0);
    // The reported receive latency covers the delay, give or take the block either side.
    EXPECT_LE(delay, reportedMs * 48.0 + 2 * Block) << "reported " << reportedMs << " ms";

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
