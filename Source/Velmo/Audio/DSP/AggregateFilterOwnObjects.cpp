// CAggregateFilter: the objects of its own (parameters, strings, outputs and enable switches
// that no item feeds) and the links from its parameters to an item's.

#include "Velmo/Audio/DSP/AggregateFilter.h"

#include <memory>

#include "Velmo/Audio/DSP/AggregateFilterEntries.h"
#include "Velmo/DataModel/Objects/EnumToText.h"

namespace Velmo::Audio::DSP
{

using namespace DataModel::Objects;
using AggregateFilterEntries::AppendCopy;
using AggregateFilterEntries::SetMapEntry;

// Holds the input without unlinking it: only scale and offset change, and the mapper's aggregate
// index stays as it was. An empty item list or a bad index gives -1.
int CAggregateFilter::SetInputParamConstant(int index, double value)
{
    if (items.empty())
        return -1;
    CFilterItem& item = *items.back();
    if (index < 0 || index >= int(item.paramMappers.size()))
        return -1;
    // A zero scale cancels whatever the aggregate feeds in: with value 0.25 and an aggregate value
    // of 0.8, the input gets 0.8 x 0 + 0.25 = 0.25.
    item.paramMappers[size_t(index)].scale = 0.0;
    item.paramMappers[size_t(index)].offset = value;
    return int(items.size()) - 1;
}

// The link lives in the sub-filter's mapper, so several inputs can name the same aggregateIndex.
// That index is stored unchecked; the caller must pass one that suits inputParams. With scale 2
// and offset -1, an aggregate value of 0.75 reaches the sub-filter as 0.5.
int CAggregateFilter::MapInputParamTo(int index, int aggregateIndex, double scale, double offset)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= int(item->paramMappers.size()))
        return -1;
    CFilterParamMapper& mapper = item->paramMappers[size_t(index)];
    mapper.index = aggregateIndex;
    mapper.scale = scale;
    mapper.offset = offset;
    return aggregateIndex;
}

int CAggregateFilter::MapInputStringTo(int index, int aggregateIndex)
{
    CFilterItem* item = LastItemWithFilter();
    if (!item || index < 0 || index >= int(item->stringMappers.size()))
        return -1;
    item->stringMappers[size_t(index)].index = aggregateIndex;
    return aggregateIndex;
}

int CAggregateFilter::AddEnableParam(const char* name, bool defaultOn,
                                     const Runtime::IClonableNamedObjectsFactory* metadata)
{
    // An item has one switch at most, whether it came from here or from SetEnableParam; the first
    // one stays.
    if (items.empty() || items.back()->enableParamIndex != -1)
        return -1;
    CFilterItem& item = *items.back();
    // Read before the Add below, the count is the index the new entry will get: with three params
    // listed, r is 3.
    const int r = inputParams.GetCount();
    item.enableParamIndex = r;
    if (!item.bypassManager)
        item.bypassManager = std::make_unique<CFilterBypassManager>();
    ownParams.Add(CParamInfo(0, 0.0, 1.0, defaultOn ? 1.0 : 0.0, name, nullptr, nullptr,
                             new CEnumToText("Off;On", 0, false), nullptr, metadata));
    inputParams.Add(&ownParams, ownParams.GetCount() - 1, -1);
    return r;
}

void CAggregateFilter::SetEnableParam(int aggregateIndex, EnableTest test)
{
    if (items.empty() || items.back()->enableParamIndex != -1)
        return;
    CFilterItem& item = *items.back();
    item.enableParamIndex = aggregateIndex;
    // Stored as given; an item switched through AddEnableParam keeps the null default instead.
    item.enableTest = test;
    if (!item.bypassManager)
        item.bypassManager = std::make_unique<CFilterBypassManager>();
}

int CAggregateFilter::SetItemParamMapping(int item, int index, double scale, double offset)
{
    // GetFilter also rejects an item index out of range, so items[item] is only reached once the
    // index is known to be good.
    IFilter* filter = GetFilter(item);
    if (!filter || index < 0 || index >= filter->GetInputParamInfos().GetCount() ||
        index >= int(items[size_t(item)]->paramMappers.size()))
        return -1;
    CFilterParamMapper& mapper = items[size_t(item)]->paramMappers[size_t(index)];
    // Written as two orderings so that a NaN on either side counts as no difference.
    auto differs = [](double a, double b) { return a < b || a > b; };
    // The comparison has to come before the stores below, which overwrite the old values. The flag
    // is only ever raised here, so an earlier pending change survives a call that alters nothing.
    if (differs(mapper.scale, scale) || differs(mapper.offset, offset))
        mapper.changed = true;
    mapper.scale = scale;
    mapper.offset = offset;
    // Also -1 for a valid param that no aggregate param feeds.
    return mapper.index;
}

int CAggregateFilter::AddInputParam(const IConstParamInfo& descriptor)
{
    return inputParams.Add(&ownParams, AppendCopy(ownParams, descriptor), -1);
}

int CAggregateFilter::AddInputString(const IConstStringInfo& descriptor)
{
    return inputStrings.Add(&ownStrings, AppendCopy(ownStrings, descriptor), -1);
}

int CAggregateFilter::AddInputCustomProperty(const IConstCustomPropertyInfo& descriptor)
{
    return inputCustomProperties.Add(&ownCustomProperties, AppendCopy(ownCustomProperties, descriptor), -1);
}

int CAggregateFilter::AddSecondaryOutputParam(const IConstParamInfo& descriptor)
{
    const int r = secondaryOutputParams.Add(&ownParams, AppendCopy(ownParams, descriptor), -1);
    secondaryOutputParamValues.SetSize(r + 1);
    return r;
}

// ownParams is shared with the input params, so the two indices differ: if it already holds two
// inputs and outputParams is empty, the copy sits at 2 there but r is 0.
int CAggregateFilter::AddOutputParam(const IConstParamInfo& descriptor)
{
    const int r = outputParams.Add(&ownParams, AppendCopy(ownParams, descriptor), -1);
    // Marks the output as fed by no item.
    SetMapEntry(outputParamMap, r, -1, -1);
    outputParamValues.SetSize(r + 1);
    return r;
}

int CAggregateFilter::AddOutputCurve(const IConstCurveInfo& descriptor)
{
    const int r = outputCurves.Add(&ownCurves, AppendCopy(ownCurves, descriptor), -1);
    SetMapEntry(outputCurveMap, r, -1, -1);
    outputCurveValues.pointers.resize(size_t(r + 1), nullptr);
    // Points at the function of the caller's descriptor, not of the copy just made, so that
    // function must outlive its use here.
    outputCurveValues.pointers[size_t(r)] = &descriptor.GetDefaultFunction();
    outputCurveFlags.Resize(r + 1);
    outputCurveFlags[r].SetDirty();
    return r;
}

} // namespace Velmo::Audio::DSP
