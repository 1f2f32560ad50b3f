#include "PluginsFilters/NetMixer/LocalAppServer.h"

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/LocalAppRegistry.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

// Ports of these tests are far from the mixer's defaults and unique per test, since the
// registry is process-wide.
TEST(LocalAppRegistry, SenderFirstThenReceiverShareOneBufferUntilBothLeave)
{
    auto& registry = CLocalAppRegistry::GetInstance();
    const int before = registry.GetBufferCount();
    CNetworkAudioBuffer* sent = registry.AcquireSender(41001);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->GetServerName(), "[NOT CONNECTED]");
    EXPECT_FALSE(sent->IsConnected());
    EXPECT_EQ(registry.AcquireSender(41001), nullptr); // one sender per port

    {
        CLocalAppServer server(41001);
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(server.GetBuffer(), sent);
        EXPECT_EQ(server.GetActiveBuffer(), nullptr);
        server.Open();
        EXPECT_EQ(server.GetActiveBuffer(), sent);
        EXPECT_TRUE(sent->IsConnected());
        CLocalAppServer second(41001);
        EXPECT_FALSE(second.Start()); // one receiver per port
        EXPECT_EQ(server.GetNetworkLatency(), 0.0);
        EXPECT_EQ(server.GetDriftRatio(), 1.0);

        // Audio written by the sender plays at the receiver.
        sent->Setup(2, 4096);
        sent->Reset(48000.0);
        Testing::CAudioBlock in(2, 64), out(2, 64);
        in.Ramp(1);
        sent->Write(&in.streams, 64, nullptr);
        EXPECT_TRUE(server.GetActiveBuffer()->Read(out.streams, 64, nullptr));
        EXPECT_EQ(out.data, in.data);
        sent->SetServerName("Receiver");
    }
    // The receiver left: its name is gone, the buffer survives for the sender.
    EXPECT_EQ(sent->GetServerName(), "[NOT CONNECTED]");
    EXPECT_FALSE(sent->IsConnected());
    EXPECT_EQ(registry.GetBufferCount(), before + 1);
    registry.ReleaseSender(sent);
    EXPECT_EQ(registry.GetBufferCount(), before);
    registry.ReleaseSender(nullptr);
    registry.ReleaseReceiver(nullptr);
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
