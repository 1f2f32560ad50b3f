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
    static std::mutex lock;
    return lock;
}

bool IsPowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

// The single-precision library has a planner of its own.
std::mutex& FloatPlannerLock()
{
    static std::mutex lock;
    return lock;
}

void DestroyFloatPlans(void*& forwardPlan, void*& inversePlan)
{
    if (!forwardPlan && !inversePlan)
        return;
    std::lock_guard<std::mutex> guard(FloatPlannerLock());
    if (forwardPlan)
        fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan));
    if (inversePlan)
        fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan));
    forwardPlan = inversePlan = nullptr;
}

// Destroys a forward/inverse plan pair under the planner's lock and clears both.
void DestroyPlans(void*& forwardPlan, void*& inversePlan)
{
    if (!forwardPlan && !inversePlan)
        return;
    std::lock_guard<std::mutex> guard(PlannerLock());
    if (forwardPlan)
        fftw_destroy_plan(static_cast<fftw_plan>(forwardPlan));
    if (inversePlan)
        fftw_destroy_plan(static_cast<fftw_plan>(inversePlan));
    forwardPlan = inversePlan = nullptr;
}
} // namespace

CRealFFT& CRealFFT::operator=(const CRealFFT& source)
{
    if (this != &source)
        SetSize(source.size);
    return *this;
}

CRealFFT::~CRealFFT() { Release(); }

void CRealFFT::Release()
{
    DestroyPlans(forwardPlan, inversePlan);
}

bool CRealFFT::SetSize(int newSize)
{
    if (newSize == size && (size == 0 || forwardPlan))
        return size != 0;
    Release();
    size = 0;
    if (!IsPowerOfTwo(newSize))
        return false;
    // Planned on a scratch buffer, unaligned, so that any buffer of the size can be used.
    std::vector<double> scratch(size_t(newSize), 0.0);
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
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

CRealComplexFFT& CRealComplexFFT::operator=(const CRealComplexFFT& source)
{
    if (this != &source)
        SetSize(source.size);
    return *this;
}

CRealComplexFFT::~CRealComplexFFT() { Release(); }

void CRealComplexFFT::Release()
{
    DestroyPlans(forwardPlan, inversePlan);
    DestroyPlans(alignedForwardPlan, alignedInversePlan);
}

bool CRealComplexFFT::SetSize(int newSize)
{
    if (newSize == size && (size == 0 || forwardPlan))
        return size != 0;
    Release();
    size = 0;
    if (!IsPowerOfTwo(newSize))
        return false;
    // One pair for any buffers, and one planned on FFTW's own (aligned) storage that may use
    // its vector code, for buffers aligned as that storage is.
    double* samples = fftw_alloc_real(size_t(newSize));
    fftw_complex* complex = fftw_alloc_complex(size_t(newSize) / 2 + 1);
    if (samples && complex)
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        const unsigned flags = FFTW_ESTIMATE;
        forwardPlan = fftw_plan_dft_r2c_1d(newSize, samples, complex, flags | FFTW_UNALIGNED);
        inversePlan = fftw_plan_dft_c2r_1d(newSize, complex, samples, flags | FFTW_UNALIGNED);
        alignedForwardPlan = fftw_plan_dft_r2c_1d(newSize, samples, complex, flags);
        alignedInversePlan = fftw_plan_dft_c2r_1d(newSize, complex, samples, flags);
    }
    fftw_free(samples);
    fftw_free(complex);
    if (!forwardPlan || !inversePlan || !alignedForwardPlan || !alignedInversePlan)
    {
        Release();
        return false;
    }
    size = newSize;
    return true;
}

void CRealComplexFFT::Forward(const double* samples, double* spectrum) const
{
    if (!forwardPlan)
        return;
    auto* in = const_cast<double*>(samples);
    auto* out = reinterpret_cast<fftw_complex*>(spectrum);
    const bool aligned = fftw_alignment_of(in) == 0 && fftw_alignment_of(spectrum) == 0;
    fftw_execute_dft_r2c(static_cast<fftw_plan>(aligned ? alignedForwardPlan : forwardPlan), in, out);
}

void CRealComplexFFT::Inverse(double* spectrum, double* samples) const
{
    if (!inversePlan)
        return;
    auto* in = reinterpret_cast<fftw_complex*>(spectrum);
    const bool aligned = fftw_alignment_of(spectrum) == 0 && fftw_alignment_of(samples) == 0;
    fftw_execute_dft_c2r(static_cast<fftw_plan>(aligned ? alignedInversePlan : inversePlan), in, samples);
}

CRealComplexFFTFloat& CRealComplexFFTFloat::operator=(const CRealComplexFFTFloat& source)
{
    if (this != &source)
        SetSize(source.size);
    return *this;
}

CRealComplexFFTFloat::~CRealComplexFFTFloat() { Release(); }

void CRealComplexFFTFloat::Release()
{
    DestroyFloatPlans(forwardPlan, inversePlan);
    DestroyFloatPlans(alignedForwardPlan, alignedInversePlan);
}

bool CRealComplexFFTFloat::SetSize(int newSize)
{
    if (newSize == size && (size == 0 || forwardPlan))
        return size != 0;
    Release();
    size = 0;
    if (!IsPowerOfTwo(newSize))
        return false;
    float* samples = fftwf_alloc_real(size_t(newSize));
    fftwf_complex* complex = fftwf_alloc_complex(size_t(newSize) / 2 + 1);
    if (samples && complex)
    {
        std::lock_guard<std::mutex> guard(FloatPlannerLock());
        const unsigned flags = FFTW_ESTIMATE;
        forwardPlan = fftwf_plan_dft_r2c_1d(newSize, samples, complex, flags | FFTW_UNALIGNED);
        inversePlan = fftwf_plan_dft_c2r_1d(newSize, complex, samples, flags | FFTW_UNALIGNED);
        alignedForwardPlan = fftwf_plan_dft_r2c_1d(newSize, samples, complex, flags);
        alignedInversePlan = fftwf_plan_dft_c2r_1d(newSize, complex, samples, flags);
    }
    fftwf_free(samples);
    fftwf_free(complex);
    if (!forwardPlan || !inversePlan || !alignedForwardPlan || !alignedInversePlan)
    {
        Release();
        return false;
    }
    size = newSize;
    return true;
}

void CRealComplexFFTFloat::Forward(const float* samples, float* spectrum) const
{
    if (!forwardPlan)
        return;
    auto* in = const_cast<float*>(samples);
    auto* out = reinterpret_cast<fftwf_complex*>(spectrum);
    const bool aligned = fftwf_alignment_of(in) == 0 && fftwf_alignment_of(spectrum) == 0;
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(aligned ? alignedForwardPlan : forwardPlan), in, out);
}

void CRealComplexFFTFloat::Inverse(float* spectrum, float* samples) const
{
    if (!inversePlan)
        return;
    auto* in = reinterpret_cast<fftwf_complex*>(spectrum);
    const bool aligned = fftwf_alignment_of(spectrum) == 0 && fftwf_alignment_of(samples) == 0;
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(aligned ? alignedInversePlan : inversePlan), in, samples);
}

} // namespace Velmo::Audio::DSP::Algorithm
