// The analysis that PCAnalyze runs over the items it has read (2,000 items of 64 variables):
// items added, principal components computed, the map built by the stored value's copy and the
// items projected; against the floor of Eigen's SVD of the same centred matrix. Goal: within
// 1.5 times the floor.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

// Eigen's SVD trips g++ 12's may-be-uninitialized analysis inside its own headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <Eigen/Dense>

#include "FloorRatio.h"
#include "Velmo/AppEngine/Actions/PCADataPropertyValue.h"

namespace
{

using namespace Velmo::AppEngine::ModelActions;

constexpr int Items = 2000, Variables = 64;

std::vector<double> MakeItems()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<double> factors(4 * Variables);
    for (double& value : factors)
        value = uniform(random) - 0.5;
    std::vector<double> items(static_cast<std::size_t>(Items) * Variables);
    for (int i = 0; i < Items; ++i)
    {
        const double f[4] = {uniform(random), uniform(random), 0.3 * uniform(random), 0.1 * uniform(random)};
        for (int j = 0; j < Variables; ++j)
            items[static_cast<std::size_t>(i) * Variables + j] =
                0.5 + f[0] * factors[j] + f[1] * factors[Variables + j] + f[2] * factors[2 * Variables + j] +
                f[3] * factors[3 * Variables + j] + 0.01 * uniform(random);
    }
    return items;
}

void BM_PCAnalyzeAgainstEigenSVD(benchmark::State& state)
{
    const std::vector<double> items = MakeItems();
    CPCADataPropertyValue value;
    CPCAMatrix projected;
    const auto subject = [&] {
        CPCAData& data = value.GetData();
        data.Clear();
        data.SetVariablesCount(Variables);
        for (int i = 0; i < Items; ++i)
            data.AddItem(&items[static_cast<std::size_t>(i) * Variables]);
        data.Compute();
        std::unique_ptr<Velmo::DataModel::Objects::IDynamicPropertyValue> copy(value.Clone());
        data.ProjectItems(projected);
        benchmark::DoNotOptimize(copy.get());
        benchmark::DoNotOptimize(projected.values.data());
    };
    using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    Eigen::VectorXd singular;
    const auto floor = [&] {
        const Eigen::Map<const RowMatrix> x(items.data(), Items, Variables);
        const Eigen::MatrixXd centred = x.rowwise() - x.colwise().mean();
        const Eigen::BDCSVD<Eigen::MatrixXd> svd(centred, Eigen::ComputeThinV);
        singular = svd.singularValues();
        benchmark::DoNotOptimize(singular.data());
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 3);
}
BENCHMARK(BM_PCAnalyzeAgainstEigenSVD)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);

} // namespace
