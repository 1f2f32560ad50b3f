#pragma once

// Conversions between an owner's getter and setter types and a wrapper's model type: numbers
// read as double (bool 0 or 1, integers and enumerations exactly, float widened); doubles are
// written to integers and enumerations truncated toward zero (clamped to the type, NaN
// refused), to bool as "not 0", to float rounded. Texts pass unchanged.

#include <cmath>
#include <limits>
#include <type_traits>

namespace Velmo::DataModel
{

template <class GetT, class ModelT, class SetT>
struct DefaultGetValueConverter
{
    static ModelT ToModel(GetT value)
    {
        if constexpr (std::is_same_v<ModelT, double>)
            return static_cast<double>(value);
        else
            return value;
    }

    // False when the value cannot be given to the setter (a NaN for an integer).
    static bool FromModel(ModelT value, SetT& out)
    {
        if constexpr (!std::is_same_v<ModelT, double>)
        {
            out = value;
            return true;
        }
        else if constexpr (std::is_same_v<SetT, bool>)
            out = value != 0.0;
        else if constexpr (std::is_integral_v<SetT> || std::is_enum_v<SetT>)
        {
            using Int = std::conditional_t<std::is_enum_v<SetT>, int, SetT>;
            if (std::isnan(value))
                return false;
            const double t = std::trunc(value);
            Int i;
            if (t <= static_cast<double>(std::numeric_limits<Int>::min()))
                i = std::numeric_limits<Int>::min();
            else if (t >= static_cast<double>(std::numeric_limits<Int>::max()))
                i = std::numeric_limits<Int>::max();
            else
                i = static_cast<Int>(t);
            out = static_cast<SetT>(i);
        }
        else
            out = static_cast<SetT>(value);
        return true;
    }
};

} // namespace Velmo::DataModel
