// A hosted VST 2 gain plug-in (the test effect of Tests/Modules, at -6 dB, logging off)
// against the built-in gain effect at -6 dB: cost of one 64-sample stereo block at 48 kHz,
// both in one run, with the ratio hosted / built-in.
#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"

#include "BenchBlock.h"
#include "BuiltInGain.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

using namespace Velmo::Audio::DSP;

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;


// The hosted gain, or null (with the reason in the state) when the module is missing.
std::unique_ptr<Velmo::Audio::VSTHost::CVSTPluginAdapter> MakeHostedGain(benchmark::State& state)
{
    const std::string path = std::string(VELMO_TEST_MODULES_DIR) + "/VST2TestParams.so";
    void* module = Velmo::Platform::VST2::LoadModule(path.c_str());
    if (!module)
    {
        state.SkipWithError("the VST 2 test modules are not built (target vst2_test_modules)");
        return nullptr;
    }
    reinterpret_cast<void (*)(int)>(Velmo::Platform::VST2::GetModuleSymbol(module, "VST2TestSetQuiet"))(1);
    auto adapter = Velmo::Audio::VSTHost::LoadVSTPlugin(path.c_str(), 0);
    Velmo::Platform::VST2::FreeModule(module);
    if (!adapter)
        return nullptr;
    auto& processor = adapter->GetVSTProcessor();
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = BlockSize;
    processor.Initialize(SampleRate, setup);
    processor.SetParamValue(0, 0.25); // gain 0.5, -6 dB
    return adapter;
}

void HostedGain(benchmark::State& state)
{
    auto adapter = MakeHostedGain(state);
    if (!adapter)
        return;
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    for (auto _ : state)
    {
        adapter->GetVSTProcessor().Process(block.context);
        benchmark::ClobberMemory();
    }
    Velmo::Bench::ReportPerSample(state, BlockSize, Channels, SampleRate);
}
BENCHMARK(HostedGain);

void BuiltInGain(benchmark::State& state) { Velmo::Bench::BenchmarkBuiltInGain(state, Channels, BlockSize, SampleRate); }
BENCHMARK(BuiltInGain);

// Floor: the built-in gain; framework: the hosted plug-in, on their own blocks.
void HostedAgainstBuiltIn(benchmark::State& state)
{
    auto adapter = MakeHostedGain(state);
    if (!adapter)
        return;
    Velmo::Bench::BenchmarkAgainstBuiltInGain(state, Channels, BlockSize, SampleRate,
                                              [&](auto& context) { adapter->GetVSTProcessor().Process(context); });
}
BENCHMARK(HostedAgainstBuiltIn)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
