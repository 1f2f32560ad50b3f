#pragma once

#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/MultipleCaptureObjectLink.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Reverse.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

using IMultipleParamLinkSource = TIConstCaptureObject<double, IConstParamInfo>;
using IMultipleParamLinkTarget = TICaptureObject<double, IConstParamInfo>;

// Folds the values (or positions) of the sources, in list order, into one
// number. Called only with at least one value.
using MuxFunction = double (*)(Containers::IConstIterator<Core::TIConstValue<double>>& values);

// Several params drive several params: a mux function folds the sources'
// values, or their positions in 0..1 when normalized, into one number that
// goes through the mapping function, is clamped to 0..1 when normalized, and
// is turned upside down (1 - v) with reverse. Writes happen only while the
// changed source (or, for a recompute, the folded value) lies inside the
// trigger range of the bounds in use. One thread at a time.
class CMultipleCaptureParamLink
    : public TMultipleCaptureObjectLink<IMultipleParamLinkSource, IMultipleParamLinkTarget>,
      public virtual IReverse
{
public:
    CMultipleCaptureParamLink();
    ~CMultipleCaptureParamLink() override;

    // The fold by its skin name ("max", "min", "mean", "-max", "-min",
    // "-mean", "=", "<", "<=", ">", ">="); null for any other text.
    static MuxFunction FindMuxFunction(const char* name);

    static double MuxMax(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxMin(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxMean(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxNegativeMax(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxNegativeMin(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxNegativeMean(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    // 1.0 when the relation holds between each value and the next, else 0.0.
    // A pair holding a NaN counts as equal and fails the order relations.
    static double MuxEqual(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxIncreasing(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxNotDecreasing(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxDecreasing(Containers::IConstIterator<Core::TIConstValue<double>>& values);
    static double MuxNotIncreasing(Containers::IConstIterator<Core::TIConstValue<double>>& values);

    // A null fold makes the link write nothing.
    void SetMuxFunction(MuxFunction mux);
    void SetTriggerMin(double value) { triggerMin = value; }
    void SetTriggerMax(double value) { triggerMax = value; }
    void SetUseTriggerMin(bool use) { useTriggerMin = use; }
    void SetUseTriggerMax(bool use) { useTriggerMax = use; }
    void SetNormalized(bool normalized);
    // The forward curve of a response-curve kind (a shared library function).
    void SetResponseCurve(int kind);
    // Ownership 1: the link destroys the function when it is replaced or with
    // the link. The identity is used while no function is set. Recomputes
    // unless triggerOnModify, enabled or not.
    void SetFunction(const Math::IFunction* function, int ownership);

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return reverse; }
    Core::IEventProvider& GetReverseChangedEvent() override { return reverseChangedEvent; }

protected:
    void Update(IMultipleParamLinkSource* changedSource) override;

    // The folded value; with `apply`, mapped and reversed too.
    double Compute(bool apply) const;
    // Whether a change of `source` (null: the folded value) lies inside the
    // trigger range.
    bool IsTriggered(IMultipleParamLinkSource* source) const;
    bool IsSource(const IMultipleParamLinkSource* object) const;

    Core::TOwnership<const Math::IFunction> function;
    bool reverse = false;
    MuxFunction muxFunction;
    Core::CEventProvider reverseChangedEvent;
    bool normalized = false;
    double triggerMin = 0;
    double triggerMax = 0;
    bool useTriggerMin = false;
    bool useTriggerMax = false;

private:
    void Reapply();
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TMultipleCaptureObjectLink<
    Velmo::DataModel::Objects::IMultipleParamLinkSource, Velmo::DataModel::Objects::IMultipleParamLinkTarget>;
