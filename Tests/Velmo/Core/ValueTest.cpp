/*
 * Checks when a value holder stores a new value and when it tells its listeners. Most tests wrap
 * the holder with a counting listener, set or adopt values, and compare the number of calls with
 * the number of real changes. What counts as a change depends on the equality functor, so numbers,
 * text and cloned objects are tested with their own functors. Shape counts its live instances,
 * which exposes leaks, missing clones and objects destroyed too early or not at all.
 */
#include "Velmo/Core/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Velmo::Core;

namespace
{

struct Counter : ICommand
{
    void Execute() override { ++calls; }
    int calls = 0;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A cloneable shape of the functions and property values that values hold by
// reference: Clone() and IsEqual(); it counts live instances.
class Shape
{
public:
    explicit Shape(int size) : size(size) { ++alive; }
    // Has to count as well, because Clone copies through it; otherwise each destroyed clone would
    // push the count one too low.
    Shape(const Shape& other) : size(other.size) { ++alive; }
    virtual ~Shape() { --alive; }
    virtual Shape* Clone() const { return new Shape(*this); }
    bool IsEqual(const Shape& other) const { return size == other.size; }

    int size;
    static inline int alive = 0;
};

template <class Value>
struct Observed
{
    template <class... A>
    explicit Observed(A&&... args) : value(std::forward<A>(args)...)
    {
        // The listener is attached after the value is built, so the initial value is never
        // counted.
        value.GetValueChangedEvent().AddListener(counter);
    }
    Value value;
    Counter counter;
};

// Each step sets a value and says whether it is a change.
struct DoubleStep
{
    double set;
    bool notifies;
    double holds; // NaN: holds NaN
};

struct DoubleCase
{
    const char* name;
    bool constructed;
    // Used only when constructed is true; otherwise the holder starts without a value.
    double initial;
    std::vector<DoubleStep> steps;
};

class DoubleValue : public testing::TestWithParam<DoubleCase>
{
};

template <class Equal>
void RunDoubleCase(const DoubleCase& c)
{
    // The two branches need different constructors, so the object is made on the heap.
    std::unique_ptr<Observed<TValue<double, CEventProvider, Equal>>> v;
    if (c.constructed)
        v = std::make_unique<Observed<TValue<double, CEventProvider, Equal>>>(c.initial);
    else
        v = std::make_unique<Observed<TValue<double, CEventProvider, Equal>>>();
    int expectedCalls = 0;
    for (const DoubleStep& step : c.steps)
    {
        v->value.SetValue(step.set);
        expectedCalls += step.notifies ? 1 : 0;
        EXPECT_EQ(v->counter.calls, expectedCalls) << "after setting " << step.set;
        // NaN is unequal to itself, so a plain comparison could not confirm it.
        if (std::isnan(step.holds))
        {
            EXPECT_TRUE(std::isnan(v->value.GetValue()));
        }
        else
        {
            EXPECT_EQ(v->value.GetValue(), step.holds);
        }
    }
}

// Both functors have to give the same results, so they run through the same table.
TEST_P(DoubleValue, DefaultEqualFunctor) { RunDoubleCase<DefaultEqualFunctor<double>>(GetParam()); }
TEST_P(DoubleValue, ParamFloatEquals) { RunDoubleCase<ParamFloatEquals>(GetParam()); }

// In HeldNaNIsReplacedByANumber the call count goes 0, 1, 1: NaN over NaN is no change, 5 replaces
// it, and 5 again is no change. Without an initial value even 0.0 notifies, since there is nothing
// yet to be equal to.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleValue,
    testing::Values(
        DoubleCase{"ConstructedWithZeroIgnoresZero", true, 0.0, {{0.0, false, 0.0}, {-0.0, false, 0.0}, {1.0, true, 1.0}}},
        DoubleCase{"WithoutValueFirstSetNotifies", false, 0.0, {{0.0, true, 0.0}, {0.0, false, 0.0}}},
        DoubleCase{"NaNNeverReplacesAHeldNumber", true, 2.0, {{kNaN, false, 2.0}, {3.0, true, 3.0}}},
        DoubleCase{"FirstValueMayBeNaN", false, 0.0, {{kNaN, true, kNaN}, {kNaN, false, kNaN}}},
        // A held NaN must not stick: any number replaces it.
        DoubleCase{"HeldNaNIsReplacedByANumber", true, kNaN, {{kNaN, false, kNaN}, {5.0, true, 5.0}, {5.0, false, 5.0}}},
        DoubleCase{"InfinitiesAreOrdinaryValues", true, 1.0,
                   {{HUGE_VAL, true, HUGE_VAL}, {HUGE_VAL, false, HUGE_VAL}, {-HUGE_VAL, true, -HUGE_VAL}}}),
    [](const testing::TestParamInfo<DoubleCase>& info) { return info.param.name; });

TEST(ValueEquality, NumbersCompareExactlyAndNaNCandidatesAreNoChange)
{
    ParamFloatEquals equals;
    EXPECT_TRUE(equals(1.0, 1.0));
    // There is no tolerance: the next representable double already counts as different.
    EXPECT_FALSE(equals(1.0, std::nextafter(1.0, 2.0)));
    EXPECT_TRUE(equals(0.0, -0.0));
    // The held value comes first and the candidate second, and the order matters: a NaN candidate
    // counts as equal and is dropped, while a held NaN differs from any number.
    EXPECT_TRUE(equals(1.0, kNaN));
    EXPECT_FALSE(equals(kNaN, 1.0));
    EXPECT_TRUE(DefaultEqualFunctor<float>{}(1.0f, std::nanf("")));
    EXPECT_FALSE(DefaultEqualFunctor<float>{}(std::nanf(""), 1.0f));
}

enum class EState
{
    Normal,
    Pressed
};

TEST(Value, PlainTypesNotifyOnRealChangesOnly)
{
    Observed<TValue<bool>> flag(false);
    flag.value.SetValue(false);
    flag.value.SetValue(true);
    EXPECT_EQ(flag.counter.calls, 1);

    Observed<TValue<EState>> state;
    state.value.SetValue(EState::Normal);
    state.value.SetValue(EState::Normal);
    state.value.SetValue(EState::Pressed);
    // The first Normal counts although it is the enumerator with value zero, because nothing was
    // held before; Pressed is the second change.
    EXPECT_EQ(state.counter.calls, 2);
    EXPECT_EQ(state.value.GetValue(), EState::Pressed);
}

TEST(Value, ListenersReadTheNewValue)
{
    TValue<int> value(1);
    int seen = 0;
    struct Reader : ICommand
    {
        Reader(TValue<int>& value, int& seen) : value(value), seen(seen) {}
        // Reads the value from inside the event, so it sees 7 only if the value is stored before
        // the listeners are called.
        void Execute() override { seen = value.GetValue(); }
        TValue<int>& value;
        int& seen;
    } reader(value, seen);
    value.GetValueChangedEvent().AddListener(reader);
    value.SetValue(7);
    EXPECT_EQ(seen, 7);
}

TEST(TextValue, HoldsAPrivateCopyAndComparesContent)
{
    char buffer[] = "abc";
    Observed<TValue<const char*>> v(buffer);
    EXPECT_NE(v.value.GetValue(), buffer);
    EXPECT_STREQ(v.value.GetValue(), "abc");

    v.value.SetValue("abc");
    EXPECT_EQ(v.counter.calls, 0);
    buffer[0] = 'x';
    EXPECT_STREQ(v.value.GetValue(), "abc");
    // It is the same buffer as at construction, but the content now differs from the private copy,
    // so this is a change.
    v.value.SetValue(buffer);
    EXPECT_EQ(v.counter.calls, 1);
    EXPECT_STREQ(v.value.GetValue(), "xbc");
}

TEST(TextValue, NullAndEmptyDiffer)
{
    Observed<TValue<const char*, CEventProvider, StringEquals>> v;
    EXPECT_EQ(v.value.GetValue(), nullptr);
    v.value.SetValue(nullptr);
    // A text value without a start value holds null, so setting null changes nothing, unlike
    // numbers, where the first set notifies.
    EXPECT_EQ(v.counter.calls, 0);
    v.value.SetValue("");
    EXPECT_EQ(v.counter.calls, 1);
    EXPECT_STREQ(v.value.GetValue(), "");
    v.value.SetValue(nullptr);
    // Going from empty text back to null is the second change.
    EXPECT_EQ(v.counter.calls, 2);
    EXPECT_EQ(v.value.GetValue(), nullptr);
}

TEST(TextValue, StoreTextReplacesWithoutNotifying)
{
    Observed<TValue<const char*>> v("one");
    v.value.StoreText("two");
    EXPECT_EQ(v.counter.calls, 0);
    EXPECT_STREQ(v.value.GetValue(), "two");
    EXPECT_TRUE(v.value.IsEqual("two"));
}

TEST(TextValue, FactoryHandsOutOwnedCopies)
{
    TValueFactory<const char*, CEventProvider, StringEquals> empty;
    EXPECT_EQ(empty.GetValue(), nullptr);

    TValueFactory<const char*, CEventProvider, StringEquals> factory("text");
    const char* first = factory.GetValue();
    const char* second = factory.GetValue();
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "text");
    EXPECT_STREQ(second, "text");
    // Each call returns a new array that belongs to the caller and has to be freed with delete[].
    delete[] first;
    delete[] second;
}

using CurveValue = TValue<const Shape&, CEventProvider, MathFunctionEquals>;
using PropertyValue = TValue<const Shape&, CEventProvider, DynamicPropertyValueEquals>;

TEST(ReferenceValue, HoldsAClone)
{
    Shape source(3);
    {
        Observed<CurveValue> v(source);
        EXPECT_NE(&v.value.GetValue(), &source);
        EXPECT_EQ(v.value.GetValue().size, 3);
        // The source and the clone inside the value.
        EXPECT_EQ(Shape::alive, 2);
    }
    EXPECT_EQ(Shape::alive, 1);
}

TEST(ReferenceValue, IdentityEqualityNotifiesForEveryOtherObject)
{
    Shape source(3);
    Observed<CurveValue> v(source);
    // The argument refers to the held object itself, which is the one case this functor treats as
    // equal.
    v.value.SetValue(v.value.GetValue());
    EXPECT_EQ(v.counter.calls, 0);

    Shape sameContent(3);
    v.value.SetValue(sameContent);
    EXPECT_EQ(v.counter.calls, 1);
    // The two local shapes and one clone; the earlier clone was destroyed when it was replaced.
    EXPECT_EQ(Shape::alive, 3);

    CurveValue empty;
    // With nothing held, the comparison must answer false without touching a held object.
    EXPECT_FALSE(empty.IsEqual(source));
}

TEST(ReferenceValue, ContentEqualityAsksTheHeldValue)
{
    Shape source(3);
    Observed<PropertyValue> v(source);
    Shape sameContent(3), other(4);
    v.value.SetValue(sameContent);
    // A different object with the same size is no change here, in contrast to the identity
    // functor.
    EXPECT_EQ(v.counter.calls, 0);
    v.value.SetValue(other);
    EXPECT_EQ(v.counter.calls, 1);
    EXPECT_EQ(v.value.GetValue().size, 4);

    PropertyValue empty;
    EXPECT_FALSE(empty.IsEqual(source));
}

TEST(ReferenceValue, FactoryHandsOutClones)
{
    TValueFactory<const Shape&, CEventProvider, MathFunctionEquals> empty;
    EXPECT_EQ(empty.GetValue(), nullptr);

    Shape source(5);
    TValueFactory<const Shape&, CEventProvider, MathFunctionEquals> factory(source);
    // The returned clone belongs to the caller. At the end three shapes live: the source, the
    // factory's own clone and this one.
    std::unique_ptr<Shape> copy(factory.GetValue());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size, 5);
    EXPECT_EQ(Shape::alive, 3);
}

struct AdoptCase
{
    const char* name;
    int heldSize;       // 0: nothing held
    // As with adopted objects, 1 means that the value deletes the object; with 0 it stays with the
    // test.
    int heldOwnership;
    int adopted;        // -1: the held object itself, 0: null, else a new object of that size
    int ownership;
    bool notifies;
    bool heldDestroyed;
};

class Adopt : public testing::TestWithParam<AdoptCase>
{
};

TEST_P(Adopt, ReplacesTheObjectAndNotifiesOnChange)
{
    const AdoptCase& c = GetParam();
    const int aliveBefore = Shape::alive;
    // Declared outside the inner scope so that borrowed shapes outlive the value that points to
    // them.
    std::vector<std::unique_ptr<Shape>> borrowed; // freed after the value
    {
        Observed<PropertyValue> v;
        Shape* held = c.heldSize ? new Shape(c.heldSize) : nullptr;
        v.value.Adopt(held, c.heldOwnership);
        // Adopting the first object may notify by itself, so the baseline is taken after it.
        const int callsBefore = v.counter.calls;

        Shape* adopted = c.adopted == -1 ? held : c.adopted == 0 ? nullptr : new Shape(c.adopted);
        // Taken after the new shape is made, so only a destruction can change the count. In
        // EqualContentReplacesSilently it goes from 2 to 1 with no notification.
        const int aliveBeforeAdopt = Shape::alive;
        v.value.Adopt(adopted, c.ownership);

        EXPECT_EQ(v.counter.calls - callsBefore, c.notifies ? 1 : 0);
        EXPECT_EQ(Shape::alive, aliveBeforeAdopt - (c.heldDestroyed ? 1 : 0));
        // After adopting null there is no object that GetValue could refer to.
        if (adopted)
        {
            EXPECT_EQ(&v.value.GetValue(), adopted);
        }

        // If the same pointer was adopted again, the second ownership flag decides, and the next
        // check handles it. Without this condition the shape could be freed twice.
        if (held && held != adopted && c.heldOwnership != 1)
            borrowed.emplace_back(held);
        if (adopted && c.ownership != 1)
            borrowed.emplace_back(adopted);
    }
    borrowed.clear();
    EXPECT_EQ(Shape::alive, aliveBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Adopt,
    testing::Values(
        AdoptCase{"SamePointerOtherFlagOnlyChangesTheFlag", 3, 1, -1, 0, false, false},
        AdoptCase{"SamePointerOwnedAgain", 3, 0, -1, 1, false, false},
        AdoptCase{"NullOnOwnedObjectDestroysItAndNotifies", 3, 1, 0, 0, true, true},
        AdoptCase{"NullOnBorrowedObjectNotifies", 3, 0, 0, 0, true, false},
        AdoptCase{"NullOnNothingIsNoChange", 0, 0, 0, 0, false, false},
        AdoptCase{"EqualContentReplacesSilently", 3, 1, 3, 1, false, true},
        AdoptCase{"OtherContentReplacesAndNotifies", 3, 1, 4, 1, true, true},
        AdoptCase{"FirstObjectNotifies", 0, 0, 4, 1, true, false},
        AdoptCase{"BorrowedIsNeverDestroyed", 3, 0, 4, 0, true, false}),
    [](const testing::TestParamInfo<AdoptCase>& info) { return info.param.name; });

TEST(ReferenceValue, AdoptWithIdentityEqualityNotifiesForEqualContent)
{
    Shape source(3);
    Observed<CurveValue> v(source);
    v.value.Adopt(new Shape(3), 1);
    // The sizes match, but the adopted shape is another object, and that is enough for the
    // identity functor. The old clone is gone, so the source and the adopted shape remain.
    EXPECT_EQ(v.counter.calls, 1);
    EXPECT_EQ(Shape::alive, 2);
}

} // namespace
