#include "Velmo/AppEngine/ModelFactory/ActionTrigger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace
{

using namespace Velmo;
using AppEngine::CActionTrigger;

// A capture whose gesture the test switches on and off; it records what the trigger calls.
// Thread-safe, for the stress test.
class CRecordingCapture : public Core::ICapture
{
public:
    Core::IEventProvider& GetCaptureBeginEvent() override { return begin; }
    Core::IEventProvider& GetCaptureEndEvent() override { return end; }
    bool IsCapturing() const override { return gesture; }
    void BeginCapture() override { ++begins; }
    void EndCapture() override { ++ends; }

    std::atomic<bool> gesture{false};
    std::atomic<int> begins{0};
    std::atomic<int> ends{0};

private:
    Core::CEventProvider begin, end;
};

// An action that counts its runs and records whether a gesture was open around them.
struct SAction
{
    CRecordingCapture* capture = nullptr;
    std::vector<int> openCaptures; // begins - ends seen by each run
    Tests::CFunctionCommand command{[this] {
        if (capture != nullptr)
            openCaptures.push_back(capture->begins - capture->ends);
    }};
    DataModel::Objects::CAction action{&command, 0};
    int Runs() const { return command.runs; }
};

// A refusing invoker: every asynchronous run is dropped at once.
class CRefusingInvoker : public System::IThreadInvoker
{
public:
    bool InvokeAndWait(Core::ICommand*, int) override { return false; }
    bool InvokeAsync(Core::ICommand* command, int ownership) override
    {
        if (ownership == 1)
            delete command;
        return false;
    }
    bool IsInvokerThread() override { return false; }
};

TEST(ActionTrigger, ConditionGatesEveryRun)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.5, 1}, {-1.0, 1}, {nan, 0}};
    for (const auto& [value, runs] : cases)
    {
        SAction a;
        Core::CEventProvider event;
        DataModel::Objects::CCaptureParam condition;
        condition.GetInfo().SetMin(-10);
        condition.GetInfo().SetMax(10);
        condition.SetValue(value);
        CActionTrigger trigger(nullptr, nullptr);
        trigger.SetAction(&a.action);
        trigger.SetCondition(&condition);
        trigger.SetEventSource(&event);
        event.Notify();
        EXPECT_EQ(a.Runs(), runs) << value;
        trigger.Disconnect();
    }
}

TEST(ActionTrigger, PauseKeepsOneRunForTheResumeAndEvaluatesTheConditionThen)
{
    SAction a;
    Core::CEventProvider event;
    DataModel::Objects::CCaptureParam condition;
    condition.GetInfo().SetMax(1);
    condition.SetValue(1);
    CActionTrigger trigger(nullptr, nullptr);
    trigger.SetAction(&a.action);
    trigger.SetCondition(&condition);
    trigger.SetEventSource(&event);

    trigger.Pause(true);
    trigger.Pause(false); // nothing happened meanwhile
    EXPECT_EQ(a.Runs(), 0);

    trigger.Pause(true);
    for (int i = 0; i < 3; ++i)
        event.Notify();
    EXPECT_EQ(a.Runs(), 0);
    trigger.Pause(false);
    EXPECT_EQ(a.Runs(), 1);

    trigger.Pause(true);
    event.Notify();
    condition.SetValue(0); // false by the time of the resume
    trigger.Pause(false);
    EXPECT_EQ(a.Runs(), 1);
    EXPECT_FALSE(trigger.IsPending());

    // A second source replaces the first; null leaves it.
    Core::CEventProvider other;
    condition.SetValue(1);
    trigger.SetEventSource(&other);
    event.Notify();
    other.Notify();
    EXPECT_EQ(a.Runs(), 2);
    trigger.SetEventSource(nullptr);
    other.Notify();
    EXPECT_EQ(a.Runs(), 2);
}

TEST(ActionTrigger, RunsNestInTheUsersGesture)
{
    SAction a;
    CRecordingCapture capture;
    a.capture = &capture;
    Core::CEventProvider event;
    CActionTrigger trigger(nullptr, &capture);
    trigger.SetAction(&a.action);
    trigger.SetEventSource(&event);

    event.Notify(); // no gesture: neither call
    EXPECT_EQ(capture.begins + capture.ends, 0);
    capture.gesture = true;
    event.Notify();
    EXPECT_EQ(capture.begins, 1);
    EXPECT_EQ(capture.ends, 1);
    EXPECT_EQ(a.openCaptures, (std::vector<int>{0, 1})); // begun before the action, ended after
    trigger.Disconnect();
}

TEST(ActionTrigger, AsynchronousRunsGoThroughTheInvoker)
{
    Tests::CManualThreadInvoker invoker;
    SAction a;
    CRecordingCapture capture;
    Core::CEventProvider event;
    {
        CActionTrigger trigger(&invoker, &capture);
        trigger.SetAction(&a.action);
        trigger.SetAsync(true);
        trigger.SetEventSource(&event);
        capture.gesture = true;
        event.Notify();
        EXPECT_EQ(a.Runs(), 0); // not inside the notification
        EXPECT_EQ(trigger.GetCaptureCount(), 1);
        EXPECT_EQ(invoker.RunPending(), 1);
        EXPECT_EQ(a.Runs(), 1);
        EXPECT_EQ(capture.ends, 1);

        // Async without invoker: at once.
        CActionTrigger direct(nullptr, nullptr);
        direct.SetAction(&a.action);
        direct.SetAsync(true);
        direct.Execute();
        EXPECT_EQ(a.Runs(), 2);

        // Refused by the invoker: no run, and the capture it began is ended.
        CRefusingInvoker refusing;
        CActionTrigger refused(&refusing, &capture);
        refused.SetAction(&a.action);
        refused.SetAsync(true);
        refused.Execute();
        EXPECT_EQ(a.Runs(), 2);
        EXPECT_EQ(capture.begins, 2);
        EXPECT_EQ(capture.ends, 2);
        EXPECT_EQ(refused.GetCaptureCount(), 0);

        // A run dropped unrun by the invoker ends its capture too.
        trigger.Execute();
        invoker.Clear();
        EXPECT_EQ(capture.begins, 3);
        EXPECT_EQ(capture.ends, 3);
        trigger.Disconnect();
    }
}

// Runs queued when the trigger is disconnected or destroyed never reach it; a run that
// finds the trigger paused ends its capture.
TEST(ActionTrigger, QueuedRunsEndTheirCapturesAndNeverReachAGoneTrigger)
{
    Tests::CManualThreadInvoker invoker;
    SAction a;
    CRecordingCapture capture;
    capture.gesture = true;

    {
        CActionTrigger trigger(&invoker, &capture);
        trigger.SetAction(&a.action);
        trigger.SetAsync(true);
        trigger.Execute();
        trigger.Execute();
        EXPECT_EQ(trigger.GetCaptureCount(), 2);
        trigger.Disconnect(); // both captures end here
        EXPECT_EQ(capture.ends, 2);
        EXPECT_EQ(invoker.RunPending(), 2);
        EXPECT_EQ(a.Runs(), 0);
        EXPECT_EQ(capture.ends, 2);
    }

    {
        auto trigger = std::make_unique<CActionTrigger>(&invoker, &capture);
        trigger->SetAction(&a.action);
        trigger->SetAsync(true);
        trigger->Execute();
        trigger.reset(); // destroyed with a run queued: its capture ends with it
        EXPECT_EQ(capture.begins, capture.ends);
        EXPECT_EQ(invoker.RunPending(), 1);
        EXPECT_EQ(a.Runs(), 0);
    }

    {
        CActionTrigger trigger(&invoker, &capture);
        trigger.SetAction(&a.action);
        trigger.SetAsync(true);
        const int ends = capture.ends;
        trigger.Execute();
        trigger.Pause(true);
        invoker.RunPending(); // finds the trigger paused
        EXPECT_EQ(a.Runs(), 0);
        EXPECT_EQ(capture.ends, ends + 1);
        EXPECT_EQ(trigger.GetCaptureCount(), 0);
        capture.gesture = false;
        trigger.Pause(false); // replays once, outside any gesture now
        invoker.RunPending();
        EXPECT_EQ(a.Runs(), 1);
        EXPECT_EQ(capture.begins, capture.ends);
        trigger.Disconnect();
    }
}

// Events fire on two threads while the invoker's thread runs the queued runs and the owner
// pauses, resumes, disconnects and destroys triggers: every capture begun is ended, and no
// run reaches a trigger after its disconnection.
TEST(ActionTrigger, StressEventsRunsPausesAndTeardownOnSeveralThreads)
{
    CRecordingCapture capture;
    capture.gesture = true;
    std::atomic<int> runs{0};
    Tests::CFunctionCommand command([&] { ++runs; });
    DataModel::Objects::CAction action(&command, 0);

    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> stop{false};
        std::atomic<int> queued{0};
        std::unique_ptr<CActionTrigger> trigger;
        {
            Tests::CManualThreadInvoker invoker; // its thread is this one
            trigger = std::make_unique<CActionTrigger>(&invoker, &capture);
            trigger->SetAction(&action);
            trigger->SetAsync(true);
            std::vector<std::thread> firing;
            for (int t = 0; t < 2; ++t)
                firing.emplace_back([&] {
                    for (int i = 0; i < 200 && !stop; ++i)
                    {
                        trigger->Execute();
                        ++queued;
                    }
                });
            std::thread pauser([&] {
                for (int i = 0; i < 100 && !stop; ++i)
                    trigger->Pause(i % 2 == 0);
                trigger->Pause(false);
            });
            while (queued < 200)
                invoker.RunPending();
            pauser.join();
            // Resumed for good: a run now reaches the action.
            const int runsBefore = runs;
            trigger->Execute();
            invoker.RunPending();
            EXPECT_GT(runs, runsBefore);
            trigger->Disconnect(); // while events may still fire and runs are queued
            const int runsAtDisconnect = runs;
            for (std::thread& thread : firing)
                thread.join();
            stop = true;
            // Runs queued before the disconnection reach nothing; those of later events find
            // no action. Either way the action never runs again.
            invoker.RunPending();
            EXPECT_EQ(runs, runsAtDisconnect);
            trigger->Disconnect();
            EXPECT_EQ(trigger->GetCaptureCount(), 0);
            trigger.reset();
        }
        EXPECT_EQ(capture.begins, capture.ends) << round;
    }
}

} // namespace
