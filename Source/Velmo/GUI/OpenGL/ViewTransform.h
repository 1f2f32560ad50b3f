#pragma once

// The geometry of a rotatable OpenGL view: Euler angles to and from a rotation matrix, the
// trackball mapping of a mouse point, the un-projection of a window point onto a depth plane,
// and the fixed GL state of the view's projection. Matrices are 4 x 4 floats in OpenGL's
// column-major order (element (row r, column c) at index c * 4 + r). Angles are radians.

namespace Velmo::GUI::OpenGL
{

struct CVector3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// X(x) * Y(y) * Z(z), the view's rotation for the three angles.
void RotationMatrixFromEuler(float x, float y, float z, float matrix[16]);
// The angles whose RotationMatrixFromEuler gives `matrix`. In the gimbal case (y = +-90 degrees,
// where only x - z or x + z is defined) z is 0 and x carries the whole turn, so the composed
// matrix is still the given one. Entries slightly outside [-1, 1] from rounding count as +-1.
void EulerFromRotationMatrix(const float matrix[16], float& x, float& y, float& z);

// The point on a unit sphere under a window point, relative to `centre`, for a view of
// `width` x `height` pixels: a unit vector, or (0, 0, 0) when too short or the view has a side
// of 1 pixel or less.
CVector3 MapToArcball(double pointX, double pointY, double centreX, double centreY, int width, int height);
// Where the ray under a window point (x, y as given, no flipping) meets the plane z = planeZ,
// with an identity modelview; (0, 0, planeZ) when the ray runs parallel to the plane or the
// projection cannot be inverted.
CVector3 UnprojectToPlane(double x, double y, const int viewport[4], const double projection[16], double planeZ);

// Sets the view's viewport, 45-degree perspective (0.1 to 100) and fixed drawing state for a
// window of `width` x `height` device pixels (context current). A height of 0 is taken as 1, so
// the aspect ratio stays finite.
void SetUpPerspectiveView(int width, int height);
// Clears, then draws `drawContent` under translation, rotation (radians) and scale (context
// current); the modelview matrix is restored afterwards.
void DrawTransformedView(const float translation[3], const float rotation[3], const float scale[3],
                         void (*drawContent)(void*), void* context);

} // namespace Velmo::GUI::OpenGL
