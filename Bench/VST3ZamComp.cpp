// A real hosted VST 3 effect, Debian's ZamComp (zam-plugins), through the VST 3 host against
// the same plug-in's VST 2 build through the VST 2 host: cost of one 64-sample stereo block at
// 48 kHz, both in one run on the same data, with the ratio VST 3 / VST 2 (goal: within 1.1).
// Skips with a message when zam-plugins is not installed.

#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3AudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;
constexpr char VST3Bundle[] = "/usr/lib/vst3/ZamComp.vst3";
constexpr char VST2Module[] = "/usr/lib/vst/ZamComp-vst.so";

Velmo::Audio::Plugin::ProcessingSetup Setup()
{
    Velmo::Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = BlockSize;
    setup.inputsCount = Channels;
    setup.outputsCount = Channels;
    return setup;
}

std::unique_ptr<Velmo::Audio::VST3Host::CVST3PluginAdapter> LoadVST3(benchmark::State& state)
{
    Velmo::Audio::VST3Host::CVST3ShellIterator classes(VST3Bundle);
    classes.Start();
    if (classes.IsDone())
    {
        state.SkipWithError("ZamComp.vst3 is not installed (scripts/setup installs zam-plugins)");
        return nullptr;
    }
    auto adapter = Velmo::Audio::VST3Host::LoadVST3Plugin(VST3Bundle, classes.GetCurrentClassId());
    if (!adapter)
    {
        state.SkipWithError("ZamComp.vst3 does not load");
        return nullptr;
    }
    adapter->GetVST3Processor().Initialize(SampleRate, Setup());
    return adapter;
}

std::unique_ptr<Velmo::Audio::VSTHost::CVSTPluginAdapter> LoadVST2(benchmark::State& state)
{
    auto adapter = Velmo::Audio::VSTHost::LoadVSTPlugin(VST2Module, 0);
    if (!adapter)
    {
        state.SkipWithError("ZamComp-vst.so is not installed (scripts/setup installs zam-plugins)");
        return nullptr;
    }
    adapter->GetVSTProcessor().Initialize(SampleRate, Setup());
    return adapter;
}

void ZamCompVST3(benchmark::State& state)
{
    auto adapter = LoadVST3(state);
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
BENCHMARK(ZamCompVST3);

void ZamCompVST2(benchmark::State& state)
{
    auto adapter = LoadVST2(state);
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
BENCHMARK(ZamCompVST2);

// Floor: the VST 2 build through the VST 2 host; framework: the VST 3 build through the
// VST 3 host; each on its own block of the same data.
void ZamCompVST3AgainstVST2(benchmark::State& state)
{
    auto vst3 = LoadVST3(state);
    auto vst2 = vst3 ? LoadVST2(state) : nullptr;
    if (!vst3 || !vst2)
        return;
    Velmo::Bench::CBenchBlock floorBlock(Channels, BlockSize);
    Velmo::Bench::CBenchBlock subjectBlock(Channels, BlockSize);
    auto floor = [&] { vst2->GetVSTProcessor().Process(floorBlock.context); };
    auto subject = [&] { vst3->GetVST3Processor().Process(subjectBlock.context); };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 4000);
}
BENCHMARK(ZamCompVST3AgainstVST2)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
