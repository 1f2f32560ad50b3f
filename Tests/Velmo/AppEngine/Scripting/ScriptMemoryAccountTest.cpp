// The link from a script engine to its skin's memory budget: charges move with what a
// charger holds, a refusal leaves them as they were, and a replaced or reset budget keeps
// no stale charges, also while script threads charge at the same time.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Velmo/AppEngine/Scripting/ScriptMemoryAccount.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"

namespace
{

using Velmo::AngelScriptEngine::CScriptMemoryAccount;
using Velmo::AppEngine::CSkinMemoryBudget;

TEST(ScriptMemoryAccount, ChargesFollowWhatIsHeldAndStopAtTheLimit)
{
    CSkinMemoryBudget budget;
    budget.SetLimit(1000);
    ASSERT_TRUE(budget.Charge(100)); // the skin's pictures and objects
    CScriptMemoryAccount account;
    account.SetBudget(&budget);
    CScriptMemoryAccount::SCharge owner, thread;

    EXPECT_TRUE(account.ChargeTo(owner, 500));
    EXPECT_TRUE(account.ChargeTo(thread, 300));
    EXPECT_EQ(budget.GetUsed(), 900);
    // Past the limit: refused, nothing changes but the mark.
    EXPECT_FALSE(account.ChargeTo(thread, 450));
    EXPECT_EQ(thread.bytes, 300);
    EXPECT_EQ(budget.GetUsed(), 900);
    EXPECT_TRUE(budget.WasExceeded());
    EXPECT_TRUE(account.ChargeTo(owner, 200));
    EXPECT_TRUE(account.ChargeTo(thread, -5)); // counts as nothing
    EXPECT_EQ(budget.GetUsed(), 300);

    // A new load starts afresh: earlier charges give nothing back from it.
    budget.Reset();
    ASSERT_TRUE(budget.Charge(50));
    EXPECT_TRUE(account.ChargeTo(owner, 0));
    EXPECT_EQ(budget.GetUsed(), 50);
    EXPECT_TRUE(account.ChargeTo(owner, 70));
    EXPECT_EQ(budget.GetUsed(), 120);

    // Another budget (a sub-skin shown by another skin): the first gets its charges back.
    CSkinMemoryBudget other;
    account.SetBudget(&other);
    EXPECT_EQ(budget.GetUsed(), 50);
    EXPECT_TRUE(account.ChargeTo(owner, 40));
    EXPECT_EQ(other.GetUsed(), 40);
    account.SetBudget(nullptr);
    EXPECT_EQ(other.GetUsed(), 0);
    EXPECT_TRUE(account.ChargeTo(owner, int64_t(1) << 40)); // detached: counts nowhere
    EXPECT_EQ(other.GetUsed(), 0);
}

// A chain of script threads, each storing in the script's globals and ending: what they left
// stays charged until the scripts free it, so the chain meets the limit.
TEST(ScriptMemoryAccount, WhatEndedThreadsLeftStaysChargedUntilFreed)
{
    CSkinMemoryBudget budget;
    budget.SetLimit(1000);
    CScriptMemoryAccount account;
    account.SetBudget(&budget);
    int ended = 0;
    for (;; ++ended)
    {
        CScriptMemoryAccount::SCharge thread;
        if (!account.ChargeTo(thread, 300))
            break;
        account.Keep(thread);
        EXPECT_EQ(thread.bytes, 0);
    }
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(budget.GetUsed(), 900);
    EXPECT_EQ(account.GetKept(), 900);
    account.ReleaseKept(400); // the owner's runs freed that much beyond their own
    EXPECT_EQ(budget.GetUsed(), 500);
    account.ReleaseKept(10000);
    EXPECT_EQ(budget.GetUsed(), 0);
    EXPECT_EQ(account.GetKept(), 0);
    // A new load holds nothing that earlier threads kept.
    CScriptMemoryAccount::SCharge thread;
    ASSERT_TRUE(account.ChargeTo(thread, 200));
    account.Keep(thread);
    budget.Reset();
    account.ReleaseKept(200);
    EXPECT_EQ(budget.GetUsed(), 0);
    EXPECT_TRUE(account.ChargeTo(thread, 100));
    EXPECT_EQ(budget.GetUsed(), 100);
}

// Script threads charge while the owner moves the account between budgets and resets them:
// at the end every budget is back at zero and was never driven below what others hold.
TEST(ScriptMemoryAccount, ThreadsChargingWhileTheBudgetMovesLeaveNoStaleCharges)
{
    CSkinMemoryBudget first, second;
    ASSERT_TRUE(first.Charge(1000));
    ASSERT_TRUE(second.Charge(1000));
    CScriptMemoryAccount account;
    account.SetBudget(&first);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            CScriptMemoryAccount::SCharge charge;
            unsigned step = unsigned(t) * 7919u;
            while (!stop.load())
            {
                step = step * 1103515245u + 12345u;
                account.ChargeTo(charge, int64_t(step % 4096));
            }
            account.ChargeTo(charge, 0);
        });
    for (int k = 0; k < 2000; ++k)
    {
        account.SetBudget(k % 2 == 0 ? &second : &first);
        if (k % 50 == 0)
        {
            (k % 100 == 0 ? first : second).Reset();
            ASSERT_TRUE((k % 100 == 0 ? first : second).Charge(1000));
        }
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    account.SetBudget(nullptr);
    EXPECT_EQ(first.GetUsed(), 1000);
    EXPECT_EQ(second.GetUsed(), 1000);
}

} // namespace
