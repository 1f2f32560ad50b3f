#pragma once

// The framework string as a value type: sorted-map and set key, element of string vectors.
// It adds no fields and no virtual operations to the string; copies are deep, moves steal.

#include "Velmo/Core/DynamicVector.h"

namespace Velmo::Core
{

class CCharString : public TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>
{
    using Base = TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>;

public:
    using Base::operator=;

    CCharString() = default;
    // A null text gives an empty string without storage.
    CCharString(const char* text) : Base(text) {}
    // adopt: takes `text` (an array-new buffer) as storage; otherwise copies it.
    CCharString(char* text, bool adopt) : Base(text, adopt) {}
    CCharString(const TNCDynamicVector<char, CExpGrowthStrategy>& other) { Assign(other, true); }
    CCharString(const CCharString& other) : Base(other) {}
    CCharString(CCharString&&) noexcept = default;

    CCharString& operator=(const CCharString& other)
    {
        Assign(other, true);
        return *this;
    }
    CCharString& operator=(CCharString&&) noexcept = default;
    CCharString& operator=(const char* text)
    {
        Assign(text, true);
        return *this;
    }
};

} // namespace Velmo::Core
