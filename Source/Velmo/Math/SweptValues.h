#pragma once

#include "Velmo/Math/Function.h"
#include "Velmo/Math/SweptHistory.h"

namespace Velmo::Math {

// The recent history of a number, read back as a function of time: Evaluate(x) at x <= 0
// seconds before the newest point interpolates linearly between the recorded points around
// that time; x >= 0 gives the newest value; no history gives the default value.
// A ring buffer whose capacity is a power of two; a new or factory-made object has no
// capacity until Reset. No lock: AddPoint, Reset and DeSerialize must not overlap an
// evaluation. Copyable.
class CSweptValues : public IFunction
{
public:
    static constexpr char ClassId[] = "{852FDB81-5DDA-4440-9598-AF98A8CFBC3D}";

    CSweptValues() = default;
    CSweptValues(const CSweptValues& other) = default;
    CSweptValues& operator=(const CSweptValues&) = delete;

    // Empties the history; the capacity becomes the smallest power of two of at least 2
    // holding `capacity` points (at most Detail::kMaxSweptCapacity).
    void Reset(unsigned capacity);
    // Records a point, overwriting the oldest when full. False, storing nothing, when `time`
    // is not after the newest point's or the object has no capacity.
    bool AddPoint(double time, double value);
    void SetDuration(double seconds) { m_duration = seconds; }
    void SetDefaultValue(double value) { m_defaultValue = value; }

    double GetDuration() const { return m_duration; }
    double GetDefaultValue() const { return m_defaultValue; }
    int GetCapacity() const { return m_values.GetSize(); }
    int GetPointsCount() const { return m_pointsCount; }
    double GetPointsPerSecond() const { return m_pointsPerSecond; }

    double Evaluate(double x) const override;
    IFunction* Clone() const override { return new CSweptValues(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // A stored layout that fails validation empties the object (no capacity); the result is
    // true when every key was read and the layout is valid, otherwise the partial flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    void MakeEmpty();

    double m_defaultValue = 0.0;
    Detail::CSweptDoubles m_values;
    Detail::CSweptDoubles m_times;
    int m_currentIndex = -1;
    int m_mask = 0;
    int m_pointsCount = 0;
    double m_duration = 0.0;
    double m_pointsPerSecond = 0.0;
};

} // namespace Velmo::Math
