/*
 * Checks rectangle intersection, rectangle construction and the compound arithmetic of points,
 * sizes and vectors. Make and Fields convert between rectangles and arrays, so that one comparison
 * covers all four fields.
 */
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

} // namespace

TEST(C2DRectangle, IntersectionOfOverlappingAndDisjointRectangles)
{
    EXPECT_EQ(Fields(C2DRectangle::Intersection(Make({0, 0, 10, 10}), Make({5, 2, 10, 3}))),
                        (Rect {5, 2, 5, 3}));
    // Disjoint axes give size 0, not a negative one: x starts at 10 but the first rectangle ends
    // at 4. The larger left and top edges are kept as the position.
    EXPECT_EQ(Fields(C2DRectangle::Intersection(Make({0, 0, 4, 4}), Make({10, 20, 3, 3}))),
                        (Rect {10, 20, 0, 0}));
    EXPECT_EQ(Fields(C2DRectangle::Intersection(Make({0, 0, 4, 40}), Make({10, 2, 3, 3}))),
                        (Rect {10, 2, 0, 3}));
}

TEST(C2DRectangle, Construction)
{
    EXPECT_EQ(Fields(C2DRectangle(C2DPoint(0, 0), C2DPoint(0, 0))), (Rect {0, 0, 1, 1}));
    // Both corners belong to the rectangle: width 5 - 2 + 1 = 4, height 9 - 3 + 1 = 7.
    EXPECT_EQ(Fields(C2DRectangle(C2DPoint(2, 3), C2DPoint(5, 9))), (Rect {2, 3, 4, 7}));
    EXPECT_EQ(Fields(C2DRectangle(C2DPoint(2, 3), C2DSize(5, 9))), (Rect {2, 3, 5, 9}));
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
