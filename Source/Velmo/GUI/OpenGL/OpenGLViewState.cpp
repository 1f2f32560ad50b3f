/*
 * Holds the scale, translation and rotation of a 3-D view and turns mouse input into changes of
 * them. OnLeftButtonDown stores the starting point of a drag; OnDrag then works on the step from
 * the last point to the new one, panning or turning the content. A changed value is stored first,
 * then the view is invalidated, then listeners of the translation or rotation are told. Angles are
 * kept in radians and cross the public methods in degrees.
 */
#include "Velmo/GUI/OpenGL/OpenGLViewState.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "Velmo/GUI/OpenGL/ViewTransform.h"

namespace Velmo::GUI::OpenGL
{

namespace
{
constexpr double kDegreesToRadians = M_PI / 180.0;
constexpr double kShortestAxis = 4.37114e-5;
constexpr double kWheelStep = 0.3;
constexpr double kFineWheelStep = 0.03;
// Bounds that OnWheel puts on translation[2]; SetTranslation itself does not clamp.
constexpr float kNearest = -10.0f;
constexpr float kFarthest = 0.0f;

float ToRadians(float degrees)
{
    return float(degrees * kDegreesToRadians);
}

float ToDegrees(float radians)
{
    return float(radians / kDegreesToRadians);
}

// The matrix of glRotate(angle, axis) for a unit axis, column-major.
void AxisRotation(double angle, double x, double y, double z, float m[16])
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    // Each line of the initialiser is a column of the matrix: 90 degrees around z makes the first
    // one (0, 1, 0, 0), so the x axis turns into y.
    const double r[16] = {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,
                          x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
                          x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
                          0,                 0,                 0,                 1};
    for (int i = 0; i < 16; ++i)
        m[i] = float(r[i]);
}

void Multiply(const float a[16], const float b[16], float out[16])
{
    // Computes a * b, which applies b first and then a. The result must not share storage with a
    // or b, as they are still read while it is written.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(a[k * 4 + r]) * double(b[c * 4 + k]);
            out[c * 4 + r] = float(sum);
        }
}
} // namespace

COpenGLViewState::COpenGLViewState(Core::ICommand* invalidate) : invalidate(invalidate)
{
}

void COpenGLViewState::Invalidate()
{
    if (invalidate != nullptr)
        invalidate->Execute();
}

void COpenGLViewState::SetXRatio(float value)
{
    if (scale[0] != value)
    {
        scale[0] = value;
        Invalidate();
    }
}

void COpenGLViewState::SetYRatio(float value)
{
    if (scale[1] != value)
    {
        scale[1] = value;
        Invalidate();
    }
}

void COpenGLViewState::SetZRatio(float value)
{
    if (scale[2] != value)
    {
        scale[2] = value;
        Invalidate();
    }
}

void COpenGLViewState::SetTranslation(int axis, float value)
{
    // The axis must be 0, 1 or 2. An unchanged value ends here, so a listener that writes the same
    // value back causes no further round.
    if (translation[axis] == value)
        return;
    translation[axis] = value;
    Invalidate();
    translationChanged[axis].Notify();
}

void COpenGLViewState::SetRotation(int axis, float degrees)
{
    const float radians = ToRadians(degrees);
    // Compared after conversion, in the unit and precision in which the angle is stored.
    if (rotation[axis] == radians)
        return;
    rotation[axis] = radians;
    Invalidate();
    rotationChanged[axis].Notify();
}

float COpenGLViewState::GetRotationX() const
{
    return ToDegrees(rotation[0]);
}

float COpenGLViewState::GetRotationY() const
{
    return ToDegrees(rotation[1]);
}

float COpenGLViewState::GetRotationZ() const
{
    return ToDegrees(rotation[2]);
}

void COpenGLViewState::SetHomeRotationX(float degrees)
{
    // Takes effect at the next ResetView; the current view stays, so nothing is invalidated.
    homeRotation[0] = ToRadians(degrees);
}

void COpenGLViewState::SetHomeRotationY(float degrees)
{
    homeRotation[1] = ToRadians(degrees);
}

void COpenGLViewState::SetHomeRotationZ(float degrees)
{
    homeRotation[2] = ToRadians(degrees);
}

void COpenGLViewState::ResetView()
{
    // All six values are in place before the first listener runs, so none sees a half-reset view.
    // The events are raised even for values that did not change, and the scale is left alone.
    std::copy(homeTranslation, homeTranslation + 3, translation);
    std::copy(homeRotation, homeRotation + 3, rotation);
    Invalidate();
    for (auto& event : translationChanged)
        event.Notify();
    for (auto& event : rotationChanged)
        event.Notify();
}

void COpenGLViewState::OnLeftButtonDown(int x, int y)
{
    // Stays open until OnLeftButtonUp and so spans the whole drag, while the wheel and the right
    // button begin and end theirs within one call.
    userCapture.BeginCapture();
    lastX = x;
    lastY = y;
    dragging = true;
}

void COpenGLViewState::OnLeftButtonUp()
{
    dragging = false;
    userCapture.EndCapture();
}

void COpenGLViewState::OnRightButtonDown()
{
    userCapture.BeginCapture();
    ResetView();
    userCapture.EndCapture();
}

void COpenGLViewState::OnWheel(double notches, bool shift)
{
    userCapture.BeginCapture();
    // From -5, two notches lead to -5.6, or to -5.06 with shift; from -9.8 one plain notch gives
    // -10.1, which is clamped to -10.
    const double z = translation[2] - notches * (shift ? kFineWheelStep : kWheelStep);
    if (!std::isnan(z))
        SetTranslation(2, std::clamp(float(z), kNearest, kFarthest));
    userCapture.EndCapture();
}

void COpenGLViewState::OnDrag(int x, int y, int width, int height, int arcballWidth, int arcballHeight, bool pan,
                              const int viewport[4], const double projection[16])
{
    if (!dragging)
        return;
    if (width > 1 && height > 1)
    {
        if (pan)
        {
            // Both points are taken at the content's own depth, so the step fits what is seen
            // there. A difference of (0.2, 0.1) moves the content by (0.2, -0.1).
            const CVector3 previous = UnprojectToPlane(lastX, lastY, viewport, projection, translation[2]);
            const CVector3 now = UnprojectToPlane(x, y, viewport, projection, translation[2]);
            SetTranslation(0, float(translation[0] + (now.x - previous.x)));
            SetTranslation(1, float(translation[1] - (now.y - previous.y)));
        }
        else
        {
            static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            double wx = 0.0;
            double wy = 0.0;
            double wz = 0.0;
            // The ball is centred where the content's origin appears, so it follows a pan.
            // gluProject counts y from the bottom and the mouse from the top: with a height of
            // 400, wy = 300 becomes 100.
            gluProject(translation[0], translation[1], translation[2], identity, projection, viewport, &wx, &wy, &wz);
            const double centreX = wx;
            const double centreY = height - wy;
            const CVector3 a = MapToArcball(lastX, lastY, centreX, centreY, arcballWidth, arcballHeight);
            const CVector3 b = MapToArcball(x, y, centreX, centreY, arcballWidth, arcballHeight);
            // Rounding can push the dot product just past 1, where acos would return NaN.
            const double angle = std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0));
            const CVector3 axis{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            // Nearly equal points give a cross product too short to normalise, so there is no
            // turn.
            if (length > kShortestAxis)
            {
                // The turn is applied on top of the current rotation, as glRotate before it.
                float turn[16];
                float current[16];
                float combined[16];
                AxisRotation(angle, axis.x / length, axis.y / length, axis.z / length, turn);
                RotationMatrixFromEuler(rotation[0], rotation[1], rotation[2], current);
                Multiply(turn, current, combined);
                // Written directly rather than through SetRotation, so listeners see three angles
                // that belong together and the view is invalidated once.
                EulerFromRotationMatrix(combined, rotation[0], rotation[1], rotation[2]);
                Invalidate();
                for (auto& event : rotationChanged)
                    event.Notify();
            }
        }
    }
    // Moves on even when the view was too small to act, so the next step does not jump.
    lastX = x;
    lastY = y;
}

} // namespace Velmo::GUI::OpenGL
