/*
 * Writes to the targets one function operation built from fresh clones of the source curves,
 * leaving out the target whose change started the update. Operands live only for the length of
 * Update: it empties the operation first and again at the end, so between writes the member holds
 * just the kind of operation. With no sources, the targets still receive the operation, without
 * operands.
 */
#include "Velmo/DataModel/Objects/MultipleCaptureCurveLink.h"

#include <vector>

#include "Velmo/Math/FunctionsOperation.h"

template class Velmo::DataModel::TMultipleCaptureObjectLink<Velmo::DataModel::Objects::IMultipleCurveLinkSource,
                                                            Velmo::DataModel::Objects::IMultipleCurveLinkTarget>;

namespace Velmo::DataModel::Objects
{

CMultipleCaptureCurveLink::CMultipleCaptureCurveLink()
    : operation(std::make_unique<Math::TFunctionsOperation<&Math::FunctionsLibrary::Sum>>(0, 1))
{
}

CMultipleCaptureCurveLink::~CMultipleCaptureCurveLink() = default;

void CMultipleCaptureCurveLink::SetOperation(const Math::TNFunctionsAggregate<Math::IFunction>& newOperation)
{
    operation.reset(newOperation.DoClone());
    operation->SetCount(0);
    if (enabled && !triggerOnModify)
        Update(nullptr);
}

void CMultipleCaptureCurveLink::Update(IMultipleCurveLinkSource* changedSource)
{
    const int count = static_cast<int>(sources.size());
    // The operands are clones made here; an operation that does not own its
    // operands leaves them to this list.
    std::vector<std::unique_ptr<Math::IFunction>> borrowed;
    const bool owned = operation->GetOwnership() == 1;
    operation->SetCount(0);
    operation->SetCount(count);
    for (int i = 0; i < count; ++i)
    {
        Math::IFunction* clone = sources[static_cast<std::size_t>(i)]->source->GetValue().Clone();
        if (!owned)
            borrowed.emplace_back(clone);
        operation->SetFunction(i, clone);
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        IMultipleCurveLinkTarget* target = targets[i].target;
        // A curve may be source and target at once; writing to the one that just changed would
        // replace its new value with the combined result.
        if (changedSource && static_cast<IMultipleCurveLinkSource*>(target) == changedSource)
            continue;
        target->SetValue(*operation);
    }
    // Has to run before `borrowed` goes out of scope, otherwise an operation that does not own its
    // operands would be left pointing at deleted clones.
    operation->SetCount(0);
}

} // namespace Velmo::DataModel::Objects
