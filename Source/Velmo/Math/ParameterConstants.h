#pragma once

// The value parameters of parametrized formulas. Each is stored, cloned and identified as its
// plain constant class, but keeps its value in a lock-free atomic, so that a control thread
// may set a parameter while the audio thread evaluates the formula: each read sees either the
// old or the new value, never a torn one. Several parameters set one after the other may be
// seen apart by one evaluation. Set them only through SetParameter (the plain SetValue of the
// base class is hidden, not overridden).

#include <atomic>

#include "Velmo/Math/Constant.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::Math {

static_assert(std::atomic<double>::is_always_lock_free);

class CParameterConstant : public CConstant
{
public:
    explicit CParameterConstant(double value = 0.0) : CConstant(value), m_parameter(value) {}
    CParameterConstant(const CParameterConstant& other) : CConstant(other.GetValue()), m_parameter(other.GetValue()) {}
    CParameterConstant& operator=(const CParameterConstant&) = delete;

    // Any thread.
    void SetParameter(double value) { m_parameter.store(value, std::memory_order_relaxed); }
    void SetValue(double value) { SetParameter(value); }

    double GetValue() const override { return m_parameter.load(std::memory_order_relaxed); }
    IConstant* Clone() const override { return new CParameterConstant(*this); }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::atomic<double> m_parameter;
};

class CParameterConstantFunction : public CConstantFunction
{
public:
    explicit CParameterConstantFunction(double value = 0.0) : CConstantFunction(value), m_parameter(value) {}
    CParameterConstantFunction(const CParameterConstantFunction& other)
        : CConstantFunction(other.Evaluate(0.0)), m_parameter(other.Evaluate(0.0))
    {
    }
    CParameterConstantFunction& operator=(const CParameterConstantFunction&) = delete;

    // Any thread.
    void SetParameter(double value) { m_parameter.store(value, std::memory_order_relaxed); }
    void SetValue(double value) { SetParameter(value); }

    double Evaluate(double x) const override { return m_parameter.load(std::memory_order_relaxed); }
    IFunction* Clone() const override { return new CParameterConstantFunction(*this); }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::atomic<double> m_parameter;
};

class CParameterConstantBinaryFunction : public CConstantBinaryFunction
{
public:
    explicit CParameterConstantBinaryFunction(double value = 0.0) : CConstantBinaryFunction(value), m_parameter(value)
    {
    }
    CParameterConstantBinaryFunction(const CParameterConstantBinaryFunction& other)
        : CConstantBinaryFunction(other.Evaluate(0.0, 0.0)), m_parameter(other.Evaluate(0.0, 0.0))
    {
    }
    CParameterConstantBinaryFunction& operator=(const CParameterConstantBinaryFunction&) = delete;

    // Any thread.
    void SetParameter(double value) { m_parameter.store(value, std::memory_order_relaxed); }
    void SetValue(double value) { SetParameter(value); }

    double Evaluate(double x, double y) const override { return m_parameter.load(std::memory_order_relaxed); }
    IBinaryFunction* Clone() const override { return new CParameterConstantBinaryFunction(*this); }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::atomic<double> m_parameter;
};

// The parameter constant class standing for a value parameter in formulas of kind T.
template <class T>
struct TParameterConstantOf;
template <>
struct TParameterConstantOf<IConstant>
{
    using Type = CParameterConstant;
};
template <>
struct TParameterConstantOf<IFunction>
{
    using Type = CParameterConstantFunction;
};
template <>
struct TParameterConstantOf<IBinaryFunction>
{
    using Type = CParameterConstantBinaryFunction;
};

} // namespace Velmo::Math
