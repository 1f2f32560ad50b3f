/*
 * Folds the source params into one number and writes it to the target params. Update first asks
 * IsTriggered whether the change lies in the trigger range, then lets Compute fold, map, clamp and
 * reverse, and finally converts the result for each target. The folds read through an iterator, so
 * the same functions serve raw values and normalized positions. A null changed source stands for a
 * recompute after a setting changed, and then the folded value, not one source, is tested against
 * the range.
 */
#include "Velmo/DataModel/Objects/MultipleCaptureParamLink.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/ScaleFunctions.h"

template class Velmo::DataModel::TMultipleCaptureObjectLink<Velmo::DataModel::Objects::IMultipleParamLinkSource,
                                                            Velmo::DataModel::Objects::IMultipleParamLinkTarget>;

namespace Velmo::DataModel::Objects
{

namespace
{
using IValueIterator = Containers::IConstIterator<Core::TIConstValue<double>>;
using SourceList = std::vector<std::unique_ptr<CMultipleCaptureParamLink::SourceItem>>;

// The sources' own values, in list order.
class CSourceValuesIterator : public IValueIterator
{
public:
    explicit CSourceValuesIterator(const SourceList& sources) : m_sources(sources) {}
    bool IsAtEnd() const override { return m_index >= m_sources.size(); }
    void Stop() override { m_index = m_sources.size(); }
    void Begin() override { m_index = 0; }
    void Next() override { ++m_index; }
    // Does no bounds check, so it may be called only while IsAtEnd is false.
    const Core::TIConstValue<double>* Get() const override { return m_sources[m_index]->source; }

private:
    const SourceList& m_sources;
    std::size_t m_index = 0;
};

// Walks the positions that Compute prepares for a normalized fold; the array is borrowed and must
// outlive the iterator.
class CValueArrayIterator : public IValueIterator
{
public:
    CValueArrayIterator(const Core::TValue<double>* values, std::size_t count) : m_values(values), m_count(count) {}
    bool IsAtEnd() const override { return m_index >= m_count; }
    void Stop() override { m_index = m_count; }
    void Begin() override { m_index = 0; }
    void Next() override { ++m_index; }
    const Core::TIConstValue<double>* Get() const override { return &m_values[m_index]; }

private:
    const Core::TValue<double>* m_values;
    std::size_t m_count;
    std::size_t m_index = 0;
};

// Keeps a running result and replaces it when `keepNext(result, next)` is true. For max, 3, 7, 5
// goes 3, then 7, and 5 is rejected. With the strict comparisons used here, a later NaN is
// skipped, but a NaN in first place stays as the result. No values give 0.0.
template <class Keep>
double Fold(IValueIterator& values, Keep keepNext)
{
    values.Begin();
    if (values.IsAtEnd())
        return 0.0;
    double result = values.Get()->GetValue();
    for (values.Next(); !values.IsAtEnd(); values.Next())
    {
        const double next = values.Get()->GetValue();
        if (keepNext(result, next))
            result = next;
    }
    return result;
}

// Tests neighbouring pairs only and stops at the first that fails: for "<", 1, 2, 2 passes 1 < 2,
// fails 2 < 2 and gives 0.0. A single value has no pair to fail and gives 1.0, as does an empty
// list.
template <class Holds>
double Compare(IValueIterator& values, Holds holds)
{
    values.Begin();
    if (values.IsAtEnd())
        return 1.0;
    double previous = values.Get()->GetValue();
    for (values.Next(); !values.IsAtEnd(); values.Next())
    {
        const double next = values.Get()->GetValue();
        if (!holds(previous, next))
            return 0.0;
        previous = next;
    }
    return 1.0;
}

const Math::IFunction* Identity()
{
    return Math::TFunction<&Math::FunctionsLibrary::Identity>::GetInstance();
}
} // namespace

double CMultipleCaptureParamLink::MuxMax(IValueIterator& values)
{
    return Fold(values, [](double result, double next) { return next > result; });
}

double CMultipleCaptureParamLink::MuxMin(IValueIterator& values)
{
    return Fold(values, [](double result, double next) { return next < result; });
}

double CMultipleCaptureParamLink::MuxMean(IValueIterator& values)
{
    double sum = 0.0;
    int count = 0;
    for (values.Begin(); !values.IsAtEnd(); values.Next())
    {
        sum += values.Get()->GetValue();
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

double CMultipleCaptureParamLink::MuxNegativeMax(IValueIterator& values)
{
    return -MuxMax(values);
}

// The sign is changed after the fold, not on the inputs: 2 and 5 give -2, whereas the minimum of
// -2 and -5 would be -5.
double CMultipleCaptureParamLink::MuxNegativeMin(IValueIterator& values)
{
    return -MuxMin(values);
}

double CMultipleCaptureParamLink::MuxNegativeMean(IValueIterator& values)
{
    return -MuxMean(values);
}

double CMultipleCaptureParamLink::MuxEqual(IValueIterator& values)
{
    return Compare(values, [](double a, double b) { return !(a < b) && !(a > b); });
}

double CMultipleCaptureParamLink::MuxIncreasing(IValueIterator& values)
{
    return Compare(values, [](double a, double b) { return a < b; });
}

double CMultipleCaptureParamLink::MuxNotDecreasing(IValueIterator& values)
{
    return Compare(values, [](double a, double b) { return a <= b; });
}

double CMultipleCaptureParamLink::MuxDecreasing(IValueIterator& values)
{
    return Compare(values, [](double a, double b) { return a > b; });
}

double CMultipleCaptureParamLink::MuxNotIncreasing(IValueIterator& values)
{
    return Compare(values, [](double a, double b) { return a >= b; });
}

// Names are matched exactly, including case.
MuxFunction CMultipleCaptureParamLink::FindMuxFunction(const char* name)
{
    static const struct
    {
        const char* name;
        MuxFunction function;
    } table[] = {{"max", &MuxMax},          {"min", &MuxMin},           {"mean", &MuxMean},
                 {"-max", &MuxNegativeMax}, {"-min", &MuxNegativeMin},  {"-mean", &MuxNegativeMean},
                 {"=", &MuxEqual},          {"<", &MuxIncreasing},      {"<=", &MuxNotDecreasing},
                 {">", &MuxDecreasing},     {">=", &MuxNotIncreasing}};
    if (!name)
        return nullptr;
    for (const auto& entry : table)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    return nullptr;
}

CMultipleCaptureParamLink::CMultipleCaptureParamLink()
    : function(Identity(), 0), muxFunction(&CMultipleCaptureParamLink::MuxMax)
{
}

CMultipleCaptureParamLink::~CMultipleCaptureParamLink() = default;

// Passes null because no source changed, so even a target that is also a source can be rewritten.
void CMultipleCaptureParamLink::Reapply()
{
    if (enabled && !triggerOnModify)
        Update(nullptr);
}

void CMultipleCaptureParamLink::SetMuxFunction(MuxFunction mux)
{
    muxFunction = mux;
    Reapply();
}

void CMultipleCaptureParamLink::SetNormalized(bool state)
{
    if (state == normalized)
        return;
    normalized = state;
    Reapply();
}

void CMultipleCaptureParamLink::SetReverse(bool state)
{
    if (state == reverse)
        return;
    reverse = state;
    Reapply();
    // Sent after Reapply, so listeners find any rewritten targets already up to date. It is also
    // sent when Reapply wrote nothing because the link is disabled or waits for a modification.
    reverseChangedEvent.Notify();
}

void CMultipleCaptureParamLink::SetResponseCurve(int kind)
{
    Math::IFunction* curve = nullptr;
    Math::IFunction* inverse = nullptr;
    Math::GetScaleFunctions(kind, curve, inverse);
    function.Set(curve, 0);
    Reapply();
}

void CMultipleCaptureParamLink::SetFunction(const Math::IFunction* newFunction, int ownership)
{
    function.Set(newFunction, ownership);
    if (!triggerOnModify)
        Update(nullptr);
}

// Callers must make sure `muxFunction` is not null. Example, normalized and reversed with max and
// the identity: positions 0.2 and 0.7 fold to 0.7, and the result is 0.3. Without `apply`, the
// result is the fold before mapping and reversal, which is what the trigger range is compared
// with.
double CMultipleCaptureParamLink::Compute(bool apply) const
{
    double v;
    if (!normalized)
    {
        CSourceValuesIterator values(sources);
        v = muxFunction(values);
    }
    else
    {
        const std::size_t count = sources.size();
        std::unique_ptr<Core::TValue<double>[]> positions(new Core::TValue<double>[count]);
        for (std::size_t i = 0; i < count; ++i)
        {
            const IMultipleParamLinkSource& source = *sources[i]->source;
            positions[i].SetValue(PositionOfValue(source.GetInfo(), source.GetValue()));
        }
        CValueArrayIterator values(positions.get(), count);
        v = muxFunction(values);
    }
    if (apply)
        v = (function.object ? function.object : Identity())->Evaluate(v);
    // Clamping follows the mapping, which may leave 0..1, and precedes the reversal, so that 1 - v
    // stays within 0..1 too.
    if (normalized)
        v = std::max(std::min(v, 1.0), 0.0);
    if (apply && reverse)
        v = 1.0 - v;
    return v;
}

// Both bounds are inclusive: with 2 and 5 in use, 2 and 5 pass and 5.1 does not. When normalized,
// the bounds are compared with positions, not with param values.
bool CMultipleCaptureParamLink::IsTriggered(IMultipleParamLinkSource* source) const
{
    double x;
    if (source)
        x = normalized ? PositionOfValue(source->GetInfo(), source->GetValue()) : source->GetValue();
    else if (sources.empty() || !muxFunction)
        return false;
    else
        x = Compute(false);
    // Written as a negated >= so that a NaN also counts as outside when the lower bound is in use.
    if (useTriggerMin && !(x >= triggerMin))
        return false;
    if (useTriggerMax && x > triggerMax)
        return false;
    return true;
}

bool CMultipleCaptureParamLink::IsSource(const IMultipleParamLinkSource* object) const
{
    for (const auto& item : sources)
    {
        if (item->source == object)
            return true;
    }
    return false;
}

void CMultipleCaptureParamLink::Update(IMultipleParamLinkSource* changedSource)
{
    if (sources.empty() || !muxFunction || !IsTriggered(changedSource))
        return;
    // Computed once, before any write: a target may also be a source, and writing it must not
    // alter what later targets receive.
    const double v = Compute(true);
    const bool boundInUse = useTriggerMin || useTriggerMax;
    // By index: a target's listeners may add targets.
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        IMultipleParamLinkTarget* target = targets[i].target;
        IMultipleParamLinkSource* asSource = target;
        if (changedSource && asSource == changedSource)
            continue;
        // On a recompute with a bound in use, a target that is also a source keeps its value while
        // that value is inside the range; outside it, the target is overwritten like the others.
        if (!changedSource && boundInUse && IsSource(asSource) && IsTriggered(asSource))
            continue;
        // A normalized result is a position, turned into a value through each target's own info,
        // so targets with different ranges can receive different values.
        target->SetValue(normalized ? ValueOfPosition(target->GetInfo(), v) : v);
    }
}

} // namespace Velmo::DataModel::Objects
