/*
 * Counts the captured sources of an object and ties one source's value and capture events to the
 * owner, with Detach undoing what Listen did and then giving back a capture the source still held.
 */
#include "Velmo/DataModel/Objects/WatchedSource.h"

namespace Velmo::DataModel::Objects
{

void CSourcesCapture::Set(bool& sourceCaptured, bool state, bool announce)
{
    if (sourceCaptured == state)
        return;
    // Read before the count moves, so overlaps stay silent: going from 1 to 2 announces no begin,
    // and 2 to 1 no end.
    const bool was = IsCapturing();
    sourceCaptured = state;
    capturedCount += state ? 1 : -1;
    if (!announce)
        return;
    if (state && !was)
        beginEvent.Notify();
    else if (!state && !IsCapturing())
        endEvent.Notify();
}

void CWatchedSource::Listen()
{
    valueEvents->GetValueChangedEvent().AddListener(onValueChanged);
    captureEvents->GetCaptureBeginEvent().AddListener(captureBeginListener);
    captureEvents->GetCaptureEndEvent().AddListener(captureEndListener);
}

void CWatchedSource::Detach()
{
    if (valueEvents)
    {
        valueEvents->GetValueChangedEvent().RemoveListener(onValueChanged);
        captureEvents->GetCaptureBeginEvent().RemoveListener(captureBeginListener);
        captureEvents->GetCaptureEndEvent().RemoveListener(captureEndListener);
        watch.Release();
    }
    valueEvents = nullptr;
    captureEvents = nullptr;
    capture.Set(captured, false);
}

} // namespace Velmo::DataModel::Objects
