#pragma once

// The if-functions of the three kinds. See TIfFunction for storage, ownership and thread
// rules. A condition counts as true when it is neither 0 nor NaN.

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/IfFunction.h"

namespace Velmo::Math {

extern template class TIfFunction<IConstant>;
extern template class TIfFunction<IFunction>;
extern template class TIfFunction<IBinaryFunction>;

// Made by its factory with three shared zero constants, not owned.
class CConstantsIf : public TIfFunction<IConstant>
{
public:
    static constexpr char ClassId[] = "{549EE09F-9F56-4242-88D7-AE4A6F915E8B}";

    CConstantsIf();
    CConstantsIf(IConstant* condition, IConstant* thenPart, IConstant* elsePart, int owned)
        : TIfFunction(condition, thenPart, elsePart, owned)
    {
    }
    CConstantsIf(const CConstantsIf& other) = default;

    double GetValue() const override;
    IConstant* Clone() const override { return new CConstantsIf(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // A zero constant.
    IConstant* CreateDefaultPart() const override;
};

// Made by its factory with the shared Identity three times, not owned.
class CFunctionsIf : public TIfFunction<IFunction>
{
public:
    static constexpr char ClassId[] = "{73BD765D-A0CB-4069-8B58-A08ABA3A88F7}";

    CFunctionsIf();
    CFunctionsIf(IFunction* condition, IFunction* thenPart, IFunction* elsePart, int owned)
        : TIfFunction(condition, thenPart, elsePart, owned)
    {
    }
    CFunctionsIf(const CFunctionsIf& other) = default;

    double Evaluate(double x) const override;
    IFunction* Clone() const override { return new CFunctionsIf(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // A clone of the shared Identity.
    IFunction* CreateDefaultPart() const override;
};

// Made by its factory with the shared Average three times, not owned.
class CBinaryFunctionsIf : public TIfFunction<IBinaryFunction>
{
public:
    static constexpr char ClassId[] = "{3CBEA486-8961-436A-8448-1A70D5E80E37}";

    CBinaryFunctionsIf();
    CBinaryFunctionsIf(IBinaryFunction* condition, IBinaryFunction* thenPart, IBinaryFunction* elsePart, int owned)
        : TIfFunction(condition, thenPart, elsePart, owned)
    {
    }
    CBinaryFunctionsIf(const CBinaryFunctionsIf& other) = default;

    double Evaluate(double x, double y) const override;
    IBinaryFunction* Clone() const override { return new CBinaryFunctionsIf(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // A clone of the shared Average.
    IBinaryFunction* CreateDefaultPart() const override;
};

} // namespace Velmo::Math
