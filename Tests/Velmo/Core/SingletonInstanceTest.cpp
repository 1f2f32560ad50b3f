/*
 * Checks an instance that holders share: the first holder to ask creates it and the last one to go
 * destroys it. A holder that never calls GetInstance has no part in this. The counting class shows
 * creations and destructions, both on one thread and with many threads, and the last test shares a
 * real message-loop thread in the same way.
 */
#include "Support/FunctionCommand.h"
#include "Velmo/Core/SingletonInstance.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/MessageLoopThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace Velmo;

namespace
{
struct CCounted
{
    CCounted() { ++created; }
    ~CCounted() { ++destroyed; }
    static inline std::atomic<int> created{0};
    static inline std::atomic<int> destroyed{0};
};

// These types are only tags. Each one makes a separate template instantiation, and so a separate
// shared instance.
struct COwnerA;
struct COwnerB;
struct CLoopOwner;
using CountedOfA = Core::TSingletonInstance<CCounted, COwnerA, System::CCriticalSection>;
using CountedOfB = Core::TSingletonInstance<CCounted, COwnerB, System::CCriticalSection>;
using LoopHolder = Core::TSingletonInstance<System::CMessageLoopThread, CLoopOwner, System::CCriticalSection>;
} // namespace

TEST(SingletonInstanceTest, FirstHolderCreatesAndLastHolderDestroys)
{
    // The counters are static and shared by the tests in this process, so each test that reads
    // them resets them first.
    CCounted::created = 0;
    CCounted::destroyed = 0;
    auto first = std::make_unique<CountedOfA>();
    auto second = std::make_unique<CountedOfA>();
    CountedOfA idle; // never asks: holds no share
    EXPECT_EQ(CCounted::created.load(), 0);

    CCounted* shared = first->GetInstance();
    EXPECT_EQ(first->GetInstance(), shared); // counts holders, not calls
    EXPECT_EQ(second->GetInstance(), shared);
    EXPECT_EQ(CCounted::created.load(), 1);

    first.reset();
    EXPECT_EQ(CCounted::destroyed.load(), 0);
    second.reset();
    EXPECT_EQ(CCounted::destroyed.load(), 1);

    // Another owner class has its own instance; a new holder starts over.
    CountedOfB other;
    CountedOfA again;
    EXPECT_NE(other.GetInstance(), nullptr);
    EXPECT_NE(again.GetInstance(), nullptr);
    // One from the first round, one for the other owner and one for the new holder; both owners
    // use the same counters.
    EXPECT_EQ(CCounted::created.load(), 3);
}

TEST(SingletonInstanceTest, HoldersOnManyThreadsShareOneInstance)
{
    CCounted::created = 0;
    CCounted::destroyed = 0;
    std::vector<std::thread> threads;
    std::atomic<bool> different{false};
    // Keeps a share for the whole test, so the count never falls to zero while 8 threads make 200
    // short-lived holders each. Without it, the instance could be destroyed and created again in
    // between.
    CountedOfA keeper;
    CCounted* shared = keeper.GetInstance();
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
            {
                CountedOfA holder;
                if (holder.GetInstance() != shared)
                    different = true;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(different.load());
    EXPECT_EQ(CCounted::created.load(), 1);
    EXPECT_EQ(CCounted::destroyed.load(), 0);
}

// The shared message-loop thread runs from the first share to the last.
TEST(SingletonInstanceTest, SharedMessageLoopThreadRunsWhileHeld)
{
    auto first = std::make_unique<LoopHolder>();
    System::CMessageLoopThread* loop = first->GetInstance();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->IsActive());
    Tests::CFunctionCommand command;
    EXPECT_TRUE(loop->InvokeAndWait(&command, 0));
    EXPECT_EQ(command.runs.load(), 1);
    {
        LoopHolder second;
        EXPECT_EQ(second.GetInstance(), loop);
    }
    EXPECT_TRUE(loop->IsActive());
    first.reset(); // stops and joins the loop thread
    // The old pointer must not be used from here on, because the reset destroyed the object behind
    // it.
    LoopHolder next;
    EXPECT_TRUE(next.GetInstance()->IsActive());
}
