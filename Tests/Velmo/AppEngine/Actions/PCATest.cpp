/*
 * Checks a principal component analysis and the two-dimensional map built on it, from the
 * numerical core up to the model actions. Data goes in as items of equal length and is analysed by
 * Compute; cloning or loading the property value then yields a map that can project an item to a
 * position and synthesize an item from one. The results are compared with Eigen, with small cases
 * worked out by hand, and with their own round trips. Further tests cover the triangulation under
 * the map and the refusal of damaged stored data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "ActionTestModel.h"
#include "Velmo/AppEngine/Actions/DelaunayTriangulation.h"
#include "Velmo/AppEngine/Actions/PCADataPropertyValue.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine::ModelActions;

// Items whose variables are correlated (three hidden factors), reproducible.
std::vector<std::vector<double>> MakeItems(int n, int m, unsigned seed)
{
    // The fixed seed makes a failing data set come back on the next run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<std::vector<double>> loadings(3, std::vector<double>(m));
    for (auto& row : loadings)
        for (double& value : row)
            value = uniform(random) - 0.5;
    std::vector<std::vector<double>> items(n, std::vector<double>(m));
    for (auto& item : items)
    {
        // The factors have different ranges, 1, 0.5 and 0.2, which keeps the three main axes
        // apart. The small noise added below gives the remaining axes a little variance of their
        // own.
        const double f[3] = {uniform(random), 0.5 * uniform(random), 0.2 * uniform(random)};
        for (int j = 0; j < m; ++j)
            item[j] = 0.5 + f[0] * loadings[0][j] + f[1] * loadings[1][j] + f[2] * loadings[2][j] +
                      0.01 * uniform(random);
    }
    return items;
}

// The order is required: the variable count tells AddItem how many doubles to read, and Compute
// needs all items. `items` must not be empty, as the count is taken from its first entry.
void Fill(CPCAData& data, const std::vector<std::vector<double>>& items)
{
    data.SetVariablesCount(static_cast<int>(items[0].size()));
    for (const auto& item : items)
        data.AddItem(item.data());
    data.Compute();
}

// The analysis against Eigen's SVD of the centred data: the eigenvalues are the squared
// singular values, the eigenvectors the right singular vectors (up to sign).
TEST(PCAData, AgreesWithEigensOwnDecomposition)
{
    const auto items = MakeItems(300, 7, 5);
    CPCAData data;
    Fill(data, items);
    Eigen::MatrixXd x(300, 7);
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 7; ++j)
            x(i, j) = items[i][j];
    // The mean of each variable is subtracted first, since the analysis describes the spread
    // around the mean.
    const Eigen::MatrixXd centred = x.rowwise() - x.colwise().mean();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(centred, Eigen::ComputeThinV);
    ASSERT_EQ(data.GetEigenvalues().size(), 7u);
    for (int k = 0; k < 7; ++k)
    {
        // Singular values descend, eigenvalues ascend.
        const double singular = svd.singularValues()(6 - k);
        EXPECT_NEAR(data.GetEigenvalues()[k], singular * singular, 1e-9) << k;
        // Indices 4 to 6 are the three hidden factors. The axes below them come from noise and lie
        // close together, so their directions are not compared.
        if (k >= 4) // the well separated principal axes
        {
            double dot = 0;
            for (int j = 0; j < 7; ++j)
                dot += data.GetEigenvectors().At(j, k) * svd.matrixV()(j, 6 - k);
            // An eigenvector may point either way, so only the size of the dot product counts: 1
            // means parallel.
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << k;
        }
    }
    double total = 0;
    for (double value : data.GetEigenvalues())
        total += value;
    // The accuracy for two axes is the share of the two largest eigenvalues, found at the end of
    // the ascending list, in the sum of all.
    EXPECT_NEAR(data.GetAccuracy(2), (data.GetEigenvalues()[6] + data.GetEigenvalues()[5]) / total, 1e-12);
    EXPECT_DOUBLE_EQ(data.GetAccuracy(7), 1.0);
}

TEST(PCAData, TwoItemsOnTheDiagonal)
{
    CPCAData data;
    // All the spread lies along one diagonal, so the second axis has none.
    Fill(data, {{0, 0}, {1, 1}});
    CPCAMatrix p;
    data.ProjectItems(p);
    ASSERT_EQ(p.rows, 2);
    // Column 1 belongs to the larger eigenvalue and is scaled to 0..1. The axis may point either
    // way, so either item can be the 0.
    EXPECT_EQ(std::min(p.At(0, 1), p.At(1, 1)), 0);
    EXPECT_EQ(std::max(p.At(0, 1), p.At(1, 1)), 1);
    // An axis without spread must give 0, not the result of dividing by a zero range.
    EXPECT_EQ(p.At(0, 0), 0);
    EXPECT_EQ(p.At(1, 0), 0);
    EXPECT_DOUBLE_EQ(data.GetAccuracy(2), 1.0);
    // Setting the same count keeps the items; a different count drops them, since their length no
    // longer fits.
    data.SetVariablesCount(2);
    EXPECT_EQ(data.GetItems().rows, 2);
    data.SetVariablesCount(3);
    EXPECT_EQ(data.GetItems().rows, 0);
}

// Through the property value (whose clone builds the map): every item triangulated comes back
// from its own map position with its index and its values; projection gives the position.
TEST(PCAMap, ProjectionAndSynthesisRoundTrip)
{
    const auto items = MakeItems(40, 5, 11);
    CPCADataPropertyValue value;
    Fill(value.GetData(), items);
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy(value.Clone());
    const auto& model = *static_cast<CPCADataPropertyValue*>(copy->GetInterface(CPCADataPropertyValue::ClassId));
    ASSERT_TRUE(model.GetMap().IsPresent());
    // Collects the items that are a corner of some triangle. The exact round trip is checked for
    // these alone.
    std::set<std::uint64_t> corners;
    for (std::uint64_t index : model.GetMap().GetTriangles())
        corners.insert(index);
    CPCAMatrix projected;
    model.GetData().ProjectItems(projected);
    int checked = 0;
    for (int i = 0; i < 40; ++i)
    {
        std::vector<double> values = items[i];
        double x = -1, y = -1;
        model.GetMap().ProjectPoint(values.data(), x, y);
        // Of five ascending columns, 4 and 3 hold the strongest and second strongest axis, which
        // become x and y.
        EXPECT_NEAR(x, projected.At(i, 4), 1e-9);
        EXPECT_NEAR(y, projected.At(i, 3), 1e-9);
        if (corners.count(i) == 0)
            continue;
        std::vector<double> synthesized(5, 0.0);
        // At an item's own position the returned index must be that item, and the weights must
        // reproduce its values.
        EXPECT_EQ(model.GetMap().Synthesize(x, y, synthesized.data()), i);
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR(synthesized[j], items[i][j], 1e-9) << i << "," << j;
        ++checked;
    }
    // Guards against a test that passes because nearly all items were skipped.
    EXPECT_GT(checked, 30);
    // Every map position inside the bounds lies in some triangle.
    std::vector<double> values(5);
    for (double x : {0.0, 0.3, 1.0})
        for (double y : {0.0, 0.7, 1.0})
            EXPECT_GE(model.GetMap().Synthesize(x, y, values.data()), 0) << x << "," << y;
}

TEST(DelaunayTriangulation, SmallSets)
{
    struct SCase
    {
        std::vector<double> points;
        std::size_t triangles;
    };
    // Points are x,y pairs. A square gives two triangles and four with its centre; points on a
    // line give none. A repeated point or one with a NaN coordinate is left out, so three usable
    // points remain and give one triangle.
    const SCase cases[] = {
        {{0, 0, 1, 0, 0, 1, 1, 1}, 2},
        {{0, 0, 1, 0, 0, 1, 1, 1, 0.5, 0.5}, 4},
        {{0, 0, 1, 1, 2, 2}, 0},
        {{0, 0, 1, 0, 1, 0, 0, 1}, 1},
        {{3, 3}, 0},
        {{}, 0},
        {{0, 0, NAN, 1, 1, 0, 0, 1}, 1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CDelaunayTriangulation(c.points).GetTriangles().size(), 3 * c.triangles) << c.points.size();

    // The hull probe over a hash that holds no hull point fails instead of reading past it.
    const std::uint64_t none = CDelaunayTriangulation::Invalid;
    // The arguments are the hash, the next-point links and the slot to start at. A point linked to
    // itself counts as removed.
    EXPECT_EQ(CDelaunayTriangulation::FindHullStart({none, none}, {0, 1}, 1), none);
    EXPECT_EQ(CDelaunayTriangulation::FindHullStart({0, 1}, {0, 1}, 0), none); // both removed
    // Slot 1 holds 7, which is no index into two links, so the search wraps round to slot 0 and
    // finds point 0.
    EXPECT_EQ(CDelaunayTriangulation::FindHullStart({0, 7}, {1, 0}, 1), 0u);    // out of range skipped
    EXPECT_EQ(CDelaunayTriangulation::FindHullStart({}, {}, 0), none);
}

// Stored form: a round trip, and hostile sizes refused before anything is allocated, the
// value then as it was.
TEST(PCADataPropertyValue, StoredFormAndHostileSizes)
{
    // The inner parentheses keep the macro from splitting the template arguments at their comma.
    EXPECT_TRUE((Runtime::TStaticFactory<CPCADataPropertyValue, DataModel::Objects::IDynamicPropertyValue>::registered));
    CPCADataPropertyValue value;
    Fill(value.GetData(), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 13}});
    Serialization::CMemDataObject stored;
    ASSERT_TRUE(value.Serialize(stored));
    std::uint64_t size = 0;
    // Called without a buffer, this only reports the size in bytes, which then sizes the block.
    ASSERT_TRUE(stored.CopyBinary("binary_data", nullptr, &size));
    std::vector<double> block(size / 8);
    ASSERT_TRUE(stored.CopyBinary("binary_data", block.data(), &size));
    // Values are stored variable by variable, not item by item: 1, 5, 9 are the first variable of
    // the three items.
    EXPECT_EQ(block, (std::vector<double>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 13}));
    CPCADataPropertyValue back;
    ASSERT_TRUE(back.DeSerialize(stored));
    EXPECT_TRUE(back.IsEqual(value));
    EXPECT_TRUE(back.GetMap().IsPresent());
    EXPECT_EQ(value.GetInterface(DataModel::Objects::IDynamicPropertyValue::InterfaceId), nullptr);

    CoreUtilities::CMemMessageLog log;
    CoreUtilities::SetDiagnosticLog(&log);
    struct SCase
    {
        std::int64_t variables, values, blockDoubles;
        bool nan;
    };
    // The row with 2000 variables has a block of matching size, so the variable count alone must
    // refuse it. In the next two rows the product of the counts overflows 64 bits. Four by three
    // needs 12 doubles, so 11 and 13 are wrong, and the last row has the right size but holds a
    // NaN.
    const SCase hostile[] = {
        {-1, 3, 0, false},
        {4, -3, 0, false},
        {2000, 1, 2000, false},
        {1024, INT64_MAX / 512, 0, false},
        {INT64_MAX, INT64_MAX, 0, false},
        {4, 3, 11, false},
        {4, 3, 13, false},
        {4, 3, 12, true},
    };
    for (const SCase& c : hostile)
    {
        Serialization::CMemDataObject bad;
        bad.WriteInt64("variables_count", c.variables);
        bad.WriteInt64("values_count", c.values);
        std::vector<double> data(static_cast<std::size_t>(c.blockDoubles), 0.5);
        if (c.nan)
            data[3] = NAN;
        bad.WriteBinary("binary_data", data.data(), data.size() * sizeof(double));
        EXPECT_FALSE(back.DeSerialize(bad)) << c.variables << " x " << c.values;
        EXPECT_TRUE(back.IsEqual(value)) << c.variables << " x " << c.values;
    }
    // Each refusal writes exactly one entry.
    EXPECT_EQ(log.GetEntries().size(), std::size(hostile));
    CoreUtilities::SetDiagnosticLog(nullptr);

    Serialization::CMemDataObject empty;
    empty.WriteInt64("variables_count", 4);
    empty.WriteInt64("values_count", 0);
    // Zero items are valid, unlike a negative count, and need no binary block. Loading them
    // replaces the earlier content.
    EXPECT_TRUE(back.DeSerialize(empty));
    EXPECT_EQ(back.GetData().GetItems().rows, 0);
    EXPECT_FALSE(back.GetMap().IsPresent() && back.GetData().GetEigenvalues().size() > 0);
}

// The three actions from a model text: analysis of preset files, then projection and synthesis
// through the property.
TEST(PCActions, AnalyseProjectAndSynthesizeFromAModel)
{
    Tests::SActionTestModel m;
    Tests::CTemporaryFolder presets;
    const double gains[] = {0.1, 0.9, 0.5, 0.3, 0.7};
    const double pans[] = {-40, 30, 0, 10, -20};
    const double widths[] = {0.2, 0.1, 0.9, 0.6, 0.4};
    // P1 and P3 go into a subfolder, so all five are found only if the search goes down into
    // folders.
    for (int i = 0; i < 5; ++i)
        presets.WriteFile((i % 2 ? "Sub/" : "") + std::string("P") + std::to_string(i) + ".preset",
                          "<Preset><Gain value='" + std::to_string(gains[i]) + "'/><Pan value='" +
                              std::to_string(pans[i]) + "'/><Width value='" + std::to_string(widths[i]) +
                              "'/></Preset>");
    presets.WriteFile("notes.txt", "<Preset/>");
    // A link back to the root: a search that followed it would meet the same presets again, and
    // the count of five lines below would not hold.
    std::filesystem::create_directory_symlink(presets.Path(), presets / "Sub/loop");
    ASSERT_TRUE(m.Build("<PARAM id='a' max='1'/><PARAM id='b' min='-50' max='50'/><PARAM id='c' max='1'/>"
                        "<PARAM id='acc' max='1'/><PARAM id='x' max='1'/><PARAM id='y' max='1'/><PARAM id='near' max='100'/>"
                        "<STRING id='results'/><PROPERTY id='map'/>"
                        "<ACTION type='PCAnalyze' id='analyse' property_id='map' param_ids='a;b;c' "
                        "param_paths='Gain/value;Pan/value;Width/value' root_path='" +
                        presets.Path() +
                        "' wildcards='*.preset' results_string_id='results' accuracy_param_id='acc'/>"
                        "<ACTION type='PCProject' id='project' property_id='map' param_ids='a;b;c' x_param_id='x' "
                        "y_param_id='y'/>"
                        "<ACTION type='PCSynthesize' id='synth' property_id='map' param_ids='a;b;c' x_param_id='x' "
                        "y_param_id='y' closest_item_param_id='near'/>"))
        << m.Messages();
    m.Action("analyse")->Execute();
    const std::string results = m.String("results")->GetValue();
    // Each item gives one line of the form name;x;y.
    EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 5) << results;
    EXPECT_NE(results.find("P1;"), std::string::npos);
    EXPECT_GT(m.Param("acc")->GetValue(), 0.5);

    // Item P3 (in Sub): its values projected land on its coordinates; synthesis there gives them back.
    m.Param("a")->SetValue(0.3);
    m.Param("b")->SetValue(10);
    m.Param("c")->SetValue(0.6);
    m.Action("project")->Execute();
    const std::size_t line = results.find("P3;");
    ASSERT_NE(line, std::string::npos);
    // stod stops at the semicolon, so x is read from just after "P3;" and y from after the next
    // separator.
    const double x = std::stod(results.substr(line + 3));
    const double y = std::stod(results.substr(results.find(';', line + 3) + 1));
    EXPECT_NEAR(m.Param("x")->GetValue(), x, 1e-9);
    EXPECT_NEAR(m.Param("y")->GetValue(), y, 1e-9);
    // Clears the parameters so that the values checked below must come from the synthesis. The x
    // and y of the projection are left in place as its input.
    m.Param("a")->SetValue(0);
    m.Param("b")->SetValue(0);
    m.Param("c")->SetValue(0);
    m.Action("synth")->Execute();
    EXPECT_NEAR(m.Param("a")->GetValue(), 0.3, 1e-6);
    // The tolerance is wider because this parameter spans 100 units where the others span 1.
    EXPECT_NEAR(m.Param("b")->GetValue(), 10, 1e-4);
    EXPECT_NEAR(m.Param("c")->GetValue(), 0.6, 1e-6);
}

} // namespace
