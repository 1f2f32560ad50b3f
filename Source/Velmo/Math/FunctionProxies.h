#pragma once

// Stand-ins for one function that can be replaced later without rebuilding the objects that
// hold the proxy; every proxy of one formula parameter points to the same target, which the
// first of them owns. The target is never null. Evaluation only reads it; SetFunction,
// DeSerialize and destruction must not overlap an evaluation of any proxy sharing the target.

#include "Velmo/Core/Ownership.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Math {

// f(x) = value(x); the default target is the shared Identity, not owned. Stored key "value".
class CFunctionProxy : public IFunction
{
public:
    static constexpr char ClassId[] = "{709DCE8B-8C2B-44c4-AF00-EF02D7F53121}";

    // A null function installs the default target.
    explicit CFunctionProxy(IFunction* function = nullptr, int ownership = 0);
    // The copy owns a clone of the target.
    CFunctionProxy(const CFunctionProxy& other) = default;
    CFunctionProxy& operator=(const CFunctionProxy&) = delete;

    // Replaces the target, destroying the current one first when it is owned and differs
    // from `function`. A null function installs the default target.
    void SetFunction(IFunction* function, int ownership);
    const Core::TOwnershipWithClone<IFunction>& GetFunction() const { return m_value; }

    double Evaluate(double x) const override { return m_value.object->Evaluate(x); }
    IFunction* Clone() const override { return new CFunctionProxy(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // True when "value" was read or the stream is partial; an unreadable value of a complete
    // stream installs the default target.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    Core::TOwnershipWithClone<IFunction> m_value;
};

// f(x, y) = value(x, y); the default target is the shared Average, not owned. Stored key
// "value".
class CBinaryFunctionProxy : public IBinaryFunction
{
public:
    static constexpr char ClassId[] = "{3F409A8F-20F5-4531-80DA-99441215C125}";

    // A null function installs the default target.
    explicit CBinaryFunctionProxy(IBinaryFunction* function = nullptr, int ownership = 0);
    // The copy owns a clone of the target.
    CBinaryFunctionProxy(const CBinaryFunctionProxy& other) = default;
    CBinaryFunctionProxy& operator=(const CBinaryFunctionProxy&) = delete;

    // As CFunctionProxy::SetFunction.
    void SetFunction(IBinaryFunction* function, int ownership);
    const Core::TOwnershipWithClone<IBinaryFunction>& GetFunction() const { return m_value; }

    double Evaluate(double x, double y) const override { return m_value.object->Evaluate(x, y); }
    IBinaryFunction* Clone() const override { return new CBinaryFunctionProxy(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // As CFunctionProxy::DeSerialize.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    Core::TOwnershipWithClone<IBinaryFunction> m_value;
};

} // namespace Velmo::Math
