/*
 * Exercises a capture-object factory template with four kinds of value: text, curve, surface and
 * custom property. Values enter by SetValue, which stores a copy, or TakeValue, which adopts the
 * object, and the current one sits in a reference-counted item. A replaced item stays until its
 * readers have let go and a release pass runs, on the release thread if one is set. Counted values
 * tie ownership to an `alive` integer that copies raise and destruction lowers, so the tests read
 * leaks and early frees as plain numbers. Further tests check that listeners run outside the
 * locks, and when the post-create callback fires.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "MTCaptureStateTestSupport.h"
#include "Support/OwnedText.h"
#include "Velmo/Audio/Plugin/MTRefCountCaptureObjectFactory.h"
#include "Velmo/DataModel/CaptureObjectTestSupport.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/Thread.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Audio::Plugin::TMTRefCountCaptureObjectFactory;
using Velmo::Math::IBinaryFunction;
using Velmo::Math::IFunction;
using Velmo::Tests::CCountedBinaryFunction;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CLoggingLock;
using Velmo::Tests::CNumberPropertyValue;
using Velmo::Tests::ExpectCaptureNotifiesOnlyRealChanges;
using Velmo::Tests::OwnedText;
using Strings = std::vector<std::string>;

using StringInput = TMTRefCountCaptureObjectFactory<const char*, IConstStringInfo, CStringInfo>;
using CurveInput = TMTRefCountCaptureObjectFactory<const IFunction&, IConstCurveInfo, CCurveInfo>;
using SurfaceInput = TMTRefCountCaptureObjectFactory<const IBinaryFunction&, IConstSurfaceInfo, CSurfaceInfo>;
using PropertyInput =
    TMTRefCountCaptureObjectFactory<const IDynamicPropertyValue&, IConstCustomPropertyInfo, CCustomPropertyInfo>;

// A property value whose instances are counted, equal to another with the
// same number.
class CCountedPropertyValue : public CNumberPropertyValue
{
public:
    CCountedPropertyValue(int number, int& alive) : CNumberPropertyValue(number), m_alive(alive) { ++m_alive; }
    // The copy has to count itself too: the destructor lowers the count for every instance, so an
    // uncounted copy would push it below the true number.
    CCountedPropertyValue(const CCountedPropertyValue& other) : CNumberPropertyValue(other), m_alive(other.m_alive)
    {
        ++m_alive;
    }
    ~CCountedPropertyValue() override { --m_alive; }
    // Cloning goes through the counting copy constructor, so a copy made through the interface
    // shows up in the count.
    IDynamicPropertyValue* Clone() const override { return new CCountedPropertyValue(*this); }

private:
    // Refers to the test's own counter, which must outlive every instance; the tests therefore
    // declare it before the factory.
    int& m_alive;
};

// Stores `value` into `factory` (clean, with a listener) and checks that a
// change makes a new current item, marks the object dirty and notifies once,
// and that no change does none of these.
template <class Factory, class Value>
void ExpectStore(Factory& factory, const Value& value, bool changed)
{
    // A factory starts dirty and earlier stores leave it dirty, so the flag is cleared first to
    // make IsDirty tell about this store alone.
    factory.ClearDirty();
    // Used for comparing addresses only: a store that replaces the item may free it, so it must
    // not be read afterwards.
    const auto* before = factory.GetCurrentItem();
    CFunctionCommand listener;
    factory.GetValueChangedEvent().AddListener(listener);
    factory.SetValue(value);
    // The listener lives on this stack frame and the factory outlives it, so it has to be removed
    // before returning.
    factory.GetValueChangedEvent().RemoveListener(listener);
    EXPECT_EQ(factory.GetCurrentItem() != before, changed);
    EXPECT_EQ(factory.IsDirty(), changed);
    EXPECT_EQ(listener.runs.load(), changed ? 1 : 0);
}

TEST(MTRefCountCaptureObjectFactoryTest, OnlyARealChangeMakesAnItem)
{
    StringInput text;
    EXPECT_EQ(text.GetCurrentItem(), nullptr);
    // Dirty before any store, although there is no item yet.
    EXPECT_TRUE(text.IsDirty());
    {
        SCOPED_TRACE("string");
        ExpectStore(text, "abc", true);
        // The same characters at another address: the unchanged result must come from comparing
        // the text, not the pointers.
        std::string same = "abc";
        ExpectStore(text, same.c_str(), false);
        ExpectStore(text, "abd", true);
        ExpectStore(text, "", true);
        // Items hold framework strings, which have no null: null stands for "".
        ExpectStore(text, static_cast<const char*>(nullptr), false);
        EXPECT_EQ(OwnedText(text.GetValue()), "");
    }

    int alive = 0;
    {
        SCOPED_TRACE("curve: by identity");
        CurveInput curve;
        CCountedFunction f(2, alive);
        // The item holds a copy, so `f` itself is not the current object; storing `f` again
        // further down therefore counts as a change, although both evaluate alike.
        ExpectStore(curve, f, true);
        ExpectStore(curve, curve.GetCurrentItem()->GetValue(), false);
        // An identical-looking function is another object.
        ExpectStore(curve, f, true);
    }
    {
        SCOPED_TRACE("surface: by identity");
        SurfaceInput surface;
        CCountedBinaryFunction g(1, alive);
        ExpectStore(surface, g, true);
        ExpectStore(surface, surface.GetCurrentItem()->GetValue(), false);
        ExpectStore(surface, g, true);
    }
    {
        SCOPED_TRACE("custom property: by IsEqual");
        PropertyInput property;
        ExpectStore(property, CNumberPropertyValue(3), true);
        // Again a fresh temporary, so the unchanged result can only come from comparing the
        // numbers; by identity, as for curves, this would be a change.
        ExpectStore(property, CNumberPropertyValue(3), false);
        ExpectStore(property, CNumberPropertyValue(4), true);
    }
    // The factories and local functions are gone by now, so 0 means that every counted copy was
    // destroyed exactly once.
    EXPECT_EQ(alive, 0);
}

TEST(MTRefCountCaptureObjectFactoryTest, TakeValueAdoptsOrDestroysTheHandedOverObject)
{
    int alive = 0;
    {
        PropertyInput property;
        // Ownership passes with the reference: the test must not delete this object, and the
        // factory destroys it at the end of the block.
        property.TakeValue(*new CCountedPropertyValue(3, alive));
        EXPECT_EQ(alive, 1) << "adopted, not copied";

        CFunctionCommand listener;
        property.GetValueChangedEvent().AddListener(listener);
        auto* equal = new CCountedPropertyValue(3, alive);
        // The count goes from 1 to 2 at the `new` and back to 1 inside this call, so `equal`
        // dangles from here on.
        property.TakeValue(*equal);
        EXPECT_EQ(alive, 1) << "an equal value is destroyed";
        EXPECT_EQ(listener.runs.load(), 0);
        std::unique_ptr<IDynamicPropertyValue> copy(property.GetValue());
        EXPECT_TRUE(copy->IsEqual(CNumberPropertyValue(3)));
        // The clone counts as well and holds the number at 2, so it has to go before the next
        // check expects 1.
        copy.reset();

        // The object equals the current value because it is the current value; destroying it like
        // the equal one above would leave the item with a dead object.
        property.TakeValue(property.GetCurrentItem()->GetValue());
        EXPECT_EQ(alive, 1) << "the current object handed over again is kept";
        EXPECT_EQ(listener.runs.load(), 0);
        property.GetValueChangedEvent().RemoveListener(listener);
    }
    EXPECT_EQ(alive, 0);

    StringInput text;
    char* buffer = new char[4]{'x', 'y', 'z', 0};
    text.TakeValue(buffer);
    // Compares addresses, not characters. After the second, equal text the address is still the
    // first buffer's, so that one stayed current.
    EXPECT_EQ(text.GetCurrentItem()->GetValue(), buffer);
    text.TakeValue(new char[4]{'x', 'y', 'z', 0});
    EXPECT_EQ(text.GetCurrentItem()->GetValue(), buffer);
}

// A replaced item that a reader (the audio thread's block) still references
// stays pending; the first release after the reader let go frees it.
TEST(MTRefCountCaptureObjectFactoryTest, ReplacedItemsLiveUntilTheLastReaderLetsGo)
{
    int alive = 0;
    CurveInput curve;
    // The temporary dies at the end of the statement, so between statements `alive` counts just
    // the factory's copies.
    curve.SetValue(CCountedFunction(1, alive));
    auto* held = curve.GetCurrentItem();
    // Plays the reader: this extra reference keeps the item alive when the next store replaces it.
    held->AddRef();

    curve.SetValue(CCountedFunction(2, alive));
    EXPECT_EQ(alive, 2);
    EXPECT_DOUBLE_EQ(held->GetValue().Evaluate(1), 1) << "still readable";
    held->Release();
    EXPECT_EQ(alive, 2) << "only released by the factory";

    curve.ReleasePendingItems();
    EXPECT_EQ(alive, 1);

    // The same through a store instead of the periodic release.
    held = curve.GetCurrentItem();
    held->AddRef();
    curve.SetValue(CCountedFunction(3, alive));
    held->Release();
    EXPECT_EQ(alive, 2);
    // Value 2 is pending without a reader and value 3 is replaced by this store, also without one.
    // Both are freed and value 4 alone remains.
    curve.SetValue(CCountedFunction(4, alive));
    EXPECT_EQ(alive, 1) << "the next store releases every item nobody holds";
}

TEST(MTRefCountCaptureObjectFactoryTest, OnlyTheReleaseThreadReleasesWhenOneIsSet)
{
    int alive = 0;
    PropertyInput property;
    property.SetValue(CCountedPropertyValue(1, alive));
    // Makes the test's own thread the release thread; other threads may still store, but what they
    // replace has to wait.
    property.SetReleaseThread(Velmo::System::CThread::GetCurrentThreadId());

    std::thread other([&] {
        property.SetValue(CCountedPropertyValue(2, alive));
        // Called from the wrong thread, this frees nothing: the count is still 2 after the join.
        property.ReleasePendingItems();
    });
    // `alive` is a plain int, so the thread must be joined before the test reads it.
    other.join();
    EXPECT_EQ(alive, 2) << "the old item waits for the release thread";
    std::unique_ptr<IDynamicPropertyValue> copy(property.GetValue());
    EXPECT_TRUE(copy->IsEqual(CNumberPropertyValue(2))) << "the new value is current at once";
    copy.reset();

    property.ReleasePendingItems();
    EXPECT_EQ(alive, 1);

    property.ClearReleaseThread();
    // Without a release thread the storing thread frees the replaced item itself: value 2 goes and
    // value 3 is left.
    std::thread again([&] { property.SetValue(CCountedPropertyValue(3, alive)); });
    again.join();
    EXPECT_EQ(alive, 1);
}

TEST(MTRefCountCaptureObjectFactoryTest, ReadsAreCopiesOwnedByTheCaller)
{
    int alive = 0;
    {
        CurveInput curve;
        EXPECT_EQ(curve.GetValue(), nullptr) << "no value yet";
        curve.SetValue(CCountedFunction(2, alive));
        std::unique_ptr<IFunction> copy(curve.GetValue());
        EXPECT_NE(copy.get(), &curve.GetCurrentItem()->GetValue());
        curve.SetValue(CCountedFunction(5, alive));
        // One is the caller's copy of the first curve, the other the current item; the store has
        // already freed the first item.
        EXPECT_EQ(alive, 2);
        EXPECT_DOUBLE_EQ(copy->Evaluate(1), 2);
        curve.GetInfo().SetName("gain curve");
        EXPECT_EQ(OwnedText(curve.GetValueAsText()), "gain curve");
        // A curve reads as its info's name but takes no value from text: the current curve still
        // evaluates to 5 afterwards.
        curve.SetValueFromText("ignored");
        EXPECT_DOUBLE_EQ(std::unique_ptr<IFunction>(curve.GetValue())->Evaluate(1), 5);
    }
    EXPECT_EQ(alive, 0);

    StringInput text;
    EXPECT_EQ(text.GetValue(), nullptr);
    text.SetValueFromText("abc");
    const char* copy = text.GetValue();
    EXPECT_NE(copy, text.GetCurrentItem()->GetValue());
    // Replaces the item the text was read from; `copy` still reads "abc" because the caller owns
    // it.
    text.SetValue("def");
    EXPECT_EQ(OwnedText(copy), "abc");
    EXPECT_EQ(OwnedText(text.GetValueAsText()), "def");
}

// Writers hold the shared lock only for the swap; the listeners run after
// it and after the factory's release lock, so another thread can take both
// while a listener runs.
TEST(MTRefCountCaptureObjectFactoryTest, ListenersRunOutsideBothLocks)
{
    CEventLog log;
    CLoggingLock loggingLock(log);
    StringInput logged;
    logged.SetValue("start");
    logged.SetLock(&loggingLock);
    int depthInListener = -1;
    // Records how deeply the lock is held while the event fires. The starting value of -1 would
    // remain if the listener did not run, so 0 proves both that it ran and that the lock was free.
    log.Listen(logged.GetValueChangedEvent(), "changed", [&] { depthInListener = loggingLock.depth; });
    logged.SetValue("next");
    // "changed" as the last entry means that no lock or unlock followed the notification. The
    // check for an empty log is needed because back() on an empty vector is undefined.
    EXPECT_EQ(log.entries.empty() ? std::string() : log.entries.back(), "changed");
    EXPECT_EQ(depthInListener, 0);
    log.entries.clear();
    logged.ClearDirty();
    EXPECT_EQ(log.entries, Strings({"lock", "unlock"}));
    log.StopListening();

    Velmo::System::CCriticalSection shared;
    StringInput text;
    text.SetValue("start");
    text.SetLock(&shared);
    std::mutex mutex;
    std::condition_variable cv;
    bool otherDone = false;
    bool otherInTime = false;
    std::thread other;
    CFunctionCommand listener([&] {
        // The listener keeps SetValue from returning until this thread has passed both locks. If
        // SetValue still held one of them, the thread would be stuck, the wait would time out
        // after ten seconds and `otherInTime` would stay false, so the test fails instead of
        // hanging.
        other = std::thread([&] {
            text.Lock();
            text.Unlock();
            text.ReleasePendingItems();
            std::lock_guard<std::mutex> guard(mutex);
            otherDone = true;
            cv.notify_all();
        });
        // The predicate covers a thread that finishes before this wait begins, whose notification
        // alone would be lost.
        std::unique_lock<std::mutex> wait(mutex);
        otherInTime = cv.wait_for(wait, std::chrono::seconds(10), [&] { return otherDone; });
    });
    text.GetValueChangedEvent().AddListener(listener);
    text.SetValue("next");
    // Ends even after a timeout, since SetValue has returned by then and no longer holds up the
    // other thread.
    other.join();
    text.GetValueChangedEvent().RemoveListener(listener);
    EXPECT_TRUE(otherInTime);
}

TEST(MTRefCountCaptureObjectFactoryTest, CaptureNotifiesOnlyRealChanges)
{
    StringInput text;
    ExpectCaptureNotifiesOnlyRealChanges(text);
}

// Records the copies it prepares; counts its own destruction.
class CRecordingCallback : public Velmo::Core::TIArgCommand<IFunction*>
{
public:
    CRecordingCallback(std::vector<IFunction*>& seen, int& destroyed) : m_seen(seen), m_destroyed(destroyed) {}
    ~CRecordingCallback() override { ++m_destroyed; }
    // Keeps the address for comparison without taking ownership; the copy belongs to the factory.
    void Execute(IFunction* copy) override { m_seen.push_back(copy); }

private:
    std::vector<IFunction*>& m_seen;
    int& m_destroyed;
};

TEST(MTRefCountCaptureObjectFactoryTest, PostCreateCallbackPreparesEveryCopyItMakes)
{
    std::vector<IFunction*> seen;
    int destroyed = 0;
    int alive = 0;
    {
        CurveInput curve;
        // The factory takes over the callback and deletes it with itself: `destroyed` is 0 inside
        // the block and 1 after it.
        curve.SetPostCreateCallback(new CRecordingCallback(seen, destroyed));
        curve.SetValue(CCountedFunction(1, alive));
        // An assertion that ends the test, because the next check indexes the vector.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], &curve.GetCurrentItem()->GetValue()) << "the copy that became current";
        curve.TakeValue(*new CCountedFunction(2, alive));
        curve.SetValue(curve.GetCurrentItem()->GetValue());
        EXPECT_EQ(seen.size(), 1u) << "adopted objects and no-change stores are not copies";
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(alive, 0);
}

} // namespace
