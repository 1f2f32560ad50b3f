/*
 * Checks that command objects call the member function they were bound to, with or without
 * arguments and return values, directly or through ICommand. Target and Receiver record what
 * reached them, and TrackedArgument counts destructions so that the ownership flag of
 * TArgCommandWrapper can be tested in both settings.
 */
#include "Velmo/Core/Command.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmo::Core;

namespace
{

struct Target
{
    void Touch() { ++touched; }
    void Add(int amount) { total += amount; }
    void Look(const std::string& text) const { seen = text; }
    int Twice(int x) { return 2 * x; }
    int Answer() { return 42; }

    int touched = 0;
    int total = 0;
    // Mutable because Look is const, as TConstArgCommand requires of the method it binds here.
    mutable std::string seen;
};

struct TrackedArgument
{
    explicit TrackedArgument(int& destroyed) : destroyed(destroyed) {}
    ~TrackedArgument() { ++destroyed; }
    // Refers to the test's counter, which therefore has to outlive the argument.
    int& destroyed;
};

struct Receiver
{
    void ByReference(const TrackedArgument& argument) { last = &argument; }
    void ByPointer(TrackedArgument* argument) { last = argument; }
    // Copies the characters, so lastText can still be read after the wrapper has freed the buffer.
    void ByText(const char* text) { lastText = text; }
    const TrackedArgument* last = nullptr;
    std::string lastText;
};

TEST(Command, CallsTheBoundMember)
{
    Target target;
    TCommand<Target> touch(&target, &Target::Touch);
    touch.Execute();
    ICommand& asInterface = touch;
    asInterface.Execute();
    EXPECT_EQ(target.touched, 2);

    TReturnCommand<Target, int> answer(&target, &Target::Answer);
    EXPECT_EQ(answer.Execute(), 42);
    TArgReturnCommand<Target, int, int> twice(&target, &Target::Twice);
    EXPECT_EQ(twice.Execute(21), 42);

    TConstArgCommand<Target, const std::string&> look(&target, &Target::Look);
    look.Execute("seen");
    EXPECT_EQ(target.seen, "seen");
}

TEST(Command, ArgCommandWithoutObjectOrMethodDoesNothing)
{
    Target target;
    TArgCommand<Target, int> noObject(nullptr, &Target::Add);
    TArgCommand<Target, int> noMethod(&target, nullptr);
    TArgCommand<Target, int> neither;
    noObject.Execute(1);
    noMethod.Execute(1);
    neither.Execute(1);
    EXPECT_EQ(target.total, 0);
}

TEST(ArgCommandWrapper, RunsWithTheStoredArgument)
{
    Target target;
    TArgCommandWrapper<TArgCommand<Target, int>> wrapper(&target, &Target::Add, 5);
    ICommand& command = wrapper;
    // Without an argument, Execute passes the stored 5, so two runs give 10.
    command.Execute();
    command.Execute();
    EXPECT_EQ(target.total, 10);
    wrapper.Execute(1); // still the argument command
    EXPECT_EQ(target.total, 11);
}

TEST(ArgCommandWrapper, DestroysTheArgumentOnlyWhenOwning)
{
    for (int ownership : {0, 1})
    {
        int destroyed = 0;
        Receiver receiver;
        auto* byReference = new TrackedArgument(destroyed);
        auto* byPointer = new TrackedArgument(destroyed);
        {
            // The inner scope ends both wrappers before the counter is read. Matching addresses
            // show that the receiver got the original object and not a copy.
            TArgCommandWrapper<TArgCommand<Receiver, const TrackedArgument&>> first(
                &receiver, &Receiver::ByReference, *byReference, ownership);
            first.Execute();
            EXPECT_EQ(receiver.last, byReference);
            TArgCommandWrapper<TArgCommand<Receiver, TrackedArgument*>> second(
                &receiver, &Receiver::ByPointer, byPointer, ownership);
            second.Execute();
            EXPECT_EQ(receiver.last, byPointer);
        }
        EXPECT_EQ(destroyed, ownership == 1 ? 2 : 0) << "ownership " << ownership;
        if (ownership != 1)
        {
            // With ownership 0 the wrappers left both arguments alive, so the test has to delete
            // them.
            delete byReference;
            delete byPointer;
        }
    }
}

TEST(ArgCommandWrapper, OwnedTextIsFreedAsAnArray)
{
    Receiver receiver;
    // Has to come from new[], since the owning wrapper releases text as an array.
    char* text = new char[4]{'a', 'b', 'c', '\0'};
    {
        TArgCommandWrapper<TArgCommand<Receiver, const char*>> wrapper(&receiver, &Receiver::ByText, text, 1);
        wrapper.Execute();
    }
    EXPECT_EQ(receiver.lastText, "abc");
}

} // namespace
