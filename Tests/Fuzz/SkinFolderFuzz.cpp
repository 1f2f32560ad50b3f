// A skin folder from arbitrary bytes, loaded by a skin widget as an editor loads its skin: the
// input holds up to three files separated by NUL bytes, the skin ("skin.xml"), a script
// ("s.as", which the skin may name with SCRIPT src or #include) and a document the skin may
// include ("part.xml"). Scripts run under a short time budget. Whatever the folder, the load
// ends and the widget then loads a fixed small skin as a fresh one would: it succeeds, and
// the model holds the same objects and charges its budget as much as a fresh widget's did.

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Shell/KnownFolders.h"
#include "Support/FuzzCheck.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngineImpl.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace
{

namespace fs = std::filesystem;
using Velmo::Tests::FuzzCheck;

// The skin's scripts on the script engine, with a budget that keeps a looping script short but
// lets a sanitized build compile a skin's scripts on a busy machine: a compile past the budget
// is abandoned with its engine, which stays in memory for good and sends every such input
// through the fuzzer's leak check.
class CQuickScripts : public Velmo::AppEngine::IAppScriptEngineFactory
{
public:
    Velmo::AppEngine::IAppScriptEngine* CreateScriptEngine(
        const Velmo::AppEngine::SAppScriptEngineOptions* options) override
    {
        auto* engine = Velmo::AppEngineAngelScript::CASAppScriptEngineFactory::Instance().CreateScriptEngine(options);
        if (auto* angel = dynamic_cast<Velmo::AppEngineAngelScript::CASAppScriptEngine*>(engine))
            angel->GetASEngine().SetTimeBudget(std::chrono::milliseconds(200));
        return engine;
    }
};

Velmo::CoreUtilities::CMemMessageLog& Quiet()
{
    static Velmo::CoreUtilities::CMemMessageLog quiet;
    return quiet;
}

// A broken invariant, with what the load reported.
void Check(bool condition)
{
    if (condition)
        return;
    for (const auto& entry : Quiet().GetEntries())
        std::fprintf(stderr, "%s\n", entry.text.GetCString());
    FuzzCheck(false);
}

const fs::path& Root()
{
    // One folder per process: fuzzers run side by side must not read each other's files.
    static const fs::path root = fs::temp_directory_path() / ("velmo-fuzz-skinfolder-" + std::to_string(getpid()));
    return root;
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The probe asks for its one parameter only: with every object exposed, each probe load built
// the whole set of objects a skin derives, which took most of the time of an input. It draws
// no text: laying out the same word after every input showed nothing the first layout (in the
// warm-up below) had not, at a sixth of the probe's time.
const char* const probe = "<SKIN width='20' height='10'><MODEL><REQUIRED_OBJECTS object_ids='p'/><PARAM id='p' max='4' default='3'/></MODEL>"
                          "</SKIN>";
const char* const warmUp = "<SKIN width='20' height='10'><TEXT value='probe'/></SKIN>";

// What a loaded probe leaves in its widget's model: the names of its objects (sorted) and the
// bytes it charged to the skin's memory budget.
struct SProbeState
{
    std::vector<std::string> names;
    long long charged = 0;

    bool operator==(const SProbeState&) const = default;
};

SProbeState StateOf(Velmo::AppEngine::CGUISkinWidget& widget)
{
    auto& model = widget.GetSkinData().GetSkinModel();
    SProbeState state;
    std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> names(model.GetObjects().CreateNamesIterator());
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        state.names.emplace_back(names->GetValue());
    std::sort(state.names.begin(), state.names.end());
    state.charged = model.GetMemoryBudget().GetUsed();
    return state;
}

// The probe as a fresh widget loaded it.
SProbeState& Fresh()
{
    static SProbeState fresh;
    return fresh;
}

// A probe state unlike the fresh one, with the first difference.
void ReportDifference(const SProbeState& state)
{
    const SProbeState& fresh = Fresh();
    std::fprintf(stderr, "probe: %zu objects, %lld bytes charged; a fresh widget: %zu objects, %lld bytes\n",
                 state.names.size(), state.charged, fresh.names.size(), fresh.charged);
    const auto [mine, theirs] = std::mismatch(state.names.begin(), state.names.end(), fresh.names.begin(), fresh.names.end());
    std::fprintf(stderr, "first different object: '%s' here, '%s' fresh\n", mine != state.names.end() ? mine->c_str() : "",
                 theirs != fresh.names.end() ? theirs->c_str() : "");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Known folders inside the scratch folder: the fuzzer never touches the real home.
    fs::create_directories(Root() / "home");
    fs::create_directories(Root() / "skin");
    std::atexit([] { std::error_code ignored; fs::remove_all(Root(), ignored); });
    Velmo::Platform::SetKnownFoldersRoot((Root() / "home").c_str());
    Velmo::CoreUtilities::SetDiagnosticLog(&Quiet());
    // The font library keeps (and loses track of) a little memory when it first starts: the
    // first text is drawn here, where that is not counted as a leak of the inputs. The load of
    // the probe by a fresh widget is the one every later probe must match.
    __lsan_disable();
    {
        Velmo::AppEngine::CGUISkinWidget warm;
        Write(Root() / "skin" / "warm.xml", warmUp);
        Check(warm.LoadSkinFile((Root() / "skin" / "warm.xml").c_str(), 1.0));
    }
    {
        Velmo::AppEngine::CGUISkinWidget widget;
        Write(Root() / "skin" / "probe.xml", probe);
        Check(widget.LoadSkinFile((Root() / "skin" / "probe.xml").c_str(), 1.0));
        Fresh() = StateOf(widget);
        Check(std::binary_search(Fresh().names.begin(), Fresh().names.end(), "p"));
    }
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 2)
    {
        const std::size_t end = input.find('\0', start);
        if (end == std::string::npos)
            break;
        parts.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(input.substr(std::min(start, input.size())));
    parts.resize(3);

    const fs::path folder = Root() / "skin";
    Write(folder / "skin.xml", parts[0]);
    Write(folder / "s.as", parts[1]);
    Write(folder / "part.xml", parts[2]);

    Quiet().ClearMessages();
    // One widget for every input, as an editor keeps its widget from skin to skin: the probe
    // below shows that nothing of a previous load stays behind.
    static CQuickScripts scripts;
    static Velmo::AppEngine::CGUISkinWidget widget;
    widget.SetShowMessages(true); // unattended: the report goes to the diagnostic log
    // A fiftieth of a load's element budget, which sub-skins share: a folder whose sub-skins
    // include each other (the fuzzer makes one soon) then loads about 80 of them instead of
    // 4000, and an input takes a fraction of a second rather than twenty. Every limit still
    // ends the load the same way, only sooner; the full budget has its own tests.
    widget.GetParser().SetExpansionLimit(20000);
    widget.GetSkinData().GetSkinModel().SetScriptEngineFactory(&scripts);
    widget.LoadSkinFile((folder / "skin.xml").c_str(), 1.0);
    widget.UnloadSkin();

    // The same widget reads a fixed skin as a fresh one would.
    Write(folder / "probe.xml", probe);
    Quiet().ClearMessages();
    Check(widget.LoadSkinFile((folder / "probe.xml").c_str(), 1.0));
    if (const SProbeState state = StateOf(widget); !(state == Fresh()))
    {
        ReportDifference(state);
        Check(false);
    }
    widget.UnloadSkin();
    return 0;
}
