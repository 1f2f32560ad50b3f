/*
 * Convolves a stream with an impulse response by splitting the response into FFT stages and adding
 * their outputs sample by sample. Init plans the head stages and places the rest of the response
 * in one tail stage; Process then feeds each chunk to every stage. The first stage answers at
 * once, the delayed stages add whole blocks into the `pending` ring ahead of the read position,
 * and the tail passes through two pairs of swapped buffers. The background methods touch the same
 * ring, stages and buffers as Process, so each start must be matched by a wait before those are
 * used again.
 */
#include "Velmo/Audio/DSP/Algorithm/TwoStageFFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace fftconvolver
{

// The multiply-accumulate loops carry nearly all of the work; the default optimisation level
// leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#define VELMO_VECTORIZE __attribute__((optimize("O3")))
#else
#define VELMO_VECTORIZE
#endif
// The multiply-accumulate and summing kernels also get a wider-vector version, picked at load
// time where the processor has it: the same operations per element (no fused multiply-adds),
// so the same results.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELMO_CONVOLVER_KERNEL __attribute__((target_clones("avx2", "default"))) VELMO_VECTORIZE
#else
// Other compilers and processors get one build of each kernel, with no selection at load time.
#define VELMO_CONVOLVER_KERNEL VELMO_VECTORIZE
#endif

namespace
{
// Delayed head stages from this block size on leave the block that fills them; smaller ones
// cost less than handing them over.
constexpr int MinDeferredStage = 512;

// Gives 1 for 0 and 1, and 128 for 100. Growth stops at 2^29, so that the result and its double,
// used as a transform size, both fit in an int.
int NextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n && p < (size_t(1) << 29))
        p <<= 1;
    return int(p);
}

// Block sizes of the head stages covering IR positions 0 .. headEnd: the first stage has the
// head block and starts at 0, every later one starts at its own size and ends where the next
// starts. Picks the cheapest sequence of powers of two up to the tail block, by a per-sample
// cost of two transforms per block plus one multiply-accumulate per partition.
std::vector<int> PlanHeadStages(int head, int tail, size_t headEnd)
{
    // A candidate must start inside the covered range, since a stage starts at its own size; this
    // keeps every stage's segment non-empty.
    std::vector<int> candidates;
    for (int size = head * 2; size <= tail && size_t(size) < headEnd; size *= 2)
        candidates.push_back(size);
    const double transformWeight = 1.0, partitionWeight = 1.0;
    // Partitions round up: 1792 samples in blocks of 256 cost 7, and the transforms add log2(512)
    // = 9, so that stage costs 16.
    auto stageCost = [&](int size, size_t start, size_t end) {
        const double partitions = double((end - start + size_t(size) - 1) / size_t(size));
        return transformWeight * std::log2(2.0 * size) + partitionWeight * partitions;
    };
    std::vector<int> best;
    double bestCost = 0.0;
    const unsigned subsets = 1u << candidates.size();
    // Every subset of the candidates is tried, one bit per size, and the head block is in all of
    // them. With head 64, tail 1024 and headEnd 2048, {64} costs 7 + 32 = 39, while {64, 256}
    // costs 7 + 4 + 9 + 7 = 27 and wins.
    for (unsigned mask = 0; mask < subsets; ++mask)
    {
        std::vector<int> sizes{head};
        for (size_t i = 0; i < candidates.size(); ++i)
            if (mask & (1u << i))
                sizes.push_back(candidates[i]);
        double cost = 0.0;
        for (size_t j = 0; j < sizes.size(); ++j)
            cost += stageCost(sizes[j], j == 0 ? 0 : size_t(sizes[j]),
                              j + 1 < sizes.size() ? size_t(sizes[j + 1]) : headEnd);
        // The strict comparison keeps the first plan found among equal costs.
        if (best.empty() || cost < bestCost)
        {
            best = sizes;
            bestCost = cost;
        }
    }
    return best;
}

// One pass over the newest spectrum, interleaved (re, im) as the transform left it: its bins
// go to x (split, single precision), and pre + x * h goes back in their place for the inverse
// transform.
template <class Real>
VELMO_CONVOLVER_KERNEL void TakeAndMultiplyAdd(Real* __restrict data, const float* __restrict preRe,
                                        const float* __restrict preIm, const float* __restrict hRe,
                                        const float* __restrict hIm, float* __restrict xRe, float* __restrict xIm,
                                        int count)
{
    for (int k = 0; k < count; ++k)
    {
        // Both parts are copied out before either is overwritten, because data is the input and
        // the result at once. The products use these values in Real; only the copy kept for later
        // blocks is rounded to float.
        const Real re = data[2 * k], im = data[2 * k + 1];
        xRe[k] = float(re);
        xIm[k] = float(im);
        data[2 * k] = Real(preRe[k]) + re * Real(hRe[k]) - im * Real(hIm[k]);
        data[2 * k + 1] = Real(preIm[k]) + re * Real(hIm[k]) + im * Real(hRe[k]);
    }
}

// Overwrites the accumulator, so the first partition of a sum needs no clearing pass beforehand.
VELMO_CONVOLVER_KERNEL void Multiply(const float* __restrict xRe, const float* __restrict xIm, const float* __restrict hRe,
                              const float* __restrict hIm, float* __restrict accRe, float* __restrict accIm, int count)
{
    for (int k = 0; k < count; ++k)
    {
        accRe[k] = xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] = xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}

// Adds to what Multiply or an earlier call left in the accumulator.
VELMO_CONVOLVER_KERNEL void Accumulate(const float* __restrict xRe, const float* __restrict xIm, const float* __restrict hRe,
                                const float* __restrict hIm, float* __restrict accRe, float* __restrict accIm,
                                int count)
{
    for (int k = 0; k < count; ++k)
    {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}

// The choice of sources is made at compile time, so the loop has no per-sample branches and a
// missing source's null pointer is never read.
template <bool WithPending, bool WithTail>
VELMO_CONVOLVER_KERNEL void SumOutputRun(const float* __restrict first, double* __restrict pending,
                                  const double* __restrict tail, float* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        double sum = double(first[i]);
        if constexpr (WithPending)
        {
            sum += pending[i];
            // Later blocks are added into the ring with +=, so a slot left uncleared would play
            // its old value again when the ring comes round.
            pending[i] = 0.0;
        }
        if constexpr (WithTail)
            sum += tail[i];
        out[i] = float(sum);
    }
}

// out = first + pending + tail in double, the pending results cleared as they are taken; either
// of the two may be missing.
void SumOutput(const float* first, double* pending, const double* tail, float* out, int n)
{
    if (pending && tail)
        SumOutputRun<true, true>(first, pending, tail, out, n);
    else if (pending)
        SumOutputRun<true, false>(first, pending, tail, out, n);
    else if (tail)
        SumOutputRun<false, true>(first, pending, tail, out, n);
    else
        SumOutputRun<false, false>(first, pending, tail, out, n);
}

// Interleaved (re, im) bins to split single-precision parts.
template <class Real>
void Split(const Real* data, int bins, float* re, float* im)
{
    for (int k = 0; k < bins; ++k)
    {
        re[k] = float(data[2 * k]);
        im[k] = float(data[2 * k + 1]);
    }
}

} // namespace

// Zero bytes allocate nothing and leave a null pointer, which the destructor skips.
CAlignedBlock::CAlignedBlock(size_t bytes)
    : storage(bytes ? ::operator new(bytes, std::align_val_t(Velmo::Audio::DSP::Algorithm::CRealComplexFFT::AlignBytes))
                    : nullptr),
      size(bytes)
{
    if (storage)
        std::memset(storage, 0, bytes);
}

CAlignedBlock::CAlignedBlock(const CAlignedBlock& source) : CAlignedBlock(source.size)
{
    if (size)
        std::memcpy(storage, source.storage, size);
}

// The source is emptied so that its destructor does not free the block taken from it.
CAlignedBlock::CAlignedBlock(CAlignedBlock&& source) noexcept : storage(source.storage), size(source.size)
{
    source.storage = nullptr;
    source.size = 0;
}

CAlignedBlock& CAlignedBlock::operator=(const CAlignedBlock& source)
{
    // The copy is built in a temporary first and then swapped in, so a failed allocation leaves
    // this block as it was. The temporary frees the old storage.
    if (this != &source)
        *this = CAlignedBlock(source);
    return *this;
}

CAlignedBlock& CAlignedBlock::operator=(CAlignedBlock&& source) noexcept
{
    // The old storage goes to the source, which frees it when it is destroyed or passes it on.
    std::swap(storage, source.storage);
    std::swap(size, source.size);
    return *this;
}

CAlignedBlock::~CAlignedBlock()
{
    // The delete must name the same alignment as the new that made the block.
    if (storage)
        ::operator delete(storage, std::align_val_t(Velmo::Audio::DSP::Algorithm::CRealComplexFFT::AlignBytes));
}

// Cuts the segment into partitions of `size` samples and stores each one's spectrum. On failure
// the stage is left empty, with block size 0, and Reset then does nothing.
template <class Real>
bool TPartitionedStage<Real>::Init(int size, const float* ir, int length, int stride)
{
    *this = TPartitionedStage();
    if (size < 1 || length < 1)
        return false;
    // A transform of twice the block size holds the previous and the current block. With at most S
    // samples per partition, circular wrap-around reaches only the first half of the result, so
    // the second half is the true output.
    const int n = 2 * size;
    if (!fft.SetSize(n))
        return false;
    blockSize = size;
    bins = size + 1;
    // Rounded up: 1000 samples in blocks of 256 give 4 partitions, the last with 232 samples and
    // zeros after them.
    partitions = (length + size - 1) / size;
    // Each array starts on its own cache line, laid out in the order a call uses them.
    constexpr size_t Line = 64;
    const auto lines = [](size_t bytes) { return (bytes + Line - 1) / Line * Line; };
    // The pitch is the padded length in floats: 257 bins take 1028 bytes, padded to 1088, which is
    // 272 floats. Within the IR and ring arrays the partitions follow one another every `bins`
    // floats, without padding.
    spectraPitch = lines(size_t(bins) * sizeof(float)) / sizeof(float);
    partitionsPitch = lines(size_t(partitions) * size_t(bins) * sizeof(float)) / sizeof(float);
    size_t at = 0;
    // Returns the current offset and moves on by whole lines, so the layout is measured first and
    // allocated once when the total is known.
    const auto place = [&](size_t bytes) {
        const size_t offset = at;
        at += lines(bytes);
        return offset;
    };
    windowAt = place(size_t(n) * sizeof(Real));
    spectrumAt = place((size_t(n) + 2) * sizeof(Real));
    preAt = place(2 * spectraPitch * sizeof(float));
    irAt = place(2 * partitionsPitch * sizeof(float));
    inAt = place(2 * partitionsPitch * sizeof(float));
    workAt = place(size_t(n) * sizeof(Real));
    buffers = CAlignedBlock(at);

    // The inverse transform's scale is folded into the IR spectra.
    Real* work = Work();
    const double scale = 1.0 / double(n);
    for (int p = 0; p < partitions; ++p)
    {
        std::fill(work, work + n, Real(0));
        // The last partition may be shorter than a block; the fill above supplies its zeros as
        // well as the zero second half that each partition needs.
        const int count = std::min(size, length - p * size);
        for (int i = 0; i < count; ++i)
            work[i] = Real(double(ir[size_t(p * size + i) * size_t(stride)]) * scale);
        fft.Forward(work, Spectrum());
        Split(Spectrum(), bins, IrRe() + size_t(p) * bins, IrIm() + size_t(p) * bins);
    }
    // Both buffers served as scratch for the IR; cleared, they make GetBlockOutput return silence
    // before the first block.
    std::fill(work, work + n, Real(0));
    std::fill(Spectrum(), Spectrum() + n + 2, Real(0));
    return true;
}

// Clears the history and keeps the IR spectra. The whole ring must be zeroed because a sum reads
// all older slots, however few blocks have arrived; the pre-sum is only marked stale and is formed
// again at the next convolution.
template <class Real>
void TPartitionedStage<Real>::Reset()
{
    if (!blockSize)
        return;
    const size_t ring = size_t(partitions) * size_t(bins);
    std::fill(InRe(), InRe() + ring, 0.0f);
    std::fill(InIm(), InIm() + ring, 0.0f);
    std::fill(Window(), Window() + 2 * blockSize, Real(0));
    std::fill(Work(), Work() + 2 * blockSize, Real(0));
    head = 0;
    fill = 0;
    preSumValid = false;
}

// A partial push without output only stores samples; the transforms run when output is wanted or
// the block is full.
template <class Real>
bool TPartitionedStage<Real>::Push(const float* input, int n, Real* output)
{
    Real* current = Window() + blockSize;
    for (int i = 0; i < n; ++i)
        current[fill + i] = Real(input[i]);
    const int start = fill;
    fill += n;
    const bool complete = fill == blockSize;
    if (output || complete)
    {
        Convolve();
        // The valid half begins at blockSize, and the samples just added begin `start` further on.
        const Real* result = Work() + blockSize + start;
        if (output)
            std::memcpy(output, result, size_t(n) * sizeof(Real));
    }
    // Moving on leaves Work untouched, so the finished block's output can still be read after this
    // call.
    if (complete)
        NextBlock();
    return complete;
}

// Returns a pointer into Work instead of copying. Repeated calls within a block transform the
// growing block again and return just the new part.
template <class Real>
const Real* TPartitionedStage<Real>::PushAndConvolve(const float* input, int n)
{
    Real* current = Window() + blockSize;
    for (int i = 0; i < n; ++i)
        current[fill + i] = Real(input[i]);
    const int start = fill;
    fill += n;
    Convolve();
    if (fill == blockSize)
        NextBlock();
    return Work() + blockSize + start;
}

template <class Real>
void TPartitionedStage<Real>::NextBlock()
{
    Real* window = Window();
    Real* current = window + blockSize;
    // The block just completed becomes the overlap that the next one needs.
    std::memcpy(window, current, size_t(blockSize) * sizeof(Real));
    std::fill(current, current + blockSize, Real(0));
    fill = 0;
    // The next slot holds the oldest spectrum, which the new block replaces. Every other spectrum
    // is now one block older and meets a different partition, so the pre-sum is stale.
    head = (head + 1) % partitions;
    preSumValid = false;
}

// When this returns true the window is full and stays so: FinishBlock must run before more input
// is pushed, or the samples would be written past the window.
template <class Real>
bool TPartitionedStage<Real>::PushDeferred(const float* input, int n)
{
    Real* current = Window() + blockSize;
    for (int i = 0; i < n; ++i)
        current[fill + i] = Real(input[i]);
    fill += n;
    return fill == blockSize;
}

template <class Real>
void TPartitionedStage<Real>::FinishBlock()
{
    Convolve();
    NextBlock();
}

template <class Real>
void TPartitionedStage<Real>::Convolve()
{
    Real* spectrum = Spectrum();
    fft.Forward(Window(), spectrum);
    float* const inRe = InRe();
    float* const inIm = InIm();
    const float* const irRe = IrRe();
    const float* const irIm = IrIm();
    float* const preRe = PreRe();
    float* const preIm = PreIm();
    float* xRe = inRe + size_t(head) * bins;
    float* xIm = inIm + size_t(head) * bins;
    // Older blocks change only when a block completes: their sum is formed once a block.
    if (!preSumValid)
    {
        for (int k = 1; k < partitions; ++k)
        {
            // The spectrum from k blocks ago meets partition k. With 4 partitions and head 1, k =
            // 3 reads slot (1 - 3 + 4) % 4 = 2; adding the count keeps the index from going
            // negative.
            const size_t slot = size_t((head - k + partitions) % partitions) * bins;
            const size_t partition = size_t(k) * bins;
            if (k == 1)
                Multiply(inRe + slot, inIm + slot, irRe + partition, irIm + partition, preRe, preIm, bins);
            else
                Accumulate(inRe + slot, inIm + slot, irRe + partition, irIm + partition, preRe, preIm, bins);
        }
        // A single partition has no older blocks, but the kernel below reads the pre-sum
        // regardless, so it must be zero.
        if (partitions < 2)
        {
            std::fill(preRe, preRe + bins, 0.0f);
            std::fill(preIm, preIm + bins, 0.0f);
        }
        preSumValid = true;
    }
    // Also stores the newest spectrum in its ring slot. A partly filled block rewrites that slot
    // on each call, and the last write, with the block full, is the one later blocks use.
    TakeAndMultiplyAdd(spectrum, preRe, preIm, irRe, irIm, xRe, xIm, bins);
    fft.Inverse(spectrum, Work());
}

// The member templates are defined in this file, so both versions used elsewhere are instantiated
// here.
template class TPartitionedStage<float>;
template class TPartitionedStage<double>;

void TwoStageFFTConvolver::Clear()
{
    irLength = 0;
    headBlock = tailBlock = 0;
    firstStage = CHeadStage();
    delayedStages.clear();
    pending.clear();
    pendingMask = pendingPosition = 0;
    headHandedOver = false;
    tailStage = CPartitionedStage();
    tailInput.clear();
    backgroundInput.clear();
    tailReady.clear();
    backgroundOutput.clear();
    tailFill = 0;
}

// Waits for both background runs before clearing, since they work on the stages and buffers that
// are about to be replaced.
bool TwoStageFFTConvolver::Init(size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t length,
                                size_t stride)
{
    WaitHeadBackground();
    WaitBackground();
    Clear();
    if (headBlockSize == 0 || tailBlockSize == 0)
        return false;
    headBlock = NextPowerOfTwo(headBlockSize);
    tailBlock = std::max(NextPowerOfTwo(tailBlockSize), headBlock);
    irLength = ir ? length : 0;
    // Without an IR this still succeeds: irLength stays 0, which makes Process write silence.
    if (irLength == 0)
        return true;
    const int step = int(std::max<size_t>(stride, 1));
    // The tail starts two tail blocks in: one passes while its input is collected and one while it
    // is convolved. With 5000 samples and a tail block of 1024, the head covers 2048 and the tail
    // the other 2952.
    const size_t headEnd = std::min(irLength, 2 * size_t(tailBlock));

    // Head stages: a stage of size S starts at IR position S or later, so a block's result is
    // ready when it is due.
    const std::vector<int> sizes = PlanHeadStages(headBlock, tailBlock, headEnd);
    int pendingSize = 0;
    for (size_t j = 0; j < sizes.size(); ++j)
    {
        const size_t start = j == 0 ? 0 : size_t(sizes[j]);
        const size_t end = j + 1 < sizes.size() ? size_t(sizes[j + 1]) : headEnd;
        const float* segment = ir + start * size_t(step);
        if (j == 0)
            firstStage.Init(sizes[j], segment, int(end - start), step);
        else
        {
            CDelayedStage delayed;
            delayed.offset = int(start);
            delayed.stage.Init(sizes[j], segment, int(end - start), step);
            delayedStages.push_back(std::move(delayed));
            // Room for the stage's delay and two blocks: a stage of 256 asks for 768, which
            // becomes a ring of 1024. The power of two lets positions wrap with a mask.
            pendingSize = std::max(pendingSize, int(start) + 2 * sizes[j]);
        }
    }
    if (pendingSize > 0)
    {
        const int ring = NextPowerOfTwo(size_t(pendingSize));
        pending.assign(size_t(ring), 0.0);
        pendingMask = ring - 1;
    }
    if (irLength > headEnd)
    {
        tailStage.Init(tailBlock, ir + headEnd * size_t(step), int(irLength - headEnd), step);
        tailInput.assign(size_t(tailBlock), 0.0f);
        backgroundInput.assign(size_t(tailBlock), 0.0f);
        tailReady.assign(size_t(tailBlock), 0.0);
        backgroundOutput.assign(size_t(tailBlock), 0.0);
    }
    return true;
}

void TwoStageFFTConvolver::Process(const float* input, float* output, size_t count)
{
    if (irLength == 0 || headBlock == 0)
    {
        std::fill(output, output + count, 0.0f);
        return;
    }
    // Must come before anything else touches the delayed stages or `pending`, as the handed-over
    // work writes to both.
    CollectHead();
    size_t done = 0;
    while (done < count)
    {
        // A chunk stops at the end of the first stage's block. All other block sizes are multiples
        // of it and fill in step, so no chunk crosses any block's end. With a head block of 64, a
        // fill of 48 and 100 samples, the chunks are 16, 64 and 20.
        const int n = int(std::min(count - done, size_t(headBlock - firstStage.GetFill())));
        const float* in = input + done;
        const float* first = firstStage.PushAndConvolve(in, n);
        const bool last = done + size_t(n) == count;
        // Only the last chunk may defer a stage: a block completed earlier in the call is due
        // within this same call.
        for (CDelayedStage& delayed : delayedStages)
            if (last && delayed.stage.GetBlockSize() >= MinDeferredStage)
            {
                if (delayed.stage.PushDeferred(in, n))
                {
                    delayed.deferred = true;
                    // The block began at pendingPosition + n - size, and its result is due
                    // `offset` later. With size and offset 512, position 448 and n 64, that is
                    // 512, the first sample after this chunk. The position may pass the ring's
                    // end, so it is masked when used.
                    delayed.at = pendingPosition + n - delayed.stage.GetBlockSize() + delayed.offset;
                    headHandedOver = true;
                }
            }
            else if (delayed.stage.Push(in, n, nullptr))
            {
                const int size = delayed.stage.GetBlockSize();
                const float* result = delayed.stage.GetBlockOutput();
                const int at = pendingPosition + n - size + delayed.offset;
                // Added rather than stored, because results of several stages can fall on the same
                // samples.
                for (int i = 0; i < size; ++i)
                    pending[size_t((at + i) & pendingMask)] += result[i];
            }
        if (!tailInput.empty())
            std::memcpy(tailInput.data() + tailFill, in, size_t(n) * sizeof(float));

        // Only now is the input consumed everywhere: output may alias it. The stages that
        // complete later in this chunk add to `pending` beyond it.
        float* out = output + done;
        // The same index serves the tail input being collected and the tail result being played.
        const double* tail = tailReady.empty() ? nullptr : tailReady.data() + tailFill;
        if (pending.empty())
            SumOutput(first, nullptr, tail, out, n);
        else
        {
            // The chunk's span of the ring, in at most two runs.
            const int run = std::min(n, pendingMask + 1 - pendingPosition);
            SumOutput(first, pending.data() + pendingPosition, tail, out, run);
            if (run < n)
                SumOutput(first + run, pending.data(), tail ? tail + run : nullptr, out + run, n - run);
        }
        if (!tailInput.empty())
        {
            tailFill += n;
            if (tailFill == tailBlock)
            {
                // The order matters: wait until the previous block's result is complete, swap it
                // in for playing, hand over the block just collected, then start. The first swap
                // brings in zeros, so a block's result plays from two tail blocks after the block
                // began.
                WaitBackground();
                tailReady.swap(backgroundOutput);
                tailInput.swap(backgroundInput);
                tailFill = 0;
                StartBackground();
            }
        }
        if (pendingMask)
            pendingPosition = (pendingPosition + n) & pendingMask;
        done += size_t(n);
    }
    // Started after the loop, when this call no longer touches `pending` or the delayed stages.
    if (headHandedOver)
        StartHeadBackground();
}

// The flag limits the wait to calls that follow a handover.
void TwoStageFFTConvolver::CollectHead()
{
    if (!headHandedOver)
        return;
    WaitHeadBackground();
    headHandedOver = false;
}

// Finishes just the stages marked by Process; the others may hold partly filled blocks and must
// not be advanced.
void TwoStageFFTConvolver::ProcessHeadBackground()
{
    // Process does not run until WaitHeadBackground returns: the results go straight into
    // `pending`, off the block that plays them.
    for (CDelayedStage& delayed : delayedStages)
        if (delayed.deferred)
        {
            delayed.deferred = false;
            delayed.stage.FinishBlock();
            const int size = delayed.stage.GetBlockSize();
            const float* result = delayed.stage.GetBlockOutput();
            for (int i = 0; i < size; ++i)
                pending[size_t((delayed.at + i) & pendingMask)] += result[i];
        }
}

void TwoStageFFTConvolver::ProcessBackground()
{
    if (backgroundInput.empty())
        return;
    // The tail stage receives whole blocks only, so each push starts at fill 0 and completes. The
    // result is then copied to a buffer that Process can swap.
    tailStage.Push(backgroundInput.data(), tailBlock, nullptr);
    std::memcpy(backgroundOutput.data(), tailStage.GetBlockOutput(), size_t(tailBlock) * sizeof(double));
}

// Both waits come before the state they guard is cleared; otherwise a running job could add old
// results afterwards. tailInput and backgroundInput keep their contents, since a full block of new
// input is written before the tail stage reads one.
void TwoStageFFTConvolver::Reset()
{
    WaitHeadBackground();
    headHandedOver = false;
    for (CDelayedStage& delayed : delayedStages)
        delayed.deferred = false;
    WaitBackground();
    firstStage.Reset();
    for (CDelayedStage& delayed : delayedStages)
        delayed.stage.Reset();
    std::fill(pending.begin(), pending.end(), 0.0);
    pendingPosition = 0;
    tailStage.Reset();
    std::fill(tailReady.begin(), tailReady.end(), 0.0);
    std::fill(backgroundOutput.begin(), backgroundOutput.end(), 0.0);
    tailFill = 0;
}

} // namespace fftconvolver
