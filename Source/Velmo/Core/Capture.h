#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::Core
{

// A capture is the span of a user gesture (a knob drag, a host automation
// touch) during which a model object is held.
class IConstCapture
{
public:
    virtual IEventProvider& GetCaptureBeginEvent() = 0;
    virtual IEventProvider& GetCaptureEndEvent() = 0;
    virtual bool IsCapturing() const = 0;
    virtual ~IConstCapture() = default;
};

class ICapture : public virtual IConstCapture
{
public:
    virtual void BeginCapture() = 0;
    virtual void EndCapture() = 0;
};

// Begin and end notify only on a real change of the flag, after storing it.
// No locking; listeners run on the calling thread.
class CCapture : public virtual ICapture
{
public:
    IEventProvider& GetCaptureBeginEvent() override { return m_captureBeginEvent; }
    IEventProvider& GetCaptureEndEvent() override { return m_captureEndEvent; }
    bool IsCapturing() const override { return m_captured; }

    void BeginCapture() override
    {
        if (m_captured)
            return;
        m_captured = true;
        m_captureBeginEvent.Notify();
    }

    void EndCapture() override
    {
        if (!m_captured)
            return;
        m_captured = false;
        m_captureEndEvent.Notify();
    }

private:
    CEventProvider m_captureBeginEvent;
    CEventProvider m_captureEndEvent;
    bool m_captured = false;
};

} // namespace Velmo::Core
