/*
 * Tests links that keep a target equal to a source. Enabling a link copies the current value at
 * once, and later changes of the source follow until the link is disconnected; the string link
 * also passes on the begin and end of a capture. Sources and targets are declared before their
 * link, so they outlive it.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureObjectLinks.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"

namespace
{

using namespace Velmo::DataModel::Objects;
using Velmo::Math::CConstantBinaryFunction;
using Velmo::Math::CConstantFunction;

TEST(CaptureObjectLinksTest, CurveAndSurfaceTargetsTakeCopiesOfTheSourceFunctions)
{
    CCaptureCurve sourceCurve(new CConstantFunction(2), 1);
    // Starts as the identity, so 5 gives 5.0 until the link writes the constant 2.
    CCaptureCurve targetCurve(nullptr, 0);
    CCaptureCurveLink curveLink(&sourceCurve, &targetCurve);
    CCaptureSurface sourceSurface(new CConstantBinaryFunction(3), 1);
    CCaptureSurface targetSurface(new CConstantBinaryFunction(0), 1);
    CCaptureSurfaceLink surfaceLink(&sourceSurface, &targetSurface);
    EXPECT_EQ(targetCurve.GetValue().Evaluate(5), 5.0) << "nothing is written while disabled";

    curveLink.Enable(true);
    surfaceLink.Enable(true);
    EXPECT_EQ(targetCurve.GetValue().Evaluate(5), 2.0);
    EXPECT_NE(&targetCurve.GetValue(), &sourceCurve.GetValue());
    EXPECT_EQ(targetSurface.GetValue().Evaluate(1, 1), 3.0);

    sourceCurve.SetValue(CConstantFunction(7));
    EXPECT_EQ(targetCurve.GetValue().Evaluate(0), 7.0);
}

TEST(CaptureObjectLinksTest, StringTargetFollowsTheSourceTextAndGestures)
{
    CCaptureString source("a");
    CCaptureString target("");
    CCaptureStringLink link(&source, &target);
    link.Enable(true);
    EXPECT_STREQ(target.GetValue(), "a");

    source.SetValue("bc");
    EXPECT_STREQ(target.GetValue(), "bc");
    // Same text at another address: the target holds its own characters.
    EXPECT_NE(target.GetValue(), source.GetValue());

    source.BeginCapture();
    EXPECT_TRUE(target.IsCapturing());
    source.EndCapture();
    EXPECT_FALSE(target.IsCapturing());

    // The target keeps its last text, "bc", when the source moves on to "d".
    link.Disconnect();
    source.SetValue("d");
    EXPECT_STREQ(target.GetValue(), "bc");
}

} // namespace
