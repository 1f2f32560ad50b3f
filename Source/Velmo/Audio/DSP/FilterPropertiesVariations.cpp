#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"

#include <algorithm>
#include <utility>

#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterInputsCount.h"

namespace Velmo::Audio::DSP
{

namespace
{
bool IsFlagged(const Containers::IConstVector<Core::IDirty>& flags, int index)
{
    const Core::IDirty* flag = flags.GetAt(index);
    return flag && flag->IsDirty();
}

template <class T>
void ShareFlaggedItems(const Containers::IConstValueVector<T*>& from, Containers::IValueVector<T*>& to,
                       const Containers::IConstVector<Core::IDirty>& flags)
{
    const int count = std::min({from.GetCount(), to.GetCount(), flags.GetCount()});
    for (int i = 0; i < count; ++i)
        if (IsFlagged(flags, i))
            to.SetValue(i, from.GetValue(i));
}

} // namespace

void CRampCollection::Prepare(int orders, int size)
{
    vectors.resize(size_t(std::max(orders, 0)));
    for (CDynamicParamsValues& vector : vectors)
        vector.SetSize(size);
    count = 0;
}

void CRampCollection::SetOrdersCount(int orders)
{
    count = std::clamp(orders, 0, GetCapacity());
}

void TrimRampOrders(CRampCollection& ramps)
{
    int orders = ramps.GetCount();
    while (orders > 0)
    {
        const CDynamicParamsValues& vector = ramps[orders - 1];
        const int size = vector.GetCount();
        bool moves = false;
        for (int i = 0; i < size && !moves; ++i)
            moves = vector.GetValue(i) != 0.0;
        if (moves)
            break;
        --orders;
    }
    ramps.SetOrdersCount(orders);
}

CFilterPropertiesVariations::CFilterPropertiesVariations() : start(&first), end(&second) {}

const RampOrders& CFilterPropertiesVariations::GetRamps(int kind) const
{
    static const CRampCollection none;
    return kind >= 0 && kind < FilterObjectKindsCount ? ramps[kind] : none;
}

void CFilterPropertiesVariations::PrepareRamps(const IFilter& filter, int rampOrders)
{
    for (int kind = 0; kind < FilterObjectKindsCount; ++kind)
        ramps[kind].Prepare(std::max(rampOrders, 1), GetFilterInputsCount(filter, kind));
}

void CFilterPropertiesVariations::Init(const IFilter& filter, int rampOrders)
{
    first.Resize(filter);
    second.Resize(filter);
    PrepareRamps(filter, rampOrders);
}

void CFilterPropertiesVariations::InitDefaults(const IFilter& filter, int rampOrders)
{
    first.SetToDefaults(filter);
    second.SetToDefaults(filter);
    end->ClearDirtyFlags();
    PrepareRamps(filter, rampOrders);
}

void CFilterPropertiesVariations::ComputeRamps(int samplesCount, const Containers::IConstValueVector<double>* maxRise,
                                               const Containers::IConstValueVector<double>* maxFall)
{
    const double c = samplesCount != 0 ? 1.0 / samplesCount : 0.0;

    CRampCollection& paramRamps = ramps[FilterObjectParams];
    Containers::IValueVector<double>& endValues = end->GetParamValues();
    const Containers::IConstValueVector<double>& startValues = start->GetParamValues();
    const Containers::IConstVector<Core::IDirty>& paramFlags = end->GetDirtyFlags(FilterObjectParams);
    const int params = std::min(endValues.GetCount(), paramFlags.GetCount());
    bool anyParam = false;
    if (paramRamps.GetCapacity() > 0)
    {
        paramRamps.SetOrdersCount(1);
        CDynamicParamsValues& increments = paramRamps[0];
        increments.SetSize(params);
        for (int i = 0; i < params; ++i)
        {
            if (!IsFlagged(paramFlags, i))
            {
                increments.SetValue(i, 0.0);
                continue;
            }
            anyParam = true;
            const double from = startValues.GetValue(i);
            double increment = (endValues.GetValue(i) - from) * c;
            if (maxRise && i < maxRise->GetCount() && increment > 0.0)
            {
                const double m = maxRise->GetValue(i);
                if (m != 0.0 && m < increment)
                {
                    increment = m;
                    endValues.SetValue(i, samplesCount * m + from);
                }
            }
            else if (maxFall && i < maxFall->GetCount() && increment < 0.0)
            {
                const double m = maxFall->GetValue(i);
                if (m != 0.0 && m < -increment)
                {
                    increment = -m;
                    endValues.SetValue(i, samplesCount * -m + from);
                }
            }
            increments.SetValue(i, increment);
        }
    }
    if (!anyParam)
        paramRamps.Clear();

    for (int kind = FilterObjectStrings; kind < FilterObjectKindsCount; ++kind)
    {
        CRampCollection& kindRamps = ramps[kind];
        const Containers::IConstVector<Core::IDirty>& flags = end->GetDirtyFlags(kind);
        const int count = flags.GetCount();
        bool anyChange = false;
        if (kindRamps.GetCapacity() > 0)
        {
            kindRamps.SetOrdersCount(1);
            CDynamicParamsValues& fractions = kindRamps[0];
            fractions.SetSize(count);
            for (int j = 0; j < count; ++j)
            {
                const bool changed = IsFlagged(flags, j);
                anyChange = anyChange || changed;
                fractions.SetValue(j, changed ? c : 0.0);
            }
        }
        if (!anyChange)
            kindRamps.Clear();
    }
}

void CFilterPropertiesVariations::ApplyTo(bool clearStartFlags)
{
    const Containers::IConstVector<Core::IDirty>& paramFlags = end->GetDirtyFlags(FilterObjectParams);
    const Containers::IConstValueVector<double>& endValues = end->GetParamValues();
    Containers::IValueVector<double>& startValues = start->GetParamValues();
    const int params = std::min({endValues.GetCount(), startValues.GetCount(), paramFlags.GetCount()});
    for (int i = 0; i < params; ++i)
        if (IsFlagged(paramFlags, i))
            startValues.SetValue(i, endValues.GetValue(i));
    const CFilterProperties& from = *end;
    ShareFlaggedItems(from.GetStringValues(), start->GetStringValues(), from.GetDirtyFlags(FilterObjectStrings));
    ShareFlaggedItems(from.GetCurves(), start->GetCurves(), from.GetDirtyFlags(FilterObjectCurves));
    ShareFlaggedItems(from.GetSurfaces(), start->GetSurfaces(), from.GetDirtyFlags(FilterObjectSurfaces));
    ShareFlaggedItems(from.GetCustomPropertyValues(), start->GetCustomPropertyValues(),
                      from.GetDirtyFlags(FilterObjectCustomProperties));

    std::swap(start, end);
    if (clearStartFlags)
        start->ClearDirtyFlags();
    end->ClearDirtyFlags();
    for (CRampCollection& kindRamps : ramps)
        kindRamps.Clear();
}

void CFilterPropertiesVariations::ReleaseObjects()
{
    first.ReleaseObjects();
    second.ReleaseObjects();
}

} // namespace Velmo::Audio::DSP
