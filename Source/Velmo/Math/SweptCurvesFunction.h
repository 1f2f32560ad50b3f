#pragma once

#include <vector>

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/SweptHistory.h"

namespace Velmo::Math {

// The recent history of a curve, read back as a surface: Evaluate(x, y) at x <= 0 seconds
// before the newest curve interpolates linearly, at y, between the curves recorded around
// that time; x >= 0 gives the newest curve at y; no history gives the default function at y.
// Holds clones of the recorded curves and of the default function (never null). A slot
// without a curve (possible only after corrupt stored data) evaluates as the default.
// No lock: AddPoint, Reset and DeSerialize must not overlap an evaluation. Copies hold
// clones.
class CSweptCurvesFunction : public IBinaryFunction
{
public:
    static constexpr char ClassId[] = "{D4E5AB2C-72BD-446e-BC18-BA7745DCA94A}";

    CSweptCurvesFunction();
    CSweptCurvesFunction(const CSweptCurvesFunction& other);
    CSweptCurvesFunction& operator=(const CSweptCurvesFunction&) = delete;
    ~CSweptCurvesFunction() override;

    // As CSweptValues::Reset; the held curves are destroyed.
    void Reset(unsigned capacity);
    // Records a clone of `curve`, destroying the curve it overwrites. False, storing
    // nothing, when `time` is not after the newest point's or the object has no capacity.
    bool AddPoint(double time, const IFunction& curve);
    void SetDuration(double seconds) { m_duration = seconds; }
    // Replaces the default function by a clone of `function`.
    void SetDefaultFunction(const IFunction& function);

    double GetDuration() const { return m_duration; }
    const IFunction& GetDefaultFunction() const { return *m_defaultValue; }
    int GetCapacity() const { return static_cast<int>(m_values.size()); }
    int GetPointsCount() const { return m_pointsCount; }
    double GetPointsPerSecond() const { return m_pointsPerSecond; }

    double Evaluate(double x, double y) const override;
    IBinaryFunction* Clone() const override { return new CSweptCurvesFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // As CSweptValues::DeSerialize, except that "version" does not count; stored curves of
    // the class already in a slot read in place, and a stored null keeps the slot's curve.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    const IFunction& CurveAt(int slot) const
    {
        const IFunction* curve = m_values[static_cast<std::size_t>(slot & m_mask)];
        return curve != nullptr ? *curve : *m_defaultValue;
    }
    void DestroyCurves();
    void ResetDefault();
    void MakeEmpty();

    IFunction* m_defaultValue;
    std::vector<IFunction*> m_values;
    Detail::CSweptDoubles m_times;
    int m_currentIndex = -1;
    int m_mask = 0;
    int m_pointsCount = 0;
    double m_duration = 0.0;
    double m_pointsPerSecond = 0.0;
};

} // namespace Velmo::Math
