// Feeds arbitrary text to the skin model factory as a model document: the pre-parse pass,
// the main pass and the build run over it. Whatever the text, the run ends, and a fresh
// factory over the same parser then reads a fixed small model exactly as expected.
//
// One parser serves every input, as an editor keeps its parser from skin to skin: the probe
// after each input shows that nothing of it stays behind. Inputs run on the fuzzer's thread,
// so what else the framework keeps per thread stays from input to input as well. What the
// formula parser keeps for the thread's next parse (a runtime that grows with every parse
// until it is renewed) goes with the input: a parse that fails frees it, and one ends every
// input. The input then ends with as many frees as allocations unless it really keeps memory,
// and only then does the fuzzer run it again under the leak check. (A new thread for each
// input did the same at about a fifth more time, setting up its per-thread state afresh.)

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/Math/FormulaTree.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string root;

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

const char* const probe = "<MODEL id='m'><PARAM_LINK from='a' to='b'/><REQUIRED_OBJECTS object_ids='c'/>"
                          "<PARAM id='a' default='0'/><PARAM id='b'/><PARAM id='x'/><PARAM id='g'/><TIMER id='t'/>"
                          "<FORMULA_PARAM id='f' formula='g*2' persistent='1'/></MODEL>";

Velmo::CoreUtilities::CMemMessageLog& Log()
{
    static auto* log = new Velmo::CoreUtilities::CMemMessageLog();
    return *log;
}

Velmo::AppEngine::CSkinParser& Parser()
{
    static auto* parser = [] {
        auto* made = new Velmo::AppEngine::CSkinParser(&Log());
        made->SetExpansionLimit(20000);
        return made;
    }();
    return *parser;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    using namespace Velmo;
    const std::string path = root + "/input.model";
    WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));

    CoreUtilities::CMemMessageLog& log = Log();
    AppEngine::CSkinParser& parser = Parser();
    log.ClearMessages();
    {
        AppEngine::CSkinModel model(nullptr, nullptr);
        AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
        // Half the inputs (by their length) go through the pre-parse first, as every model the
        // product loads does, the others straight to the main pass, which then exposes every
        // object with the whole set of objects derived from it. (Chosen by the first byte, nearly
        // every input took the second way: a document starts with '<'.)
        factory.ParseModel(path.c_str(), (size & 1) != 0);
        factory.BuildModel();
    }

    log.ClearMessages();
    AppEngine::CSkinModel model(nullptr, nullptr);
    AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
    Check(factory.ParseModel((root + "/probe.model").c_str(), true));
    Check(model.GetRequiredNames().IsExposed("a") && model.GetRequiredNames().IsExposed("g"));
    Check(!model.GetRequiredNames().IsExposed("x") && model.GetObjects().Find("x") == nullptr);
    Check(model.GetObjects().Find("b") != nullptr && model.GetObjects().Find("t.elapsed") != nullptr);
    Check(model.IsEnabled());
    for (const auto& entry : log.GetEntries())
        Check(entry.type == 2);
    log.ClearMessages();
}

// Frees the formula runtime this thread keeps: the parser gives a runtime whose parse failed
// back to no one.
void DropKeptFormulaRuntime()
{
    Velmo::Math::CFormulaTree tree;
    Check(!tree.Parse(")"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One folder per process: fuzzers run side by side must not read each other's files.
    root = (std::filesystem::temp_directory_path() / ("velmo-fuzz-modeltags-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(root);
    std::atexit([] { std::error_code ignored; std::filesystem::remove_all(root, ignored); });
    Velmo::Platform::SetKnownFoldersRoot(root.c_str());
    // Model actions may open addresses; nothing is ever launched here.
    Velmo::AppEngine::SetUrlLauncher([](const std::string&) { return true; });
    WriteFile(root + "/probe.model", probe);
    // The parser and the framework's first-use state are made here, where they are not
    // taken for memory an input keeps.
    Parser();
    const std::uint8_t warm[] = "<MODEL/>";
    Run(warm, sizeof warm - 1);
    DropKeptFormulaRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Run(data, size);
    DropKeptFormulaRuntime();
    return 0;
}
