// Cost of the spectrum analyzer per block: the audio thread's share (Process of one 64-sample
// stereo block at 48 kHz, which only queues the block for the background job) and the
// analysis itself (one analyzer fed 512 samples with a 2048-point FFT, 2 frames).
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/FrequencyAnalyzer.h"

#include "BenchBlock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using Velmo::Audio::DSP::Filters::CSpectrumAnalyzer;

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;

void AudioThreadBlock(benchmark::State& state)
{
    CSpectrumAnalyzer::Create create;
    create.channelsCount = Channels;
    create.analyzeOnRequest = false;
    CSpectrumAnalyzer analyzer(create);
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = BlockSize;
    analyzer.Init(SampleRate, config);
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    CFilterProcessContext context = block.context;
    context.outputs = nullptr;
    for (auto _ : state)
    {
        analyzer.Process(context);
        analyzer.UpdateOutputObjects();
        benchmark::ClobberMemory();
    }
    Velmo::Bench::ReportPerSample(state, BlockSize, Channels, SampleRate);
}
BENCHMARK(AudioThreadBlock);

void AnalysisOf512Samples(benchmark::State& state)
{
    CSpectrumAnalyzer::Analyzer analyzer;
    analyzer.Configure(SampleRate, 2048, 0, int(0.3 * SampleRate), 2, 22000.0);
    std::vector<float> samples(512);
    for (int k = 0; k < 512; ++k)
        samples[size_t(k)] = float(std::sin(0.05 * k));
    for (auto _ : state)
    {
        for (float x : samples)
            analyzer.Push(x);
        benchmark::DoNotOptimize(analyzer.Update());
    }
    Velmo::Bench::ReportPerSample(state, 512, 1, SampleRate);
}
BENCHMARK(AnalysisOf512Samples);

} // namespace
