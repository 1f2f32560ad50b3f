#pragma once

// Zero-latency partitioned FFT convolution of one channel with one impulse response.
//
// The IR is cut into levels of growing block size. The first stage convolves IR positions
// 0 .. 2 P1 with the head block size and answers every call at once (partial blocks
// included). Every further level of block size P covers IR positions 2 P .. 2 P' (P' the
// next level's size, four times P; the last level, of the tail block size, runs to the IR's
// end), so a level's block result is due only P samples after the block completes: its work
// (two transforms and the partitions' multiply-accumulate) may run at any time within the
// level's next period. Small levels run it on the calling thread, in a block of that period
// chosen per level so that no two levels work in the same block, which keeps the work of
// every call nearly even. Large levels (from MinBackgroundLevel samples and four head blocks
// on) may run on other threads instead: each such level is a background slot (0 the tail,
// 1 the next larger level below it, ...); at each completed block Process calls
// WaitBackground(slot), which returns at once unless the run started a whole period ago is
// still going, and then StartBackground(slot). When StartBackground declines (the base),
// the level runs on the calling thread like the small ones.
//
// Threads: Init and assignment outside processing; Process and Reset on the processing
// thread; ProcessBackground wherever StartBackground puts it. Process allocates nothing.
// Copyable (a copy has the same IR and history).

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/FFT.h"

namespace fftconvolver
{

// Storage aligned for the transforms' vector code.
template <class T>
struct TAlignedAllocator
{
    using value_type = T;
    TAlignedAllocator() = default;
    template <class U>
    TAlignedAllocator(const TAlignedAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        return static_cast<T*>(
            ::operator new(n * sizeof(T), std::align_val_t(Velmo::Audio::DSP::Algorithm::CRealComplexFFT::AlignBytes)));
    }
    void deallocate(T* p, size_t)
    {
        ::operator delete(p, std::align_val_t(Velmo::Audio::DSP::Algorithm::CRealComplexFFT::AlignBytes));
    }
    template <class U>
    bool operator==(const TAlignedAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const TAlignedAllocator<U>&) const
    {
        return false;
    }
};
using AlignedDoubles = std::vector<double, TAlignedAllocator<double>>;

// Uniformly partitioned overlap-save convolution of one IR segment with block size S.
class CPartitionedStage
{
public:
    // length > 0 samples read with `stride`; false for a block size below 1.
    bool Init(int blockSize, const float* ir, int length, int stride);
    void Reset();

    // Appends n <= GetBlockSize() - GetFill() input samples. When `output` is given the n
    // samples of output they complete are written to it (zero latency). Returns true when
    // the block completed; GetBlockOutput then holds that block's S output samples.
    bool Push(const float* input, int n, double* output);
    const double* GetBlockOutput() const { return work.data() + blockSize; }

    int GetBlockSize() const { return blockSize; }
    int GetFill() const { return fill; }

private:
    // acc = pre-summed older partitions + newest spectrum x partition 0, in `work`, inverted.
    void Convolve();

    int blockSize = 0;
    int bins = 0;
    int partitions = 0;
    int head = 0;
    int fill = 0;
    bool preSumValid = false;
    Velmo::Audio::DSP::Algorithm::CRealComplexFFT fft;
    AlignedDoubles irRe, irIm;   // partitions x bins
    AlignedDoubles inRe, inIm;   // ring of input spectra, partitions x bins
    AlignedDoubles preRe, preIm; // sum over partitions 1.. of the ring
    AlignedDoubles accRe, accIm;
    AlignedDoubles window;       // previous block | current block
    AlignedDoubles work;         // 2S
    AlignedDoubles spectrum;     // 2S + 2: interleaved bins
};

class TwoStageFFTConvolver
{
public:
    TwoStageFFTConvolver() = default;
    TwoStageFFTConvolver(const TwoStageFFTConvolver&) = default;
    TwoStageFFTConvolver& operator=(const TwoStageFFTConvolver&) = default;
    virtual ~TwoStageFFTConvolver() = default;

    // Head block rounded up to a power of two; tail block likewise and at least the head
    // block. False, leaving an engine that outputs silence, for a zero block size. An IR of
    // length 0 gives an engine that outputs silence.
    bool Init(size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t irLength, size_t stride = 1);
    // output = input convolved with the IR, no added latency; output may equal input.
    void Process(const float* input, float* output, size_t count);
    // Clears the history, keeps the IR.
    void Reset();
    size_t GetIRLength() const { return irLength; }
    bool HasTailStage() const { return hasTail; }
    // Block sizes of the levels after the first stage, smallest first (the tail last).
    std::vector<int> GetLevelSizes() const;

    // Levels that may run in the background.
    int GetBackgroundSlots() const { return backgroundSlots; }
    // Moves the calling thread's level work `lane` head blocks later, so that engines of
    // different lanes run side by side (the channels of one effect) work in different blocks.
    // Outside processing, like Init.
    void SetLane(int lane);
    // Runs a background slot's level on the block handed over last.
    void ProcessBackground(int slot);

    static constexpr int MinBackgroundLevel = 1024;

protected:
    // Hands a slot's block to another thread; false (the base) runs it on the calling thread.
    virtual bool StartBackground(int /*slot*/) { return false; }
    virtual void WaitBackground(int /*slot*/) {}

private:
    struct CLevel
    {
        CPartitionedStage stage;
        std::vector<float> input, handed; // the block being collected, the block to convolve
        std::vector<double> ready, result; // result playing now, result being made
        int fill = 0;
        int pick = 0;      // head block of the period at which lane 0 works
        int phase = 0;     // fill at which the calling thread convolves the handed block
        int slot = -1;     // background slot, -1 for a level that stays on the calling thread
        bool owed = false; // the handed block waits for the calling thread
    };

    void WaitAllBackground();
    void Clear();
    // The handed block's result into `result`.
    static void ConvolveHanded(CLevel& level);
    static void RunLevel(CLevel& level);

    size_t irLength = 0;
    int headBlock = 0;
    int tailBlock = 0;
    bool hasTail = false;
    int backgroundSlots = 0;
    int lane = 0;
    CPartitionedStage firstStage;
    std::vector<double> firstOutput;
    std::vector<CLevel> levels;
};

} // namespace fftconvolver
