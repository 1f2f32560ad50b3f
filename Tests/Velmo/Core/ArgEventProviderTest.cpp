/*
 * Checks how a provider passes one argument to its listeners, and what happens when a listener
 * changes the list during a pass. The fixture registers a, b and c, and each call adds the
 * listener's letter and the argument to a log, so the log text shows who ran and in which order.
 */
#include "Velmo/Core/ArgEventProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Velmo::Core;

namespace
{

struct Listener : TIArgCommand<int>
{
    Listener(std::string& log, char name) : log(log), name(name) {}
    void Execute(int argument) override
    {
        log += name;
        log += std::to_string(argument);
        // The action runs last because it may delete this listener; Execute reads no member after
        // it.
        if (action)
            action(argument);
    }
    std::string& log;
    char name;
    std::function<void(int)> action;
};

struct ArgEventProviderTest : testing::Test
{
    ArgEventProviderTest() : a(log, 'a'), b(log, 'b'), c(log, 'c')
    {
        provider.AddListener(a);
        provider.AddListener(b);
        provider.AddListener(c);
    }
    std::string log;
    Listener a, b, c;
    // Declared last, so it is destroyed before the listeners it refers to.
    TArgEventProvider<int> provider;
};

TEST_F(ArgEventProviderTest, PassesTheArgumentInOrder)
{
    provider.Notify(4);
    EXPECT_EQ(log, "a4b4c4");
}

TEST_F(ArgEventProviderTest, RemovalTakesOutEveryEntryOfTheCommand)
{
    provider.AddListener(&a);
    provider.RemoveListener(a);
    provider.Notify(1);
    EXPECT_EQ(log, "b1c1");

    TIArgCommand<int>* pointer = &b;
    provider.AddListener(pointer);
    provider.RemoveListener(pointer, false);
    EXPECT_EQ(pointer, &b);
    log.clear();
    provider.Notify(2);
    EXPECT_EQ(log, "c2");
}

TEST_F(ArgEventProviderTest, RemoveWithDestroyDeletesAndClears)
{
    std::string otherLog;
    TIArgCommand<int>* owned = new Listener(otherLog, 'x');
    provider.AddListener(owned);
    // With true the listener is deleted and the caller's pointer set to null; a pointer that is
    // already null is accepted.
    provider.RemoveListener(owned, true);
    EXPECT_EQ(owned, nullptr);
    TIArgCommand<int>* none = nullptr;
    provider.RemoveListener(none, true);
    provider.Notify(0);
    EXPECT_EQ(otherLog, "");
}

TEST_F(ArgEventProviderTest, ListenersMayRemoveListenersWhileNotified)
{
    a.action = [&](int) { provider.RemoveListener(b); };
    b.action = [&](int) { FAIL() << "removed listener called"; };
    c.action = [&](int) { provider.RemoveListener(c); };
    provider.Notify(1);
    EXPECT_EQ(log, "a1c1");
    log.clear();
    provider.Notify(2);
    EXPECT_EQ(log, "a2");
}

TEST_F(ArgEventProviderTest, ListenerMayDestroyItselfWhileNotified)
{
    std::string ownLog;
    TIArgCommand<int>* self = nullptr;
    auto* listener = new Listener(ownLog, 's');
    listener->action = [&](int) { provider.RemoveListener(self, true); };
    self = listener;
    provider.AddListener(self);
    provider.Notify(3);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(ownLog, "s3");
    EXPECT_EQ(log, "a3b3c3");
}

TEST_F(ArgEventProviderTest, NestedNotificationSkipsRunningListenersAndOuterPassGoesOn)
{
    b.action = [&](int argument) {
        if (argument == 1)
            provider.Notify(2);
    };
    provider.Notify(1);
    // b is still running when it notifies again, so the inner pass calls only a and c: a2, c2.
    // Then the outer pass goes on with c1.
    EXPECT_EQ(log, "a1b1a2c2c1");
}

TEST_F(ArgEventProviderTest, ListenerMayDestroyTheProvider)
{
    auto* own = new TArgEventProvider<int>;
    own->AddListener(a);
    own->AddListener(b);
    // The provider goes away in the middle of its own Notify, so the pass must end there without
    // calling b.
    a.action = [&](int) { delete own; };
    own->Notify(5);
    EXPECT_EQ(log, "a5");
}

} // namespace
