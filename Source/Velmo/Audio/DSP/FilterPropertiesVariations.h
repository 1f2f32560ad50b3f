#pragma once

// One block's input changes, as the owner of a filter (the plug-in level, a composite) hands
// them to the filter inside the process context: two property sets, the start and the end of
// the block, and ramps between them. Per block the owner writes pending changes into the end
// set (flagging them), runs ComputeRamps (or ApplyTo(false) before the first block with
// samples, to apply changes at once), lets the filter process, then calls ApplyTo(true).
//
// Init and InitDefaults allocate (every ramp vector is preallocated); ComputeRamps, ApplyTo,
// TrimRampOrders and the filters' reads allocate nothing. No lock: the owner serializes.

#include <vector>

#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/DynamicParamsValues.h"
#include "Velmo/Audio/DSP/FilterProperties.h"

namespace Velmo::Audio::DSP
{

class IFilter;

// The ramp vectors of one object kind: a list of up to `capacity` prepared vectors of which
// the first `count` are in use. Emptying keeps every vector and its storage.
class CRampCollection : public Containers::IConstVector<Containers::IConstValueVector<double>>
{
public:
    int GetCount() const override { return count; }
    const Containers::IConstValueVector<double>* GetAt(int index) const override { return &vectors[index]; }

    // `orders` vectors of `size` values each, then empty.
    void Prepare(int orders, int size);
    int GetCapacity() const { return int(vectors.size()); }
    // Uses the first `orders` vectors (at most the prepared number).
    void SetOrdersCount(int orders);
    void Clear() { count = 0; }
    CDynamicParamsValues& operator[](int index) { return vectors[index]; }
    const CDynamicParamsValues& operator[](int index) const { return vectors[index]; }

private:
    std::vector<CDynamicParamsValues> vectors;
    int count = 0;
};

// Drops the trailing ramp orders whose entries are all exactly 0 (from the highest order
// down to the first one that moves); the prepared vectors stay.
void TrimRampOrders(CRampCollection& ramps);

class CFilterPropertiesVariations : public virtual IConstFilterPropertiesVariations
{
public:
    // Both sets empty, start = first set, end = second set, no ramps.
    CFilterPropertiesVariations();
    CFilterPropertiesVariations(const CFilterPropertiesVariations&) = delete;
    CFilterPropertiesVariations& operator=(const CFilterPropertiesVariations&) = delete;

    const IConstFilterProperties* GetStartProperties() const override { return start; }
    const IConstFilterProperties* GetEndProperties() const override { return end; }
    // A kind outside 0 to 4 gives an empty list.
    const RampOrders& GetRamps(int kind) const override;

    // Sizes both sets to the filter's inputs and prepares `rampOrders` ramp vectors per kind
    // (at least one: a block's ramps always fit without allocating).
    void Init(const IFilter& filter, int rampOrders);
    // As Init, with both sets at the filter's defaults; only the start set stays flagged.
    void InitDefaults(const IFilter& filter, int rampOrders);
    // Order-1 ramps over samplesCount samples for the flagged entries of the end set. A param
    // increment beyond its per-sample limit (maxRise upwards, maxFall downwards; 0 = none) is
    // limited, and its end value moved to where the limited ramp arrives.
    void ComputeRamps(int samplesCount, const Containers::IConstValueVector<double>* maxRise = nullptr,
                      const Containers::IConstValueVector<double>* maxFall = nullptr);
    // After the block: the start set takes the flagged end values, the sets swap roles, the
    // new end set's flags (and with clearStartFlags the new start set's) are cleared, and the
    // ramps are emptied.
    void ApplyTo(bool clearStartFlags);
    // Both sets drop their string, curve, surface and custom property items.
    void ReleaseObjects();

    // The sets in their current roles, for the owner to write pending changes into the end.
    CFilterProperties& GetStart() { return *start; }
    CFilterProperties& GetEnd() { return *end; }
    CRampCollection& GetRampCollection(int kind) { return ramps[kind]; }

private:
    void PrepareRamps(const IFilter& filter, int rampOrders);

    CFilterProperties first;
    CFilterProperties second;
    CFilterProperties* start;
    CFilterProperties* end;
    CRampCollection ramps[FilterObjectKindsCount];
};

} // namespace Velmo::Audio::DSP
