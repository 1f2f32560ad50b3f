#pragma once

#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/CaptureObjectLink.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Reverse.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

using IParamLinkSource = TIConstCaptureObject<double, IConstParamInfo>;
using IParamLinkTarget = TICaptureObject<double, IConstParamInfo>;

// A param follows another through a mapping function f: on values, or on
// positions in 0..1 (normalized); upside down (reverse); and either absolutely
// or by the mapped change of the source (relative). The target's own store
// limits the result to its range, except in relative mode where the link
// clamps. Changes of the target's descriptor re-apply the link (unless
// triggerOnModify). The configuration setters write the target at once,
// enabled or not, unless triggerOnModify. One thread at a time.
class CCaptureParamLink : public TCaptureObjectLink<IParamLinkSource, IParamLinkTarget>, public virtual IReverse
{
public:
    CCaptureParamLink(IParamLinkSource* source = nullptr, IParamLinkTarget* target = nullptr);
    ~CCaptureParamLink() override;

    // Ownership 1: the link destroys the function when it is replaced or
    // with the link. The identity is used while no function is set.
    void SetFunction(const Math::IFunction* function, int ownership);
    // The forward curve of a response-curve kind (a shared library function).
    void SetResponseCurve(int kind);
    void SetNormalized(bool normalized);
    // Switching to relative writes nothing; switching back to absolute writes
    // the mapped source value.
    void SetRelative(bool relative);
    bool IsRelative() const { return relative; }

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return reverse; }
    Core::IEventProvider& GetReverseChangedEvent() override { return reverseChangedEvent; }

protected:
    // The source value x as the target value it maps to (not clamped); needs
    // a source and a target.
    double MapValue(double x) const;

    void Update() override;
    void OnEnabled() override;
    void OnTargetDetaching() override;
    void OnTargetAttached() override;
    void OnTargetInfoChanged();

    Core::TOwnership<const Math::IFunction> function;
    bool reverse = false;
    Core::CEventProvider reverseChangedEvent;
    bool normalized = false;
    bool relative = false;
    double lastSourceValue = 0;
    Core::TCommand<CCaptureParamLink> onTargetInfoChanged;

private:
    void AttachInfoListener();
    void DetachInfoListener();

    // The descriptor whose info-changed event holds onTargetInfoChanged.
    const IConstParamInfo* m_listenedInfo = nullptr;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::IParamLinkSource,
                                                               Velmo::DataModel::Objects::IParamLinkTarget>;
extern template class Velmo::DataModel::TCaptureObjectLink<Velmo::DataModel::Objects::IParamLinkSource,
                                                           Velmo::DataModel::Objects::IParamLinkTarget>;
