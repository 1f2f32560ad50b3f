#include "PluginsFilters/NetMixer/SeqLockRecord.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"

// Records published whole: readers on other threads never see half of a write, and counts
// made from several threads at once are all kept.

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

// One writer publishes records whose fields all hold the same rising value while two readers
// load them: every record read is whole (its fields agree) and none is older than one read
// before it.
TEST(SeqLockRecord, ReadersSeeWholeRecordsInOrder)
{
    struct SRecord
    {
        int64_t a = 0;
        int b = 0;
        double c = 0.0;
        int d = 0;
    };
    TSeqLockRecord<SRecord> record;
    constexpr int64_t Writes = 200000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, backwards{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            int64_t last = 0;
            while (!done.load())
            {
                const SRecord s = record.Load();
                torn += s.b != int(s.a) || s.c != double(s.a) || s.d != -int(s.a);
                backwards += s.a < last;
                last = s.a;
            }
        });
    for (int64_t k = 1; k <= Writes; ++k)
        record.Store(SRecord{k, int(k), double(k), -int(k)});
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(record.Load().a, Writes);
}

// Servers on several threads count refused frames while the reader plays and another thread
// reads the counters: every frame is counted once, the counts only grow, and the dropout count
// is their sum.
TEST(SeqLockRecord, GapsCountedFromSeveralThreadsAreAllKept)
{
    CNetworkAudioBuffer buffer;
    buffer.Setup(1, 4096);
    buffer.Reset(48000.0);
    constexpr int PerThread = 5000;
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0};
    std::thread watcher([&] {
        int last = 0;
        while (!done.load())
        {
            const int lost = buffer.GetGapCounters().lost;
            backwards += lost < last;
            last = lost;
        }
    });
    std::vector<std::thread> counters;
    for (int t = 0; t < 2; ++t)
        counters.emplace_back([&] {
            for (int i = 0; i < PerThread; ++i)
                buffer.CountLostFrame();
        });
    Testing::CAudioBlock out(1, 64);
    for (int i = 0; i < 2000; ++i)
        buffer.Read(out.streams, 64, nullptr);
    for (std::thread& t : counters)
        t.join();
    done = true;
    watcher.join();
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(buffer.GetGapCounters().lost, 2 * PerThread);
    EXPECT_EQ(buffer.GetDropouts(), 2 * PerThread);
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
