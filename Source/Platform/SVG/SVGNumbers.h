#pragma once

#include <cmath>
#include <cstdlib>

namespace Velmo::Platform::SVG
{

// SVG number grammar, read without any locale: optional sign, digits with an
// optional fraction, optional exponent. Advances `s` past the number and returns
// true, or leaves it and returns false. Results that overflow a float are refused.
inline bool ScanNumber(const char*& s, float& value)
{
    const char* p = s;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
        sign = *p++ == '-' ? -1.0 : 1.0;
    double mantissa = 0.0;
    bool digits = false;
    while (*p >= '0' && *p <= '9')
    {
        mantissa = mantissa * 10.0 + (*p++ - '0');
        digits = true;
    }
    if (*p == '.')
    {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            mantissa += (*p++ - '0') * scale;
            scale *= 0.1;
            digits = true;
        }
    }
    if (!digits)
        return false;
    // "e" starts an exponent only when digits follow ("1em" is 1 with a unit).
    if ((*p == 'e' || *p == 'E') &&
        ((p[1] >= '0' && p[1] <= '9') || ((p[1] == '+' || p[1] == '-') && p[2] >= '0' && p[2] <= '9')))
    {
        ++p;
        int expSign = 1;
        if (*p == '+' || *p == '-')
            expSign = *p++ == '-' ? -1 : 1;
        int exponent = 0;
        while (*p >= '0' && *p <= '9')
        {
            if (exponent < 10000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        mantissa *= std::pow(10.0, expSign * exponent);
    }
    const double result = sign * mantissa;
    if (!std::isfinite(result) || std::fabs(result) > 3.0e38)
        return false;
    value = float(result);
    s = p;
    return true;
}

inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Skips blanks and at most one comma between them.
inline void SkipSeparators(const char*& s)
{
    while (IsSpace(*s))
        ++s;
    if (*s == ',')
    {
        ++s;
        while (IsSpace(*s))
            ++s;
    }
}

} // namespace Velmo::Platform::SVG
