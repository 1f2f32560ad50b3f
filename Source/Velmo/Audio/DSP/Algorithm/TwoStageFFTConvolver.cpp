#include "Velmo/Audio/DSP/Algorithm/TwoStageFFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fftconvolver
{

// The multiply-accumulate loops carry nearly all of the work; the default optimisation level
// leaves them scalar.
#if defined(__GNUC__) && !defined(__clang__)
#define VELMO_VECTORIZE __attribute__((optimize("O3")))
#else
#define VELMO_VECTORIZE
#endif

namespace
{
int NextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n && p < (size_t(1) << 29))
        p <<= 1;
    return int(p);
}

// Levels of one engine, smallest first, work in the head blocks k (counted from each one's
// last completed block) with k mod R == r, R the level's period in head blocks. Picks r for
// each level so that no two levels work in the same block where the periods allow it (fewest
// meetings otherwise); a level of one head block works at once (r = 0).
std::vector<int> PickWorkBlocks(const std::vector<int>& periods)
{
    std::vector<int> picks;
    for (size_t i = 0; i < periods.size(); ++i)
    {
        const int period = periods[i];
        int best = 0, bestMeetings = -1;
        for (int r = 1; r < period && bestMeetings != 0; ++r)
        {
            int meetings = 0;
            for (size_t j = 0; j < i; ++j)
                if (periods[j] > 1 && r % periods[j] == picks[j])
                    ++meetings;
            if (bestMeetings < 0 || meetings < bestMeetings)
            {
                best = r;
                bestMeetings = meetings;
            }
        }
        picks.push_back(best);
    }
    return picks;
}

// Complex multiply-accumulate over split spectra: acc = pre + x * h.
VELMO_VECTORIZE void MultiplyAdd(const double* __restrict preRe, const double* __restrict preIm, const double* __restrict xRe,
                 const double* __restrict xIm, const double* __restrict hRe, const double* __restrict hIm,
                 double* __restrict accRe, double* __restrict accIm, int count)
{
    for (int k = 0; k < count; ++k)
    {
        accRe[k] = preRe[k] + xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] = preIm[k] + xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}

VELMO_VECTORIZE void Accumulate(const double* __restrict xRe, const double* __restrict xIm, const double* __restrict hRe,
                const double* __restrict hIm, double* __restrict accRe, double* __restrict accIm, int count)
{
    for (int k = 0; k < count; ++k)
    {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}

// Interleaved (re, im) bins to split parts, and back.
void Split(const double* data, int bins, double* re, double* im)
{
    for (int k = 0; k < bins; ++k)
    {
        re[k] = data[2 * k];
        im[k] = data[2 * k + 1];
    }
}

void Join(const double* re, const double* im, int bins, double* data)
{
    for (int k = 0; k < bins; ++k)
    {
        data[2 * k] = re[k];
        data[2 * k + 1] = im[k];
    }
}
} // namespace

bool CPartitionedStage::Init(int size, const float* ir, int length, int stride)
{
    *this = CPartitionedStage();
    if (size < 1 || length < 1)
        return false;
    const int n = 2 * size;
    if (!fft.SetSize(n))
        return false;
    blockSize = size;
    bins = size + 1;
    partitions = (length + size - 1) / size;
    irRe.assign(size_t(partitions) * bins, 0.0);
    irIm.assign(size_t(partitions) * bins, 0.0);
    work.assign(size_t(n), 0.0);
    spectrum.assign(size_t(n) + 2, 0.0);
    // The inverse transform's scale is folded into the IR spectra.
    const double scale = 1.0 / double(n);
    for (int p = 0; p < partitions; ++p)
    {
        std::fill(work.begin(), work.end(), 0.0);
        const int count = std::min(size, length - p * size);
        for (int i = 0; i < count; ++i)
            work[size_t(i)] = double(ir[size_t(p * size + i) * size_t(stride)]) * scale;
        fft.Forward(work.data(), spectrum.data());
        Split(spectrum.data(), bins, &irRe[size_t(p) * bins], &irIm[size_t(p) * bins]);
    }
    inRe.assign(irRe.size(), 0.0);
    inIm.assign(irIm.size(), 0.0);
    preRe.assign(size_t(bins), 0.0);
    preIm.assign(size_t(bins), 0.0);
    accRe.assign(size_t(bins), 0.0);
    accIm.assign(size_t(bins), 0.0);
    window.assign(size_t(n), 0.0);
    std::fill(work.begin(), work.end(), 0.0);
    return true;
}

void CPartitionedStage::Reset()
{
    std::fill(inRe.begin(), inRe.end(), 0.0);
    std::fill(inIm.begin(), inIm.end(), 0.0);
    std::fill(window.begin(), window.end(), 0.0);
    std::fill(work.begin(), work.end(), 0.0);
    head = 0;
    fill = 0;
    preSumValid = false;
}

bool CPartitionedStage::Push(const float* input, int n, double* output)
{
    double* current = window.data() + blockSize;
    for (int i = 0; i < n; ++i)
        current[fill + i] = double(input[i]);
    const int start = fill;
    fill += n;
    const bool complete = fill == blockSize;
    if (output || complete)
    {
        Convolve();
        const double* result = work.data() + blockSize + start;
        if (output)
            std::memcpy(output, result, size_t(n) * sizeof(double));
    }
    if (complete)
    {
        std::memcpy(window.data(), current, size_t(blockSize) * sizeof(double));
        std::fill(current, current + blockSize, 0.0);
        fill = 0;
        head = (head + 1) % partitions;
        preSumValid = false;
    }
    return complete;
}

void CPartitionedStage::Convolve()
{
    fft.Forward(window.data(), spectrum.data());
    double* xRe = &inRe[size_t(head) * bins];
    double* xIm = &inIm[size_t(head) * bins];
    Split(spectrum.data(), bins, xRe, xIm);
    // Older blocks change only when a block completes: their sum is formed once a block.
    if (!preSumValid)
    {
        std::fill(preRe.begin(), preRe.end(), 0.0);
        std::fill(preIm.begin(), preIm.end(), 0.0);
        for (int k = 1; k < partitions; ++k)
        {
            const size_t slot = size_t((head - k + partitions) % partitions) * bins;
            Accumulate(&inRe[slot], &inIm[slot], &irRe[size_t(k) * bins], &irIm[size_t(k) * bins], preRe.data(),
                       preIm.data(), bins);
        }
        preSumValid = true;
    }
    MultiplyAdd(preRe.data(), preIm.data(), xRe, xIm, irRe.data(), irIm.data(), accRe.data(), accIm.data(), bins);
    Join(accRe.data(), accIm.data(), bins, spectrum.data());
    fft.Inverse(spectrum.data(), work.data());
}

void TwoStageFFTConvolver::WaitAllBackground()
{
    for (const CLevel& level : levels)
        if (level.slot >= 0)
            WaitBackground(level.slot);
}

void TwoStageFFTConvolver::Clear()
{
    irLength = 0;
    headBlock = tailBlock = 0;
    hasTail = false;
    backgroundSlots = 0;
    firstStage = CPartitionedStage();
    firstOutput.clear();
    levels.clear();
}

bool TwoStageFFTConvolver::Init(size_t headBlockSize, size_t tailBlockSize, const float* ir, size_t length,
                                size_t stride)
{
    WaitAllBackground();
    Clear();
    if (headBlockSize == 0 || tailBlockSize == 0)
        return false;
    headBlock = NextPowerOfTwo(headBlockSize);
    tailBlock = std::max(NextPowerOfTwo(tailBlockSize), headBlock);
    irLength = ir ? length : 0;
    firstOutput.assign(size_t(headBlock), 0.0);
    if (irLength == 0)
        return true;
    const size_t step = std::max<size_t>(stride, 1);

    // Level sizes: the tail block, then a quarter of it down to twice the head block. A level
    // of size P starts at IR position 2 P, so its block's result is due P samples after the
    // block completes.
    std::vector<int> sizes{tailBlock};
    for (int size = tailBlock / 4; size >= 2 * headBlock; size /= 4)
        sizes.insert(sizes.begin(), size);
    while (!sizes.empty() && 2 * size_t(sizes.back()) >= irLength)
        sizes.pop_back();
    const size_t firstEnd = sizes.empty() ? irLength : 2 * size_t(sizes.front());
    firstStage.Init(headBlock, ir, int(firstEnd), int(step));
    std::vector<int> periods;
    for (size_t j = 0; j < sizes.size(); ++j)
    {
        const size_t start = 2 * size_t(sizes[j]);
        const size_t end = j + 1 < sizes.size() ? 2 * size_t(sizes[j + 1]) : irLength;
        CLevel level;
        const size_t size = size_t(sizes[j]);
        level.stage.Init(sizes[j], ir + start * step, int(end - start), int(step));
        level.input.assign(size, 0.0f);
        level.handed.assign(size, 0.0f);
        level.ready.assign(size, 0.0);
        level.result.assign(size, 0.0);
        levels.push_back(std::move(level));
        periods.push_back(sizes[j] / headBlock);
    }
    hasTail = !sizes.empty() && sizes.back() == tailBlock;
    const std::vector<int> picks = PickWorkBlocks(periods);
    for (size_t j = 0; j < levels.size(); ++j)
        levels[j].pick = picks[j];
    SetLane(lane);
    for (size_t j = levels.size(); j-- > 0;)
    {
        const int size = levels[j].stage.GetBlockSize();
        if (size < MinBackgroundLevel || size < 4 * headBlock)
            break;
        levels[j].slot = backgroundSlots++;
    }
    return true;
}

void TwoStageFFTConvolver::SetLane(int newLane)
{
    lane = std::max(newLane, 0);
    for (CLevel& level : levels)
    {
        const int period = level.stage.GetBlockSize() / headBlock;
        level.phase = (level.pick + lane) % period * headBlock;
    }
}

std::vector<int> TwoStageFFTConvolver::GetLevelSizes() const
{
    std::vector<int> sizes;
    for (const CLevel& level : levels)
        sizes.push_back(level.stage.GetBlockSize());
    return sizes;
}

void TwoStageFFTConvolver::ConvolveHanded(CLevel& level)
{
    const int size = level.stage.GetBlockSize();
    level.stage.Push(level.handed.data(), size, nullptr);
    std::memcpy(level.result.data(), level.stage.GetBlockOutput(), size_t(size) * sizeof(double));
}

void TwoStageFFTConvolver::RunLevel(CLevel& level)
{
    ConvolveHanded(level);
    level.owed = false;
}

void TwoStageFFTConvolver::Process(const float* input, float* output, size_t count)
{
    if (irLength == 0 || headBlock == 0)
    {
        std::fill(output, output + count, 0.0f);
        return;
    }
    size_t done = 0;
    while (done < count)
    {
        // A chunk never crosses a head block boundary, so every level's fill lands on its
        // completion and on its work block exactly.
        const int n = int(std::min(count - done, size_t(headBlock - firstStage.GetFill())));
        const float* in = input + done;
        double* sum = firstOutput.data();
        firstStage.Push(in, n, sum);
        for (const CLevel& level : levels)
        {
            const double* ready = level.ready.data() + level.fill;
            for (int i = 0; i < n; ++i)
                sum[i] += ready[i];
        }

        // Only now is the input consumed everywhere: output may alias it.
        for (size_t j = 0; j < levels.size(); ++j)
        {
            CLevel& level = levels[j];
            std::memcpy(level.input.data() + level.fill, in, size_t(n) * sizeof(float));
            level.fill += n;
            if (level.fill == level.stage.GetBlockSize())
            {
                if (level.owed)
                    RunLevel(level);
                if (level.slot >= 0)
                    WaitBackground(level.slot);
                level.ready.swap(level.result);
                level.input.swap(level.handed);
                level.fill = 0;
                level.owed = !(level.slot >= 0 && StartBackground(level.slot));
            }
            if (level.owed && level.fill == level.phase)
                RunLevel(level);
        }
        float* out = output + done;
        for (int i = 0; i < n; ++i)
            out[i] = float(sum[i]);
        done += size_t(n);
    }
}

void TwoStageFFTConvolver::ProcessBackground(int slot)
{
    if (slot >= 0 && slot < backgroundSlots)
        ConvolveHanded(levels[levels.size() - 1 - size_t(slot)]);
}

void TwoStageFFTConvolver::Reset()
{
    WaitAllBackground();
    firstStage.Reset();
    for (CLevel& level : levels)
    {
        level.stage.Reset();
        std::fill(level.input.begin(), level.input.end(), 0.0f);
        std::fill(level.handed.begin(), level.handed.end(), 0.0f);
        std::fill(level.ready.begin(), level.ready.end(), 0.0);
        std::fill(level.result.begin(), level.result.end(), 0.0);
        level.fill = 0;
        level.owed = false;
    }
}

} // namespace fftconvolver
