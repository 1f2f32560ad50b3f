#pragma once

#include "Velmo/Math/NFunctionsAggregate.h"

namespace Velmo::Math {

// The chain f(n-1)(...f1(f0(x))): entry 0 is applied first, a null entry acts as the
// identity, an empty chain returns x. Made by its factory empty and not owning.
class CFunctionsComposition : public TNFunctionsAggregate<IFunction>
{
public:
    static constexpr char ClassId[] = "{C6B18AB7-10C4-46c3-975E-91255060ECA9}";

    explicit CFunctionsComposition(int count = 0, int ownership = 0) : TNFunctionsAggregate(count, ownership) {}
    CFunctionsComposition(const CFunctionsComposition& other) = default;

    double Evaluate(double x) const override
    {
        double value = x;
        for (const IFunction* entry : m_functions)
            if (entry != nullptr)
                value = entry->Evaluate(value);
        return value;
    }
    CFunctionsComposition* DoClone() const override { return new CFunctionsComposition(*this); }
    const char* GetTypeId() const override { return ClassId; }
};

} // namespace Velmo::Math
