// Latency as a pushed value through nested composites: a chain holding a parallelizer of
// chains and a last stage. Stages that announce their changes are not asked while nothing
// changes; a stage that does not announce is asked by its chain after each block; either
// kind of change reaches the root after the block that made or followed it, also while
// another thread changes latencies (run under the tsan preset to see the threads meet).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/LatencyChanges.h"

namespace LatencyChangesTest
{
using namespace FilterTest;

constexpr int TreeBlock = 64;

// A probe that counts how often it is asked for its latency. One that does not announce its
// changes reports `external`, which any thread may set.
class CAskedProbe : public CProbeFilter
{
public:
    explicit CAskedProbe(bool announces) : announces(announces) {}
    IFilter* Clone() const override { return new CAskedProbe(announces); }
    int GetLatency() const override
    {
        asked.fetch_add(1, std::memory_order_relaxed);
        return announces ? CProbeFilter::GetLatency() : external.load(std::memory_order_relaxed);
    }
    bool AnnouncesLatencyChanges() const override { return announces; }

    const bool announces;
    mutable std::atomic<int> asked{0};
    std::atomic<int> external{0};
};

// root = chain[ parallelizer[ chain[announcing], chain[not announcing] ], announcing ]
struct STree
{
    std::unique_ptr<CFilterChain> root = std::make_unique<CFilterChain>(2);
    CAskedProbe* branchAnnouncing = new CAskedProbe(true);
    CAskedProbe* branchAsked = new CAskedProbe(false);
    CAskedProbe* last = new CAskedProbe(true);
    Buffers in{2, TreeBlock}, out{2, TreeBlock};

    STree()
    {
        auto* parallelizer = new CFilterParallelizer(2);
        for (CAskedProbe* probe : {branchAnnouncing, branchAsked})
        {
            auto* branch = new CFilterChain(1);
            branch->AddFilter(probe, true);
            parallelizer->AddFilter(branch, true);
        }
        root->AddFilter(parallelizer, true);
        root->AddFilter(last, true);
        CFilterInitConfig config;
        config.maxBlockSize = TreeBlock;
        root->Init(48000.0, config);
        in[0][0] = 1.0f;
    }
    void Run() { root->Process(MakeContext(&in, &out, TreeBlock)); }
};

TEST(LatencyChanges, ASteadyTreeAsksOnlyTheStagesThatDoNotAnnounce)
{
    STree tree;
    tree.Run();
    ASSERT_EQ(tree.root->GetLatency(), 0);
    for (CAskedProbe* probe : {tree.branchAnnouncing, tree.branchAsked, tree.last})
        probe->asked = 0;
    constexpr int SteadyBlocks = 10;
    for (int b = 0; b < SteadyBlocks; ++b)
    {
        tree.Run();
        EXPECT_EQ(tree.root->GetLatency(), 0);
    }
    EXPECT_EQ(tree.branchAnnouncing->asked.load(), 0);
    EXPECT_EQ(tree.last->asked.load(), 0);
    EXPECT_EQ(tree.branchAsked->asked.load(), SteadyBlocks);
}

TEST(LatencyChanges, EveryKindOfChangeReachesTheRootAfterTheNextBlock)
{
    struct SChange
    {
        const char* what;
        int branchAnnouncing;
        int branchAsked;
        int last;
        int expected; // the larger branch plus the last
    };
    const SChange cases[] = {
        {"announcing branch stage", 40, 0, 0, 40},
        {"branch stage that is asked", 0, 100, 0, 100},
        {"last stage", 0, 0, 7, 7},
        {"all at once", 30, 20, 5, 35},
        {"branch within the rings' room", 0, 400, 3, 403},
    };
    for (const SChange& c : cases)
    {
        STree tree;
        tree.Run();
        tree.branchAnnouncing->SetLatency(c.branchAnnouncing);
        tree.branchAsked->external = c.branchAsked;
        tree.last->SetLatency(c.last);
        tree.Run();
        EXPECT_EQ(tree.root->GetLatency(), c.expected) << c.what;
        tree.Run();
        EXPECT_EQ(tree.root->GetLatency(), c.expected) << c.what;
    }
}

// A copy of a chain, processed as copied, asks its own stage that does not announce, not the
// source's.
TEST(LatencyChanges, ACopiedChainAsksItsOwnStage)
{
    CFilterChain source(1);
    auto* asked = new CAskedProbe(false);
    source.AddFilter(asked, true);
    CFilterInitConfig config;
    config.maxBlockSize = TreeBlock;
    source.Init(48000.0, config);
    asked->external = 7;
    std::unique_ptr<CFilterChain> copy(dynamic_cast<CFilterChain*>(source.Clone()));
    auto& copied = dynamic_cast<CAskedProbe&>(*copy->GetFilter(0));
    copied.external = 30;
    Buffers in{2, TreeBlock}, out{2, TreeBlock};
    copy->Process(MakeContext(&in, &out, TreeBlock));
    EXPECT_EQ(copy->GetLatency(), 30);
    EXPECT_EQ(copied.asked.load() > 0, true);
    asked->asked = 0;
    copy->Process(MakeContext(&in, &out, TreeBlock));
    EXPECT_EQ(asked->asked.load(), 0) << "the source's stage was asked";
}

TEST(LatencyChanges, AChangeFromAnotherThreadReachesTheRootWhileBlocksRun)
{
    STree tree;
    tree.last->SetLatency(5);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread network(
        [&]
        {
            for (int i = 0; !stop.load() && i < 200000; ++i)
            {
                tree.branchAsked->external = (i % 3) * 32;
                if (i % 7 == 0)
                    Velmo::Audio::DSP::LatencyChanges::Announce();
                if (blocks.load() > 300)
                    break;
            }
        });
    int wrong = 0;
    for (int b = 0; b < 2000 && blocks.load() <= 300; ++b)
    {
        tree.Run();
        const int latency = tree.root->GetLatency();
        if (latency != 5 && latency != 37 && latency != 69)
            ++wrong;
        blocks.fetch_add(1);
    }
    stop = true;
    network.join();
    tree.branchAsked->external = 48;
    tree.Run();
    EXPECT_EQ(tree.root->GetLatency(), 53);
    EXPECT_EQ(wrong, 0);
}
} // namespace LatencyChangesTest
