#pragma once

// Real FFT of a power-of-two size, in place, over FFTW (double precision). The forward
// transform leaves X(0) .. X(N/2) in half-complex order: data[k] = Re X(k) for k <= N/2 and
// data[N - k] = Im X(k) for 0 < k < N/2. The inverse takes that layout back to N samples,
// scaled by N (unnormalised).
//
// Threads: SetSize plans (and allocates) and must not run on the audio thread; planning is
// serialised process-wide because the FFTW planner is not thread-safe. Forward and Inverse
// allocate nothing and may run on any thread, several at once on one object.
// Not copyable by assignment of plans: a copy makes its own plans.

namespace Velmo::Audio::DSP::Algorithm
{

class CRealFFT
{
public:
    CRealFFT() = default;
    explicit CRealFFT(int size) { SetSize(size); }
    CRealFFT(const CRealFFT& source) { SetSize(source.size); }
    CRealFFT& operator=(const CRealFFT& source);
    ~CRealFFT();

    // Plans both directions for `size` (0 releases them); false, leaving no plan, when size
    // is not a power of two of at least 2 or planning failed.
    bool SetSize(int size);
    int GetSize() const { return size; }

    // In place on `size` doubles; nothing happens without a plan.
    void Forward(double* data) const;
    void Inverse(double* data) const;

    // Parts of X(k) in a forward result of `size` values.
    static double Re(const double* data, int size, int k) { return data[k]; }
    static double Im(const double* data, int size, int k) { return (k == 0 || 2 * k == size) ? 0.0 : data[size - k]; }

private:
    void Release();

    int size = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};

// Real-to-complex FFT of a power-of-two size, out of place, over FFTW's r2c and c2r plans
// (faster than the half-complex ones), in double (FFTW's double library) or single precision
// (its float library, with a planner of its own). Forward reads `size` samples and writes
// X(0) .. X(size/2) as size/2 + 1 interleaved (re, im) pairs; Inverse takes such pairs back to
// `size` samples, scaled by size, and overwrites its input. Buffers aligned to AlignBytes use
// FFTW's vector code; any others work, more slowly. Threads as CRealFFT; a copy makes its own
// plans.
template <typename T>
class TRealComplexFFT
{
public:
    TRealComplexFFT() = default;
    explicit TRealComplexFFT(int size) { SetSize(size); }
    TRealComplexFFT(const TRealComplexFFT& source) { SetSize(source.size); }
    TRealComplexFFT& operator=(const TRealComplexFFT& source);
    ~TRealComplexFFT();

    // As CRealFFT::SetSize.
    bool SetSize(int size);
    int GetSize() const { return size; }

    // `spectrum` holds size + 2 values; nothing happens without a plan.
    void Forward(const T* samples, T* spectrum) const;
    void Inverse(T* spectrum, T* samples) const;

    // Alignment that lets the transforms use vector code (FFTW needs at most this).
    static constexpr int AlignBytes = 64;

private:
    void Release();

    int size = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    void* alignedForwardPlan = nullptr;
    void* alignedInversePlan = nullptr;
};

extern template class TRealComplexFFT<double>;
extern template class TRealComplexFFT<float>;
using CRealComplexFFT = TRealComplexFFT<double>;
using CRealComplexFFTFloat = TRealComplexFFT<float>;

// The transform the analyzers name by sample type.
template <typename T>
class TFFT;
template <>
class TFFT<double> : public CRealFFT
{
public:
    using CRealFFT::CRealFFT;
};

} // namespace Velmo::Audio::DSP::Algorithm
