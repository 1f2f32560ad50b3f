#pragma once

// A one-variable function applied to the result of a constant or of a two-variable
// function. Each member sits in its own holder with its own ownership flag; members are never
// null. Evaluation only reads the members; DeSerialize and destruction must not overlap it.

#include "Velmo/Core/Ownership.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Math {

// function(constFunction value). Stored keys: "function", "constFunction". Made by its
// factory with an owned clone of Identity and an owned zero constant.
class CConstantComposition : public IConstant
{
public:
    static constexpr char ClassId[] = "{83F37E7C-0ABF-4083-9F35-DD6310CC0951}";

    CConstantComposition();
    // Both holders take `ownership`.
    CConstantComposition(IFunction* function, IConstant* constFunction, int ownership)
        : m_function(function, ownership), m_constFunction(constFunction, ownership)
    {
    }
    // The copy owns clones of both members.
    CConstantComposition(const CConstantComposition& other) = default;
    CConstantComposition& operator=(const CConstantComposition&) = delete;

    const Core::TOwnershipWithClone<IFunction>& GetFunction() const { return m_function; }
    const Core::TOwnershipWithClone<IConstant>& GetConstFunction() const { return m_constFunction; }

    double GetValue() const override { return m_function.object->Evaluate(m_constFunction.object->GetValue()); }
    IConstant* Clone() const override { return new CConstantComposition(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // True only when both keys were read, even from a partial stream. An unreadable key of
    // a complete stream installs its default: the shared Identity (not owned) for
    // "function", an owned zero constant for "constFunction".
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    Core::TOwnershipWithClone<IFunction> m_function;
    Core::TOwnershipWithClone<IConstant> m_constFunction;
};

// f(x, y) = function(binaryFunction(x, y)). Stored keys: "function", "binaryFunction".
// Made by its factory with the shared Identity and the shared Average, neither owned.
class CBinaryFunctionComposition : public IBinaryFunction
{
public:
    static constexpr char ClassId[] = "{D9BEEC6F-C530-46c7-A19C-FF009E5E2C26}";

    CBinaryFunctionComposition();
    // Both holders take `ownership`.
    CBinaryFunctionComposition(IFunction* function, IBinaryFunction* binaryFunction, int ownership)
        : m_function(function, ownership), m_binaryFunction(binaryFunction, ownership)
    {
    }
    // The copy owns clones of both members.
    CBinaryFunctionComposition(const CBinaryFunctionComposition& other) = default;
    CBinaryFunctionComposition& operator=(const CBinaryFunctionComposition&) = delete;

    const Core::TOwnershipWithClone<IFunction>& GetFunction() const { return m_function; }
    const Core::TOwnershipWithClone<IBinaryFunction>& GetBinaryFunction() const { return m_binaryFunction; }

    double Evaluate(double x, double y) const override
    {
        return m_function.object->Evaluate(m_binaryFunction.object->Evaluate(x, y));
    }
    IBinaryFunction* Clone() const override { return new CBinaryFunctionComposition(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // True when both keys were read or the stream is partial. An unreadable key of a
    // complete stream installs the shared Identity or Average, not owned.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    Core::TOwnershipWithClone<IFunction> m_function;
    Core::TOwnershipWithClone<IBinaryFunction> m_binaryFunction;
};

} // namespace Velmo::Math
