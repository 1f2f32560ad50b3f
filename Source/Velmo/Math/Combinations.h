#pragma once

// The three combinations: two members of one kind joined by a combining function.
// See TNFunctionsCombination for ownership, storage and thread rules.

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/NFunctionsCombination.h"

namespace Velmo::Math {

extern template class TNFunctionsCombination<IConstant>;
extern template class TNFunctionsCombination<IFunction>;
extern template class TNFunctionsCombination<IBinaryFunction>;

// combineFunction(func1 value, func2 value). Made by its factory with two owned zero
// constants joined by an owned Average.
class CConstantsCombination : public TNFunctionsCombination<IConstant>
{
public:
    static constexpr char ClassId[] = "{5145420A-1DCF-449e-8AC4-0006CF96D0F2}";

    CConstantsCombination();
    CConstantsCombination(IConstant* func1, IConstant* func2, IBinaryFunction* combineFunction, int ownership)
        : TNFunctionsCombination(func1, func2, combineFunction, ownership)
    {
    }
    CConstantsCombination(const CConstantsCombination& other) = default;

    double GetValue() const override;
    IConstant* Clone() const override { return new CConstantsCombination(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // A zero constant.
    IConstant* CreateDefaultFunction() const override;
};

// f(x) = combineFunction(func1(x), func2(x)). Made by its factory with the shared Identity
// twice and the shared Average, none owned (so it evaluates to x).
class CFunctionsCombination : public TNFunctionsCombination<IFunction>
{
public:
    static constexpr char ClassId[] = "{FA439331-DF20-4e00-8922-1FEEE83F9B39}";

    CFunctionsCombination();
    CFunctionsCombination(IFunction* func1, IFunction* func2, IBinaryFunction* combineFunction, int ownership)
        : TNFunctionsCombination(func1, func2, combineFunction, ownership)
    {
    }
    CFunctionsCombination(const CFunctionsCombination& other) = default;

    double Evaluate(double x) const override;
    IFunction* Clone() const override { return new CFunctionsCombination(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // A clone of the shared Identity.
    IFunction* CreateDefaultFunction() const override;
};

// f(x, y) = combineFunction(func1(x, y), func2(x, y)). Made by its factory with the shared
// Average as all three members, none owned.
class CBinaryFunctionsCombination : public TNFunctionsCombination<IBinaryFunction>
{
public:
    static constexpr char ClassId[] = "{A8FBFEF4-0FFE-41a6-83AC-D8B94B84AABF}";

    CBinaryFunctionsCombination();
    CBinaryFunctionsCombination(IBinaryFunction* func1, IBinaryFunction* func2, IBinaryFunction* combineFunction,
                                int ownership)
        : TNFunctionsCombination(func1, func2, combineFunction, ownership)
    {
    }
    CBinaryFunctionsCombination(const CBinaryFunctionsCombination& other) = default;

    double Evaluate(double x, double y) const override;
    IBinaryFunction* Clone() const override { return new CBinaryFunctionsCombination(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // A clone of the shared Average.
    IBinaryFunction* CreateDefaultFunction() const override;
};

} // namespace Velmo::Math
