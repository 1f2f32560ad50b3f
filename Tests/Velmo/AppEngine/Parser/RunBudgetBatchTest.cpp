#include "Velmo/AppEngine/Parser/RunBudgetBatch.h"

#include <gtest/gtest.h>

#include <memory>

#include "Velmo/AppEngine/Parser/SkinParser.h"

namespace RunBudgetBatchTestLocal
{

using Velmo::AppEngine::CRunBudgetBatch;
using Velmo::AppEngine::CSkinParser;
using Velmo::AppEngine::SSkinRunBudget;

// The runs of one batch share the budget its first run joined: the load's, which stays the
// batch's when the load ends meanwhile (a queued reload that held it ran in an item's message
// box). Once spent, the batch stays spent; a later batch has one of its own.
TEST(RunBudgetBatch, ItsRunsShareOneBudgetUntilItsEnd)
{
    auto loadBudget = CSkinParser::MakeRunBudget();
    CRunBudgetBatch batch;
    batch.SetLoadBudget(loadBudget);
    batch.Begin(nullptr);
    EXPECT_EQ(batch.ForNextRun().lock(), loadBudget);
    loadBudget->exceeded = true;
    const SSkinRunBudget* spent = loadBudget.get();
    loadBudget.reset();
    EXPECT_TRUE(batch.IsSpent());
    EXPECT_EQ(batch.ForNextRun().lock().get(), spent);
    batch.End();

    batch.Begin(nullptr);
    EXPECT_FALSE(batch.IsSpent());
    const std::shared_ptr<SSkinRunBudget> own = batch.ForNextRun().lock();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->exceeded);
    EXPECT_EQ(own->limit, CSkinParser::MaxExpandedElements);
    batch.End();
}

// A run refused before it built anything (runs nested too deep) spends its batch: every
// further run would be refused alike. The next batch starts afresh.
TEST(RunBudgetBatch, ARefusedRunSpendsTheBatch)
{
    CRunBudgetBatch batch;
    batch.Begin(nullptr);
    batch.Begin(nullptr); // nested: the same batch
    batch.ForNextRun();
    batch.RunRefused();
    batch.End();
    EXPECT_TRUE(batch.IsSpent());
    batch.End();
    batch.Begin(nullptr);
    EXPECT_FALSE(batch.IsSpent());
    batch.End();
}

} // namespace RunBudgetBatchTestLocal
