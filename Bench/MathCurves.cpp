// Response curves evaluated once per sample, as effects do on the audio thread: a composed
// function tree against the same formula written inline, a list operation, a proxy-held
// curve and the time search of a swept history.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Velmo/Math/Combinations.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionProxies.h"
#include "Velmo/Math/FunctionsComposition.h"
#include "Velmo/Math/FunctionsOperation.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/SweptValues.h"

using namespace Velmo::Math;
namespace FL = FunctionsLibrary;

namespace {

constexpr int kBlock = 512;
constexpr double kScale = 0.9;

std::vector<double> Ramp()
{
    std::vector<double> samples(kBlock);
    for (int i = 0; i < kBlock; ++i)
        samples[i] = 0.001 + i / double(kBlock);
    return samples;
}

// TodB(Square(x * 0.9)): a scaled control position through a squared law into decibels,
// built the way formulas and effects build it (a chain whose first entry is a combination).
CFunctionsComposition MakeResponseCurve(CConstantFunction& scale)
{
    CFunctionsComposition chain(3, 1);
    chain.SetFunction(0, new CFunctionsCombination(TFunction<&FL::Identity>::GetInstance(), &scale,
                                                   &TBinaryFunction<&FL::Product>::GetInstance(), 0));
    chain.SetFunction(1, new TFunction<&FL::Square>());
    chain.SetFunction(2, new TFunction<&FL::TodB>());
    return chain;
}

void BM_ComposedCurvePerSample(benchmark::State& state)
{
    CConstantFunction scale(kScale);
    const CFunctionsComposition curve = MakeResponseCurve(scale);
    const std::vector<double> input = Ramp();
    std::vector<double> output(kBlock);
    if (std::fabs(curve.Evaluate(0.5) - FL::TodB(FL::Square(0.5 * kScale))) > 1e-12)
        state.SkipWithError("composed curve differs from the inline formula");
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            output[i] = curve.Evaluate(input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ComposedCurvePerSample);

// Reference: the same formula written inline.
void BM_InlineCurvePerSample(benchmark::State& state)
{
    const std::vector<double> input = Ramp();
    std::vector<double> output(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            output[i] = FL::TodB(FL::Square(input[i] * kScale));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_InlineCurvePerSample);

// The composed curve behind a parameter proxy, as a parametrized formula holds it.
void BM_ProxiedCurvePerSample(benchmark::State& state)
{
    CConstantFunction scale(kScale);
    const CFunctionProxy proxy(MakeResponseCurve(scale).Clone(), 1);
    const std::vector<double> input = Ramp();
    std::vector<double> output(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            output[i] = proxy.Evaluate(input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ProxiedCurvePerSample);

// A sum of curves, as a link of several curves makes it; range(0) entries.
void BM_SumOperationPerSample(benchmark::State& state)
{
    const int count = int(state.range(0));
    TFunctionsOperation<&FL::Sum> sum(count, 1);
    for (int i = 0; i < count; ++i)
        sum.SetFunction(i, i % 2 == 0 ? static_cast<IFunction*>(new TFunction<&FL::Square>())
                                      : new CConstantFunction(i));
    const std::vector<double> input = Ramp();
    std::vector<double> output(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            output[i] = sum.Evaluate(input[i]);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SumOperationPerSample)->Arg(2)->Arg(8);

// A parameter history of range(0) points read back across its whole duration, as a curve
// display does once per refresh.
void BM_SweptValuesAcrossTheHistory(benchmark::State& state)
{
    const int points = int(state.range(0));
    CSweptValues history;
    history.Reset(unsigned(points));
    for (int i = 0; i < points * 3 / 2; ++i)
        history.AddPoint(i * 0.01, std::sin(i * 0.1));
    const double duration = (points - 1) * 0.01;
    std::vector<double> output(kBlock);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
            output[i] = history.Evaluate(-duration * i / kBlock);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_SweptValuesAcrossTheHistory)->Arg(64)->Arg(4096);

} // namespace
