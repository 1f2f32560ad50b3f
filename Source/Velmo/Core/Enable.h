#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::Core
{

class IConstEnable
{
public:
    virtual bool IsEnabled() const = 0;
    // Notified after the state has changed.
    virtual IEventProvider& GetEnableChangedEvent() = 0;
    virtual ~IConstEnable() = default;
};

class IEnable : public virtual IConstEnable
{
public:
    virtual void Enable(bool enabled) = 0;
};

// Enabled at construction. No locking: confined to one thread by its owner;
// listeners run on the calling thread and already read the new state.
class CEnable : public virtual IEnable
{
public:
    bool IsEnabled() const override { return m_enabled; }
    IEventProvider& GetEnableChangedEvent() override { return m_enableChangedEvent; }

    void Enable(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        m_enableChangedEvent.Notify();
    }

private:
    bool m_enabled = true;
    CEventProvider m_enableChangedEvent;
};

} // namespace Velmo::Core
