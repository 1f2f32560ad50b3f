#pragma once

#include <memory>

#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/MultipleCaptureObjectLink.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/NFunctionsAggregate.h"

namespace Velmo::DataModel::Objects
{

using IMultipleCurveLinkSource = TIConstCaptureObject<const Math::IFunction&, IConstCurveInfo>;
using IMultipleCurveLinkTarget = TICaptureObject<const Math::IFunction&, IConstCurveInfo>;

// Several curves drive several curves: the targets get one function
// operation (the sum by default) whose operands are clones of the sources'
// curves, taken at the time of the write. One thread at a time.
class CMultipleCaptureCurveLink
    : public TMultipleCaptureObjectLink<IMultipleCurveLinkSource, IMultipleCurveLinkTarget>
{
public:
    CMultipleCaptureCurveLink();
    ~CMultipleCaptureCurveLink() override;

    // Keeps a clone of `operation` (its operands dropped) in place of the
    // current one; the caller keeps its own.
    void SetOperation(const Math::TNFunctionsAggregate<Math::IFunction>& operation);
    const Math::TNFunctionsAggregate<Math::IFunction>& GetOperation() const { return *operation; }

protected:
    void Update(IMultipleCurveLinkSource* changedSource) override;

    std::unique_ptr<Math::TNFunctionsAggregate<Math::IFunction>> operation;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TMultipleCaptureObjectLink<
    Velmo::DataModel::Objects::IMultipleCurveLinkSource, Velmo::DataModel::Objects::IMultipleCurveLinkTarget>;
