/*
 * Keeps two params in step: a value-changed event of either runs Propagate, which maps the value
 * with MapValue and writes it to the other side. Enable builds and removes the listeners, and the
 * param setters and the resume in Pause go through it so that the listeners sit on the params now
 * attached. The shared depth tells a change from outside from the echo of the connection's own
 * write, while lastValue1 and lastValue2 are the points from which relative mode measures
 * movement.
 */
#include "Velmo/DataModel/Objects/CaptureParamConnection.h"

#include <algorithm>
#include <cmath>

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/ScaleFunctions.h"

namespace Velmo::DataModel::Objects
{

namespace
{
constexpr int IdentityCurveKind = 6;

// The const reference selects the const overload of GetInfo, so the mapping only gets read access
// to the descriptor.
const IConstParamInfo& InfoOf(const IConnectedParam& param)
{
    return param.GetInfo();
}
} // namespace

CCaptureParamConnection::CCaptureParamConnection(IConnectedParam* secondParam, IConnectedParam* firstParam)
    : param1(firstParam), param2(secondParam),
      m_onParam1Destroyed(this, &CCaptureParamConnection::OnParam1Destroyed),
      m_onParam2Destroyed(this, &CCaptureParamConnection::OnParam2Destroyed),
      m_param1Watch(m_onParam1Destroyed), m_param2Watch(m_onParam2Destroyed)
{
    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    // MapValue calls both curves without a null test, so they are filled here, before Enable can
    // start a mapping.
    Math::GetScaleFunctions(IdentityCurveKind, forward, inverse);
    curve = forward;
    inverseCurve = inverse;
    m_param1Watch.Watch(param1);
    m_param2Watch.Watch(param2);
}

CCaptureParamConnection::~CCaptureParamConnection()
{
    // Virtual calls made during destruction stop at this class, so overrides of the capture
    // handlers in a derived class are not reached from here.
    Enable(false);
    m_param1Watch.Release();
    m_param2Watch.Release();
}

void CCaptureParamConnection::SetParam1(IConnectedParam* param)
{
    const bool wasEnabled = enabled;
    // The listeners must come off while param1 still points to the old param. If the connection
    // was enabled, enable-changed is raised twice, for off and for on, even when the new param is
    // null.
    Enable(false);
    param1 = param;
    m_param1Watch.Watch(param1);
    Enable(wasEnabled);
}

void CCaptureParamConnection::SetParam2(IConnectedParam* param)
{
    const bool wasEnabled = enabled;
    Enable(false);
    param2 = param;
    m_param2Watch.Watch(param2);
    Enable(wasEnabled);
}

void CCaptureParamConnection::Enable(bool state)
{
    // The flag enabled is the requested state; this command being non-null means that listeners
    // are in place. The two differ when the connection is enabled with a param missing.
    const bool listening = onParam1ValueChanged != nullptr;
    if (param1 && param2)
    {
        if (state && !listening)
        {
            // A gesture already under way sent its begin event before anyone listened, so it is
            // repeated by hand.
            if (param1->IsCapturing())
                OnParam1BeginCapture();
            AddListeners(*param1, onParam1ValueChanged, onParam1CaptureBegin, onParam1CaptureEnd,
                         &CCaptureParamConnection::OnParam1Changed, &CCaptureParamConnection::OnParam1BeginCapture,
                         &CCaptureParamConnection::OnParam1EndCapture);
            // By now param2 may be capturing only because param1's gesture was repeated on it;
            // testing param1 keeps that from being sent back.
            if (!param1->IsCapturing() && param2->IsCapturing())
                OnParam2BeginCapture();
            AddListeners(*param2, onParam2ValueChanged, onParam2CaptureBegin, onParam2CaptureEnd,
                         &CCaptureParamConnection::OnParam2Changed, &CCaptureParamConnection::OnParam2BeginCapture,
                         &CCaptureParamConnection::OnParam2EndCapture);
            const bool wasEnabled = enabled;
            enabled = true;
            // Fresh starting points make the movement zero in relative mode, so enabling carries
            // no old change over. In absolute mode the call below writes param1's mapped value to
            // param2.
            lastValue1 = param1->GetValue();
            lastValue2 = param2->GetValue();
            OnParam1Changed();
            if (!wasEnabled)
                enableChangedEvent.Notify();
            return;
        }
        if (!state && listening)
        {
            // Listeners go first, so that ending the repeated captures below does not come back as
            // events.
            RemoveListeners(*param2, onParam2ValueChanged, onParam2CaptureBegin, onParam2CaptureEnd);
            RemoveListeners(*param1, onParam1ValueChanged, onParam1CaptureBegin, onParam1CaptureEnd);
            if (param1Captured)
                OnParam1EndCapture();
            if (param2Captured)
                OnParam2EndCapture();
        }
    }
    // Reached with listeners just removed, none needed, or a param missing. In the last case only
    // the flag is kept, and the setter that supplies the param attaches the listeners.
    if (state == enabled)
        return;
    enabled = state;
    enableChangedEvent.Notify();
}

void CCaptureParamConnection::Pause(bool state)
{
    if (state == paused)
        return;
    paused = state;
    if (!paused && enabled)
    {
        // Changes made during the pause were dropped by Propagate. Re-enabling copies param1 over
        // in absolute mode; in relative mode it just takes new starting points, so the paused
        // movement is not made up.
        Enable(false);
        Enable(true);
    }
}

void CCaptureParamConnection::Disconnect()
{
    // Each setter switches an enabled connection off and on again, so enable-changed is raised
    // four times in all.
    SetParam1(nullptr);
    SetParam2(nullptr);
}

void CCaptureParamConnection::SetResponseCurve(int kind)
{
    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    Math::GetScaleFunctions(kind, forward, inverse);
    curve = forward;
    inverseCurve = inverse;
    if (enabled)
        OnParam1Changed();
}

void CCaptureParamConnection::SetNormalized(bool state)
{
    if (state == normalized)
        return;
    normalized = state;
    if (enabled)
        OnParam1Changed();
}

void CCaptureParamConnection::SetRelative(bool state)
{
    if (state == relative)
        return;
    relative = state;
    // Only the return to absolute needs a write, since the params may have drifted apart by any
    // offset in relative mode.
    if (enabled && !relative)
        OnParam1Changed();
}

void CCaptureParamConnection::SetReverse(bool state)
{
    if (state == reverse)
        return;
    reverse = state;
    if (enabled)
        OnParam1Changed();
    // Raised after the new mapping has been applied, so a listener that reads param2 finds the
    // updated value.
    reverseChangedEvent.Notify();
}

void CCaptureParamConnection::OnParam1Changed()
{
    Propagate(param1, param2, lastValue1);
}

void CCaptureParamConnection::OnParam2Changed()
{
    Propagate(param2, param1, lastValue2);
}

void CCaptureParamConnection::OnParam1BeginCapture()
{
    param1Captured = true;
    if (param2)
        param2->BeginCapture();
}

void CCaptureParamConnection::OnParam1EndCapture()
{
    param1Captured = false;
    // A param being destroyed gets no EndCapture call, although its partner's capture is still
    // ended through the other handler.
    if (param2 && param2 != m_dyingParam)
        param2->EndCapture();
}

void CCaptureParamConnection::OnParam2BeginCapture()
{
    param2Captured = true;
    if (param1)
        param1->BeginCapture();
}

void CCaptureParamConnection::OnParam2EndCapture()
{
    param2Captured = false;
    if (param1 && param1 != m_dyingParam)
        param1->EndCapture();
}

// From param1 the curve applies after the position (normalized) and before
// the reversal; from param2 the same steps run backwards with the inverse
// curve, so that a value mapped there and back comes home.
double CCaptureParamConnection::MapValue(IConnectedParam* from, IConnectedParam* to, double x) const
{
    const IConstParamInfo& fromInfo = InfoOf(*from);
    const IConstParamInfo& toInfo = InfoOf(*to);
    if (from == param1)
    {
        if (normalized)
        {
            double y = curve->Evaluate(PositionOfValue(fromInfo, x));
            if (reverse)
                y = 1.0 - y;
            return ValueOfPosition(toInfo, y);
        }
        // Mirrors within the target's range: with a range of 2 to 10, a curve result of 3 becomes
        // 10 + 2 - 3 = 9.
        if (reverse)
            return toInfo.GetMax() + toInfo.GetMin() - curve->Evaluate(x);
        return curve->Evaluate(x);
    }
    if (normalized)
    {
        double p = PositionOfValue(fromInfo, x);
        if (reverse)
            p = 1.0 - p;
        return ValueOfPosition(toInfo, inverseCurve->Evaluate(p));
    }
    // Undoes the mirroring in param2's own range before the inverse curve: with 2 to 10, the 9
    // turns back into 3.
    if (reverse)
        x = fromInfo.GetMax() + fromInfo.GetMin() - x;
    return inverseCurve->Evaluate(x);
}

// Writes the mapped value of one param into the other. lastFrom is passed by value, so nested
// calls that refresh the stored last values cannot alter the movement being worked out here.
void CCaptureParamConnection::Propagate(IConnectedParam* from, IConnectedParam* to, double lastFrom)
{
    if (paused)
        return;
    ++depth;
    // A write to the target usually calls back in here at depth 2, where it is ignored as an echo.
    // With the constraint in absolute mode nested calls do pass, so the exchange ends once a write
    // raises no further change event.
    if (((constraint && !relative) || depth < 2) && from && to)
    {
        const IConstParamInfo& toInfo = InfoOf(*to);
        if (relative)
        {
            const double x = from->GetValue();
            const double before = MapValue(from, to, lastFrom);
            const double after = MapValue(from, to, x);
            if (normalized)
            {
                // The movement is added in positions: a target at 0.5 with a change from 0.2 to
                // 0.4 goes to 0.7. The limit to 0..1 keeps it inside the range.
                double p = PositionOfValue(toInfo, to->GetValue()) + PositionOfValue(toInfo, after) -
                           PositionOfValue(toInfo, before);
                p = std::max(std::min(p, 1.0), 0.0);
                to->SetValue(ValueOfPosition(toInfo, p));
            }
            else
            {
                // With the source going from 3 to 5 under an identity curve, a target at 10 goes
                // to 12, or to 11 if that is its maximum.
                double v = (to->GetValue() + after) - before;
                v = std::min(v, toInfo.GetMax());
                v = std::max(v, toInfo.GetMin());
                to->SetValue(v);
            }
        }
        else
        {
            const double y = MapValue(from, to, from->GetValue());
            to->SetValue(y);
            const double accepted = to->GetValue();
            // Written with two comparisons so that a NaN on either side does not count as a
            // difference.
            const bool differs = (accepted < y) || (accepted > y);
            // If 8 was written and the target holds 5, the source is set to what 5 maps back to.
            // The 0 is unused, since lastFrom matters only in relative mode.
            if (differs && constraint && depth < 2)
                Propagate(to, from, 0);
        }
        if (param1 && param2)
        {
            // Both are stored, not just the source's: otherwise the target's next own change would
            // also count the movement written here and send it back.
            lastValue1 = param1->GetValue();
            lastValue2 = param2->GetValue();
        }
    }
    --depth;
}

void CCaptureParamConnection::AddListeners(IConnectedParam& param, std::unique_ptr<Listener>& valueChanged,
                                           std::unique_ptr<Listener>& captureBegin,
                                           std::unique_ptr<Listener>& captureEnd,
                                           void (CCaptureParamConnection::*onChanged)(),
                                           void (CCaptureParamConnection::*onBegin)(),
                                           void (CCaptureParamConnection::*onEnd)())
{
    // The commands of both params are created and reset together, which lets Enable test a single
    // one of them.
    valueChanged = std::make_unique<Listener>(this, onChanged);
    captureBegin = std::make_unique<Listener>(this, onBegin);
    captureEnd = std::make_unique<Listener>(this, onEnd);
    param.GetValueChangedEvent().AddListener(*valueChanged);
    param.GetCaptureBeginEvent().AddListener(*captureBegin);
    param.GetCaptureEndEvent().AddListener(*captureEnd);
}

void CCaptureParamConnection::RemoveListeners(IConnectedParam& param, std::unique_ptr<Listener>& valueChanged,
                                              std::unique_ptr<Listener>& captureBegin,
                                              std::unique_ptr<Listener>& captureEnd)
{
    // Each command leaves its event before it is destroyed below. The pointers must be non-null,
    // so this runs only after AddListeners.
    param.GetValueChangedEvent().RemoveListener(*valueChanged);
    param.GetCaptureBeginEvent().RemoveListener(*captureBegin);
    param.GetCaptureEndEvent().RemoveListener(*captureEnd);
    valueChanged.reset();
    captureBegin.reset();
    captureEnd.reset();
}

void CCaptureParamConnection::OnParam1Destroyed()
{
    // Marks the param before SetParam1 disables the connection, because that step ends open
    // captures on both sides.
    m_dyingParam = param1;
    SetParam1(nullptr);
    m_dyingParam = nullptr;
}

void CCaptureParamConnection::OnParam2Destroyed()
{
    m_dyingParam = param2;
    SetParam2(nullptr);
    m_dyingParam = nullptr;
}

} // namespace Velmo::DataModel::Objects
