#pragma once

// Read side of one block's input changes: the input values at the start of the block, the
// values at its end (whose dirty flags mark what changed in the block) and the ramps between
// them. Filters only read it, on the thread processing them.
//
// Ramps of params (kind 0) are ramp orders in sequence: order 1 holds per param the
// increment per sample, order 2 the increment of the increment, and so on; an empty list
// means no param ramps. Ramps of the other kinds hold at most one vector with 1 / samples
// for each object that changed and 0 for the others; empty means no change of that kind.

#include "Velmo/Audio/DSP/ConstFilterProperties.h"
#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Containers/ConstVector.h"

namespace Velmo::Audio::DSP
{

using RampOrders = Containers::IConstVector<Containers::IConstValueVector<double>>;

class IConstFilterPropertiesVariations
{
public:
    // Null when there is none.
    virtual const IConstFilterProperties* GetStartProperties() const = 0;
    virtual const IConstFilterProperties* GetEndProperties() const = 0;
    // The ramp list of one object kind (0 to 4).
    virtual const RampOrders& GetRamps(int kind) const = 0;
    virtual ~IConstFilterPropertiesVariations() = default;
};

} // namespace Velmo::Audio::DSP
