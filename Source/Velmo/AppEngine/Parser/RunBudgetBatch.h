#pragma once

#include <memory>
#include <utility>

namespace Velmo::AppEngine
{

class CSkinMemoryBudget;
struct SSkinRunBudget;

// The budget that the runs of one batch share, made one after another by their own parsers
// (a collection's items built for one change of its count): the load's while that lasts,
// else one of the batch's own with a load's limits, so that a batch never builds more than
// a load may. The batch's first run fixes the budget for all of its runs, so that what it
// says of them stays true when the load ends meanwhile. A batch nests; its budget and what
// it learnt go at its outermost End.
class CRunBudgetBatch
{
public:
    void SetLoadBudget(std::weak_ptr<SSkinRunBudget> budget) { load = std::move(budget); }
    // `memory` (may be null): the skin's memory budget, whose refusal during the batch spends
    // the batch too.
    void Begin(const CSkinMemoryBudget* memory);
    void End();
    // The budget the next run joins.
    std::weak_ptr<SSkinRunBudget> ForNextRun();
    // A run of the batch was refused before it built anything (its budget spent, or runs
    // nested too deep; reported where it was): the batch is spent, since every further run
    // would be refused alike.
    void RunRefused() { refused = true; }
    // The batch's budget ran out (reported where it did): it runs nothing more.
    bool IsSpent() const;

private:
    std::weak_ptr<SSkinRunBudget> load;
    std::shared_ptr<SSkinRunBudget> shared;
    const CSkinMemoryBudget* memory = nullptr;
    bool memoryExceededBefore = false;
    bool refused = false;
    int depth = 0;
};

} // namespace Velmo::AppEngine
