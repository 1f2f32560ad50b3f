/*
 * Checks sequences of actions, the running state of wrapped custom actions, and an invoker whose
 * pending posts can be settled early. The sequence tests build a model text with SActionTestModel
 * and compare its marks and messages. The wrapper test completes runs of CAsyncAction by hand
 * while SRunningWatch records each change. The invoker tests post to a manual target that runs
 * nothing until RunPending is called, so a test decides whether the target or CancelAll gets to a
 * post first.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/AppEngine/Actions/CancellableThreadInvoker.h"
#include "Velmo/AppEngine/Actions/CustomActionWrapper.h"
#include "Velmo/AppEngine/Actions/SequenceAction.h"
#include "Velmo/Core/EventProvider.h"
#include "ActionTestModel.h"

namespace
{

using namespace Velmo;

// Sequence from a model text: order, repeats, the errors of unresolved pieces, and that the
// actions that did resolve still run.
TEST(SequenceAction, RunsItsActionsInOrderFromAModel)
{
    struct SCase
    {
        // `ids` goes into action_ids, `linked` is the expected result of Build, and `marks` is the
        // recorded names run together.
        const char* ids;
        bool linked;
        const char* marks;
        const char* errors;
    };
    // The closing separator in "a;b;" yields an empty third id, so its error has nothing before
    // the colon. In "a;p;b" the id exists but names a PARAM. Both builds fail, yet a and b still
    // run and leave "ab".
    const SCase cases[] = {
        {"a;b;a", true, "aba", ""},
        {"a;b;", false, "ab", ": Unknown identifier (object does not exist)."},
        {"a;p;b", false, "ab", "p: Unknown action identifier (wrong object type)."},
    };
    for (const SCase& c : cases)
    {
        // A new model for each case, so that marks and messages start empty.
        Tests::SActionTestModel m;
        const bool ok = m.Build(std::string("<PARAM id='p'/><ACTION type='Mark' id='a' name='a'/>"
                                            "<ACTION type='Mark' id='b' name='b'/><ACTION type='Sequence' id='s' "
                                            "action_ids='") +
                                c.ids + "'/>");
        EXPECT_EQ(ok, c.linked) << c.ids;
        EXPECT_EQ(m.Messages(), c.errors) << c.ids;
        DataModel::Objects::IAction* sequence = m.Action("s");
        ASSERT_NE(sequence, nullptr) << c.ids;
        sequence->Execute();
        std::string marks;
        for (const std::string& mark : m.marks)
            marks += mark;
        EXPECT_EQ(marks, c.marks) << c.ids;
    }
}

TEST(SequenceAction, CreationErrors)
{
    for (const char* body : {"<ACTION type='Sequence' action_ids='a'/>", "<ACTION type='Sequence' id='s'/>"})
    {
        Tests::SActionTestModel m;
        EXPECT_FALSE(m.Build(body)) << body;
        // The two bodies lack one attribute each: the one with an id has no action_ids, the other
        // has no id. The expected message is chosen by which body it is.
        EXPECT_EQ(m.Messages(), std::string(body).find("id='s'") != std::string::npos
                                    ? "cannot create action: action_ids attribute should be a valid list of "
                                      "actions identifiers"
                                    : "Cannot create action of type Sequence: id field is empty.")
            << body;
        EXPECT_EQ(m.Action("s"), nullptr);
    }
}

// An asynchronous custom action: one completion per run, fired later, inside Execute, or by
// Disconnect.
class CAsyncAction : public AppEngine::CBaseCustomAction
{
public:
    Core::CEventProvider completion;
    int runs = 0;
    bool completeAtOnce = false;
    // Runs started whose completion has not fired yet; a run that completes inside Execute is
    // never counted.
    int owed = 0;
    void Execute() override
    {
        ++runs;
        if (completeAtOnce)
            completion.Notify();
        else
            ++owed;
    }
    void CompleteOne()
    {
        // Lowered before the notification, so a listener that calls Disconnect from within it does
        // not complete the same run twice.
        --owed;
        completion.Notify();
    }
    bool Connect(AppEngine::IAppModelConnect&) override { return true; }
    void Disconnect() override
    {
        // Pays out the remaining completions, which keeps the count at one for each run even when
        // the action is cut off.
        while (owed > 0)
            CompleteOne();
    }
    Core::IEventProvider* GetCompletionEvent() override { return &completion; }
};

// Records the running state at each change event. It unsubscribes in its destructor, so it must be
// declared after the action it watches, and the listener captures `this`, so it must stay where it
// was built.
struct SRunningWatch
{
    DataModel::Objects::CAction& action;
    std::vector<bool> seen;
    Tests::CFunctionCommand listener{[this] { seen.push_back(action.IsRunning()); }};
    explicit SRunningWatch(DataModel::Objects::CAction& action) : action(action)
    {
        action.GetRunningChangedEvent().AddListener(listener);
    }
    ~SRunningWatch() { action.GetRunningChangedEvent().RemoveListener(listener); }
};

TEST(CustomActionWrapper, RunningCoversEveryRunUntilItsCompletion)
{
    // The test keeps the bare pointer to fire completions and read `runs`, and leaves deletion to
    // others.
    auto* custom = new CAsyncAction();
    AppEngine::CCustomActionWrapper wrapper(custom);
    SRunningWatch watch(wrapper);
    wrapper.Execute();
    wrapper.Execute();
    EXPECT_TRUE(wrapper.IsRunning());
    custom->CompleteOne();
    EXPECT_TRUE(wrapper.IsRunning());
    custom->CompleteOne();
    EXPECT_FALSE(wrapper.IsRunning());
    // Two overlapping runs give only two events: one when the first starts and one when the last
    // completes. The first completion leaves a run open and reports nothing.
    EXPECT_EQ(watch.seen, (std::vector<bool>{true, false}));

    // A run that completes inside Execute ends with Execute.
    custom->completeAtOnce = true;
    wrapper.Execute();
    EXPECT_FALSE(wrapper.IsRunning());
    EXPECT_EQ(watch.seen, (std::vector<bool>{true, false, true, false}));

    // Disabled: no run. Disconnect settles what is owed and the wrapper stops running.
    custom->completeAtOnce = false;
    wrapper.Enable(false);
    wrapper.Execute();
    // Two overlapping runs and the immediate one make 3; the call while disabled added none.
    EXPECT_EQ(custom->runs, 3);
    wrapper.Enable(true);
    wrapper.Execute();
    EXPECT_TRUE(wrapper.IsRunning());
    wrapper.Disconnect();
    EXPECT_FALSE(wrapper.IsRunning());
    wrapper.Execute();
    // The run after enabling again made it 4; once disconnected, Execute no longer reaches the
    // action.
    EXPECT_EQ(custom->runs, 4);
    EXPECT_EQ(watch.seen, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(CancellableThreadInvoker, PostsRunOnceEitherByTheTargetOrByCancelAll)
{
    Tests::CManualThreadInvoker target;
    std::vector<int> ran;
    int destroyed = 0;
    // Logs its id when run and counts its destruction, so that a post run twice, lost or leaked
    // shows in the numbers.
    struct SCounted : Core::ICommand
    {
        std::vector<int>& ran;
        int& destroyed;
        int id;
        SCounted(std::vector<int>& ran, int& destroyed, int id) : ran(ran), destroyed(destroyed), id(id) {}
        ~SCounted() override { ++destroyed; }
        void Execute() override { ran.push_back(id); }
    };
    {
        System::CCancellableThreadInvoker invoker(&target);
        // A heap command posted with 1 is destroyed after its run, as the count shows; the next
        // test posts stack commands with 0.
        ASSERT_TRUE(invoker.InvokeAsync(new SCounted(ran, destroyed, 0), 1));
        EXPECT_EQ(target.RunPending(), 1);
        EXPECT_EQ(ran, std::vector<int>{0});
        EXPECT_EQ(destroyed, 1);

        for (int id = 1; id <= 3; ++id)
            ASSERT_TRUE(invoker.InvokeAsync(new SCounted(ran, destroyed, id), 1));
        // Disabling first keeps new posts out, so CancelAll works on a set that no longer grows.
        // It runs the three pending posts instead of dropping them.
        invoker.SetEnabled(false);
        invoker.CancelAll();
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
        // The target is pumped once more to show that whatever it still holds for posts 1 to 3
        // neither runs nor destroys them a second time.
        target.RunPending();
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(destroyed, 4);

        // A refused post is not taken over, even with 1; deleting this stack object would be an
        // error.
        SCounted refused(ran, destroyed, 9);
        EXPECT_FALSE(invoker.InvokeAsync(&refused, 1));
    }
    EXPECT_EQ(destroyed, 5); // only the refused one, on the stack
}

// A post run by CancelAll may use the invoker (post again, cancel again) without deadlock.
TEST(CancellableThreadInvoker, APostMayReachTheInvokerWhileCancelAllRunsIt)
{
    Tests::CManualThreadInvoker target;
    System::CCancellableThreadInvoker invoker(&target);
    bool refused = false;
    Tests::CFunctionCommand inner([] {});
    // Runs inside the outer CancelAll, when the invoker is already disabled, so the post of
    // `inner` must be refused. The nested CancelAll has to return without waiting for the outer
    // one.
    Tests::CFunctionCommand post([&] {
        refused = !invoker.InvokeAsync(&inner, 0);
        invoker.CancelAll();
    });
    ASSERT_TRUE(invoker.InvokeAsync(&post, 0));
    invoker.SetEnabled(false);
    invoker.CancelAll();
    EXPECT_TRUE(refused);
    EXPECT_EQ(target.RunPending(), 1); // the inert copy
}

// Workers post while the owner thread pumps and finally settles: every post runs exactly once.
TEST(CancellableThreadInvoker, ThreadsMeet)
{
    Tests::CManualThreadInvoker target;
    std::atomic<int> runs{0};
    constexpr int workers = 4, posts = 500;
    {
        System::CCancellableThreadInvoker invoker(&target);
        // Raised by several workers at once, hence atomic. How many of the 2000 posts get in
        // depends on timing, so the runs are compared with this count and not with a fixed number.
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                for (int i = 0; i < posts; ++i)
                {
                    auto* command = new Tests::CFunctionCommand([&] { ++runs; });
                    if (invoker.InvokeAsync(command, 1))
                        ++accepted;
                    else
                        delete command; // a refused post stays the caller's
                }
            });
        // Pumps while the workers may still be posting, so that posting and running overlap.
        for (int i = 0; i < 50; ++i)
            target.RunPending();
        // Comes before the joins, so posts may be refused in mid-stream and both branches of the
        // workers can be taken.
        invoker.SetEnabled(false);
        for (std::thread& thread : threads)
            thread.join();
        // Called only after the joins: no thread can post any more, so everything accepted has
        // either run or is settled here. The last pump must then add no run.
        invoker.CancelAll();
        target.RunPending();
        EXPECT_EQ(runs.load(), accepted.load());
    }
}

} // namespace
