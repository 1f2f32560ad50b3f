/*
 * Pins down how a capture param stores values, runs its events, turns values into text and takes
 * its lock. SetValue limits the input, stores it, runs the value-changed event if the held number
 * differs and then the set event; SetRawValue skips the limit and the set event. BeginCapture and
 * EndCapture switch a flag and run an event on a real switch. Two tables cover stores and
 * sequences of steps, with a log recording the order of events. The lock tests use the underlying
 * template directly, because it can be given a lock that logs.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace CaptureParamTestLocal
{

namespace
{

using Velmo::DataModel::TCaptureObject;
using Velmo::DataModel::TICaptureObject;
using Velmo::DataModel::Objects::CCaptureParam;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CLoggingLock;
using Strings = std::vector<std::string>;

// NaN compares unequal to every number, itself included, so the tables use it as an input and not
// as an expected value.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Takes over the array that GetValueAsText returns and frees it with delete[]. Null becomes a
// readable marker, because building a std::string from a null pointer is undefined.
std::string Text(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

// Logs the param's value-changed event as "changed" and its set event as
// "set"; the capture events as "begin" and "end".
void ListenToAll(CEventLog& log, CCaptureParam& param)
{
    log.Listen(param.GetValueChangedEvent(), "changed");
    log.Listen(param.GetSetEvent(), "set");
    log.Listen(param.GetCaptureBeginEvent(), "begin");
    log.Listen(param.GetCaptureEndEvent(), "end");
}

TEST(CaptureParamTest, NewParamHasEmptyRangeSoEveryStoreGivesZero)
{
    CCaptureParam param;
    CEventLog log;
    ListenToAll(log, param);

    EXPECT_EQ(param.GetValue(), 0.0);
    EXPECT_EQ(param.GetInfo().GetType(), 2);
    EXPECT_EQ(param.GetInfo().GetMin(), 0.0);
    EXPECT_EQ(param.GetInfo().GetMax(), 0.0);
    EXPECT_FALSE(param.IsCapturing());
    EXPECT_TRUE(param.clampToRange);

    // The default range runs from 0 to 0, so 5 is limited to the 0 already held. That is a store
    // without a change, hence the set event alone. Tests that need other values widen the range
    // first.
    param.SetValue(5);
    EXPECT_EQ(param.GetValue(), 0.0);
    EXPECT_EQ(log.entries, Strings({"set"}));
}

// One store: the range, type and clamping in force, the value held before, the number passed in
// and the number held afterwards.
struct StoreCase
{
    const char* name;
    double min;
    double max;
    int type;
    bool clamp;
    double start;
    double input;
    double expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureParamStoreTest : public testing::TestWithParam<StoreCase>
{
};

// Every store runs the set event; the value-changed event runs exactly when
// the held number changes.
TEST_P(CaptureParamStoreTest, StoresLimitedValueAndNotifiesOnlyRealChanges)
{
    const StoreCase& c = GetParam();
    CCaptureParam param;
    // The start value is stored under a wide range because the default range would cut it to 0.
    // Only then is the range of the case set, which leaves the held value alone; this is how a 5
    // can be held under the inverted range 10 to 0.
    param.GetInfo().SetMin(-1000);
    param.GetInfo().SetMax(1000);
    param.SetValue(c.start);
    param.GetInfo().SetMin(c.min);
    param.GetInfo().SetMax(c.max);
    param.GetInfo().SetType(c.type);
    param.clampToRange = c.clamp;
    // The log is attached after the preparation, so the entries come from the one store under
    // test.
    CEventLog log;
    ListenToAll(log, param);

    param.SetValue(c.input);

    EXPECT_EQ(param.GetValue(), c.expected);
    // The expected event follows from the numbers: 12 limited to 10 differs from the held 5 and
    // runs both events, while a NaN leaves 5 in place and runs the set event alone.
    const bool changed = c.expected != c.start;
    EXPECT_EQ(log.entries, changed ? Strings({"changed", "set"}) : Strings({"set"}));
}

// The numbers follow the fields of StoreCase. In below_min_gives_min the range is 0 to 10, the
// type 2, clamping is on, 5 is held, and -3 comes in and is stored as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureParamStoreTest,
    testing::Values(
        // Clamping on, range 0 to 10.
        StoreCase{"below_min_gives_min", 0, 10, 2, true, 5, -3, 0},
        StoreCase{"above_max_gives_max", 0, 10, 2, true, 5, 12, 10},
        StoreCase{"inside_range_kept", 0, 10, 2, true, 5, 7.25, 7.25},
        StoreCase{"ends_of_range_kept", 0, 10, 2, true, 5, 10, 10},
        StoreCase{"plus_infinity_gives_max", 0, 10, 2, true, 5, Inf, 10},
        StoreCase{"minus_infinity_gives_min", 0, 10, 2, true, 5, -Inf, 0},
        StoreCase{"same_value_no_change", 0, 10, 2, true, 5, 5, 5},
        // A NaN (an automation glitch) keeps the held value instead of
        // jumping to the maximum.
        StoreCase{"nan_keeps_value", 0, 10, 2, true, 5, NaN, 5},
        StoreCase{"nan_keeps_value_with_inverted_range", 10, 0, 2, true, 5, NaN, 5},
        // Minimum above maximum: every number gives the maximum.
        StoreCase{"inverted_range_low_input", 10, 0, 2, true, 5, -5, 0},
        StoreCase{"inverted_range_middle_input", 10, 0, 2, true, 5, 5, 0},
        StoreCase{"inverted_range_high_input", 10, 0, 2, true, 5, 20, 0},
        // Clamping off: any number, NaN still refused.
        StoreCase{"unclamped_above_max_kept", 0, 10, 2, false, 5, 12, 12},
        StoreCase{"unclamped_below_min_kept", 0, 10, 2, false, 5, -3, -3},
        StoreCase{"unclamped_nan_keeps_value", 0, 10, 2, false, 5, NaN, 5},
        // The store does not snap to the param type: that is the position
        // mapper's business.
        StoreCase{"integer_type_not_rounded", 0, 10, 1, true, 5, 2.5, 2.5},
        StoreCase{"switch_type_not_snapped", 0, 1, 0, true, 0, 0.75, 0.75}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// A table of gestures: each step is "set <x>", "raw <x>", "text <t>",
// "begin" or "end"; the log shows which events ran, in order.
struct EventCase
{
    const char* name;
    Strings steps;
    Strings expected;
    // Value and capture state after the last step, checked apart from the log because a refused
    // step may leave no entry at all.
    double finalValue;
    bool finalCapturing;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureParamEventTest : public testing::TestWithParam<EventCase>
{
};

TEST_P(CaptureParamEventTest, RunsTheEventsOfEachStep)
{
    const EventCase& c = GetParam();
    CCaptureParam param;
    // The minimum stays at its default 0, so the range is 0 to 10 for every case. The 1 is stored
    // before the log listens, which is why a later "set 1" counts as no change.
    param.GetInfo().SetMax(10);
    param.SetValue(1);
    CEventLog log;
    ListenToAll(log, param);

    for (const std::string& step : c.steps)
    {
        std::istringstream in(step);
        std::string verb, argument;
        in >> verb;
        // Skips the blanks after the verb and takes the rest of the step. For "begin", "end" and
        // "text " nothing is left and the argument stays empty.
        std::getline(in >> std::ws, argument);
        // Numbers for "set" and "raw" are converted here, while "text" hands its characters over
        // unread, so that the param's own reading is what gets tested. An unknown verb leaves the
        // test at once, because FAIL returns from the function.
        if (verb == "set")
            param.SetValue(std::stod(argument));
        else if (verb == "raw")
            param.SetRawValue(std::stod(argument));
        else if (verb == "text")
            param.SetValueFromText(argument.c_str());
        else if (verb == "begin")
            param.BeginCapture();
        else if (verb == "end")
            param.EndCapture();
        else
            FAIL() << "unknown step " << step;
    }

    EXPECT_EQ(log.entries, c.expected);
    EXPECT_EQ(param.GetValue(), c.finalValue);
    EXPECT_EQ(param.IsCapturing(), c.finalCapturing);
}

// In clamped_to_held_value_only_set, 10 changes the held 1, and 50 is then limited to the same 10,
// so the second store adds a set entry alone. Captures are not counted: in first_end_ends_capture
// one end closes two begins, and the second end is silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureParamEventTest,
    testing::Values(
        EventCase{"new_value", {"set 3"}, {"changed", "set"}, 3, false},
        EventCase{"same_value_only_set", {"set 1"}, {"set"}, 1, false},
        EventCase{"new_value_twice", {"set 3", "set 3"}, {"changed", "set", "set"}, 3, false},
        EventCase{"clamped_to_held_value_only_set", {"set 10", "set 50"}, {"changed", "set", "set"}, 10, false},
        // The raw store neither clamps nor runs the set event.
        EventCase{"raw_store_unclamped_without_set", {"raw 50"}, {"changed"}, 50, false},
        EventCase{"raw_same_value_silent", {"raw 1"}, {}, 1, false},
        EventCase{"begin_twice_notifies_once", {"begin", "begin"}, {"begin"}, 1, true},
        EventCase{"end_without_begin_silent", {"end"}, {}, 1, false},
        EventCase{"first_end_ends_capture", {"begin", "begin", "end", "end"}, {"begin", "end"}, 1, false},
        EventCase{"stores_work_while_captured", {"begin", "set 4", "end"}, {"begin", "changed", "set", "end"}, 4,
                  false},
        EventCase{"text_read_and_stored", {"text 2.5"}, {"changed", "set"}, 2.5, false},
        EventCase{"text_of_held_value_only_set", {"text 1"}, {"set"}, 1, false},
        EventCase{"text_above_max_gives_max", {"text 12"}, {"changed", "set"}, 10, false},
        EventCase{"text_below_min_gives_min", {"text -4"}, {"changed", "set"}, 0, false},
        // Refused text: no store, no event, capture untouched.
        EventCase{"unreadable_text_ignored", {"begin", "text abc", "text "}, {"begin"}, 1, true},
        // "nan" reads as a number but is never stored.
        EventCase{"nan_text_keeps_value", {"text nan"}, {"set"}, 1, false}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(CaptureParamTest, ListenersSeeTheNewStateWhileTheyRun)
{
    CCaptureParam param;
    param.GetInfo().SetMax(10);
    CEventLog log;
    std::vector<double> seenInChanged;
    std::vector<bool> capturingInBegin, capturingInEnd;
    // Each listener reads the param while its event runs. Value and capture flag must therefore be
    // updated before the event, or a listener would act on the old state; during "end" the flag is
    // already false.
    log.Listen(param.GetValueChangedEvent(), "changed", [&] { seenInChanged.push_back(param.GetValue()); });
    log.Listen(param.GetCaptureBeginEvent(), "begin", [&] { capturingInBegin.push_back(param.IsCapturing()); });
    log.Listen(param.GetCaptureEndEvent(), "end", [&] { capturingInEnd.push_back(param.IsCapturing()); });

    param.BeginCapture();
    param.SetValue(6);
    param.EndCapture();

    EXPECT_EQ(seenInChanged, std::vector<double>({6}));
    EXPECT_EQ(capturingInBegin, std::vector<bool>({true}));
    EXPECT_EQ(capturingInEnd, std::vector<bool>({false}));
}

// Text is limited to the range on its own, so "12" gives 10 even with clampToRange off, while the
// same number passed to SetValue is kept as 12.
TEST(CaptureParamTest, TextInputIsLimitedToTheRangeEvenWithoutClamping)
{
    CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.clampToRange = false;

    param.SetValueFromText("12");
    EXPECT_EQ(param.GetValue(), 10);
    param.SetValue(12);
    EXPECT_EQ(param.GetValue(), 12);
}

TEST(CaptureParamTest, NarrowedRangeAppliesFromTheNextStore)
{
    CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.SetValue(8);
    CEventLog log;
    ListenToAll(log, param);

    // Changing the range neither corrects the held value nor runs an event, so a param can hold 8
    // with a maximum of 5 for a while.
    param.GetInfo().SetMax(5);
    EXPECT_EQ(param.GetValue(), 8);
    EXPECT_TRUE(log.entries.empty());

    // The input equals the held 8 but is limited to 5 before the comparison, so this store counts
    // as a change.
    param.SetValue(8);
    EXPECT_EQ(param.GetValue(), 5);
    EXPECT_EQ(log.entries, Strings({"changed", "set"}));
}

// The unit is set off by one blank, and a null or empty unit adds neither blank nor text.
TEST(CaptureParamTest, ValueAsTextIsConverterTextThenUnit)
{
    struct Case
    {
        const char* unit;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 2.5, "2.50"},
        {"", 2.5, "2.50"},
        {"dB", -3, "-3.00 dB"},
        {"Hz", 440, "440.00 Hz"},
    };
    for (const Case& c : cases)
    {
        CCaptureParam param;
        // The default range would limit every value to 0, so it is widened to hold both -3 and
        // 440.
        param.GetInfo().SetMin(-100);
        param.GetInfo().SetMax(1000);
        param.GetInfo().SetUnit(c.unit);
        param.SetValue(c.value);
        EXPECT_EQ(Text(param.GetValueAsText()), c.expected) << (c.unit ? c.unit : "<null unit>");
    }
}

TEST(CaptureParamTest, ValueAsTextFollowsTheInstalledConverter)
{
    CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.GetInfo().SetType(1);
    // The 1 goes with an object created by new that the test does not delete itself. The converter
    // formats 4 as "4.0" and puts it in place of {value}, giving "x4.0"; the unit is added
    // afterwards and is not part of the pattern.
    param.GetInfo().SetValueToText(new Velmo::DataModel::Objects::CParamValueToText("%.1f", false, "x{value}"), 1);
    param.GetInfo().SetUnit("st");
    param.SetValue(4);

    EXPECT_EQ(Text(param.GetValueAsText()), "x4.0 st");
}

// The lock order that the whole model relies on, checked on the shared
// template with a lock: stores and gestures hold the lock over all their
// listeners; reads take no lock.
TEST(CaptureObjectLockTest, StoresAndGesturesHoldTheLockAroundTheirListeners)
{
    CEventLog log;
    CLoggingLock lock(log);
    // The param is held by pointer so that it can be destroyed inside the test, while the lock and
    // the log are still there to show whether the lock was taken.
    auto param = std::make_unique<TCaptureObject<IConstParamInfo, CParamInfo, Velmo::Core::CEventProvider>>(&lock);
    param->GetInfo().SetMax(10);
    EXPECT_TRUE(log.entries.empty()) << "the constructor stores the default without the lock";

    std::vector<int> depthSeen;
    // Records the lock depth at the moment a listener runs: 1 means that the store or gesture
    // holds the lock once around it, 0 would mean that it runs unprotected.
    auto depth = [&] { depthSeen.push_back(lock.depth); };
    log.Listen(param->GetValueChangedEvent(), "changed", depth);
    log.Listen(param->GetSetEvent(), "set", depth);
    log.Listen(param->GetCaptureBeginEvent(), "begin", depth);
    log.Listen(param->GetCaptureEndEvent(), "end", depth);

    // The second 3 and the second BeginCapture change nothing but still take the lock, since the
    // comparison with the held state happens under it.
    param->SetValue(3);
    param->SetValue(3);
    param->SetRawValue(20);
    param->BeginCapture();
    param->BeginCapture();
    param->EndCapture();
    (void)param->GetValue();
    (void)param->IsCapturing();
    (void)param->GetInfo();
    // The caller owns the returned array. This call and the three reads before it add no entry to
    // the log.
    delete[] param->GetValueAsText();

    EXPECT_EQ(log.entries, Strings({"lock", "changed", "set", "unlock",         // new value
                                    "lock", "set", "unlock",                    // same value
                                    "lock", "changed", "unlock",                // raw store
                                    "lock", "begin", "unlock", "lock", "unlock", // begin twice
                                    "lock", "end", "unlock"}));
    // Six listener runs, each at depth 1: changed and set for the new value, set for the same
    // value, changed for the raw store, then begin and end.
    EXPECT_EQ(depthSeen, std::vector<int>({1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(param->GetValue(), 20) << "the template itself does not clamp";

    // Detaching the listeners leaves the lock's own entries as the only ones. BeginCapture then
    // adds "lock" and "unlock", which is the whole of the + 2, so destruction has added nothing.
    log.StopListening();
    const std::size_t entriesBefore = log.entries.size();
    param->BeginCapture();
    param.reset();
    EXPECT_EQ(log.entries.size(), entriesBefore + 2) << "destroying a captured object takes no lock";
    EXPECT_EQ(lock.depth, 0);
}

// A listener may store into its own object: the nested store runs to the
// end under the recursive lock, and the running listener is not entered
// again.
TEST(CaptureObjectLockTest, ListenerMayStoreIntoTheSameObjectUnderTheRecursiveLock)
{
    CEventLog log;
    CLoggingLock lock(log);
    TCaptureObject<IConstParamInfo, CParamInfo, Velmo::Core::CEventProvider> param(&lock);
    // Storing 1 enters the listener, which stores 2. The nested store does not enter the listener
    // again, so the climb stops at 2 although the condition would allow one more step.
    log.Listen(param.GetValueChangedEvent(), "changed", [&] {
        if (param.GetValue() < 3)
            param.SetValue(param.GetValue() + 1);
    });
    log.Listen(param.GetSetEvent(), "set");

    param.SetValue(1);

    EXPECT_EQ(param.GetValue(), 2);
    // The inner "lock", "set", "unlock" lie complete within the outer pair, and the outer set
    // event follows the nested one. A lock that is not recursive would block at the second "lock".
    EXPECT_EQ(log.entries, Strings({"lock", "changed", "lock", "set", "unlock", "set", "unlock"}));
    EXPECT_EQ(lock.depth, 0);
    // The log must outlive the lock, and the lock the param, so the param is destroyed first here.
    // Its listeners are therefore taken off while it still exists.
    log.StopListening();
}

TEST(CaptureParamTest, UsableAndDestroyableThroughItsInterfaces)
{
    TICaptureObject<double, IConstParamInfo>* writer = new CCaptureParam;
    writer->BeginCapture();
    writer->SetValue(0);
    EXPECT_TRUE(writer->IsCapturing());
    // The cast to const selects the const overload of GetInfo; both overloads must give the same
    // descriptor object.
    const auto* reader = static_cast<const TICaptureObject<double, IConstParamInfo>*>(writer);
    EXPECT_EQ(&writer->GetInfo(), &reader->GetInfo());

    // Deleting through this base is defined only if its destructor is virtual. The capture begun
    // above is still active, so destruction in the middle of a gesture is covered as well.
    Velmo::Core::IConstCapture* capture = writer;
    delete capture;
}

} // namespace

} // namespace CaptureParamTestLocal
