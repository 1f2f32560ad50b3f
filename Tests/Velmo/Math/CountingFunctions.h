#pragma once

// Registered function objects of the three kinds that count their live instances, so that
// ownership tests see every object a holder leaks or destroys. Stored content: "scale" and
// "offset" (doubles), both required on a complete stream.

#include <functional>
#include <utility>

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace VelmoTests {

struct SLiveCount
{
    static inline int live = 0;
};

// scale * x + offset
class CCountingFunction : public Velmo::Math::IFunction
{
public:
    static constexpr char ClassId[] = "{3C9A1F52-6B7E-4D08-A2C4-915E7F3B60D1}";

    explicit CCountingFunction(double scale = 1.0, double offset = 0.0) : scale(scale), offset(offset) { ++SLiveCount::live; }
    CCountingFunction(const CCountingFunction& other) : IFunction(), scale(other.scale), offset(other.offset)
    {
        ++SLiveCount::live;
    }
    ~CCountingFunction() override { --SLiveCount::live; }

    double Evaluate(double x) const override { return scale * x + offset; }
    IFunction* Clone() const override { return new CCountingFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("scale", scale) && stream.WriteDouble("offset", offset);
    }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream& stream) override
    {
        const bool scaleRead = stream.ReadDouble("scale", &scale);
        const bool offsetRead = stream.ReadDouble("offset", &offset);
        return (scaleRead && offsetRead) || stream.IsPartial();
    }

    double scale;
    double offset;
};

// scale * x + offset * y
class CCountingBinaryFunction : public Velmo::Math::IBinaryFunction
{
public:
    static constexpr char ClassId[] = "{8E24B6D3-0F5A-4C71-9B3E-6A1D2C8F47E5}";

    explicit CCountingBinaryFunction(double scale = 1.0, double offset = 1.0) : scale(scale), offset(offset)
    {
        ++SLiveCount::live;
    }
    CCountingBinaryFunction(const CCountingBinaryFunction& other)
        : IBinaryFunction(), scale(other.scale), offset(other.offset)
    {
        ++SLiveCount::live;
    }
    ~CCountingBinaryFunction() override { --SLiveCount::live; }

    double Evaluate(double x, double y) const override { return scale * x + offset * y; }
    IBinaryFunction* Clone() const override { return new CCountingBinaryFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("scale", scale) && stream.WriteDouble("offset", offset);
    }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream& stream) override
    {
        const bool scaleRead = stream.ReadDouble("scale", &scale);
        const bool offsetRead = stream.ReadDouble("offset", &offset);
        return (scaleRead && offsetRead) || stream.IsPartial();
    }

    double scale;
    double offset;
};

// scale + offset
class CCountingConstant : public Velmo::Math::IConstant
{
public:
    static constexpr char ClassId[] = "{F1D7408C-5E93-4B2A-8C6F-27B0A9E3D514}";

    explicit CCountingConstant(double scale = 0.0, double offset = 0.0) : scale(scale), offset(offset) { ++SLiveCount::live; }
    CCountingConstant(const CCountingConstant& other) : IConstant(), scale(other.scale), offset(other.offset)
    {
        ++SLiveCount::live;
    }
    ~CCountingConstant() override { --SLiveCount::live; }

    double GetValue() const override { return scale + offset; }
    IConstant* Clone() const override { return new CCountingConstant(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteDouble("scale", scale) && stream.WriteDouble("offset", offset);
    }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream& stream) override
    {
        const bool scaleRead = stream.ReadDouble("scale", &scale);
        const bool offsetRead = stream.ReadDouble("offset", &offset);
        return (scaleRead && offsetRead) || stream.IsPartial();
    }

    double scale;
    double offset;
};

// Checks at the end of a test that every counted object made during it is gone again.
class CLiveCountGuard
{
public:
    CLiveCountGuard() : m_start(SLiveCount::live) {}
    int Made() const { return SLiveCount::live - m_start; }

private:
    int m_start;
};

// Writes whatever the function writes; builds hand-made (corrupt) stored forms.
class CWriteWith : public Velmo::Serialization::ISerialize
{
public:
    explicit CWriteWith(std::function<bool(Velmo::Serialization::IWriteDataStream&)> write) : m_write(std::move(write)) {}
    bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override { return m_write(stream); }

private:
    std::function<bool(Velmo::Serialization::IWriteDataStream&)> m_write;
};

} // namespace VelmoTests
