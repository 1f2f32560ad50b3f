#include "PluginsFilters/NetMixer/NetworkClientFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "FakeReceiverPeer.h"
#include "PathRelay.h"
#include "FilterFixture.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "Support/AllocationCounter.h"
#include "Support/SanitizedBuild.h"
#include "Support/TimeKeeping.h"

// The direct path of a streaming Network Send: nothing allocated and no socket call on the
// audio thread per period, frames whole and in order when the socket fills or the audio
// thread outruns the sending thread, and the sends meeting the worker's reconnects.

namespace Velmo::Audio::DSP::Filters
{
namespace
{

using namespace Platform::Sockets;
using IO::TCPIO::Testing::CFakeReceiverPeer;
using IO::TCPIO::Testing::CPathRelay;
using Tests::CTimeKeeping;
using Clock = std::chrono::steady_clock;

// The lateness within which a sending thread keeps up: a tenth of the 50 ms the sender lets
// audio wait before it drops it.
constexpr double SendPathBound = 0.005;

struct SDirectSender : SFixture<CNetworkClientFilter>
{
    explicit SDirectSender(int block) : SFixture(48000.0, block, 2)
    {
        context.inputs = &input.streams;
        context.outputs = &output.streams;
        context.samplesCount = block;
    }
    void Connect(int port)
    {
        Set(CNetworkClientFilter::ParamScope, 1);
        Set(CNetworkClientFilter::ParamPort, port);
        Set(CNetworkClientFilter::ParamSend, 1);
    }
    // Connects and runs blocks until the audio thread sends them itself.
    bool StreamDirectly(int port)
    {
        Connect(port);
        return RunUntil([&] { return filter.GetDirectFrameCount() > 5; });
    }
    // One block whose channel 0 holds the running sample index (channel 1 its negative);
    // allocates nothing.
    void Block()
    {
        for (int i = 0; i < block; ++i)
        {
            input.data[0][size_t(i)] = float(next + i);
            input.data[1][size_t(i)] = -float(next + i);
        }
        next += block;
        filter.Process(context);
    }
    // Under a sanitizer the sending thread cannot keep up with blocks made many times faster
    // than real time, and a real-time sender drops what waits too long: there the blocks since
    // `start` keep to real time. Elsewhere nothing waits.
    void KeepRealTime(Clock::time_point start, int64_t blocks) const
    {
        if (Velmo::Tests::SanitizedBuild)
            KeepPace(start, blocks, 1);
    }
    // The blocks since `start` keep to `speed` times real time (real time under a sanitizer).
    void KeepPace(Clock::time_point start, int64_t blocks, int64_t speed) const
    {
        speed = Velmo::Tests::SanitizedBuild ? 1 : speed;
        std::this_thread::sleep_until(start + std::chrono::microseconds(blocks * block * 1000000 / 48000 / speed));
    }
    // Blocks about one per ms until `done`, looked at a millisecond after each block (right
    // after one, what it handed over is still on its way: a wait for the sending thread to
    // catch up was met only when that thread happened to be faster than the look), at most
    // 15 s: long enough for a machine crowded many times over; a wait that is met returns early.
    template <class Done>
    bool RunUntil(Done done)
    {
        for (const auto end = Clock::now() + std::chrono::seconds(15); Clock::now() < end;)
        {
            Block();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done())
                return true;
        }
        return false;
    }
    CFilterProcessContext context;
    int64_t next = 1;
};

#if VELMO_ALLOCATION_HOOK
TEST(NetworkClientFilterSendPath, DirectSendsAllocateNothingPerPeriod)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2, 3.0);
    SDirectSender s(256);
    s.Connect(peer.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return s.filter.GetDirectFrameCount() > 20; }));
    const int64_t before = s.filter.GetDirectFrameCount();
    int allocations = 0;
    {
        Tests::CAllocationCounter counter;
        for (int i = 0; i < 400; ++i)
            s.Block();
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(s.filter.GetDirectFrameCount(), before);
    // Silence goes as the worker's WavPack block of silence, also without allocating.
    for (auto& channel : s.input.data)
        std::fill(channel.begin(), channel.end(), 0.0f);
    const auto silentSeen = [&] {
        const auto messages = peer.GetMessages();
        return !messages.empty() && messages.back().wavpack;
    };
    for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end && !silentSeen();)
    {
        s.filter.Process(s.context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(silentSeen());
    // Once the worker has coded the silent block, the audio thread sends silence itself.
    const int64_t firstSilent = s.filter.GetDirectFrameCount();
    for (const auto end = Clock::now() + std::chrono::seconds(5);
         Clock::now() < end && s.filter.GetDirectFrameCount() == firstSilent;)
    {
        s.filter.Process(s.context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(s.filter.GetDirectFrameCount(), firstSilent);
    const int64_t silentBefore = s.filter.GetDirectFrameCount();
    {
        CFilterProcessContext& context = s.context;
        Tests::CAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            s.filter.Process(context);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(s.filter.GetDirectFrameCount(), silentBefore);
}
#endif

// The audio thread writes only the samples over its last frame while the frame's layout stays:
// a channel going silent or audible again and a header value changing make a new layout, and
// every frame carries its own block.
TEST(NetworkClientFilterSendPath, DirectFramesFollowLayoutChanges)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2, 3.0);
    const int block = 256;
    SDirectSender s(block);
    ASSERT_TRUE(s.StreamDirectly(peer.GetPort()));
    const int64_t direct = s.filter.GetDirectFrameCount();
    std::vector<float> expected; // each block's first sample of channel 0, 0 when silent
    const int blocks = 24, delayChange = 12;
    for (int b = 0; b < blocks; ++b)
    {
        const bool silent = b % 6 == 2 || b % 6 == 3;
        for (int i = 0; i < block; ++i)
        {
            s.input.data[0][size_t(i)] = silent ? 0.0f : float(s.next + i);
            s.input.data[1][size_t(i)] = -float(s.next + i);
        }
        expected.push_back(silent ? 0.0f : float(s.next));
        s.next += block;
        if (b == delayChange)
            s.filter.SetExtraDelay(48.0);
        s.filter.Process(s.context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(peer.WaitFor([&](const std::vector<CFakeReceiverPeer::SMessage>& messages) {
        return !messages.empty() && messages.back().first == expected.back();
    }));
    std::vector<CFakeReceiverPeer::SMessage> streams;
    for (const auto& message : peer.GetMessages())
        if (message.type == "Stream")
            streams.push_back(message);
    ASSERT_GE(streams.size(), size_t(blocks));
    const size_t from = streams.size() - size_t(blocks);
    for (int b = 0; b < blocks; ++b)
    {
        const auto& message = streams[from + size_t(b)];
        EXPECT_EQ(message.samples, block) << b;
        EXPECT_EQ(message.first, expected[size_t(b)]) << b;
        EXPECT_EQ(message.header.xdly.has_value(), b == delayChange) << b;
    }
    EXPECT_GT(s.filter.GetDirectFrameCount(), direct + blocks / 2);
}

// The blocks missing from the "Stream" messages that begin at `from` or later (from the first
// of them when `from` is negative), up to `end`, the next sample not yet made; -1 when a
// message goes back or skips part of a block.
int64_t MissingBlocks(const std::vector<CFakeReceiverPeer::SMessage>& messages, float from, float end, int block)
{
    float expected = from;
    int64_t missing = 0;
    for (const auto& message : messages)
    {
        if (message.type != "Stream" || message.first < std::max(from, 0.0f))
            continue;
        if (expected < 0.0f)
            expected = message.first;
        if (message.first < expected || std::fmod(message.first - expected, float(block)) != 0.0f)
            return -1;
        missing += int64_t((message.first - expected) / float(block));
        expected = message.first + float(message.samples);
    }
    if (expected < 0.0f || end < expected || std::fmod(end - expected, float(block)) != 0.0f)
        return -1;
    return missing + int64_t((end - expected) / float(block));
}

// Every block is in order, and every one missing was counted as a send gap. A real-time
// sender drops what would wait too long, as behind a stall of the machine (or a sanitizer's
// slowness): no block missing and no gap is a figure of a machine that kept time.
void ExpectNoBlockLostUncounted(int64_t missing, int64_t gaps, CTimeKeeping& timing)
{
    EXPECT_GE(missing, 0);
    EXPECT_LE(missing, gaps);
    std::printf("%lld blocks missing, %lld send gaps\n", static_cast<long long>(missing),
                static_cast<long long>(gaps));
    if (!Velmo::Tests::SanitizedBuild && timing.Judges("no block missing, no send gap"))
    {
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(gaps, 0);
    }
}

// Blocks with MIDI go through the worker's queue, plain ones straight out: the audio thread
// never sends a block ahead of one still queued, so the stream stays contiguous while the two
// paths alternate quickly (the worker may carry several queued blocks in one frame).
TEST(NetworkClientFilterSendPath, QueuedAndDirectBlocksKeepTheirOrder)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2, 3.0);
    const int block = 64;
    SDirectSender s(block);
    ASSERT_TRUE(s.StreamDirectly(peer.GetPort()));
    MIDI::CBufferMIDITarget midi(1);
    midi.ReceiveEvent(NoteOn());
    const float from = float(s.next);
    const int64_t direct = s.filter.GetDirectFrameCount();
    uint32_t seed = 7;
    CTimeKeeping timing(SendPathBound);
    // 3000 blocks at least, and on until the audio thread has sent 100 of them itself: a slow
    // worker (a busy machine, a sanitizer) holds the direct path back while it has blocks queued.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(20);
    for (int b = 0; b < 3000 || (s.filter.GetDirectFrameCount() <= direct + 100 &&
                                 std::chrono::steady_clock::now() < deadline);
         ++b)
    {
        seed = seed * 1664525u + 1013904223u;
        s.context.midiInput = (seed >> 28) < 3 ? &midi.GetEvents() : nullptr;
        s.Block();
        if ((seed >> 20) % 16 == 0)
            timing.SleepFor(std::chrono::microseconds(200));
        // Four times real time: the worker's queue then holds a tenth of a second, and no block
        // dropped is a figure of a machine that kept time (at full speed it held a few
        // milliseconds, which a worker woken late overran on a machine the watch found idle).
        s.KeepPace(start, b + 1, 4);
    }
    s.context.midiInput = nullptr;
    const float last = float(s.next - block);
    const bool all = peer.WaitFor([&](const std::vector<CFakeReceiverPeer::SMessage>& messages) {
        return !messages.empty() && messages.back().first + float(messages.back().samples - block) >= last;
    });
    // The last blocks may be dropped where the machine stalled (counted below).
    EXPECT_TRUE(all || Velmo::Tests::SanitizedBuild || !timing.Kept());
    EXPECT_GT(s.filter.GetDirectFrameCount(), direct + 100);
    const std::vector<CFakeReceiverPeer::SMessage> messages = peer.GetMessages();
    ExpectNoBlockLostUncounted(MissingBlocks(messages, -1.0f, float(s.next), block), s.filter.GetSendGapCount(),
                               timing);
    int midiFrames = 0;
    for (const auto& message : messages)
        if (message.type == "Stream" && message.first >= from)
            midiFrames += message.midiStatus.empty() ? 0 : 1;
    EXPECT_GT(midiFrames, 0);
}

// The audio thread hands its frames to the filter's sending thread: its blocks make no socket
// call, and what they hand over arrives in order.
TEST(NetworkClientFilterSendPath, AudioThreadMakesNoSocketCall)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2, 3.0);
    const int block = 64;
    SDirectSender s(block);
    ASSERT_TRUE(s.StreamDirectly(peer.GetPort()));
    const float from = float(s.next);
    const int64_t direct = s.filter.GetDirectFrameCount();
    const int64_t sends = CNetworkClientFilter::GetSocketSendsOnThisThread();
    const auto start = Clock::now();
    CTimeKeeping timing(SendPathBound);
    // 400 blocks at least, and on until 200 went directly (or were dropped): a slow worker
    // (a busy machine, a sanitizer) holds the direct path back while it has blocks queued.
    const auto deadline = start + std::chrono::seconds(20);
    for (int b = 0; b < 400 || (s.filter.GetDirectFrameCount() + s.filter.GetSendGapCount() <= direct + 200 &&
                                Clock::now() < deadline);
         ++b)
    {
        s.Block();
        timing.SleepFor(std::chrono::microseconds(100));
        s.KeepRealTime(start, b + 1);
    }
    EXPECT_EQ(CNetworkClientFilter::GetSocketSendsOnThisThread(), sends);
    // Blocks dropped under a stall (counted below) were not sent directly.
    EXPECT_GT(s.filter.GetDirectFrameCount() + s.filter.GetSendGapCount(), direct + 200);
    const float last = float(s.next - block);
    const bool all = peer.WaitFor([&](const std::vector<CFakeReceiverPeer::SMessage>& messages) {
        return !messages.empty() && messages.back().first >= last;
    });
    // The last blocks may be dropped where the machine stalled (counted below).
    EXPECT_TRUE(all || Velmo::Tests::SanitizedBuild || !timing.Kept());
    ExpectNoBlockLostUncounted(MissingBlocks(peer.GetMessages(), from, float(s.next), block),
                               s.filter.GetSendGapCount(), timing);
}

// The audio thread at full speed against the sending thread: the frame slots fill and empty,
// the sending thread spins, sleeps and is woken, a header change gives slots a new layout, and
// the worker takes blocks over while no slot is free. Every block arrives once and in order, or
// is counted as a gap (run under the tsan preset too).
TEST(NetworkClientFilterSendPath, AudioAndSendingThreadsKeepBlocksInOrder)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2, 3.0);
    const int block = 64;
    SDirectSender s(block);
    ASSERT_TRUE(s.StreamDirectly(peer.GetPort()));
    const float from = float(s.next);
    const int64_t direct = s.filter.GetDirectFrameCount();
    const int64_t gapsBefore = s.filter.GetSendGapCount();
    for (int b = 0; b < 20000; ++b)
    {
        if (b % 1000 == 0)
            s.filter.SetExtraDelay(double(b % 3000) / 1000.0);
        s.Block();
        if (b % 256 == 255)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A slow sending side (a busy machine, a sanitizer) holds the direct path back while it has
    // blocks queued: blocks at about the stream's pace follow until it took 100 more (20 s at most).
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (s.filter.GetDirectFrameCount() <= direct + 100 && Clock::now() < deadline)
    {
        s.Block();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Until everything handed over has gone, and has arrived or was counted as a gap (a slow
    // sending side, as under a sanitizer, may have dropped the last blocks).
    ASSERT_TRUE(s.RunUntil([&] { return s.filter.HasWorkerCaughtUp(); }));
    ASSERT_TRUE(peer.WaitFor([&](const std::vector<CFakeReceiverPeer::SMessage>& messages) {
        return MissingBlocks(messages, from, float(s.next), block) == s.filter.GetSendGapCount() - gapsBefore;
    })) << MissingBlocks(peer.GetMessages(), from, float(s.next), block) << " blocks missing, "
        << s.filter.GetSendGapCount() - gapsBefore << " send gaps";
    EXPECT_GT(s.filter.GetDirectFrameCount(), direct + 100);
    double expected = from;
    int64_t missing = 0;
    int xdlyFrames = 0;
    double lastXdly = 0.0;
    for (const auto& message : peer.GetMessages())
    {
        if (message.type != "Stream" || message.first < from)
            continue;
        const double hole = double(message.first) - expected;
        ASSERT_GE(hole, 0.0);
        ASSERT_EQ(std::fmod(hole, double(block)), 0.0);
        missing += int64_t(hole) / block;
        expected = double(message.first) + double(message.samples);
        if (message.header.xdly)
        {
            // Carried only when it changed.
            EXPECT_NE(*message.header.xdly, lastXdly) << message.first;
            lastXdly = *message.header.xdly;
            ++xdlyFrames;
        }
    }
    const bool lastArrived = expected == double(s.next);
    missing += int64_t(double(s.next) - expected) / block; // dropped at the end
    EXPECT_EQ(missing, s.filter.GetSendGapCount() - gapsBefore);
    // The delay changed 19 times; a host far faster than real time may have passed several
    // changes while nothing was sent (how many frames carry one is the machine's), but the
    // receiver always learns the value in force: the last block went with the last setting.
    EXPECT_GE(xdlyFrames, 1);
    if (lastArrived)
    {
        EXPECT_DOUBLE_EQ(lastXdly, 1.0 / 48000.0 * 1000.0);
    }
}

// A receiver that answers the handshake, then, once asked, stops reading after the next
// "Stream" until released, with a small receive buffer so the sender's socket fills. It records the first
// sample and the length of every stream frame, and whether each one parsed whole.
class CSlowStreamReader
{
public:
    CSlowStreamReader()
    {
        listener = OpenListener("127.0.0.1", 0, 2);
        const int small = 4096;
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        port = GetLocalPort(listener);
        thread = std::thread([this] { Serve(); });
    }
    ~CSlowStreamReader()
    {
        stop = true;
        thread.join();
        CloseSocket(listener);
    }
    struct SFrame
    {
        float first = 0.0f;
        int64_t samples = 0;
        bool whole = false; // parsed, with contiguous samples in both channels
    };
    int GetPort() const { return port; }
    std::vector<SFrame> GetFrames()
    {
        std::lock_guard<std::mutex> hold(lock);
        return frames;
    }
    std::atomic<bool> pause{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> release{false};
    std::atomic<int> connections{0};

private:
    void Serve()
    {
        while (!stop)
        {
            if (PollRead(listener, 20) != PollReady)
                continue;
            const SocketHandle socket = Accept(listener);
            if (socket == InvalidSocket)
                continue;
            ++connections;
            Talk(socket);
            CloseSocket(socket);
        }
    }
    void Talk(SocketHandle socket)
    {
        IO::TCPIO::CSocketNetworkStream stream(CSocketStream(socket, 2000, 1000));
        std::vector<char> payload, scratch;
        Serialization::CMemDataObject message;
        while (!stop)
        {
            if (paused && !release)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (PollRead(socket, 20) != PollReady)
                continue;
            if (IO::TCPIO::ReadFrame(stream, payload, 3) < 0)
                return;
            if (!IO::TCPIO::ParseMessage(payload, message))
            {
                Record({0.0f, 0, false});
                continue;
            }
            if (IO::TCPIO::IsMessageType(message, "Connect"))
            {
                IO::TCPIO::WriteConnectReply(message, "Slow", 2);
                if (!IO::TCPIO::SendMessage(stream, message, scratch))
                    return;
            }
            else if (IO::TCPIO::IsMessageType(message, "Ping"))
                IO::TCPIO::SendPingReply(stream);
            else if (IO::TCPIO::IsMessageType(message, "Stream"))
            {
                SFrame frame;
                if (auto audio = IO::TCPIO::ReadStreamAudio(message))
                {
                    const float* left = audio->channels[0].data;
                    const float* right = audio->channels[1].data;
                    frame.samples = int64_t(audio->samplesCount);
                    frame.first = left ? left[0] : 0.0f;
                    frame.whole = left && right;
                    for (int64_t i = 0; frame.whole && i < frame.samples; ++i)
                        frame.whole = left[i] == frame.first + float(i) && right[i] == -left[i];
                }
                Record(frame);
                paused = pause.load();
            }
        }
    }
    void Record(const SFrame& frame)
    {
        std::lock_guard<std::mutex> hold(lock);
        frames.push_back(frame);
    }

    SocketHandle listener;
    int port;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<SFrame> frames;
    std::thread thread;
};

TEST(NetworkClientFilterSendPath, FullSocketKeepsFramesWholeAndInOrder)
{
    CSlowStreamReader reader;
    const int block = 4096;
    SDirectSender s(block);
    s.Connect(reader.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return s.filter.GetDirectFrameCount() > 10; }));
    // Blocks dropped while the handshake ran never belonged to the stream: the count starts
    // once everything sent so far has arrived.
    const auto arrived = [&](float first) {
        for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;)
        {
            const auto frames = reader.GetFrames();
            if (!frames.empty() && frames.back().first == first)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    ASSERT_TRUE(arrived(float(s.next - block)));
    const size_t framesBefore = reader.GetFrames().size();
    const int64_t gapsBefore = s.filter.GetSendGapCount();
    reader.pause = true;
    ASSERT_TRUE(s.RunUntil([&] { return reader.paused.load(); }));
    // Blocks until the socket is full and a frame's rest is left to the worker (bounded: 2000
    // blocks are 64 MB, far beyond any socket buffer). Each block waits until the worker's
    // runs have ended, so it goes out directly: a block the worker sent could fill the socket
    // itself, and a fast loop would outrun a slow worker (a sanitizer's). The worker waits for
    // room at most its write time-out, so the reader is released at once.
    const auto caughtUp = [&] {
        for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;)
        {
            if (s.filter.HasWorkerCaughtUp())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    };
    for (int i = 0; i < 2000 && s.filter.GetDeferredFrameCount() == 0; ++i)
    {
        ASSERT_TRUE(caughtUp()) << i;
        const int64_t direct = s.filter.GetDirectFrameCount();
        s.Block();
        ASSERT_EQ(s.filter.GetDirectFrameCount(), direct + 1) << i;
    }
    reader.release = true;
    ASSERT_GT(s.filter.GetDeferredFrameCount(), 0);
    // Some more frames, sent directly again once the worker is done.
    const int64_t direct = s.filter.GetDirectFrameCount();
    ASSERT_TRUE(s.RunUntil([&] { return s.filter.GetDirectFrameCount() > direct + 10; }));
    EXPECT_TRUE(arrived(float(s.next - block)));
    const auto frames = reader.GetFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(reader.connections.load(), 1);
    // Whole frames in order (the worker sends what it holds as one frame); the only holes are
    // blocks counted as gaps.
    int64_t missing = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        ASSERT_TRUE(frames[i].whole) << i;
        ASSERT_EQ(frames[i].samples % block, 0) << i;
        if (i < framesBefore)
            continue;
        const double hole = double(frames[i].first) - double(frames[i - 1].first) - double(frames[i - 1].samples);
        ASSERT_GE(hole, 0.0) << i;
        ASSERT_EQ(std::fmod(hole, double(block)), 0.0) << i;
        missing += int64_t(hole) / block;
    }
    EXPECT_EQ(missing, s.filter.GetSendGapCount() - gapsBefore);
}

// A receiver that stops reading until the worker's send times out: the connection fails with
// the packet the worker was sending, and the sender reconnects. Every block missing from the
// frames that arrived, on either connection, is a counted gap: the packet that failed, what
// queued meanwhile and what the new connection's handshake found stale.
TEST(NetworkClientFilterSendPath, ASendThatTimesOutCountsEveryBlockItLost)
{
    CSlowStreamReader reader;
    const int block = 64;
    SDirectSender s(block);
    // Blocks with MIDI go through the worker, which sends several of them in one frame.
    MIDI::CBufferMIDITarget midi(1);
    midi.ReceiveEvent(NoteOn());
    s.context.midiInput = &midi.GetEvents();
    s.Connect(reader.GetPort());
    const auto arrivedOn = [&](int connections) {
        return reader.connections.load() >= connections && !reader.GetFrames().empty() &&
               reader.GetFrames().back().first + float(reader.GetFrames().back().samples) >= float(s.next - 8 * block);
    };
    ASSERT_TRUE(s.RunUntil([&] { return arrivedOn(1); }));
    const size_t framesBefore = reader.GetFrames().size();
    const int64_t gapsBefore = s.filter.GetSendGapCount();
    reader.pause = true;
    ASSERT_TRUE(s.RunUntil([&] { return reader.paused.load(); }));
    // Past the sender's write time-out on this host (1 s).
    const auto resume = Clock::now() + std::chrono::milliseconds(2500);
    ASSERT_TRUE(s.RunUntil([&] { return Clock::now() > resume && s.filter.GetSendGapCount() > gapsBefore; }));
    reader.release = true;
    ASSERT_TRUE(s.RunUntil([&] { return arrivedOn(2); }));
    s.context.midiInput = nullptr;
    const auto frames = reader.GetFrames();
    int64_t missing = 0;
    float expected = frames[framesBefore - 1].first + float(frames[framesBefore - 1].samples);
    for (size_t i = framesBefore; i < frames.size(); ++i)
    {
        if (!frames[i].whole)
            continue; // the rest of the frame that failed
        const float hole = frames[i].first - expected;
        ASSERT_GE(hole, 0.0f) << i;
        ASSERT_EQ(std::fmod(hole, float(block)), 0.0f) << i;
        missing += int64_t(hole / float(block));
        expected = frames[i].first + float(frames[i].samples);
    }
    std::printf("%lld blocks missing, %lld send gaps, %d connections\n", static_cast<long long>(missing),
                static_cast<long long>(s.filter.GetSendGapCount() - gapsBefore), reader.connections.load());
    EXPECT_GE(reader.connections.load(), 2);
    EXPECT_GT(missing, 0);
    EXPECT_EQ(missing, s.filter.GetSendGapCount() - gapsBefore);
}

// A receiver that hangs up every few frames and sends news between: the audio thread's sends
// meet the worker's reconnects, handshakes and reading of replies (run under the tsan preset
// too).
// A receiver that drops its sender (as after an outage): the sender reconnects, and over the
// path it measured before it skips the handshake's pings (each a round trip of the path before
// the stream resumes); over a path that has grown slower it measures again.
TEST(NetworkClientFilterSendPath, AReconnectOverTheSamePathSkipsThePings)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2);
    CPathRelay relay(peer.GetPort());
    SDirectSender s(256);
    s.Connect(relay.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return peer.Count("Stream") > 5; }));
    const int pings = peer.Count("Ping");
    // The same path is told by a round trip within 2 ms (and a quarter) of the one measured
    // before: a wake-up that late makes it look slower, and the sender pings it again.
    CTimeKeeping timing(0.002);
    EXPECT_GT(pings, 0);
    struct SCase
    {
        const char* name;
        double delay; // the path's from here on, s
        bool pinged;
    };
    for (const SCase& c : {SCase{"same path", 0.0, false}, SCase{"a path 20 ms slower", 0.02, true}})
    {
        SCOPED_TRACE(c.name);
        const int connects = peer.Count("Connect"), pingsBefore = peer.Count("Ping");
        relay.SetDelay(c.delay);
        peer.HangUp();
        ASSERT_TRUE(s.RunUntil([&] {
            const auto messages = peer.GetMessages();
            int seen = 0, streams = 0;
            for (const auto& m : messages)
                if (m.type == "Connect" && ++seen > connects)
                    streams = 0;
                else if (m.type == "Stream" && seen > connects)
                    ++streams;
            return streams > 5;
        }));
        EXPECT_EQ(peer.Count("Connect"), connects + 1);
        const int pinged = peer.Count("Ping") - pingsBefore;
        std::printf("%s: %d pings\n", c.name, pinged);
        if (c.pinged)
        {
            EXPECT_EQ(pinged, pings);
        }
        else if (timing.Judges("no ping over the same path"))
        {
            EXPECT_EQ(pinged, 0);
        }
    }
}

TEST(NetworkClientFilterSendPath, DirectSendsMeetReconnectsSafely)
{
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::atomic<int> streams{0};
    const SocketHandle listener = OpenListener("127.0.0.1", 0, 4);
    const int port = GetLocalPort(listener);
    std::thread peer([&] {
        while (!stop)
        {
            if (PollRead(listener, 20) != PollReady)
                continue;
            const SocketHandle socket = Accept(listener);
            if (socket == InvalidSocket)
                continue;
            ++connections;
            IO::TCPIO::CSocketNetworkStream stream(CSocketStream(socket, 1000, 1000));
            std::vector<char> payload, scratch;
            Serialization::CMemDataObject message;
            for (int frames = 0; frames < 40 && !stop;)
            {
                if (PollRead(socket, 20) != PollReady)
                    continue;
                if (IO::TCPIO::ReadFrame(stream, payload, 3) < 0 || !IO::TCPIO::ParseMessage(payload, message))
                    break;
                if (IO::TCPIO::IsMessageType(message, "Connect"))
                {
                    IO::TCPIO::WriteConnectReply(message, "Flaky", 2);
                    IO::TCPIO::SendMessage(stream, message, scratch);
                }
                else if (IO::TCPIO::IsMessageType(message, "Ping"))
                    IO::TCPIO::SendPingReply(stream);
                else if (IO::TCPIO::IsMessageType(message, "Stream"))
                {
                    ++frames;
                    ++streams;
                    // News now and then: the worker reads them while the audio thread sends.
                    if (frames % 4 == 0)
                    {
                        IO::TCPIO::WriteConnectReply(message, "Flaky", 2);
                        IO::TCPIO::SendMessage(stream, message, scratch);
                    }
                }
            }
            ShutdownSocket(socket);
            CloseSocket(socket);
        }
    });
    SDirectSender s(64);
    s.Connect(port);
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (int i = 0; Clock::now() < end && (connections < 4 || s.filter.GetDirectFrameCount() < 100); ++i)
    {
        s.Block();
        if (i % 8 == 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(connections.load(), 4);
    EXPECT_GE(s.filter.GetDirectFrameCount(), 100);
    s.filter.RequestStop();
    stop = true;
    peer.join();
    CloseSocket(listener);
    EXPECT_GT(streams.load(), 0);
}

constexpr bool CodesSlowly = Velmo::Tests::SanitizedBuild;

// A WavPack stream whose blocks come on time is paced by the worker's clock (no wake-up per
// block): every block arrives once and in order, also across a late block (the audio thread
// wakes the pacing worker), a settings change that ends a pacing and a burst ten times faster
// than real time (more than the queue holds in a period: a second block waiting wakes the
// worker; sanitized builds code too slowly for such a host); then the filter goes while its
// worker paces (run under the tsan preset too). A block the sender dropped behind a stall of
// the machine is counted as a send gap; none is a figure of a machine that kept time.
TEST(NetworkClientFilterSendPath, PacedWavPackBlocksArriveOnceAndInOrder)
{
    CFakeReceiverPeer peer;
    const int block = 2048;
    auto s = std::make_unique<SDirectSender>(block);
    s->Set(CNetworkClientFilter::ParamCompression, 1);
    s->Connect(peer.GetPort());
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(block / 48000.0));
    CTimeKeeping timing(SendPathBound);
    auto due = Clock::now();
    for (int i = 0; i < 32; ++i)
    {
        // Half a period late, far beyond the pacing's margin.
        timing.SleepUntil((due += period) + (i == 12 ? period / 2 : Clock::duration(0)));
        s->Block();
        if (i == 20)
            s->Set(CNetworkClientFilter::ParamSendMIDI, 0);
    }
    for (int i = 0; i < 24 && !CodesSlowly; ++i)
    {
        timing.SleepFor(period / 10);
        s->Block();
    }
    timing.Stop();
    due = Clock::now();
    // Every block has arrived or was dropped, counted.
    ASSERT_TRUE(peer.WaitFor([&](const auto& messages) {
        const int64_t missing = MissingBlocks(messages, -1.0f, float(s->next), block);
        return missing >= 0 && missing <= s->filter.GetSendGapCount();
    })) << s->filter.GetSendGapCount() << " send gaps";
    EXPECT_GT(s->filter.GetPacedFrameCount(), 0);
    EXPECT_GT(s->filter.GetLateFrameCount(), 0);
    const auto messages = peer.GetMessages();
    int frames = 0;
    for (const auto& m : messages)
        if (m.type == "Stream")
        {
            ASSERT_TRUE(m.wavpack);
            ASSERT_GT(m.samples, 0);
            ++frames;
        }
    EXPECT_GT(frames, 0);
    ExpectNoBlockLostUncounted(MissingBlocks(messages, -1.0f, float(s->next), block), s->filter.GetSendGapCount(),
                               timing);
    for (int i = 0; i < 4; ++i)
    {
        std::this_thread::sleep_until(due += period);
        s->Block();
    }
    s.reset();
}

// A link that carries 60 % of the stream's bytes for 2 s, then all again (a relay that
// forwards at a capped rate and reads no further ahead): what reaches the receiver is never
// far behind the sender, which drops whole frames (counted) instead of queueing them in its
// socket, and once the link carries the stream again the delay is back down within 2 s.
// Before, the kernel's send buffer took a third of a megabyte and the delay grew with it.
// Under any load the sender drops frames while capped; the delays are figures of a machine
// that kept time (the receiver's side of a slow link on a virtual clock: NetworkAudioBuffer's
// ALinkSlowerThanTheStreamPlaysWhatArrives).
TEST(NetworkClientFilterSendPath, ALinkSlowerThanTheStreamKeepsTheDelayBounded)
{
    CFakeReceiverPeer peer(IO::TCPIO::ProtocolVersion, 2);
    CPathRelay relay(peer.GetPort());
    SDirectSender s(256);
    s.Connect(relay.GetPort());
    ASSERT_TRUE(s.RunUntil([&] { return s.filter.GetDirectFrameCount() > 20; }));
    // Blocks in real time; when each block's first sample was processed.
    std::vector<std::pair<int64_t, Clock::time_point>> processed;
    const double period = 256.0 / 48000.0;
    const double streamBytes = (2.0 * 256 * sizeof(float) + 150.0) / period;
    const auto begin = Clock::now();
    const double capFrom = 1.0, capTo = 3.0, end = 6.0;
    CTimeKeeping timing(SendPathBound);
    bool capped = false;
    for (int k = 0;; ++k)
    {
        const double t = k * period;
        if (t >= end)
            break;
        if (!capped && t >= capFrom && t < capTo)
        {
            relay.SetCap(0.6 * streamBytes);
            capped = true;
        }
        else if (capped && t >= capTo)
        {
            relay.SetCap(0.0);
            capped = false;
        }
        timing.SleepUntil(begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
        processed.emplace_back(s.next, Clock::now());
        s.Block();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The delay of each frame that arrived, by when its block was processed.
    double worstCapped = 0.0, worstAfter = 0.0;
    std::vector<double> delaysAfter;
    int arrivedAfter = 0;
    for (const auto& message : peer.GetMessages())
    {
        if (message.type != "Stream" || message.first < 1.0f)
            continue;
        const auto found = std::lower_bound(processed.begin(), processed.end(), int64_t(message.first),
                                            [](const auto& entry, int64_t index) { return entry.first < index; });
        if (found == processed.end() || found->first != int64_t(message.first))
            continue;
        const double when = std::chrono::duration<double>(found->second - begin).count();
        const double delay = std::chrono::duration<double>(message.at - found->second).count();
        if (when >= capFrom && when < capTo + 0.5)
            worstCapped = std::max(worstCapped, delay);
        if (when >= capTo + 2.0)
        {
            worstAfter = std::max(worstAfter, delay);
            delaysAfter.push_back(delay);
            ++arrivedAfter;
        }
    }
    EXPECT_GT(s.filter.GetStaleFrameCount(), 0);
    std::printf("capped link: worst delay %.0f ms while capped, %.0f ms from 2 s after, %d frames then; %lld frames "
                "dropped unsent\n",
                worstCapped * 1000.0, worstAfter * 1000.0, arrivedAfter,
                static_cast<long long>(s.filter.GetStaleFrameCount()));
    if (!timing.Judges("the delay while capped and after"))
        return;
    // Unbounded, the queue would grow 0.4 s a second over the 2 s of the cap: 0.8 s at its end.
    // Under a sanitizer the relay and the receiving side add more of their own to the sender's
    // 50 ms, yet stay clear of that.
    EXPECT_LE(worstCapped, Velmo::Tests::SanitizedBuild ? 0.6 : 0.3);
    EXPECT_GT(arrivedAfter, int(0.8 / period));
    // The queue is gone once the cap is: every frame is prompt again. Under a sanitizer, whose
    // relay and receiver are slower, nine frames in ten arrive within 0.15 s, far from the 0.8 s
    // of a queue not drained.
    if (Velmo::Tests::SanitizedBuild && !delaysAfter.empty())
    {
        std::sort(delaysAfter.begin(), delaysAfter.end());
        EXPECT_LE(delaysAfter[delaysAfter.size() * 9 / 10], 0.15);
    }
    else
        EXPECT_LE(worstAfter, 0.05);
}

} // namespace
} // namespace Velmo::Audio::DSP::Filters
