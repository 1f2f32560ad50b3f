#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/DisconnectAndPause.h"

namespace Velmo::DataModel
{

// Makes a target object follow a source object: each value notification of
// the source runs Update() (the write, given by the derived link) and the
// source's capture gestures are repeated on the target. A link runs
// synchronously inside the source's notification, on the thread that changed
// the source; it holds no lock and has no feedback guard of its own (loops end
// because objects notify only on a real change and an event provider never
// re-enters a running listener).
//
// Created disabled. Source and target are not owned. An object that announces
// its destruction (IDestroyNotifier) is let go when it is destroyed while
// attached: a source as by Connect(nullptr), a target as by SetTarget(nullptr);
// other objects must outlive their attachment. Not copyable.
template <class TSource, class TTarget>
class TBaseCaptureObjectLink : public virtual Core::IEnable, public virtual IDisconnectAndPause
{
public:
    TBaseCaptureObjectLink(TSource* source = nullptr, TTarget* target = nullptr)
        : onSourceValueChanged(this, &TBaseCaptureObjectLink::Refresh),
          onSourceCaptureBegin(this, &TBaseCaptureObjectLink::OnSourceBeginCapture),
          onSourceCaptureEnd(this, &TBaseCaptureObjectLink::OnSourceEndCapture),
          m_onSourceDestroyed(this, &TBaseCaptureObjectLink::OnSourceDestroyed),
          m_onTargetDestroyed(this, &TBaseCaptureObjectLink::OnTargetDestroyed),
          m_sourceWatch(m_onSourceDestroyed), m_targetWatch(m_onTargetDestroyed)
    {
        Connect(source);
        AssignTarget(target);
    }

    TBaseCaptureObjectLink(const TBaseCaptureObjectLink&) = delete;
    TBaseCaptureObjectLink& operator=(const TBaseCaptureObjectLink&) = delete;

    // Derived links run their own teardown first; the hooks called from here
    // are the empty ones of this class. A gesture passed to the target is
    // ended first, so that the target is not left held.
    ~TBaseCaptureObjectLink() override
    {
        EndTargetCapture();
        AssignTarget(nullptr);
        Connect(nullptr);
        enabled = false;
    }

    // Attaches to a new source (null detaches). The link is disabled around
    // the change and then restored, which re-synchronises the target.
    void Connect(TSource* newSource)
    {
        const bool wasEnabled = enabled;
        Enable(false);
        if (source)
        {
            source->GetValueChangedEvent().RemoveListener(onSourceValueChanged);
            source->GetCaptureBeginEvent().RemoveListener(onSourceCaptureBegin);
            source->GetCaptureEndEvent().RemoveListener(onSourceCaptureEnd);
        }
        m_sourceWatch.Release();
        OnSourceDetaching();
        source = newSource;
        if (source)
        {
            source->GetValueChangedEvent().AddListener(onSourceValueChanged);
            source->GetCaptureBeginEvent().AddListener(onSourceCaptureBegin);
            source->GetCaptureEndEvent().AddListener(onSourceCaptureEnd);
            m_sourceWatch.Watch(source);
        }
        OnSourceAttached();
        Enable(wasEnabled);
    }

    // Re-targets; writes the new target at once unless triggerOnModify.
    void SetTarget(TTarget* newTarget)
    {
        AssignTarget(newTarget);
        if (!triggerOnModify && target)
            Refresh();
    }

    TSource* GetSource() const { return source; }
    TTarget* GetTarget() const { return target; }

    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }

    void Enable(bool state) override
    {
        if (state == enabled)
            return;
        if (!source)
            enabled = state;
        else if (state)
            RunEnabling();
        else
            RunDisabling();
        enableChangedEvent.Notify();
    }

    // Resuming an enabled link re-synchronises it as disabling and enabling
    // would, without announcing a change of the enable state.
    void Pause(bool state) override
    {
        if (state == paused)
            return;
        paused = state;
        if (paused || !enabled || !source)
            return;
        RunDisabling();
        RunEnabling();
    }

    // Ends a gesture passed to the target, then leaves target and source;
    // the enable flag stays as it was.
    void Disconnect() override
    {
        EndTargetCapture();
        AssignTarget(nullptr);
        Connect(nullptr);
    }

    bool IsPaused() const { return paused; }

    // false: writes on every notification of the source and re-applies itself
    // when enabled, re-targeted or re-configured; true: writes only from
    // notifications. Set before enabling.
    bool triggerOnModify = false;
    // false: source captures are tracked but not passed to the target.
    bool captureEnabled = true;

protected:
    // Writes the target from the source.
    virtual void Update() = 0;
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    virtual void OnSourceDetaching() {}
    virtual void OnSourceAttached() {}
    virtual void OnTargetDetaching() {}
    virtual void OnTargetAttached() {}

    virtual void OnSourceBeginCapture()
    {
        if (paused || !enabled || !target)
            return;
        targetCaptured = true;
        if (captureEnabled)
            target->BeginCapture();
    }

    virtual void Refresh()
    {
        if (enabled && !paused)
            Update();
    }

    virtual void OnSourceEndCapture()
    {
        if (paused || !enabled || !target)
            return;
        targetCaptured = false;
        if (captureEnabled)
            target->EndCapture();
    }

    TSource* source = nullptr;
    TTarget* target = nullptr;
    bool targetCaptured = false;
    Core::TCommand<TBaseCaptureObjectLink> onSourceValueChanged;
    Core::TCommand<TBaseCaptureObjectLink> onSourceCaptureBegin;
    Core::TCommand<TBaseCaptureObjectLink> onSourceCaptureEnd;
    bool enabled = false;
    bool paused = false;
    Core::CEventProvider enableChangedEvent;

private:
    void AssignTarget(TTarget* newTarget)
    {
        OnTargetDetaching();
        m_targetWatch.Release();
        target = newTarget;
        m_targetWatch.Watch(target);
        OnTargetAttached();
    }

    void RunEnabling()
    {
        enabled = true;
        if (source->IsCapturing())
            OnSourceBeginCapture();
        OnEnabled();
        if (!triggerOnModify)
            Refresh();
    }

    void RunDisabling()
    {
        enabled = false;
        EndTargetCapture();
        OnDisabled();
    }

    // The end of capture is passed on whatever captureEnabled says: a target
    // is never left held by a gesture the link no longer follows.
    void EndTargetCapture()
    {
        if (!targetCaptured)
            return;
        targetCaptured = false;
        if (target)
            target->EndCapture();
    }

    // The dying source's own events are still there when it announces its
    // destruction, so the listeners leave them normally.
    void OnSourceDestroyed() { Connect(nullptr); }
    // A destroyed target gets no end of capture.
    void OnTargetDestroyed() { AssignTarget(nullptr); }

    Core::TCommand<TBaseCaptureObjectLink> m_onSourceDestroyed;
    Core::TCommand<TBaseCaptureObjectLink> m_onTargetDestroyed;
    CDestroyWatch m_sourceWatch;
    CDestroyWatch m_targetWatch;
};

} // namespace Velmo::DataModel
