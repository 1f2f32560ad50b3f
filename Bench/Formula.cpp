// A curve built from a formula text against the same expression written in C++, evaluated
// once per sample over a block, as an effect evaluates a curve. The ratio of the two
// per-sample times is the cost of the function-object tree. Building the formula is measured
// too, since skins build many of them while loading.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Velmo/Math/Formula.h"

using namespace Velmo::Math;

namespace {

constexpr int BlockSize = 512;
constexpr const char* Curve = "gain * sin(x) + x^2 / 2 - if(x > 0.5, x, 0)";

double CurveInCpp(double x, double gain)
{
    return gain * std::sin(x) + std::pow(x, 2.0) / 2.0 - (x > 0.5 ? x : 0.0);
}

std::vector<double> Inputs()
{
    std::vector<double> inputs(BlockSize);
    for (int i = 0; i < BlockSize; ++i)
        inputs[i] = static_cast<double>(i) / BlockSize;
    return inputs;
}

void BM_FormulaCurve(benchmark::State& state)
{
    std::unique_ptr<TIParametrizedFunction<IFunction>> curve(CreateParametrizedFunction(Curve, "x"));
    if (!curve)
    {
        state.SkipWithError("formula did not build");
        return;
    }
    curve->SetParameterValue("gain", 0.8);
    const IFunction& function = *curve->GetFunction();
    const std::vector<double> inputs = Inputs();
    std::vector<double> outputs(BlockSize);
    for (auto _ : state)
    {
        for (int i = 0; i < BlockSize; ++i)
            outputs[i] = function.Evaluate(inputs[i]);
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BlockSize);
}
BENCHMARK(BM_FormulaCurve);

void BM_CppCurve(benchmark::State& state)
{
    double gain = 0.8;
    const std::vector<double> inputs = Inputs();
    std::vector<double> outputs(BlockSize);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(gain);
        for (int i = 0; i < BlockSize; ++i)
            outputs[i] = CurveInCpp(inputs[i], gain);
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * BlockSize);
}
BENCHMARK(BM_CppCurve);

void BM_BuildCurve(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<TIParametrizedFunction<IFunction>> curve(CreateParametrizedFunction(Curve, "x"));
        benchmark::DoNotOptimize(curve.get());
    }
}
BENCHMARK(BM_BuildCurve);

} // namespace
