#include "PluginsFilters/NetMixer/GainhallLatencyFilter.h"

#include <algorithm>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace PluginsFilters
{

using namespace Velmo::Audio::DSP;

namespace
{
// Samples per channel that a block is processed in.
constexpr int Chunk = 256;
constexpr int MaxChannels = 64;
} // namespace

CGainhallLatencyFilter::CGainhallLatencyFilter(int channelsPerBus, int busses, int choices)
    : processInfo(std::max(channelsPerBus, 0) * std::max(busses, 0) * std::max(choices, 1),
                  std::max(channelsPerBus, 0)),
      channelsPerBus(std::max(channelsPerBus, 1)), choices(std::max(choices, 1))
{
    if (this->choices > 1)
    {
        inputParamInfos.Resize(1);
        inputParamInfos[0] = Filters::MakeFormattedParam(Filters::IntegerParam, "Bus", nullptr, 0.0,
                                                         double(this->choices), 0.0, "%.0f");
    }
    groupWidth = processInfo.GetInputs().GetCount() / this->choices;
}

CGainhallLatencyFilter::CGainhallLatencyFilter(const CGainhallLatencyFilter& source)
    : IFilter(source), CBaseCoreDSPFilter(source), processInfo(source.processInfo),
      channelsPerBus(source.channelsPerBus), choices(source.choices), selected(source.selected),
      groupWidth(source.groupWidth), delay(source.delay), wantedSize(source.wantedSize),
      lineSize(source.lineSize), lines(source.lines), writePosition(source.writePosition), scratch(source.scratch)
{
}

CGainhallLatencyFilter::~CGainhallLatencyFilter()
{
    // The task goes (after a run in progress) before the lines it fills.
    growTask.reset();
}

const IConstFilterProductInfo& CGainhallLatencyFilter::GetProductInfo() const
{
    static const CFilterProductInfo info =
        MakeEffectProductInfo("Multi-In Busses Summing Box with latency compensation");
    return info;
}

int CGainhallLatencyFilter::WantedSize(int delay)
{
    int size = 1024;
    while (size < delay + 1)
        size <<= 1;
    return size;
}

int CGainhallLatencyFilter::GetAppliedDelay() const
{
    return lines.empty() ? delay : std::min(delay, int(lines[0].size()) - 1);
}

void CGainhallLatencyFilter::SetDelay(int samples)
{
    samples = std::clamp(samples, 0, MaxDelay);
    if (samples == delay)
        return;
    delay = samples;
    wantedSize = WantedSize(delay);
    // The delayed bus keeps sounding through silent blocks until its line has played out.
    tailSize = delay;
    AdoptGrownLines();
}

void CGainhallLatencyFilter::AdoptGrownLines()
{
    if (grownReady.load(std::memory_order_acquire))
    {
        // A swap: the old lines go to the worker, which frees them off this thread.
        lines.swap(grown);
        lineSize = lines.empty() ? 0 : int(lines[0].size());
        writePosition = 0;
        silentSamples = 0;
        grownReady.store(false, std::memory_order_release);
    }
    if (lines.empty() || lineSize >= wantedSize || !growTask)
        return;
    const int wanted = wantedSize;
    if (requestedSize.load(std::memory_order_relaxed) < wanted || !growing.load(std::memory_order_acquire))
    {
        requestedSize.store(wanted, std::memory_order_relaxed);
        growing.store(true, std::memory_order_release);
        growTask->Signal();
    }
}

void CGainhallLatencyFilter::GrowLines()
{
    if (grownReady.load(std::memory_order_acquire))
    {
        // Not taken yet: the audio thread asks again after taking it. The request this run
        // answers is closed here, or one made while the last build was finishing (after it
        // closed its request, before its lines were ready) would wait for a build that never
        // comes.
        growing.store(false, std::memory_order_release);
        return;
    }
    const int size = requestedSize.load(std::memory_order_relaxed);
    const int count = grownLinesCount.load(std::memory_order_relaxed);
    if (size <= 0)
        return;
    grown.assign(size_t(count), std::vector<float>(size_t(size), 0.0f));
    {
        std::lock_guard lock(grownMutex);
        growing.store(false, std::memory_order_release);
        grownReady.store(true, std::memory_order_release);
    }
    grownSignal.notify_all();
}

void CGainhallLatencyFilter::WaitForDelayLines()
{
    for (int round = 0; round < 64; ++round)
    {
        AdoptGrownLines();
        if (lines.empty() || lineSize >= wantedSize || !growTask)
            return;
        // Not picked up by a worker yet (or a pool without threads): built here.
        growTask->RunIfSignalled();
        std::unique_lock lock(grownMutex);
        grownSignal.wait(lock, [&] { return grownReady.load(std::memory_order_acquire); });
    }
}

void CGainhallLatencyFilter::ClearDelayLines()
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    writePosition = 0;
}

void CGainhallLatencyFilter::OnInputParamsChanged(const Velmo::Containers::IConstValueVector<double>& values)
{
    if (choices > 1 && values.GetCount() > 0)
        selected = Filters::RoundToInt(values.GetValue(0));
    ++setup;
}

void CGainhallLatencyFilter::FindStreams(const CFilterProcessContext& context)
{
    const int readable = context.inputs ? std::min(inputsCount, context.inputs->GetCount()) : 0;
    const int outputsGiven = context.outputs->GetCount();
    const SShape& s =
        readable == shape.readable && outputsGiven == shape.outputsGiven && selected == shape.selected
            ? shape
            : Shape(readable, outputsGiven);
    SPlan& p = *plan;
    const bool kept = p.inputs.Take(context.inputs) && p.outputs.Take(context.outputs);
    const int read = std::min(s.frameWidth, s.inputs);
    for (int c = 0; c < read; ++c)
    {
        IAudioStream* input = context.inputs->GetAt(firstInput + c);
        kept ? p.in[c].Set(input) : p.in[c].SetUnplanned(input);
    }
    const int written = std::min(s.outputs, s.frameWidth);
    for (int c = 0; c < written; ++c)
    {
        IAudioStream* output = context.outputs->GetAt(c);
        kept ? p.out[c].Set(output) : p.out[c].SetUnplanned(output);
    }
    p.inKind = Filters::CommonKind(p.in, std::min(std::min(channelsPerBus, s.inputs), written));
    p.outKind = Filters::CommonKind(p.out, written);
    p.behindKind = Filters::CommonKind(p.in + std::min(channelsPerBus, read), std::max(read - channelsPerBus, 0));
    p.setup = kept ? setup : setup - 1;
}

void CGainhallLatencyFilter::InitCore()
{
    groupWidth = std::max(inputsCount, 0) / choices;
    const int count = std::max(groupWidth - channelsPerBus, 0);
    if (growTask)
    {
        // Let a build in progress finish before the lines are replaced here.
        growTask.reset();
        grownReady = false;
        growing = false;
        grown.clear();
    }
    wantedSize = WantedSize(delay);
    lines.assign(size_t(count), std::vector<float>(size_t(wantedSize), 0.0f));
    lineSize = count > 0 ? wantedSize : 0;
    shape = SShape();
    ++setup;
    plan->inputs.Forget();
    plan->outputs.Forget();
    writePosition = 0;
    scratch.assign(size_t(std::min(std::max(groupWidth, outputsCount), MaxChannels)) * Chunk, 0.0f);
    grownLinesCount = count;
    if (count > 0)
        growTask.reset(Velmo::System::CWorkerThreadsPool::GetBackgroundInstance()->CreateTask(&growCommand, 0));
}

const CGainhallLatencyFilter::SShape& CGainhallLatencyFilter::Shape(int readable, int outputsGiven)
{
    shape.readable = readable;
    shape.outputsGiven = outputsGiven;
    shape.selected = selected;
    // The chosen group's channels that can be read (64-bit: a hostile choice cannot wrap the
    // channel index into range).
    const int64_t first = int64_t(groupWidth) * selected;
    shape.inputs = first < 0 || first >= readable ? 0 : int(std::min<int64_t>(groupWidth, readable - first));
    firstInput = shape.inputs > 0 ? int(first) : 0;
    shape.outputs = std::min(outputsCount, outputsGiven);
    shape.frameWidth =
        std::min(std::min(std::max(shape.inputs, shape.outputs), MaxChannels), int(scratch.size() / Chunk));
    shape.lineCount = std::min(int(lines.size()), std::max(shape.frameWidth - channelsPerBus, 0));
    return shape;
}

// Inlined into ProcessBlock, its one caller: the usual block pays no call of its own for it.
template <Filters::EPlannedKind K>
__attribute__((always_inline)) inline bool CGainhallLatencyFilter::QuietBehind(int behind) const
{
    for (int c = channelsPerBus; c < behind; ++c)
    {
        const Filters::CPlannedStream& input = plan->in[c];
        if (input && !input.template IsSilentAs<K>())
            return false;
    }
    return true;
}

template <Filters::EPlannedKind Out, Filters::EPlannedKind In>
__attribute__((always_inline)) inline void CGainhallLatencyFilter::PassFirstBus(const CFilterProcessContext& context,
                                                                                int inputs, int outputs,
                                                                                int frameWidth, int lineCount)
{
    const int n = context.samplesCount;
    // Nothing but silence behind the first bus, in the lines as at their inputs: the first bus
    // goes straight out, the other outputs are silent, and the lines (all zeros) only move on.
    // A first-bus channel in place that sounds stays as it is.
    if (lineCount > 0)
        writePosition = (writePosition + n) & (lineSize - 1);
    const int written = std::min(outputs, frameWidth);
    const int passed = std::min(std::min(channelsPerBus, inputs), written);
    SPlan& p = *plan;
    for (int c = 0; c < written; ++c)
    {
        Velmo::Audio::DSP::Filters::CPlannedStream& output = p.out[c];
        if (!output)
            continue;
        Velmo::Audio::DSP::Filters::CPlannedStream* input = c < passed && p.in[c] ? &p.in[c] : nullptr;
        if (input && input->template IsSilentAs<In>())
            input = nullptr;
        if (input && input->Get() == output.Get())
            continue;
        // Taking the samples for writing ends the stream's silence.
        float* samples = output.template ForWriteAs<Out>();
        if (!samples)
        {
            output.template SetSilentAs<Out>(false);
            continue;
        }
        const int outStride = output.template StrideAs<Out>();
        const IAudioStream::SLayout in = input ? input->template LayoutAs<In>() : IAudioStream::SLayout{nullptr, 0, 0};
        if (!in.samples)
            for (int i = 0; i < n; ++i)
                samples[i * outStride] = 0.0f;
        else if (in.stride == 1 && outStride == 1)
        {
            if (in.samples != samples)
                std::copy(in.samples, in.samples + n, samples);
        }
        else
            for (int i = 0; i < n; ++i)
                samples[i * outStride] = in.samples[i * in.stride];
    }
    for (int c = frameWidth; c < outputs; ++c)
        if (IAudioStream* stream = context.outputs->GetAt(c))
            stream->SetSilent(false);
}

// Inlined into its two callers below.
template <bool Outputs>
[[gnu::always_inline]] inline void CGainhallLatencyFilter::Run(const CFilterProcessContext& context)
{
    if (choices > 1)
        Filters::ApplyStartInputs(*this, context);
    // Lines handed over by the worker, or a delay that outgrew them, are rare: one test each.
    if (grownReady.load(std::memory_order_acquire) || (lineSize > 0 && lineSize < wantedSize))
        AdoptGrownLines();
    if (context.outputs)
    {
        const int n = context.samplesCount;
        // The same vectors holding the same streams, the same set-up: the same shape.
        if (plan->setup != setup || !plan->inputs.Holds(context.inputs) || !plan->outputs.Holds(context.outputs))
            FindStreams(context);
        const SShape& s = shape;
        // Whether anything sounds behind the first bus decides how much of the streams a block
        // needs.
        const int behind = std::min(s.frameWidth, s.inputs);
        const bool delayedSilent =
            plan->behindKind == Filters::EPlannedKind::Owning ? QuietBehind<Filters::EPlannedKind::Owning>(behind)
            : plan->behindKind == Filters::EPlannedKind::View ? QuietBehind<Filters::EPlannedKind::View>(behind)
                                                              : QuietBehind<Filters::EPlannedKind::Any>(behind);
        silentSamples = delayedSilent ? silentSamples + n : 0;
        if (delayedSilent && (s.lineCount == 0 || silentSamples >= int64_t(lineSize) + n))
        {
            if constexpr (!Outputs)
            {
                if (s.lineCount > 0)
                    writePosition = (writePosition + n) & (lineSize - 1);
                Filters::ApplyEndInputs(*this, context);
                return;
            }
            Filters::WithPlannedKinds(plan->outKind, plan->inKind,
                                      [&](auto out, auto in)
                                      {
                                          PassFirstBus<decltype(out)::value, decltype(in)::value>(
                                              context, s.inputs, s.outputs, s.frameWidth, s.lineCount);
                                      });
        }
        else
            Delay(context, s.inputs, s.outputs, s.frameWidth, s.lineCount);
    }
    Filters::ApplyEndInputs(*this, context);
}

void CGainhallLatencyFilter::ProcessBlock(const CFilterProcessContext& context)
{
    Run<true>(context);
}

void CGainhallLatencyFilter::SkipUnreadBlock(const CFilterProcessContext& context)
{
    NoteDirectBlockStart(context.samplesCount);
    Run<false>(context);
    NoteDirectBlockEnd();
}

void CGainhallLatencyFilter::Delay(const CFilterProcessContext& context, int inputs, int outputs, int frameWidth,
                                   int lineCount)
{
    const int n = context.samplesCount;
    const int size = lines.empty() ? 0 : int(lines[0].size());
    const int mask = size - 1;
    // Only the first frameWidth entries are set and read: clearing all MaxChannels of each
    // would cost more than a short block's bookkeeping.
    const float* in[MaxChannels];
    float* out[MaxChannels];
    int inStride[MaxChannels];
    int outStride[MaxChannels];
    IAudioStream* inStream[MaxChannels];
    IAudioStream* outStream[MaxChannels];
    for (int c = 0; c < frameWidth; ++c)
    {
        IAudioStream* input = c < inputs ? context.inputs->GetAt(firstInput + c) : nullptr;
        inStream[c] = input && !input->IsSilent() ? input : nullptr;
        outStream[c] = c < outputs ? context.outputs->GetAt(c) : nullptr;
    }
    auto fetch = [&](int c)
    {
        in[c] = inStream[c] ? inStream[c]->GetSamples() : nullptr;
        inStride[c] = inStream[c] ? inStream[c]->GetStride() : 0;
        out[c] = outStream[c] ? outStream[c]->GetSamplesForWrite() : nullptr;
        outStride[c] = outStream[c] ? outStream[c]->GetStride() : 0;
    };
    for (int c = 0; c < frameWidth; ++c)
        fetch(c);
    const int applied = GetAppliedDelay();
    // A chunk never writes over line samples it still has to read.
    const int chunk = lineCount > 0 ? std::min(Chunk, size - applied) : Chunk;
    float* frame = scratch.data();
    for (int at = 0; at < n; at += chunk)
    {
        const int m = std::min(chunk, n - at);
        // 1. The frame takes the inputs; channels without one are silent.
        for (int c = 0; c < frameWidth; ++c)
        {
            float* f = frame + c * Chunk;
            if (!in[c])
                std::fill(f, f + m, 0.0f);
            else if (inStride[c] == 1)
                std::copy(in[c] + at, in[c] + at + m, f);
            else
                for (int i = 0; i < m; ++i)
                    f[i] = in[c][(at + i) * inStride[c]];
        }
        // 2. Each delayed channel goes into its line and comes out `applied` samples later.
        for (int k = 0; k < lineCount; ++k)
        {
            float* line = lines[size_t(k)].data();
            float* f = frame + (channelsPerBus + k) * Chunk;
            const int start = (writePosition + 1) & mask;
            const int first = std::min(m, size - start);
            std::copy(f, f + first, line + start);
            std::copy(f + first, f + m, line);
            // At delay 0 the line is only written (it keeps the history a longer delay will
            // read); the frame already holds what it would give back.
            if (applied == 0)
                continue;
            const int read = (writePosition + 1 - applied) & mask;
            const int firstRead = std::min(m, size - read);
            std::copy(line + read, line + read + firstRead, f);
            std::copy(line, line + (m - firstRead), f + firstRead);
        }
        if (lineCount > 0)
            writePosition = (writePosition + m) & mask;
        // 3. Every bus beyond the first folds onto it.
        for (int c = channelsPerBus; c < inputs && c < frameWidth; ++c)
        {
            float* target = frame + (c % channelsPerBus) * Chunk;
            const float* source = frame + c * Chunk;
            for (int i = 0; i < m; ++i)
                target[i] += source[i];
        }
        // 4. The first frame channels go out.
        for (int c = 0; c < outputs && c < frameWidth; ++c)
        {
            if (!out[c])
                continue;
            const float* f = frame + c * Chunk;
            if (outStride[c] == 1)
                std::copy(f, f + m, out[c] + at);
            else
                for (int i = 0; i < m; ++i)
                    out[c][(at + i) * outStride[c]] = f[i];
        }
    }
    for (int c = 0; c < outputs; ++c)
        if (IAudioStream* stream = context.outputs->GetAt(c))
            stream->SetSilent(false);
}

} // namespace PluginsFilters
