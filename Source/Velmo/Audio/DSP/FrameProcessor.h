#pragma once

// Runs an effect's per-frame core over the strided float channels of one block: gathers one
// sample of every input channel into a frame (double or float), lets the core transform the
// frame in place, scatters it to the outputs with subnormals flushed to +0.0, and advances
// the core's ramps and control-rate values between frames.
//
// The core is a template argument, so the per-sample loop has no virtual call. It provides:
//   int LoadRamps(const RampOrders& paramRamps);   // loads the orders it follows, returns
//                                                  // how many (0: no per-frame updates)
//   void ProcessFrame(Sample* frame);              // the frame holds max(inputs, outputs)
//   void AdvanceRamps(int orders);                 // after each frame while orders > 0
//   void UpdateControlRate();                      // every 2^shift frames while orders > 0
// and may provide, for blocks whose N channels are contiguous and do not overlap across
// channels, a whole-block form giving the same samples as the frames would:
//   template <int N, class Orders>
//   void ProcessContiguous(const float* const* in, float* const* out, int samplesCount,
//                          Orders orders);         // orders: int or integral_constant
//
// Only Resize allocates; Process runs on the audio thread. A core that is trivially copyable
// may be run as a local copy within a block and stored back after it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Velmo/Audio/DSP/ConstFilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filter.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/FlushToZero.h"

// GCC vectorizes only trivially at -O2; the frame loops of steady cores gain from more.
#if defined(__GNUC__) && !defined(__clang__)
#define VELMO_VECTORIZE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define VELMO_VECTORIZE
#endif
#define VELMO_INLINE __attribute__((always_inline))
// Sample kernels (out-of-line loops over contiguous samples) also get a wider-vector version,
// picked once at load time on processors that have it; both do the same operations per
// sample (no contraction into fused multiply-adds), so the results are the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELMO_KERNEL __attribute__((target_clones("avx2", "default"))) VELMO_VECTORIZE
#else
#define VELMO_KERNEL VELMO_VECTORIZE
#endif

namespace Velmo::Audio::DSP
{

template <typename Sample>
class TFrameProcessor
{
    static_assert(std::is_same_v<Sample, float> || std::is_same_v<Sample, double>);

public:
    explicit TFrameProcessor(int inputsCount = 0, int outputsCount = 0, int controlShift = 0)
        : controlMask((int64_t(1) << std::clamp(controlShift, 0, 30)) - 1)
    {
        Resize(inputsCount, outputsCount);
    }

    TFrameProcessor(const TFrameProcessor& source) : controlMask(source.controlMask)
    {
        Resize(source.inputsCount, source.outputsCount);
        std::copy_n(source.frame.get(), frameSize, frame.get());
    }

    TFrameProcessor& operator=(const TFrameProcessor& source)
    {
        if (this != &source)
        {
            controlMask = source.controlMask;
            Resize(source.inputsCount, source.outputsCount);
            std::copy_n(source.frame.get(), frameSize, frame.get());
        }
        return *this;
    }

    // Rebuilds the frame (zeroed) and the cursors for new channel counts; negative counts are 0.
    void Resize(int inputs, int outputs)
    {
        inputsCount = std::max(inputs, 0);
        outputsCount = std::max(outputs, 0);
        frameSize = std::max(inputsCount, outputsCount);
        frame.reset(frameSize > 0 ? new Sample[frameSize]() : nullptr);
        inputCursors.reset(inputsCount > 0 ? new InputCursor[inputsCount]() : nullptr);
        outputCursors.reset(outputsCount > 0 ? new OutputCursor[outputsCount]() : nullptr);
    }

    int GetInputsCount() const { return inputsCount; }
    int GetOutputsCount() const { return outputsCount; }
    int GetFrameSize() const { return frameSize; }

    // One block. Returns false, touching nothing, when the context lacks streams the
    // processor needs (too few, an empty slot, or a stream without samples or shorter than
    // the block). Otherwise applies the start set of the block's variations through
    // `filter.UpdateInputs`, runs every frame, then applies the end set.
    template <class Core>
    bool Process(IFilter& filter, const CFilterProcessContext& context, Core& core)
    {
        const int samplesCount = context.samplesCount;
        if (samplesCount < 0 || !Prepare(context))
            return false;

        const IConstFilterPropertiesVariations* variations = context.variations;
        int rampOrders = 0;
        if (variations)
        {
            if (const IConstFilterProperties* start = variations->GetStartProperties())
                filter.UpdateInputs(*start);
            rampOrders = core.LoadRamps(variations->GetRamps(FilterObjectParams));
        }

        // The frame lives on the stack when it is small, so the core's loads and stores of
        // it stay in registers; mono and stereo contiguous blocks get loops of their own.
        Sample local[LocalFrameSize];
        Sample* const f = frameSize <= LocalFrameSize ? local : frame.get();
        if (inputsCount == outputsCount && contiguous)
        {
            if (inputsCount == 2)
                RunContiguous<2>(samplesCount, rampOrders, core);
            else if (inputsCount == 1)
                RunContiguous<1>(samplesCount, rampOrders, core);
            else
                RunStrided(f, samplesCount, rampOrders, core);
        }
        else
            RunStrided(f, samplesCount, rampOrders, core);

        if (variations)
            if (const IConstFilterProperties* end = variations->GetEndProperties())
                filter.UpdateInputs(*end);
        return true;
    }

private:
    static constexpr int LocalFrameSize = 8;

    template <class Core>
    void RunStrided(Sample* const f, int samplesCount, int rampOrders, Core& core)
    {
        const InputCursor* const in = inputCursors.get();
        const OutputCursor* const out = outputCursors.get();
        const int ins = inputsCount;
        const int outs = outputsCount;
        for (int t = 0; t < samplesCount; ++t)
        {
            // Sample t of a channel lies t strides from its start: the cursors stay constant
            // in the loop, which keeps their loads cheap.
            for (int i = 0; i < ins; ++i)
                f[i] = Sample(in[i].samples[t * in[i].stride]);
            for (int i = ins; i < outs; ++i)
                f[i] = Sample(0);
            core.ProcessFrame(f);
            for (int j = 0; j < outs; ++j)
                out[j].samples[t * out[j].stride] = FlushToZero(float(f[j]));
            if (rampOrders > 0)
            {
                core.AdvanceRamps(rampOrders);
                if ((t & controlMask) == 0)
                    core.UpdateControlRate();
            }
        }
    }

    // N contiguous channels in and out. Each output sample is written after its frame's
    // inputs were read, so processing in place is fine.
    template <int N, class Core>
    void RunContiguous(int samplesCount, int rampOrders, Core& core)
    {
        // Linear ramps, the common case, get the order count as a constant so that the
        // core's per-frame advance compiles to its first-order step alone.
        if (rampOrders == 1)
            ContiguousBlock<N>(samplesCount, std::integral_constant<int, 1>(), core);
        else if (rampOrders > 0)
            ContiguousBlock<N>(samplesCount, rampOrders, core);
        else
            ContiguousBlock<N>(samplesCount, std::integral_constant<int, 0>(), core);
    }

    template <int N, class Orders, class Core>
    static constexpr bool HasBlockForm = requires(Core& core, const float* const* in, float* const* out, Orders o) {
        core.template ProcessContiguous<N>(in, out, 0, o);
    };

    // No output channel overlaps another channel's input or output: then a core may process
    // channel after channel instead of frame after frame.
    template <int N>
    bool ChannelsApart(int samplesCount) const
    {
        const auto apart = [samplesCount](const float* a, const float* b)
        { return a + samplesCount <= b || b + samplesCount <= a; };
        for (int c = 0; c < N; ++c)
            for (int d = 0; d < N; ++d)
                if (c != d && (!apart(outputCursors[c].samples, inputCursors[d].samples) ||
                               (d > c && !apart(outputCursors[c].samples, outputCursors[d].samples))))
                    return false;
        return true;
    }

    template <int N, class Orders, class Core>
    void ContiguousBlock(int samplesCount, Orders orders, Core& core)
    {
        if constexpr (HasBlockForm<N, Orders, Core>)
        {
            if (ChannelsApart<N>(samplesCount))
            {
                const float* in[N];
                float* out[N];
                for (int c = 0; c < N; ++c)
                {
                    in[c] = inputCursors[c].samples;
                    out[c] = outputCursors[c].samples;
                }
                core.template ProcessContiguous<N>(in, out, samplesCount, orders);
                return;
            }
        }
        ContiguousFrames<N>(samplesCount, orders, core);
    }

    // A core that is a plain value runs as a local copy, stored back after the block: its
    // state then stays in registers instead of being reloaded after every output store (the
    // outputs might alias it otherwise). The loop is forced inline into this function, where
    // the copy lives, for the same reason.
    template <int N, class Orders, class Core>
    VELMO_VECTORIZE void ContiguousFrames(int samplesCount, Orders orders, Core& core)
    {
        const float* in[N];
        float* out[N];
        for (int c = 0; c < N; ++c)
        {
            in[c] = inputCursors[c].samples;
            out[c] = outputCursors[c].samples;
        }
        const int64_t mask = controlMask;
        auto frames = [&](Core& runner) VELMO_INLINE
        {
            // Zeroed: a core may read frame slots beyond N that this loop never fills.
            Sample f[N < LocalFrameSize ? LocalFrameSize : N] = {};
            for (int t = 0; t < samplesCount; ++t)
            {
                for (int c = 0; c < N; ++c)
                    f[c] = Sample(in[c][t]);
                runner.ProcessFrame(f);
                for (int c = 0; c < N; ++c)
                    out[c][t] = FlushToZero(float(f[c]));
                if (orders > 0)
                {
                    runner.AdvanceRamps(int(orders));
                    if ((t & mask) == 0)
                        runner.UpdateControlRate();
                }
            }
        };
        if constexpr (std::is_trivially_copy_constructible_v<Core> && std::is_trivially_copy_assignable_v<Core>)
        {
            Core local = core;
            frames(local);
            core = local;
        }
        else
            frames(core);
    }

    struct InputCursor
    {
        const float* samples;
        ptrdiff_t stride;
        // In place, also the output of the same index.
        IAudioStream* stream;
    };
    struct OutputCursor
    {
        float* samples;
        ptrdiff_t stride;
        IAudioStream* stream;
    };

    // A stream can carry the block when it has samples and is long enough (a stride-0 stream
    // repeats its one value for any length).
    static bool CanCarry(const IAudioStream::SLayout& layout, int samplesCount)
    {
        return samplesCount == 0 || layout.stride == 0 || layout.length >= samplesCount;
    }

    // Checks every stream with one visit each, and only then asks the outputs for writing.
    // In place (the outputs are the inputs' vector), an output that is also an input was
    // checked as one and is not visited again.
    bool Prepare(const CFilterProcessContext& context)
    {
        const int n = context.samplesCount;
        if (inputsCount > 0 && (!context.inputs || context.inputs->GetCount() < inputsCount))
            return false;
        // Whether every cursor steps by one sample, gathered while the cursors are set.
        bool strideOne = true;
        const bool inPlace = inputsCount > 0 && context.outputs == context.inputs;
        if (outputsCount > 0 && !inPlace && (!context.outputs || context.outputs->GetCount() < outputsCount))
            return false;
        for (int i = 0; i < inputsCount; ++i)
        {
            IAudioStream* stream = context.inputs->GetAt(i);
            if (!stream)
                return false;
            const IAudioStream::SLayout layout = stream->GetLayout();
            if (!CanCarry(layout, n) || (!layout.samples && n > 0))
                return false;
            inputCursors[i] = {layout.samples, layout.stride, stream};
            strideOne = strideOne && layout.stride == 1;
        }
        const int shared = inPlace ? std::min(inputsCount, outputsCount) : 0;
        if (inPlace && outputsCount > inputsCount && context.outputs->GetCount() < outputsCount)
            return false;
        for (int j = 0; j < shared; ++j)
            outputCursors[j] = {nullptr, inputCursors[j].stride, inputCursors[j].stream};
        for (int j = shared; j < outputsCount; ++j)
        {
            IAudioStream* stream = context.outputs->GetAt(j);
            if (!stream)
                return false;
            const IAudioStream::SLayout layout = stream->GetLayout();
            if (!CanCarry(layout, n) || (n > 0 && !layout.samples))
                return false;
            outputCursors[j] = {nullptr, layout.stride, stream};
            strideOne = strideOne && layout.stride == 1;
        }
        for (int j = 0; j < outputsCount; ++j)
            outputCursors[j].samples = outputCursors[j].stream->GetSamplesForWrite();
        contiguous = strideOne;
        return true;
    }

    int64_t controlMask = 0;
    // Set by Prepare: every input and output cursor of the block has stride 1.
    bool contiguous = false;
    int inputsCount = 0;
    int outputsCount = 0;
    int frameSize = 0;
    std::unique_ptr<Sample[]> frame;
    std::unique_ptr<InputCursor[]> inputCursors;
    std::unique_ptr<OutputCursor[]> outputCursors;
};

} // namespace Velmo::Audio::DSP
