#pragma once

namespace Velmo::Graphics
{
// Pattern extension and filter: cairo's own values.
constexpr int kExtendNone = 0;
constexpr int kExtendRepeat = 1;
constexpr int kExtendReflect = 2;
constexpr int kExtendPad = 3;

constexpr int kFilterFast = 0;
constexpr int kFilterGood = 1;
constexpr int kFilterBest = 2;
constexpr int kFilterNearest = 3;
constexpr int kFilterBilinear = 4;
constexpr int kFilterGaussian = 5;

// What a drawing surface paints with, kept apart from the surface: a colour,
// a bitmap, a gradient or a group. It acts on the surface that made it and
// must be deleted before that surface.
class IDrawPattern
{
public:
    virtual void SelectAsSource() = 0;
    // The pattern becomes the mask of PaintWithMask (and stays it after the object is deleted).
    virtual void SelectAsMask() = 0;
    virtual void SetExtend(int extension) = 0;
    virtual void SetFilter(int filter) = 0;
    virtual ~IDrawPattern() = default;
};
} // namespace Velmo::Graphics
