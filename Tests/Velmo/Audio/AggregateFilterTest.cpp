/*
 * Checks how an aggregate filter presents several inner filters as one: which of their params,
 * strings and curves it exposes, how input values are scaled and handed down, and how output
 * values and dirty flags come back up. Mapping calls work on the item added last, so a test adds a
 * filter, maps it, and only then adds the next. Values then go in through UpdateInputs, or through
 * BuildInputs on a single item when its result is to be seen directly. Probe filters record what
 * reaches them. Tests keep raw pointers to the filters they add only to look at them and never
 * delete them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/AggregateFilter.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Containers/ConstValueIterator.h"

namespace AggregateFilterTestLocal
{

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CGain;
using Velmo::DataModel::Objects::CParamInfo;
using Velmo::DataModel::Objects::CStringInfo;
using Velmo::DataModel::Objects::IConstParamInfo;
using Velmo::Runtime::IClonableNamedObjectsFactory;

namespace
{

// The smallest concrete aggregate: its items run one after the other, in place from the
// second one on, each with its share of the block's variations.
class CSerialAggregate : public CAggregateFilter
{
public:
    explicit CSerialAggregate(int reserved = 2) : CAggregateFilter(reserved) {}

    IFilter* Clone() const override { return new CSerialAggregate(*this); }
    int GetTailSize() const override { return 0; }
    int GetLatency() const override { return 0; }
    // The first item reads the caller's inputs and writes the outputs; later items read and write
    // the outputs, so they must cope with in-place processing. All items share one scratch set of
    // variations, which is refilled for each and holds good only during that item's Process.
    void Process(const CFilterProcessContext& context) override
    {
        for (int k = 0; k < GetItemsCount(); ++k)
        {
            CFilterProcessContext stage = context;
            // The copied context still points at the aggregate's variations, whose ramps are
            // indexed by aggregate params and not by the item's. The pointer therefore stays null
            // unless BuildVariations reports something that moves for this item.
            stage.variations = nullptr;
            if (context.variations && GetItem(k).BuildVariations(*context.variations, scratchVariations))
                stage.variations = &scratchVariations;
            if (k > 0)
                stage.inputs = context.outputs;
            GetItem(k).Process(stage);
        }
        outputProduced = true;
    }
    bool ProcessSilence(const CFilterProcessContext& context) override { return false; }
    // The count shows whether UpdateInputs went ahead: a set without dirty flags leaves it alone,
    // and a flagged one adds 1 however many items there are.
    void OnInputsUpdated(const IConstFilterProperties& inputs) override { ++inputsUpdated; }

    // From here on the methods open protected state of the base class to the tests.
    void SetBypassFadeTime(double milliseconds) { bypassFadeTime = milliseconds; }
    CDynamicParamsValues& SecondaryOutputValues() { return secondaryOutputParamValues; }
    int InputChannels() const { return inputChannels; }
    int OutputChannels() const { return outputChannels; }
    int OwnParamsCount() const { return ownParams.GetCount(); }
    int OwnStringsCount() const { return ownStrings.GetCount(); }
    const CStringInfo& OwnString(int index) const { return ownStrings[index]; }
    int ScratchParamsCount() const { return scratchInputs.paramValues.GetCount(); }
    void SetOutputProduced(bool value) { outputProduced = value; }

    int inputsUpdated = 0;
};

// Metadata offering a fixed list of names (and no objects).
class CNamesMetadata : public IClonableNamedObjectsFactory
{
public:
    explicit CNamesMetadata(std::vector<std::string> names) : names(std::move(names)) {}

    void* CreateObject(const char*, const char*, Velmo::System::IThreadInvoker*) const override { return nullptr; }
    bool DestroyObject(void*, const char*) const override { return false; }
    // The caller owns the returned iterator; Names() below puts it in a unique_ptr.
    Velmo::Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        return new Iterator(names);
    }
    IClonableNamedObjectsFactory* Clone() const override { return new CNamesMetadata(names); }

private:
    class Iterator : public Velmo::Containers::IConstValueIterator<const char*>
    {
    public:
        explicit Iterator(const std::vector<std::string>& names) : names(names) {}
        bool IsAtEnd() const override { return position >= names.size(); }
        void Stop() override { position = names.size(); }
        void Begin() override { position = 0; }
        void Next() override { ++position; }
        // Valid only before the end is reached. The pointer goes into the iterator's own copy of
        // the names, so it outlives the metadata but not the iterator.
        const char* GetValue() const override { return names[position].c_str(); }

    private:
        std::vector<std::string> names;
        size_t position = 0;
    };

    std::vector<std::string> names;
};

// Null metadata gives an empty list. The names are copied because the iterator that holds them is
// deleted on return.
std::vector<std::string> Names(const IClonableNamedObjectsFactory* metadata)
{
    std::vector<std::string> names;
    if (!metadata)
        return names;
    std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> it(metadata->CreateNamesIterator());
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        names.push_back(it->GetValue());
    return names;
}

// A probe whose params are named "P0", "P1", ... ranging -10..10 with default 0.5 + i; param 0
// carries metadata of its own.
class CNamedProbe : public CProbeFilter
{
public:
    explicit CNamedProbe(int params = 3, bool metadata = false) : CProbeFilter(MakeOptions(params))
    {
        for (int i = 0; i < params; ++i)
            inputParamInfos[i].SetName(("P" + std::to_string(i)).c_str());
        if (metadata && params > 0)
        {
            CNamesMetadata own({"own"});
            // own is destroyed at the end of this block, so the descriptor has to keep a copy for
            // the names to be readable later.
            inputParamInfos[0].SetMetadata(&own);
        }
    }
    IFilter* Clone() const override { return new CNamedProbe(*this); }

private:
    // Static because it runs in the initialiser of the base class, before the members of this
    // object exist.
    static ProbeOptions MakeOptions(int params)
    {
        ProbeOptions options;
        options.params = params;
        return options;
    }
};

// The text comes back as an array that this function has to free with delete[]; a null text reads
// as an empty string.
std::string Text(const IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// A property set for `filter` with the given params set and flagged.
CFilterProperties Flagged(const IFilter& filter, const std::vector<std::pair<int, double>>& params)
{
    CFilterProperties properties;
    // Sizes the set after the filter as it is now, so params must be added to an aggregate before
    // this call.
    properties.Resize(filter);
    // Values not listed are 0 and unflagged. A test that needs a value without its flag writes it
    // into the returned set.
    for (int i = 0; i < properties.paramValues.GetCount(); ++i)
        properties.paramValues.SetValue(i, 0.0);
    for (auto [index, value] : params)
    {
        properties.paramValues.SetValue(index, value);
        properties.dirtyFlags[FilterObjectParams][index].SetDirty();
    }
    return properties;
}

// With applyDefaults, Init also hands the params' default values to the items; without it a test
// supplies the first values itself. Blocks in these tests must not exceed the 64 samples given
// here.
CFilterInitConfig Config(bool applyDefaults = false)
{
    CFilterInitConfig config;
    config.applyDefaults = applyDefaults;
    config.maxBlockSize = 64;
    config.rampOrders = 2;
    return config;
}

// A gain made this way has two output curves; the curve counts of 2 and 4 further down rest on
// that.
CGain::Create Stereo()
{
    CGain::Create create;
    create.channelsCount = 2;
    return create;
}

} // namespace

// With neither prefix, suffix nor metadata the aggregate lists the inner filter's own descriptor
// objects: the pointers are equal and no copies are made. Such entries depend on the inner filter
// staying alive.
TEST(AggregateFilter, MapAllObjectsWithoutNamesExposesTheSubFilterDescriptors)
{
    CSerialAggregate aggregate;
    auto* probe = new CNamedProbe(3);
    ASSERT_EQ(aggregate.AddFilter(probe, true), 0);
    aggregate.MapAllObjects(nullptr, nullptr);

    ASSERT_EQ(aggregate.GetInputParamInfos().GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(aggregate.GetInputParamInfos().GetAt(i), probe->GetInputParamInfos().GetAt(i));
    EXPECT_EQ(aggregate.OwnParamsCount(), 0);
    EXPECT_EQ(aggregate.GetFilter(0), probe);
    EXPECT_EQ(aggregate.GetFilter(1), nullptr);
    EXPECT_EQ(aggregate.GetFilter(-1), nullptr);
}

// A changed name needs a descriptor of the aggregate's own, since the inner filter's must keep its
// name. Everything but the name has to survive the copy: range, default and the conversion of
// values to text.
TEST(AggregateFilter, PrefixAndSuffixComposeTheNamesOfCopies)
{
    struct Case
    {
        const char* prefix;
        const char* suffix;
        const char* name;
    };
    const Case cases[] = {
        {"Makeup ", nullptr, "Makeup P0"},
        {nullptr, " 2", "P0 2"},
        {"A ", " B", "A P0 B"},
        {"", "", "P0"}, // non-null empty texts still make a copy
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSerialAggregate aggregate;
        auto* probe = new CNamedProbe(1);
        aggregate.AddFilter(probe, true);
        // Returns the index of the last entry added, so 0 for one param; the probe with two params
        // in the next test gives 1.
        EXPECT_EQ(aggregate.MapInputParams(c.prefix, c.suffix, nullptr), 0);
        ASSERT_EQ(aggregate.GetInputParamInfos().GetCount(), 1);
        const IConstParamInfo* exposed = aggregate.GetInputParamInfos().GetAt(0);
        EXPECT_NE(exposed, probe->GetInputParamInfos().GetAt(0));
        EXPECT_STREQ(exposed->GetName(), c.name);
        EXPECT_EQ(exposed->GetMin(), -10.0);
        EXPECT_EQ(exposed->GetMax(), 10.0);
        EXPECT_EQ(exposed->GetDefault(), 0.5);
        EXPECT_EQ(Text(*exposed, 1.25), Text(*probe->GetInputParamInfos().GetAt(0), 1.25));
        EXPECT_EQ(aggregate.OwnParamsCount(), 1);
    }
}

TEST(AggregateFilter, MetadataIsMergedIntoCopiesKeepingTheirNames)
{
    CSerialAggregate aggregate;
    aggregate.AddFilter(new CNamedProbe(2, true), true);
    CNamesMetadata given({"given"});
    // Metadata alone also forces copies, even though both name parts are null; hence two own
    // params below with unchanged names.
    EXPECT_EQ(aggregate.MapInputParams(nullptr, nullptr, &given), 1);

    ASSERT_EQ(aggregate.GetInputParamInfos().GetCount(), 2);
    EXPECT_EQ(aggregate.OwnParamsCount(), 2);
    EXPECT_STREQ(aggregate.GetInputParamInfos().GetAt(0)->GetName(), "P0");
    EXPECT_STREQ(aggregate.GetInputParamInfos().GetAt(1)->GetName(), "P1");
    // The given metadata first, then the descriptor's own; alone where it had none.
    EXPECT_EQ(Names(aggregate.GetInputParamInfos().GetAt(0)->GetMetadata()),
              (std::vector<std::string>{"given", "own"}));
    EXPECT_EQ(Names(aggregate.GetInputParamInfos().GetAt(1)->GetMetadata()), (std::vector<std::string>{"given"}));
}

TEST(AggregateFilter, EnableParamIsAnOffOnSwitchAddedOncePerItem)
{
    CSerialAggregate aggregate;
    EXPECT_EQ(aggregate.AddEnableParam("On", true, nullptr), -1); // no item yet

    aggregate.AddFilter(new CNamedProbe(2), true);
    aggregate.MapAllObjects(nullptr, nullptr);
    // The two mapped params hold indices 0 and 1, so the switch becomes param 2. The second
    // attempt gives -1 because an item takes one switch.
    EXPECT_EQ(aggregate.AddEnableParam("Stage On", false, nullptr), 2);
    EXPECT_EQ(aggregate.AddEnableParam("Again", true, nullptr), -1);

    const IConstParamInfo& param = *aggregate.GetInputParamInfos().GetAt(2);
    EXPECT_STREQ(param.GetName(), "Stage On");
    EXPECT_EQ(param.GetType(), 0);
    EXPECT_EQ(param.GetMin(), 0.0);
    EXPECT_EQ(param.GetMax(), 1.0);
    EXPECT_EQ(param.GetDefault(), 0.0);
    EXPECT_EQ(Text(param, 1.0), "On");
    EXPECT_EQ(Text(param, 0.0), "Off");
    EXPECT_EQ(aggregate.GetItem(0).enableParamIndex, 2);
    EXPECT_NE(aggregate.GetItem(0).GetBypassManager(), nullptr);
}

// The built-in test turns the item on from 0.5 upwards: 0.49 bypasses, 0.5 does not. A custom test
// replaces that threshold, so with "on above 2" a value of 1.0 bypasses the item although the
// built-in test would have it on.
TEST(AggregateFilter, EnableParamValueDecidesTheBypass)
{
    struct Case
    {
        double value;
        bool customTest;
        bool bypassed;
    };
    const Case cases[] = {
        {0.49, false, true}, {0.5, false, false}, {1.0, false, false}, {0.0, false, true},
        {2.5, true, false},  {1.0, true, true}, // custom test: on above 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << (c.customTest ? " custom" : ""));
        CSerialAggregate aggregate;
        CParamInfo level(2, 0.0, 4.0, 0.0, "Level");
        aggregate.AddInputParam(level);
        auto* probe = new CNamedProbe(1);
        aggregate.AddFilter(probe, true);
        if (c.customTest)
            aggregate.SetEnableParam(0, [](double v) { return v > 2.0; });
        else
            ASSERT_EQ(aggregate.AddEnableParam("On", true, nullptr), 1);
        aggregate.Init(48000.0, Config());

        const int index = c.customTest ? 0 : 1;
        // The switch follows the value whatever its flag says.
        CFilterProperties inputs = Flagged(aggregate, {});
        inputs.paramValues.SetValue(index, c.value);
        CFilterProperties target;
        // Building the item's inputs is enough to switch it: the new state shows on the item and
        // in the probe without an UpdateInputs on the aggregate.
        aggregate.GetItem(0).BuildInputs(inputs, target);
        EXPECT_EQ(aggregate.GetItem(0).IsBypassed(), c.bypassed);
        EXPECT_EQ(probe->Bypassed(), c.bypassed);
    }
}

TEST(AggregateFilter, SetEnableParamDoesNothingOnceTheItemHasASwitch)
{
    CSerialAggregate aggregate;
    aggregate.AddFilter(new CNamedProbe(1), true);
    aggregate.AddEnableParam("On", true, nullptr);
    // Index 7 and the test function are both ignored: the item keeps param 0 as its switch, and
    // the null enableTest means the built-in threshold still decides.
    aggregate.SetEnableParam(7, [](double) { return true; });
    EXPECT_EQ(aggregate.GetItem(0).enableParamIndex, 0);
    EXPECT_EQ(aggregate.GetItem(0).enableTest, nullptr);
}

TEST(AggregateFilter, OneAggregateParamFeedsTwoItemsWithTheirOwnScales)
{
    CSerialAggregate aggregate;
    aggregate.AddInputParam(CParamInfo(2, -10.0, 10.0, 0.0, "Shared"));
    auto* first = new CNamedProbe(1);
    auto* second = new CNamedProbe(1);
    aggregate.AddFilter(first, true);
    // The arguments are the item's param, the aggregate's param, then scale and offset. The item
    // receives value * scale + offset, so 3.0 arrives as 3.0 at the first probe and as -3.0 at the
    // second.
    EXPECT_EQ(aggregate.MapInputParamTo(0, 0, 1.0, 0.0), 0);
    aggregate.AddFilter(second, true);
    EXPECT_EQ(aggregate.MapInputParamTo(0, 0, -1.0, 0.0), 0);
    EXPECT_EQ(aggregate.GetInputParamInfos().GetCount(), 1); // no entry added
    aggregate.Init(48000.0, Config());

    aggregate.UpdateInputs(Flagged(aggregate, {{0, 3.0}}));
    EXPECT_EQ(first->lastParams, std::vector<double>{3.0});
    EXPECT_EQ(second->lastParams, std::vector<double>{-3.0});
    EXPECT_EQ(aggregate.inputsUpdated, 1);
}

TEST(AggregateFilter, ConstantHoldsTheInputButFollowsTheFlagsOfItsAggregateParam)
{
    CSerialAggregate aggregate;
    for (int i = 0; i < 4; ++i)
        aggregate.AddInputParam(CParamInfo(2, -10.0, 10.0, 0.0, "A"));
    aggregate.AddFilter(new CNamedProbe(1), true);
    aggregate.MapInputParamTo(0, 3, 1.0, 0.0);
    EXPECT_EQ(aggregate.SetInputParamConstant(0, 5.0), 0);
    EXPECT_EQ(aggregate.SetInputParamConstant(1, 5.0), -1);

    CAggregateFilter::CFilterItem& item = aggregate.GetItem(0);
    CFilterProperties target;
    // A new item still has its own values to hand over, which makes its first BuildInputs report a
    // change. Clearing this leaves the flags as the only cause.
    item.ownValuesPending = false;

    struct Step
    {
        double value;
        bool flagged;
        bool changed;
    };
    const Step steps[] = {{2.0, true, true}, {-7.0, false, false}, {9.0, true, true}};
    for (const Step& step : steps)
    {
        CFilterProperties inputs = Flagged(aggregate, {});
        inputs.paramValues.SetValue(3, step.value);
        if (step.flagged)
            inputs.dirtyFlags[FilterObjectParams][3].SetDirty();
        EXPECT_EQ(item.BuildInputs(inputs, target), step.changed);
        EXPECT_EQ(target.paramValues.GetValue(0), 5.0);
        EXPECT_EQ(target.dirtyFlags[FilterObjectParams][0].IsDirty(), step.flagged);
    }
}

// Param 0 is fed by the aggregate and follows its flag, so it stays clean even on the first pass.
// Param 1 has no source whose flag could announce it; its 4.0 goes out flagged once, and the
// second pass finds nothing left to send.
TEST(AggregateFilter, UnfedInputsCarryOwnValuesOnlyWhilePending)
{
    CSerialAggregate aggregate;
    aggregate.AddFilter(new CNamedProbe(2), true);
    aggregate.MapInputParamAs(0, nullptr);
    aggregate.SetInputParamConstant(1, 4.0); // unfed: the offset alone
    CAggregateFilter::CFilterItem& item = aggregate.GetItem(0);
    CFilterProperties target;

    CFilterProperties inputs = Flagged(aggregate, {});
    EXPECT_TRUE(item.BuildInputs(inputs, target));
    EXPECT_FALSE(target.dirtyFlags[FilterObjectParams][0].IsDirty());
    EXPECT_TRUE(target.dirtyFlags[FilterObjectParams][1].IsDirty());
    EXPECT_EQ(target.paramValues.GetValue(1), 4.0);

    EXPECT_FALSE(item.BuildInputs(inputs, target));
    EXPECT_FALSE(target.dirtyFlags[FilterObjectParams][1].IsDirty());
}

// Setting the same scale and offset again flags nothing, and neither does a NaN in one of them.
// The call returns 0 in these cases too, so the return value does not tell whether the mapping
// changed.
TEST(AggregateFilter, SetItemParamMappingFlagsOnlyARealChangeOnce)
{
    struct Case
    {
        double scale;
        double offset;
        bool flagged;
    };
    const Case cases[] = {
        {2.0, 1.0, false}, // as before
        {3.0, 1.0, true},  {2.0, 0.0, true}, {NAN, 1.0, false}, {2.0, NAN, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.offset);
        CSerialAggregate aggregate;
        aggregate.AddInputParam(CParamInfo(2, -10.0, 10.0, 0.0, "A"));
        aggregate.AddFilter(new CNamedProbe(1), true);
        aggregate.MapInputParamTo(0, 0, 2.0, 1.0);
        CAggregateFilter::CFilterItem& item = aggregate.GetItem(0);
        item.ownValuesPending = false;

        EXPECT_EQ(aggregate.SetItemParamMapping(0, 0, c.scale, c.offset), 0);
        CFilterProperties inputs = Flagged(aggregate, {});
        // The input carries no flag, so a reported change can come only from the mapping.
        inputs.paramValues.SetValue(0, 1.0);
        CFilterProperties target;
        EXPECT_EQ(item.BuildInputs(inputs, target), c.flagged);
        EXPECT_FALSE(item.BuildInputs(inputs, target)); // once
    }

    // The calls return -1 without an item, for a param the item does not have, for an item index
    // beyond the list, and for a param that no aggregate param feeds.
    CSerialAggregate aggregate;
    EXPECT_EQ(aggregate.SetItemParamMapping(0, 0, 1.0, 0.0), -1);
    aggregate.AddFilter(new CNamedProbe(1), true);
    EXPECT_EQ(aggregate.SetItemParamMapping(0, 1, 1.0, 0.0), -1);
    EXPECT_EQ(aggregate.SetItemParamMapping(1, 0, 1.0, 0.0), -1);
    EXPECT_EQ(aggregate.SetItemParamMapping(0, 0, 1.0, 0.0), -1); // unfed: the mapper's index
}

// UpdateInputs looks at the flags of the given set first and returns early without one. A mapping
// change made in between is not lost; it waits in the item until a flagged set comes through.
TEST(AggregateFilter, UpdateInputsWithoutFlagsWaitsForTheNextFlaggedSet)
{
    CSerialAggregate aggregate;
    aggregate.AddInputParam(CParamInfo(2, -10.0, 10.0, 0.0, "A"));
    aggregate.AddInputParam(CParamInfo(2, -10.0, 10.0, 0.0, "B"));
    auto* probe = new CNamedProbe(1);
    aggregate.AddFilter(probe, true);
    aggregate.MapInputParamTo(0, 0, 1.0, 0.0);
    aggregate.Init(48000.0, Config());
    aggregate.UpdateInputs(Flagged(aggregate, {{0, 1.0}}));
    // Forgets the first update, so that the list shows only calls made after the mapping changed.
    probe->calls.clear();

    aggregate.SetItemParamMapping(0, 0, 1.0, 2.0);
    CFilterProperties quiet = Flagged(aggregate, {});
    quiet.paramValues.SetValue(0, 1.0);
    aggregate.UpdateInputs(quiet);
    EXPECT_TRUE(probe->calls.empty());
    EXPECT_EQ(aggregate.inputsUpdated, 1);

    // A flag on another param carries the mapping change to the item.
    CFilterProperties other = Flagged(aggregate, {{1, 0.0}});
    // Param 0 is read although only param 1 is flagged: the item computes 1.0 * 1.0 + 2.0 = 3.0.
    // Left at 0 it would receive 2.0.
    other.paramValues.SetValue(0, 1.0);
    aggregate.UpdateInputs(other);
    EXPECT_EQ(probe->lastParams, std::vector<double>{3.0});
}

TEST(AggregateFilter, BuildVariationsScalesRampsAndDropsMotionlessOrders)
{
    CSerialAggregate aggregate;
    for (int i = 0; i < 3; ++i)
        aggregate.AddInputParam(CParamInfo(2, -10.0, 10.0, 0.0, "A"));
    aggregate.AddFilter(new CNamedProbe(3), true);
    aggregate.MapInputParamTo(0, 2, -2.0, 5.0);
    aggregate.MapInputParamTo(1, 0, 1.0, 0.0);
    // param 2 stays unfed
    CAggregateFilter::CFilterItem& item = aggregate.GetItem(0);
    item.ownValuesPending = false;

    struct Case
    {
        std::vector<double> order1; // per aggregate param
        std::vector<double> order2;
        int orders;
        std::vector<double> expected1; // per item param
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0, {}},
        {{0, 9, 0}, {0, 9, 0}, 0, {}}, // only param 1 of the aggregate moves: no item reads it
        {{0.5, 0, 0.25}, {0, 0, 0}, 1, {-0.5, 0.5, 0.0}},
        {{0, 0, 0.25}, {0, 0, 1}, 2, {-0.5, 0.0, 0.0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orders);
        CFilterPropertiesVariations source;
        // The source is shaped after the aggregate and the target below after the inner filter,
        // because each is indexed by the params of its own filter.
        source.Init(aggregate, 2);
        CRampCollection& ramps = source.GetRampCollection(FilterObjectParams);
        ramps.SetOrdersCount(2);
        for (int i = 0; i < 3; ++i)
        {
            ramps[0].SetValue(i, c.order1[size_t(i)]);
            ramps[1].SetValue(i, c.order2[size_t(i)]);
        }
        CFilterPropertiesVariations target;
        target.Init(*aggregate.GetFilter(0), 2);
        // Source sets have no flags: only the ramps can report a change.
        EXPECT_EQ(item.BuildVariations(source, target), c.orders > 0);
        const RampOrders& result = target.GetRamps(FilterObjectParams);
        // Orders in which nothing moves for this item are dropped. In the third case order 2 is
        // all zero, leaving one; in the fourth order 2 moves param 2, so both remain.
        ASSERT_EQ(result.GetCount(), c.orders);
        for (int i = 0; i < int(c.expected1.size()); ++i)
            EXPECT_EQ(result.GetAt(0)->GetValue(i), c.expected1[size_t(i)]);
        for (int kind = FilterObjectStrings; kind < FilterObjectKindsCount; ++kind)
            EXPECT_EQ(target.GetRamps(kind).GetCount(), 0);
    }
}

// The aggregate refers to the item's curve itself, as the equal addresses show, but has a dirty
// flag of its own. Mapping hands the flag over: set on the aggregate, cleared on the item, so that
// one change is reported once.
TEST(AggregateFilter, MappingAnOutputCurveMovesItsFlag)
{
    CSerialAggregate aggregate;
    auto* gain = new CGain(Stereo());
    aggregate.AddFilter(gain, true);
    gain->GetOutputCurveDirtyFlags().GetAt(0)->SetDirty();
    gain->GetOutputCurveDirtyFlags().GetAt(1)->ClearDirty();

    EXPECT_EQ(aggregate.MapOutputCurves("Makeup ", nullptr), 1);
    ASSERT_EQ(aggregate.GetOutputCurves().GetCount(), 2);
    EXPECT_EQ(&aggregate.GetOutputCurves().GetValue(0), &gain->GetOutputCurves().GetValue(0));
    EXPECT_TRUE(aggregate.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    EXPECT_FALSE(gain->GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    EXPECT_FALSE(aggregate.GetOutputCurveDirtyFlags().GetAt(1)->IsDirty());
    EXPECT_EQ(std::string(aggregate.GetOutputCurveInfos().GetAt(0)->GetName()),
              std::string("Makeup ") + gain->GetOutputCurveInfos().GetAt(0)->GetName());

    // A later change of the item's curve reaches the aggregate at the next refresh.
    aggregate.GetOutputCurveDirtyFlags().GetAt(0)->ClearDirty();
    aggregate.Init(48000.0, Config());
    aggregate.MapInputParamAs(0, nullptr);
    aggregate.UpdateInputs(Flagged(aggregate, {{0, 6.0}}));
    // UpdateInputs changes the gain's curve; this call then moves the item's flag up to the
    // aggregate. The flag was cleared beforehand so that a leftover from the mapping cannot pass
    // for the new change.
    aggregate.UpdateOutputObjects();
    EXPECT_TRUE(aggregate.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    EXPECT_FALSE(gain->GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
}

TEST(AggregateFilter, OwnObjectsTakeTheNextIndexOfTheirList)
{
    CSerialAggregate aggregate;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(aggregate.AddInputParam(CParamInfo(2, 0.0, 1.0, 0.0, "A")), i);
    // Each kind of object counts from 0 in its own list, so the first string gets 0 after three
    // params.
    EXPECT_EQ(aggregate.AddInputString(CStringInfo("Label", nullptr, "x")), 0);
    ASSERT_EQ(aggregate.OwnStringsCount(), 1);
    EXPECT_STREQ(aggregate.OwnString(0).GetName(), "Label");
    EXPECT_EQ(aggregate.GetInputStringInfos().GetAt(0), &aggregate.OwnString(0));

    EXPECT_EQ(aggregate.AddSecondaryOutputParam(CParamInfo(2, 0.0, 1.0, 0.0, "Meter")), 0);
    // Adding the descriptor also makes room for its value, keeping both lists the same length.
    EXPECT_EQ(aggregate.GetSecondaryOutputParamValues().GetCount(), 1);

    Velmo::DataModel::Objects::CCurveInfo curve("Response");
    EXPECT_EQ(aggregate.AddOutputCurve(curve), 0);
    // The curve starts as the descriptor's default function itself, not a copy, and is flagged so
    // that its first state gets reported.
    EXPECT_EQ(&aggregate.GetOutputCurves().GetValue(0), &curve.GetDefaultFunction());
    EXPECT_TRUE(aggregate.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
}

TEST(AggregateFilter, OperationsOnTheLastItemFailWithoutOne)
{
    CSerialAggregate aggregate;
    EXPECT_EQ(aggregate.MapAllObjects(nullptr, nullptr), -1);
    EXPECT_EQ(aggregate.MapInputParams("x", nullptr, nullptr), -1);
    EXPECT_EQ(aggregate.MapInputParamAs(0, nullptr), -1);
    EXPECT_EQ(aggregate.MapOutputParamAs(0, nullptr), -1);
    EXPECT_EQ(aggregate.SetInputParamConstant(0, 1.0), -1);
    EXPECT_EQ(aggregate.MapInputParamTo(0, 0, 1.0, 0.0), -1);
    EXPECT_EQ(aggregate.MapInputStringTo(0, 0), -1);
    EXPECT_EQ(aggregate.AddFilter(nullptr, true), -1);
    // Returns nothing, so the check is only that the call gets by without an item.
    aggregate.SetInitConfigAdapter(nullptr);
    EXPECT_EQ(aggregate.GetItemsCount(), 0);

    aggregate.AddFilter(new CNamedProbe(0), true);
    EXPECT_EQ(aggregate.MapInputParams(nullptr, nullptr, nullptr), -1); // no params
    EXPECT_EQ(aggregate.MapInputParamAs(0, nullptr), -1);               // index beyond them
}

// Without items the base class has only its own state to go by: input present or output produced
// earlier is a reason to process, and neither means no. An unflagged set does not reach
// OnInputsUpdated.
TEST(AggregateFilter, EmptyAggregateAnswersFromItsOwnState)
{
    CSerialAggregate aggregate;
    Buffers in(1, 8);
    EXPECT_TRUE(aggregate.NeedsProcessing(MakeContext(&in, nullptr, 8)));
    EXPECT_FALSE(aggregate.NeedsProcessing(MakeContext(nullptr, nullptr, 8)));
    aggregate.SetOutputProduced(true);
    EXPECT_TRUE(aggregate.NeedsProcessing(MakeContext(nullptr, nullptr, 8)));
    EXPECT_TRUE(aggregate.PassesMIDIWhenBypassed());
    EXPECT_FALSE(aggregate.KeepsTailWhenBypassed());

    aggregate.AddInputParam(CParamInfo(2, 0.0, 1.0, 0.0, "A"));
    aggregate.UpdateInputs(Flagged(aggregate, {}));
    EXPECT_EQ(aggregate.inputsUpdated, 0);
    aggregate.UpdateInputs(Flagged(aggregate, {{0, 1.0}}));
    EXPECT_EQ(aggregate.inputsUpdated, 1);
}

// The two answers combine differently. One item that keeps its tail is enough for the aggregate to
// keep it, while one item that blocks MIDI is enough for the aggregate to block it.
TEST(AggregateFilter, ItemsDecideTailAndMIDIWhenBypassed)
{
    ProbeOptions keeps;
    keeps.keepsTail = true;
    keeps.passesMIDIWhenBypassed = true;
    ProbeOptions plain;
    plain.passesMIDIWhenBypassed = true;

    CSerialAggregate aggregate;
    aggregate.AddFilter(new CProbeFilter(plain), true);
    EXPECT_FALSE(aggregate.KeepsTailWhenBypassed());
    EXPECT_TRUE(aggregate.PassesMIDIWhenBypassed());

    // A bypass manager told to keep the tail answers for its item.
    aggregate.AddEnableParam("On", true, nullptr);
    aggregate.GetItem(0).GetBypassManager()->SetKeepTail(true);
    EXPECT_TRUE(aggregate.KeepsTailWhenBypassed());

    CSerialAggregate second;
    second.AddFilter(new CProbeFilter(keeps), true);
    EXPECT_TRUE(second.KeepsTailWhenBypassed());
    second.AddFilter(new CProbeFilter(ProbeOptions{}), true);
    EXPECT_FALSE(second.PassesMIDIWhenBypassed());
}

// The aggregate takes its input count from its widest item, here 4, until the config asks for
// another. Asked for 3, the aggregate and the first item run with 3, while the second item keeps
// its own 2.
TEST(AggregateFilter, InitRecordsChannelsAndHandsDefaultsToEveryItem)
{
    CSerialAggregate aggregate;
    ProbeOptions wide;
    wide.inputs = 4;
    wide.params = 2;
    auto* first = new CProbeFilter(wide);
    auto* second = new CNamedProbe(1);
    aggregate.AddFilter(first, true);
    aggregate.MapInputParamAs(0, nullptr); // param 1 left to its own value
    aggregate.AddFilter(second, true);
    aggregate.MapAllObjects("Second ", nullptr);
    aggregate.AddEnableParam("Second On", true, nullptr);
    EXPECT_EQ(aggregate.GetProcessInfo().GetInputs().GetCount(), 4);

    CFilterInitConfig config = Config(true);
    config.inputsCount = 3;
    // An index outside the list of alternatives falls back to the process info itself as the
    // current configuration.
    config.ioConfigurationIndex = 7; // beyond the alternatives
    aggregate.Init(48000.0, config);

    EXPECT_EQ(&aggregate.GetCurrentIOConfiguration(),
              static_cast<const IIOConfiguration*>(&aggregate.GetProcessInfo()));
    EXPECT_EQ(aggregate.InputChannels(), 3);
    EXPECT_EQ(aggregate.OutputChannels(), 4);
    // Each item ends with the counts of the configuration chosen for it.
    EXPECT_EQ(aggregate.GetItem(0).inputChannels, first->InputsCount());
    EXPECT_EQ(aggregate.GetItem(0).inputChannels, 3);
    EXPECT_EQ(aggregate.GetItem(1).inputChannels, 2);
    // Param 1 was never mapped, yet receives its own default: 0.5 + 1 = 1.5. Applying defaults is
    // therefore not limited to the params the aggregate exposes.
    EXPECT_EQ(first->lastParams, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(second->lastParams, std::vector<double>{0.5});
    EXPECT_FALSE(aggregate.GetItem(1).IsBypassed());

    // This config names no input count, so the aggregate returns to the 4 of its process info.
    CFilterInitConfig automatic = Config();
    aggregate.Init(48000.0, automatic);
    EXPECT_EQ(aggregate.InputChannels(), 4);
}

// One scratch set serves the items in turn and has to fit the largest. It grows from 2 to 3 params
// and does not shrink for the item with one.
TEST(AggregateFilter, ScratchSetsGrowToTheLargestItemAndFixedIOStaysFixed)
{
    CSerialAggregate aggregate;
    aggregate.AddFilter(new CNamedProbe(2), true);
    EXPECT_EQ(aggregate.ScratchParamsCount(), 2);
    aggregate.AddFilter(new CNamedProbe(3), true);
    EXPECT_EQ(aggregate.ScratchParamsCount(), 3);
    aggregate.AddFilter(new CNamedProbe(1), true);
    EXPECT_EQ(aggregate.ScratchParamsCount(), 3);

    // Once set explicitly, the channel counts no longer follow the items: the filter with 6 inputs
    // leaves them at 2, whereas a wider filter widens an aggregate that was given none.
    aggregate.SetProcessInfo(CProcessInfo(2, 2));
    ProbeOptions wide;
    wide.inputs = 6;
    aggregate.AddFilter(new CProbeFilter(wide), true);
    EXPECT_EQ(aggregate.GetProcessInfo().GetInputs().GetCount(), 2);
    EXPECT_EQ(aggregate.GetProcessInfo().GetOutputs().GetCount(), 2);
}

// Entries 0 and 1 point at descriptors inside the inner filter, so the clone has to redirect them
// to its own copy of that filter. Entries 2 and 3, the renamed param and the switch, are
// descriptors the aggregate owns.
TEST(AggregateFilter, CloneOwnsNewSubFiltersAndOutlivesTheSource)
{
    auto source = std::make_unique<CSerialAggregate>();
    source->AddFilter(new CNamedProbe(2), true);
    source->MapAllObjects(nullptr, nullptr);
    source->AddFilter(new CNamedProbe(1), true);
    source->MapAllObjects("Second ", nullptr);
    source->AddEnableParam("Second On", true, nullptr);

    std::unique_ptr<IFilter> clone(source->Clone());
    auto& copy = dynamic_cast<CSerialAggregate&>(*clone);
    ASSERT_EQ(copy.GetItemsCount(), 2);
    EXPECT_NE(copy.GetFilter(0), source->GetFilter(0));
    EXPECT_NE(copy.GetFilter(1), source->GetFilter(1));
    EXPECT_EQ(copy.GetInputParamInfos().GetAt(0), copy.GetFilter(0)->GetInputParamInfos().GetAt(0));
    EXPECT_EQ(copy.GetInputParamInfos().GetAt(1), copy.GetFilter(0)->GetInputParamInfos().GetAt(1));
    // Destroying the source first means that a pointer still leading into it would be dangling in
    // the checks below.
    source.reset();

    ASSERT_EQ(copy.GetInputParamInfos().GetCount(), 4);
    EXPECT_STREQ(copy.GetInputParamInfos().GetAt(2)->GetName(), "Second P0");
    EXPECT_STREQ(copy.GetInputParamInfos().GetAt(3)->GetName(), "Second On");

    copy.Init(48000.0, Config(true));
    auto* second = dynamic_cast<CNamedProbe*>(copy.GetFilter(1));
    // Param 3 is the copied switch; 0.0 turns off the clone's second item.
    copy.UpdateInputs(Flagged(copy, {{3, 0.0}}));
    EXPECT_TRUE(second->Bypassed());
    EXPECT_FALSE(copy.KeepsTailWhenBypassed());
}

// The bypass manager refers to a filter, so a clone needs one that refers to its own filter.
// Otherwise switching the copy off would bypass the source, which here must stay on.
TEST(AggregateFilter, ClonedSwitchDrivesOnlyTheClonesSubFilter)
{
    CSerialAggregate source;
    source.AddFilter(new CNamedProbe(1), true);
    source.MapAllObjects(nullptr, nullptr);
    ASSERT_EQ(source.AddEnableParam("On", true, nullptr), 1);
    source.Init(48000.0, Config(true));

    std::unique_ptr<IFilter> clone(source.Clone());
    auto& copy = dynamic_cast<CSerialAggregate&>(*clone);
    CFilterProperties target;
    copy.GetItem(0).BuildInputs(Flagged(copy, {{1, 0.0}}), target);

    EXPECT_TRUE(dynamic_cast<CNamedProbe&>(*copy.GetFilter(0)).Bypassed());
    EXPECT_FALSE(dynamic_cast<CNamedProbe&>(*source.GetFilter(0)).Bypassed());
    EXPECT_EQ(copy.GetItem(0).GetBypassManager()->GetFilter(), copy.GetFilter(0));
}

// The gains are in decibels and multiply: 20 dB is a factor of 10, and -6 dB about 0.501, together
// about 5.01. With the makeup stage off only the 10 remains, and -12 and +12 dB cancel to 1.
TEST(AggregateFilter, TwoGainsProcessEndToEnd)
{
    CSerialAggregate aggregate;
    // With no fade time a bypass takes effect from the first sample. A fade would mix both states
    // within the 16 samples compared below.
    aggregate.SetBypassFadeTime(0.0);
    aggregate.AddFilter(new CGain(Stereo()), true);
    aggregate.MapAllObjects(nullptr, nullptr);
    aggregate.AddFilter(new CGain(Stereo()), true);
    aggregate.MapAllObjects("Makeup ", nullptr);
    aggregate.AddEnableParam("Makeup On", true, nullptr);

    ASSERT_EQ(aggregate.GetInputParamInfos().GetCount(), 3);
    EXPECT_STREQ(aggregate.GetInputParamInfos().GetAt(0)->GetName(), "Gain");
    EXPECT_STREQ(aggregate.GetInputParamInfos().GetAt(1)->GetName(), "Makeup Gain");
    ASSERT_EQ(aggregate.GetOutputCurveInfos().GetCount(), 4);
    EXPECT_EQ(aggregate.GetProcessInfo().GetInputs().GetCount(), 2);
    aggregate.Init(48000.0, Config(true));

    struct Case
    {
        double gain;
        double makeup;
        double on;
        double factor;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0, 1.0},
        {20.0, -6.0, 1.0, 10.0 * std::pow(10.0, -6.0 / 20.0)},
        {20.0, -6.0, 0.0, 10.0}, // makeup switched off
        {-12.0, 12.0, 1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.makeup << " " << c.on);
        aggregate.UpdateInputs(Flagged(aggregate, {{0, c.gain}, {1, c.makeup}, {2, c.on}}));
        Buffers in(2, 16);
        Buffers out(2, 16);
        for (int k = 0; k < 16; ++k)
        {
            // The channels differ in sign and slope and the values rise with the sample index, so
            // swapped channels or shifted samples would not match.
            in[0][k] = 0.01f * float(k + 1);
            in[1][k] = -0.02f * float(k + 1);
        }
        aggregate.Process(MakeContext(&in, &out, 16));
        // The comparison starts at sample 0, so values from the previous case must not linger. The
        // tolerance grows with the factor to allow for float rounding.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(out.At(ch, k), in.At(ch, k) * c.factor, 1e-5 * std::fabs(c.factor)) << ch << " " << k;
    }
}

namespace
{
// A probe with two output params and one secondary output param whose values the test sets.
class CMeterProbe : public CProbeFilter
{
public:
    CMeterProbe()
    {
        outputParamInfos.Resize(2);
        outputParamInfos[0].SetName("Peak");
        outputParamInfos[1].SetName("RMS");
        secondaryOutputParamInfos.Resize(1);
        secondaryOutputParamInfos[0].SetName("Hold");
    }
    IFilter* Clone() const override { return new CMeterProbe(*this); }
    const OutputParamValues& GetOutputParamValues() const override { return values; }
    const OutputParamValues& GetSecondaryOutputParamValues() const override { return secondary; }

    // The value lists have to match the descriptor counts set in the constructor: two output
    // params and one secondary.
    CDynamicParamsValues values{2};
    CDynamicParamsValues secondary{1};
    int refreshed = 0;

protected:
    // Only counts the refresh; the values stay as the test wrote them.
    void ComputeOutputParams() override { ++refreshed; }
};
} // namespace

// The resulting lists mix sources. Outputs 0 and 1 are Peak and RMS of the first probe and output
// 2 is RMS of the second, whose Peak is not mapped. Secondary output 0 is the aggregate's own and
// 1 is the second probe's Hold.
TEST(AggregateFilter, OutputParamsAreCollectedFromTheirItems)
{
    CSerialAggregate aggregate;
    auto* first = new CMeterProbe();
    auto* second = new CMeterProbe();
    aggregate.AddFilter(first, true);
    EXPECT_EQ(aggregate.MapOutputParams(nullptr, nullptr), 1);
    // The owner's own secondary param comes first here: its value must not be overwritten by
    // the item entries mapped after it.
    EXPECT_EQ(aggregate.AddSecondaryOutputParam(CParamInfo(2, 0.0, 1.0, 0.0, "Own")), 0);
    aggregate.AddFilter(second, true);
    EXPECT_EQ(aggregate.MapOutputParamAs(1, nullptr), 2);
    EXPECT_EQ(aggregate.MapSecondaryOutputParams("Second ", nullptr), 1);
    EXPECT_STREQ(aggregate.GetSecondaryOutputParamInfos().GetAt(1)->GetName(), "Second Hold");

    first->values.SetValue(0, 0.1);
    first->values.SetValue(1, 0.2);
    second->values.SetValue(1, 0.4);
    second->secondary.SetValue(0, 0.7);
    // Written by the owner and backed by no item, so collecting has to leave it at 0.9.
    aggregate.SecondaryOutputValues().SetValue(0, 0.9);
    // Refreshes each item once and then copies the mapped values, so both probes count 1 however
    // many of their params are mapped.
    aggregate.UpdateOutputParams();

    EXPECT_EQ(first->refreshed, 1);
    EXPECT_EQ(second->refreshed, 1);
    const OutputParamValues& values = aggregate.GetOutputParamValues();
    ASSERT_EQ(values.GetCount(), 3);
    EXPECT_EQ(values.GetValue(0), 0.1);
    EXPECT_EQ(values.GetValue(1), 0.2);
    EXPECT_EQ(values.GetValue(2), 0.4);
    const OutputParamValues& secondary = aggregate.GetSecondaryOutputParamValues();
    ASSERT_EQ(secondary.GetCount(), 2);
    EXPECT_EQ(secondary.GetValue(0), 0.9);
    EXPECT_EQ(secondary.GetValue(1), 0.7);
}

} // namespace AggregateFilterTestLocal
