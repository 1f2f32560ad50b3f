/*
 * Tests a factory that holds a string, a curve or a custom property either as a reference to an
 * object owned elsewhere or as a copy of its own. Readers always get a separate copy, made under
 * the lock if one is set. SetValueReference only marks the factory dirty and leaves notifying to
 * the caller, while SetValue marks it and notifies by itself. Object counters and a log of lock
 * and event entries make ownership and order visible.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "MTCaptureStateTestSupport.h"
#include "Support/OwnedText.h"
#include "Velmo/Audio/Plugin/MTCaptureObjectFactory.h"
#include "Velmo/DataModel/CaptureObjectTestSupport.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Audio::Plugin::TMTCaptureObjectFactory;
using Velmo::Math::IFunction;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CLoggingLock;
using Velmo::Tests::CNumberPropertyValue;
using Velmo::Tests::ExpectCaptureNotifiesOnlyRealChanges;
using Velmo::Tests::OwnedText;
using Strings = std::vector<std::string>;

using StringOutput = TMTCaptureObjectFactory<IConstStringInfo, CStringInfo>;
using CurveOutput = TMTCaptureObjectFactory<IConstCurveInfo, CCurveInfo>;
using PropertyOutput = TMTCaptureObjectFactory<IConstCustomPropertyInfo, CCustomPropertyInfo>;

// The factory reads the core's own object, updated in place, and never owns
// or destroys it; pointing the value at it notifies nobody.
TEST(MTCaptureObjectFactoryTest, ReferencedCoreObjectIsReadInPlaceAndNeverOwned)
{
    char coreText[8] = "abc";
    StringOutput text;
    EXPECT_EQ(text.GetValue(), nullptr);
    EXPECT_EQ(text.GetValueAsText(), nullptr);
    CFunctionCommand listener;
    text.GetValueChangedEvent().AddListener(listener);
    // Clears the flag so that the check below sees only the effect of SetValueReference.
    text.ClearDirty();

    text.SetValueReference(coreText);
    EXPECT_TRUE(text.IsDirty());
    EXPECT_EQ(listener.runs.load(), 0);
    const char* copy = text.GetValue();
    EXPECT_NE(copy, coreText);
    EXPECT_EQ(OwnedText(copy), "abc");
    // Rewrites the text without telling the factory; the next read still returns the new text,
    // because only the address is held.
    std::strcpy(coreText, "xyz");
    EXPECT_EQ(OwnedText(text.GetValueAsText()), "xyz");
    text.GetValueChangedEvent().RemoveListener(listener);

    int alive = 0;
    {
        CCountedFunction coreCurve(2, alive);
        {
            CurveOutput curve;
            curve.SetValueReference(&coreCurve);
            std::unique_ptr<IFunction> clone(curve.GetValue());
            EXPECT_NE(clone.get(), &coreCurve);
            EXPECT_DOUBLE_EQ(clone->Evaluate(1), 2);
            // A curve read as text gives the name from its info.
            curve.GetInfo().SetName("spectrum");
            EXPECT_EQ(OwnedText(curve.GetValueAsText()), "spectrum");
        }
        EXPECT_EQ(alive, 1) << "the core's curve outlives the factory";
    }
    EXPECT_EQ(alive, 0);
}

// SetValue keeps a copy unless the value equals the held one, and notifies
// after the lock in every case; a later reference destroys an owned copy.
TEST(MTCaptureObjectFactoryTest, SetValueCopiesOnlyNewValuesAndAlwaysNotifies)
{
    CEventLog log;
    CLoggingLock lock(log);
    char coreText[8] = "abc";
    StringOutput text;
    text.SetValueReference(coreText);
    text.SetLock(&lock);
    log.Listen(text.GetValueChangedEvent(), "changed");
    text.ClearDirty();
    // Drops what the setup logged, so the entries below come from SetValue alone.
    log.entries.clear();

    text.SetValue("abc");
    EXPECT_EQ(log.entries, Strings({"lock", "unlock", "changed"}));
    EXPECT_TRUE(text.IsDirty());
    // Serves as a probe: had SetValue made a copy, the read would still return abc.
    std::strcpy(coreText, "xyz");
    EXPECT_EQ(OwnedText(text.GetValue()), "xyz") << "an equal text keeps the reference";

    text.SetValue("new");
    std::strcpy(coreText, "zzz");
    EXPECT_EQ(OwnedText(text.GetValue()), "new") << "a different text is an owned copy";
    log.StopListening();

    int alive = 0;
    CCountedFunction coreCurve(1, alive);
    {
        CurveOutput curve;
        curve.SetValueReference(&coreCurve);
        curve.SetValue(coreCurve);
        EXPECT_EQ(alive, 1) << "the held object itself is no new value";
        // The temporary is gone by the end of the statement, so the count of 2 is the core's curve
        // plus the factory's copy.
        curve.SetValue(CCountedFunction(3, alive));
        EXPECT_EQ(alive, 2);
        curve.SetValueReference(&coreCurve);
        EXPECT_EQ(alive, 1) << "the owned copy went";
        // Leaves an owned copy behind on purpose, so that the end of the scope has something to
        // destroy.
        curve.SetValue(CCountedFunction(4, alive));
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 1) << "an owned copy goes with the factory";

    PropertyOutput property;
    property.SetValue(CNumberPropertyValue(5));
    CFunctionCommand listener;
    property.GetValueChangedEvent().AddListener(listener);
    // The listener joined after the first SetValue, so the single run comes from this call,
    // although the value is equal.
    property.SetValue(CNumberPropertyValue(5));
    EXPECT_EQ(listener.runs.load(), 1);
    std::unique_ptr<IDynamicPropertyValue> copy(property.GetValue());
    EXPECT_TRUE(copy->IsEqual(CNumberPropertyValue(5)));
    property.GetValueChangedEvent().RemoveListener(listener);
}

// What the output refresh does: under the shared lock the core updates its
// object and the factory is pointed at it; after the lock, the dirty factory
// is cleaned and notified, and a listener reading then gets the new value.
TEST(MTCaptureObjectFactoryTest, RefreshNotifiesAfterTheLockAndReadersSeeTheUpdate)
{
    CEventLog log;
    CLoggingLock lock(log);
    char coreText[8] = "old";
    StringOutput text;
    text.SetValueReference(coreText);
    text.SetLock(&lock);
    std::string seen;
    // The listener reads through the factory and so takes the lock itself, which is why the event
    // must come after the unlock.
    log.Listen(text.GetValueChangedEvent(), "changed", [&] { seen = OwnedText(text.GetValue()); });
    log.entries.clear();

    lock.Lock();
    std::strcpy(coreText, "new");
    // Called with the lock already held; it adds no lock entry of its own.
    text.SetValueReference(coreText);
    lock.Unlock();
    if (text.IsDirty())
    {
        text.ClearDirty();
        text.GetValueChangedEvent().Notify();
    }

    EXPECT_EQ(seen, "new");
    EXPECT_FALSE(text.IsDirty());
    // The first pair is the refresh itself, the second comes from ClearDirty, and the last is the
    // listener copying the text.
    EXPECT_EQ(log.entries, Strings({"lock", "unlock", "lock", "unlock", "changed", "lock", "unlock"}));
    log.StopListening();
}

TEST(MTCaptureObjectFactoryTest, CaptureNotifiesOnlyRealChanges)
{
    // The shared check starts from a factory with no curve and no lock.
    CurveOutput curve;
    ExpectCaptureNotifiesOnlyRealChanges(curve);
}

} // namespace
