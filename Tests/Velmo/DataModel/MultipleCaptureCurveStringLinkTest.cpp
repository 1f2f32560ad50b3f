/*
 * Tests the links that combine several curve or string sources into one value and write it to
 * their targets. A test adds sources and targets, then enables the link, which writes the first
 * result. After that a changed source, operation or separator must reach the targets at once,
 * without another call.
 */
#include <gtest/gtest.h>

#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/MultipleCaptureCurveLink.h"
#include "Velmo/DataModel/Objects/MultipleCaptureStringLink.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionsOperation.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Math::CConstantFunction;
using Velmo::Math::TFunctionsOperation;
namespace Library = Velmo::Math::FunctionsLibrary;

// The sum is 2 + x: 5 at x = 3 and 1 at x = -1. After the first source becomes 10, the value at 3
// is 13.
TEST(MultipleCaptureCurveLinkTest, TargetsGetTheSumOfTheSourceCurves)
{
    CCaptureCurve f(new CConstantFunction(2), 1);
    CCaptureCurve g(nullptr, 0); // identity
    CCaptureCurve target1(nullptr, 0);
    CCaptureCurve target2(nullptr, 0);
    CMultipleCaptureCurveLink link;
    link.AddSource(&f);
    link.AddSource(&g);
    link.AddTarget(&target1);
    link.AddTarget(&target2);
    link.Enable(true);

    EXPECT_EQ(target1.GetValue().Evaluate(3), 5.0);
    EXPECT_EQ(target2.GetValue().Evaluate(-1), 1.0);
    EXPECT_EQ(link.GetOperation().GetCount(), 0) << "no operand is kept after the write";

    f.SetValue(CConstantFunction(10));
    EXPECT_EQ(target1.GetValue().Evaluate(3), 13.0);
}

// The operands follow the order in which the sources were added: at 3 the product is 2 * 3 = 6 and
// the difference 2 - 3 = -1.
TEST(MultipleCaptureCurveLinkTest, AnotherOperationAppliesAtOnce)
{
    CCaptureCurve f(new CConstantFunction(2), 1);
    CCaptureCurve g(nullptr, 0);
    CCaptureCurve target(nullptr, 0);
    CMultipleCaptureCurveLink link;
    link.AddSource(&f);
    link.AddSource(&g);
    link.AddTarget(&target);
    link.Enable(true);

    // An operation that does not own its operands: the clones made for the
    // write must still be freed (checked under the sanitizers).
    TFunctionsOperation<&Library::Product> product(0, 0);
    link.SetOperation(product);
    EXPECT_EQ(target.GetValue().Evaluate(3), 6.0);
    link.SetOperation(TFunctionsOperation<&Library::Difference>(0, 1));
    EXPECT_EQ(target.GetValue().Evaluate(3), -1.0);
}

// An empty or null text still takes its place, so two separators stand side by side. A null
// separator joins the texts with nothing between them.
TEST(MultipleCaptureStringLinkTest, TargetsGetTheTextsJoinedWithTheSeparator)
{
    CCaptureString a("a");
    CCaptureString empty("");
    CCaptureString c("c");
    CCaptureString target("");
    CMultipleCaptureStringLink link;
    link.AddSource(&a);
    link.AddSource(&empty);
    link.AddSource(&c);
    link.AddTarget(&target);
    link.Enable(true);
    EXPECT_STREQ(target.GetValue(), "ac");

    link.SetSeparator(", ");
    EXPECT_STREQ(target.GetValue(), "a, , c");
    empty.SetValue(nullptr);
    EXPECT_STREQ(target.GetValue(), "a, , c");
    c.SetValue("d");
    EXPECT_STREQ(target.GetValue(), "a, , d");
    link.SetSeparator(nullptr);
    EXPECT_STREQ(target.GetValue(), "ad");
}

// Enabling gives "a-b", not "a-a-b": the write to the shared string does not feed back into
// another round. A later "x" is used as a source once and becomes "a-x".
TEST(MultipleCaptureStringLinkTest, ASharedTargetIsRewrittenByItsOwnChange)
{
    CCaptureString a("a");
    CCaptureString shared("b");
    CMultipleCaptureStringLink link;
    link.AddSource(&a);
    link.AddSource(&shared);
    link.AddTarget(&shared);
    link.SetSeparator("-");
    link.Enable(true);
    EXPECT_STREQ(shared.GetValue(), "a-b");

    shared.SetValue("x");
    EXPECT_STREQ(shared.GetValue(), "a-x");
}

} // namespace
