/*
 * Checks how a provider calls its listeners, above all when a listener changes or destroys the
 * provider in the middle of a notification. The table cases share one path: a fresh fixture gives
 * one listener an action, a first Notify runs it, a second Notify runs without it, and the letters
 * logged in each pass are compared with the table. Separate tests cover duplicate listeners,
 * disabled notifications, removal with destruction, a throwing listener and a provider deleted
 * from inside its own pass. The last tests put a wrapper between a source and a listener and check
 * when it relays.
 */
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/EventProviderWrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Velmo::Core;

namespace
{

struct CountingCommand : ICommand
{
    void Execute() override
    {
        // Counted before the action runs, so an action that throws or deletes the provider is
        // still counted, and an action can read its own call number.
        ++calls;
        if (action)
            action();
    }
    int calls = 0;
    std::function<void()> action;
};

// Three listeners A, B, C (and a spare D) on one provider. Each listener logs
// its letter and, on its first call only, runs the action the case gives it.
class ReentrantFixture
{
public:
    using Action = std::function<void(ReentrantFixture&)>;

    struct Listener : ICommand
    {
        Listener(ReentrantFixture* owner, int index) : owner(owner), index(index) {}
        // Writes into the fixture, so the fixture's arrays must still exist when a listener dies.
        // They do in the fixture's destructor, because its body runs before its members are
        // destroyed.
        ~Listener() override { owner->destroyed[index] = true; }
        // Touches nothing of its own after the call: the action may delete it.
        void Execute() override { owner->OnExecute(index); }
        ReentrantFixture* owner;
        int index;
    };

    ReentrantFixture()
    {
        for (int i = 0; i < 4; ++i)
            commands[i] = new Listener(this, i);
        for (int i = 0; i < 3; ++i)
            provider.AddListener(commands[i]);
    }
    ~ReentrantFixture()
    {
        // Slots emptied by RemoveAndDestroy are null by now, so a listener destroyed during the
        // test is not deleted a second time.
        for (ICommand*& command : commands)
            if (command)
                delete command;
    }

    void OnExecute(int index)
    {
        // Index 0 gives 'A' and index 3, the spare, gives 'D'.
        log += static_cast<char>('A' + index);
        if (!acted[index] && actions[index])
        {
            // Set before the call, so a nested pass that reaches this listener again only logs its
            // letter. It also keeps the second pass of each case free of actions.
            acted[index] = true;
            actions[index](*this);
        }
    }

    void Remove(int index) { provider.RemoveListener(*commands[index]); }
    // The slot itself is handed over, and the provider sets it to null after deleting the command.
    // Remove, by contrast, dereferences the slot, so it must not be used on a destroyed listener.
    void RemoveAndDestroy(int index) { provider.RemoveListener(commands[index], true); }

    CEventProvider provider;
    ICommand* commands[4] = {};
    Action actions[4];
    bool acted[4] = {};
    bool destroyed[4] = {};
    std::string log;
};

struct ReentrantCase
{
    const char* name;
    int actor;                      // 0 = A, 1 = B, 2 = C
    ReentrantFixture::Action action;
    const char* firstPass;          // letters in call order
    const char* secondPass;         // a plain notification afterwards
};

class ReentrantNotification : public testing::TestWithParam<ReentrantCase>
{
};

TEST_P(ReentrantNotification, CallsListenersInTheExpectedOrder)
{
    const ReentrantCase& c = GetParam();
    ReentrantFixture f;
    f.actions[c.actor] = c.action;

    f.provider.Notify();
    EXPECT_EQ(f.log, c.firstPass);

    // Provider state carries over from the first pass; only the log is reset, so the second pass
    // shows the lasting effect of the action.
    f.log.clear();
    f.provider.Notify();
    EXPECT_EQ(f.log, c.secondPass);
}

// BNotifiesAgain as an example: the outer pass logs A and B, B's nested pass logs A, skips the
// running B and logs C, and the outer pass then ends without calling C again, which gives "ABAC".
// A null action leaves the std::function empty, so OnExecute only logs.
const ReentrantCase kReentrantCases[] = {
    {"NoAction", 0, nullptr, "ABC", "ABC"},
    {"ARemovesB", 0, [](ReentrantFixture& f) { f.Remove(1); }, "AC", "AC"},
    {"BRemovesC", 1, [](ReentrantFixture& f) { f.Remove(2); }, "AB", "AB"},
    {"CRemovesA", 2, [](ReentrantFixture& f) { f.Remove(0); }, "ABC", "BC"},
    {"BRemovesItself", 1, [](ReentrantFixture& f) { f.Remove(1); }, "ABC", "AC"},
    {"ARemovesItselfWithDestroy", 0, [](ReentrantFixture& f) { f.RemoveAndDestroy(0); }, "ABC", "BC"},
    {"CRemovesItselfWithDestroy", 2, [](ReentrantFixture& f) { f.RemoveAndDestroy(2); }, "ABC", "AB"},
    // The nested pass skips the running listener and ends the outer pass.
    {"ANotifiesAgain", 0, [](ReentrantFixture& f) { f.provider.Notify(); }, "ABC", "ABC"},
    {"BNotifiesAgain", 1, [](ReentrantFixture& f) { f.provider.Notify(); }, "ABAC", "ABC"},
    {"CNotifiesAgain", 2, [](ReentrantFixture& f) { f.provider.Notify(); }, "ABCAB", "ABC"},
    // Added while a listener that is not the last one runs: called in the same pass.
    {"AAddsD", 0, [](ReentrantFixture& f) { f.provider.AddListener(f.commands[3]); }, "ABCD", "ABCD"},
    // Added while the last listener runs: only called by the next pass.
    {"CAddsD", 2, [](ReentrantFixture& f) { f.provider.AddListener(f.commands[3]); }, "ABC", "ABCD"},
    // A listener running in the outer pass removed from inside a nested pass.
    {"NestedPassRemovesRunningListener", 0,
     [](ReentrantFixture& f) {
         // Installed from A's action, so B gets it just before the nested pass. That pass skips A,
         // B removes A, C follows and the outer pass ends: "ABC", then "BC".
         f.actions[1] = [](ReentrantFixture& g) { g.Remove(0); };
         f.provider.Notify();
     },
     "ABC", "BC"},
    {"NestedPassDestroysRunningListener", 0,
     [](ReentrantFixture& f) {
         // A is deleted while its own Execute is still on the stack. This works because A's action
         // is stored in the fixture and not in the listener.
         f.actions[1] = [](ReentrantFixture& g) { g.RemoveAndDestroy(0); };
         f.provider.Notify();
     },
     "ABC", "BC"},
};

// GoogleTest builds the test names from these strings, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReentrantNotification, testing::ValuesIn(kReentrantCases),
                         [](const testing::TestParamInfo<ReentrantCase>& info) { return info.param.name; });

TEST(EventProvider, RemovingWithDestroyDeletesTheCommandOnlyThen)
{
    ReentrantFixture f;
    f.actions[0] = [](ReentrantFixture& g) { g.RemoveAndDestroy(0); };
    f.provider.Notify();
    // Has to be read while the fixture is alive, since its destructor deletes the remaining
    // listeners and sets their flags too.
    EXPECT_TRUE(f.destroyed[0]);
    EXPECT_EQ(f.commands[0], nullptr);
    EXPECT_FALSE(f.destroyed[1]);
    EXPECT_FALSE(f.destroyed[2]);
}

// Covers both a list that was never filled and one that became empty again through removal.
TEST(EventProvider, NotifyWithoutListenersDoesNothing)
{
    CEventProvider provider;
    provider.Notify();
    CountingCommand command;
    provider.AddListener(command);
    provider.RemoveListener(command);
    provider.Notify();
    EXPECT_EQ(command.calls, 0);
}

TEST(EventProvider, SameCommandAddedTwiceIsCalledTwiceAndRemovedOnceAtATime)
{
    CEventProvider provider;
    CountingCommand command;
    provider.AddListener(command);
    provider.AddListener(&command);
    provider.Notify();
    EXPECT_EQ(command.calls, 2);
    provider.RemoveListener(command);
    provider.Notify();
    // Two calls from the first pass plus one from the registration that is left.
    EXPECT_EQ(command.calls, 3);
}

TEST(EventProvider, DisabledNotificationsCallNobodyUntilEnabledAgain)
{
    CEventProvider provider;
    CountingCommand a, b;
    provider.AddListener(a);
    provider.EnableNotifications(false);
    // Adding still works while notifications are off. The suppressed Notify is dropped and not
    // caught up later, so each command ends with exactly one call.
    provider.AddListener(b);
    provider.Notify();
    EXPECT_EQ(a.calls + b.calls, 0);
    provider.EnableNotifications(true);
    provider.Notify();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
}

TEST(EventProvider, RemoveWithDestroyOfUnknownCommandDestroysAndClears)
{
    CEventProvider provider;
    CountingCommand listening;
    provider.AddListener(listening);

    bool destroyed = false;
    struct Tracked : ICommand
    {
        explicit Tracked(bool& flag) : flag(flag) {}
        ~Tracked() override { flag = true; }
        void Execute() override {}
        bool& flag;
    };
    ICommand* stranger = new Tracked(destroyed);
    // The command was never added, yet the destroy flag still deletes it and clears the caller's
    // pointer.
    provider.RemoveListener(stranger, true);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(stranger, nullptr);

    ICommand* none = nullptr;
    // A null pointer is accepted as well and leaves the registered listener in place.
    provider.RemoveListener(none, true);
    provider.Notify();
    EXPECT_EQ(listening.calls, 1);
}

TEST(EventProvider, ListenerMayDestroyTheProvider)
{
    auto* provider = new CEventProvider;
    CountingCommand first, second;
    // The provider lives on the heap so that a listener can delete it. After that, the running
    // Notify may not touch its members, and the test must not delete it again.
    first.action = [&] { delete provider; };
    provider->AddListener(first);
    provider->AddListener(second);
    provider->Notify();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0);
}

TEST(EventProvider, NestedListenerMayDestroyTheProvider)
{
    auto* provider = new CEventProvider;
    CountingCommand a, b, c;
    // This runs on each call of a, but does not recurse without end because the nested pass skips
    // the listener that is still running.
    a.action = [&] { provider->Notify(); };
    b.action = [&] { delete provider; };
    provider->AddListener(a);
    provider->AddListener(b);
    provider->AddListener(c);
    provider->Notify();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    // Both the nested and the outer pass have to notice that the provider is gone; if either went
    // on, c would be called.
    EXPECT_EQ(c.calls, 0);
}

TEST(EventProvider, ThrowingListenerLeavesTheProviderUsable)
{
    CEventProvider provider;
    CountingCommand a, b;
    a.action = [&] {
        if (a.calls == 1)
            throw 1;
    };
    provider.AddListener(a);
    provider.AddListener(b);
    // The exception leaves the pass before b is reached. The next pass must call a again, so a may
    // not stay marked as running: a ends at 2 calls and b at 1.
    EXPECT_THROW(provider.Notify(), int);
    provider.Notify();
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);
}

TEST(EventProviderWrapper, RelaysTheCurrentSourceOnly)
{
    CEventProvider first, second;
    CEventProviderWrapper wrapper;
    CountingCommand listener;
    wrapper.AddListener(listener);

    wrapper.SetSource(&first);
    first.Notify();
    EXPECT_EQ(listener.calls, 1);

    wrapper.SetSource(&second);
    // Switching the source has to detach the wrapper from the old one, so this call leaves the
    // count at 1.
    first.Notify();
    EXPECT_EQ(listener.calls, 1);
    second.Notify();
    EXPECT_EQ(listener.calls, 2);

    // Notifying the wrapper directly reaches its listeners without any source being involved.
    wrapper.Notify();
    EXPECT_EQ(listener.calls, 3);

    wrapper.SetSource(nullptr);
    second.Notify();
    EXPECT_EQ(listener.calls, 3);
}

TEST(EventProviderWrapper, SettingTheSameSourceMovesTheRelayToTheEnd)
{
    CEventProvider source;
    CEventProviderWrapper wrapper;
    std::string log;
    CountingCommand before, after, relayed;
    before.action = [&] { log += 'b'; };
    after.action = [&] { log += 'a'; };
    relayed.action = [&] { log += 'w'; };
    wrapper.AddListener(relayed);

    source.AddListener(before);
    wrapper.SetSource(&source);
    source.AddListener(after);
    source.Notify();
    EXPECT_EQ(log, "bwa");

    log.clear();
    // Setting the same source again is not ignored: the wrapper is removed and added anew, so it
    // now comes after the listener that was added later.
    wrapper.SetSource(&source);
    source.Notify();
    EXPECT_EQ(log, "baw");
}

TEST(EventProviderWrapper, DestructionUnregistersFromTheSource)
{
    CEventProvider source;
    CountingCommand other;
    {
        // The inner scope ends the wrapper before the source notifies; a registration left behind
        // would make the source call a dead object.
        CEventProviderWrapper wrapper;
        wrapper.SetSource(&source);
    }
    source.AddListener(other);
    source.Notify();
    EXPECT_EQ(other.calls, 1);
}

} // namespace
