#pragma once

#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/NFunctionsAggregate.h"

namespace Velmo::Math {

namespace Detail {

// Class id of the list operation folding with F; only the four operations have one.
template <double (*F)(double, double)>
struct TOperationClassId;
template <>
struct TOperationClassId<&FunctionsLibrary::Sum>
{
    static constexpr char value[] = "{B8280134-87FF-44ae-809E-1B645160B214}";
};
template <>
struct TOperationClassId<&FunctionsLibrary::Product>
{
    static constexpr char value[] = "{3D5E106B-C306-476c-8817-24E755168A5C}";
};
template <>
struct TOperationClassId<&FunctionsLibrary::Difference>
{
    static constexpr char value[] = "{F95377FF-6828-4a2d-8CB9-2A63C47EA65D}";
};
template <>
struct TOperationClassId<&FunctionsLibrary::Division>
{
    static constexpr char value[] = "{41B8F3B2-540C-4c85-B874-FFA435C71129}";
};

} // namespace Detail

// Every entry evaluated at the same x, the results folded from the left with F:
// F(F(f0(x), f1(x)), f2(x)) ... A null entry is skipped; a null first entry starts the fold
// at 0, and an empty list gives 0. Made by its factory empty and not owning.
template <double (*F)(double, double)>
class TFunctionsOperation : public TNFunctionsAggregate<IFunction>
{
public:
    static constexpr const char* ClassId = Detail::TOperationClassId<F>::value;

    explicit TFunctionsOperation(int count = 0, int ownership = 0) : TNFunctionsAggregate(count, ownership) {}
    TFunctionsOperation(const TFunctionsOperation& other) = default;

    double Evaluate(double x) const override
    {
        const std::size_t count = m_functions.size();
        if (count == 0)
            return 0.0;
        double result = m_functions[0] != nullptr ? m_functions[0]->Evaluate(x) : 0.0;
        for (std::size_t index = 1; index < count; ++index)
            if (const IFunction* entry = m_functions[index])
                result = F(result, entry->Evaluate(x));
        return result;
    }
    TFunctionsOperation* DoClone() const override { return new TFunctionsOperation(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

extern template class TFunctionsOperation<&FunctionsLibrary::Sum>;
extern template class TFunctionsOperation<&FunctionsLibrary::Product>;
extern template class TFunctionsOperation<&FunctionsLibrary::Difference>;
extern template class TFunctionsOperation<&FunctionsLibrary::Division>;

} // namespace Velmo::Math
