// A model of 2,000 params joined by 1,000 param links, with 500 formula params over them, built from model text by the skin
// model factory (parse, build, link, switch on), against the floor: the same params and links
// created and connected directly in code in a fresh skin model (the formulas built from the
// same texts and bound to the same params), which is then switched on. Both sides make one
// whole model per call; per-object time is the per-call time / 3,500.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "FloorRatio.h"
#include "Velmo/AppEngine/ModelFactory/ParametrizedCaptureObject.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/Math/FormulaBuilders.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureParamLink.h"

namespace
{

constexpr int Params = 2000;
constexpr int Links = 1000;
constexpr int Formulas = 500;

std::string FormulaText(int i)
{
    return "p" + std::to_string(4 * i) + "*2+p" + std::to_string(4 * i + 3);
}

std::string ModelText()
{
    std::string text = "<MODEL>";
    for (int i = 0; i < Params; ++i)
        text += "<PARAM id='p" + std::to_string(i) + "' min='0' max='10' default='1' unit='dB'/>";
    for (int i = 0; i < Links; ++i)
        text += "<PARAM_LINK from='p" + std::to_string(2 * i) + "' to='p" + std::to_string(2 * i + 1) + "'/>";
    for (int i = 0; i < Formulas; ++i)
        text += "<FORMULA_PARAM id='f" + std::to_string(i) + "' formula='" + FormulaText(i) + "' max='100'/>";
    return text + "</MODEL>";
}

void BM_ModelFromTextAgainstCode(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "velmo-bench-model.model").string();
    {
        std::ofstream out(path, std::ios::trunc);
        out << ModelText();
    }
    std::vector<std::string> ids;
    for (int i = 0; i < Params; ++i)
        ids.push_back("p" + std::to_string(i));

    auto floor = [&ids] {
        Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
        std::vector<Velmo::DataModel::Objects::CCaptureParam*> params;
        for (const std::string& id : ids)
        {
            auto* param = new Velmo::DataModel::Objects::CCaptureParam();
            param->GetInfo().SetMax(10);
            param->GetInfo().SetDefault(1);
            param->GetInfo().SetUnit("dB");
            param->SetValue(1);
            model.AddCaptureParam(id.c_str(), param, nullptr, 1);
            params.push_back(param);
        }
        for (int i = 0; i < Links; ++i)
        {
            auto* link = new Velmo::DataModel::Objects::CCaptureParamLink();
            model.AddDisconnectAndPause(link, 1);
            link->Connect(params[2 * i]);
            link->SetTarget(params[2 * i + 1]);
            link->Enable(true);
        }
        for (int i = 0; i < Formulas; ++i)
        {
            auto* function = new Velmo::Math::TParametrizedFunction<Velmo::Math::IConstant>();
            Velmo::Math::TParametrizedFunctionFormulaBuilder<Velmo::Math::IConstant> builder(function);
            function->SetFunction(builder.Build(FormulaText(i).c_str()));
            auto* formula = new Velmo::AppEngine::CFormulaParam(function);
            formula->GetInfo().SetMax(100);
            const std::string id = "f" + std::to_string(i);
            model.AddConnectedConstParam(id.c_str(), formula, nullptr, 1);
            formula->BindConstant(ids[4 * i].c_str(), *params[4 * i]);
            formula->BindConstant(ids[4 * i + 3].c_str(), *params[4 * i + 3]);
        }
        model.Enable(true);
        benchmark::DoNotOptimize(model.GetObjects().Find("p1"));
    };
    auto subject = [&path] {
        Velmo::CoreUtilities::CMemMessageLog log;
        Velmo::AppEngine::CSkinParser parser(&log);
        Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
        Velmo::AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
        if (!factory.ParseModel(path.c_str(), false))
            std::abort();
        benchmark::DoNotOptimize(model.GetObjects().Find("p1"));
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 3);
    state.counters["objects"] = Params + Links + Formulas;
    state.counters["floor_us_per_object"] = state.counters["floor_ns"] / 1000.0 / (Params + Links + Formulas);
    state.counters["framework_us_per_object"] = state.counters["framework_ns"] / 1000.0 / (Params + Links + Formulas);
    std::filesystem::remove(path);
}

// A small model (four params, a link and a formula param) loaded as the product loads one,
// pre-parse first, by a new parser and factory each time, as each sub-skin and worker model
// does: what a load costs beyond its objects (the parser, the handlers of both passes, the
// system variables) shows here, where the big model above hides it. The floor makes the
// same objects in code in a fresh model.
void BM_SmallModelLoadAgainstCode(benchmark::State& state)
{
    // One file per process: two runs side by side (a before/after pair) must not share it.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("velmo-bench-small-" + std::to_string(getpid()) + ".model")).string();
    {
        std::ofstream out(path, std::ios::trunc);
        out << "<MODEL><PARAM id='a' max='10' default='1'/><PARAM id='b' max='10'/><PARAM id='c'/><PARAM id='d'/>"
               "<PARAM_LINK from='a' to='b'/><FORMULA_PARAM id='f' formula='c*2+d' max='100'/></MODEL>";
    }
    auto floor = [] {
        Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
        std::vector<Velmo::DataModel::Objects::CCaptureParam*> params;
        for (const char* id : {"a", "b", "c", "d"})
        {
            auto* param = new Velmo::DataModel::Objects::CCaptureParam();
            param->GetInfo().SetMax(id[0] < 'c' ? 10 : 1);
            model.AddCaptureParam(id, param, nullptr, 1);
            params.push_back(param);
        }
        params[0]->GetInfo().SetDefault(1);
        params[0]->SetValue(1);
        auto* link = new Velmo::DataModel::Objects::CCaptureParamLink();
        model.AddDisconnectAndPause(link, 1);
        link->Connect(params[0]);
        link->SetTarget(params[1]);
        link->Enable(true);
        auto* function = new Velmo::Math::TParametrizedFunction<Velmo::Math::IConstant>();
        Velmo::Math::TParametrizedFunctionFormulaBuilder<Velmo::Math::IConstant> builder(function);
        function->SetFunction(builder.Build("c*2+d"));
        auto* formula = new Velmo::AppEngine::CFormulaParam(function);
        formula->GetInfo().SetMax(100);
        model.AddConnectedConstParam("f", formula, nullptr, 1);
        formula->BindConstant("c", *params[2]);
        formula->BindConstant("d", *params[3]);
        model.Enable(true);
        benchmark::DoNotOptimize(model.GetObjects().Find("f"));
    };
    auto subject = [&path] {
        Velmo::CoreUtilities::CMemMessageLog log;
        Velmo::AppEngine::CSkinParser parser(&log);
        Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
        Velmo::AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
        if (!factory.ParseModel(path.c_str(), true))
            std::abort();
        factory.BuildModel();
        model.Enable(true);
        benchmark::DoNotOptimize(model.GetObjects().Find("f"));
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 200);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_SmallModelLoadAgainstCode)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelFromTextAgainstCode)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);
