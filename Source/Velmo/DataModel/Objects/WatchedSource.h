#pragma once

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/DestroyWatch.h"

namespace Velmo::DataModel::Objects
{

// The capture state of an object that reads several sources: it is captured
// while any source is, and announces one begin and one end however the
// sources' captures overlap.
class CSourcesCapture
{
public:
    CSourcesCapture(Core::CEventProvider& beginEvent, Core::CEventProvider& endEvent)
        : beginEvent(beginEvent), endEvent(endEvent)
    {
    }

    bool IsCapturing() const { return capturedCount > 0; }
    // Records one source's capture state, announcing a begin or an end of the
    // whole when it changes.
    void Set(bool& sourceCaptured, bool state, bool announce = true);

private:
    Core::CEventProvider& beginEvent;
    Core::CEventProvider& endEvent;
    int capturedCount = 0;
};

// One source of such an object: forwards the source's value changes to the
// owner's command, follows its capture gesture, and calls the owner back when
// the source announces its destruction. Sources are not owned. Not copyable.
class CWatchedSource
{
public:
    CWatchedSource(CSourcesCapture& capture, Core::ICommand& onValueChanged, Core::ICommand& onDestroyed)
        : capture(capture), onValueChanged(onValueChanged), watch(onDestroyed)
    {
    }
    CWatchedSource(const CWatchedSource&) = delete;
    CWatchedSource& operator=(const CWatchedSource&) = delete;
    ~CWatchedSource() { Detach(); }

    // Leaves the previous source (a source that leaves while captured no
    // longer holds the owner captured) and follows `source` (null: none).
    template <class Source>
    void Attach(Source* source)
    {
        Detach();
        if (!source)
            return;
        valueEvents = source;
        captureEvents = source;
        Listen();
        watch.Watch(source);
    }
    void Detach();
    // The owner is dying: no end of capture is announced for this source.
    void ForgetCapture() { capture.Set(captured, false, false); }

private:
    void Listen();
    void OnCaptureBegin() { capture.Set(captured, true); }
    void OnCaptureEnd() { capture.Set(captured, false); }

    CSourcesCapture& capture;
    Core::ICommand& onValueChanged;
    Core::IValueChangedEventProvider* valueEvents = nullptr;
    Core::IConstCapture* captureEvents = nullptr;
    bool captured = false;
    Core::TCommand<CWatchedSource> captureBeginListener{this, &CWatchedSource::OnCaptureBegin};
    Core::TCommand<CWatchedSource> captureEndListener{this, &CWatchedSource::OnCaptureEnd};
    CDestroyWatch watch;
};

// A CWatchedSource that keeps its typed source and lets it go when the source
// announces its destruction. Not copyable.
template <class Source>
class TWatchedSource
{
public:
    TWatchedSource(CSourcesCapture& capture, Core::ICommand& onValueChanged) : watched(capture, onValueChanged, onDestroyed)
    {
    }
    TWatchedSource(const TWatchedSource&) = delete;
    TWatchedSource& operator=(const TWatchedSource&) = delete;

    Source* Get() const { return source; }
    void Attach(Source* newSource)
    {
        source = newSource;
        watched.Attach(source);
    }
    void ForgetCapture() { watched.ForgetCapture(); }

private:
    void OnDestroyed() { Attach(nullptr); }

    Source* source = nullptr;
    Core::TCommand<TWatchedSource> onDestroyed{this, &TWatchedSource::OnDestroyed};
    CWatchedSource watched;
};

} // namespace Velmo::DataModel::Objects
