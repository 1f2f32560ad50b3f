/*
 * Tests when an action runs its command, what its events report, and who destroys the commands and
 * icons handed to it. Listeners and commands are both CFunctionCommand objects, whose run counts
 * are compared with the expected numbers. Ownership is checked with counters that live outside the
 * tested scope, so they can still be read after the action is gone. The second argument beside a
 * command or icon decides ownership: 1 hands the object over, 0 only lends it.
 */
#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "DescriptorTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/Graphics/SimpleDrawers.h"

using namespace Velmo;
using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CNotificationCounter;

namespace
{

// Adds itself to the caller's counter while it lives. The counter is held by reference and must
// therefore outlive every icon, including those an action destroys.
class CCountedIcon : public Graphics::C2DEmptyGraphics
{
public:
    explicit CCountedIcon(int& alive) : C2DEmptyGraphics(true, false), m_alive(alive) { ++m_alive; }
    ~CCountedIcon() override { --m_alive; }

private:
    int& m_alive;
};

} // namespace

TEST(Action, EnableNotifiesOnlyOnChange)
{
    // An action starts enabled, so a first Enable(true) is no change. In the last case false,
    // true, true, false gives 3 notifications, because the third call repeats the state.
    const struct
    {
        std::initializer_list<bool> calls;
        int notifications;
        bool enabled;
    } cases[] = {
        {{true}, 0, true},
        {{false}, 1, false},
        {{false, false}, 1, false},
        {{false, true}, 2, true},
        {{false, true, true, false}, 3, false},
    };
    for (const auto& c : cases)
    {
        CAction action(nullptr, 0);
        EXPECT_TRUE(action.IsEnabled());
        CNotificationCounter counter(action.GetEnableChangedEvent());
        for (bool enabled : c.calls)
            action.Enable(enabled);
        EXPECT_EQ(counter.count, c.notifications);
        EXPECT_EQ(action.IsEnabled(), c.enabled);
    }
}

// Two running events mean one start and one end. A nested Execute runs the command a second time
// but adds no events, and a start listener that disconnects the action stops the command while the
// end is still reported.
TEST(Action, ExecuteRunsTheCommandAndReportsStartAndEndOnce)
{
    struct Case
    {
        const char* situation;
        // Gets the action, its command and a listener of the running-changed event.
        std::function<void(CAction&, CFunctionCommand&, CFunctionCommand&)> prepare;
        int commandRuns;
        int runningEvents;
    };
    const Case cases[] = {
        {"enabled", [](CAction&, CFunctionCommand&, CFunctionCommand&) {}, 1, 2},
        {"disabled", [](CAction& a, CFunctionCommand&, CFunctionCommand&) { a.Enable(false); }, 0, 0},
        {"disconnected", [](CAction& a, CFunctionCommand&, CFunctionCommand&) { a.Disconnect(); }, 0, 0},
        {"without command", [](CAction& a, CFunctionCommand&, CFunctionCommand&) { a.SetCommand(nullptr, 0); }, 0, 0},
        {"command runs its own action again",
         [](CAction& a, CFunctionCommand& command, CFunctionCommand&) {
             command.function = [&a, &command] {
                 // The run is counted before the function is called, so this is true in the first
                 // run only; without the condition the nesting would not end.
                 if (command.runs == 1)
                     a.Execute();
             };
         },
         2, 2},
        {"start listener disconnects the action",
         [](CAction& a, CFunctionCommand&, CFunctionCommand& listener) { listener.function = [&a] { a.Disconnect(); }; },
         0, 2},
    };
    for (const Case& c : cases)
    {
        CFunctionCommand command;
        CAction action(&command, 0);
        CFunctionCommand listener;
        action.GetRunningChangedEvent().AddListener(listener);
        c.prepare(action, command, listener);
        action.Execute();
        EXPECT_EQ(command.runs, c.commandRuns) << c.situation;
        EXPECT_EQ(listener.runs, c.runningEvents) << c.situation;
        EXPECT_FALSE(action.IsRunning()) << c.situation;
        // The listener is declared after the action and so is destroyed first; it has to leave the
        // event before that.
        action.GetRunningChangedEvent().RemoveListener(listener);
    }
}

TEST(Action, ListenersAndTheCommandSeeTheRunningState)
{
    CAction action(nullptr, 0);
    std::vector<bool> seenByListener;
    CFunctionCommand listener([&] { seenByListener.push_back(action.IsRunning()); });
    action.GetRunningChangedEvent().AddListener(listener);
    bool seenByCommand = false;
    action.SetCommand(new CFunctionCommand([&] { seenByCommand = action.IsRunning(); }), 1);

    action.Execute();
    EXPECT_TRUE(seenByCommand);
    EXPECT_EQ(seenByListener, (std::vector<bool>{true, false}));
    action.GetRunningChangedEvent().RemoveListener(listener);
}

TEST(Action, OwnedCommandsAreDestroyedByDisconnectReplacementAndDestruction)
{
    // Counts up to 4: Disconnect destroys the first command, the last SetCommand destroys the one
    // before it, and the end of the scope adds the borrowed command and the last owned one.
    std::atomic<int> destroyed{0};
    {
        CAction action(new CFunctionCommand({}, &destroyed), 1);
        action.Disconnect();
        EXPECT_EQ(destroyed, 1);
        // With its command already destroyed, the action must do nothing here.
        action.Execute();

        CFunctionCommand borrowed({}, &destroyed);
        action.SetCommand(&borrowed, 0);
        action.SetCommand(new CFunctionCommand({}, &destroyed), 1);
        EXPECT_EQ(destroyed, 1);
        action.SetCommand(new CFunctionCommand({}, &destroyed), 1);
        EXPECT_EQ(destroyed, 2);
    }
    // The last owned command and then the borrowed one, at the end of the scope.
    EXPECT_EQ(destroyed, 4);
}

TEST(ActionInfo, IconIsOwnedOnRequestAndChangesItWithoutNotifying)
{
    int alive = 0;
    {
        CAction action(nullptr, 0);
        CActionInfo& info = action.GetInfo();
        EXPECT_EQ(info.GetIcon(), nullptr);
        EXPECT_STREQ(action.GetInfo().GetName(), "");

        CNotificationCounter counter(info.GetInfoChangedEvent());
        info.SetIcon(new CCountedIcon(alive), 1);
        // Setting the icon already held must not destroy it, or the action would keep a dangling
        // pointer.
        info.SetIcon(info.GetIcon(), 1);
        EXPECT_EQ(alive, 1);
        CCountedIcon borrowed(alive);
        info.SetIcon(&borrowed, 0);
        // The owned icon was destroyed when replaced, which leaves only the borrowed one.
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(static_cast<const CAction&>(action).GetInfo().GetIcon(), &borrowed);
        info.SetIcon(new CCountedIcon(alive), 1);
        EXPECT_EQ(counter.count, 0);

        info.SetName("Next preset");
        info.SetComment("Loads the next preset");
        EXPECT_EQ(counter.count, 2);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);

    CActionInfo named("Load", "Loads a file", new CCountedIcon(alive), 1);
    EXPECT_STREQ(named.GetName(), "Load");
    EXPECT_EQ(named.GetMetadata(), nullptr);
    EXPECT_EQ(alive, 1);
}
