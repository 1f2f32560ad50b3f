#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/Math/Constant.h"

namespace Velmo::DataModel::Objects
{

// Shows a constant of the function library as a read-only double param. Every
// read evaluates the constant again; the adapter stores no value and never
// notifies by itself (derived classes that watch the constant's inputs use
// the events). The descriptor starts continuous with range and default 0 and
// is filled in by the owner. One thread at a time. Not copyable.
class CConstantToCaptureParamAdapter : public virtual TIConstCaptureObject<double, IConstParamInfo>,
                                       public virtual IDestroyNotifier
{
public:
    // Ownership 1: the adapter destroys the constant. Without a constant the
    // adapter owns a CConstant of value 0.
    explicit CConstantToCaptureParamAdapter(const Math::IConstant* constant = nullptr, int ownership = 0);
    CConstantToCaptureParamAdapter(const CConstantToCaptureParamAdapter&) = delete;
    CConstantToCaptureParamAdapter& operator=(const CConstantToCaptureParamAdapter&) = delete;
    // Announces the destruction to the destroy event's listeners first.
    ~CConstantToCaptureParamAdapter() override;

    double GetValue() const override { return constant.object->GetValue(); }
    const IConstParamInfo& GetInfo() const override { return info; }
    CParamInfo& GetInfo() override { return info; }
    // The param text of the present value (a new text, delete[]).
    char* GetValueAsText() const override;

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return captured; }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    const Math::IConstant& GetConstant() const { return *constant.object; }

protected:
    CParamInfo info;
    Core::TOwnershipWithClone<const Math::IConstant> constant;
    bool captured = false;
    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
};

} // namespace Velmo::DataModel::Objects
