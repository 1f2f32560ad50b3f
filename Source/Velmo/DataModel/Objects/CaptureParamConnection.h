#pragma once

#include <memory>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/DisconnectAndPause.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Reverse.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

using IConnectedParam = TICaptureObject<double, IConstParamInfo>;

// Ties two params together both ways: a change of either is mapped and
// written into the other, and a capture gesture of either is repeated on the
// other. From param1 to param2 the value goes through the response curve
// (on values, or on positions when normalized; upside down with reverse;
// absolutely or by the mapped change in relative mode); from param2 to param1
// through the exact inverse of that mapping. With the constraint (absolute
// mode only), a param whose partner cannot take the mapped value is pulled
// back to the mapping of what the partner accepted.
//
// Listeners exist only while enabled with both params. Gestures are repeated
// even while paused. Params are not owned; a param that announces its
// destruction (IDestroyNotifier) is released when destroyed, as by
// SetParam1(nullptr) or SetParam2(nullptr), without calling into it; other
// params must outlive their attachment. One thread at a time; not copyable.
class CCaptureParamConnection : public virtual Core::IEnable, public virtual IReverse, public virtual IDisconnectAndPause
{
public:
    // The first argument becomes param2, the second param1. Starts disabled.
    CCaptureParamConnection(IConnectedParam* secondParam = nullptr, IConnectedParam* firstParam = nullptr);
    CCaptureParamConnection(const CCaptureParamConnection&) = delete;
    CCaptureParamConnection& operator=(const CCaptureParamConnection&) = delete;
    ~CCaptureParamConnection() override;

    // Disables around the change, then restores the enable state (which
    // re-synchronises from param1 to param2).
    void SetParam1(IConnectedParam* param);
    void SetParam2(IConnectedParam* param);
    IConnectedParam* GetParam1() const { return param1; }
    IConnectedParam* GetParam2() const { return param2; }

    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }
    void Enable(bool state) override;
    // Resuming an enabled connection disables and re-enables it.
    void Pause(bool state) override;
    // Releases both params; the enable flag stays.
    void Disconnect() override;

    void SetResponseCurve(int kind);
    void SetNormalized(bool normalized);
    // Switching to relative does not re-synchronise.
    void SetRelative(bool relative);
    bool IsRelative() const { return relative; }
    void SetConstraint(bool state) { constraint = state; }

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return reverse; }
    Core::IEventProvider& GetReverseChangedEvent() override { return reverseChangedEvent; }

protected:
    virtual void OnParam1BeginCapture();
    virtual void OnParam1Changed();
    virtual void OnParam1EndCapture();
    virtual void OnParam2BeginCapture();
    virtual void OnParam2Changed();
    virtual void OnParam2EndCapture();

    // x, a value of `from`, as the value of `to` it maps to.
    double MapValue(IConnectedParam* from, IConnectedParam* to, double x) const;
    void Propagate(IConnectedParam* from, IConnectedParam* to, double lastFrom);

    using Listener = Core::TCommand<CCaptureParamConnection>;

    IConnectedParam* param1 = nullptr;
    IConnectedParam* param2 = nullptr;
    std::unique_ptr<Listener> onParam1ValueChanged;
    std::unique_ptr<Listener> onParam1CaptureBegin;
    std::unique_ptr<Listener> onParam1CaptureEnd;
    std::unique_ptr<Listener> onParam2ValueChanged;
    std::unique_ptr<Listener> onParam2CaptureBegin;
    std::unique_ptr<Listener> onParam2CaptureEnd;
    bool enabled = false;
    const Math::IFunction* curve = nullptr;
    const Math::IFunction* inverseCurve = nullptr;
    bool reverse = false;
    Core::CEventProvider reverseChangedEvent;
    bool normalized = false;
    bool constraint = false;
    int depth = 0;
    bool relative = false;
    double lastValue1 = 0;
    double lastValue2 = 0;
    Core::CEventProvider enableChangedEvent;
    bool paused = false;
    bool param1Captured = false;
    bool param2Captured = false;

private:
    void AddListeners(IConnectedParam& param, std::unique_ptr<Listener>& valueChanged,
                      std::unique_ptr<Listener>& captureBegin, std::unique_ptr<Listener>& captureEnd,
                      void (CCaptureParamConnection::*onChanged)(), void (CCaptureParamConnection::*onBegin)(),
                      void (CCaptureParamConnection::*onEnd)());
    void RemoveListeners(IConnectedParam& param, std::unique_ptr<Listener>& valueChanged,
                         std::unique_ptr<Listener>& captureBegin, std::unique_ptr<Listener>& captureEnd);
    void OnParam1Destroyed();
    void OnParam2Destroyed();

    Listener m_onParam1Destroyed;
    Listener m_onParam2Destroyed;
    CDestroyWatch m_param1Watch;
    CDestroyWatch m_param2Watch;
    // The param announcing its destruction, which gets no end of capture.
    IConnectedParam* m_dyingParam = nullptr;
};

} // namespace Velmo::DataModel::Objects
