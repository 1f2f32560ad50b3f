/*
 * Drives a target param from a source param: Update reads the source, MapValue turns the value
 * into the target's terms, and the result is written directly or, in relative mode, as a movement
 * added to what the target holds. lastSourceValue is the state shared between updates, serving
 * both to detect a change and to measure the movement. A separate listener follows the target's
 * descriptor and has to be moved whenever the target changes.
 */
#include "Velmo/DataModel/Objects/CaptureParamLink.h"

#include <algorithm>

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/ScaleFunctions.h"

// These instantiations match the extern template declarations in the header, so the template code
// is generated here once for its users.
template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::IParamLinkSource,
                                                        Velmo::DataModel::Objects::IParamLinkTarget>;
template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::IParamLinkSource,
                                                    Velmo::DataModel::Objects::IParamLinkTarget>;

namespace Velmo::DataModel::Objects
{

CCaptureParamLink::CCaptureParamLink(IParamLinkSource* source, IParamLinkTarget* target)
    : TCaptureObjectLink(source, target),
      function(Math::TFunction<&Math::FunctionsLibrary::Identity>::GetInstance(), 0),
      onTargetInfoChanged(this, &CCaptureParamLink::OnTargetInfoChanged)
{
    // The base attached the target before this class existed.
    AttachInfoListener();
}

CCaptureParamLink::~CCaptureParamLink()
{
    // The base destructor can no longer reach this class's OnTargetDetaching, so the listener is
    // removed here while the command still exists.
    DetachInfoListener();
}

void CCaptureParamLink::SetFunction(const Math::IFunction* newFunction, int ownership)
{
    function.Set(newFunction, ownership);
    if (!triggerOnModify)
        Update();
}

void CCaptureParamLink::SetResponseCurve(int kind)
{
    Math::IFunction* curve = nullptr;
    Math::IFunction* inverse = nullptr;
    Math::GetScaleFunctions(kind, curve, inverse);
    function.Set(curve, 0);
    if (!triggerOnModify)
        Update();
}

void CCaptureParamLink::SetNormalized(bool state)
{
    if (state == normalized)
        return;
    normalized = state;
    if (!triggerOnModify)
        Update();
}

void CCaptureParamLink::SetRelative(bool state)
{
    if (state == relative)
        return;
    relative = state;
    if (!relative && !triggerOnModify)
        Update();
}

void CCaptureParamLink::SetReverse(bool state)
{
    if (state == reverse)
        return;
    reverse = state;
    if (!triggerOnModify)
        Update();
    reverseChangedEvent.Notify();
}

double CCaptureParamLink::MapValue(double x) const
{
    const Math::IFunction* f =
        function.object ? function.object : Math::TFunction<&Math::FunctionsLibrary::Identity>::GetInstance();
    const IConstParamInfo& targetInfo = target->GetInfo();
    if (normalized)
    {
        double y = f->Evaluate(PositionOfValue(source->GetInfo(), x));
        if (reverse)
            y = 1.0 - y;
        return ValueOfPosition(targetInfo, y);
    }
    // Mirrors within the target's range: with 2 to 10, a function result of 3 becomes 10 - 3 + 2 =
    // 9.
    if (reverse)
        return targetInfo.GetMax() - f->Evaluate(x) + targetInfo.GetMin();
    return f->Evaluate(x);
}

void CCaptureParamLink::Update()
{
    if (!source)
        return;
    const double x = source->GetValue();
    // With triggerOnModify, only a source that moved causes a write; a NaN counts as unchanged.
    const bool unchanged = !(x < lastSourceValue) && !(x > lastSourceValue);
    if (target && !(triggerOnModify && unchanged))
    {
        if (!relative)
            target->SetValue(MapValue(x));
        else
        {
            // Under the identity, a source going from 2 to 5 moves a target at 10 to 13, then
            // limited to its range. Both ends are mapped with the present settings, so a setter
            // call with an unmoved source adds no movement.
            const double before = MapValue(lastSourceValue);
            const double after = MapValue(x);
            const IConstParamInfo& info = target->GetInfo();
            double v = (target->GetValue() + after) - before;
            v = std::min(v, info.GetMax());
            v = std::max(v, info.GetMin());
            target->SetValue(v);
        }
    }
    // Stored even when nothing was written, so that a target attached later does not receive the
    // earlier movement.
    lastSourceValue = x;
}

void CCaptureParamLink::OnEnabled()
{
    // Relative mode then counts from the moment of enabling, not from an older value or the
    // initial 0.
    if (source)
        lastSourceValue = source->GetValue();
}

void CCaptureParamLink::OnTargetDetaching()
{
    DetachInfoListener();
}

void CCaptureParamLink::OnTargetAttached()
{
    AttachInfoListener();
}

void CCaptureParamLink::OnTargetInfoChanged()
{
    // Reversed and normalized results depend on the target's range, so a new descriptor can call
    // for a new value even with the source at rest.
    if (!triggerOnModify)
        Refresh();
}

void CCaptureParamLink::AttachInfoListener()
{
    // Makes repeated calls harmless: the command is never left on two descriptors or added twice.
    DetachInfoListener();
    if (!target)
        return;
    // Remembering the descriptor lets the detach reach the same event without going through
    // target. The cast selects the const overload of GetInfo.
    m_listenedInfo = &static_cast<const IParamLinkTarget*>(target)->GetInfo();
    m_listenedInfo->GetInfoChangedEvent().AddListener(onTargetInfoChanged);
}

void CCaptureParamLink::DetachInfoListener()
{
    if (!m_listenedInfo)
        return;
    m_listenedInfo->GetInfoChangedEvent().RemoveListener(onTargetInfoChanged);
    m_listenedInfo = nullptr;
}

} // namespace Velmo::DataModel::Objects
