#pragma once

// Zero-latency partitioned FFT convolution of one channel with one impulse response.
//
// The IR is cut into stages of growing block size: the first stage convolves with the head
// block size and answers every call at once (partial blocks included), later head stages
// work on whole blocks whose results are due only one block later, and the part of the IR
// beyond twice the tail block size is convolved, one tail block at a time, by the tail stage.
// A tail block's result is due two tail blocks after its input arrives, so the tail stage
// may run on another thread: Process calls StartBackground after handing it a block and
// WaitBackground before taking its result. The base runs it inline.
// A large delayed head stage whose block completes with the last sample of a call is due
// only from the next call on: Process hands such stages to StartHeadBackground at its end
// and calls WaitHeadBackground when the next call (or Reset) begins, so that their
// transforms, and the adding of their results, stay off the block that filled them. The
// base runs them inline.
//
// Threads: Init and assignment outside processing; Process and Reset on the processing
// thread; ProcessBackground wherever StartBackground puts it. Process allocates nothing.
// Copyable (a copy has the same IR and history).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/FFT.h"

namespace fftconvolver
{

// One zeroed block of storage aligned for the transforms; copies copy the bytes.
class CAlignedBlock
{
public:
    CAlignedBlock() = default;
    explicit CAlignedBlock(size_t bytes);
    CAlignedBlock(const CAlignedBlock& source);
    CAlignedBlock(CAlignedBlock&& source) noexcept;
    CAlignedBlock& operator=(const CAlignedBlock& source);
    CAlignedBlock& operator=(CAlignedBlock&& source) noexcept;
    ~CAlignedBlock();

    template <class T>
    T* At(size_t offset) const
    {
        return reinterpret_cast<T*>(static_cast<char*>(storage) + offset);
    }

private:
    void* storage = nullptr;
    size_t size = 0;
};

template <class Real>
struct TStageTransform;
template <>
struct TStageTransform<double>
{
    using Type = Velmo::Audio::DSP::Algorithm::CRealComplexFFT;
};
template <>
struct TStageTransform<float>
{
    using Type = Velmo::Audio::DSP::Algorithm::CRealComplexFFTFloat;
};

// Uniformly partitioned overlap-save convolution of one IR segment with block size S, its
// transforms and time-domain buffers in `Real`. The spectra a block reads (the IR's
// partitions, the ring of input spectra and their pre-sum) are kept in single precision,
// which halves the memory every block streams through and keeps the output well inside float
// resolution.
template <class Real>
class TPartitionedStage
{
public:
    // length > 0 samples read with `stride`; false for a block size below 1.
    bool Init(int blockSize, const float* ir, int length, int stride);
    void Reset();

    // Appends n <= GetBlockSize() - GetFill() input samples. When `output` is given the n
    // samples of output they complete are written to it (zero latency). Returns true when
    // the block completed; GetBlockOutput then holds that block's S output samples.
    bool Push(const float* input, int n, Real* output);
    // Push that always convolves: returns the n output samples the input completes, valid
    // until the next call.
    const Real* PushAndConvolve(const float* input, int n);
    // Push without output that leaves a completed block's convolution to FinishBlock.
    bool PushDeferred(const float* input, int n);
    void FinishBlock();
    const Real* GetBlockOutput() const { return Work() + blockSize; }

    int GetBlockSize() const { return blockSize; }
    int GetFill() const { return fill; }

private:
    // Pre-summed older partitions + newest spectrum x partition 0, inverted into `work`.
    void Convolve();
    // Moves the window on after a completed block.
    void NextBlock();

    // The buffers, at their offsets in `buffers`.
    Real* Window() const { return buffers.At<Real>(windowAt); }     // previous block | current block
    Real* Spectrum() const { return buffers.At<Real>(spectrumAt); } // 2S + 2: interleaved bins
    Real* Work() const { return buffers.At<Real>(workAt); }         // 2S
    float* PreRe() const { return buffers.At<float>(preAt); }       // sum over partitions 1.. of the ring
    float* PreIm() const { return PreRe() + spectraPitch; }
    float* IrRe() const { return buffers.At<float>(irAt); }         // partitions x bins
    float* IrIm() const { return IrRe() + partitionsPitch; }
    float* InRe() const { return buffers.At<float>(inAt); }         // ring of input spectra, partitions x bins
    float* InIm() const { return InRe() + partitionsPitch; }

    int blockSize = 0;
    int bins = 0;
    int partitions = 0;
    int head = 0;
    int fill = 0;
    bool preSumValid = false;
    typename TStageTransform<Real>::Type fft;
    // Every buffer of the stage in one block, so that a call brings back few pages.
    CAlignedBlock buffers;
    size_t windowAt = 0, spectrumAt = 0, workAt = 0, preAt = 0, irAt = 0, inAt = 0;
    size_t spectraPitch = 0;    // floats from a real part's array to its imaginary one (pre-sum)
    size_t partitionsPitch = 0; // the same for the IR and ring arrays
};

// The head stages transform in single precision (buffers and transforms half the size): the
// first runs in every call on the processing thread, the delayed ones mostly on a worker of
// the same core. The tail stage, the largest transforms, stays in double.
using CHeadStage = TPartitionedStage<float>;
using CPartitionedStage = TPartitionedStage<double>;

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
    bool HasTailStage() const { return tailStage.GetBlockSize() > 0; }
    // Whether a call of `count` samples completes a tail block, taking the result of the
    // tail stage's run (WaitBackground).
    bool TailDueWithin(size_t count) const
    {
        return !tailInput.empty() && size_t(tailFill) + count >= size_t(tailBlock);
    }

    // Runs the tail stage on the block handed over last.
    void ProcessBackground();
    // Convolves the head stages' blocks handed over last.
    void ProcessHeadBackground();

protected:
    virtual void StartBackground() { ProcessBackground(); }
    virtual void WaitBackground() {}
    virtual void StartHeadBackground() { ProcessHeadBackground(); }
    virtual void WaitHeadBackground() {}

private:
    struct CDelayedStage
    {
        CHeadStage stage;
        int offset = 0; // IR position of the stage's first sample
        bool deferred = false; // a completed block waits for ProcessHeadBackground
        int at = 0;            // where its result goes in `pending`
    };

    void Clear();
    // Waits for the deferred head stages, whose results are then in `pending`.
    void CollectHead();

    size_t irLength = 0;
    int headBlock = 0;
    int tailBlock = 0;
    CHeadStage firstStage;
    std::vector<CDelayedStage> delayedStages;
    // Results of the delayed head stages, by absolute time modulo the size.
    std::vector<double> pending;
    int pendingMask = 0;
    int pendingPosition = 0;
    bool headHandedOver = false;
    CPartitionedStage tailStage;
    std::vector<float> tailInput;      // the tail block being collected
    std::vector<float> backgroundInput;
    std::vector<double> tailReady;     // result playing now
    std::vector<double> backgroundOutput;
    int tailFill = 0;
};

} // namespace fftconvolver
