// What a skin's scripts add to each load of its model, as an editor that is opened again pays
// it: a small model with a script (the script engine made, the interface registered, the
// model's objects registered, the script checked against the interface's key and compiled)
// against the floor: the same model without its script. Per load, in CPU time of the loading
// thread (the compile itself runs on the engine's large-stack thread and in the compile server).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FloorRatio.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

const char* const objects = "<PARAM id='gain' max='10'/><PARAM id='pan' min='-1' max='1'/><STRING id='label'/>";
const char* const script = "<SCRIPT requires='*' script='double twice() { return gain * 2; }'/>";

std::string Write(const char* name, const std::string& text)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::trunc) << text;
    return path;
}

bool Load(Velmo::AppEngine::CSkinParser& parser, const std::string& path)
{
    Velmo::CoreUtilities::CMemMessageLog log;
    Velmo::AppEngine::CSkinModel model(nullptr, nullptr);
    Velmo::AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
    const bool loaded = factory.ParseModel(path.c_str(), false) && factory.BuildModel();
    model.Disconnect();
    for (const auto& entry : log.GetEntries())
        if (entry.type != Velmo::Core::IMessageLog::MessageInformation)
            return false;
    return loaded;
}

void BM_ScriptedModelLoadAgainstPlainModel(benchmark::State& state)
{
    const std::string plain = Write("velmo-bench-plain.model", std::string("<MODEL>") + objects + "</MODEL>");
    const std::string scripted =
        Write("velmo-bench-scripted.model", std::string("<MODEL>") + objects + script + "</MODEL>");
    Velmo::CoreUtilities::CMemMessageLog parserLog;
    Velmo::AppEngine::CSkinParser parser(&parserLog);
    bool loaded = Load(parser, scripted); // the compile server and the passed text, as after a first load
    auto floor = [&] { loaded = Load(parser, plain) && loaded; };
    auto subject = [&] { loaded = Load(parser, scripted) && loaded; };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 20);
    if (!loaded)
        state.SkipWithError("a model did not load cleanly");
    std::filesystem::remove(plain);
    std::filesystem::remove(scripted);
}

} // namespace

BENCHMARK(BM_ScriptedModelLoadAgainstPlainModel)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);
