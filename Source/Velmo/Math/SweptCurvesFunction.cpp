/*
 * Records curves against time in a ring buffer and evaluates them as a function of two variables:
 * x picks the moment, y the position on the curve. m_values and m_times run in parallel under one
 * slot number, which m_mask wraps into the buffer. Reset or a valid DeSerialize has to supply a
 * capacity before AddPoint accepts anything; Evaluate then finds the two slots around the wanted
 * time and blends their results. Stored state is checked as a whole after reading and emptied if
 * its parts do not fit together.
 */
#include "Velmo/Math/SweptCurvesFunction.h"

#include <algorithm>

#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionSlots.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math {

CSweptCurvesFunction::CSweptCurvesFunction() : m_defaultValue(new CConstantFunction(0.0))
{
}

// m_values starts as nulls of the right size and is then filled by cloning, because copying the
// pointers would make two objects delete the same curves. Unused slots stay null.
CSweptCurvesFunction::CSweptCurvesFunction(const CSweptCurvesFunction& other)
    : IBinaryFunction(), m_defaultValue(other.m_defaultValue->Clone()), m_values(other.m_values.size(), nullptr),
      m_times(other.m_times), m_currentIndex(other.m_currentIndex), m_mask(other.m_mask),
      m_pointsCount(other.m_pointsCount), m_duration(other.m_duration), m_pointsPerSecond(other.m_pointsPerSecond)
{
    for (std::size_t slot = 0; slot < m_values.size(); ++slot)
        if (other.m_values[slot] != nullptr)
            m_values[slot] = other.m_values[slot]->Clone();
}

CSweptCurvesFunction::~CSweptCurvesFunction()
{
    DestroyCurves();
    delete m_defaultValue;
}

void CSweptCurvesFunction::DestroyCurves()
{
    for (IFunction*& curve : m_values)
    {
        delete curve;
        curve = nullptr;
    }
}

void CSweptCurvesFunction::ResetDefault()
{
    delete m_defaultValue;
    m_defaultValue = new CConstantFunction(0.0);
}

void CSweptCurvesFunction::Reset(unsigned capacity)
{
    DestroyCurves();
    const int size = Detail::RoundSweptCapacity(capacity);
    m_values.assign(static_cast<std::size_t>(size), nullptr);
    m_times.SetSize(size, true);
    std::fill(m_times.data, m_times.data + size, 0.0);
    m_pointsCount = 0;
    m_mask = size - 1;
    m_currentIndex = -1;
}

bool CSweptCurvesFunction::AddPoint(double time, const IFunction& curve)
{
    // Before Reset there are no slots, yet the index sum below would still give 0 and reach into
    // an empty vector.
    if (m_values.empty())
        return false;
    if (m_currentIndex != -1 && !(time > m_times[m_currentIndex & m_mask]))
        return false;
    // Cloning comes before the counters change, so a Clone that throws leaves the history as it
    // was.
    IFunction* copy = curve.Clone();
    m_pointsCount = std::min(m_pointsCount + 1, m_mask + 1);
    // With 4 slots full and the newest in slot 3, the next is (3 + 1) & 3 = 0, which holds the
    // oldest curve, deleted below. The count stays at min(5, 4) = 4.
    m_currentIndex = (m_currentIndex + 1) & m_mask;
    IFunction*& slot = m_values[static_cast<std::size_t>(m_currentIndex)];
    delete slot;
    slot = copy;
    m_times[m_currentIndex] = time;
    if (m_pointsCount > 1)
        m_pointsPerSecond =
            (m_pointsCount - 1) / (time - m_times[(m_currentIndex - m_pointsCount + 1) & m_mask]);
    return true;
}

void CSweptCurvesFunction::SetDefaultFunction(const IFunction& function)
{
    // Cloned before the delete because the argument may be the current default, which
    // GetDefaultFunction hands out by reference.
    IFunction* copy = function.Clone();
    delete m_defaultValue;
    m_defaultValue = copy;
}

double CSweptCurvesFunction::Evaluate(double x, double y) const
{
    if (m_pointsCount == 0)
        return m_defaultValue->Evaluate(y);
    if (x >= 0.0)
        return CurveAt(m_currentIndex).Evaluate(y);
    if (m_pointsCount == 1)
        return m_defaultValue->Evaluate(y);
    double t = 0.0;
    const int i =
        Detail::FindSweptSegment(m_times.data, m_currentIndex, m_pointsCount, m_mask, m_pointsPerSecond, x, t);
    if (i == m_currentIndex - m_pointsCount)
        return m_defaultValue->Evaluate(y);
    // CurveAt masks its argument, so i may be negative: with the newest in slot 0, 4 points and
    // mask 3, the window runs from -3 to 0, and i = -3 means slot 1.
    const double a = CurveAt(i).Evaluate(y);
    const double b = CurveAt(i + 1).Evaluate(y);
    return Detail::InterpolateSwept(t, m_times[i & m_mask], m_times[(i + 1) & m_mask], a, b);
}

bool CSweptCurvesFunction::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteInt("version", 1);
    written = stream.WriteObject("values", Detail::CFunctionSlotsWriter(m_values, "value")) && written;
    written = stream.WriteObject("times", Serialization::TVectorSerializer<Detail::CSweptDoubles>(m_times, "time")) &&
              written;
    written = stream.WriteInt("currentIndex", m_currentIndex) && written;
    written = stream.WriteInt("mask", m_mask) && written;
    written = stream.WriteInt("pointsCount", m_pointsCount) && written;
    written = stream.WriteDouble("duration", m_duration) && written;
    written = stream.WriteDouble("pointsPerSecond", m_pointsPerSecond) && written;
    written = stream.WriteObject("defaultValue", Serialization::CTypeSerializer(m_defaultValue)) && written;
    return written;
}

bool CSweptCurvesFunction::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    std::int32_t version = 0;
    stream.ReadInt("version", &version);

    bool complete = true;
    Detail::CFunctionSlotsReader curvesReader(m_values, "value");
    if (stream.ReadObject("values", curvesReader))
    {
        // Curves beyond the stored count are deleted while m_values still holds them, since the
        // resize would only drop the bare pointers. A larger count adds null slots instead.
        const std::size_t count = curvesReader.slots.size();
        for (std::size_t slot = count; slot < m_values.size(); ++slot)
            delete m_values[slot];
        m_values.resize(count, nullptr);
        for (std::size_t slot = 0; slot < count; ++slot)
        {
            IFunction* read = curvesReader.slots[slot];
            // An equal pointer means the slot's own curve was read in place; deleting it would
            // leave the slot dangling.
            if (read != nullptr && read != m_values[slot])
            {
                delete m_values[slot];
                m_values[slot] = read;
            }
        }
    }
    else
    {
        curvesReader.DestroyCreated();
        complete = false;
    }

    Detail::CSweptDoublesReader timesReader(m_times, "time");
    if (!stream.ReadObject("times", timesReader))
    {
        complete = false;
        // On a complete stream, empty times cannot match a mask of at least 1, so the layout check
        // below empties the whole object.
        if (!partial)
            m_times.SetSize(0, true);
    }
    complete = Detail::ReadSweptKey(stream, "currentIndex", m_currentIndex) && complete;
    complete = Detail::ReadSweptKey(stream, "mask", m_mask) && complete;
    complete = Detail::ReadSweptKey(stream, "pointsCount", m_pointsCount) && complete;
    complete = Detail::ReadSweptKey(stream, "duration", m_duration) && complete;
    complete = Detail::ReadSweptKey(stream, "pointsPerSecond", m_pointsPerSecond) && complete;

    // The default is owned, so the reader may replace (and destroy) it; it must never stay
    // null, a stored null included.
    Serialization::TRuntimeDeSerializer<IFunction> defaultReader(&m_defaultValue, nullptr, 1);
    const bool defaultRead = stream.ReadObject("defaultValue", defaultReader) && m_defaultValue != nullptr;
    if (!defaultRead)
    {
        complete = false;
        if (!partial || m_defaultValue == nullptr)
            ResetDefault();
    }

    // Runs after the keys are read because it compares them with each other; a partial stream may
    // have changed the mask but not the sizes.
    if (!Detail::IsValidSweptLayout(static_cast<int>(m_values.size()), m_times.GetSize(), m_mask, m_currentIndex,
                                    m_pointsCount))
    {
        Detail::LogInvalidSweptLayout("swept curves");
        MakeEmpty();
        complete = false;
    }
    // A corrupt stored count fails the read even on a partial stream.
    return (complete || partial) && !curvesReader.IsRefused() && !timesReader.IsRefused();
}

// Leaves no capacity, so AddPoint refuses points until Reset, and Evaluate returns the fresh
// default of 0 whatever x and y are. Duration and rate keep their values.
void CSweptCurvesFunction::MakeEmpty()
{
    DestroyCurves();
    m_values.clear();
    m_times.SetSize(0, true);
    m_currentIndex = 0;
    m_mask = 0;
    m_pointsCount = 0;
    ResetDefault();
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CSweptCurvesFunction, Velmo::Math::IBinaryFunction>;
