#pragma once

// Wheel events that move a param control: a burst of them is one capture.

namespace Velmo::Core
{
class ICommand;
}
namespace Velmo::System
{
class ITimerProvider;
}
namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{

// Holds the control's capture open over a burst of wheel events: the first event of a burst
// arms a timer, and the capture ends on the first tick with no wheel event since the tick
// before. Without a timer provider, or with a delay of 0, each event is its own capture (the
// caller ends it). Both pointers are borrowed; the provider must tick on this thread. UI thread
// only.
class CWheelCapture
{
public:
    CWheelCapture(Controls::CParamControl* control, System::ITimerProvider* timerProvider);
    // Ends a pending capture.
    ~CWheelCapture();
    CWheelCapture(const CWheelCapture&) = delete;
    CWheelCapture& operator=(const CWheelCapture&) = delete;

    // Begins the control's capture for one wheel event and arms the timer, or keeps an armed
    // one from ending the capture at its next tick.
    void OnWheel(int delayMs);
    // True while the timer holds the capture open: the caller leaves the capture alone.
    bool IsPending() const { return timer != nullptr; }
    // Stops the timer and ends the capture it held open; nothing without one.
    void EndPending();

private:
    // The timer tick: ends the capture when no wheel event came since the tick before.
    void EndWheelCapture();

    Controls::CParamControl* control;
    System::ITimerProvider* timerProvider;
    Core::ICommand* timer = nullptr;
    bool quiet = false;
};

// One wheel event of a knob or a pad: `delta` notches (already reversed where the skin asks)
// move the control by one visible position each, or over `pixelRange` for a continuous param,
// in fine steps while `fine`; inside `capture`.
void MoveByWheel(Controls::CParamControl& control, CWheelCapture& capture, int delayMs, double delta, bool fine,
                 double pixelRange);

} // namespace Velmo::DataModel::GUIWidgets
