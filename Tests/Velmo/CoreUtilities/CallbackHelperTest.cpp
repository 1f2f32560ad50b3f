/*
 * Checks that a listener hears a provider only while the CCallbackHelper joining them exists.
 */
#include "Velmo/CoreUtilities/CallbackHelper.h"

#include <gtest/gtest.h>

#include <atomic>

#include "Support/FunctionCommand.h"
#include "Velmo/Core/EventProvider.h"

using Velmo::CoreUtilities::CCallbackHelper;
using Velmo::Tests::CFunctionCommand;

TEST(CallbackHelper, ListensForItsOwnLifetimeOnly)
{
    Velmo::Core::CEventProvider provider;
    std::atomic<int> destroyed{0};
    CFunctionCommand listener({}, &destroyed);
    {
        CCallbackHelper helper(&provider, &listener);
        provider.Notify();
        EXPECT_EQ(listener.runs, 1);
    }
    // The helper was destroyed at the brace above, so this notification must not raise the count,
    // and the listener must still be alive.
    provider.Notify();
    EXPECT_EQ(listener.runs, 1) << "removed with the helper";
    EXPECT_EQ(destroyed, 0) << "the listener is not the helper's";
}
