/*
 * Presents a function-library constant as a read-only param whose text is formatted from a fresh
 * evaluation.
 */
#include "Velmo/DataModel/Objects/ConstantToCaptureParamAdapter.h"

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

CConstantToCaptureParamAdapter::CConstantToCaptureParamAdapter(const Math::IConstant* constant, int ownership)
    : info(2, 0.0, 0.0, 0.0), constant(constant, ownership)
{
    // GetValue dereferences the constant unchecked, so null is replaced by an owned zero.
    if (constant == nullptr)
        this->constant.Set(new Math::CConstant(0.0), 1);
}

CConstantToCaptureParamAdapter::~CConstantToCaptureParamAdapter()
{
    destroyEvent.Notify();
}

char* CConstantToCaptureParamAdapter::GetValueAsText() const
{
    return CCaptureParam::ValueAsText(info, GetValue());
}

} // namespace Velmo::DataModel::Objects
