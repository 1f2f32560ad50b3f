#pragma once

// The view of an OpenGL widget: translation, rotation (kept in radians, set and read in
// degrees), per-axis scale and the home view, with one change event per translation and
// rotation component and the user capture that spans every mouse gesture; and the gestures
// themselves: dragging rotates like a trackball or pans, the wheel moves along the depth axis,
// a right click returns home. The widget owns one, feeds it device-pixel mouse positions and
// the GL viewport and projection, and redraws through the given command. GUI thread only.

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::GUI::OpenGL
{

class COpenGLViewState
{
public:
    // `invalidate` (not owned, may be null) runs after every change that needs a redraw.
    explicit COpenGLViewState(Core::ICommand* invalidate);
    COpenGLViewState(const COpenGLViewState&) = delete;
    COpenGLViewState& operator=(const COpenGLViewState&) = delete;

    // Scale setters redraw on a change; no event.
    void SetXRatio(float value);
    void SetYRatio(float value);
    void SetZRatio(float value);
    float GetXRatio() const { return scale[0]; }
    float GetYRatio() const { return scale[1]; }
    float GetZRatio() const { return scale[2]; }

    // Translation setters redraw and notify their component's event on a change.
    void SetTranslationX(float value) { SetTranslation(0, value); }
    void SetTranslationY(float value) { SetTranslation(1, value); }
    void SetTranslationZ(float value) { SetTranslation(2, value); }
    float GetTranslationX() const { return translation[0]; }
    float GetTranslationY() const { return translation[1]; }
    float GetTranslationZ() const { return translation[2]; }

    // Rotation setters take degrees, store radians, and redraw and notify when the radian value
    // changes; getters answer degrees.
    void SetRotationX(float degrees) { SetRotation(0, degrees); }
    void SetRotationY(float degrees) { SetRotation(1, degrees); }
    void SetRotationZ(float degrees) { SetRotation(2, degrees); }
    float GetRotationX() const;
    float GetRotationY() const;
    float GetRotationZ() const;

    // Home values are only stored; ResetView applies them.
    void SetHomeTranslationX(float value) { homeTranslation[0] = value; }
    void SetHomeTranslationY(float value) { homeTranslation[1] = value; }
    void SetHomeTranslationZ(float value) { homeTranslation[2] = value; }
    void SetHomeRotationX(float degrees);
    void SetHomeRotationY(float degrees);
    void SetHomeRotationZ(float degrees);
    // Home into current, redraw, then all six events (translation x, y, z, rotation x, y, z).
    void ResetView();

    Core::IEventProvider& GetTranslationChangedEvent(int axis) { return translationChanged[axis]; }
    Core::IEventProvider& GetRotationChangedEvent(int axis) { return rotationChanged[axis]; }
    Core::CCapture& GetUserCapture() { return userCapture; }

    const float* GetTranslation() const { return translation; }
    // Radians.
    const float* GetRotation() const { return rotation; }
    const float* GetScale() const { return scale; }

    // Gestures, positions in device pixels.
    void OnLeftButtonDown(int x, int y);
    void OnLeftButtonUp();
    void OnRightButtonDown();
    // `notches` of the wheel; Shift moves in finer steps. The depth stays within [-10, 0].
    void OnWheel(double notches, bool shift);
    bool IsDragging() const { return dragging; }
    // A drag step to (x, y). `width` and `height` are the window in device pixels (a side of 1
    // or less ignores the step), `arcballWidth` and `arcballHeight` the widget's own size;
    // `pan` chooses panning over rotating; `viewport` and `projection` are the GL ones.
    void OnDrag(int x, int y, int width, int height, int arcballWidth, int arcballHeight, bool pan,
                const int viewport[4], const double projection[16]);

private:
    void SetTranslation(int axis, float value);
    void SetRotation(int axis, float degrees);
    void Invalidate();

    float translation[3] = {0.0f, 0.0f, 0.0f};
    float homeTranslation[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float homeRotation[3] = {0.0f, 0.0f, 0.0f};
    Core::CEventProvider translationChanged[3];
    Core::CEventProvider rotationChanged[3];
    Core::CCapture userCapture;
    Core::ICommand* invalidate;
    bool dragging = false;
    int lastX = 0;
    int lastY = 0;
};

} // namespace Velmo::GUI::OpenGL
