/*
 * Checks how CFilterPropertiesVariations turns changed inputs into per-sample ramps over a block.
 * It holds a start and an end property set: a caller runs Init, writes and flags new values in the
 * end set, calls ComputeRamps with the block length, and finally ApplyTo, which makes the end
 * state the next start. Changed params get their real increment per sample, while other kinds get
 * the fraction 1 / length. Further tests cover trimming of ramp orders and the value vector
 * CDynamicParamsValues.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Math/ConstantFunction.h"

using namespace FilterTest;
using Velmo::Core::OwnedPtr;
using Velmo::Core::RefCountItem;

namespace
{
// Three params and two curves.
class CurveProbe : public CProbeFilter
{
public:
    CurveProbe() : CProbeFilter(ThreeParams()) { inputCurveInfos.Resize(2); }

    // Static because it is called in the constructor's initializer list, before the base class
    // exists.
    static Options ThreeParams()
    {
        Options options;
        options.params = 3;
        return options;
    }
};

// Starts every param at `start` and flags the given end values.
void Move(CFilterPropertiesVariations& variations, const std::vector<double>& start,
          const std::vector<std::pair<int, double>>& ends)
{
    // Both sets get the start value, so a param not listed in `ends` has no difference to ramp.
    for (size_t i = 0; i < start.size(); ++i)
    {
        variations.GetStart().GetParamValues().SetValue(int(i), start[i]);
        variations.GetEnd().GetParamValues().SetValue(int(i), start[i]);
    }
    for (const auto& [index, value] : ends)
    {
        variations.GetEnd().GetParamValues().SetValue(index, value);
        // Writing a value does not flag it, so the change has to be marked by hand.
        variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(index)->SetDirty();
    }
}

// Reads the first ramp order, the increment per sample. That order must exist, so call this only
// after ComputeRamps has found a changed param; ApplyTo empties the ramps again.
double Increment(const CFilterPropertiesVariations& variations, int index)
{
    return variations.GetRamps(FilterObjectParams).GetAt(0)->GetValue(index);
}

// GetValue does no range check, so whoever reads the limits has to respect GetCount. The case with
// a one-entry list and param 2 depends on that.
class ConstantLimits : public Velmo::Containers::IConstValueVector<double>
{
public:
    explicit ConstantLimits(std::vector<double> values) : values(std::move(values)) {}
    int GetCount() const override { return int(values.size()); }
    double GetValue(int index) const override { return values[size_t(index)]; }
    std::vector<double> values;
};
} // namespace

TEST(FilterPropertiesVariations, RampsAParamAcrossTheBlockAndCommitsIt)
{
    CurveProbe filter;
    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    Move(variations, {0.0, 0.0, 0.0}, {{1, 1.0}});
    // Going from 0 to 1 in 64 samples gives 1 / 64 = 0.015625 per sample. This is exact in binary,
    // so plain equality is enough.
    variations.ComputeRamps(64);

    ASSERT_EQ(variations.GetRamps(FilterObjectParams).GetCount(), 1);
    EXPECT_EQ(Increment(variations, 0), 0.0);
    EXPECT_EQ(Increment(variations, 1), 1.0 / 64);
    EXPECT_EQ(Increment(variations, 2), 0.0);
    for (int kind = FilterObjectStrings; kind < FilterObjectKindsCount; ++kind)
        EXPECT_EQ(variations.GetRamps(kind).GetCount(), 0) << kind;

    const IConstFilterProperties* oldStart = variations.GetStartProperties();
    // Committing swaps the two sets and brings the new end set up to date, so both hold 1.0,
    // neither is flagged and no ramp is left to apply twice.
    variations.ApplyTo(true);
    EXPECT_NE(variations.GetStartProperties(), oldStart) << "the sets swap roles";
    EXPECT_EQ(variations.GetStartProperties()->GetParamValues().GetValue(1), 1.0);
    EXPECT_EQ(variations.GetEndProperties()->GetParamValues().GetValue(1), 1.0);
    EXPECT_FALSE(HasPropertiesVariations(*variations.GetStartProperties()));
    EXPECT_FALSE(HasPropertiesVariations(*variations.GetEndProperties()));
    EXPECT_EQ(variations.GetRamps(FilterObjectParams).GetCount(), 0);
}

TEST(FilterPropertiesVariations, SlopeLimitsShortenTheRampAndMoveTheEndValue)
{
    struct Case
    {
        const char* name;
        std::vector<double> maxRise, maxFall;
        int param;
        double target, increment, end;
    };
    // A limit caps the change per sample, and the end value follows from it: 0.01 * 64 = 0.64
    // instead of 1, and -0.005 * 64 = -0.32 instead of -1. A limit of 0.5 has no effect because 1
    // / 64 is already smaller.
    const Case cases[] = {
        {"rise limited", {0.0, 0.01, 0.0}, {}, 1, 1.0, 0.01, 0.64},
        {"rise under the limit", {0.0, 0.5, 0.0}, {}, 1, 1.0, 1.0 / 64, 1.0},
        {"zero means no limit", {0.0, 0.0, 0.0}, {}, 1, 1.0, 1.0 / 64, 1.0},
        {"fall limited", {}, {0.0, 0.0, 0.005}, 2, -1.0, -0.005, -0.32},
        {"rise limit ignores falls", {0.01, 0.01, 0.01}, {}, 1, -1.0, -1.0 / 64, -1.0},
        {"beyond the limits list", {0.01}, {}, 2, 1.0, 1.0 / 64, 1.0},
    };
    for (const Case& c : cases)
    {
        CurveProbe filter;
        CFilterPropertiesVariations variations;
        variations.Init(filter, 1);
        Move(variations, {0.0, 0.0, 0.0}, {{c.param, c.target}});
        ConstantLimits rise(c.maxRise), fall(c.maxFall);
        // An empty list is passed as null, meaning no limits in that direction, whereas a zero
        // entry lifts the limit for one param only.
        variations.ComputeRamps(64, c.maxRise.empty() ? nullptr : &rise, c.maxFall.empty() ? nullptr : &fall);
        EXPECT_DOUBLE_EQ(Increment(variations, c.param), c.increment) << c.name;
        EXPECT_DOUBLE_EQ(variations.GetEndProperties()->GetParamValues().GetValue(c.param), c.end) << c.name;
    }
}

TEST(FilterPropertiesVariations, OtherKindsGetOneFractionVectorOfTheirChanges)
{
    CurveProbe filter;
    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    // Only the flag is set, with no curve behind it. Objects cannot be subtracted, so the ramp
    // holds 1 / 32 for a flagged entry and 0 for the others.
    variations.GetEnd().GetDirtyFlags(FilterObjectCurves).GetAt(1)->SetDirty();
    variations.ComputeRamps(32);

    EXPECT_EQ(variations.GetRamps(FilterObjectParams).GetCount(), 0);
    const RampOrders& curves = variations.GetRamps(FilterObjectCurves);
    ASSERT_EQ(curves.GetCount(), 1);
    EXPECT_EQ(curves.GetAt(0)->GetValue(0), 0.0);
    EXPECT_EQ(curves.GetAt(0)->GetValue(1), 1.0 / 32);
    EXPECT_EQ(variations.GetRamps(FilterObjectStrings).GetCount(), 0);
    EXPECT_EQ(variations.GetRamps(7).GetCount(), 0) << "an unknown kind has no ramps";

    // An empty block: changes are flagged but move nothing per sample.
    Move(variations, {0.0, 0.0, 0.0}, {{0, 5.0}});
    // With zero samples the increment must come out as 0 rather than as a division by zero. The
    // curve's flag is still set from the first half because nothing was committed, so its order
    // exists too.
    variations.ComputeRamps(0);
    EXPECT_EQ(Increment(variations, 0), 0.0);
    EXPECT_EQ(variations.GetRamps(FilterObjectCurves).GetAt(0)->GetValue(1), 0.0);
}

TEST(FilterPropertiesVariations, CommitSharesChangedItemsAndCanKeepTheStartFlags)
{
    CurveProbe filter;
    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    // The creator holds the first reference, and each set that stores the item adds its own.
    auto* curve = new RefCountItem<const Velmo::Math::IFunction&, OwnedPtr<Velmo::Math::IFunction>>(
        new Velmo::Math::CConstantFunction(2.0));
    variations.GetEnd().GetCurves().SetValue(0, curve);
    variations.GetEnd().GetDirtyFlags(FilterObjectCurves).GetAt(0)->SetDirty();
    Move(variations, {0.0, 0.0, 0.0}, {{2, 4.0}});

    // Before the first block with samples: applied at once, flags kept for the block start.
    variations.ApplyTo(false);
    // Fetched after ApplyTo because committing can swap the sets; a reference taken earlier could
    // name the other one.
    const IConstFilterProperties& start = *variations.GetStartProperties();
    EXPECT_EQ(start.GetCurves().GetValue(0), curve);
    EXPECT_TRUE(HasPropertyChanges(start, FilterObjectCurves));
    EXPECT_TRUE(HasPropertyChanges(start, FilterObjectParams));
    EXPECT_EQ(start.GetParamValues().GetValue(2), 4.0);
    EXPECT_EQ(variations.GetEndProperties()->GetCurves().GetValue(0), curve);
    EXPECT_EQ(curve->GetRefCount(), 3u) << "both sets and the creator";
    EXPECT_FALSE(HasPropertiesVariations(*variations.GetEndProperties()));

    // Both sets let go of the curve, leaving the creator's reference, while param values stay.
    variations.ReleaseObjects();
    EXPECT_EQ(curve->GetRefCount(), 1u);
    EXPECT_EQ(variations.GetStartProperties()->GetParamValues().GetValue(2), 4.0);
    // Gives back the creator's reference, the last one.
    curve->Release();
}

TEST(FilterPropertiesVariations, DefaultsFlagOnlyTheStartSet)
{
    CurveProbe filter;
    CFilterPropertiesVariations variations;
    // The probe's param i defaults to 0.5 + i, so param 2 reads 2.5. The end set has the values
    // but no flags, so the defaults are not mistaken for a change to ramp.
    variations.InitDefaults(filter, 2);
    EXPECT_TRUE(HasPropertyChanges(*variations.GetStartProperties(), FilterObjectParams));
    EXPECT_FALSE(HasPropertiesVariations(*variations.GetEndProperties()));
    EXPECT_EQ(variations.GetEndProperties()->GetParamValues().GetValue(2), 2.5);
    EXPECT_EQ(variations.GetRamps(FilterObjectParams).GetCount(), 0);
}

TEST(FilterPropertiesVariations, TrimDropsOnlyTrailingStillOrders)
{
    CurveProbe filter;
    CFilterPropertiesVariations variations;
    variations.Init(filter, 3);
    CRampCollection& ramps = variations.GetRampCollection(FilterObjectParams);
    struct Case
    {
        std::vector<std::vector<double>> orders;
        int expected;
    };
    // An order counts as still only if all its values are exactly zero, so even -1e-300 keeps it.
    // In the last case the zero order in the middle stays because a moving one follows it.
    const Case cases[] = {
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
        {{{0, 0.5, 0}, {0, 0, 0}, {0, 0, 0}}, 1},
        {{{0, 0, 0}, {0, 0, -1e-300}, {0, 0, 0}}, 2},
        {{{1, 0, 0}, {0, 0, 0}, {0, 2, 0}}, 3},
    };
    for (const Case& c : cases)
    {
        // Restores the count that the previous case trimmed. The storage for three orders from
        // Init is still there.
        ramps.SetOrdersCount(int(c.orders.size()));
        for (size_t k = 0; k < c.orders.size(); ++k)
            for (size_t i = 0; i < 3; ++i)
                ramps[int(k)].SetValue(int(i), c.orders[k][i]);
        TrimRampOrders(ramps);
        EXPECT_EQ(ramps.GetCount(), c.expected);
        EXPECT_EQ(ramps.GetCapacity(), 3);
    }
}

TEST(DynamicParamsValues, ResizeKeepsLeadingValuesAndZeroesNewOnes)
{
    const double initial[] = {1.5, -2.0, 3.25};
    CDynamicParamsValues values(3, initial);
    // A write outside the vector is ignored, and a read there gives 0.
    values.SetValue(7, 9.0);
    EXPECT_EQ(values.GetValue(7), 0.0) << "outside the vector";
    EXPECT_EQ(values.GetValue(-1), 0.0);

    values.SetSize(1);
    EXPECT_EQ(values.GetCapacity(), 3) << "no shrink unless asked";
    // Slots 1 and 2 held -2 and 3.25 in the storage kept by the smaller size, so growing has to
    // clear them instead of exposing the old values.
    values.SetSize(5);
    EXPECT_EQ(values.GetValue(0), 1.5);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(values.GetValue(i), 0.0) << i;

    CDynamicParamsValues copy(values);
    copy.SetValue(0, 4.0);
    EXPECT_EQ(values.GetValue(0), 1.5);
    // The copy has its own storage, so it keeps five values when the original is emptied.
    values.SetSize(0, true);
    EXPECT_EQ(values.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 5);
}

TEST(FilterPropertiesVariations, UnwrittenStartValuesRampFromZero)
{
    CurveProbe filter;
    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    variations.GetEnd().GetParamValues().SetValue(0, 6.4);
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    // The start value was never written and must read as 0, giving 6.4 / 64 = 0.1.
    variations.ComputeRamps(64);
    EXPECT_DOUBLE_EQ(Increment(variations, 0), 0.1);
}
