#pragma once

// The plain functions behind the library's function objects. They keep no state, allocate
// nothing and take no lock, so effects call them directly on the audio thread.

#include <cmath>
#include <cstdint>

namespace Velmo::Math::FunctionsLibrary {

namespace Detail {
// Sign used by the signed and symmetric curves: -1 only for a quantity below zero; NaN
// counts as below zero.
inline double SignOf(double v)
{
    return v >= 0.0 ? 1.0 : -1.0;
}
// Truth of a logical operand: anything but zero, -0 and NaN.
inline bool IsTrue(double v)
{
    return v < 0.0 || v > 0.0;
}
inline double FromBool(bool b)
{
    return b ? 1.0 : 0.0;
}
// Truncation toward zero, with the value that x86 truncation gives (the lowest integer) for
// NaN and out-of-range arguments instead of undefined behaviour.
inline std::int64_t TruncateToInt64(double v)
{
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
        return static_cast<std::int64_t>(v);
    return INT64_MIN;
}
inline std::int32_t TruncateToInt32(double v)
{
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<std::int32_t>(v);
    return INT32_MIN;
}
} // namespace Detail

// ---- one variable ----

inline double Abs(double x)
{
    return std::fabs(x);
}
inline double Negate(double x)
{
    return -x;
}
inline double Identity(double x)
{
    return x;
}
inline double Cos(double x)
{
    return std::cos(x);
}
inline double Cosh(double x)
{
    return std::cosh(x);
}
inline double Sin(double x)
{
    return std::sin(x);
}
inline double Sinh(double x)
{
    return std::sinh(x);
}
inline double Tan(double x)
{
    return std::tan(x);
}
inline double Tanh(double x)
{
    return std::tanh(x);
}
inline double Exp(double x)
{
    return std::exp(x);
}
inline double Log(double x)
{
    return std::log(x);
}
inline double FromdB(double x)
{
    return std::pow(10.0, x * 0.05);
}
inline double TodB(double x)
{
    return std::log10(x) * 20.0;
}
inline double Square(double x)
{
    return x * x;
}
// Negative arguments and NaN give 0.
inline double SquareRoot(double x)
{
    return x > 0.0 ? std::sqrt(x) : 0.0;
}
inline double SignedSquare(double x)
{
    return x * x * Detail::SignOf(x);
}
inline double SignedSquareRoot(double x)
{
    const double s = Detail::SignOf(x);
    return std::sqrt(s * x) * s;
}
// Logical negation of the formula language: 1 for 0, -0 and NaN, else 0.
inline double Not(double x)
{
    return Detail::FromBool(!Detail::IsTrue(x));
}

// Smallest integral value not below x. NaN, integral values (-0 included) and magnitudes of
// 2^63 or more come back unchanged; Ceil(-0.5) is +0.
inline double Ceil(double x)
{
    if (!(std::fabs(x) < 9223372036854775808.0))
        return x;
    const std::int64_t t = static_cast<std::int64_t>(x);
    if (static_cast<double>(t) == x)
        return x;
    // |x| < 2^52 here, so t + 1 cannot overflow.
    return static_cast<double>(std::signbit(x) ? t : t + 1);
}

// Largest integral value not above x, with the same pass-through cases as Ceil; Floor(0.5)
// is +0.
inline double Floor(double x)
{
    if (!(std::fabs(x) < 9223372036854775808.0))
        return x;
    const std::int64_t t = static_cast<std::int64_t>(x);
    if (static_cast<double>(t) == x)
        return x;
    return static_cast<double>(std::signbit(x) ? t - 1 : t);
}

// Nearest 32-bit integer, halves away from zero; NaN and results outside the 32-bit range
// give -2147483648.
inline double Round(double x)
{
    return static_cast<double>(Detail::TruncateToInt32(x > 0.0 ? x + 0.5 : x - 0.5));
}

// The normalised curves: each maps [0, 1] onto [0, 1], increasing; NormExpN and NormLogN are
// inverse pairs (N = 1, 2, 3 for the bases 11, 101, 1001; none for base 2).
inline double NormExp1(double x)
{
    return (std::exp(std::log(11.0) * x) - 1.0) * 0.1;
}
inline double NormExp2(double x)
{
    return (std::exp(std::log(101.0) * x) - 1.0) * 0.01;
}
inline double NormExp3(double x)
{
    return (std::exp(std::log(1001.0) * x) - 1.0) * 0.001;
}
inline double NormExp(double x)
{
    return std::exp(x * 0.6931471805599453) - 1.0;
}
inline double NormLog1(double x)
{
    return std::log(x * 10.0 + 1.0) / std::log(11.0);
}
inline double NormLog2(double x)
{
    return std::log(x * 100.0 + 1.0) / std::log(101.0);
}
inline double NormLog3(double x)
{
    return std::log(x * 1000.0 + 1.0) / std::log(1001.0);
}
inline double NormLog(double x)
{
    return std::log(x + 1.0) * 1.4426950408889634;
}
// S-shaped around 0.5; NormSymSquareRoot is its inverse.
inline double NormSymSquare(double x)
{
    const double d = x - 0.5;
    return 2.0 * Detail::SignOf(d) * (d * d) + 0.5;
}
inline double NormSymSquareRoot(double x)
{
    const double h = (x - 0.5) * 0.5;
    const double s = Detail::SignOf(h);
    return s * std::sqrt(s * h) + 0.5;
}

// (x - min) / (max - min); x - min when min and max do not compare unequal (equal, or
// either is NaN).
inline double Normalize(double x, double min, double max)
{
    if (max < min || max > min)
        return (x - min) / (max - min);
    return x - min;
}

// ---- two variables ----
// Comparisons are exact. The equality tests take a NaN operand as equal to anything, so the
// logical functions count NaN as zero; the ordered comparisons with NaN give 0.

inline double And(double x, double y)
{
    return Detail::FromBool(Detail::IsTrue(x) && Detail::IsTrue(y));
}
inline double Or(double x, double y)
{
    return Detail::FromBool(Detail::IsTrue(x) || Detail::IsTrue(y));
}
inline double Equality(double x, double y)
{
    return Detail::FromBool(x == y || std::isnan(x) || std::isnan(y));
}
inline double NotEqual(double x, double y)
{
    return 1.0 - Equality(x, y);
}
inline double GreaterThan(double x, double y)
{
    return Detail::FromBool(x > y);
}
inline double GreaterThanEqual(double x, double y)
{
    return Detail::FromBool(x >= y);
}
inline double LowerThan(double x, double y)
{
    return Detail::FromBool(x < y);
}
inline double LowerThanEqual(double x, double y)
{
    return Detail::FromBool(x <= y);
}
inline double Max(double x, double y)
{
    return x > y ? x : y;
}
inline double Min(double x, double y)
{
    return x < y ? x : y;
}
inline double Average(double x, double y)
{
    return (x + y) * 0.5;
}
inline double Sum(double x, double y)
{
    return x + y;
}
inline double Difference(double x, double y)
{
    return x - y;
}
inline double Product(double x, double y)
{
    return x * y;
}
inline double Division(double x, double y)
{
    return x / y;
}
inline double Distance(double x, double y)
{
    return std::fabs(x - y);
}
// Magnitude of the vector (x, y).
inline double Module(double x, double y)
{
    return std::sqrt(x * x + y * y);
}
// Remainder of x / y truncated toward zero, with the sign of x.
inline double Modulo(double x, double y)
{
    return std::fmod(x, y);
}
inline double Power(double x, double y)
{
    return std::pow(x, y);
}
inline double X(double x, double y)
{
    return x;
}
inline double Y(double x, double y)
{
    return y;
}
// 1 when the truncated x has a bit in common with the mask 2 * (truncated y), the doubling
// wrapping at 32 bits and the mask widened with its sign (BitValue(6, 1) is 1).
inline double BitValue(double x, double y)
{
    const std::int64_t value = Detail::TruncateToInt64(x);
    const std::uint32_t doubled = static_cast<std::uint32_t>(Detail::TruncateToInt32(y)) * 2u;
    const std::int64_t mask = static_cast<std::int32_t>(doubled);
    return Detail::FromBool((value & mask) != 0);
}

} // namespace Velmo::Math::FunctionsLibrary
