#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"

namespace Velmo::AppEngine
{
namespace
{

TEST(SkinMemoryBudget, RefusesAChargeOverTheLimitAndRemembersIt)
{
    CSkinMemoryBudget budget;
    budget.SetLimit(100);
    EXPECT_TRUE(budget.Charge(60));
    EXPECT_FALSE(budget.Charge(41));
    EXPECT_EQ(budget.GetUsed(), 60);
    EXPECT_TRUE(budget.WasExceeded());
    EXPECT_TRUE(budget.Charge(40));
    // Overflow of the sum is a refusal, not a wrap.
    EXPECT_FALSE(budget.Charge(INT64_MAX));
    budget.Release(1000);
    EXPECT_EQ(budget.GetUsed(), 0);
    budget.Reset();
    EXPECT_FALSE(budget.WasExceeded());
    EXPECT_EQ(budget.GetLimit(), 100);
}

TEST(SkinMemoryBudget, ThreadsChargingTogetherNeverPassTheLimit)
{
    CSkinMemoryBudget budget;
    budget.SetLimit(1000);
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                if (budget.Charge(1))
                {
                    ++granted;
                    if (i % 2 == 0)
                    {
                        budget.Release(1);
                        --granted;
                    }
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(budget.GetUsed(), 1000);
    EXPECT_EQ(budget.GetUsed(), granted.load());
}

// Places of worker models are taken and given back from several threads at once (a worker
// may go on its own thread): never more than the limit at once, and all back in the end.
TEST(SkinMemoryBudget, WorkerModelPlacesTakenTogetherNeverPassTheLimit)
{
    CSkinMemoryBudget budget;
    std::atomic<int> held{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                if (budget.TakeWorkerModel())
                {
                    const int now = ++held;
                    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
                    {
                    }
                    --held;
                    budget.GiveBackWorkerModel();
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(most.load(), CSkinMemoryBudget::MaxWorkerModels);
    for (int i = 0; i < CSkinMemoryBudget::MaxWorkerModels; ++i)
        EXPECT_TRUE(budget.TakeWorkerModel());
    EXPECT_FALSE(budget.TakeWorkerModel());
    budget.GiveBackWorkerModel();
    EXPECT_TRUE(budget.TakeWorkerModel());
}

TEST(SkinMemoryBudget, TheModelOffersOneBudgetThatClearStartsAfresh)
{
    CSkinModel model(nullptr, nullptr, nullptr);
    ISkinModel& base = model;
    EXPECT_TRUE(base.GetMemoryBudget().Charge(10));
    EXPECT_FALSE(base.GetMemoryBudget().Charge(CSkinMemoryBudget::DefaultLimit));
    model.Clear();
    EXPECT_EQ(base.GetMemoryBudget().GetUsed(), 0);
    EXPECT_FALSE(base.GetMemoryBudget().WasExceeded());
}

// A model's script engine charges the budget the model uses (a sub-skin's: its skin's) while
// it lives; one the budget cannot take is not made.
TEST(SkinMemoryBudget, AScriptEngineChargesTheModelsBudgetWhileItLives)
{
    IAppScriptEngineFactory& engines = AppEngineAngelScript::CASAppScriptEngineFactory::Instance();
    CSkinModel skin(nullptr, nullptr, nullptr);
    CSkinModel first(nullptr, nullptr, nullptr), second(nullptr, nullptr, nullptr);
    CSkinMemoryBudget& budget = skin.GetMemoryBudget();
    budget.SetLimit(CSkinModel::ScriptEngineBytes * 3 / 2);
    for (CSkinModel* model : {&first, &second})
        model->SetScriptEngineFactory(&engines);

    // Made on a budget of its own, then moved along with the model's objects.
    ASSERT_NE(first.GetScriptEngine(), nullptr);
    EXPECT_EQ(first.GetMemoryBudget().GetUsed(), CSkinModel::ScriptEngineBytes);
    first.ShareMemoryBudget(&budget);
    EXPECT_EQ(budget.GetUsed(), CSkinModel::ScriptEngineBytes);
    EXPECT_EQ(budget.GetScriptEngines(), 1);

    second.ShareMemoryBudget(&budget);
    EXPECT_EQ(second.GetScriptEngine(), nullptr);
    EXPECT_TRUE(budget.WasExceeded());
    EXPECT_EQ(budget.GetUsed(), CSkinModel::ScriptEngineBytes);

    first.Clear();
    EXPECT_EQ(budget.GetUsed(), 0);
    EXPECT_NE(second.GetScriptEngine(), nullptr);
    EXPECT_EQ(budget.GetUsed(), CSkinModel::ScriptEngineBytes);
    second.ShareMemoryBudget(nullptr);
    EXPECT_EQ(budget.GetUsed(), 0);
    EXPECT_EQ(budget.GetScriptEngines(), 0);

    // However little memory they take, a skin keeps only so many engines at once.
    CSkinMemoryBudget kept;
    unsigned load = 0;
    for (int i = 0; i < CSkinMemoryBudget::MaxScriptEngines; ++i)
        EXPECT_TRUE(kept.TakeScriptEngine(1, load));
    EXPECT_FALSE(kept.TakeScriptEngine(1, load));
    kept.GiveBackScriptEngine(load, 1);
    EXPECT_TRUE(kept.TakeScriptEngine(1, load));
    EXPECT_FALSE(kept.WasExceeded());
    EXPECT_EQ(kept.GetUsed(), CSkinMemoryBudget::MaxScriptEngines);
}

} // namespace
} // namespace Velmo::AppEngine
