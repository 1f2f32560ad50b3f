/*
 * Lets parse runs made one after another draw on one shared budget. The outermost Begin notes the
 * state of the memory budget, the first ForNextRun fixes the budget for the batch, and the
 * matching End drops both.
 */
#include "Velmo/AppEngine/Parser/RunBudgetBatch.h"

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"

namespace Velmo::AppEngine
{

void CRunBudgetBatch::Begin(const CSkinMemoryBudget* skinMemory)
{
    if (depth++ > 0)
        return;
    memory = skinMemory;
    // A refusal from before the batch is not the batch's own, so IsSpent leaves it out.
    memoryExceededBefore = memory != nullptr && memory->WasExceeded();
    refused = false;
}

void CRunBudgetBatch::End()
{
    if (depth > 0 && --depth == 0)
    {
        shared.reset();
        memory = nullptr;
        refused = false;
    }
}

std::weak_ptr<SSkinRunBudget> CRunBudgetBatch::ForNextRun()
{
    if (!shared)
        shared = load.lock();
    if (!shared)
        shared = CSkinParser::MakeRunBudget();
    return shared;
}

bool CRunBudgetBatch::IsSpent() const
{
    if (refused)
        return true;
    // Before its first run, the batch would join the load's budget while that lasts.
    const std::shared_ptr<SSkinRunBudget> budget = shared ? shared : load.lock();
    if (budget && budget->exceeded)
        return true;
    return memory != nullptr && !memoryExceededBefore && memory->WasExceeded();
}

} // namespace Velmo::AppEngine
