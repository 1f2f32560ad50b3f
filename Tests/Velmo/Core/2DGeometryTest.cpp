#include "Velmo/Core/2DDoublePoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DVector.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

using namespace Velmo::Core;

namespace {

using Rect = std::array<int32_t, 4>;

Rect Fields(const C2DRectangle& r)
{
    return {r.x, r.y, r.width, r.height};
}

C2DRectangle Make(const Rect& r)
{
    return C2DRectangle(r[0], r[1], r[2], r[3]);
}

struct ExcludeCase
{
    Rect start;
    Rect other;
    Rect expected;
};

const ExcludeCase kExcludeCases[] = {
    {{0, 0, 10, 10}, {5, -1, 10, 20}, {0, 0, 5, 10}},    // right band removed, left stays
    {{0, 0, 10, 10}, {-5, -1, 10, 20}, {5, 0, 5, 10}},   // left band removed, right stays
    {{0, 0, 10, 10}, {-1, 4, 20, 20}, {0, 0, 10, 4}},    // bottom band removed
    {{0, 0, 10, 10}, {-1, -4, 20, 10}, {0, 6, 10, 4}},   // top band removed
    {{0, 0, 10, 10}, {-1, -1, 20, 20}, {0, 19, 10, 0}},  // covered entirely: empty
    {{0, 0, 10, 10}, {3, 3, 2, 2}, {0, 0, 10, 10}},      // hole in the middle
    {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 10, 10}},    // corner overlap
    {{0, 0, 10, 10}, {3, -1, 2, 20}, {0, 0, 10, 10}},    // vertical strip through the middle
    {{0, 0, 10, 10}, {10, -1, 5, 20}, {0, 0, 10, 10}},   // only touching the right edge
};

} // namespace

TEST(C2DRectangle, ExcludeRemovesOnlyWholeBands)
{
    for (const auto& c : kExcludeCases)
    {
        C2DRectangle r = Make(c.start);
        r.Exclude(Make(c.other));
        EXPECT_EQ(Fields(r), c.expected) << "other " << c.other[0] << "," << c.other[1] << ","
                                                                         << c.other[2] << "," << c.other[3];
    }
}

TEST(C2DRectangle, IntersectionOfOverlappingAndDisjointRectangles)
{
    EXPECT_EQ(Fields(C2DRectangle::Intersection(Make({0, 0, 10, 10}), Make({5, 2, 10, 3}))),
                        (Rect {5, 2, 5, 3}));
    EXPECT_EQ(Fields(C2DRectangle::Intersection(Make({0, 0, 4, 4}), Make({10, 20, 3, 3}))),
                        (Rect {10, 20, 0, 0}));
    EXPECT_EQ(Fields(C2DRectangle::Intersection(Make({0, 0, 4, 40}), Make({10, 2, 3, 3}))),
                        (Rect {10, 2, 0, 3}));
}

TEST(C2DRectangle, ConstructionAndNormalize)
{
    EXPECT_EQ(Fields(C2DRectangle(C2DPoint(0, 0), C2DPoint(0, 0))), (Rect {0, 0, 1, 1}));
    EXPECT_EQ(Fields(C2DRectangle(C2DPoint(2, 3), C2DPoint(5, 9))), (Rect {2, 3, 4, 7}));
    EXPECT_EQ(Fields(C2DRectangle(C2DPoint(2, 3), C2DSize(5, 9))), (Rect {2, 3, 5, 9}));

    C2DRectangle r(10, 10, -4, 3);
    r.Normalize();
    EXPECT_EQ(Fields(r), (Rect {6, 10, 4, 3}));
    C2DRectangle both(10, 10, -4, -6);
    both.Normalize();
    EXPECT_EQ(Fields(both), (Rect {6, 4, 4, 6}));
}

TEST(C2DGeometry, PointSizeVectorArithmetic)
{
    C2DPoint p(1, 2);
    p += C2DPoint(10, 20);
    EXPECT_FALSE(p != C2DPoint(11, 22));
    EXPECT_TRUE(p != C2DPoint(11, 21));
    EXPECT_TRUE(p != C2DPoint(10, 22));

    C2DSize s(3, 4);
    s += C2DSize(-3, 1);
    EXPECT_FALSE(s != C2DSize(0, 5));

    C2DVector v(-1, 1);
    v += C2DVector(1, -1);
    EXPECT_FALSE(v != C2DVector(0, 0));

    C2DDoublePoint d(1.5, -2.0);
    d.Negate();
    EXPECT_EQ(d.x, -1.5);
    EXPECT_EQ(d.y, 2.0);
}
