#include "Velmo/GUI/OpenGL/ViewTransform.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

#include "FakeGLDeviceContexts.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ViewTransformTestLocal
{

namespace
{

using namespace Velmo::GUI::OpenGL;

constexpr float kPi = 3.14159265358979f;

void ExpectSameMatrix(const float a[16], const float b[16], const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5) << what << " element " << i;
}

TEST(ViewTransformTest, EulerAnglesSurviveTheMatrixRoundTrip)
{
    struct
    {
        float x, y, z;
    } const angles[] = {
        {0, 0, 0},          {0.3f, -0.7f, 1.1f},  {-2.5f, 0.2f, 3.0f}, {1.0f, 1.4f, -0.4f},
        {0.6f, kPi / 2, 0.9f}, // gimbal: only x - z is defined
        {-1.2f, -kPi / 2, 0.5f}, {0, kPi / 2, 0},
    };
    for (const auto& a : angles)
    {
        float m[16];
        RotationMatrixFromEuler(a.x, a.y, a.z, m);
        float x = 0;
        float y = 0;
        float z = 0;
        EulerFromRotationMatrix(m, x, y, z);
        EXPECT_FALSE(std::isnan(x) || std::isnan(y) || std::isnan(z)) << a.x << " " << a.y << " " << a.z;
        float again[16];
        RotationMatrixFromEuler(x, y, z, again);
        ExpectSameMatrix(m, again, "round trip");
    }

    // Elements named by the view's convention: X puts -sin x at [6], Y sin y at [2], Z -sin z at [1].
    float m[16];
    RotationMatrixFromEuler(0.5f, 0, 0, m);
    EXPECT_NEAR(-std::sin(0.5f), m[6], 1e-6);
    RotationMatrixFromEuler(0, 0.5f, 0, m);
    EXPECT_NEAR(std::sin(0.5f), m[2], 1e-6);
    RotationMatrixFromEuler(0, 0, 0.5f, m);
    EXPECT_NEAR(-std::sin(0.5f), m[1], 1e-6);

    // An entry pushed past 1 by rounding is the gimbal case, not a NaN angle.
    RotationMatrixFromEuler(0.4f, kPi / 2, 0, m);
    m[8] = -1.0000001f;
    float x = 0;
    float y = 0;
    float z = 0;
    EulerFromRotationMatrix(m, x, y, z);
    EXPECT_NEAR(kPi / 2, y, 1e-6);
    EXPECT_NEAR(0.4f, x, 1e-5);
    EXPECT_EQ(0.0f, z);
}

TEST(ViewTransformTest, ArcballMapsToTheUnitSphere)
{
    // The centre is the sphere's pole; the right edge lies on its rim; y grows downwards.
    CVector3 v = MapToArcball(50, 50, 50, 50, 101, 101);
    EXPECT_DOUBLE_EQ(1.0, v.z);
    v = MapToArcball(100, 50, 50, 50, 101, 101);
    EXPECT_NEAR(1.0, v.x, 1e-12);
    EXPECT_NEAR(0.0, v.z, 1e-12);
    v = MapToArcball(50, 25, 50, 50, 101, 101);
    EXPECT_NEAR(0.5, v.y, 1e-12);
    EXPECT_NEAR(1.0, v.x * v.x + v.y * v.y + v.z * v.z, 1e-12);
    // Outside the sphere: on the rim, normalised.
    v = MapToArcball(300, 50, 50, 50, 101, 101);
    EXPECT_NEAR(1.0, v.x, 1e-12);
    // A view of one pixel has no sphere.
    v = MapToArcball(3, 3, 0, 0, 1, 50);
    EXPECT_EQ(0.0, v.x + v.y + v.z);
}

TEST(ViewTransformTest, UnprojectMeetsTheDepthPlane)
{
    // gluPerspective(45, 2, 0.1, 100) written out.
    const double f = 1.0 / std::tan(45.0 * M_PI / 360.0);
    const double n = 0.1;
    const double far = 100.0;
    const double projection[16] = {f / 2.0, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1,
                                   0, 0, 2 * far * n / (n - far), 0};
    const int viewport[4] = {0, 0, 200, 100};

    CVector3 p = UnprojectToPlane(100, 50, viewport, projection, -2.0);
    EXPECT_NEAR(0.0, p.x, 1e-9);
    EXPECT_NEAR(0.0, p.y, 1e-9);
    EXPECT_DOUBLE_EQ(-2.0, p.z);
    // The right edge at depth 2 is 2 * tan(22.5 degrees) * aspect away.
    p = UnprojectToPlane(200, 50, viewport, projection, -2.0);
    EXPECT_NEAR(2.0 * 2.0 / f, p.x, 1e-6);
    // The top edge, y as given.
    p = UnprojectToPlane(100, 100, viewport, projection, -4.0);
    EXPECT_NEAR(4.0 / f, p.y, 1e-6);

    // A projection that cannot be inverted gives the plane's origin.
    const double flat[16] = {};
    p = UnprojectToPlane(10, 10, viewport, flat, -3.0);
    EXPECT_EQ(0.0, p.x);
    EXPECT_EQ(-3.0, p.z);
}

TEST(ViewTransformTest, PerspectiveOfAWindowWithoutHeightStaysFinite)
{
    Velmo::Test::CFakeDeviceContexts dcs;
    Velmo::Win32::SetGLDeviceContexts(&dcs);
    {
        Velmo::Test::CCurrentGLContext gl(dcs, 16, 16);
        if (!gl.Ok())
        {
            Velmo::Win32::SetGLDeviceContexts(nullptr);
            GTEST_SKIP() << Velmo::Win32::GetOpenGLUnavailableReason();
        }
        for (int height : {0, 10})
        {
            SetUpPerspectiveView(40, height);
            float projection[16];
            glGetFloatv(GL_PROJECTION_MATRIX, projection);
            for (float e : projection)
                EXPECT_TRUE(std::isfinite(e)) << "height " << height;
            EXPECT_NEAR(projection[5] / (height > 0 ? 4.0f : 40.0f), projection[0], 1e-5) << "height " << height;
            EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
        }
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(GL_MODELVIEW, mode);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
    Velmo::Win32::SetGLDeviceContexts(nullptr);
}

} // namespace

} // namespace ViewTransformTestLocal
