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
    memoryExceededBefore = memory != nullptr && memory->WasExceeded();
}

void CRunBudgetBatch::End()
{
    if (depth > 0 && --depth == 0)
    {
        own.reset();
        memory = nullptr;
    }
}

std::weak_ptr<SSkinRunBudget> CRunBudgetBatch::ForNextRun()
{
    if (std::shared_ptr<SSkinRunBudget> running = load.lock())
        return running;
    if (!own)
        own = CSkinParser::MakeRunBudget();
    return own;
}

bool CRunBudgetBatch::IsSpent() const
{
    const std::shared_ptr<SSkinRunBudget> budget = own ? own : load.lock();
    if (budget && budget->exceeded)
        return true;
    return memory != nullptr && !memoryExceededBefore && memory->WasExceeded();
}

} // namespace Velmo::AppEngine
