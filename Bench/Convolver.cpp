// The convolution engine against zita-convolver (Debian's libzita-convolver) on a 2 s stereo
// IR at 48 kHz: one engine per channel with the tail block the Convolver chooses, against a
// zita Convproc of two inputs and two outputs with partitions from the block size up to its
// maximum. Both run in one program on the same data; the measure is the CPU time of the
// whole process (every thread, so zita's partition threads count), reported per block and
// as a ratio. zita runs with sync processing so that late partitions are waited for and
// counted rather than skipped. The paced runs put the calling thread in the real-time FIFO
// class where the system allows it, as a host's audio thread is; zita's partition threads
// then run in that class too, at the priority the effect's pool threads take (10 and below;
// a process allowed one core gives the effect's background thread the lowest).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "AudioThread.h"
#include "BenchBlock.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/DSP/Algorithm/TwoStageFFTConvolver.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Convolver.h"
#include "Velmo/Core/RefCountItem.h"

#ifdef VELMO_HAVE_ZITA
#include <zita-convolver.h>
#endif

namespace
{
constexpr int IRLength = 96000;
constexpr int Rounds = 5;

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// A decaying noise IR per channel, like a room's.
std::vector<float> RoomIR(unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    std::vector<float> ir(IRLength);
    for (int i = 0; i < IRLength; ++i)
        ir[size_t(i)] = noise(random) * std::exp(-6.9f * float(i) / float(IRLength));
    return ir;
}

struct CEngines
{
    explicit CEngines(int block) : block(block)
    {
        for (int c = 0; c < 2; ++c)
        {
            irs[c] = RoomIR(unsigned(c + 1));
            engines[c].Init(size_t(block), size_t(Velmo::Audio::DSP::Filters::CConvolver::TailBlockSize(block, IRLength)), irs[c].data(), irs[c].size());
            input[c].assign(size_t(block), 0.0f);
            output[c].assign(size_t(block), 0.0f);
        }
    }
    void Block(std::mt19937& random)
    {
        for (int c = 0; c < 2; ++c)
        {
            for (float& s : input[c])
                s = float(int(random() & 0xffff) - 32768) / 32768.0f;
            engines[c].Process(input[c].data(), output[c].data(), size_t(block));
        }
        benchmark::DoNotOptimize(output[0][0] + output[1][0]);
    }
    int block;
    std::vector<float> irs[2];
    fftconvolver::TwoStageFFTConvolver engines[2];
    std::vector<float> input[2], output[2];
};

// The whole effect: IR prepared by its task, channels and tails on the shared pool.
struct CEffect
{
    explicit CEffect(int block) : block(block), convolver(2), streams(2, block)
    {
        using namespace Velmo::Audio;
        convolver.Init(48000.0, Velmo::Bench::EffectConfig(block));
        auto data = std::make_unique<CAudioData>();
        data->sampleRate = 48000.0;
        data->SetLayout(IRLength, 2);
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float> ir = RoomIR(unsigned(c + 1));
            DSP::CAudioStream& channel = data->channels[c];
            channel.data = new float[IRLength];
            channel.owned = true;
            channel.length = IRLength;
            std::copy(ir.begin(), ir.end(), channel.data);
        }
        Velmo::Audio::DSP::CFilterProperties properties;
        properties.SetToDefaults(convolver);
        properties.ClearDirtyFlags();
        // No normalisation, so that both sides convolve with the same IR.
        properties.GetParamValues().SetValue(2, 0.0);
        properties.GetDirtyFlags(Velmo::Audio::DSP::FilterObjectParams).GetAt(2)->SetDirty();
        auto* item = new Velmo::Core::MTRefCountItem<const Velmo::DataModel::Objects::IDynamicPropertyValue&,
                                                     Velmo::Core::OwnedPtr<Velmo::DataModel::Objects::IDynamicPropertyValue>>(
            new CAudioDataPropertyValue(data.release(), false));
        properties.GetCustomPropertyValues().SetValue(0, item);
        item->Release();
        properties.GetDirtyFlags(Velmo::Audio::DSP::FilterObjectCustomProperties).GetAt(0)->SetDirty();
        convolver.UpdateInputs(properties);
        for (int i = 0; i < 5000 && convolver.GetPreparedLength() != IRLength; ++i)
            nanosleep(&pause, nullptr);
        // An empty block installs the prepared set at once.
        Velmo::Audio::DSP::CFilterProcessContext empty = streams.context;
        empty.samplesCount = 0;
        convolver.Process(empty);
    }
    void Block(std::mt19937& random)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* in = streams.streams[size_t(c)].GetSamplesForWrite();
            for (int i = 0; i < block; ++i)
                in[i] = float(int(random() & 0xffff) - 32768) / 32768.0f;
        }
        convolver.Process(streams.context);
        benchmark::DoNotOptimize(streams.streams[2].GetSamples()[0]);
    }
    int block;
    Velmo::Audio::DSP::Filters::CConvolver convolver;
    Velmo::Bench::CBenchBlock streams;
    timespec pause{0, 1000000};
};

#ifdef VELMO_HAVE_ZITA
struct CZita
{
    explicit CZita(int block, bool realtime = false) : block(block)
    {
        for (int c = 0; c < 2; ++c)
            irs[c] = RoomIR(unsigned(c + 1));
        convolver.configure(2, 2, IRLength, unsigned(block), unsigned(block), Convproc::MAXPART, 0.0f);
        for (int c = 0; c < 2; ++c)
            convolver.impdata_create(unsigned(c), unsigned(c), 1, irs[c].data(), 0, IRLength);
        if (realtime)
            convolver.start_process(10, SCHED_FIFO);
        else
            convolver.start_process(0, SCHED_OTHER);
    }
    ~CZita()
    {
        convolver.stop_process();
        while (!convolver.check_stop())
            nanosleep(&pause, nullptr);
        convolver.cleanup();
    }
    void Block(std::mt19937& random)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* in = convolver.inpdata(unsigned(c));
            for (int i = 0; i < block; ++i)
                in[i] = float(int(random() & 0xffff) - 32768) / 32768.0f;
        }
        convolver.process(true);
        benchmark::DoNotOptimize(convolver.outdata(0)[0] + convolver.outdata(1)[0]);
    }
    int block;
    std::vector<float> irs[2];
    Convproc convolver;
    timespec pause{0, 1000000};
};
#endif

template <class T>
double SecondsPerBlock(T& subject, int blocks, std::mt19937& random)
{
    const double start = ProcessSeconds();
    for (int i = 0; i < blocks; ++i)
        subject.Block(random);
    return (ProcessSeconds() - start) / blocks;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Times `Subject` (built for the block size) and zita-convolver on the same IR, interleaved,
// and reports both medians and the median ratio.
template <class Subject>
void RunAgainstZita(benchmark::State& state)
{
    const int block = int(state.range(0));
    // Ten seconds of audio a round, so that every tail partition runs many times.
    const int blocks = 480000 / block;
    std::mt19937 random(3);
    Subject subject(block);
    SecondsPerBlock(subject, blocks / 4, random);
#ifdef VELMO_HAVE_ZITA
    CZita zita(block);
    SecondsPerBlock(zita, blocks / 4, random);
#endif
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state)
    {
        const double o = SecondsPerBlock(subject, blocks, random);
        ours.push_back(o);
#ifdef VELMO_HAVE_ZITA
        const double z = SecondsPerBlock(zita, blocks, random);
        theirs.push_back(z);
        ratios.push_back(o / z);
#endif
    }
    state.counters["framework_ns"] = Median(ours) * 1e9;
#ifdef VELMO_HAVE_ZITA
    state.counters["zita_ns"] = Median(theirs) * 1e9;
    state.counters["ratio"] = Median(ratios);
#endif
}

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

struct SPaced
{
    double cpuPerBlock = 0.0;
    double p50 = 0.0;
    double p99 = 0.0;
};

// Block times and CPU of paced blocks, gathered over several runs.
struct CPacedTimes
{
    std::vector<double> times;
    double cpu = 0.0;

    SPaced Summary()
    {
        SPaced result;
        if (times.empty())
            return result;
        result.cpuPerBlock = cpu / double(times.size());
        std::sort(times.begin(), times.end());
        result.p50 = times[times.size() / 2];
        result.p99 = times[size_t(double(times.size() - 1) * 0.99)];
        return result;
    }
};

// `blocks` blocks at real-time pace (each block starts at its due time, as a host's audio
// thread would call): the time each call took, and the process CPU time (every thread).
template <class T>
void Paced(T& subject, int blocks, double period, std::mt19937& random, CPacedTimes& into)
{
    const double cpuStart = ProcessSeconds();
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    const long step = long(period * 1e9);
    for (int i = 0; i < blocks; ++i)
    {
        due.tv_nsec += step;
        while (due.tv_nsec >= 1000000000L)
        {
            due.tv_nsec -= 1000000000L;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        const double start = MonotonicSeconds();
        subject.Block(random);
        into.times.push_back(MonotonicSeconds() - start);
    }
    into.cpu += ProcessSeconds() - cpuStart;
}

// The effect and zita-convolver on the same IR at real-time pace: CPU per block and p99 block
// time of each, and the median ratios over the rounds (goals: CPU within 1.1, p99 within
// 1.5). Each round alternates the two in short slices, so that a change in the machine's load
// during a round falls on both.
void BM_ConvolverEffectPacedAgainstZita(benchmark::State& state)
{
    const int block = int(state.range(0));
    const double period = block / 48000.0;
    // Two seconds of audio a round each, in eight slices.
    constexpr int Slices = 8;
    const int slice = 96000 / block / Slices;
    std::mt19937 random(5);
    const Velmo::Bench::CAudioThreadPriority priority;
    CEffect subject(block);
    CPacedTimes warmUp;
    Paced(subject, slice, period, random, warmUp);
#ifdef VELMO_HAVE_ZITA
    CZita zita(block, priority.IsRealtime());
    Paced(zita, slice, period, random, warmUp);
#endif
    std::vector<double> cpu, p50, p99, cpuRatios, p99Ratios, zitaCpu, zitaP50, zitaP99;
    for (auto _ : state)
    {
        CPacedTimes oursTimes, theirsTimes;
        for (int k = 0; k < Slices; ++k)
        {
            Paced(subject, slice, period, random, oursTimes);
#ifdef VELMO_HAVE_ZITA
            Paced(zita, slice, period, random, theirsTimes);
#endif
        }
        const SPaced ours = oursTimes.Summary();
        cpu.push_back(ours.cpuPerBlock);
        p50.push_back(ours.p50);
        p99.push_back(ours.p99);
#ifdef VELMO_HAVE_ZITA
        const SPaced theirs = theirsTimes.Summary();
        zitaCpu.push_back(theirs.cpuPerBlock);
        zitaP50.push_back(theirs.p50);
        zitaP99.push_back(theirs.p99);
        cpuRatios.push_back(ours.cpuPerBlock / theirs.cpuPerBlock);
        p99Ratios.push_back(ours.p99 / theirs.p99);
#endif
    }
    state.counters["realtime"] = priority.IsRealtime() ? 1 : 0;
    state.counters["cpu_ns"] = Median(cpu) * 1e9;
    state.counters["p50_ns"] = Median(p50) * 1e9;
    state.counters["p99_ns"] = Median(p99) * 1e9;
#ifdef VELMO_HAVE_ZITA
    state.counters["zita_cpu_ns"] = Median(zitaCpu) * 1e9;
    state.counters["zita_p50_ns"] = Median(zitaP50) * 1e9;
    state.counters["zita_p99_ns"] = Median(zitaP99) * 1e9;
    state.counters["cpu_ratio"] = Median(cpuRatios);
    state.counters["p99_ratio"] = Median(p99Ratios);
#endif
}


// The calling thread's share of one engine's block, as another core would see it: the work
// handed to the background runs after the timed call. "inline" convolves the large head
// stages in the block that fills them (as before they moved to the background), "deferred"
// hands them over; p99 of the calling thread's block time for each, interleaved rounds.
struct CCallingThreadEngine : fftconvolver::TwoStageFFTConvolver
{
    bool deferHead = true;
    bool tail = false, head = false;
    void StartBackground() override { tail = true; }
    void StartHeadBackground() override
    {
        if (deferHead)
            head = true;
        else
            ProcessHeadBackground();
    }
    void RunHandedOver()
    {
        if (tail)
            ProcessBackground();
        if (head)
            ProcessHeadBackground();
        tail = head = false;
    }
};

double CallingThreadP99(bool deferHead, int block, const std::vector<float>& ir, std::mt19937& random)
{
    CCallingThreadEngine engine;
    engine.deferHead = deferHead;
    engine.Init(size_t(block), size_t(Velmo::Audio::DSP::Filters::CConvolver::TailBlockSize(block, IRLength)), ir.data(),
                ir.size());
    std::vector<float> input(static_cast<size_t>(block)), output(static_cast<size_t>(block));
    const int blocks = 4 * 96000 / block;
    std::vector<double> times;
    times.reserve(size_t(blocks));
    for (int i = 0; i < blocks; ++i)
    {
        for (float& s : input)
            s = float(int(random() & 0xffff) - 32768) / 32768.0f;
        const double start = MonotonicSeconds();
        engine.Process(input.data(), output.data(), size_t(block));
        times.push_back(MonotonicSeconds() - start);
        engine.RunHandedOver();
    }
    benchmark::DoNotOptimize(output[0]);
    std::sort(times.begin(), times.end());
    return times[size_t(double(times.size() - 1) * 0.99)];
}

void BM_ConvolverHeadStagesOffTheBlock(benchmark::State& state)
{
    const int block = int(state.range(0));
    const std::vector<float> ir = RoomIR(1);
    std::mt19937 random(7);
    std::vector<double> before, after, ratios;
    for (auto _ : state)
    {
        const double inlineP99 = CallingThreadP99(false, block, ir, random);
        const double deferredP99 = CallingThreadP99(true, block, ir, random);
        before.push_back(inlineP99);
        after.push_back(deferredP99);
        ratios.push_back(deferredP99 / inlineP99);
    }
    state.counters["inline_p99_ns"] = Median(before) * 1e9;
    state.counters["deferred_p99_ns"] = Median(after) * 1e9;
    state.counters["ratio"] = Median(ratios);
}

void BM_ConvolverAgainstZita(benchmark::State& state) { RunAgainstZita<CEngines>(state); }
} // namespace

void BM_ConvolverEffectAgainstZita(benchmark::State& state) { RunAgainstZita<CEffect>(state); }

BENCHMARK(BM_ConvolverAgainstZita)->Arg(64)->Arg(256)->Iterations(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolverEffectAgainstZita)->Arg(64)->Arg(256)->Iterations(Rounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolverEffectPacedAgainstZita)->Arg(64)->Arg(256)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolverHeadStagesOffTheBlock)->Arg(64)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);
