#pragma once

// The three parameter sets of the effects that follow ramps per frame: set 0 holds the
// values in force (working units), sets 1 and 2 the first- and second-order per-frame
// increments of the block's ramp. Entries named in a mask grow by multiplication (gains whose
// increments are ratios), the others by addition.

#include <algorithm>

#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"

namespace Velmo::Audio::DSP::Filters
{

template <int N>
struct TParamSets
{
    static constexpr int MaxOrders = 2;

    // Stores orders 1..min(count, 2) with `store(values, k)`; returns the orders to follow.
    template <class Store>
    static int LoadRamps(const RampOrders& ramps, Store store)
    {
        const int orders = std::min(ramps.GetCount(), MaxOrders);
        for (int k = 1; k <= orders; ++k)
            if (const Containers::IConstValueVector<double>* increments = ramps.GetAt(k - 1))
                store(*increments, k);
        return orders;
    }

    // Set k grows by set k + 1, from the highest order down.
    void Advance(int orders, unsigned multiplied = 0)
    {
        for (int k = std::min(orders, MaxOrders) - 1; k >= 0; --k)
            for (int i = 0; i < N; ++i)
            {
                if (multiplied & (1u << i))
                    sets[k][i] *= sets[k + 1][i];
                else
                    sets[k][i] += sets[k + 1][i];
            }
    }

    double* operator[](int k) { return sets[k]; }
    const double* operator[](int k) const { return sets[k]; }

    double sets[MaxOrders + 1][N] = {};
};

} // namespace Velmo::Audio::DSP::Filters
