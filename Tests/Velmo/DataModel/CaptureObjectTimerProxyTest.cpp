/*
 * Tests a proxy that stands between a capture object and its listeners and passes the object's
 * changes on when a timer ticks. Stores and captures made on the object wait for the next tick,
 * where they merge into at most one notification of each kind; those made through the proxy notify
 * at once. The proxy hands out a copy of the value, which it keeps until a change is published.
 * The last test runs on a message loop thread, the others use a manual timer provider. Typed tests
 * repeat the copy check for strings, curves, surfaces and custom properties.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/Audio/Plugin/MTCaptureObjectFactory.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/Objects/CaptureObjectTimerProxy.h"
#include "Velmo/System/MessageLoopThread.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace CaptureObjectTimerProxyTestLocal
{

namespace
{

using namespace Velmo::DataModel;
using namespace Velmo::DataModel::Objects;
using Velmo::Audio::Plugin::TMTCaptureObjectFactory;
using Velmo::Math::IBinaryFunction;
using Velmo::Math::IFunction;
using Velmo::Tests::CCountedBinaryFunction;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualTimerProvider;
using Velmo::Tests::CNumberPropertyValue;
using Strings = std::vector<std::string>;

using StringObject = TMTCaptureObjectFactory<IConstStringInfo, CStringInfo>;
using StringProxy = TCaptureObjectTimerProxy<const char*, IConstStringInfo>;
using ConstStringProxy = TConstCaptureObjectTimerProxy<const char*, IConstStringInfo>;

// Null becomes "<null>", since a std::string can't be built from a null pointer.
std::string Text(const char* text)
{
    return text ? std::string(text) : std::string("<null>");
}

// For texts handed over to the caller: the unique_ptr frees the array with delete[] once it has
// been copied.
std::string OwnedText(const char* text)
{
    std::unique_ptr<const char[]> owned(text);
    return Text(owned.get());
}

// A writable string proxy over a thread-safe string object holding "a", on a
// manual clock; the log hears the proxy's three events.
class StringTimerProxyTest : public ::testing::Test
{
protected:
    StringTimerProxyTest()
    {
        object.SetValue("a");
        Recreate();
    }

    // A new proxy over the object as it is now.
    void Recreate()
    {
        // The log keeps plain pointers to the old proxy's events, so it has to leave them before
        // the proxy is destroyed. On the first call both steps do nothing.
        log.StopListening();
        proxy.reset();
        proxy = std::make_unique<StringProxy>(&object, &timers);
        log.Listen(proxy->GetValueChangedEvent(), "changed");
        log.Listen(proxy->GetCaptureBeginEvent(), "begin");
        log.Listen(proxy->GetCaptureEndEvent(), "end");
        log.entries.clear();
    }

    void Tick() { timers.Advance(proxy->GetRefreshTime()); }
    std::string Value() const { return Text(proxy->GetValue()); }

    // Members are destroyed in reverse order: the log leaves the events first, then the proxy
    // goes, while the object and the timers it uses still exist.
    CManualTimerProvider timers;
    StringObject object;
    std::unique_ptr<StringProxy> proxy;
    CEventLog log;
};

TEST_F(StringTimerProxyTest, ProxyOverCapturedObjectStartsCapturedWithoutNotifying)
{
    object.BeginCapture();
    Recreate();

    // The proxy takes over the capture state when it is built; a state that was there from the
    // start isn't a change, so the tick has no "begin" to report.
    EXPECT_TRUE(proxy->IsCapturing());
    EXPECT_EQ(1, timers.GetTimerCount());
    EXPECT_EQ(50, proxy->GetRefreshTime());
    Tick();
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(StringTimerProxyTest, TickDeliversAnyNumberOfChangesAsOneNotification)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> writes;
        Strings expected;
        const char* valueAfter;
    };
    // A store counts as a change even if the text ends up as before: "b" and then "a" still gives
    // one "changed".
    const Case cases[] = {
        {"no change", {}, {}, "a"},
        {"one change", {"b"}, {"changed"}, "b"},
        {"five changes", {"b", "c", "d", "e", "f"}, {"changed"}, "f"},
        {"change undone", {"b", "a"}, {"changed"}, "a"},
        {"same value stored again", {"a"}, {"changed"}, "a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stored before the new proxy is made, so that this write isn't pending in it.
        object.SetValue("a");
        Recreate();
        // Reading now makes the proxy fetch its copy, "a"; only then does the value after the tick
        // prove a refetch.
        EXPECT_EQ("a", Value());
        for (const char* text : c.writes)
            object.SetValue(text);
        EXPECT_TRUE(log.entries.empty());

        Tick();
        EXPECT_EQ(c.expected, log.entries);
        EXPECT_EQ(c.valueAfter, Value());
        Tick();
        EXPECT_EQ(c.expected, log.entries);
    }
}

TEST_F(StringTimerProxyTest, TextAndDescriptorAreCurrentBeforeTheTick)
{
    // This read fixes the proxy's copy at "a". Without it the last read before the tick would
    // fetch "b".
    EXPECT_EQ("a", Value());
    object.SetValue("b");
    object.GetInfo().SetName("renamed");

    EXPECT_EQ("b", OwnedText(proxy->GetValueAsText()));
    EXPECT_STREQ("renamed", static_cast<const StringProxy&>(*proxy).GetInfo().GetName());
    EXPECT_EQ("a", Value());

    Tick();
    EXPECT_EQ("b", Value());
}

TEST_F(StringTimerProxyTest, OneTickOrdersCaptureBeginValueAndCaptureEnd)
{
    struct Case
    {
        const char* name;
        bool startCaptured;
        std::function<void(StringObject&)> act;
        Strings expected;
        bool capturedAfter;
    };
    // The tick compares the object's capture state with the one last published, so a begin and an
    // end between two ticks cancel out. "begin" comes before "changed" and "end" after it, which
    // keeps the change inside the capture for listeners.
    const Case cases[] = {
        {"begin and end", false, [](StringObject& o) { o.BeginCapture(); o.EndCapture(); }, {}, false},
        {"begin then change", false, [](StringObject& o) { o.BeginCapture(); o.SetValue("b"); },
         {"begin", "changed"}, true},
        {"change then end", true, [](StringObject& o) { o.SetValue("b"); o.EndCapture(); },
         {"changed", "end"}, false},
        {"change inside a whole capture", false,
         [](StringObject& o) { o.BeginCapture(); o.SetValue("b"); o.EndCapture(); }, {"changed"}, false},
        {"end then begin again", true, [](StringObject& o) { o.EndCapture(); o.BeginCapture(); }, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The object is reused, so each case sets its own starting state. Captures are not
        // counted: the second case leaves the object captured, the third begins again, and one
        // EndCapture still ends it.
        if (c.startCaptured)
            object.BeginCapture();
        else
            object.EndCapture();
        Recreate();

        c.act(object);
        EXPECT_TRUE(log.entries.empty());
        Tick();
        EXPECT_EQ(c.expected, log.entries);
        EXPECT_EQ(c.capturedAfter, proxy->IsCapturing());
    }
}

TEST_F(StringTimerProxyTest, WritesNotifyAtOnceAndNotAgainOnTheTick)
{
    log.Listen(object.GetValueChangedEvent(), "object");

    // The text is the same as before, yet the write notifies; the object's own event runs before
    // the proxy's.
    proxy->SetValue("a");
    EXPECT_EQ((Strings{"object", "changed"}), log.entries);
    Tick();
    EXPECT_EQ((Strings{"object", "changed"}), log.entries);

    log.entries.clear();
    proxy->SetValueFromText("typed");
    EXPECT_EQ((Strings{"object", "changed"}), log.entries);
    // The object returns a text that the caller must free, while the proxy returns its own copy;
    // hence OwnedText here and Text in Value().
    EXPECT_EQ("typed", OwnedText(object.GetValue()));
    EXPECT_EQ("typed", Value());
    Tick();
    EXPECT_EQ((Strings{"object", "changed"}), log.entries);
}

TEST_F(StringTimerProxyTest, CaptureThroughProxyNotifiesOnceAtOnce)
{
    proxy->BeginCapture();
    proxy->BeginCapture();
    EXPECT_EQ((Strings{"begin"}), log.entries);
    EXPECT_TRUE(object.IsCapturing());
    Tick();
    EXPECT_EQ((Strings{"begin"}), log.entries);

    proxy->EndCapture();
    EXPECT_EQ((Strings{"begin", "end"}), log.entries);
    EXPECT_FALSE(object.IsCapturing());
    Tick();
    EXPECT_EQ((Strings{"begin", "end"}), log.entries);
}

TEST_F(StringTimerProxyTest, PausedProxyDeliversAccumulatedStateOnceAfterResuming)
{
    // SetPaused returns the previous state: false here, true when the pause is lifted.
    EXPECT_FALSE(proxy->SetPaused(true));
    EXPECT_TRUE(proxy->IsPaused());
    object.BeginCapture();
    object.SetValue("b");
    object.SetValue("c");
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(proxy->IsCapturing());

    EXPECT_TRUE(proxy->SetPaused(false));
    EXPECT_FALSE(proxy->IsPaused());
    Tick();
    Tick();
    EXPECT_EQ((Strings{"begin", "changed"}), log.entries);
    EXPECT_EQ("c", Value());
}

TEST_F(StringTimerProxyTest, DisabledUpdatesHoldValueChangesButNotCaptures)
{
    EXPECT_EQ("a", Value());
    proxy->EnableUpdate(false);
    object.SetValue("b");
    object.BeginCapture();
    Tick();
    EXPECT_EQ((Strings{"begin"}), log.entries);
    EXPECT_EQ("a", Value());

    proxy->EnableUpdate(true);
    Tick();
    EXPECT_EQ((Strings{"begin", "changed"}), log.entries);
    EXPECT_EQ("b", Value());
}

TEST_F(StringTimerProxyTest, RefreshTimeLeavesOneTimerWithTheNewPeriod)
{
    struct Case
    {
        int requested;
        int expected;
    };
    // A period of 0 or less would spin the timer: it is raised to 10 ms.
    const Case cases[] = {{200, 200}, {10, 10}, {1, 1}, {0, 10}, {-20, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        // Counting adds and removes shows that the timer is replaced rather than joined by a
        // second one, even in the last case, where the period is 10 before and after.
        const int adds = timers.GetAddCount();
        const int removes = timers.GetRemoveCount();
        proxy->SetRefreshTime(c.requested);
        EXPECT_EQ(c.expected, proxy->GetRefreshTime());
        EXPECT_EQ(1, timers.GetTimerCount());
        EXPECT_EQ(adds + 1, timers.GetAddCount());
        EXPECT_EQ(removes + 1, timers.GetRemoveCount());

        log.entries.clear();
        object.SetValue("changed");
        // The new period starts at SetRefreshTime: with 200 ms, nothing comes after 199, and the
        // notification comes with the 200th.
        timers.Advance(c.expected - 1);
        EXPECT_TRUE(log.entries.empty());
        timers.Advance(1);
        EXPECT_EQ((Strings{"changed"}), log.entries);
    }
}

TEST_F(StringTimerProxyTest, DestroyedProxiesLeaveTimerAndObject)
{
    auto* readOnly = new ConstStringProxy(&object, &timers);
    Velmo::CoreUtilities::TDestroyAdapter<TICaptureObject<const char*, IConstStringInfo>> writable(
        new StringProxy(&object, &timers));
    EXPECT_EQ(3, timers.GetTimerCount());
    object.SetValue("b");
    // This proxy was made while the object held "a", but it fetches its copy at the first read, so
    // it gives "b" without a tick.
    EXPECT_EQ("b", Text(readOnly->GetValue()));

    delete readOnly;
    {
        // Destroying the adapter destroys the proxy through its interface.
        Velmo::CoreUtilities::TDestroyAdapter<TICaptureObject<const char*, IConstStringInfo>> gone(
            new StringProxy(&object, &timers));
        EXPECT_EQ(3, timers.GetTimerCount());
    }
    EXPECT_EQ(2, timers.GetTimerCount());

    // The object's notifications no longer reach the destroyed proxies.
    object.BeginCapture();
    object.SetValue("c");
    object.EndCapture();
    Tick();
    // The log hears only the fixture's proxy: "b" and "c" merge into one "changed", and the whole
    // capture falls between two ticks.
    EXPECT_EQ((Strings{"changed"}), log.entries);
}

// What the typed tests need of each kind: a value with a number in it, how to
// hand it to the object and how to read the number back.
struct StringKind
{
    using T = const char*;
    using Info = IConstStringInfo;
    using CInfo = CStringInfo;
    using Holder = std::string;
    // The int& counts living instances for the kinds whose holder does so; strings leave it at 0.
    static Holder Make(int n, int&) { return std::to_string(n); }
    static T View(const Holder& holder) { return holder.c_str(); }
    static int Read(T value) { return value ? std::atoi(value) : -1; }
};

struct CurveKind
{
    using T = const IFunction&;
    using Info = IConstCurveInfo;
    using CInfo = CCurveInfo;
    using Holder = CCountedFunction;
    static Holder Make(int n, int& alive) { return CCountedFunction(n, alive); }
    static T View(const Holder& holder) { return holder; }
    // slope * 1 gives back the n passed to Make.
    static int Read(T value) { return static_cast<int>(value.Evaluate(1.0)); }
};

struct SurfaceKind
{
    using T = const IBinaryFunction&;
    using Info = IConstSurfaceInfo;
    using CInfo = CSurfaceInfo;
    using Holder = CCountedBinaryFunction;
    static Holder Make(int n, int& alive) { return CCountedBinaryFunction(n, alive); }
    static T View(const Holder& holder) { return holder; }
    // 0 * 0 + offset gives back the n passed to Make.
    static int Read(T value) { return static_cast<int>(value.Evaluate(0.0, 0.0)); }
};

struct PropertyKind
{
    using T = const IDynamicPropertyValue&;
    using Info = IConstCustomPropertyInfo;
    using CInfo = CCustomPropertyInfo;
    using Holder = CNumberPropertyValue;
    static Holder Make(int n, int&) { return CNumberPropertyValue(n); }
    static T View(const Holder& holder) { return holder; }
    static int Read(T value)
    {
        // GetInterface returns null for a value of another class; that reads as -1, a number these
        // tests don't store.
        auto* number = static_cast<const CNumberPropertyValue*>(value.GetInterface(CNumberPropertyValue::ClassId));
        return number ? number->number : -1;
    }
};

template <class Kind>
class TimerProxyKindsTest : public ::testing::Test
{
};

using Kinds = ::testing::Types<StringKind, CurveKind, SurfaceKind, PropertyKind>;
TYPED_TEST_SUITE(TimerProxyKindsTest, Kinds);

TYPED_TEST(TimerProxyKindsTest, CopyIsRefetchedAfterEachPublishedChangeAndFreed)
{
    using Kind = TypeParam;
    // Declared outside the block, because the clones held by the object and the proxy count
    // themselves down through a reference to it when the block ends.
    int alive = 0;
    {
        CManualTimerProvider timers;
        TMTCaptureObjectFactory<typename Kind::Info, typename Kind::CInfo> object;
        {
            const auto first = Kind::Make(1, alive);
            object.SetValue(Kind::View(first));
        }
        TCaptureObjectTimerProxy<typename Kind::T, typename Kind::Info> proxy(&object, &timers);
        CFunctionCommand changed;
        proxy.GetValueChangedEvent().AddListener(changed);

        EXPECT_EQ(1, Kind::Read(proxy.GetValue()));
        {
            const auto second = Kind::Make(2, alive);
            object.SetValue(Kind::View(second));
        }
        EXPECT_EQ(1, Kind::Read(proxy.GetValue()));
        timers.Advance(proxy.GetRefreshTime());
        EXPECT_EQ(1, changed.runs.load());
        EXPECT_EQ(2, Kind::Read(proxy.GetValue()));

        {
            const auto third = Kind::Make(3, alive);
            // A write through the proxy notifies and renews the copy without a tick, and the next
            // tick doesn't report it again.
            proxy.SetValue(Kind::View(third));
        }
        EXPECT_EQ(2, changed.runs.load());
        EXPECT_EQ(3, Kind::Read(proxy.GetValue()));
        timers.Advance(proxy.GetRefreshTime());
        EXPECT_EQ(2, changed.runs.load());

        proxy.GetValueChangedEvent().RemoveListener(changed);
    }
    // Anything above 0 is a copy that was not freed; this can only fail for curves and surfaces,
    // whose holders count themselves.
    EXPECT_EQ(0, alive);
}

TEST(CurveTimerProxyTest, ObjectWithoutValueReadsAsDescriptorDefault)
{
    CManualTimerProvider timers;
    TMTCaptureObjectFactory<IConstCurveInfo, CCurveInfo> object;
    TConstCaptureObjectTimerProxy<const IFunction&, IConstCurveInfo> proxy(&object, &timers);

    const IConstCurveInfo& info = static_cast<const decltype(object)&>(object).GetInfo();
    // Compares addresses: with no value set, the proxy returns the descriptor's own default
    // function, not a copy of it.
    EXPECT_EQ(&info.GetDefaultFunction(), &proxy.GetValue());
}

// A proxy destroyed on one thread while its tick runs on the timer's thread:
// the destruction waits for the tick, which may still use the proxy.
TEST(CaptureObjectTimerProxyThreadTest, DestructionWaitsForTheRunningTick)
{
    Velmo::System::CMessageLoopThread loop;
    StringObject object;
    object.SetValue("a");
    auto proxy = std::make_unique<StringProxy>(&object, &loop);
    // The listener uses this plain pointer because the destroyer thread changes the unique_ptr
    // itself while the tick runs.
    StringProxy* raw = proxy.get();

    std::atomic<bool> inTick{false};
    std::atomic<bool> release{false};
    std::atomic<bool> tickDone{false};
    std::string seen;
    CFunctionCommand listener([&] {
        // Only the first run blocks; a later tick finds inTick already true and returns.
        if (inTick.exchange(true))
            return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        seen = Text(raw->GetValue());
        tickDone.store(true);
    });
    proxy->GetValueChangedEvent().AddListener(listener);
    proxy->SetRefreshTime(1);
    object.SetValue("b");

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!inTick.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_TRUE(inTick.load());

    std::atomic<bool> tickDoneWhenDestroyed{false};
    std::thread destroyer([&] {
        proxy.reset();
        // Read right after the destructor returns: false would mean that it did not wait for the
        // listener, which sets tickDone last.
        tickDoneWhenDestroyed.store(tickDone.load());
    });
    // Gives the destroyer time to reach the proxy's destructor first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.store(true);
    destroyer.join();

    EXPECT_TRUE(tickDoneWhenDestroyed.load());
    EXPECT_EQ("b", seen);
    // The loop goes on without the proxy's timer.
    object.SetValue("c");
    EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand(), 1));
}

} // namespace

} // namespace CaptureObjectTimerProxyTestLocal
