/*
 * Turns the inputs of an aggregate into the inputs of one sub-filter, which the item holds
 * together with an optional bypass manager. Set installs a filter and resets its mappings to
 * unfed. BuildInputs then fills a property set, taking each value from the mapped aggregate input
 * or from a fallback kept in the item, and flags what changed. BuildVariations does this for both
 * ends of a block and scales the parameter ramps. Change marks are used up by the build that reads
 * them, so the order of builds matters.
 */
#include "Velmo/Audio/DSP/AggregateFilter.h"

namespace Velmo::Audio::DSP
{

namespace
{

// An index outside the list or a null entry reads as unchanged, so a flag list may be shorter than
// its values.
bool IsFlagSet(const Containers::IConstVector<Core::IDirty>& flags, int index)
{
    if (index < 0 || index >= flags.GetCount())
        return false;
    const Core::IDirty* flag = flags.GetAt(index);
    return flag && flag->IsDirty();
}

// Items of an unfed kind (curves, surfaces): the item's own values, flagged while pending.
template <class T>
bool BuildOwnItems(TRefCountItemVector<T>& target, CFilterProperties::FlagCollection& flags,
                   const TRefCountItemVector<T>& own, int count, bool pending)
{
    target.Resize(count);
    flags.Resize(count);
    for (int i = 0; i < count; ++i)
    {
        // A slot beyond the own values becomes null: with a count of 3 and two own values, slot 2
        // is null.
        target.SetValue(i, i < own.GetCount() ? own.GetValue(i) : nullptr);
        if (pending)
            flags[i].SetDirty();
        else
            flags[i].ClearDirty();
    }
    return pending && count > 0;
}

} // namespace

CAggregateFilter::CFilterItem::~CFilterItem()
{
    // The manager drives the sub-filter, so it goes first, while the filter still exists.
    bypassManager.reset();
    filter.Set(nullptr, 0);
}

CAggregateFilter::CFilterItem& CAggregateFilter::CFilterItem::operator=(const CFilterItem& source)
{
    // Without this check, self-assignment would reset the manager below and then find none left to
    // copy.
    if (this == &source)
        return *this;
    enableParamIndex = source.enableParamIndex;
    enableTest = source.enableTest;
    paramMappers = source.paramMappers;
    customPropertyMap = source.customPropertyMap;
    stringMappers = source.stringMappers;
    ownValuesPending = source.ownValuesPending;
    ownInputValues = source.ownInputValues;
    bypassed = source.bypassed;
    initConfigAdapter = source.initConfigAdapter;
    inputChannels = source.inputChannels;
    outputChannels = source.outputChannels;

    // The clone belongs to this item even when the source only borrowed its filter, hence the
    // owned mark of 1 below.
    IFilter* clone = source.filter.object ? source.filter.object->Clone() : nullptr;
    bypassManager.reset();
    filter.Set(clone, 1);
    if (source.bypassManager)
    {
        // A copied manager still drives the source's sub-filter; bind it to the clone (the
        // clone is initialised again before it processes).
        bypassManager = std::make_unique<CFilterBypassManager>(*source.bypassManager);
        bypassManager->Init(clone, 0.0, 0);
    }
    return *this;
}

void CAggregateFilter::CFilterItem::Set(IFilter* newFilter, bool owned)
{
    filter.Set(newFilter, owned ? 1 : 0);
    paramMappers.clear();
    stringMappers.clear();
    customPropertyMap.clear();
    if (!newFilter)
        return;
    const ParamInfos& params = newFilter->GetInputParamInfos();
    paramMappers.resize(size_t(params.GetCount()));
    // The offset doubles as the value of an unfed parameter in BuildInputs, so the filter's
    // default is stored there. Once the parameter is fed, the same offset is added to the scaled
    // input.
    for (int i = 0; i < params.GetCount(); ++i)
        if (const DataModel::Objects::IConstParamInfo* info = params.GetAt(i))
            paramMappers[size_t(i)].offset = info->GetDefault();
    stringMappers.resize(size_t(newFilter->GetInputStringInfos().GetCount()));
    // -1 marks a custom property as unfed, so it takes the item's own value.
    customPropertyMap.assign(size_t(newFilter->GetInputCustomPropertyInfos().GetCount()), -1);
    ownInputValues.SetToDefaults(*newFilter);
}

bool CAggregateFilter::CFilterItem::ProcessSilence(const CFilterProcessContext& context)
{
    if (!filter.object)
        return false;
    // With a manager present the call goes to it alone; the filter is not called from here as
    // well.
    if (bypassManager)
        return bypassManager->ProcessSilence(context);
    return filter.object->ProcessSilence(context);
}

// Returns whether any value of any kind ended up flagged. It also clears the mappers' change marks
// and the pending mark, so a second call with the same inputs flags only what those inputs flag
// themselves.
bool CAggregateFilter::CFilterItem::BuildInputs(const IConstFilterProperties& inputs, CFilterProperties& target)
{
    const Containers::IConstValueVector<double>& values = inputs.GetParamValues();
    const Containers::IConstVector<Core::IDirty>& paramFlags = inputs.GetDirtyFlags(FilterObjectParams);

    if (enableParamIndex >= 0 && bypassManager)
    {
        // An index beyond the given values reads as 0.0, which without a custom test means
        // bypassed. At exactly 0.5 the filter is enabled.
        const double v = enableParamIndex < values.GetCount() ? values.GetValue(enableParamIndex) : 0.0;
        bypassed = enableTest ? !enableTest(v) : v < 0.5;
        bypassManager->SetBypass(bypassed);
    }

    bool changed = false;

    const int paramsCount = int(paramMappers.size());
    target.paramValues.SetSize(paramsCount);
    target.dirtyFlags[FilterObjectParams].Resize(paramsCount);
    for (int i = 0; i < paramsCount; ++i)
    {
        CFilterParamMapper& mapper = paramMappers[size_t(i)];
        bool flag;
        // An aggregate index the given set does not reach reads as unfed.
        if (mapper.index < 0 || mapper.index >= values.GetCount())
        {
            // The offset alone is the value here, without the scale. The pending mark counts only
            // for a negative index, not for a mapped index that is out of reach.
            target.paramValues.SetValue(i, mapper.offset);
            flag = mapper.changed || (mapper.index < 0 && ownValuesPending);
        }
        else
        {
            // With scale 2 and offset 1, an input of 0.25 gives 1.5.
            target.paramValues.SetValue(i, values.GetValue(mapper.index) * mapper.scale + mapper.offset);
            flag = mapper.changed || IsFlagSet(paramFlags, mapper.index);
        }
        Core::CDirty& targetFlag = target.dirtyFlags[FilterObjectParams][i];
        // Written in both cases, because a reused target may still hold the flag of an earlier
        // build.
        flag ? targetFlag.SetDirty() : targetFlag.ClearDirty();
        mapper.changed = false;
        changed = changed || flag;
    }

    // Without a filter the count is 0, so the target's strings come out empty; the same holds for
    // the kinds below.
    const int stringsCount = filter.object ? filter.object->GetInputStringInfos().GetCount() : 0;
    const Containers::IConstValueVector<StringItem*>& strings = inputs.GetStringValues();
    const Containers::IConstVector<Core::IDirty>& stringFlags = inputs.GetDirtyFlags(FilterObjectStrings);
    target.stringValues.Resize(stringsCount);
    target.dirtyFlags[FilterObjectStrings].Resize(stringsCount);
    for (int i = 0; i < stringsCount; ++i)
    {
        CFilterStringMapper* mapper = i < int(stringMappers.size()) ? &stringMappers[size_t(i)] : nullptr;
        const int a = mapper ? mapper->index : -1;
        const bool mapperChanged = mapper && mapper->changed;
        bool flag;
        if (a < 0 || a >= strings.GetCount())
        {
            target.stringValues.SetValue(
                i, i < ownInputValues.stringValues.GetCount() ? ownInputValues.stringValues.GetValue(i) : nullptr);
            flag = mapperChanged || (a < 0 && ownValuesPending);
        }
        else
        {
            target.stringValues.SetValue(i, strings.GetValue(a));
            flag = mapperChanged || IsFlagSet(stringFlags, a);
        }
        Core::CDirty& targetFlag = target.dirtyFlags[FilterObjectStrings][i];
        flag ? targetFlag.SetDirty() : targetFlag.ClearDirty();
        if (mapper)
            mapper->changed = false;
        changed = changed || flag;
    }

    const int curvesCount = filter.object ? filter.object->GetInputCurveInfos().GetCount() : 0;
    // The call stands left of the || so that it runs even when something has already changed; the
    // other way round, short-circuiting would leave the curves unbuilt.
    changed = BuildOwnItems(target.curves, target.dirtyFlags[FilterObjectCurves], ownInputValues.curves, curvesCount,
                            ownValuesPending) ||
              changed;
    const int surfacesCount = filter.object ? filter.object->GetInputSurfaceInfos().GetCount() : 0;
    changed = BuildOwnItems(target.surfaces, target.dirtyFlags[FilterObjectSurfaces], ownInputValues.surfaces,
                            surfacesCount, ownValuesPending) ||
              changed;

    const int customCount = filter.object ? filter.object->GetInputCustomPropertyInfos().GetCount() : 0;
    const Containers::IConstValueVector<CustomPropertyItem*>& custom = inputs.GetCustomPropertyValues();
    const Containers::IConstVector<Core::IDirty>& customFlags = inputs.GetDirtyFlags(FilterObjectCustomProperties);
    target.customPropertyValues.Resize(customCount);
    target.dirtyFlags[FilterObjectCustomProperties].Resize(customCount);
    for (int i = 0; i < customCount; ++i)
    {
        // A custom property is mapped by a bare index, without scale or change mark, so when fed
        // its flag comes from the aggregate's input alone.
        const int a = i < int(customPropertyMap.size()) ? customPropertyMap[size_t(i)] : -1;
        bool flag;
        if (a < 0 || a >= custom.GetCount())
        {
            target.customPropertyValues.SetValue(i, i < ownInputValues.customPropertyValues.GetCount()
                                                        ? ownInputValues.customPropertyValues.GetValue(i)
                                                        : nullptr);
            flag = a < 0 && ownValuesPending;
        }
        else
        {
            target.customPropertyValues.SetValue(i, custom.GetValue(a));
            flag = IsFlagSet(customFlags, a);
        }
        Core::CDirty& targetFlag = target.dirtyFlags[FilterObjectCustomProperties][i];
        flag ? targetFlag.SetDirty() : targetFlag.ClearDirty();
        changed = changed || flag;
    }

    // Cleared only after every kind has read it; clearing it sooner would leave the later kinds
    // unflagged.
    ownValuesPending = false;
    return changed;
}

bool CAggregateFilter::CFilterItem::BuildVariations(const IConstFilterPropertiesVariations& variations,
                                                    CFilterPropertiesVariations& target)
{
    const IConstFilterProperties* start = variations.GetStartProperties();
    const IConstFilterProperties* end = variations.GetEndProperties();
    // Both builds run before their results are combined, since joining the calls with || would
    // skip the end set whenever the start set changed. The start goes first and uses up the
    // pending marks. When both exist, the end value of the enable parameter decides the bypass
    // state that remains.
    const bool a = start && BuildInputs(*start, target.GetStart());
    const bool b = end && BuildInputs(*end, target.GetEnd());

    const RampOrders& sourceRamps = variations.GetRamps(FilterObjectParams);
    CRampCollection& ramps = target.GetRampCollection(FilterObjectParams);
    ramps.SetOrdersCount(sourceRamps.GetCount());
    const int mappersCount = int(paramMappers.size());
    for (int k = 0; k < ramps.GetCount(); ++k)
    {
        CDynamicParamsValues& vector = ramps[k];
        vector.SetSize(mappersCount);
        const Containers::IConstValueVector<double>* source = sourceRamps.GetAt(k);
        for (int i = 0; i < mappersCount; ++i)
        {
            const CFilterParamMapper& mapper = paramMappers[size_t(i)];
            // Offsets do not move, so only the scale applies to ramps.
            const bool fed = source && mapper.index >= 0 && mapper.index < source->GetCount();
            // With scale 2, an input step of 0.1 becomes 0.2 whatever the offset; an unfed
            // parameter does not move and gets 0.0.
            vector.SetValue(i, fed ? source->GetValue(mapper.index) * mapper.scale : 0.0);
        }
    }
    TrimRampOrders(ramps);
    // Only parameters carry ramps here, so ramps left in a reused target are removed for the other
    // kinds.
    for (int kind = FilterObjectStrings; kind < FilterObjectKindsCount; ++kind)
        target.GetRampCollection(kind).Clear();

    // Ramp orders left after trimming count as a change even when neither end has a flagged value.
    return a || b || ramps.GetCount() > 0;
}

} // namespace Velmo::Audio::DSP
