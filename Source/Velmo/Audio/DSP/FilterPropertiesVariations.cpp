/*
 * Turns the gap between a block's start and end values into steps per sample, then makes the end
 * of one block the start of the next. ComputeRamps works from the flags of the end set, so pending
 * changes have to be written and flagged before it; ApplyTo clears those flags and the ramps, so
 * it comes after processing. The two sets trade places by pointer instead of being copied whole,
 * which works because ApplyTo first brings the flagged entries of the start set up to date.
 */
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"

#include <algorithm>
#include <utility>

#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterInputsCount.h"

namespace Velmo::Audio::DSP
{

namespace
{
template <class T>
void ShareFlaggedItems(const TRefCountItemVector<T>& from, TRefCountItemVector<T>& to,
                       const CFilterProperties::FlagCollection& flags)
{
    const size_t count = std::min({from.items.size(), to.items.size(), flags.items.size()});
    for (size_t i = 0; i < count; ++i)
        if (flags.items[i].IsDirty())
            to.items[i] = from.items[i].Get();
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
    // Works down from the last order and stops at the first with a nonzero entry. A zero order
    // below a moving one stays, since the position in the list is the order: {0, 0}, {0.5, 0}
    // keeps both, {0.5, 0}, {0, 0} keeps one.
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

// The pointers aim into this same object, which is why it cannot be copied: a copy's pointers
// would still aim at the source's sets.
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
    // This only sizes: an appended param has no defined value in either set, so both need writing
    // before ComputeRamps takes a difference.
    first.Resize(filter);
    second.Resize(filter);
    PrepareRamps(filter, rampOrders);
}

void CFilterPropertiesVariations::InitDefaults(const IFilter& filter, int rampOrders)
{
    first.SetToDefaults(filter);
    second.SetToDefaults(filter);
    // The end set holds the same defaults, so its flags would yield ramps that do not move.
    end->ClearDirtyFlags();
    PrepareRamps(filter, rampOrders);
}

void CFilterPropertiesVariations::ComputeRamps(int samplesCount, const Containers::IConstValueVector<double>* maxRise,
                                               const Containers::IConstValueVector<double>* maxFall)
{
    // An empty block gives steps of 0 instead of a division by zero, and the limits below then
    // leave the end values alone.
    const double c = samplesCount != 0 ? 1.0 / samplesCount : 0.0;

    // The sets are our own: their values and flags are read in place, without the interfaces.
    CRampCollection& paramRamps = ramps[FilterObjectParams];
    CDynamicParamsValues& endValues = end->paramValues;
    const CDynamicParamsValues& startValues = start->paramValues;
    const std::vector<Core::CDirty>& paramFlags = end->dirtyFlags[FilterObjectParams].items;
    const int params = std::min(endValues.values.size, int(paramFlags.size()));
    const int startCount = startValues.values.size;
    bool anyParam = false;
    if (paramRamps.GetCapacity() > 0)
    {
        paramRamps.SetOrdersCount(1);
        CDynamicParamsValues& increments = paramRamps[0];
        increments.SetSize(params);
        double* incrementData = increments.GetData();
        double* endData = endValues.GetData();
        const double* startData = startValues.GetData();
        for (int i = 0; i < params; ++i)
        {
            if (!paramFlags[size_t(i)].IsDirty())
            {
                incrementData[i] = 0.0;
                continue;
            }
            anyParam = true;
            const double from = i < startCount ? startData[i] : 0.0;
            double increment = (endData[i] - from) * c;
            // Going from 0 to 1 in 100 samples needs 0.01 per sample; a limit of 0.004 replaces
            // that step and moves the end value to 0.4. The requested 1 is overwritten, so an
            // owner that wants to get there has to write it again for a later block.
            if (maxRise && i < maxRise->GetCount() && increment > 0.0)
            {
                const double m = maxRise->GetValue(i);
                if (m != 0.0 && m < increment)
                {
                    increment = m;
                    endData[i] = samplesCount * m + from;
                }
            }
            else if (maxFall && i < maxFall->GetCount() && increment < 0.0)
            {
                const double m = maxFall->GetValue(i);
                if (m != 0.0 && m < -increment)
                {
                    increment = -m;
                    endData[i] = samplesCount * -m + from;
                }
            }
            incrementData[i] = increment;
        }
    }
    if (!anyParam)
        paramRamps.Clear();

    for (int kind = FilterObjectStrings; kind < FilterObjectKindsCount; ++kind)
    {
        CRampCollection& kindRamps = ramps[kind];
        const std::vector<Core::CDirty>& flags = end->dirtyFlags[kind].items;
        const int count = int(flags.size());
        bool anyChange = false;
        if (kindRamps.GetCapacity() > 0 && count > 0)
        {
            kindRamps.SetOrdersCount(1);
            CDynamicParamsValues& fractions = kindRamps[0];
            fractions.SetSize(count);
            double* fractionData = fractions.GetData();
            for (int j = 0; j < count; ++j)
            {
                const bool changed = flags[size_t(j)].IsDirty();
                anyChange = anyChange || changed;
                // An item has no difference to divide, so the ramp holds the share of the change
                // per sample: over 4 samples each step is 0.25, and they add up to 1.
                fractionData[j] = changed ? c : 0.0;
            }
        }
        if (!anyChange)
            kindRamps.Clear();
    }
}

void CFilterPropertiesVariations::ApplyTo(bool clearStartFlags)
{
    const std::vector<Core::CDirty>& paramFlags = end->dirtyFlags[FilterObjectParams].items;
    const double* endValues = end->paramValues.GetData();
    double* startValues = start->paramValues.GetData();
    const int params =
        std::min({end->paramValues.values.size, start->paramValues.values.size, int(paramFlags.size())});
    // As long as writes to the end set were flagged, copying the flagged entries makes both sets
    // equal again, so the old start set can serve as the next end.
    for (int i = 0; i < params; ++i)
        if (paramFlags[size_t(i)].IsDirty())
            startValues[i] = endValues[i];
    CFilterProperties& from = *end;
    ShareFlaggedItems(from.stringValues, start->stringValues, from.dirtyFlags[FilterObjectStrings]);
    ShareFlaggedItems(from.curves, start->curves, from.dirtyFlags[FilterObjectCurves]);
    ShareFlaggedItems(from.surfaces, start->surfaces, from.dirtyFlags[FilterObjectSurfaces]);
    ShareFlaggedItems(from.customPropertyValues, start->customPropertyValues,
                      from.dirtyFlags[FilterObjectCustomProperties]);

    std::swap(start, end);
    // The new start set was the end set and still carries this block's flags; left in place, they
    // show the filter what changed.
    if (clearStartFlags)
        start->ClearDirtyFlags();
    // Cleared in either case, or the next ComputeRamps would treat old changes as new ones.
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
