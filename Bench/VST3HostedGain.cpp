// A hosted VST 3 gain plug-in (the test effect of Tests/Modules at x0.5, -6 dB, logging off)
// against the built-in gain effect at -6 dB: cost of one 64-sample stereo block at 48 kHz,
// both in one run, with the ratio hosted / built-in.
#include <dlfcn.h>

#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"

#include "BenchBlock.h"
#include "BuiltInGain.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;
constexpr Steinberg::TUIDValue EffectClass = Steinberg::MakeTUID("{A1B2C3D4-0001-4000-8000-000000000001}");

// The hosted gain, or null (with the reason in the state) when the module is missing.
std::unique_ptr<Velmo::Audio::VST3Host::CVST3PluginAdapter> MakeHostedGain(benchmark::State& state)
{
    const std::string path = std::string(VELMO_TEST_MODULES_DIR) + "/VST3TestEffect.vst3";
    // Kept loaded for the program's life, so that the quiet switch outlives the plug-in.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    auto quiet = module ? reinterpret_cast<void (*)(int)>(dlsym(module, "VST3TestSetQuiet")) : nullptr;
    if (!quiet)
    {
        state.SkipWithError("the VST 3 test modules are not built (target vst3_test_modules)");
        return nullptr;
    }
    quiet(1);
    auto adapter = Velmo::Audio::VST3Host::LoadVST3Plugin(path.c_str(), EffectClass);
    if (!adapter)
        return nullptr;
    auto& processor = adapter->GetVST3Processor();
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = BlockSize;
    processor.Initialize(SampleRate, setup);
    processor.SetParamValue(0, 0.5); // plain 0.5 of 0..2: x0.5, -6 dB
    return adapter;
}

void HostedVST3Gain(benchmark::State& state)
{
    auto adapter = MakeHostedGain(state);
    if (!adapter)
        return;
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    for (auto _ : state)
    {
        adapter->GetVST3Processor().Process(block.context);
        benchmark::ClobberMemory();
    }
    Velmo::Bench::ReportPerSample(state, BlockSize, Channels, SampleRate);
}
BENCHMARK(HostedVST3Gain);

void BuiltInGain(benchmark::State& state) { Velmo::Bench::BenchmarkBuiltInGain(state, Channels, BlockSize, SampleRate); }
BENCHMARK(BuiltInGain);

// Floor: the built-in gain; framework: the hosted plug-in, on their own blocks.
void HostedVST3AgainstBuiltIn(benchmark::State& state)
{
    auto adapter = MakeHostedGain(state);
    if (!adapter)
        return;
    Velmo::Bench::BenchmarkAgainstBuiltInGain(state, Channels, BlockSize, SampleRate,
                                              [&](auto& context) { adapter->GetVST3Processor().Process(context); });
}
BENCHMARK(HostedVST3AgainstBuiltIn)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
