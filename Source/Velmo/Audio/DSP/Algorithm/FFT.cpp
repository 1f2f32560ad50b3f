/*
 * Wraps FFTW plans in two classes, one transforming in place in half-complex order and one out of
 * place with interleaved complex output. SetSize drops the old plans, makes new ones under the
 * planner lock and records the size only once they all exist, so a nonzero size means usable
 * plans. Forward and Inverse run those plans on the caller's buffers without taking a lock. A
 * small traits template selects FFTW's double or float functions, and a shared helper destroys
 * plans under the matching lock.
 */
#include "Velmo/Audio/DSP/Algorithm/FFT.h"

#include <fftw3.h>

#include <mutex>
#include <vector>

namespace Velmo::Audio::DSP::Algorithm
{

namespace
{
// The FFTW planner and plan destruction are not thread-safe; execution is.
std::mutex& PlannerLock()
{
    // Built on first use, which C++ makes thread-safe. CRealFFT and TRealComplexFFT<double> must
    // share this one lock because both use the planner of FFTW's double library.
    static std::mutex lock;
    return lock;
}

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, while 12 & 11 leaves 8. The first test
// rejects 1, 0 and negative sizes.
bool IsPowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// The calls of FFTW's double and float libraries, by sample type. The float library has a
// planner of its own, so a lock of its own.
template <typename T>
struct SFFTW;

template <>
struct SFFTW<double>
{
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static std::mutex& Lock() { return PlannerLock(); }
    static double* AllocReal(size_t n) { return fftw_alloc_real(n); }
    static Complex* AllocComplex(size_t n) { return fftw_alloc_complex(n); }
    static void Free(void* p) { fftw_free(p); }
    static Plan Forward(int n, double* in, Complex* out, unsigned flags) { return fftw_plan_dft_r2c_1d(n, in, out, flags); }
    static Plan Inverse(int n, Complex* in, double* out, unsigned flags) { return fftw_plan_dft_c2r_1d(n, in, out, flags); }
    static void Destroy(void* plan) { fftw_destroy_plan(static_cast<Plan>(plan)); }
    static int AlignmentOf(double* p) { return fftw_alignment_of(p); }
    static void ExecuteForward(void* plan, double* in, Complex* out) { fftw_execute_dft_r2c(static_cast<Plan>(plan), in, out); }
    static void ExecuteInverse(void* plan, Complex* in, double* out) { fftw_execute_dft_c2r(static_cast<Plan>(plan), in, out); }
};

template <>
struct SFFTW<float>
{
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static float* AllocReal(size_t n) { return fftwf_alloc_real(n); }
    static Complex* AllocComplex(size_t n) { return fftwf_alloc_complex(n); }
    static void Free(void* p) { fftwf_free(p); }
    static Plan Forward(int n, float* in, Complex* out, unsigned flags) { return fftwf_plan_dft_r2c_1d(n, in, out, flags); }
    static Plan Inverse(int n, Complex* in, float* out, unsigned flags) { return fftwf_plan_dft_c2r_1d(n, in, out, flags); }
    static void Destroy(void* plan) { fftwf_destroy_plan(static_cast<Plan>(plan)); }
    static int AlignmentOf(float* p) { return fftwf_alignment_of(p); }
    static void ExecuteForward(void* plan, float* in, Complex* out) { fftwf_execute_dft_r2c(static_cast<Plan>(plan), in, out); }
    static void ExecuteInverse(void* plan, Complex* in, float* out) { fftwf_execute_dft_c2r(static_cast<Plan>(plan), in, out); }
};

// Destroys a forward/inverse plan pair under its planner's lock and clears both.
template <typename T>
void DestroyPlanPair(void*& forwardPlan, void*& inversePlan)
{
    // An object that was never planned leaves without touching the lock. Past this point either
    // plan may still be null, as after a half-failed SetSize, so each is tested separately.
    if (!forwardPlan && !inversePlan)
        return;
    std::lock_guard<std::mutex> guard(SFFTW<T>::Lock());
    if (forwardPlan)
        SFFTW<T>::Destroy(forwardPlan);
    if (inversePlan)
        SFFTW<T>::Destroy(inversePlan);
    forwardPlan = inversePlan = nullptr;
}
} // namespace

CRealFFT& CRealFFT::operator=(const CRealFFT& source)
{
    // Plans are never shared, since each object destroys its own. Assigning an empty object
    // releases the plans here, and assigning one of equal size keeps them.
    if (this != &source)
        SetSize(source.size);
    return *this;
}

CRealFFT::~CRealFFT() { Release(); }

void CRealFFT::Release()
{
    DestroyPlanPair<double>(forwardPlan, inversePlan);
}

bool CRealFFT::SetSize(int newSize)
{
    // Asking again for the current size costs nothing and takes no lock. The result is still false
    // for size 0, which has no plans.
    if (newSize == size && (size == 0 || forwardPlan))
        return size != 0;
    Release();
    size = 0;
    if (!IsPowerOfTwo(newSize))
        return false;
    // Planned on a scratch buffer, unaligned, so that any buffer of the size can be used.
    std::vector<double> scratch(size_t(newSize), 0.0);
    {
        // The inner block ends the guard before the failure path below: Release takes this same
        // non-recursive mutex, so calling it with the lock held would deadlock.
        std::lock_guard<std::mutex> guard(PlannerLock());
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        // Input and output are the same array, so the plans are in-place ones and may only be
        // executed in place, as Forward and Inverse do. The scratch memory can go afterwards
        // because execution names its own array.
        forwardPlan = fftw_plan_r2r_1d(newSize, scratch.data(), scratch.data(), FFTW_R2HC, flags);
        inversePlan = fftw_plan_r2r_1d(newSize, scratch.data(), scratch.data(), FFTW_HC2R, flags);
    }
    if (!forwardPlan || !inversePlan)
    {
        Release();
        return false;
    }
    size = newSize;
    return true;
}

void CRealFFT::Forward(double* data) const
{
    if (forwardPlan)
        fftw_execute_r2r(static_cast<fftw_plan>(forwardPlan), data, data);
}

void CRealFFT::Inverse(double* data) const
{
    if (inversePlan)
        fftw_execute_r2r(static_cast<fftw_plan>(inversePlan), data, data);
}

template <typename T>
TRealComplexFFT<T>& TRealComplexFFT<T>::operator=(const TRealComplexFFT& source)
{
    if (this != &source)
        SetSize(source.size);
    return *this;
}

template <typename T>
TRealComplexFFT<T>::~TRealComplexFFT()
{
    Release();
}

template <typename T>
void TRealComplexFFT<T>::Release()
{
    DestroyPlanPair<T>(forwardPlan, inversePlan);
    DestroyPlanPair<T>(alignedForwardPlan, alignedInversePlan);
}

template <typename T>
bool TRealComplexFFT<T>::SetSize(int newSize)
{
    using FFTW = SFFTW<T>;
    if (newSize == size && (size == 0 || forwardPlan))
        return size != 0;
    Release();
    size = 0;
    if (!IsPowerOfTwo(newSize))
        return false;
    // One pair for any buffers, and one planned on FFTW's own (aligned) storage that may use
    // its vector code, for buffers aligned as that storage is.
    T* samples = FFTW::AllocReal(size_t(newSize));
    // A real signal's spectrum is conjugate-symmetric, so only bins 0 to N/2 are stored: N = 8
    // needs 5 complex values, or 10 reals.
    typename FFTW::Complex* complex = FFTW::AllocComplex(size_t(newSize) / 2 + 1);
    if (samples && complex)
    {
        std::lock_guard<std::mutex> guard(FFTW::Lock());
        const unsigned flags = FFTW_ESTIMATE;
        forwardPlan = FFTW::Forward(newSize, samples, complex, flags | FFTW_UNALIGNED);
        inversePlan = FFTW::Inverse(newSize, complex, samples, flags | FFTW_UNALIGNED);
        // Without FFTW_UNALIGNED the plan may only run on buffers with the same alignment as these
        // two, which Forward and Inverse check on each call.
        alignedForwardPlan = FFTW::Forward(newSize, samples, complex, flags);
        alignedInversePlan = FFTW::Inverse(newSize, complex, samples, flags);
    }
    FFTW::Free(samples);
    FFTW::Free(complex);
    // Also covers a failed allocation: the plans then stay null from the Release above. One
    // missing plan discards all four.
    if (!forwardPlan || !inversePlan || !alignedForwardPlan || !alignedInversePlan)
    {
        Release();
        return false;
    }
    size = newSize;
    return true;
}

template <typename T>
void TRealComplexFFT<T>::Forward(const T* samples, T* spectrum) const
{
    using FFTW = SFFTW<T>;
    if (!forwardPlan)
        return;
    // FFTW takes a non-const input, but an out-of-place real-to-complex plan leaves it unchanged
    // unless FFTW_DESTROY_INPUT is given.
    auto* in = const_cast<T*>(samples);
    auto* out = reinterpret_cast<typename FFTW::Complex*>(spectrum);
    // fftw_alignment_of returns 0 for memory aligned as FFTW's own allocations are. Both buffers
    // must pass, as one misaligned buffer already rules out the aligned plan.
    const bool aligned = FFTW::AlignmentOf(in) == 0 && FFTW::AlignmentOf(spectrum) == 0;
    FFTW::ExecuteForward(aligned ? alignedForwardPlan : forwardPlan, in, out);
}

template <typename T>
void TRealComplexFFT<T>::Inverse(T* spectrum, T* samples) const
{
    using FFTW = SFFTW<T>;
    if (!inversePlan)
        return;
    auto* in = reinterpret_cast<typename FFTW::Complex*>(spectrum);
    const bool aligned = FFTW::AlignmentOf(spectrum) == 0 && FFTW::AlignmentOf(samples) == 0;
    FFTW::ExecuteInverse(aligned ? alignedInversePlan : inversePlan, in, samples);
}

// The member definitions live only in this source file, so these two instantiations are what other
// files link against. Another sample type would need its own SFFTW specialisation and a line here.
template class TRealComplexFFT<double>;
template class TRealComplexFFT<float>;

} // namespace Velmo::Audio::DSP::Algorithm
