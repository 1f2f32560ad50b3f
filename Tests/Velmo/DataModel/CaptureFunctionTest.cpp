/*
 * Tests how curves and surfaces hold their functions. A function given to the constructor is held
 * itself, owned or borrowed by the flag beside it, while SetValue and SetRawValue store a clone.
 * The counting functions change `alive` as they are made and destroyed, which shows leaks and
 * early deletes, and the event log shows the order of "changed" and "set". Surfaces are expected
 * to follow the same rules as curves.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/Math/LibraryFunction.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace CaptureFunctionTestLocal
{

namespace
{

using Velmo::DataModel::Objects::CCaptureCurve;
using Velmo::DataModel::Objects::CCaptureSurface;
using Velmo::Tests::CCountedBinaryFunction;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Strings = std::vector<std::string>;

// Takes over the array returned by GetValueAsText and frees it with delete[].
std::string OwnedText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

TEST(CaptureCurveTest, WithoutFunctionHoldsItsOwnCopyOfTheIdentity)
{
    CCaptureCurve curve(nullptr, 0);

    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(0.25), 0.25);
    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(-7), -7);
    // GetInstance gives the shared identity function; the curve must not hold that one, as it
    // replaces and destroys its own values.
    EXPECT_NE(&curve.GetValue(), Velmo::Math::TFunction<&Velmo::Math::FunctionsLibrary::Identity>::GetInstance());
    EXPECT_STREQ(curve.GetInfo().GetName(), "");
}

TEST(CaptureCurveTest, GivenFunctionIsHeldItselfAndDestroyedOnlyWhenOwned)
{
    // Declared outside the scopes so that it outlives the functions that count themselves in it.
    int alive = 0;
    {
        CCountedFunction borrowed(2, alive);
        {
            CCaptureCurve curve(&borrowed, 0);
            EXPECT_EQ(&curve.GetValue(), &borrowed);
            // The temporary is gone at the end of this statement, so the curve has to keep a
            // clone. That makes 2 alive: the borrowed function and the clone.
            curve.SetValue(CCountedFunction(3, alive));
            EXPECT_EQ(alive, 2) << "the borrowed function and the stored clone";
        }
        EXPECT_EQ(alive, 1) << "the clone went with the curve, the borrowed function stays";
    }
    EXPECT_EQ(alive, 0);

    {
        CCaptureCurve curve(new CCountedFunction(2, alive), 1);
        EXPECT_EQ(alive, 1);
        // Three functions exist for a moment: the owned one, the temporary and its clone. Only the
        // clone is left afterwards.
        curve.SetValue(CCountedFunction(3, alive));
        EXPECT_EQ(alive, 1) << "the owned function was destroyed when replaced";
        EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(1), 3);
    }
    EXPECT_EQ(alive, 0);

    {
        CCaptureCurve curve(new CCountedFunction(2, alive), 1);
    }
    EXPECT_EQ(alive, 0) << "the owned function goes with the curve";
}

// Functions compare by identity: storing the held object is no change, any
// other object (an identical clone included) is one and is held as a clone.
TEST(CaptureCurveTest, OnlyTheHeldObjectItselfIsNoChange)
{
    int alive = 0;
    CCaptureCurve curve(new CCountedFunction(2, alive), 1);
    CEventLog log;
    log.Listen(curve.GetValueChangedEvent(), "changed");
    log.Listen(curve.GetSetEvent(), "set");

    const Velmo::Math::IFunction* held = &curve.GetValue();
    // The argument is the held object itself, so it must be recognised before anything is
    // destroyed. Only "set" is raised.
    curve.SetValue(curve.GetValue());
    EXPECT_EQ(&curve.GetValue(), held);
    EXPECT_EQ(log.entries, Strings({"set"}));

    // Clone hands ownership to the caller. The copy stays alive through the checks below, so its
    // address cannot be reused by the clone that the curve makes.
    std::unique_ptr<Velmo::Math::IFunction> copy(curve.GetValue().Clone());
    curve.SetValue(*copy);
    EXPECT_EQ(log.entries, Strings({"set", "changed", "set"}));
    EXPECT_NE(&curve.GetValue(), copy.get());
    EXPECT_NE(&curve.GetValue(), held);
    // The clone keeps the factor 2 of the first function: 2 * 2 = 4.
    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(2), 4);
}

TEST(CaptureCurveTest, TextInputIsIgnoredAndTextIsTheName)
{
    CCaptureCurve curve(nullptr, 0);
    CEventLog log;
    log.Listen(curve.GetValueChangedEvent(), "changed");
    log.Listen(curve.GetSetEvent(), "set");
    const Velmo::Math::IFunction* held = &curve.GetValue();

    // Even text that reads as a number leaves the held function in place and raises neither event.
    curve.SetValueFromText("1.5");
    EXPECT_EQ(&curve.GetValue(), held);
    EXPECT_TRUE(log.entries.empty());

    EXPECT_EQ(OwnedText(curve.GetValueAsText()), "");
    curve.GetInfo().SetName("Response");
    EXPECT_EQ(OwnedText(curve.GetValueAsText()), "Response");
}

// Raises "changed" without "set", but clones as SetValue does, so the given function stays with
// the caller.
TEST(CaptureCurveTest, RawStoreClonesWithoutTheSetEvent)
{
    int alive = 0;
    CCaptureCurve curve(nullptr, 0);
    CEventLog log;
    log.Listen(curve.GetValueChangedEvent(), "changed");
    log.Listen(curve.GetSetEvent(), "set");

    CCountedFunction given(5, alive);
    curve.SetRawValue(given);

    EXPECT_EQ(log.entries, Strings({"changed"}));
    EXPECT_NE(&curve.GetValue(), &given);
    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(1), 5);
}

TEST(CaptureSurfaceTest, WithoutFunctionHoldsACopyOfTheDescriptorDefault)
{
    CCaptureSurface surface(nullptr, 0);

    // The default belongs to the descriptor; the surface holds an equal function at another
    // address.
    EXPECT_NE(&surface.GetValue(), &surface.GetInfo().GetDefaultFunction());
    EXPECT_DOUBLE_EQ(surface.GetValue().Evaluate(3, 4), surface.GetInfo().GetDefaultFunction().Evaluate(3, 4));
    EXPECT_STREQ(surface.GetInfo().GetName(), "");
    EXPECT_EQ(OwnedText(surface.GetValueAsText()), "");
}

TEST(CaptureSurfaceTest, StoresAsCurvesDo)
{
    int alive = 0;
    {
        CCaptureSurface surface(new CCountedBinaryFunction(1, alive), 1);
        CEventLog log;
        log.Listen(surface.GetValueChangedEvent(), "changed");
        log.Listen(surface.GetSetEvent(), "set");

        surface.SetValue(surface.GetValue());
        surface.SetValueFromText("2");
        // Storing the held surface raises "set"; the text input adds nothing.
        EXPECT_EQ(log.entries, Strings({"set"}));

        std::unique_ptr<Velmo::Math::IBinaryFunction> copy(surface.GetValue().Clone());
        surface.SetValue(*copy);
        EXPECT_EQ(log.entries, Strings({"set", "changed", "set"}));
        EXPECT_NE(&surface.GetValue(), copy.get());
        EXPECT_EQ(alive, 2) << "the held clone and the test's copy; the owned original is gone";
        // The clone was made from the function built with 1, which gives 1 + 2 * 3 = 7 here.
        EXPECT_DOUBLE_EQ(surface.GetValue().Evaluate(2, 3), 7);
    }
    EXPECT_EQ(alive, 0);

    CCountedBinaryFunction borrowed(0, alive);
    {
        CCaptureSurface surface(&borrowed, 0);
        EXPECT_EQ(&surface.GetValue(), &borrowed);
    }
    EXPECT_EQ(alive, 1) << "a borrowed surface is not destroyed";
}

} // namespace

} // namespace CaptureFunctionTestLocal
