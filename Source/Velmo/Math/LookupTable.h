#pragma once

#include <cstring>

#include "Velmo/Core/ConstCount.h"
#include "Velmo/Core/Count.h"
#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Math/LookupTableInterpolators.h"

namespace Velmo::Core
{

// A function of one variable sampled at N evenly spaced points over [min, max] and evaluated
// by clamping the argument into the range and interpolating (Interpolator is one of the rules
// of LookupTableInterpolators.h). All arithmetic is done in T.
//
// Threads: no lock. Evaluate only reads and may run on several threads at once, the audio
// thread included. Every change (SetCount, SetMin, SetMax, Fill, SetValues, direct writes into
// GetData(), reading a stored record) must not overlap an evaluation on another thread: an
// owner that changes a table in use fills a copy and hands the copy over instead.
//
// Evaluate allocates nothing and reads inside the storage in every state: a table of count 0
// evaluates to 0, and a position that rounding or a degenerate range pushes outside
// [0, N - 1] is clamped back.
//
// Copyable (the samples are copied).
template <class T, class Interpolator>
class TLookupTable : public virtual Containers::IConstCount, public virtual Containers::ICount
{
public:
    using ValueType = T;
    using InterpolatorType = Interpolator;
    // Sampled by Fill; null stands for "no function".
    using SampledFunction = T (*)(T);

    static constexpr int LeadingGuards = Interpolator::LeadingGuards;
    static constexpr int TrailingGuards = Interpolator::TrailingGuards;
    static constexpr int GuardCount = LeadingGuards + TrailingGuards;

    // `count` samples over [min, max]: sampled from `f` when given, otherwise all zero.
    explicit TLookupTable(int count = 0, SampledFunction f = nullptr, T min = T(0), T max = T(0))
        : m_count(count > 0 ? count : 0), m_storage(m_count + GuardCount), m_data(m_storage.data)
    {
        if (f != nullptr)
            Fill(min, max, f);
        else
        {
            SetMin(min);
            SetMax(max);
            ZeroStorage(0);
        }
    }

    TLookupTable(const TLookupTable& other)
        : m_count(other.m_count), m_storage(other.m_storage), m_data(m_storage.data), m_min(other.m_min),
          m_max(other.m_max), m_scale(other.m_scale)
    {
    }

    TLookupTable& operator=(const TLookupTable& other)
    {
        if (this != &other)
        {
            m_count = other.m_count;
            m_storage = other.m_storage;
            m_data = m_storage.data;
            m_min = other.m_min;
            m_max = other.m_max;
            m_scale = other.m_scale;
        }
        return *this;
    }

    int GetCount() const override { return m_count; }

    // Resizes the storage to `count` samples plus the guards, keeping the entries that fit;
    // entries added by a growth are zero. The guards are not re-established (Fill and
    // SetValues do that). A negative count counts as 0.
    void SetCount(int count) override
    {
        m_count = count > 0 ? count : 0;
        const int oldSize = m_storage.size;
        m_storage.SetSize(m_count + GuardCount, true);
        m_data = m_storage.data;
        ZeroStorage(oldSize);
        UpdateScale();
    }

    void SetMin(T value)
    {
        m_min = value;
        UpdateScale();
    }

    void SetMax(T value)
    {
        m_max = value;
        UpdateScale();
    }

    T GetMin() const { return m_min; }
    T GetMax() const { return m_max; }
    // Positions per argument unit, (N - 1) / (max - min).
    T GetScale() const { return m_scale; }

    // Sets the range and samples `f` at the N points and at the range ends for the guards
    // (f is called once per stored entry). With N = 1 the only sample is f(min).
    void Fill(T min, T max, SampledFunction f)
    {
        m_min = min;
        m_max = max;
        UpdateScale();
        if (f == nullptr)
            return;
        const T step = m_count > 1 ? T(1) / T(m_count - 1) : T(0);
        const T width = max - min;
        for (int j = 0; j < LeadingGuards; ++j)
            m_data[j] = f(min);
        for (int i = 0; i < m_count; ++i)
            m_data[LeadingGuards + i] = f(T(i) * step * width + min);
        for (int j = 0; j < TrailingGuards; ++j)
            m_data[LeadingGuards + m_count + j] = f(max);
    }

    // SetCount(count), then copies `count` samples from `values` and sets the guards from the
    // end samples (to 0 when count is 0).
    void SetValues(const T* values, int count)
    {
        SetCount(count);
        if (m_count > 0 && values != nullptr)
            std::memcpy(m_data + LeadingGuards, values, size_t(m_count) * sizeof(T));
        SetGuards();
    }

    // The interpolated value at x: a NaN reads as min; arguments outside the range give the
    // end samples.
    T Evaluate(T x) const
    {
        if (m_count <= 0)
            return T(0);
        if (x != x)
            x = m_min;
        const T c = x > m_max ? m_max : (m_min > x ? m_min : x);
        return Interpolator::Interpolate(m_data, ClampPosition((c - m_min) * m_scale));
    }

    // The interpolated value at a sample position, clamped into [0, N - 1]; 0 for count 0.
    T EvaluateAtPosition(T position) const
    {
        if (m_count <= 0)
            return T(0);
        return Interpolator::Interpolate(m_data, ClampPosition(position));
    }

    // Sample i as stored, for 0 <= i < N.
    T GetSample(int i) const { return m_data[LeadingGuards + i]; }

    // The storage: N + GuardCount entries, sample i at LeadingGuards + i (null when empty).
    // A direct writer of the last sample also writes the trailing guards; the leading guard
    // is set only by Fill and SetValues.
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }

private:
    // The guards repeat the end samples; with no sample they are 0.
    void SetGuards()
    {
        const T first = m_count > 0 ? m_data[LeadingGuards] : T(0);
        const T last = m_count > 0 ? m_data[LeadingGuards + m_count - 1] : T(0);
        for (int j = 0; j < LeadingGuards; ++j)
            m_data[j] = first;
        for (int j = 0; j < TrailingGuards; ++j)
            m_data[LeadingGuards + m_count + j] = last;
    }

    void UpdateScale()
    {
        if (m_max != m_min)
            m_scale = T(m_count - 1) / (m_max - m_min);
    }

    void ZeroStorage(int from)
    {
        for (int i = from < 0 ? 0 : from; i < m_storage.size; ++i)
            m_data[i] = T(0);
    }

    // NaN and negative positions become 0, positions beyond the last sample the last sample.
    T ClampPosition(T position) const
    {
        const T last = T(m_count - 1);
        if (!(position >= T(0)))
            return T(0);
        return position > last ? last : position;
    }

    int m_count;
    TDynamicVector<T, CStepGrowthStrategy, TMemoryCopier> m_storage;
    T* m_data;
    T m_min = T(0);
    T m_max = T(0);
    T m_scale = T(0);
};

extern template class TLookupTable<float, TNearestInterpolator<float, float>>;
extern template class TLookupTable<float, TLinearInterpolator<float, float>>;
extern template class TLookupTable<float, TConstrainedSplineInterpolator<float, float>>;
extern template class TLookupTable<double, TNearestInterpolator<double, double>>;
extern template class TLookupTable<double, TLinearInterpolator<double, double>>;
extern template class TLookupTable<double, TConstrainedSplineInterpolator<double, double>>;

} // namespace Velmo::Core
