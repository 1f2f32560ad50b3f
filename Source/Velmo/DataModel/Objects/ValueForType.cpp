/*
 * Rounds and parses numbers by a type code: 0 and 3 are two-state, 1 is integer, and the rest pass
 * as floating point.
 */
#include "Velmo/DataModel/Objects/ValueForType.h"

#include "Velmo/CoreUtilities/StringFunctions.h"

#include <cmath>
#include <cstring>

namespace Velmo::DataModel::Objects
{

namespace
{

bool IsTwoState(int type)
{
    return type == 0 || type == 3;
}

} // namespace

double RoundValueForType(double value, double min, double max, int type)
{
    // The exact middle goes to min: in 0 to 1, 0.5 gives 0 and 0.51 gives 1.
    if (IsTwoState(type))
        return value - min > (max - min) * 0.5 ? max : min;
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3; the result is not limited to the
    // range.
    if (type == 1)
        return std::round(value);
    return value;
}

bool ParseValueForType(const char* text, double& out, int type)
{
    using Velmo::CoreUtilities::ParseDouble;
    using Velmo::CoreUtilities::ParseInt;

    if (text == nullptr)
        return false;
    if (type == 1 || IsTwoState(type))
    {
        // Numbers are tried before words and not limited to 0 and 1, so "7" gives 7 even for a
        // two-state type.
        int number = 0;
        if (ParseInt(text, number, 10) > 0)
        {
            out = number;
            return true;
        }
        if (type == 1)
            return false;
        // Words must match exactly, so "True" fails and leaves `out` untouched.
        if (std::strcmp(text, "true") == 0 || std::strcmp(text, "yes") == 0)
        {
            out = 1.0;
            return true;
        }
        if (std::strcmp(text, "false") == 0 || std::strcmp(text, "no") == 0)
        {
            out = 0.0;
            return true;
        }
        return false;
    }
    double number = 0.0;
    if (ParseDouble(text, number) > 0)
    {
        out = number;
        return true;
    }
    return false;
}

} // namespace Velmo::DataModel::Objects
