/*
 * Does the matrix and ray arithmetic behind a rotatable view and issues the GL calls that set it
 * up and draw it. The two Euler functions are inverses in terms of the matrix and must keep the
 * same signs and order. The other helpers turn window points into sphere or plane points without
 * touching GL state.
 */
#include "Velmo/GUI/OpenGL/ViewTransform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace Velmo::GUI::OpenGL
{

namespace
{
constexpr double kShortestAxis = 4.37114e-5;

void Identity(float m[16])
{
    // Indices 0, 5, 10 and 15 form the diagonal.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out = a * b, column-major; out may not alias a or b.
void Multiply(const float a[16], const float b[16], float out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}
} // namespace

void RotationMatrixFromEuler(float x, float y, float z, float matrix[16])
{
    float rx[16];
    float ry[16];
    float rz[16];
    Identity(rx);
    Identity(ry);
    Identity(rz);
    // The sine signs are the reverse of glRotatef's for all three axes: x = pi/2 takes (0, 1, 0)
    // to (0, 0, -1). EulerFromRotationMatrix relies on them.
    rx[5] = std::cos(x);
    rx[6] = -std::sin(x);
    rx[9] = std::sin(x);
    rx[10] = std::cos(x);
    ry[0] = std::cos(y);
    ry[2] = std::sin(y);
    ry[8] = -std::sin(y);
    ry[10] = std::cos(y);
    rz[0] = std::cos(z);
    rz[1] = -std::sin(z);
    rz[4] = std::sin(z);
    rz[5] = std::cos(z);
    float xy[16];
    Multiply(rx, ry, xy);
    Multiply(xy, rz, matrix);
}

void EulerFromRotationMatrix(const float m[16], float& x, float& y, float& z)
{
    if (m[8] > -1.0f && m[8] < 1.0f)
    {
        // Element [8] is -sin y. Elements [9] and [10] are sin x and cos x times cos y, and [4]
        // and [0] are the same for z, so atan2 cancels the common factor. y always comes back
        // within +-90 degrees: (0, 150, 0) degrees returns as (180, 30, 180), the same rotation.
        const double yd = -std::asin(double(m[8]));
        const double s = std::cos(yd) >= 0.0 ? 1.0 : -1.0;
        y = float(yd);
        x = float(std::atan2(s * m[9], s * m[10]));
        z = float(std::atan2(s * m[4], s * m[0]));
        return;
    }
    // Gimbal case: cos y = 0 and sin y = -m[8] (= +-1). With z = 0 the matrix is X * Y, whose
    // element [1] is sin x * sin y and element [5] is cos x. A NaN entry lands here too and
    // gives NaN angles rather than a made-up rotation.
    const double sinY = m[8] >= 1.0f ? -1.0 : 1.0;
    y = float(sinY > 0.0 ? M_PI / 2.0 : -M_PI / 2.0);
    x = float(std::atan2(double(m[1]) * sinY, double(m[5])));
    z = 0.0f;
    // Without this, y and z would keep the finite values set above.
    if (std::isnan(m[8]))
        x = y = z = m[8];
}

CVector3 MapToArcball(double pointX, double pointY, double centreX, double centreY, int width, int height)
{
    if (width <= 1 || height <= 1)
        return {};
    // For a side of 201 and centre 100, pixels 0 to 200 map to -1 to 1. The y factor is negative
    // because window y grows downwards.
    const double a = (pointX - centreX) * 2.0 / double(width - 1);
    const double c = (pointY - centreY) * -2.0 / double(height - 1);
    // Inside the unit circle the point is lifted onto the sphere: (0.6, 0) gets z = 0.8. Outside
    // it z is 0 and normalising pulls the point to the rim: (1, 1) becomes about (0.707, 0.707,
    // 0).
    const double rest = 1.0 - a * a - c * c;
    const CVector3 v{a, c, rest > 0.0 ? std::sqrt(rest) : 0.0};
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negation so that a NaN length also gives the zero vector.
    if (!(length >= kShortestAxis))
        return {};
    return {v.x / length, v.y / length, v.z / length};
}

CVector3 UnprojectToPlane(double x, double y, const int viewport[4], const double projection[16], double planeZ)
{
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CVector3 p0;
    CVector3 p1;
    if (gluUnProject(x, y, 0.0, identity, projection, viewport, &p0.x, &p0.y, &p0.z) != GL_TRUE ||
        gluUnProject(x, y, 1.0, identity, projection, viewport, &p1.x, &p1.y, &p1.z) != GL_TRUE || p0.z == p1.z)
        return {0.0, 0.0, planeZ};
    // Depths 0 and 1 give the ray's near and far points. With z of -0.1 and -100 and a plane at
    // -5, t is 4.9 / 99.9, about 0.049. t is not clamped, so planes outside that range are
    // extrapolated.
    const double t = (p0.z - planeZ) / (p0.z - p1.z);
    return {p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, planeZ};
}

void SetUpPerspectiveView(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(width) / double(height > 0 ? height : 1), 0.1, 100.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_BLEND);
    // Line, point and polygon smoothing put coverage into alpha, so they need this blending to
    // show.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_MULTISAMPLE);
}

void DrawTransformedView(const float translation[3], const float rotation[3], const float scale[3],
                         void (*drawContent)(void*), void* context)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Each call multiplies on the right, so vertices are scaled first, then rotated, then
    // translated.
    glTranslatef(translation[0], translation[1], translation[2]);
    float rotate[16];
    RotationMatrixFromEuler(rotation[0], rotation[1], rotation[2], rotate);
    glMultMatrixf(rotate);
    glScalef(scale[0], scale[1], scale[2]);
    // The callback must leave the modelview stack balanced and the matrix mode unchanged, or the
    // pop below restores the wrong matrix.
    if (drawContent != nullptr)
        drawContent(context);
    glPopMatrix();
}

} // namespace Velmo::GUI::OpenGL
