/*
 * Moves a param control by wheel notches and groups the captures of a burst. MoveByWheel works out
 * the step and writes it between OnWheel, which opens the capture, and its end, which comes at
 * once or from a later timer tick.
 */
#include "Velmo/GUIWidgets/WheelCapture.h"

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::DataModel::GUIWidgets
{

CWheelCapture::CWheelCapture(Controls::CParamControl* control, System::ITimerProvider* timerProvider)
    : control(control), timerProvider(timerProvider)
{
}

CWheelCapture::~CWheelCapture()
{
    EndPending();
}

void CWheelCapture::OnWheel(int delayMs)
{
    control->BeginCapture();
    if (delayMs != 0 && timerProvider && !timer)
    {
        timer = new Core::TCommand<CWheelCapture>(this, &CWheelCapture::EndWheelCapture);
        timerProvider->AddTimer(delayMs, timer);
        // Starting as quiet lets a lone event end at the first tick. With a delay of 100 and
        // events at 0 and 50, the tick at 100 only sets quiet again and the tick at 200 ends the
        // capture.
        quiet = true;
    }
    else
        quiet = false;
}

void CWheelCapture::EndPending()
{
    if (!timer)
        return;
    if (timerProvider)
        timerProvider->RemoveTimer(timer, true);
    else
        delete timer;
    timer = nullptr;
    control->EndCapture();
}

void CWheelCapture::EndWheelCapture()
{
    if (quiet && timer)
        EndPending();
    quiet = true;
}

void MoveByWheel(Controls::CParamControl& control, CWheelCapture& capture, int delayMs, double delta, bool fine,
                 double pixelRange)
{
    control.SetFineMode(fine);
    double scale = 1.0;
    if (control.IsFineMode() && control.GetFineFactor() > 0)
        scale = 1.0 / control.GetFineFactor();
    const double count = control.GetVisiblePositionsCount();
    double step = 0.0;
    // Five visible positions give 0.25 per notch. A count of exactly 1 leaves the step at 0, which
    // also avoids dividing by zero.
    if (count > 1.0)
        step = delta / (count - 1.0);
    else if (count <= 0.0 && pixelRange != 0.0)
        step = delta / pixelRange * scale;
    capture.OnWheel(delayMs);
    control.SetPosition(control.GetPosition() + step);
    control.SetFineMode(false);
    if (!capture.IsPending())
        control.EndCapture();
}

} // namespace Velmo::DataModel::GUIWidgets
