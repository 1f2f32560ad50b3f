/*
 * Checks CFilterProperties, a set of filter input values of five kinds (params, strings, curves,
 * surfaces, custom properties) with one dirty flag per entry. A stub filter supplies only the
 * input descriptions, and the fixture fills it with known defaults. Each test sizes or defaults a
 * property set from that filter, then reads back values, item pointers, reference counts and
 * flags. Two rules run through the tests: params and flags are held by value while the other kinds
 * are shared reference-counted items, and a change is whatever the flags say, not a difference in
 * values.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Velmo/Audio/DSP/DynamicCollection.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"

using namespace Velmo;
using namespace Velmo::Audio::DSP;
using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CCustomPropertyInfo;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CStringInfo;
using DataModel::Objects::CSurfaceInfo;
using DataModel::Objects::IConstCurveInfo;
using DataModel::Objects::IConstCustomPropertyInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Objects::IConstStringInfo;
using DataModel::Objects::IConstSurfaceInfo;

namespace
{

// Output values of a filter without outputs: nothing can be read.
template <class T>
class CEmptyValues : public Containers::IConstValueVector<T>
{
public:
    // With a count of zero no index is valid. Aborting also spares GetValue from having to produce
    // an object when T is a reference type, as it is for the curve, surface and custom property
    // lists below.
    int GetCount() const override { return 0; }
    T GetValue(int) const override { std::abort(); }
};

// A filter that only describes inputs: what a property set is sized and defaulted from.
class CInputsOnlyFilter : public virtual IFilter
{
public:
    // These collections are public so that a test can add infos directly. A property set takes its
    // lengths and defaults from them through the GetInput getters, so fill them before calling
    // SetToDefaults or Resize.
    TDynamicCollection<CParamInfo, IConstParamInfo> params;
    TDynamicCollection<CStringInfo, IConstStringInfo> strings;
    TDynamicCollection<CCurveInfo, IConstCurveInfo> curves;
    TDynamicCollection<CSurfaceInfo, IConstSurfaceInfo> surfaces;
    TDynamicCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> customProperties;

    // The overrides from here on that return fixed values exist to make the class concrete. The
    // property sets in these tests get their content from the five GetInput getters.
    IFilter* Clone() const override { return nullptr; }
    const IConstFilterProductInfo& GetProductInfo() const override { return productInfo; }
    void Init(double, const CFilterInitConfig&) override {}
    void Uninit() override {}
    const ParamInfos& GetInputParamInfos() const override { return params; }
    const StringInfos& GetInputStringInfos() const override { return strings; }
    const CurveInfos& GetInputCurveInfos() const override { return curves; }
    const SurfaceInfos& GetInputSurfaceInfos() const override { return surfaces; }
    const CustomPropertyInfos& GetInputCustomPropertyInfos() const override { return customProperties; }
    void UpdateInputs(const IConstFilterProperties&) override {}
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }
    // One CProcessInfo member serves both this getter and GetProcessInfo, because it converts to
    // either interface.
    const IIOConfiguration& GetCurrentIOConfiguration() const override { return processInfo; }
    int GetTailSize() const override { return 0; }
    int GetLatency() const override { return 0; }
    bool NeedsProcessing(const CFilterProcessContext&) const override { return false; }
    void Process(const CFilterProcessContext&) override {}
    bool ProcessSilence(const CFilterProcessContext&) override { return false; }
    void ResetDSP() override {}
    bool HandlesBypass() const override { return false; }
    void SetBypass(bool) override {}
    bool KeepsTailWhenBypassed() const override { return false; }
    bool PassesMIDIWhenBypassed() const override { return false; }
    Serialization::ISerializable* GetDSPState() override { return nullptr; }
    void SaveDSPState() override {}
    void RestoreDSPState() override {}
    void* ReservedOperation1() override { return nullptr; }
    void UpdateOutputParams() override {}
    void UpdateOutputObjects() override {}
    const ParamInfos& GetOutputParamInfos() const override { return noParams; }
    const OutputParamValues& GetOutputParamValues() const override { return noParamValues; }
    const ParamInfos& GetSecondaryOutputParamInfos() const override { return noParams; }
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return noParamValues; }
    const StringInfos& GetOutputStringInfos() const override { return noStrings; }
    const OutputStringValues& GetOutputStringValues() const override { return noStringValues; }
    // The interface asks for a modifiable collection from a const method, which is why noFlags is
    // mutable. All four flag getters share that one collection, which works because it stays
    // empty.
    DirtyFlags& GetOutputStringDirtyFlags() const override { return noFlags; }
    const CurveInfos& GetOutputCurveInfos() const override { return noCurves; }
    const OutputCurves& GetOutputCurves() const override { return noCurveValues; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return noFlags; }
    const SurfaceInfos& GetOutputSurfaceInfos() const override { return noSurfaces; }
    const OutputSurfaces& GetOutputSurfaces() const override { return noSurfaceValues; }
    DirtyFlags& GetOutputSurfaceDirtyFlags() const override { return noFlags; }
    const CustomPropertyInfos& GetOutputCustomPropertyInfos() const override { return noCustomProperties; }
    const OutputCustomPropertyValues& GetOutputCustomPropertyValues() const override { return noCustomValues; }
    DirtyFlags& GetOutputCustomPropertyDirtyFlags() const override { return noFlags; }
    int ReservedOperation2() const override { return 0; }
    int ReservedOperation3() const override { return -1; }

private:
    // The getters return references, so even the empty results have to be members that live as
    // long as the filter; a temporary would dangle.
    CFilterProductInfo productInfo;
    CProcessInfo processInfo;
    TDynamicCollection<CParamInfo, IConstParamInfo> noParams;
    TDynamicCollection<CStringInfo, IConstStringInfo> noStrings;
    TDynamicCollection<CCurveInfo, IConstCurveInfo> noCurves;
    TDynamicCollection<CSurfaceInfo, IConstSurfaceInfo> noSurfaces;
    TDynamicCollection<CCustomPropertyInfo, IConstCustomPropertyInfo> noCustomProperties;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> noFlags;
    CEmptyValues<double> noParamValues;
    CEmptyValues<const char*> noStringValues;
    CEmptyValues<const Math::IFunction&> noCurveValues;
    CEmptyValues<const Math::IBinaryFunction&> noSurfaceValues;
    CEmptyValues<const DataModel::Objects::IDynamicPropertyValue&> noCustomValues;
};

// Two params (defaults 0.5 and -3), one string "abc", one curve (constant 2), one surface
// (constant 7) and one custom property (the empty value).
class FilterPropertiesTest : public ::testing::Test
{
protected:
    // The expectations in the tests repeat these counts and defaults as literals, so adding or
    // changing an input here means updating them as well.
    FilterPropertiesTest()
    {
        filter.params.Add(CParamInfo(2, 0.0, 1.0, 0.5, "Mix"));
        filter.params.Add(CParamInfo(2, -12.0, 12.0, -3.0, "Gain"));
        filter.strings.Add(CStringInfo("Path", nullptr, "abc"));
        // The axis and the curve are locals that are gone when the constructor returns, yet the
        // tests evaluate the default curve later. They rely on CCurveInfo keeping its own copy of
        // the function it is pointed to.
        const CParamInfo axis(2, 0.0, 10.0, 1.0, "Axis");
        const Math::CConstantFunction curve(2.0);
        filter.curves.Add(CCurveInfo("Curve", nullptr, axis, axis, &curve));
        // No function is passed, so the default surface comes from CSurfaceInfo itself. The tests
        // compare only its address, not its values.
        filter.surfaces.Add(CSurfaceInfo("Surface"));
        filter.customProperties.Add(CCustomPropertyInfo("Custom"));
    }

    CInputsOnlyFilter filter;
};

// Gives the number of flagged entries where HasPropertyChanges gives only yes or no. The merge
// test needs that to tell one flagged param from two.
int CountSetFlags(const IConstFilterProperties& properties, int kind)
{
    const auto& flags = properties.GetDirtyFlags(kind);
    int count = 0;
    for (int i = 0; i < flags.GetCount(); ++i)
        count += flags.GetAt(i)->IsDirty() ? 1 : 0;
    return count;
}

} // namespace

// A set without entries has nothing to flag, so defaulting it must not report a change, although
// defaulting a filled set does.
TEST(FilterProperties, DefaultsOfAFilterWithoutInputsCarryNoChange)
{
    CInputsOnlyFilter filter;
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
    {
        EXPECT_EQ(properties.GetDirtyFlags(kind).GetCount(), 0);
        EXPECT_FALSE(HasPropertyChanges(properties, kind));
    }
    EXPECT_EQ(properties.GetParamValues().GetCount(), 0);
    EXPECT_FALSE(HasPropertiesVariations(properties));
}

// SetToDefaults must build the set's own items instead of pointing into the filter's infos. Each
// object kind is therefore checked twice: equal content, different address.
TEST_F(FilterPropertiesTest, DefaultsHoldOwnCopiesOfEveryDefaultAllFlagged)
{
    CFilterProperties properties;
    properties.SetToDefaults(filter);

    const auto& params = properties.GetParamValues();
    ASSERT_EQ(params.GetCount(), 2);
    EXPECT_EQ(params.GetValue(0), 0.5);
    EXPECT_EQ(params.GetValue(1), -3.0);

    StringItem* text = properties.GetStringValues().GetValue(0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetValue(), "abc");
    // Both sides are const char pointers, so this compares addresses and shows that the text was
    // duplicated.
    EXPECT_NE(text->GetValue(), filter.strings[0].GetDefaultValue());
    // A count of one means the set is the sole owner: reading the item through GetValue did not
    // add a reference, so the test has nothing to release.
    EXPECT_EQ(text->GetRefCount(), 1u);

    CurveItem* curve = properties.GetCurves().GetValue(0);
    ASSERT_NE(curve, nullptr);
    // The default is a constant function, so any argument gives 2; 5.0 is arbitrary.
    EXPECT_EQ(curve->GetValue().Evaluate(5.0), 2.0);
    EXPECT_NE(&curve->GetValue(), &filter.curves[0].GetDefaultFunction());
    EXPECT_EQ(curve->GetRefCount(), 1u);

    SurfaceItem* surface = properties.GetSurfaces().GetValue(0);
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(&surface->GetValue(), &filter.surfaces[0].GetDefaultFunction());
    EXPECT_EQ(surface->GetRefCount(), 1u);

    CustomPropertyItem* custom = properties.GetCustomPropertyValues().GetValue(0);
    ASSERT_NE(custom, nullptr);
    // Custom values are opaque here, so equality goes through IsEqual while the next check makes
    // sure it is a different object.
    EXPECT_TRUE(custom->GetValue().IsEqual(filter.customProperties[0].GetDefaultValue()));
    EXPECT_NE(&custom->GetValue(), &filter.customProperties[0].GetDefaultValue());

    // Indexed by kind, with params first. The numbers are the entries added by the fixture, since
    // after SetToDefaults each entry is flagged.
    const int counts[FilterObjectKindsCount] = {2, 1, 1, 1, 1};
    for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
    {
        EXPECT_EQ(CountSetFlags(properties, kind), counts[kind]) << "kind " << kind;
        EXPECT_TRUE(HasPropertyChanges(properties, kind)) << "kind " << kind;
    }
    EXPECT_TRUE(HasPropertiesVariations(properties));
}

// Flags one kind per round and expects just that kind to report a change, while the check over the
// whole set must notice it whichever kind it was.
TEST_F(FilterPropertiesTest, ChangesAreSeenPerKindOnly)
{
    for (int flagged = 0; flagged < FilterObjectKindsCount; ++flagged)
    {
        CFilterProperties properties;
        // Resize creates the entries without flagging them, unlike SetToDefaults, which gives each
        // round a set that starts with no change.
        properties.Resize(filter);
        EXPECT_FALSE(HasPropertiesVariations(properties));
        // Index 0 exists for every kind because the fixture adds at least one entry to each.
        properties.GetDirtyFlags(flagged).GetAt(0)->SetDirty();
        EXPECT_TRUE(HasPropertiesVariations(properties));
        for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
            EXPECT_EQ(HasPropertyChanges(properties, kind), kind == flagged) << flagged << " " << kind;
    }
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    // The set is fully flagged at this point, so a false result can only come from the kind being
    // out of range, one below the first and one past the last.
    EXPECT_FALSE(HasPropertyChanges(properties, -1));
    EXPECT_FALSE(HasPropertyChanges(properties, FilterObjectKindsCount));
    // An unknown kind yields an empty collection, so a caller can loop over the result without
    // checking the kind first.
    EXPECT_EQ(properties.GetDirtyFlags(7).GetCount(), 0);
}

// Copying duplicates param values and flags but only adds references to the items, so replacing a
// slot in the copy must leave the source's slot alone.
TEST_F(FilterPropertiesTest, CopiesShareItemsAndChangeIndependently)
{
    CFilterProperties source;
    source.SetToDefaults(filter);
    StringItem* text = source.GetStringValues().GetValue(0);
    CurveItem* curve = source.GetCurves().GetValue(0);
    {
        // The inner scope destroys both copies before the last checks, which therefore also cover
        // the release of references on destruction: the curve goes from 3 back to 1.
        CFilterProperties copy(source);
        EXPECT_EQ(copy.GetStringValues().GetValue(0), text);
        EXPECT_EQ(copy.GetCurves().GetValue(0), curve);
        EXPECT_EQ(text->GetRefCount(), 2u);
        EXPECT_EQ(CountSetFlags(copy, FilterObjectParams), 2);

        copy.GetParamValues().SetValue(0, 0.9);
        // Overwriting a slot drops the reference it held. The text goes from 2 (source and copy)
        // to 1, and the item survives because the source still owns it.
        copy.GetStringValues().SetValue(0, nullptr);
        copy.GetDirtyFlags(FilterObjectCurves).GetAt(0)->ClearDirty();
        EXPECT_EQ(text->GetRefCount(), 1u);

        CFilterProperties assigned;
        assigned = source;
        // The three owners are source, copy and assigned. The copy changed only its curve flag,
        // not its curve item.
        EXPECT_EQ(curve->GetRefCount(), 3u);
    }
    EXPECT_EQ(source.GetParamValues().GetValue(0), 0.5);
    EXPECT_EQ(source.GetStringValues().GetValue(0), text);
    EXPECT_STREQ(text->GetValue(), "abc");
    EXPECT_EQ(curve->GetRefCount(), 1u);
    EXPECT_EQ(curve->GetValue().Evaluate(0.0), 2.0);
    EXPECT_TRUE(source.GetDirtyFlags(FilterObjectCurves).GetAt(0)->IsDirty());
}

TEST_F(FilterPropertiesTest, ReleaseObjectsKeepsLengthsParamsAndFlags)
{
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    // Drops the item references but keeps the slots, so the lists still match the filter and read
    // as null instead of being out of range.
    properties.ReleaseObjects();

    EXPECT_EQ(properties.GetParamValues().GetValue(1), -3.0);
    EXPECT_EQ(properties.GetStringValues().GetCount(), 1);
    EXPECT_EQ(properties.GetStringValues().GetValue(0), nullptr);
    EXPECT_EQ(properties.GetCurves().GetValue(0), nullptr);
    EXPECT_EQ(properties.GetSurfaces().GetValue(0), nullptr);
    EXPECT_EQ(properties.GetCustomPropertyValues().GetValue(0), nullptr);
    // Releasing an item does not count as handling its change, so the flag stays until
    // ClearDirtyFlags is called.
    EXPECT_TRUE(HasPropertyChanges(properties, FilterObjectStrings));

    properties.ClearDirtyFlags();
    EXPECT_FALSE(HasPropertiesVariations(properties));
}

TEST_F(FilterPropertiesTest, ResizeToMoreInputsAppendsEmptyUnflaggedEntries)
{
    // Has one param and one string and none of the other kinds, so the later Resize must extend
    // some lists and create others from nothing.
    CInputsOnlyFilter smaller;
    smaller.params.Add(CParamInfo(2, 0.0, 1.0, 0.25));
    smaller.strings.Add(CStringInfo("Path", nullptr, "first"));
    CFilterProperties properties;
    properties.SetToDefaults(smaller);
    StringItem* kept = properties.GetStringValues().GetValue(0);

    // Growing keeps leading entries together with their flags. Param 0 stays at 0.25 and flagged
    // rather than taking the larger filter's default of 0.5, and param 1 is added unflagged.
    properties.Resize(filter);
    EXPECT_EQ(properties.GetParamValues().GetCount(), 2);
    EXPECT_EQ(properties.GetParamValues().GetValue(0), 0.25);
    EXPECT_TRUE(properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->IsDirty());
    EXPECT_FALSE(properties.GetDirtyFlags(FilterObjectParams).GetAt(1)->IsDirty());
    // The same pointer shows that the string item was kept, not rebuilt from the new filter's
    // default "abc".
    EXPECT_EQ(properties.GetStringValues().GetValue(0), kept);
    // Starts at curves because params and strings already had entries. The remaining kinds each
    // grew from zero to one.
    for (int kind = FilterObjectCurves; kind < FilterObjectKindsCount; ++kind)
    {
        ASSERT_EQ(properties.GetDirtyFlags(kind).GetCount(), 1);
        EXPECT_FALSE(properties.GetDirtyFlags(kind).GetAt(0)->IsDirty());
    }
    EXPECT_EQ(properties.GetCurves().GetValue(0), nullptr);
    EXPECT_EQ(properties.GetCustomPropertyValues().GetValue(0), nullptr);
}

TEST_F(FilterPropertiesTest, MergeChangesTakesOnlyFlaggedEntries)
{
    CFilterProperties target;
    target.Resize(filter);
    // Values that differ from the defaults 0.5 and -3 make an unwanted copy visible. Writing them
    // sets no flag: otherwise the param flag count after the merge would be 2, not 1.
    target.GetParamValues().SetValue(0, 0.1);
    target.GetParamValues().SetValue(1, 0.2);

    CFilterProperties source;
    source.SetToDefaults(filter);
    // With the flags cleared, the values of the two sets still differ, so the false result below
    // shows that the merge looks at flags and not at values.
    source.ClearDirtyFlags();
    EXPECT_FALSE(target.MergeChanges(source));
    EXPECT_EQ(target.GetParamValues().GetValue(0), 0.1);

    source.GetDirtyFlags(FilterObjectParams).GetAt(1)->SetDirty();
    source.GetDirtyFlags(FilterObjectStrings).GetAt(0)->SetDirty();
    // Param 1 takes -3 and its flag. Param 0 keeps 0.1 although the source holds 0.5, because its
    // flag is clear.
    EXPECT_TRUE(target.MergeChanges(source));
    EXPECT_EQ(target.GetParamValues().GetValue(0), 0.1);
    EXPECT_EQ(target.GetParamValues().GetValue(1), -3.0);
    // The merge shares the source's string item instead of duplicating it.
    EXPECT_EQ(target.GetStringValues().GetValue(0), source.GetStringValues().GetValue(0));
    EXPECT_EQ(target.GetCurves().GetValue(0), nullptr);
    EXPECT_EQ(CountSetFlags(target, FilterObjectParams), 1);
    EXPECT_TRUE(target.GetDirtyFlags(FilterObjectParams).GetAt(1)->IsDirty());
    EXPECT_EQ(CountSetFlags(target, FilterObjectStrings), 1);
    EXPECT_EQ(CountSetFlags(target, FilterObjectCurves), 0);

    // Entries beyond the smaller set are left out.
    CFilterProperties empty;
    // This set was never sized, and merging does not grow it. Nothing fits, so the result is false
    // even though the source has flagged entries.
    EXPECT_FALSE(empty.MergeChanges(source));
    EXPECT_EQ(empty.GetParamValues().GetCount(), 0);
}
