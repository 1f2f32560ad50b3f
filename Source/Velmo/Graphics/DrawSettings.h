#pragma once

namespace Velmo::Graphics
{
// Blend operators the scripts know by name; every value of cairo's
// cairo_operator_t is accepted as it is.
constexpr int kDrawOpOver = 2;
constexpr int kDrawOpXor = 11;
constexpr int kDrawOpAdd = 12;
constexpr int kDrawOpMultiply = 14;
constexpr int kDrawOpDifference = 23;

// Settings of a drawing surface. Every value is cairo's own and passed on
// unchanged: antialias (cairo_antialias_t), blend operator, fill rule
// (0 winding, 1 even-odd), line cap (0 butt, 1 round, 2 square), line join
// (0 miter, 1 round, 2 bevel).
class IDrawSettings
{
public:
    virtual void SetAntialias(int antialias) = 0;
    virtual void SetBlendMode(int blendOperator) = 0;
    virtual void SetFillRule(int fillRule) = 0;
    virtual void SetTolerance(double tolerance) = 0;
    virtual void SetLineWidth(double width) = 0;
    virtual void SetLineCap(int cap) = 0;
    virtual void SetLineJoin(int join) = 0;
    virtual void SetDash(const double* dashes, int count, double offset) = 0;
    virtual ~IDrawSettings() = default;
};
} // namespace Velmo::Graphics
